/*
 * Defines the entry lists the Find pages offer, the tests that give the compliance and risk
 * entries their meaning, and the number parsing and case folding the pages use. Each list is a
 * function-local static built on first call, so the returned reference stays valid and pages may
 * keep pointers to it. Position i in ComplianceLevels or RiskLevels is case i of the matching
 * Passes and Range functions. The Range functions restate those tests as inclusive double bounds
 * for compiled find steps.
 */
#include "flockview/find/core/findvalues.h"

#include <algorithm>
#include "flockview/find/core/findstep.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "common/vocabulary.h"
#include "flockview/reports/core/hsrrecord.h"

namespace flockview::find {

const char* const kUnspecified = "<UNSPECIFIED>";

const std::vector<std::string>& ComplianceLevels() {
  // Reordering breaks the link to the case numbers; for example entry 12, "25% to 50%", is case
  // 12: 0.25 <= v < 0.5.
  static const std::vector<std::string> k = {
      "0%",           "more than 0%",  "10% or more",   "25% or more",    "50% or more",
      "75% or more",  "90% or more",   "less than 10%", "less than 25%",  "less than 50%",
      "less than 75%", "less than 100%", "25% to 50%",  "50% to 75%",     "100%"};
  return k;
}

const std::vector<std::string>& RiskLevels() {
  static const std::vector<std::string> k = {"Very High", "High or Greater",
                                             "Above Average or Greater", "Low",
                                             "Average or Lower", "Average"};
  return k;
}

const std::vector<std::string>& WillpowerChoices() {
  static const std::vector<std::string> k = {"High", "Medium", "Low", "Very Low"};
  return k;
}

const std::vector<std::string>& DiscomfortDataChoices() {
  static const std::vector<std::string> k = {"included", "not included"};
  return k;
}

namespace {
template <typename F>
std::vector<std::string> Entries(int count, F text) {
  std::vector<std::string> v;
  for (int i = 0; i < count; ++i) v.push_back(text(i));
  return v;
}
}  // namespace

const std::vector<std::string>& DiscomfortLevelChoices() {
  static const std::vector<std::string> k = Entries(5, common::DiscomfortLevelText);
  return k;
}
const std::vector<std::string>& DiscomfortFrequencyChoices() {
  static const std::vector<std::string> k = Entries(6, common::DiscomfortFrequencyText);
  return k;
}
const std::vector<std::string>& ReasonChoices() {
  static const std::vector<std::string> k = Entries(12, common::ReasonText);
  return k;
}
const std::vector<std::string>& StatusChoices() {
  static const std::vector<std::string> k =
      Entries(5, [](int i) { return std::string(StatusName(i)); });
  return k;
}

// Any index outside 0 to 14 fails. A fraction of 1.0 passes indexes 1 to 6 and 14 but not 11,
// whose bound is strict.
bool CompliancePasses(int index, float v) {
  switch (index) {
    case 0: return v == 0.0f;
    case 1: return v > 0.0f;
    case 2: return v >= 0.1f;
    case 3: return v >= 0.25f;
    case 4: return v >= 0.5f;
    case 5: return v >= 0.75f;
    case 6: return v >= 0.9f;
    case 7: return v < 0.1f;
    case 8: return v < 0.25f;
    case 9: return v < 0.5f;
    case 10: return v < 0.75f;
    case 11: return v < 1.0f;
    case 12: return v >= 0.25f && v < 0.5f;
    case 13: return v >= 0.5f && v < 0.75f;
    case 14: return v == 1.0f;
    default: return false;
  }
}

// Upper bounds are inclusive and lower ones strict: 0.59 passes indexes 4 and 5 but not 2.
bool RiskPasses(int index, float v) {
  switch (index) {
    case 0: return v > 1.0f;
    case 1: return v > 0.79f;
    case 2: return v > 0.59f;
    case 3: return v <= 0.3f;
    case 4: return v <= 0.59f;
    case 5: return v > 0.3f && v <= 0.59f;
    default: return false;
  }
}

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
// The float just above / below a float bound, as a double: for a float v, v > b exactly when
// v >= Above(b), and v < b exactly when v <= Below(b).
double Above(float b) { return std::nextafter(static_cast<double>(b), kInf); }
double Below(float b) { return std::nextafter(static_cast<double>(b), -kInf); }
}  // namespace

// Restates CompliancePasses as an inclusive range [lo, hi] for a float widened to double. A ">= b"
// keeps b's exact double, and a strict bound moves to the neighbour from Above or Below, so index
// 7 gives hi = Below(0.1f). An unknown index returns false with both bounds left infinite.
bool ComplianceRange(int index, double& lo, double& hi) {
  lo = -kInf;
  hi = kInf;
  switch (index) {
    case 0: lo = hi = 0.0; return true;
    case 1: lo = Above(0.0f); return true;
    case 2: lo = 0.1f; return true;
    case 3: lo = 0.25f; return true;
    case 4: lo = 0.5f; return true;
    case 5: lo = 0.75f; return true;
    case 6: lo = 0.9f; return true;
    case 7: hi = Below(0.1f); return true;
    case 8: hi = Below(0.25f); return true;
    case 9: hi = Below(0.5f); return true;
    case 10: hi = Below(0.75f); return true;
    case 11: hi = Below(1.0f); return true;
    case 12: lo = 0.25f, hi = Below(0.5f); return true;
    case 13: lo = 0.5f, hi = Below(0.75f); return true;
    case 14: lo = hi = 1.0; return true;
    default: return false;
  }
}

// Same for RiskPasses: "> b" becomes lo = Above(b) and "<= b" keeps hi = b, so index 5 gives
// [Above(0.3f), 0.59f].
bool RiskRange(int index, double& lo, double& hi) {
  lo = -kInf;
  hi = kInf;
  switch (index) {
    case 0: lo = Above(1.0f); return true;
    case 1: lo = Above(0.79f); return true;
    case 2: lo = Above(0.59f); return true;
    case 3: hi = 0.3f; return true;
    case 4: hi = 0.59f; return true;
    case 5: lo = Above(0.3f), hi = 0.59f; return true;
    default: return false;
  }
}

// Scans the longest prefix shaped like a decimal number before calling strtod, so nothing else
// strtod would accept can count. "  -2.5e3kg" gives -2500; "e5", "." and "-" give 0.
double LeadingNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
  }
  if (digits == 0) return 0.0;
  // The exponent counts only when a digit follows the e and its optional sign; "3e+" stops before
  // the e and gives 3.
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) {
      while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
      i = j;
    }
  }
  // Only the number itself is handed to strtod, so hexadecimal or "inf" texts never count.
  char buf[128];
  size_t n = std::min(i - start, sizeof buf - 1);
  text.copy(buf, n, start);
  buf[n] = 0;
  double v = std::strtod(buf, nullptr);
  // An overflowing exponent such as "1e999" makes strtod return infinity, which becomes 0.
  return std::isfinite(v) ? v : 0.0;
}

// Clamps instead of overflowing: "-12ab" gives -12, and digits beyond the int64 maximum keep that
// maximum, so the lowest result is its negation.
int64_t LeadingInteger(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool neg = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) neg = text[i++] == '-';
  int64_t v = 0;
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    int d = text[i] - '0';
    // v * 10 + d fits exactly when v <= (max - d) / 10; once v is the maximum, this test stays
    // true for every later digit.
    v = v > (kMax - d) / 10 ? kMax : v * 10 + d;
  }
  return neg ? -v : v;
}

// Folds only A to Z and consults no locale, so bytes above 127 compare unchanged.
static inline unsigned char Lower(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u + 32) : u;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (Lower(text[i]) != Lower(prefix[i])) return false;
  return true;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && StartsWithNoCase(a, b);
}

}  // namespace flockview::find
