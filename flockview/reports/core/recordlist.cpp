/*
 * Holds the record list's rules that need no window: sorting, status changes, record lookup, the
 * status line, document-path parsing and the window title. Sorting turns each record into a Key
 * for one column with MakeKey. KindOf decides whether keys compare as numbers or as lowered text,
 * and CompareKeys and SortRows both follow that choice. ChangeStatus and MarkViewed change the
 * records they are given; everything else only reads them.
 */
#include "flockview/reports/core/recordlist.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <numeric>
#include <variant>

#include "common/localcalendar.h"

namespace flockview {

const char* const kSortColumnValue = "SortColumn";
const char* const kAscendingSortValue = "AscendingSort";
const char* const kSafetyText = "Problem editing database. Please save and reopen.";
const char* const kSafetyCaption = "Safety message";

namespace {

// Only ASCII 'A'..'Z' are lowered; other bytes stay as they are, so case is ignored for ASCII
// letters only.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// A last-usage text written "MM-DD-YYYY" (or with "/") is rearranged to year, month, day so that it
// sorts by date; the "YYYY-MM-DD" form sorts as it stands.
std::string DateKey(const std::string& text) {
  // Example: "03-15-2024 x" becomes "20240315 x", built from substr(6,4), substr(0,2), substr(3,2)
  // and substr(10). Shorter texts, or ones without a separator at positions 2 and 5, are only
  // lowered.
  if (text.size() >= 10 && (text[2] == '-' || text[2] == '/') && (text[5] == '-' || text[5] == '/'))
    return Lower(text.substr(6, 4) + text.substr(0, 2) + text.substr(3, 2) + text.substr(10));
  return Lower(text);
}

// The sort key of one record in one column: a number, or a lowered text (with a flag for records
// that have no text to give, which sort first).
struct Key {
  bool missing = false;
  double number = 0;
  std::string text;
};

enum class KeyKind { Number, Text };

// A field code missing from the table, or a field of any kind other than Text, compares as a
// number.
KeyKind KindOf(ColumnId column) {
  switch (column.kind) {
    case ColumnKind::Summary: return KeyKind::Number;
    case ColumnKind::Hr: return KeyKind::Text;
    case ColumnKind::Field: {
      const HsrFieldInfo* info = FindHsrField(column.index);
      return info && info->kind == FieldKind::Text ? KeyKind::Text : KeyKind::Number;
    }
  }
  return KeyKind::Text;
}

Key MakeKey(const CHSRRecord& r, ColumnId column) {
  Key key;
  switch (column.kind) {
    case ColumnKind::Summary:
      key.number = SummaryNumber(r, static_cast<SummaryColumn>(column.index));
      break;
    case ColumnKind::Hr: {
      const std::string* text = r.UserRowColumn(column.index);
      if (!text) {
        key.missing = true;
        break;
      }
      // HR column 1 goes through DateKey so that its dates sort by year, then month, then day.
      key.text = column.index == 1 ? DateKey(*text) : Lower(*text);
      break;
    }
    case ColumnKind::Field:
      // Casting to uint32_t puts a negative record number after every positive one, e.g. -1
      // becomes 4294967295. Field keys are never marked missing; a field with no number counts as
      // 0.
      if (column.index == FieldCode("RN")) {
        key.number = static_cast<uint32_t>(r.recordNumber);
      } else if (const auto text = r.TextField(column.index)) {
        key.text = Lower(*text);
      } else {
        key.number = r.NumberField(column.index).value_or(0);
      }
      break;
  }
  return key;
}

int CompareKeys(const Key& a, const Key& b, KeyKind kind) {
  // When exactly one key is missing it comes first (-1 or 1); two missing keys are equal, whatever
  // their numbers or texts.
  if (a.missing || b.missing) return (a.missing ? 0 : 1) - (b.missing ? 0 : 1);
  if (kind == KeyKind::Number) return a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
  int c = a.text.compare(b.text);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

// Both keys are rebuilt on every call, so this suits single comparisons; SortRows builds each key
// only once.
int CompareRecords(const CHSRRecord& a, const CHSRRecord& b, ColumnId column) {
  return CompareKeys(MakeKey(a, column), MakeKey(b, column), KindOf(column));
}

void SortRows(std::vector<uint32_t>& rows, const HsrRecordList& records, ColumnId column,
              bool ascending) {
  const KeyKind kind = KindOf(column);
  if (kind == KeyKind::Number) {
    // Numbers: one double per row, records without a value (missing) first.
    struct NumKey {
      double value;
      uint32_t index;
      bool present;
    };
    std::vector<NumKey> keys;
    keys.reserve(rows.size());
    for (uint32_t i : rows) {
      Key k = MakeKey(*records[i], column);
      keys.push_back({k.number, i, !k.missing});
    }
    // Missing rows come first when ascending and last when descending. The record-index tie-break
    // makes the order total, so the unstable std::sort still gives the same result every time.
    std::sort(keys.begin(), keys.end(), [ascending](const NumKey& a, const NumKey& b) {
      if (a.present != b.present) return ascending ? !a.present : a.present;
      if (a.value != b.value) return ascending ? a.value < b.value : a.value > b.value;
      return a.index < b.index;
    });
    for (size_t i = 0; i < keys.size(); ++i) rows[i] = keys[i].index;
    return;
  }
  // Texts: the first eight bytes of each lowered key decide most comparisons without touching the
  // text itself; equal prefixes fall back to the whole text.
  std::vector<std::string> texts;
  texts.reserve(rows.size());
  struct TextKey {
    uint64_t prefix;
    uint32_t slot;   // into texts
    uint32_t index;  // record index
    bool present;
  };
  std::vector<TextKey> keys;
  keys.reserve(rows.size());
  for (uint32_t i : rows) {
    Key k = MakeKey(*records[i], column);
    // Packs the first eight bytes big-endian, padded with zeros. Comparing these unsigned prefixes
    // therefore agrees with the byte order of std::string::compare; for example, "ab" gives
    // 0x6162000000000000.
    uint64_t prefix = 0;
    for (size_t b = 0; b < 8; ++b)
      prefix = (prefix << 8) | (b < k.text.size() ? static_cast<unsigned char>(k.text[b]) : 0u);
    keys.push_back({prefix, static_cast<uint32_t>(texts.size()), i, !k.missing});
    // The texts sit in a side vector, so the sort moves only the small TextKey entries.
    texts.push_back(std::move(k.text));
  }
  std::sort(keys.begin(), keys.end(), [ascending, &texts](const TextKey& a, const TextKey& b) {
    if (a.present != b.present) return ascending ? !a.present : a.present;
    if (a.prefix != b.prefix) return ascending ? a.prefix < b.prefix : a.prefix > b.prefix;
    const int c = texts[a.slot].compare(texts[b.slot]);
    if (c != 0) return ascending ? c < 0 : c > 0;
    return a.index < b.index;
  });
  for (size_t i = 0; i < keys.size(); ++i) rows[i] = keys[i].index;
}

void ClickSortColumn(int clicked, int& sortColumn, bool& ascending) {
  if (clicked == sortColumn) {
    ascending = !ascending;
  } else {
    sortColumn = clicked;
    ascending = true;
  }
}

StatusChange ChangeStatus(HsrRecordList& records, size_t index, const std::string& shownNumber,
                          uint8_t status) {
  StatusChange result;
  const char* begin = shownNumber.c_str();
  char* end = nullptr;
  // strtol skips leading blanks and stops at the first non-digit. A shown number with no digits at
  // all is refused through end == begin.
  const long shown = std::strtol(begin, &end, 10);
  if (index >= records.size() || status > kResolved || end == begin ||
      shown != records[index]->recordNumber) {
    result.refused = true;
    return result;
  }
  CHSRRecord& chosen = *records[index];
  // The chosen record is listed only if its status actually differs, but the status is assigned
  // either way.
  if (chosen.reportStatus != status) result.changed.push_back(index);
  chosen.reportStatus = status;
  // Other records are only raised, never lowered. With a new status of 2, a matching record at 1
  // becomes 2, while one at 3 stays at 3.
  for (size_t i = 0; i < records.size(); ++i) {
    if (i == index) continue;
    CHSRRecord& other = *records[i];
    if (other.ProductUserId() == chosen.ProductUserId() && other.NetworkLogin() == chosen.NetworkLogin() &&
        other.reportStatus < status) {
      other.reportStatus = status;
      result.changed.push_back(i);
    }
  }
  return result;
}

bool MarkViewed(CHSRRecord& record) {
  if (record.reportStatus != kNeverViewed) return false;
  record.reportStatus = kNoActionYet;
  return true;
}

std::optional<size_t> RecordByNumberText(const HsrRecordList& records, const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  long value = std::strtol(begin, &end, 10);
  // Text after the digits is ignored, so "00042abc" finds record 42. When several records share a
  // number, the first index wins.
  if (end == begin) return std::nullopt;
  for (size_t i = 0; i < records.size(); ++i)
    if (records[i]->recordNumber == value) return i;
  return std::nullopt;
}

std::string StatusLineText(size_t visible, size_t all, size_t selected, int inactiveUsers,
                           int minimalDataUsers) {
  char buf[96];
  // Each piece is formatted into the 96-byte buffer and appended. snprintf truncates anything that
  // would not fit.
  std::snprintf(buf, sizeof buf, "Viewing %zu of %zu records", visible, all);
  std::string text = buf;
  if (selected > 0) {
    std::snprintf(buf, sizeof buf, " (%zu selected)", selected);
    text += buf;
  }
  if (inactiveUsers > 0) {
    std::snprintf(buf, sizeof buf, " (excluding %d inactive users)", inactiveUsers);
    text += buf;
  }
  if (minimalDataUsers > 0) {
    std::snprintf(buf, sizeof buf, " (excluding %d users with minimal data in range)",
                  minimalDataUsers);
    text += buf;
  }
  return text;
}

DocumentPath ParseDocumentPath(const std::string& text) {
  DocumentPath doc;
  std::string path = text;
  // The time is the number that ends the text after the last "-t" (a folder may hold "-t" too).
  for (size_t t = path.rfind("-t"); t != std::string::npos; t = t ? path.rfind("-t", t - 1) : std::string::npos) {
    size_t i = t + 2;
    while (i < path.size() && (path[i] == ' ' || path[i] == '\t')) ++i;
    size_t digits = i;
    if (digits < path.size() && path[digits] == '-') ++digits;
    size_t end = digits;
    while (end < path.size() && path[end] >= '0' && path[end] <= '9') ++end;
    if (end == digits || end != path.size()) {
      if (t == 0) break;
      continue;
    }
    // Parsing starts at i, so a minus sign before the digits is kept in the time.
    doc.reportTime = std::strtoll(path.c_str() + i, nullptr, 10);
    // Blanks left before the removed "-t" are trimmed just below, before any quotes are stripped.
    path.erase(t);
    break;
  }
  while (!path.empty() && (path.back() == ' ' || path.back() == '\t')) path.pop_back();
  if (path.size() >= 2 && path.front() == '"' && path.back() == '"')
    path = path.substr(1, path.size() - 2);
  // The placeholder is matched exactly and with case, after unquoting, and becomes an empty path.
  if (path == "Z:\\ChooseReportToView") path.clear();
  doc.path = path;
  return doc;
}

std::string LoginOfDocumentPath(const std::string& path) {
  std::string lowered = Lower(path);
  // Cuts at the first ".hsr" anywhere in the lowered path; "C:\Data\JSmith.hsr" gives "jsmith".
  size_t hsr = lowered.find(".hsr");
  if (hsr != std::string::npos) lowered.erase(hsr);
  size_t slash = lowered.find_last_of("\\/");
  if (slash == std::string::npos) return {};
  return lowered.substr(slash + 1);
}

std::vector<size_t> RecordsOfUserDay(const HsrRecordList& records, const std::string& login,
                                     int64_t time) {
  std::vector<size_t> found;
  std::tm want{};
  const std::time_t t = static_cast<std::time_t>(time);
  // If the time cannot be converted to local time, no records are returned.
  if (!localtime_r(&t, &want)) return found;
  const std::string lowered = Lower(login);
  for (size_t i = 0; i < records.size(); ++i) {
    const CHSRRecord& r = *records[i];
    if (Lower(r.NetworkLogin()) != lowered) continue;
    std::tm day{};
    const std::time_t e = r.endOfPeriod;
    if (!localtime_r(&e, &day)) continue;
    // Only the local year, month and day of the end of period must match; the hour plays no part.
    if (day.tm_year == want.tm_year && day.tm_mon == want.tm_mon && day.tm_mday == want.tm_mday)
      found.push_back(i);
  }
  return found;
}

std::string WindowTitle(const std::string& databasePath) {
  if (databasePath.empty()) return "Flockview";
  // The file name is whatever follows the last backslash or slash, or the whole path when there is
  // neither.
  size_t slash = databasePath.find_last_of("\\/");
  return (slash == std::string::npos ? databasePath : databasePath.substr(slash + 1)) +
         " - Flockview";
}

}  // namespace flockview
