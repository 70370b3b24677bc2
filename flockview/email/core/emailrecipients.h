#pragma once
// Who a bulk e-mail goes to: the distinct addresses of the chosen records, the additional addresses
// typed by the operator, and the summary line of the recipients page.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace flockview {
class CHSRRecord;
}

namespace flockview::email {

/// Most addresses the list holds.
inline constexpr size_t kMaxRecipients = 8192;

/// The distinct addresses holding "@" in the order given, at most kMaxRecipients; an address is
/// left out when the list already holds exactly that text.
std::vector<std::string> CollectRecipients(const std::vector<std::string>& addresses);

/// The e-mail addresses of the records, in order; records of resolved status are left out while
/// hideResolved is on.
std::vector<std::string> AddressesOf(const std::vector<const CHSRRecord*>& records, bool hideResolved);

/// 1 when the additional text looks like it holds an address (an "@" after its first character, then
/// a "." after that "@" that is not the text's last character), else 0.
int AdditionalCount(std::string_view additional);

/// The summary line for count recipients.
std::string SummaryText(int count);

/// The placeholders of the message template ("<Replace with message>", "<Your Signature>") that the
/// text still holds, in that order.
std::vector<std::string> UnfilledPlaceholders(std::string_view text);
/// The question asked before a message with unfilled placeholders is sent; empty when none is left.
std::string PlaceholderQuestion(std::string_view text);

/// What the confirmation page shows before sending: the recipients (count, the first few addresses),
/// the subject and the first `lines` lines of the message (CR LF or LF line ends), each part on its
/// own lines; a message with more lines ends with "...".
std::string ConfirmSummary(const std::vector<std::string>& recipients, std::string_view additional,
                           std::string_view subject, std::string_view message, int lines = 6);

/// Splits off the first word: words are separated by blanks, tabs or line breaks; a word that starts with a double
/// quote runs to the next double quote and may hold blanks (the quotes are not part of it). rest
/// receives what follows, without its leading blanks.
std::string FirstWord(std::string_view text, std::string* rest = nullptr);

}  // namespace flockview::email
