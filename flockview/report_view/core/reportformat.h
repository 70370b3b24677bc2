#pragma once
// The formatters and level words of the record report. Every function takes a double and returns
// the text the report shows; values outside a formatter's range read "<No Value>".
#include <string>

namespace flockview::reportview {

/// "<No Value>"
extern const char* const kNoValue;
/// "<Various>": the records of an averaged report differ.
extern const char* const kVarious;

/// Integer part of v + 0.5 as "%d"; "<No Value>" when negative or above 16,777,215.
std::string WholeNumber(double v);
/// "%.2f" for 0 <= v <= 1,000,000.
std::string TwoDecimals(double v);
/// A fraction 0..1 as a percentage: "%.1f%%" below 0.1, "%.0f%%" from there.
std::string Percentage(double v);
/// Minutes as "30s", "7m 15s", "45m", "2h 5m" or "66h"; "<No Value>" below 0 or above 10,000.
std::string Duration(double minutes);
/// Minutes after midnight as "08:30AM" (hour limited to 0..23).
std::string TimeOfDay(double minutes);
/// "Low", "Average", "Above Average", "High" or "Very High".
std::string RiskWord(double risk);
/// Duration of the minutes and a level word by hours: "5h 30m (Average)".
std::string ComputerTimeLevel(double minutes);
std::string KeyboardTimeLevel(double minutes);
std::string MouseTimeLevel(double minutes);
/// Whole number and level word: "2500 (Above Average)".
std::string KeyboardStrainLevel(double strain);
std::string MouseStrainLevel(double strain);
/// Pointer travel in metres with its level word.
std::string TravelLevel(double metres);
/// "High (0.1)" ... "Very Low (3.0)".
std::string WillpowerWord(double v);

/// printf into a string.
std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace flockview::reportview
