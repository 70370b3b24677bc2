/*
 * Turns a report record list into comma-separated text: the field columns come from CsvFields(),
 * split once into those before and after the HR block, and ValueOf formats each record's value per
 * field. HeaderLine and RecordLine use the same column order, so a header and its records line up
 * only when both get the same hrHeader and withHR. WriteFile streams the header and the accepted
 * records into a replacement file and commits it only after every write succeeded. Export wraps
 * WriteFile with the user messages, and ExportDialogStart picks the save dialog's folder and
 * proposed name.
 */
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

// The exported fields before the HR columns (the record number) and after them, in export order.
struct Columns {
  std::vector<const HsrFieldInfo*> before, after;
};

// Built on the first call and kept for the rest of the run; C++11 makes this local static's
// initialisation thread-safe, and each half keeps CsvFields() order.
const Columns& ExportColumns() {
  static const Columns columns = [] {
    Columns c;
    for (const HsrFieldInfo* field : CsvFields()) (field->csvColumn == 0 ? c.before : c.after).push_back(field);
    return c;
  }();
  return columns;
}

std::string Quoted(const std::string& text) { return common::QuoteForCsv(text); }

// Texts people typed (names, comments, HR values) never start a spreadsheet formula.
std::string HRValue(const std::string& typed) {
  const std::string value = common::CsvSafeText(typed);
  // Only a comma leads to quoting here; any other text is written exactly as CsvSafeText returned
  // it.
  return value.find(',') != std::string::npos ? Quoted(value) : value;
}

std::string Format(const char* format, double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, value);
  return buf;
}

std::string ValueOf(const CHSRRecord& r, const HsrFieldInfo& field) {
  if (field.csv == CsvFormat::RiskPercent) {
    // Truncated percent of the risk as written (at most six decimals): the float read from
    // "0.2900" lies just below 0.29 and must still give 29.
    const double risk = r.NumberField(field.code).value_or(0);
    // NaN, infinity and magnitudes over a million give "0"; the bound also keeps risk * 1e6 well
    // inside the long long range.
    if (!std::isfinite(risk) || std::fabs(risk) > 1e6) return "0";
    // Rounding to millionths first absorbs the float error, then integer division truncates toward
    // zero: 0.28999999 gives 290000 and then 29, and -0.295 gives -295000 and then -29.
    const long long millionths = std::llround(risk * 1e6);
    return std::to_string(millionths / 10000);
  }
  switch (field.kind) {
    case FieldKind::Text: {
      const auto text = r.TextField(field.code);
      return Quoted(common::CsvSafeText(text ? std::string(*text) : std::string()));
    }
    case FieldKind::Time: {
      // The number is read as seconds since the epoch; a missing value gives 0, which is the
      // epoch's local date.
      std::time_t t = static_cast<std::time_t>(r.NumberField(field.code).value_or(0));
      std::tm tm{};
      char buf[32] = "";
      // When localtime_r fails, buf stays empty and the quoted cell holds no date.
      if (localtime_r(&t, &tm)) std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
      return Quoted(buf);
    }
    case FieldKind::Real:
      return Format("%.2f", r.NumberField(field.code).value_or(0));
    case FieldKind::Int:
    case FieldKind::Byte:
    case FieldKind::Flag:
      // The cast drops any fraction toward zero, and a missing number writes 0.
      return std::to_string(static_cast<int64_t>(r.NumberField(field.code).value_or(0)));
  }
  // Reached only for a kind outside the listed cases, which gives an empty cell.
  return {};
}

}  // namespace

const std::vector<std::string>& CCsvExport::RecordTitles() {
  static const std::vector<std::string> titles = [] {
    std::vector<std::string> t;
    // Holds only the after columns; HeaderLine adds the before columns and the HR block for each
    // header it builds.
    for (const HsrFieldInfo* field : ExportColumns().after) t.push_back(field->csvTitle);
    return t;
  }();
  return titles;
}

std::string CCsvExport::HeaderLine(const std::vector<std::string>& hrHeader, bool withHR) {
  std::vector<std::string> titles;
  for (const HsrFieldInfo* field : ExportColumns().before) titles.push_back(field->csvTitle);
  if (withHR) {
    for (size_t i = 0; i < hrHeader.size(); ++i) {
      // Example: hrHeader {"Name", "Dept"} gives HR-Name, LastUsage, HR-Dept between the before
      // and after titles.
      titles.push_back("HR-" + HeaderCellName(hrHeader[i]));
      if (i == 0) titles.push_back("LastUsage");
    }
  }
  for (const std::string& t : RecordTitles()) titles.push_back(t);
  std::string line;
  for (size_t i = 0; i < titles.size(); ++i) {
    line += titles[i];
    // Puts commas between the titles and a newline after the last; an empty title list gives an
    // empty string with no newline.
    line += i + 1 < titles.size() ? "," : "\n";
  }
  return line;
}

std::string CCsvExport::RecordLine(const CHSRRecord& r, const std::vector<std::string>& hrHeader,
                                   bool withHR) {
  std::vector<std::string> values;
  for (const HsrFieldInfo* field : ExportColumns().before) values.push_back(ValueOf(r, *field));
  if (withHR) {
    const CUserRow* row = r.userRow.get();
    for (size_t i = 0; i < hrHeader.size(); ++i) {
      // User-row column 1 holds the LastUsage value, so header cell 0 reads column 0 and every
      // later cell i reads column i + 1: three cells read columns 0, 2 and 3, with column 1
      // written right after the first.
      const int column = static_cast<int>(i) + (i > 0 ? 1 : 0);
      // A record without a user row gets empty cells, which keeps its value count equal to the
      // header's title count.
      values.push_back(row ? HRValue(row->Column(column)) : std::string());
      if (i == 0) values.push_back(row ? HRValue(row->Column(1)) : std::string());
    }
  }
  for (const HsrFieldInfo* field : ExportColumns().after) values.push_back(ValueOf(r, *field));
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
  // Writes go to a temporary file; that file is abandoned on any failure and is committed over
  // path only after all writes succeeded.
  FILE* file = common::OpenReplacement(path, &tempPath, &error);
  if (!file) return std::string(kWriteFailed) + " (" + platform::ErrnoWords(error) + ")";
  bool first = true, withHR = false;
  // The cause of a failed write is taken where it happens: later calls would lose it.
  auto put = [&](const std::string& text) {
    // EIO is used when errno is 0, so a failure always leaves error nonzero and every later put
    // does nothing.
    if (!error && std::fputs(text.c_str(), file) < 0) error = errno ? errno : EIO;
  };
  for (const std::unique_ptr<CHSRRecord>& record : records) {
    if (error) break;
    // Null entries are skipped, and an empty include accepts every record.
    if (!record || (include && !include(*record))) continue;
    if (first) {
      // The first accepted record alone decides withHR for the whole file: later records without a
      // user row get empty HR cells, and the rows of records after a row-less first record are not
      // written.
      withHR = record->userRow != nullptr;
      put(HeaderLine(hrHeader, withHR));
      first = false;
    }
    put(RecordLine(*record, hrHeader, withHR));
  }
  // Checks the stream's error flag as well, in case an error did not show up through fputs.
  if (error || std::ferror(file)) {
    if (!error) error = errno ? errno : EIO;
    common::AbandonReplacement(file, tempPath);
    return std::string(kWriteFailed) + " (" + platform::ErrnoWords(error) + ")";
  }
  // With no accepted record nothing was written, and the empty file is still committed.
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
  // isSelected is captured by reference, which holds because include is used only inside the
  // WriteFile call below; an empty isSelected accepts nothing and gives an empty file.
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
  // A remembered folder that no longer exists or is not a directory falls back to documentsFolder.
  const bool remembered = !rememberedFolder.empty() && ::stat(rememberedFolder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  start.folder = remembered ? rememberedFolder : documentsFolder;
  // Takes the part after the last '/' or '\\', so both separator styles work.
  std::string name = databasePath.substr(databasePath.find_last_of("/\\") == std::string::npos
                                             ? 0
                                             : databasePath.find_last_of("/\\") + 1);
  // The dot must not be the first character, so ".hsr" keeps it and becomes ".hsr.csv", while
  // "a.b.hsr" becomes "a.b".
  if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
  // An empty path, or one that ends in a separator, proposes "Flockview Export.csv".
  start.name = (name.empty() ? std::string("Flockview Export") : name) + ".csv";
  return start;
}

}  // namespace flockview
