/*
 * Turns an operator's rights text into a base, up to kMaxRules column rules and six named flags,
 * which IsRowVisible, DescribeAccess and NamedRight then read. LoadText finds the rights file
 * through Location and downloads it first when it is a web address. It then decodes the bytes with
 * PersonText and returns the operator's line from OperatorLine, a text in the form Parse reads.
 * Parse resolves rule column names against the user-table header.
 */
#include "flockview/app/core/accessrights.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

#include "common/asciistring.h"
#include "common/fileutils.h"
#include "common/textcodec.h"
#include "common/urlutil.h"
#include "flockview/app/core/usertable.h"
#include "platform/userinteraction.h"
#include "platform/winpath.h"

namespace flockview {

const char* const kRightsFileName = "UMAccess.txt";

namespace {

using common::EqualsNoCase;
using common::StartsWithNoCase;

// Strips spaces and tabs only; other whitespace stays part of the token.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Index i here matches the flag at index i in the arrays of Parse and NamedRight, so a new right
// must go at the same place in all three.
constexpr const char* kNamedRights[] = {"Unknown", "ViewUserData", "ViewGroupData",
                                        "Settings", "Config", "UserReport"};

const char* const kRightsWrongFormat =
    "Rights file is either in wrong format or is inaccessible from the server";

std::string ReadAll(const std::string& path, bool* ok) {
  std::string bytes;
  std::FILE* f = common::LoggedOpen(path, "rt");
  *ok = f != nullptr;
  if (!f) return bytes;
  char buf[1 << 15];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  common::LoggedClose(f);
  return bytes;
}

}  // namespace

std::vector<std::string> SplitQuoted(std::string_view text, size_t maxFields) {
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false;
  for (char c : text) {
    if (c == '"') {
      // A quote only toggles grouping and is dropped wherever it stands: a,"b,c",d gives a, then
      // b,c, then d.
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.push_back(std::move(field));
      field.clear();
      // With maxFields 2, "a,b,c" returns {a, b} at b's comma, and c is never read.
      if (maxFields && fields.size() == maxFields) return fields;
    } else {
      field += c;
    }
  }
  fields.push_back(std::move(field));
  return fields;
}

void CAccessRights::Parse(const std::string& text, const std::vector<std::string>& header) {
  text_ = text;
  header_ = header;
  ruleCount_ = 0;
  base_ = false;
  rules_.clear();
  unknownVisible = viewUserData = viewGroupData = settings = config = userReport = false;

  // One include flag per position (the base, then each rule); named rights share the position of
  // the rule that follows them. A token without a sign takes the flag of its position as it stands:
  // the sign last given at that position, else cleared.
  std::array<bool, kMaxRules + 2> includeAt{};
  for (const std::string& raw : SplitQuoted(text)) {
    std::string_view token = Trim(raw);
    if (token.empty()) continue;
    std::string_view body = token;
    // ruleCount_ is 0 for the base, then 1 plus the rules kept, so it reaches at most kMaxRules +
    // 1 = 31, the last slot of includeAt; tokens after the thirtieth rule all share that slot.
    const size_t position = static_cast<size_t>(std::min(ruleCount_, kMaxRules + 1));
    if (token[0] == '+' || token[0] == '-') {
      includeAt[position] = token[0] == '+';
      body.remove_prefix(1);
    }
    // Example: "-,+Settings,Dept=Sales" gives base false; +Settings sets position 1 to include, so
    // settings is true, and the unsigned Dept=Sales, also at position 1, becomes an include rule.
    const bool include = includeAt[position];
    if (ruleCount_ == 0) {  // the base
      base_ = include;
      unknownVisible = include;
      ruleCount_ = 1;
      continue;
    }
    bool named = false;
    bool* flags[] = {&unknownVisible, &viewUserData, &viewGroupData, &settings, &config, &userReport};
    // Named rights are tried before rules and by prefix, so SettingsX, or a rule on a column whose
    // name begins with one of these names, sets that right instead.
    for (size_t i = 0; i < std::size(kNamedRights); ++i) {
      if (StartsWithNoCase(body, kNamedRights[i])) {
        *flags[i] = include;
        named = true;
        break;
      }
    }
    if (named) continue;
    size_t eq = token.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;  // neither a right nor a rule
    if (static_cast<int>(rules_.size()) >= kMaxRules) continue;
    Rule rule;
    rule.include = include;
    size_t bodyEq = body.find('=');
    rule.name = std::string(body.substr(0, bodyEq));
    rule.value = std::string(body.substr(bodyEq + 1));
    rule.column = 1;  // a name the header lacks compares the last-usage column
    for (size_t i = 0; i < header.size(); ++i) {
      if (EqualsNoCase(HeaderCellName(header[i]), rule.name)) {
        // Header cell 0 maps to column 0 and cell i (i ≥ 1) to column i + 1, leaving column 1 to
        // the last usage; if cell 1 names Dept, Dept=Sales compares column 2.
        rule.column = i == 0 ? 0 : static_cast<int>(i) + 1;
        break;
      }
    }
    rules_.push_back(std::move(rule));
    ++ruleCount_;
  }
}

bool CAccessRights::IsRowVisible(const CUserRow& row) const {
  if (row.withoutHRData) return unknownVisible;
  bool visible = base_;
  // Rules apply in order and the last match wins: with base +, -Dept=Sales and +Login=bob, bob in
  // Sales is visible while other Sales users are not.
  for (const Rule& rule : rules_)
    if (EqualsNoCase(row.Column(rule.column), rule.value)) visible = rule.include;
  return visible;
}

std::string CAccessRights::DescribeAccess() const {
  std::string out = "Your account has access to ";
  out += base_ ? "all users" : "only users";
  out += ' ';  // the sentence's full stop comes after the last rule; with none it ends here
  const char* includePhrase = base_ ? "including users where" : "where";
  const char* excludePhrase = base_ ? "except users where" : "but not where";
  const char* joiner = base_ ? ", and " : ", or ";
  for (size_t i = 0; i < rules_.size(); ++i) {
    const Rule& rule = rules_[i];
    std::string name = rule.name;  // as written when the header lacks it
    // This reverses the mapping of Parse: column 0 is header cell 0, a column c ≥ 2 is cell c - 1,
    // and column 1 keeps the name as written.
    if (rule.column == 0 && !header_.empty()) name = HeaderCellName(header_[0]);
    else if (rule.column >= 2 && static_cast<size_t>(rule.column - 1) < header_.size())
      name = HeaderCellName(header_[rule.column - 1]);
    out += rule.include ? includePhrase : excludePhrase;
    out += ' ';
    out += name;
    out += '=';
    out += rule.value;
    // With base + and rules -Dept=Sales and -Region=North: "Your account has access to all users
    // except users where Dept=Sales, and except users where Region=North."
    out += i + 1 < rules_.size() ? joiner : ".";
  }
  return out;
}

bool CAccessRights::DescribeAccessTo(std::FILE* file) const {
  if (!file) return false;
  const std::string text = DescribeAccess();
  return std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
}

bool CAccessRights::NamedRight(std::string_view name) const {
  const bool values[] = {unknownVisible, viewUserData, viewGroupData, settings, config, userReport};
  for (size_t i = 0; i < std::size(kNamedRights); ++i)
    if (EqualsNoCase(name, kNamedRights[i])) return values[i];
  return false;
}

std::string CAccessRights::Location(const std::string& rightsSetting, const std::string& hrLocation) {
  if (!rightsSetting.empty()) return rightsSetting;
  std::string loc = hrLocation;
  std::replace(loc.begin(), loc.end(), '\\', '/');
  size_t slash = loc.rfind('/');
  // Example: C:\HR\data.csv becomes C:/HR/UMAccess.txt; a location with no slash, or whose only
  // slash leads it, gives "". A non-empty setting is returned unchanged.
  if (slash == std::string::npos || slash == 0) return {};
  return loc.substr(0, slash + 1) + kRightsFileName;
}

std::string CAccessRights::OperatorLine(std::string_view bytes, const std::string& userName) {
  constexpr size_t kMaxLine = 4095;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t nl = bytes.find('\n', start);
    size_t end = nl == std::string_view::npos ? bytes.size() : nl;
    // Longer lines are taken in pieces, each piece a line of its own.
    if (end - start > kMaxLine) end = start + kMaxLine;
    std::string_view line = bytes.substr(start, end - start);
    // A cut piece leaves start at its end, so the rest of a long line is read as the next line:
    // 5000 characters give pieces of 4095 and 905.
    start = (nl != std::string_view::npos && end == nl) ? nl + 1 : end;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // First field: quotes group it; it ends at the first comma outside quotes.
    std::string name;
    bool quoted = false;
    size_t i = 0;
    for (; i < line.size(); ++i) {
      char c = line[i];
      if (c == '"') quoted = !quoted;
      else if (c == ',' && !quoted) break;
      else name += c;
    }
    // Both names are trimmed, an empty operator name matches no line, and the first matching line
    // wins.
    if (!EqualsNoCase(Trim(name), Trim(userName)) || Trim(userName).empty()) continue;
    // A matching line without a comma gives ""; the text after the comma is returned untrimmed.
    return i < line.size() ? std::string(line.substr(i + 1)) : std::string();
  }
  return {};
}

std::string CAccessRights::LoadText(
    const std::string& rightsSetting, const std::string& hrLocation, bool demo,
    const std::string& operatorName, const std::string& downloadFolder,
    const std::function<std::string(const std::string&, const std::string&, bool)>& download,
    platform::UserInteraction& ui, std::string* diag) {
  auto note = [&](const char* step) {
    if (diag) *diag += step;
  };
  if (demo) {
    note("Rd");
    return "+";
  }
  const std::string location = Location(rightsSetting, hrLocation);
  if (location.empty()) {
    note("Rn");
    return {};
  }
  std::string bytes;
  if (common::IsWebAddress(location)) {
    note("Rw");
    const std::string local = downloadFolder + "/UMAccessLocal.txt";
    std::string error = download ? download(location, local, false) : "no downloader";
    bool ok = false;
    if (error.empty()) bytes = ReadAll(local, &ok);
    // The local copy is deleted whether or not the download or the read succeeded.
    common::DeleteFile(local);
    if (!error.empty()) {
      note("!dl");
      ui.Message("Error accessing rights file online [" + error + "].", "Error",
                 platform::Buttons::Ok, platform::Icon::Error);
      return {};
    }
    // A rights line needs a comma after the operator name, so bytes with none in their first 255
    // characters are refused.
    if (!ok || bytes.empty() || bytes.substr(0, 255).find(',') == std::string::npos) {
      note("!fmt");
      ui.Message(kRightsWrongFormat, "Error", platform::Buttons::Ok, platform::Icon::Error);
      return {};
    }
  } else {
    bool ok = false;
    bytes = ReadAll(platform::ToNativePath(location), &ok);
    if (!ok) {
      // A local file that cannot be opened gives "" with no message, unlike the web case.
      note("Ro!");
      return {};
    }
    note("Ro");
  }
  // Read as the HR data is (UTF-8, else Windows-1252), so its rules compare with the HR values.
  std::string line = OperatorLine(common::PersonText(bytes), operatorName);
  // The diag code ends with + when the operator's line was found and - when it was not.
  note(line.empty() ? "-" : "+");
  return line;
}

}  // namespace flockview
