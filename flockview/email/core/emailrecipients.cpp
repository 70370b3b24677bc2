/*
 * Builds and describes the recipient lists of a bulk e-mail. AddressesOf reads the records'
 * addresses, and CollectRecipients filters out the unusable ones and removes duplicates. FirstWord
 * splits the typed additional text, and CEmailRun and the confirmation summary both use it, so
 * they take the same words as addresses. The other helpers produce the texts the wizard shows: the
 * recipient count line, the question about template placeholders still in the message, and the
 * confirmation page.
 */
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
    // Null pointers are skipped; each remaining address is passed on unchecked, and
    // CollectRecipients drops those without '@'.
    if (hideResolved && record->reportStatus == kResolved) continue;
    out.push_back(std::string(record->EmailAddress()));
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

// Zero or negative counts give the no-recipients text; otherwise the count is formatted into a
// 160-byte buffer, and snprintf cuts anything longer.
std::string SummaryText(int count) {
  if (count <= 0) return kNoRecipients;
  char text[160];
  std::snprintf(text, sizeof text, kRecipientsSummary, count);
  return text;
}

std::vector<std::string> UnfilledPlaceholders(std::string_view text) {
  std::vector<std::string> left;
  for (const char* placeholder : {"<Replace with message>", "<Your Signature>"})
    if (text.find(placeholder) != std::string_view::npos) left.emplace_back(placeholder);
  return left;
}

std::string PlaceholderQuestion(std::string_view text) {
  const std::vector<std::string> left = UnfilledPlaceholders(text);
  if (left.empty()) return {};
  std::string named;
  // Each name is quoted and joined with " and ": both placeholders give "\"<Replace with
  // message>\" and \"<Your Signature>\"".
  for (size_t i = 0; i < left.size(); ++i) named += (i ? " and \"" : "\"") + left[i] + "\"";
  return "The message still holds " + named +
         " from the template, so every recipient would read it as it stands. Send it anyway?";
}

std::string ConfirmSummary(const std::vector<std::string>& recipients, std::string_view additional,
                           std::string_view subject, std::string_view message, int lines) {
  // The additional addresses are the text's words, as they will be sent.
  std::vector<std::string> all = recipients;
  // FirstWord writes rest while reading from it; the view it reads is made before assign runs.
  std::string rest(additional);
  while (true) {
    std::string word = FirstWord(rest, &rest);
    if (word.empty()) break;
    all.push_back(std::move(word));
  }
  constexpr size_t kNamed = 3;
  // Only the first kNamed addresses are written out: with 5 in all the line reads "To: 5
  // recipients: a, b, c, and 2 more".
  std::string text = "To: " + std::to_string(all.size()) + (all.size() == 1 ? " recipient" : " recipients");
  for (size_t i = 0; i < all.size() && i < kNamed; ++i) text += (i ? ", " : ": ") + all[i];
  if (all.size() > kNamed) text += ", and " + std::to_string(all.size() - kNamed) + " more";
  text += "\nSubject: " + (subject.empty() ? std::string("(no subject)") : std::string(subject)) + "\nMessage:\n";
  size_t start = 0;
  int shown = 0;
  // start <= size lets a last line without a line end still be shown; the CR is stripped so CR LF
  // and LF messages give the same lines.
  while (start <= message.size() && shown < lines) {
    size_t end = message.find('\n', start);
    if (end == std::string_view::npos) end = message.size();
    std::string_view line = message.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (end == message.size() && line.empty()) break;  // after the last line end
    text += "   " + std::string(line) + "\n";
    ++shown;
    start = end + 1;
  }
  // Anything after the lines shown (other than blank lines) is marked.
  if (start < message.size() && message.substr(start).find_first_not_of(" \t\r\n") != std::string_view::npos)
    text += "   ...\n";
  return text;
}

// Skips leading blanks, then takes either a quoted run without its quotes (an unclosed quote runs
// to the end) or the next run of non-blanks, then skips blanks so rest starts at the next word.
// Example: "  \"a b\" c" gives "a b" with rest "c".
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
