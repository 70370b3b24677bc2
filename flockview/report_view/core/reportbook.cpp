/*
 * Plans a report book and builds its contents page. PlanReportBook groups the records by the
 * caller's groupOf function into a map sorted by name. It then appends one entry per group and a
 * final "Everybody" entry holding all records. Each entry gets a numbered file name from
 * BookFileName, which shares one taken set across the plan so that no two names repeat.
 * ContentsPage turns the finished entries into a plain RecordReport of lines.
 */
#include "flockview/report_view/core/reportbook.h"

#include <cstdio>
#include <map>

#include "flockview/report_view/core/mingroup.h"

namespace flockview::reportview {

std::string BookFileName(const std::string& value, std::set<std::string>& taken) {
  std::string name;
  for (char ch : value) {
    auto c = static_cast<unsigned char>(ch);
    // Control characters, DEL, and path or reserved characters each become '_': "Sales/East" gives
    // "Sales_East".
    if (c < 0x20 || c == 0x7F || ch == '/' || ch == '\\' || ch == ':' || ch == '*' || ch == '?' ||
        ch == '"' || ch == '<' || ch == '>' || ch == '|') {
      name += '_';
    } else {
      name += ch;
    }
  }
  // No leading dots or blanks (".." or a hidden file), no trailing dots or blanks.
  while (!name.empty() && (name.front() == '.' || name.front() == ' ')) name.erase(name.begin());
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  if (name.size() > 80) name.resize(80);
  // A value made only of dots, blanks or nothing ends up empty here and is named "Unnamed".
  if (name.empty()) name = "Unnamed";
  std::string candidate = name + ".pdf";
  // Numbers start at 2: a second "Sales.pdf" becomes "Sales (2).pdf", a third "Sales (3).pdf".
  for (int n = 2; taken.count(candidate); ++n) candidate = name + " (" + std::to_string(n) + ").pdf";
  taken.insert(candidate);
  return candidate;
}

std::vector<ReportBookEntry> PlanReportBook(const std::vector<const CHSRRecord*>& records,
                                            const std::function<std::string(const CHSRRecord&)>& groupOf) {
  std::map<std::string, std::vector<const CHSRRecord*>> groups;
  for (const CHSRRecord* r : records) {
    // Without groupOf, every record lands in the "<Unknown>" group.
    std::string g = groupOf ? groupOf(*r) : std::string();
    groups[g.empty() ? std::string(kUnknownGroup) : g].push_back(r);
  }
  std::vector<ReportBookEntry> entries;
  std::set<std::string> taken;
  int number = 1;
  auto add = [&](const std::string& group, std::vector<const CHSRRecord*> set) {
    char prefix[8];
    // Two-digit numbers give "01 " to "99 "; from 100 the prefix is just wider. The number then
    // passes through BookFileName with the group name.
    std::snprintf(prefix, sizeof prefix, "%02d ", number++);
    entries.push_back({group, BookFileName(prefix + group, taken), std::move(set)});
  };
  for (auto& [group, set] : groups) add(group, set);
  // "Everybody" always comes last and takes the next number after the groups.
  add("Everybody", records);
  return entries;
}

RecordReport ContentsPage(const std::vector<ReportBookEntry>& entries, const std::string& column,
                          const std::string& period) {
  RecordReport page;
  page.recordCount = 0;
  page.lines.push_back({"Report book by " + column, 0, LineStyle::Title});
  page.lines.push_back({"Period: " + period, 0, LineStyle::Body});
  page.lines.push_back({"", 0, LineStyle::Body});
  page.lines.push_back({"Contents:", 0, LineStyle::Heading});
  for (const ReportBookEntry& e : entries) {
    // A hidden entry shows the "fewer than" text instead of its user count and file name.
    if (e.hiddenUnder > 0) {
      page.lines.push_back({"   " + e.group + ": " + FewerThanText(e.hiddenUnder) + " users \u2014 not reported", 0,
                            LineStyle::Body});
      continue;
    }
    // Lines longer than 511 bytes are cut by snprintf; "user" takes an "s" unless the count is
    // exactly 1.
    char line[512];
    std::snprintf(line, sizeof line, "   %s: %zu user%s  (%s)", e.group.c_str(), e.records.size(),
                  e.records.size() == 1 ? "" : "s", e.fileName.c_str());
    page.lines.push_back({line, 0, LineStyle::Body});
  }
  return page;
}

}  // namespace flockview::reportview
