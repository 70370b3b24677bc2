#pragma once
// The organisation's HR data file: where it is, its plain text form (an optional "PKey=" header line,
// then one user per line, up to 16 comma-separated fields, double quotes grouping a field), the
// download of a file given as a web address and the rows it gives the user table.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class Progress;
class UserInteraction;
}

namespace flockview {

class CUserTable;
struct UserTableConfig;

/// Texts of the HR reader (shown to the operator or returned as results).
extern const char* const kHRNotIntegrationData;  // "File is not recognized as integration data"
extern const char* const kHRWrongFormat;  // "HR data file is either in wrong format or is inaccessible from the server"
extern const char* const kHROpenFailed;   // "!open"

class CHRData {
 public:
  /// Longest line kept, in characters (longer lines are read in pieces).
  static constexpr size_t kMaxLine = 999;
  /// Fields kept per line.
  static constexpr size_t kMaxFields = 16;

  /// Splits one line into at most 16 fields at commas (double quotes group a field) and trims spaces
  /// at both ends of every field.
  static std::vector<std::string> SplitLine(std::string_view line);
  /// True when the line is a header line: it begins with "PKey=" (case-insensitive).
  static bool IsHeaderLine(std::string_view line);
  /// The header cells of a header line: every space removed, then split (at most 16 cells).
  static std::vector<std::string> HeaderCells(std::string_view line);

  /// Reads plain HR text into the table: the header (or the built-in one) and one row per line of 2
  /// or more characters. beforeFirstRow runs once, just before the first row is added (the rights are
  /// created there, once the header is known). Progress advances per row.
  /// The text is UTF-8 (a leading byte-order mark dropped) or, when it is not, Windows-1252; the
  /// table holds UTF-8.
  static void ReadText(std::string_view bytes, CUserTable& table, const UserTableConfig& config,
                       const std::function<void()>& beforeFirstRow, platform::Progress& progress);

  /// Reads the configured HR data file into the table (downloading a web address first). Returns ""
  /// on success, kHROpenFailed when the file cannot be opened, or the error text. beforeFirstRow as
  /// for ReadText; messages go to ui, the rows' progress to progress.
  static std::string Read(const UserTableConfig& config, CUserTable& table,
                          const std::function<void()>& beforeFirstRow,
                          platform::UserInteraction& ui, platform::Progress& progress);
 private:
  class RowBuilder;
};

}  // namespace flockview
