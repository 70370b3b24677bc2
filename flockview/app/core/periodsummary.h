#pragma once
// One user's period summary: the daily records of a user data file that fall in a period, summed and
// averaged into the period record of the group database.
//
// CPeriodReader loads the records of the period from a user data file through the user data file
// loader (which keeps its storage for the next file) and sums them. One reader per thread; readers
// share nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "common/dailyrecord.h"
#include "common/userdatafile.h"
#include "flockview/app/core/localdaytable.h"
#include "flockview/reports/core/recordfields.h"

struct stat;  // <sys/stat.h>

namespace flockview {

class CRecordWriter;

/// Sums of one user's days with data in a period (the sums a period record is formed from, see the
/// field table), with the figures the build uses beside them.
struct PeriodSummary : PeriodSums {
  // Running totals of the last day with data.
  int32_t totKbdSamples = 0, totMseSamples = 0, totKbdStrain = 0, totMseStrain = 0;
  uint32_t versEnc = 0;

  // First and second half of the period (days up to the middle, and after it).
  int halfDays[2] = {0, 0};
  int64_t halfKbdErrors[2] = {0, 0};
  int64_t halfKeypressIntensity[2] = {0, 0};

  /// Adds one day with data; dayTable places the day's times on the clock, middle is the time that
  /// splits the period into halves.
  void AddDay(const common::DailyRecord& day, const CLocalDayTable& dayTable, int64_t middle);
};

/// Identity of a user as read from the data file's header.
struct UserDataIdentity {
  std::string name, employeeId, department, location, version;
};

/// What reading one user data file gives.
struct PeriodReadResult {
  std::string error;          ///< empty when the file loaded (a damaged file with good records loads)
  UserDataIdentity identity;  ///< from the header (empty when the header could not be read)
  PeriodSummary summary;      ///< empty after an error
};

/// The period of a build: from and to are local midnights (to = the last day, included).
struct BuildPeriod {
  int64_t from = 0;
  int64_t to = 0;
  /// Calendar days in the period, both ends included (at least 1); clock changes do not shorten it.
  int Days() const;
  /// The time that splits the period into its halves: from + (days / 2) x 24 h.
  int64_t Middle() const { return from + static_cast<int64_t>(Days() / 2) * 86400; }
};

class CPeriodReader {
 public:
  explicit CPeriodReader(const BuildPeriod& period);
  /// A reader of several periods at once (at least one; they may overlap or lie apart).
  explicit CPeriodReader(const std::vector<BuildPeriod>& periods);

  /// Reads one user data file and sums its days with data in the (first) period.
  PeriodReadResult Read(const std::string& path);
  /// Reads one user data file once and sums its days with data in every period: results[i] is what
  /// a reader of period i alone gives for that file.
  /// looked: the file's stat taken a moment ago by the caller (no second look), or null.
  void ReadAll(const std::string& path, std::vector<PeriodReadResult>& results,
               const struct stat* looked = nullptr);

  size_t PeriodCount() const { return periods_.size(); }
  const BuildPeriod& Period(size_t i = 0) const { return periods_[i].period; }
  const CLocalDayTable& DayTable(size_t i = 0) const { return periods_[i].days; }

 private:
  struct Span {
    BuildPeriod period;
    CLocalDayTable days;  // the period's days
    uint32_t first = 0, last = 0;  // midnights of its first and last day
  };
  // Reads the file for period i alone.
  PeriodReadResult ReadOne(size_t i, const std::string& path, const struct stat* looked = nullptr);
  std::string Load(const std::string& path, uint32_t first, uint32_t last, const struct stat* looked);
  // Sums the loaded records that lie in period i; gives how many lie in it.
  size_t Sum(size_t i, PeriodSummary& summary) const;

  std::vector<Span> periods_;
  uint32_t first_ = 0, last_ = 0;  // the days of all periods, first to last
  common::UserDataFile file_;
};

/// Identity texts written into a period record (after the HR data replaced the header's).
struct PeriodIdentity {
  std::string login, email, version, name, employeeId, department, location, organization;
};

/// Writes the period record's fields (DV, DT, identity, RE 9, MX 1, DA, DS, IM, IK and, when there
/// are days with data, the averages) through the writer, without ending the record.
void WritePeriodRecord(CRecordWriter& writer, const PeriodSummary& summary,
                       const PeriodIdentity& identity, int daysInPeriod, int64_t to);

/// "%0.4f" for values of 0.01 and more, "%0.6f" below.
std::string FormatPeriodReal(double value);
/// "%0.2f" for values of 0.01 and more, "%0.4f" below.
std::string FormatPeriodReal2(double value);

}  // namespace flockview
