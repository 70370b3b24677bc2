#pragma once
// The value lists shared by the Find pages (compliance levels, risk levels, willpower, discomfort
// data) with their tests, and the small text helpers the pages use: the leading-number rule of the
// number boxes and case-insensitive comparisons that never allocate.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace flockview::find {

/// "<UNSPECIFIED>": stands in a sentence for an empty value box.
extern const char* const kUnspecified;

/// The 15 compliance levels ("0%" ... "100%").
const std::vector<std::string>& ComplianceLevels();
/// The 6 risk levels ("Very High" ... "Average").
const std::vector<std::string>& RiskLevels();
/// "High", "Medium", "Low", "Very Low".
const std::vector<std::string>& WillpowerChoices();
/// "included", "not included".
const std::vector<std::string>& DiscomfortDataChoices();
/// The discomfort levels, frequencies, reasons and report status names as list entries.
const std::vector<std::string>& DiscomfortLevelChoices();
const std::vector<std::string>& DiscomfortFrequencyChoices();
const std::vector<std::string>& ReasonChoices();
const std::vector<std::string>& StatusChoices();

/// Whether a compliance fraction passes the level of that index (any other index fails). Compared at
/// the precision the record stores (float), so a stored 0.9 passes "90% or more".
bool CompliancePasses(int index, float v);
/// Whether a desktop risk passes the risk level of that index (any other index fails).
bool RiskPasses(int index, float v);

/// The leading decimal number of a text (blanks, sign, digits, fraction, exponent); 0 when the text
/// does not begin with a number.
double LeadingNumber(std::string_view text);
/// The leading whole number of a text (blanks, sign, digits); 0 when there is none. Saturates.
int64_t LeadingInteger(std::string_view text);

/// True when text begins with prefix, ignoring ASCII case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
/// True when both texts are equal, ignoring ASCII case.
bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace flockview::find
