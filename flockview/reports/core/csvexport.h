#pragma once
// Database export as comma-separated text for spreadsheets: one header line and one line per record
// with every field of the record plus the user's HR columns.
//
// Line format: fields separated by ",", the last one followed by "\n". Ints, codes and flags "%d";
// reals "%.2f"; record texts in double quotes (a double quote inside is doubled); HR values bare, in
// double quotes when they hold a comma; the end of period as "%Y-%m-%d" (local time) in quotes. The
// third touch counter (TN) has its own column "TouchThird" right after "TouchCnt", so every title
// stands over its value.
#include <functional>
#include <string>
#include <vector>

#include "flockview/reports/core/hsrrecord.h"

namespace platform {
class UserInteraction;
}

namespace flockview {

class CCsvExport {
 public:
  /// Where the export's save dialog starts: the remembered folder (ExportFolder) while it is still a
  /// folder, else the user's documents folder; and the name it proposes: the open database's file
  /// name with ".csv" for its extension ("Flockview Export.csv" without a database name).
  struct DialogStart {
    std::string folder, name;
  };
  static DialogStart ExportDialogStart(const std::string& rememberedFolder, const std::string& documentsFolder,
                                       const std::string& databasePath);

  /// The header line (with "\n"). hrHeader: the user table's header cells; withHR adds "HR-" + name
  /// for each and "LastUsage" after the first.
  static std::string HeaderLine(const std::vector<std::string>& hrHeader, bool withHR);
  /// One record's line (with "\n"). With withHR the HR values come from the record's user row
  /// (empty values when it has none, so the columns stay in line).
  static std::string RecordLine(const CHSRRecord& record, const std::vector<std::string>& hrHeader,
                                bool withHR);
  /// Writes the records that `include` accepts (all when it is empty) to path, the header before the
  /// first line; no record gives an empty file. HR columns are written when the first exported record
  /// has a user row. The file is written to a temporary file and renamed. "" on success, else why not.
  static std::string WriteFile(const std::string& path, const HsrRecordList& records,
                               const std::vector<std::string>& hrHeader,
                               const std::function<bool(const CHSRRecord&)>& include = {});
  /// The export command: with no records loaded shows "There is no open database. ..."; on a write
  /// failure "Could not write to the specified file"; on success "Database exported as '...'.".
  /// True on success.
  static bool Export(bool databaseLoaded, const std::string& path, const HsrRecordList& records,
                     const std::vector<std::string>& hrHeader, bool selectedOnly,
                     const std::function<bool(const CHSRRecord&)>& isSelected,
                     platform::UserInteraction& ui);
  /// Column titles in order, without the HR columns.
  static const std::vector<std::string>& RecordTitles();
};

}  // namespace flockview
