#include "flockview/email/core/emailrecipients.h"

#include <cstdio>
#include <unordered_set>

#include "flockview/email/core/emailtexts.h"
#include "flockview/reports/core/hsrrecord.h"

namespace flockview::email {

std::vector<std::string> CollectRecipients(const std::vector<std::string>& addresses) {
  std::vector<std::string> list;
  std::unordered_set<std::string> seen;
  for (const std::string& address : addresses) {
    if (list.size() >= kMaxRecipients) break;
    if (address.find('@') == std::string::npos) continue;
    if (!seen.insert(address).second) continue;
    list.push_back(address);
  }
  return list;
}

std::vector<std::string> AddressesOf(const std::vector<const CHSRRecord*>& records, bool hideResolved) {
  std::vector<std::string> out;
  out.reserve(records.size());
  for (const CHSRRecord* record : records) {
    if (!record) continue;
    if (hideResolved && record->reportStatus == kResolved) continue;
    out.push_back(record->emailAddress);
  }
  return out;
}

int AdditionalCount(std::string_view additional) {
  size_t at = additional.find('@', 1);
  if (at == std::string_view::npos) return 0;
  size_t dot = additional.find('.', at + 1);
  if (dot == std::string_view::npos || dot + 1 >= additional.size()) return 0;
  return 1;
}

std::string SummaryText(int count) {
  if (count <= 0) return kNoRecipients;
  char text[160];
  std::snprintf(text, sizeof text, kRecipientsSummary, count);
  return text;
}

std::string FirstWord(std::string_view text, std::string* rest) {
  // Line breaks separate words too, so a reply "OK" with its line end still reads as "OK".
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  size_t i = 0;
  while (i < text.size() && blank(text[i])) ++i;
  std::string word;
  if (i < text.size() && text[i] == '"') {
    size_t close = text.find('"', i + 1);
    size_t end = close == std::string_view::npos ? text.size() : close;
    word.assign(text.substr(i + 1, end - i - 1));
    i = close == std::string_view::npos ? text.size() : close + 1;
  } else {
    size_t start = i;
    while (i < text.size() && !blank(text[i])) ++i;
    word.assign(text.substr(start, i - start));
  }
  while (i < text.size() && blank(text[i])) ++i;
  if (rest) rest->assign(text.substr(i));
  return word;
}

}  // namespace flockview::email
