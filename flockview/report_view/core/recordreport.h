#pragma once
// The record report: the report of one record, or the averaged report of several with its chart
// data, built from the records of the report set and a context (what the report reads besides the
// records). The report is plain data; CReportLayout places and draws it.
#include <array>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "common/canvas.h"
#include "flockview/reports/core/hsrrecord.h"

namespace flockview {
class CAppConfig;
}

namespace flockview::reportview {

/// Everything the report reads besides the records.
struct ReportContext {
  /// One HR data column: its name and its column in the user row.
  struct HrColumn {
    std::string name;
    int rowColumn = 0;
  };
  /// A compare slot of the compare toolbar: the chosen HR column, or rowColumn -1 for none.
  struct CompareField {
    std::string name;
    int rowColumn = -1;
    bool Chosen() const { return rowColumn >= 0; }
  };

  std::string databasePath;        ///< the open database file (its name gives the period text)
  bool dataFilesEnabled = true;    ///< the data-files setting
  std::string lastSearch;          ///< the cumulative find description
  std::vector<HrColumn> hrColumns; ///< identity line columns, in header order
  std::array<CompareField, 2> compare;
  /// The three questions (Quest1..Quest3) and the contact text (Quest4), ampersands removed.
  std::array<std::string, 4> questions = DefaultQuestions();
  bool useOverallBreakCompliance = true;  ///< UseOverallBreakCompliance
  /// Groups of fewer users are not charted on their own (MinGroupSize; 0 = off).
  int minGroup = 0;
  /// Medical care response of a code (default: the vocabulary's, reading its setting).
  std::function<std::string(int)> medicalCareText;

  static std::array<std::string, 4> DefaultQuestions();
  /// The identity columns of a user table header (cell 0 -> column 0, cell i -> column i + 1),
  /// names without their "PKey="/"Key=" prefix.
  static std::vector<HrColumn> HrColumnsOf(const std::vector<std::string>& header);
  /// The compare slot of a header name (case-insensitive); rowColumn -1 when no cell has it.
  static CompareField CompareFieldOf(const std::vector<std::string>& header, const std::string& name);
  /// Reads the question texts (section "Reports"), UseOverallBreakCompliance and MinGroupSize; keeps
  /// the rest.
  void ReadSettings(CAppConfig& config);
};

enum class LineStyle { Title, Heading, Body, Note };

/// One report line and its context-help topic (0 = none).
struct ReportLine {
  std::string text;
  int topic = 0;
  LineStyle style = LineStyle::Body;
};

/// A category count of a pie chart.
struct PieCategory {
  std::string label;
  int count = 0;
};

struct PieChartData {
  std::string title;
  std::vector<PieCategory> categories;  ///< in drawing order
  int total = 0;                        ///< the records counted
  std::string emptyText;                ///< shown instead of the pie when total is 0
  std::vector<common::Color> colors;    ///< one per category
};

struct BarGroupData {
  std::string name;
  std::vector<double> values;  ///< one per series
  double total = 0;
};

struct BarChartData {
  std::string title;
  std::vector<std::string> series;
  std::vector<BarGroupData> groups;
  double overallAverage = 0;  ///< 0 = none
  std::string emptyText;      ///< shown instead of the bars when there is no group
  std::vector<common::Color> colors;  ///< one per series
  std::string note{};                 ///< shown under the chart ("" = none)
};

/// Text shown in a chart title when a compare slot has no column chosen.
extern const char* const kSelectCompareField;  // "<Select field to compare from toolbar>"
/// Group name of records whose user row has no value in the compare column.
extern const char* const kUnknownGroup;        // "<Unknown>"

struct RecordReport {
  int recordCount = 0;
  std::vector<ReportLine> lines;
  std::vector<PieChartData> pies;  ///< averaged report only
  std::vector<BarChartData> bars;  ///< averaged report only

  /// One report line per text line, "\n" after each (help marks left out), then the charts as text
  /// (see ChartsText): what a copy of the report gives and the text file of the report.
  std::string PlainText() const;
  /// The charts of an averaged report as text: after an empty line, one line per pie chart (its
  /// title, each category's count, the records counted) and per bar chart its title, then one
  /// indented line per group with its value for each series. "" without charts.
  std::string ChartsText() const;
};

/// Builds the report of the records (list order). No record gives the two "Select ..." lines.
RecordReport BuildReport(std::span<const CHSRRecord* const> records, const ReportContext& context);

/// The period text of a database path: what lies between "Data From " and ".hsr" of its file name
/// when the data-files setting is on, else "<Unknown>".
std::string PeriodText(const std::string& databasePath, bool dataFilesEnabled);

}  // namespace flockview::reportview
