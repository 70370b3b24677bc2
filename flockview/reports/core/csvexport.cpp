#include "flockview/reports/core/csvexport.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "common/fileutils.h"
#include "common/vocabulary.h"
#include "flockview/reports/core/userrow.h"
#include "platform/safewrite.h"
#include "platform/userinteraction.h"

namespace flockview {

namespace {

const char* const kWriteFailed = "Could not write to the specified file";

enum class Kind { Int, Real, Text, Date, RiskPercent };

struct Column {
  const char* title;
  Kind kind;
  int code;  // field code; for body areas the area's code
};

constexpr int C(const char* letters) { return FieldCode(std::string_view(letters, 2)); }

// The body-area columns in the order of their titles.
const char* const kBodyAreaTitles[] = {
    "Back of Hand Left", "Back of Hand Right", "Elbow Left", "Elbow Right", "Eye Left", "Eye Right",
    "Fingers Left", "Fingers Right", "Forearm Left", "Forearm Right", "Head", "Inner Elbow Left",
    "Inner Elbow Right", "Lower Back Center", "Lower Back Left", "Lower Back Right",
    "Neck/Shoulder Area Left", "Neck/Shoulder Area Right", "Neck", "Shoulder Joint Left",
    "Shoulder Joint Right", "Thumb Left", "Thumb Right", "Upper Arm Back Left", "Upper Arm Back Right",
    "Upper Chest Left", "Upper Chest Right", "Wrist Left", "Wrist Right"};

const std::vector<Column>& Columns() {
  static const std::vector<Column> columns = [] {
    std::vector<Column> c = {
        {"Name", Kind::Text, C("NM")},
        {"EndOfPeriod", Kind::Date, C("DT")},
        {"Department", Kind::Text, C("DE")},
        {"Location", Kind::Text, C("LO")},
        {"Organization", Kind::Text, C("OR")},
        {"Employee ID", Kind::Text, C("ID")},
        {"Network Login", Kind::Text, C("RU")},
        {"Email Address", Kind::Text, C("EA")},
        {"Tenvora ID", Kind::Text, C("RI")},
        {"Version", Kind::Text, C("RV")},
        {"Vitaline ID", Kind::Text, C("WI")},
        {"Days In Average", Kind::Int, C("DA")},
        {"Days In Period", Kind::Int, C("DS")},
        {"Desktop Risk", Kind::RiskPercent, C("OK")},
        {"Report Status", Kind::Int, C("MS")},
        {"Manager Comments", Kind::Text, C("MC")},
        {"Survey Included", Kind::Int, C("MX")},
        {"Time In BT Breaks (s)", Kind::Int, C("BT")},
        {"BT Breaks Taken", Kind::Real, C("BK")},
        {"BT Breaks Skipped", Kind::Real, C("BS")},
        {"Premptive Breaks", Kind::Real, C("PB")},
        {"NatBreaks 15s", Kind::Int, C("NA")},
        {"NatBreaks 60s", Kind::Int, C("NB")},
        {"NatBreaks 4m", Kind::Real, C("NC")},
        {"NatBreaks 16m", Kind::Real, C("ND")},
        {"Basic Break Comp", Kind::Real, C("CB")},
        {"Overall Break Comp", Kind::Real, C("CD")},
        {"Overall Break Comp NoBT", Kind::Real, C("CE")},
        {"MicroBreaks Taken", Kind::Real, C("MT")},
        {"MicroBreaks Skipped", Kind::Real, C("MN")},
        {"MicroBreak Comp", Kind::Real, C("CI")},
        {"Kbd Time (h)", Kind::Real, C("HK")},
        {"Mouse Time (h)", Kind::Real, C("HM")},
        {"Rest (h)", Kind::Real, C("RT")},
        {"Active Time (h)", Kind::Real, C("TH")},
        {"Kbd Calib", Kind::Int, C("IK")},
        {"Mouse Calib", Kind::Int, C("IM")},
        {"Postpone Time (s)", Kind::Int, C("PT")},
        {"Kbd Strain", Kind::Real, C("TK")},
        {"Mouse Strain", Kind::Real, C("TM")},
        {"Word Rate", Kind::Int, C("RW")},
        {"Keypress Intensity", Kind::Int, C("KI")},
        {"Stretches Viewed", Kind::Real, C("SV")},
        {"Keypresses", Kind::Int, C("KC")},
        {"Typing Errors", Kind::Int, C("TC")},
        {"Mouse/Kbd Switches", Kind::Int, C("SC")},
        {"Ptr Move (m)", Kind::Int, C("MM")},
        {"DblClicks", Kind::Int, C("DC")},
        {"All Clicks", Kind::Int, C("CC")},
        {"Left Clicks", Kind::Int, C("LC")},
        {"Middle Clicks", Kind::Int, C("IC")},
        {"Right Clicks", Kind::Int, C("RC")},
        {"ZodoDerevs", Kind::Int, C("AC")},
        {"BTEnabled", Kind::Int, C("BE")},
        {"AvgTimeBetweenBreaks", Kind::Int, C("BI")},
        {"AvgBreakLen", Kind::Int, C("BD")},
        {"WillpowerSetting", Kind::Int, C("WP")},
        {"NDGEnabled", Kind::Int, C("FE")},
        {"NDGFrequency", Kind::Int, C("FF")},
        {"MicroBreaksEnabled", Kind::Int, C("ME")},
        {"MicroBreaksLength", Kind::Int, C("MD")},
        {"ACEnabled", Kind::Int, C("AE")},
        {"RemapEnabled", Kind::Int, C("KE")},
        {"StretchesEnabled", Kind::Int, C("SE")},
        {"WorkRestrictionLength", Kind::Real, C("WD")},
        {"ManualDragDrops", Kind::Int, C("DD")},
        {"KCDragDrops", Kind::Int, C("KD")},
        {"Mouse Scrolls", Kind::Int, C("MW")},
        {"WorkRestrictionExceededFactor", Kind::Real, C("WE")},
        {"NumHotkeysUsed", Kind::Int, C("KH")},
        {"DelayedBreaks(s)", Kind::Int, C("TG")},
        {"MinsOfActivity", Kind::Int, C("TA")},
        {"MinsOfActivityWithBT", Kind::Int, C("TB")},
        {"MinsOfActivityWithNDG", Kind::Int, C("TE")},
        {"MinsOfActivityWithMB", Kind::Int, C("TF")},
        {"BuiltInWork (s)", Kind::Int, C("YS")},
        {"BuiltInKbdWork (s)", Kind::Int, C("YL")},
        {"BuiltInPtrWork (s)", Kind::Int, C("YM")},
        {"TimeInPoliteMode (s)", Kind::Int, C("YT")},
        {"KbdShortcuts", Kind::Int, C("KS")},
        {"NumKbds", Kind::Int, C("YN")},
        {"NumPtrs", Kind::Int, C("YO")},
        {"NumMonitors", Kind::Int, C("YP")},
        {"ChassisType", Kind::Int, C("ZZ")},
        {"TouchHold", Kind::Int, C("TI")},
        {"TouchCnt", Kind::Int, C("TT")},
        // The third touch counter gets a title of its own so that every later value stays under its
        // title.
        {"TouchThird", Kind::Int, C("TN")},
        {"Current Discomfort", Kind::Int, C("CP")},
        {"Normal Discomfort Level", Kind::Int, C("NP")},
        {"Discomfort Frequency", Kind::Int, C("PF")},
        {"Reason", Kind::Int, C("RE")},
        {"Treatment Status", Kind::Int, C("MV")},
        {"HSRQuest1", Kind::Int, C("AI")},
        {"HSRQuest2", Kind::Int, C("PK")},
        {"HSRQuest3", Kind::Int, C("WB")},
        {"HSRQuest4", Kind::Int, C("CQ")},
    };
    for (const char* title : kBodyAreaTitles) {
      for (const common::BodyArea& area : common::kBodyAreas) {
        if (std::strcmp(area.exportName, title) == 0) {
          c.push_back({title, Kind::Int, FieldCode(area.code)});
          break;
        }
      }
    }
    c.push_back({"Comments", Kind::Text, C("CO")});
    c.push_back({"Other Symptoms", Kind::Text, C("OS")});
    c.push_back({"StartOfDayMins", Kind::Int, C("SD")});
    c.push_back({"EndOfDayMins", Kind::Int, C("ED")});
    return c;
  }();
  return columns;
}

std::string Quoted(const std::string& text) { return common::QuoteForCsv(text); }

// Texts people typed (names, comments, HR values) never start a spreadsheet formula.
std::string HRValue(const std::string& typed) {
  const std::string value = common::CsvSafeText(typed);
  return value.find(',') != std::string::npos ? Quoted(value) : value;
}

std::string Format(const char* format, double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, value);
  return buf;
}

std::string ValueOf(const CHSRRecord& r, const Column& c) {
  switch (c.kind) {
    case Kind::Text: {
      const std::string* text = r.TextField(c.code);
      return Quoted(common::CsvSafeText(text ? *text : std::string()));
    }
    case Kind::Date: {
      std::time_t t = static_cast<std::time_t>(r.endOfPeriod);
      std::tm tm{};
      char buf[32] = "";
      if (localtime_r(&t, &tm)) std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
      return Quoted(buf);
    }
    case Kind::RiskPercent: {
      // Truncated percent of the risk as written (at most six decimals): the float read from
      // "0.2900" lies just below 0.29 and must still give 29.
      const double risk = r.desktopRisk;
      if (!std::isfinite(risk) || std::fabs(risk) > 1e6) return "0";
      const long long millionths = std::llround(risk * 1e6);
      return std::to_string(millionths / 10000);
    }
    case Kind::Real:
      return Format("%.2f", r.NumberField(c.code).value_or(0));
    case Kind::Int:
      return std::to_string(static_cast<int64_t>(r.NumberField(c.code).value_or(0)));
  }
  return {};
}

}  // namespace

const std::vector<std::string>& CCsvExport::RecordTitles() {
  static const std::vector<std::string> titles = [] {
    std::vector<std::string> t;
    for (const Column& c : Columns()) t.push_back(c.title);
    return t;
  }();
  return titles;
}

std::string CCsvExport::HeaderLine(const std::vector<std::string>& hrHeader, bool withHR) {
  std::vector<std::string> titles = {"Record ID"};
  if (withHR) {
    for (size_t i = 0; i < hrHeader.size(); ++i) {
      titles.push_back("HR-" + HeaderCellName(hrHeader[i]));
      if (i == 0) titles.push_back("LastUsage");
    }
  }
  for (const std::string& t : RecordTitles()) titles.push_back(t);
  std::string line;
  for (size_t i = 0; i < titles.size(); ++i) {
    line += titles[i];
    line += i + 1 < titles.size() ? "," : "\n";
  }
  return line;
}

std::string CCsvExport::RecordLine(const CHSRRecord& r, const std::vector<std::string>& hrHeader,
                                   bool withHR) {
  std::vector<std::string> values = {std::to_string(r.recordNumber)};
  if (withHR) {
    const CUserRow* row = r.userRow.get();
    for (size_t i = 0; i < hrHeader.size(); ++i) {
      const int column = static_cast<int>(i) + (i > 0 ? 1 : 0);
      values.push_back(row ? HRValue(row->Column(column)) : std::string());
      if (i == 0) values.push_back(row ? HRValue(row->Column(1)) : std::string());
    }
  }
  for (const Column& c : Columns()) values.push_back(ValueOf(r, c));
  std::string line;
  for (size_t i = 0; i < values.size(); ++i) {
    line += values[i];
    line += i + 1 < values.size() ? "," : "\n";
  }
  return line;
}

std::string CCsvExport::WriteFile(const std::string& path, const HsrRecordList& records,
                                  const std::vector<std::string>& hrHeader,
                                  const std::function<bool(const CHSRRecord&)>& include) {
  std::string tempPath;
  int error = 0;
  FILE* file = common::OpenReplacement(path, &tempPath, &error);
  if (!file) return std::string(kWriteFailed) + " (" + platform::ErrnoWords(error) + ")";
  bool first = true, withHR = false;
  // The cause of a failed write is taken where it happens: later calls would lose it.
  auto put = [&](const std::string& text) {
    if (!error && std::fputs(text.c_str(), file) < 0) error = errno ? errno : EIO;
  };
  for (const std::unique_ptr<CHSRRecord>& record : records) {
    if (error) break;
    if (!record || (include && !include(*record))) continue;
    if (first) {
      withHR = record->userRow != nullptr;
      put(HeaderLine(hrHeader, withHR));
      first = false;
    }
    put(RecordLine(*record, hrHeader, withHR));
  }
  if (error || std::ferror(file)) {
    if (!error) error = errno ? errno : EIO;
    common::AbandonReplacement(file, tempPath);
    return std::string(kWriteFailed) + " (" + platform::ErrnoWords(error) + ")";
  }
  error = common::CommitReplacement(file, tempPath, path);
  if (error) return std::string(kWriteFailed) + " (" + platform::ErrnoWords(error) + ")";
  return {};
}

bool CCsvExport::Export(bool databaseLoaded, const std::string& path, const HsrRecordList& records,
                        const std::vector<std::string>& hrHeader, bool selectedOnly,
                        const std::function<bool(const CHSRRecord&)>& isSelected,
                        platform::UserInteraction& ui) {
  if (!databaseLoaded) {
    ui.Message("There is no open database. First open the database you wish to export.",
               "No open database", platform::Buttons::Ok, platform::Icon::Warning);
    return false;
  }
  std::function<bool(const CHSRRecord&)> include;
  if (selectedOnly) include = [&](const CHSRRecord& r) { return isSelected && isSelected(r); };
  std::string error = WriteFile(path, records, hrHeader, include);
  if (!error.empty()) {
    ui.Message(error, "Export failed", platform::Buttons::Ok, platform::Icon::Error);
    return false;
  }
  ui.Message("Database exported as '" + path + "'.", "Export complete.", platform::Buttons::Ok,
             platform::Icon::Information);
  return true;
}

CCsvExport::DialogStart CCsvExport::ExportDialogStart(const std::string& rememberedFolder,
                                                     const std::string& documentsFolder,
                                                     const std::string& databasePath) {
  DialogStart start;
  struct stat st {};
  const bool remembered = !rememberedFolder.empty() && ::stat(rememberedFolder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  start.folder = remembered ? rememberedFolder : documentsFolder;
  std::string name = databasePath.substr(databasePath.find_last_of("/\\") == std::string::npos
                                             ? 0
                                             : databasePath.find_last_of("/\\") + 1);
  if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
  start.name = (name.empty() ? std::string("Flockview Export") : name) + ".csv";
  return start;
}

}  // namespace flockview
