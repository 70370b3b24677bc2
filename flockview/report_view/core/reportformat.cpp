/*
 * Formats report values as text. Each range-checked formatter returns "<No Value>" when its value
 * falls outside its range, and its checks are written so NaN fails them too. The level helpers add
 * a word chosen by thresholds. Printf is the shared vsnprintf wrapper under all of them.
 */
#include "flockview/report_view/core/reportformat.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace flockview::reportview {

const char* const kNoValue = "<No Value>";
const char* const kVarious = "<Various>";

// A first pass writes into a 256-byte buffer. Longer results need a second pass, which uses the
// va_copy because the first pass consumed args. An encoding error gives "".
std::string Printf(const char* format, ...) {
  char small[256];
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  std::string out;
  if (n < 0) {
    va_end(copy);
    return out;
  }
  if (static_cast<size_t>(n) < sizeof small) {
    out.assign(small, static_cast<size_t>(n));
  } else {
    // One extra byte holds the terminating null that vsnprintf writes; it is trimmed afterwards.
    out.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), format, copy);
    out.resize(static_cast<size_t>(n));
  }
  va_end(copy);
  return out;
}

std::string WholeNumber(double v) {
  // Rounds half up, so 2.5 gives "3". Values that are negative after rounding, or above 16777215,
  // give "<No Value>".
  const double whole = std::trunc(v + 0.5);
  if (!(whole >= 0) || whole > 16777215.0) return kNoValue;
  return Printf("%d", static_cast<int>(whole));
}

std::string TwoDecimals(double v) {
  if (!(v >= 0 && v <= 1000000.0)) return kNoValue;
  return Printf("%.2f", v);
}

std::string Percentage(double v) {
  if (!(v >= 0 && v <= 1)) return kNoValue;
  // Below 10% one decimal is kept: 0.05 gives "5.0%", while 0.25 gives "25%".
  return v < 0.1 ? Printf("%.1f%%", v * 100) : Printf("%.0f%%", v * 100);
}

std::string Duration(double v) {
  if (!(v >= 0 && v <= 10000)) return kNoValue;
  // Under a minute reads as seconds: 0.5 gives "30s".
  if (v < 1) return Printf("%.0fs", v * 60);
  if (v < 10) {
    // Seconds rounded first, so 7.999 minutes reads "8m 0s", never "7m 60s".
    const long seconds = std::lround(v * 60);
    return Printf("%ldm %lds", seconds / 60, seconds % 60);
  }
  // From 10 to under 60 minutes the minutes are truncated: 12.7 gives "12m".
  if (v < 60) return Printf("%dm", static_cast<int>(v));
  // Hours and leftover minutes are both truncated: 125.9 gives "2h 5m".
  if (v < 3600) return Printf("%dh %dm", static_cast<int>(v / 60), static_cast<int>(std::fmod(v, 60)));
  // From 3600 minutes up only whole hours are shown.
  return Printf("%dh", static_cast<int>(v / 60));
}

std::string TimeOfDay(double m) {
  if (!(m >= 0 && m < 16777216.0)) return kNoValue;
  const int minutes = static_cast<int>(m);
  int hour = minutes / 60;
  // Hours past 23 are capped, so 1500 minutes gives "11:00PM"; hour 0 shows as 12 AM and hour 13
  // as "01:..PM".
  if (hour > 23) hour = 23;
  const int minute = minutes % 60;
  const int h12 = hour % 12 == 0 ? 12 : hour % 12;
  return Printf("%02d:%02d%s", h12, minute, hour < 12 ? "AM" : "PM");
}

std::string RiskWord(double v) {
  // Values with no range check reach a word: 0.595 is past 0.59 and reads "Above Average".
  if (v < 0.3) return "Low";
  if (v <= 0.59) return "Average";
  if (v <= 0.79) return "Above Average";
  if (v < 1.0) return "High";
  return "Very High";
}

namespace {

std::string TimeLevel(double minutes, double high, double above, double average) {
  // The thresholds are in hours while the input is minutes. For ComputerTimeLevel, 400 minutes is
  // about 6.67 h, under 6.7, so it reads "6h 40m (Above Average)".
  const double h = minutes / 60;
  const char* word = h >= high ? "High" : h >= above ? "Above Average" : h >= average ? "Average" : "Low";
  return Duration(minutes) + " (" + word + ")";
}

std::string CountLevel(double v, double high, double above, double average) {
  // The word is chosen even when WholeNumber gives "<No Value>".
  const char* word = v >= high ? "High" : v >= above ? "Above Average" : v >= average ? "Average" : "Low";
  return WholeNumber(v) + " (" + word + ")";
}

}  // namespace

std::string ComputerTimeLevel(double minutes) { return TimeLevel(minutes, 6.7, 5.4, 2.8); }
std::string KeyboardTimeLevel(double minutes) { return TimeLevel(minutes, 4.9, 3.7, 1.9); }
std::string MouseTimeLevel(double minutes) { return TimeLevel(minutes, 6.3, 5.1, 2.7); }
std::string KeyboardStrainLevel(double v) { return CountLevel(v, 3000, 2000, 800); }
std::string MouseStrainLevel(double v) { return CountLevel(v, 4500, 3250, 1500); }
std::string TravelLevel(double metres) {
  return CountLevel(metres, 142000.0 / 2835, 100000.0 / 2835, 65000.0 / 2835);
}

std::string WillpowerWord(double v) {
  // Boundaries are uneven: 0.1 still reads "High", and 1.0 reads "Medium (1.0)".
  const char* word = v <= 0.1   ? "High"
                     : v < 0.9  ? "High to Medium"
                     : v < 1.1  ? "Medium"
                     : v < 1.9  ? "Medium to Low"
                     : v < 2.1  ? "Low"
                     : v < 2.9  ? "Low to Very Low"
                                : "Very Low";
  return Printf("%s (%.1f)", word, v);
}

}  // namespace flockview::reportview
