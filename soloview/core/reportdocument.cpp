/*
 * Loads a user data file and its companion files into the report model, and builds the graphs, the
 * window of shown days and the page layout from it. Load reads the records, flags days named in
 * the report file, reads the keyboard block, then calls BuildGraphs, which builds the catalogue
 * and series. Scrolling and the report length choose the window; BuildSeries recomputes window_,
 * hasRecord_ and reportDays_ together. Scene hands painters pointers into this object, so a scene
 * is only valid while the document is neither destroyed nor reloaded.
 */
#include "soloview/core/reportdocument.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>

#include "common/asciistring.h"
#include "common/fileutils.h"
#include "common/installpaths.h"
#include "common/makerservice.h"
#include "platform/specialfolders.h"
#include "common/localcalendar.h"

namespace soloview {

std::string HelpFolder() {
  // An installed copy (or a development tree) first, then the original installation's folders.
  std::string root = common::HelpRoot();
  // The root must hold the page file; the returned folder ends in a slash.
  if (!root.empty() && common::FileExists(root + "/Soloview/zododerev.htm")) return root + "/Soloview/";
  std::string programFiles = platform::GetSpecialFolder(platform::SpecialFolder::ProgramFiles, false);
  if (!programFiles.empty()) {
    // Program Files folders are tried in this order.
    for (const char* product : {"Tenvora", "Pallwick"}) {
      std::string folder = programFiles + "/" + product + "/Help/Soloview/";
      if (common::FileExists(folder + "zododerev.htm")) return folder;
    }
  }
  // With no local copy, help comes from a URL built by MakerServiceUrl.
  return common::MakerServiceUrl(common::kSoloviewHelpPath);
}

std::string ReportFilePath(const std::string& dataPath) {
  std::string lower = common::AsciiLower(dataPath);
  // The whole path is lowercased: "D:/Data/User.TID" gives "d:/data/user.hsr"; a path without
  // ".tid" comes back lowercased only.
  if (lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".tid") == 0)
    lower.replace(lower.size() - 4, 4, ".hsr");
  return lower;
}

std::string KeyboardFilePath(const std::string& dataPath) {
  if (dataPath.size() < 3) return dataPath + "kuf";
  // Replaces the last three characters: "x.tid" gives "x.kuf".
  return dataPath.substr(0, dataPath.size() - 3) + "kuf";
}

std::vector<int64_t> ReportDatesOfText(const std::string& text) {
  std::vector<int64_t> dates;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    // Only the first 3000 characters of a line are searched.
    std::string line = text.substr(pos, std::min<size_t>(end - pos, 3000));
    pos = end + 1;
    size_t f = 0;
    // Fields are split at 0xFF bytes; "<=" lets an empty trailing field be looked at.
    while (f <= line.size()) {
      size_t fe = line.find('\xFF', f);
      if (fe == std::string::npos) fe = line.size();
      // Example: field "DT86400" yields 86400.
      if (fe - f >= 2 && line.compare(f, 2, "DT") == 0) {
        std::string digits = line.substr(f + 2, fe - f - 2);
        char* stop = nullptr;
        long long v = std::strtoll(digits.c_str(), &stop, 10);
        // A date the calendar cannot hold (negative or beyond 32 bits) flags no record.
        if (stop != digits.c_str() && v >= 0 && v <= 0xFFFFFFFFLL) dates.push_back(v);
        // The first DT field ends the line even when its digits do not parse.
        break;
      }
      if (fe == line.size()) break;
      f = fe + 1;
    }
  }
  return dates;
}

std::vector<std::string> ReportFileCandidates(const std::string& dataPath) {
  std::string lower = ReportFilePath(dataPath);
  std::vector<std::string> out;
  // When the path ends in ".tid" or ".hsr" in any case, the original-case stem with ".hsr" is
  // tried first, then the all-lowercase form if it differs.
  if (lower.size() == dataPath.size() && lower.size() >= 4 &&
      lower.compare(lower.size() - 4, 4, ".hsr") == 0)
    out.push_back(dataPath.substr(0, dataPath.size() - 4) + ".hsr");
  if (out.empty() || out[0] != lower) out.push_back(lower);
  return out;
}

bool PasswordNeeded(const std::string& path, const std::string& userName, bool commandLineFlag) {
  // The command-line flag, or "sample" anywhere in the path in any case, skips the check.
  if (commandLineFlag) return false;
  const std::string lower = common::AsciiLower(path);
  if (lower.find("sample") != std::string::npos) return false;
  std::string name = path;
  // Both separators count, so name is the last path component.
  std::replace(name.begin(), name.end(), '/', '\\');
  size_t slash = name.rfind('\\');
  if (slash != std::string::npos) name = name.substr(slash + 1);
  const std::string user = userName.empty() ? "UndefinedUser" : userName;
  // The match is case-sensitive; an empty user name is replaced by a placeholder.
  return name.find(user) == std::string::npos;
}

ReportDocument::ReportDocument(SoloviewSettings& settings) : settings_(settings) {
  // Maps are built once here; Clear and Load keep them.
  maps_ = BuildKeyboardMaps();
}

void ReportDocument::Clear() {
  file_ = common::UserDataFile();
  days_.clear();
  reportFlags_.clear();
  reportDays_.clear();
  path_.clear();
  reportPath_.clear();
  keyboard_ = KeyboardData{};
  keyboardRead_ = false;
  loaded_ = false;
  graphs_.clear();
  hasRecord_.clear();
  window_ = ReportWindow{};
  scroll_ = 0;
}

std::string ReportDocument::Load(const std::string& path) {
  common::UserDataFile file;
  std::string error = file.Load(path);
  // A failed load also discards the document that was open.
  if (!error.empty()) {
    Clear();
    return error;
  }
  // Cleared only after a successful read, so nothing from the previous file remains.
  Clear();
  file_ = std::move(file);
  path_ = path;
  for (const common::DailyRecord& r : file_.Records()) days_.push_back(DayFields::FromRecord(r));
  // reportFlags_ matches days_ index for index.
  reportFlags_.assign(days_.size(), false);

  // Companion report file: flag every record of a reported day.
  FILE* f = nullptr;
  for (const std::string& candidate : ReportFileCandidates(path)) {
    if (!common::FileExists(candidate)) continue;
    // The first candidate that both exists and opens is used.
    if ((f = common::LoggedOpen(candidate, "rt"))) {
      reportPath_ = candidate;
      break;
    }
  }
  if (f) {
    std::string text;
    char buf[4096];
    size_t n;
    // A user's report file holds a few kilobytes a report: more than this cannot be one, and the
    // rest is not read.
    constexpr size_t kMaxReportFileBytes = 16u << 20;
    while (text.size() < kMaxReportFileBytes && (n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    common::LoggedClose(f);
    for (int64_t when : ReportDatesOfText(text))
      for (size_t i = 0; i < days_.size(); ++i)
        if (common::SameLocalDay(days_[i].date, when)) reportFlags_[i] = true;
  }

  // Keyboard file: used only when read whole.
  if (FILE* f = std::fopen(KeyboardFilePath(path).c_str(), "rb")) {
    std::string block(kKeyboardBlockSize, '\0');
    size_t got = std::fread(block.data(), 1, block.size(), f);
    std::fclose(f);
    // A short read leaves keyboardRead_ false and the data zeroed.
    if (got == kKeyboardBlockSize) keyboardRead_ = keyboard_.Parse(block);
  }

  BuildGraphs();
  loaded_ = true;
  return {};
}

ReportHeader ReportDocument::Header() const {
  ReportHeader h;
  if (path_.empty()) return h;
  h.profileName = file_.ProfileName();
  h.windowsUser = file_.WindowsUserName();
  h.employeeId = file_.EmployeeId();
  h.department = file_.Department();
  h.location = file_.Location();
  h.organization = file_.Organization();
  return h;
}

void ReportDocument::BuildGraphs() {
  // The catalogue is rebuilt on every call, with visibility taken from the settings.
  graphs_ = BuildCatalogue(file_.IsPortable(), settings_.ShowRisk(), HelpFolder());
  for (CGraph& g : graphs_) g.visible = settings_.GraphVisible(g.code);
  for (CKbd& m : maps_) m.visible = settings_.MapVisible(m.code);
  BuildSeries();
}

int64_t ReportDocument::Now() const {
  // A nonzero now_ fixes the clock.
  return now_ != 0 ? now_ : static_cast<int64_t>(std::time(nullptr));
}

int ReportDocument::TotalSpanDays() const {
  if (days_.empty()) return 0;
  return TotalSpan(days_.front().date, days_.back().date);
}

int ReportDocument::ReportLength() const {
  // A positive override wins over the stored length.
  return lengthOverride_ > 0 ? lengthOverride_ : settings_.ReportLength();
}

void ReportDocument::BuildSeries() {
  const int length = ReportLength();
  // With no records or no length the window is empty, but the series are still rebuilt so nothing
  // stale is drawn.
  if (days_.empty() || length < 1) {
    window_ = ReportWindow{};
    hasRecord_ = soloview::BuildSeries(graphs_, days_, window_, file_.IsPortable());
    reportDays_.clear();
    return;
  }
  // The window ends relative to the last record and now, moved back by scroll_.
  window_ = ReportWindow::Compute(days_.back().date, Now(), length, scroll_);
  hasRecord_ = soloview::BuildSeries(graphs_, days_, window_, file_.IsPortable());
  reportDays_.clear();
  for (size_t i = 0; i < days_.size(); ++i)
    if (reportFlags_[i]) reportDays_.push_back(days_[i].date);
}

bool ReportDocument::Scroll(ScrollOp op) {
  int next = ApplyScroll(op, scroll_, TotalSpanDays(), ReportLength());
  // Returns false, and rebuilds nothing, when the operation leaves the offset unchanged.
  if (next == scroll_) return false;
  scroll_ = next;
  BuildSeries();
  return true;
}

ReportScene ReportDocument::Scene(const RenderOptions& options, const std::string& windowTitle) const {
  ReportScene s;
  // Pointers into this document, not copies.
  s.graphs = &graphs_;
  s.maps = &maps_;
  s.keyboard = &keyboard_;
  s.keyboardRead = keyboardRead_;
  s.dataLoaded = loaded_;
  s.header = Header();
  s.windowTitle = windowTitle;
  s.context.window = &window_;
  s.context.hasRecord = hasRecord_;
  s.context.reportDates = reportDays_;
  s.context.options = options;
  return s;
}

LayoutResult ReportDocument::Layout(LayoutInput input) {
  // The caller's counts are replaced by the visible graphs and maps.
  input.visibleGraphs = 0;
  for (const CGraph& g : graphs_) input.visibleGraphs += g.visible ? 1 : 0;
  input.visibleMaps = 0;
  for (const CKbd& m : maps_) input.visibleMaps += m.visible ? 1 : 0;
  input.keyboardData = keyboardRead_;
  LayoutResult r = LayoutPage(input);
  ApplyLayout(graphs_, maps_, r, keyboardRead_);
  return r;
}

}  // namespace soloview
