#pragma once
// The open user data file as Soloview holds it, without any window: the loaded records, the
// companion health status report dates and keyboard block, the graph list and maps built for the
// current window and scroll offset, and the report scene a paint draws.
#include <cstdint>
#include <string>
#include <vector>

#include "common/userdatafile.h"
#include "soloview/core/catalogue.h"
#include "soloview/core/keyboardmap.h"
#include "soloview/core/reportpainter.h"
#include "soloview/core/soloviewsettings.h"

namespace soloview {

/// The folder of the graphs' help pages: the suite's help pages (common::HelpRoot) when they hold
/// "Soloview/zododerev.htm", else the installed "Tenvora" (else "Pallwick") help folder for Soloview
/// when it holds "zododerev.htm", else the maker's web folder.
std::string HelpFolder();

/// The companion report file of a user data file: the lower-cased path with ".tid" replaced by
/// ".hsr" (only when it ends so).
std::string ReportFilePath(const std::string& dataPath);
/// The places the report file is looked for, in order: the path with a ".tid" ending (any case)
/// replaced by ".hsr", then the lower-cased form (file names are case-sensitive here).
std::vector<std::string> ReportFileCandidates(const std::string& dataPath);
/// The keyboard file: the path with its last three characters replaced by "kuf".
std::string KeyboardFilePath(const std::string& dataPath);
/// The dates (seconds since 1970) of the report lines of a report file's text: the first "DT"
/// field of each line (fields separated by the byte 0xFF).
std::vector<int64_t> ReportDatesOfText(const std::string& text);

/// Whether opening a file needs the access password: not when the lower-cased path contains
/// "sample", not when the file name contains the operator's user name (case-sensitive;
/// "UndefinedUser" when it is empty), not when started with the "TENVORA" token.
bool PasswordNeeded(const std::string& path, const std::string& userName, bool commandLineFlag);

class ReportDocument {
 public:
  explicit ReportDocument(SoloviewSettings& settings);

  /// Loads a user data file (no password check): the records, the report dates, the keyboard
  /// block; builds the graphs. Returns the reader's error text (empty on success); a failure
  /// leaves the document empty.
  std::string Load(const std::string& path);
  /// Forgets everything loaded.
  void Clear();

  bool Loaded() const { return loaded_; }
  const std::string& Path() const { return path_; }
  const std::string& ReportPath() const { return reportPath_; }
  const common::UserDataFile& File() const { return file_; }
  const std::vector<DayFields>& Days() const { return days_; }
  const std::vector<bool>& ReportFlags() const { return reportFlags_; }
  bool KeyboardRead() const { return keyboardRead_; }
  const KeyboardData& Keyboard() const { return keyboard_; }
  ReportHeader Header() const;

  std::vector<CGraph>& Graphs() { return graphs_; }
  const std::vector<CGraph>& Graphs() const { return graphs_; }
  std::vector<CKbd>& Maps() { return maps_; }
  const std::vector<CKbd>& Maps() const { return maps_; }
  const ReportWindow& Window() const { return window_; }
  const std::vector<bool>& HasRecord() const { return hasRecord_; }

  /// Rebuilds the catalogue (texts, visible flags) from the settings, then the series.
  void BuildGraphs();
  /// Rebuilds the series for the current ReportLength and scroll offset.
  void BuildSeries();

  int ScrollOffset() const { return scroll_; }
  int TotalSpanDays() const;
  /// Applies a scroll operation; rebuilds and returns true when the offset changed.
  bool Scroll(ScrollOp op);

  /// Days per graph: ReportLength, unless a render asked for another count (0: none).
  void SetLengthOverride(int days) { lengthOverride_ = days; }
  int ReportLength() const;

  /// The time the window is computed against (now unless set, for tests and renders).
  void SetNow(int64_t now) { now_ = now; }
  int64_t Now() const;

  /// The scene of one paint with the given options and main window title.
  ReportScene Scene(const RenderOptions& options, const std::string& windowTitle) const;
  /// Lays out for the given input (visible counts filled in from the document) and stores the
  /// rectangles in the graphs and maps.
  LayoutResult Layout(LayoutInput input);

 private:
  SoloviewSettings& settings_;
  common::UserDataFile file_;
  std::vector<DayFields> days_;
  std::vector<bool> reportFlags_;
  std::vector<int64_t> reportDays_;
  std::string path_, reportPath_;
  KeyboardData keyboard_;
  bool keyboardRead_ = false;
  bool loaded_ = false;
  std::vector<CGraph> graphs_;
  std::vector<CKbd> maps_;
  ReportWindow window_;
  std::vector<bool> hasRecord_;
  int scroll_ = 0;
  int64_t now_ = 0;
  int lengthOverride_ = 0;
};

}  // namespace soloview
