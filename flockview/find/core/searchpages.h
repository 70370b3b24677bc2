#pragma once
// The pages of the Find dialog, in dialog order. Each constructor lays out the page's controls and
// criteria; the pages with more than a table of criteria (HR data, body location, date and details,
// other criteria, presets) add their own rules.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "flockview/find/core/searchpage.h"

namespace common {
class SettingsStore;
}

namespace flockview::find {

/// "Find by Identity::Individual": case-insensitive prefix tests on five identity fields.
class CSearchID : public CSearchPage {
 public:
  CSearchID();
};

/// "Find by Identity::HR Data": one criterion per grouping-key column of the HR header (at most 11).
class CSearchHR : public CSearchPage {
 public:
  /// header: the user table's header cells as written ("PKey=Login", "Key=Location", ...).
  explicit CSearchHR(const std::vector<std::string>& header);
  /// The two criterion characters of criterion i: 0xB9 + i / 10, then 'F' + i % 10.
  static std::string Letters(int i);
  static constexpr int kMaxCriteria = 11;
};

/// "Find by Usage::Hours At Computer".
class CSearchWorktime : public CSearchPage {
 public:
  CSearchWorktime();
  /// The key of the work-restriction box. It has its own key: sharing the breaks page's "enabled"
  /// key made one box overwrite the other when a preset was loaded.
  static constexpr const char* kWorkRestrictionKey = "BWD";
};

/// "Find by Usage::Mouse Usage".
class CSearchMouse : public CSearchPage {
 public:
  CSearchMouse();
};

/// "Find by Usage::Keyboard Usage".
class CSearchKbd : public CSearchPage {
 public:
  CSearchKbd();
};

/// "Find by Breaks::RarurEdive".
class CSearchBreakTimer : public CSearchPage {
 public:
  CSearchBreakTimer();
};

/// "Find by Breaks::Nudgelets".
class CSearchNDG : public CSearchPage {
 public:
  CSearchNDG();
};

/// "Find by Discomfort::Intensity/Frequency".
class CSearchDisLevel : public CSearchPage {
 public:
  CSearchDisLevel();
};

/// "Find by Discomfort::Location": 29 area markers on the body figures and four ways to match them.
class CSearchDisLocation : public CSearchPage {
 public:
  CSearchDisLocation();
  enum Match { kAtLeastOne = 1000, kAll = 1001, kNone = 1002, kAnyArea = 1003 };
  /// The body-area indices in the page's marker order (HE, ER, EL, ..., BR, BL).
  static const std::array<int, 29>& MarkerOrder();
  /// The marker key of a body-area index ("B" + its field code).
  static std::string MarkerKey(int area);
  std::string Describe() const override;
  void Prepare(const FindContext& context) override;
};

/// The date settings of a find, kept by the program between finds of one run.
struct FindDates {
  int64_t mode = 1000;
  int64_t after = 0, before = 0;
  bool afterChecked = false, beforeChecked = false;
  std::string lastDays;   ///< the N text
  bool dateChecked = false;
  friend bool operator==(const FindDates&, const FindDates&) = default;
};

/// The window of dates a find looks at, as seconds since 1970.
struct DateWindow {
  int64_t start = 0, end = 0;
};

/// What the date page looks at when the dialog opens.
struct TimePageOpening {
  int64_t now = 0;
  const FindDates* last = nullptr;  ///< the dates of an earlier find in this run
  bool masterOrDataFiles = false;   ///< the open database is the master, or data files are on
  int defaultSearchPeriod = 0;      ///< days
  bool reportAging = true;          ///< ReportAgingEnabled
};

/// "Find by Date & Details": report status, reason and the date criterion.
class CSearchTime : public CSearchPage {
 public:
  CSearchTime();
  enum DateMode { kLastDays = 1000, kBetween = 1001 };
  /// Data files on: the date criterion passes every record and the status box is disabled.
  void SetDataFilesEnabled(bool on) { dataFiles_ = on; }
  bool DataFilesEnabled() const { return dataFiles_; }
  /// Sets the opening values (see TimePageOpening).
  void Open(const TimePageOpening& opening);
  FindDates Dates() const;
  void SetDates(const FindDates& dates);
  /// The find's window of dates: unchecked 1 January 1990 .. the start of yesterday; last N days
  /// ends with the start of yesterday; between uses the checked dates.
  DateWindow Window(int64_t now) const;
  /// Whether the find limits the dates at all: the date box is checked and it bounds them (last N
  /// days, or between with at least one of its dates checked). Without such a limit the window is
  /// every day since 1990, which no database needs to be rebuilt for.
  bool LimitsDates() const;
  /// The date text shown in sentences and date boxes (month first, "%m-%d-%Y", local).
  static std::string DateText(int64_t t);

  std::string Describe() const override;
  void Prepare(const FindContext& context) override;
  bool IsEnabled(std::string_view key) const override;
  void OnChanged(std::string_view key) override;

 private:
  bool dataFiles_ = false;
};

/// The monitoring product's question texts and medical-care answers, as the misc page shows them.
struct MiscTexts {
  std::array<std::string, 4> questions;    ///< ampersands removed
  std::vector<std::string> medicalCare;    ///< the first MedRespCount responses
  /// The built-in texts.
  static MiscTexts Defaults();
  /// Reports/Quest1..Quest4 and MedRespCount of the machine-level settings.
  static MiscTexts Read(common::SettingsStore& store);
};

/// "Find by Other Criteria".
class CSearchMisc : public CSearchPage {
 public:
  explicit CSearchMisc(const MiscTexts& texts = MiscTexts::Defaults());

 private:
  std::vector<std::string> medical_;
};

/// "Load & Save Presets": no criteria.
class CSearchPresets : public CSearchPage {
 public:
  CSearchPresets();
};

/// "1 January 1990 00:00" local time.
int64_t Start1990();
/// The start of yesterday: local midnight of now's day minus 86,400 s.
int64_t StartOfYesterday(int64_t now);

}  // namespace flockview::find
