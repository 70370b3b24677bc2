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

/// Splits off the first word: words are separated by blanks, tabs or line breaks; a word that starts with a double
/// quote runs to the next double quote and may hold blanks (the quotes are not part of it). rest
/// receives what follows, without its leading blanks.
std::string FirstWord(std::string_view text, std::string* rest = nullptr);

}  // namespace flockview::email
