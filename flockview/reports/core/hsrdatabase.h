#pragma once
// The report database file (.hsr): plain 8-bit text, one encoded record per line. Reading accepts
// several records on one line (all beginning with the same field code) and lines of any length.
// This class holds one open database (path, loaded and modified flags, the record list) and offers
// load, save (with backup), close and open; AppendBatchToMaster adds a downloaded batch to the master.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "flockview/reports/core/foundset.h"
#include "flockview/reports/core/hsrrecord.h"

namespace platform {
class Progress;
class UserInteraction;
}

namespace flockview {

class CUserRows;

/// File name of the master database in the master folder.
extern const char* const kMasterDatabaseName;    // "Master Database.hsr"
/// File name of the submitted reports in a network filing folder.
extern const char* const kSubmittedReportsName;  // "SubmittedHSRs.hsr"
/// Extension of report database files (without the dot).
extern const char* const kHsrExtension;          // "hsr"

/// What a load takes.
struct HsrLoadOptions {
  /// Keep only records whose end-of-period local midnight lies in [from, to] (both or none).
  std::optional<int32_t> from, to;
  /// Drop records whose survey-included value is not 0.
  bool skipIncluded = false;
  /// Link each record to its user row, creating a row for an unknown login; null: no links.
  CUserRows* users = nullptr;
  /// Progress of the read (stage "Reading User Data" over the file's bytes; cancel stops reading
  /// between blocks); not owned. Null: the read reports no progress and cannot be cancelled.
  platform::Progress* progress = nullptr;
  /// Threads that parse (0: one per core). The records and their order do not depend on it.
  int threads = 0;
  /// Bytes read and parsed as one block (0: 8 MiB); a smaller block is for tests.
  size_t blockBytes = 0;
  /// Longest line kept (0: 16 MiB, far more than any report line); a longer line is passed over
  /// without being kept and counted in skipped. A smaller limit is for tests.
  size_t maxLineBytes = 0;
};

/// Outcome of a load.
struct HsrLoadResult {
  std::string error;     ///< empty on success, else why the file could not be read
  int64_t added = 0;     ///< records appended to the list
  int64_t dropped = 0;   ///< records out of range or skipped as included
  bool cancelled = false; ///< reading stopped on a cancel request (the records read so far stay)
  int64_t skipped = 0;   ///< texts that set no field and lines over 16 MiB (no report data)
  int64_t foreignLines = 0;  ///< lines of more than two characters that hold no report record
                             ///< (see ReportRecordsInLine); nothing of them is kept
};

/// The number of report records a line (without its line end) holds, 0 when it is not a line of
/// report records (text, binary data). Records are runs of fields, each two capital code letters, a
/// value without the byte 0xFF, and the byte 0xFF; a record ends where a field end is followed by the
/// line's first two bytes. Written form (`written`, for lines that come from others): the line ends
/// with a field end and its first code is one of the report's. Otherwise (loading a database) the
/// line needs one field end, and a last field may lack its end.
size_t ReportRecordsInLine(std::string_view line, bool written);

class CHSRDatabase {
 public:
  /// Hooks into the window that shows the database; every hook is optional.
  struct Hooks {
    std::function<void(const std::string&)> setTitle;  ///< window title's database part ("" clears)
    std::function<void()> refreshList;                  ///< refresh the list view
    std::function<void(const std::string&)> statusText; ///< status bar text
    /// The Save command run when Close is answered Yes; true on success. Default: Save(false).
    std::function<bool()> saveCommand;
  };

  explicit CHSRDatabase(platform::UserInteraction& ui);
  CHSRDatabase(const CHSRDatabase&) = delete;
  CHSRDatabase& operator=(const CHSRDatabase&) = delete;

  // ---- Reading ----

  /// Reads a report file and appends its records to the list, in file order. The file is read in
  /// blocks; the lines of a block are parsed on every core. On an open failure shows "Unable to
  /// open HSR database" (caption "File error") and adds nothing.
  static HsrLoadResult Load(const std::string& path, HsrRecordList& records,
                            const HsrLoadOptions& options, platform::UserInteraction& ui);
  /// The same over bytes already in memory (no message, no progress).
  static HsrLoadResult LoadBytes(std::string_view bytes, HsrRecordList& records,
                                 const HsrLoadOptions& options);
  /// Local midnight of the calendar day of a time; nullopt when it cannot be converted.
  static std::optional<int32_t> LocalMidnight(int32_t time);

  // ---- Writing ----

  /// Writes the records (only those visible by the found set and rules when onlyVisible is given) to
  /// path through a temporary file in
  /// the same folder, flushed and renamed over path; the previous file is kept as path + ".bak" (the
  /// only backup). A failure leaves path as it was. Empty text on success, else why not.
  static std::string WriteFile(const std::string& path, const HsrRecordList& records,
                               const CFoundSet* onlyVisible = nullptr,
                               const VisibilityRules& rules = {});

  // ---- The open database ----

  /// Saves the list to the database path. Without a path shows "Invalid database filename. Try 'Save
  /// As' with a valid filename." (caption "File Error"). True on FAILURE, as the window's commands
  /// expect; clears the modified flag on success.
  bool Save(bool foundSetOnly, bool hideResolved = false);
  /// What the Save As dialog shows (the dialog itself is the window's part).
  struct SaveAsDialogText {
    std::string title;             ///< "Save Found Set to File..." or "Save Database to File..."
    std::string filter;            ///< "Health Status Reports (*.hsr)|*.hsr||"
    std::string defaultExtension;  ///< "hsr"
    std::string initialFolder;     ///< the DataDirectory setting (native)
  };
  static SaveAsDialogText SaveAsDialog(bool foundSetOnly);
  /// After the dialog: stores the chosen file's folder as DataDirectory, makes path the database
  /// path and saves. True on failure.
  bool SaveAs(const std::string& path, bool foundSetOnly, bool hideResolved = false);
  /// Closes the database; when it is loaded and modified (never in data files mode) asks "The
  /// currently open database has been modified. Would you like to save it?" (Yes/No/Cancel). False
  /// when the operator cancelled (or the save asked for failed); the list stays then.
  bool Close(bool dataFilesMode = false);
  /// Closes, then loads path with no range and numbers the records; every record enters the found
  /// set. Nothing happens for an empty path; false when the close was cancelled or the file could not
  /// be read (the list is then empty and no database is loaded). The read reports to progress when
  /// one is given.
  bool Open(const std::string& path, bool refreshList, CUserRows* users = nullptr,
            platform::Progress* progress = nullptr);
  /// Takes records loaded elsewhere (a load off the user-interface thread) as the open database of
  /// path: numbers them, puts every one into the found set, sets the title and refreshes the list.
  /// The database must be closed first.
  void Adopt(const std::string& path, HsrRecordList records, bool refreshList);

  const std::string& Path() const { return path_; }
  void SetPath(std::string path) { path_ = std::move(path); }
  bool Loaded() const { return loaded_; }
  bool Modified() const { return modified_; }
  void SetModified(bool modified) { modified_ = modified; }
  HsrRecordList& Records() { return records_; }
  const HsrRecordList& Records() const { return records_; }
  /// The found set over Records() (every record after an open, none when closed).
  CFoundSet& FoundSet() { return found_; }
  const CFoundSet& FoundSet() const { return found_; }
  /// Number changes of the last Open ("old -> new").
  const std::vector<std::pair<int32_t, int32_t>>& Renumbered() const { return renumbered_; }
  /// The error of the last Open or Save ("" when it succeeded).
  const std::string& LastError() const { return lastError_; }
  /// What the last Open read: records added, lines that held no report, texts skipped.
  const HsrLoadResult& LastLoad() const { return lastLoad_; }

  Hooks& GetHooks() { return hooks_; }

 private:
  platform::UserInteraction& ui_;
  Hooks hooks_;
  std::string path_;
  bool loaded_ = false;
  bool modified_ = false;
  HsrRecordList records_;
  CFoundSet found_;
  std::vector<std::pair<int32_t, int32_t>> renumbered_;
  std::string lastError_;
  HsrLoadResult lastLoad_;
};

/// Appends the lines of a downloaded batch to the master database and deletes the batch. Copying
/// stops at the first line shorter than 3 characters or beginning with "<" (an error page); lines
/// are judged whole, whatever their length, and a master whose last line lacks its line end gets
/// one first. True when the batch could not be opened ("No new Health Status Reports ..." when
/// tellUser) or the master could not be opened or written (the batch is then kept and the operator
/// told where it is); false when the batch was copied (possibly nothing of it) and deleted.
///
/// Only lines that are report records in their written form (ReportRecordsInLine) are copied; the others are counted and
/// the operator warned of them, naming `source` (default: the batch's path in quotes). A batch with
/// lines but without a single report record is not a report file: the master is left as it was,
/// the batch kept, the operator told (naming `source`), and the result is true.
struct BatchAppendCounts {
  int64_t records = 0;       ///< report records appended
  int64_t foreignLines = 0;  ///< lines that were not report records (not appended)
  bool notReportFile = false;  ///< lines, but none a report record: nothing was appended
};
bool AppendBatchToMaster(const std::string& batchPath, const std::string& masterPath, bool tellUser,
                         platform::UserInteraction& ui, BatchAppendCounts* counts = nullptr,
                         const std::string& source = "");

}  // namespace flockview
