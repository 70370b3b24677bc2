/*
 * Wraps the core report document for the window: Open runs the access check and then the load, the
 * rebuild and scroll calls forward to the core, and ExportData writes the loaded records as a
 * daily CSV. Each call that alters what is shown emits Changed, which the view uses to drop its
 * hover state and lay the page out again. Failures reach the operator as messages through the
 * shared user interaction.
 */
#include "soloview/ui/reportsdoc.h"

#include "common/dailycsv.h"
#include "common/fileutils.h"
#include "platform/safewrite.h"
#include "soloview/core/fileaccess.h"

namespace soloview {

CTenvoraReportsDoc::CTenvoraReportsDoc(SoloviewSettings& settings, platform::UserInteraction& ui)
    : settings_(settings), ui_(ui), doc_(settings) {}

bool CTenvoraReportsDoc::Open(const std::string& path) {
  // A refusal returns before Changed is emitted, so the view keeps what it showed.
  if (!FileAccess::Instance().Check(path, ui_, settings_.Store())) return false;
  const std::string error = doc_.Load(path);
  if (!error.empty()) {
    ui_.Message("Error reading data file '" + path + "': " + error, "File Error", platform::Buttons::Ok,
                platform::Icon::Warning);
    // Changed goes out after a failed load as well as after a good one.
    emit Changed();
    return false;
  }
  emit Changed();
  return true;
}

void CTenvoraReportsDoc::RebuildGraphs() {
  if (doc_.Loaded()) doc_.BuildGraphs();
  // Map visibility is refreshed from the settings even when no file is loaded, so the graph
  // selection holds for the next load.
  for (CKbd& m : doc_.Maps()) m.visible = settings_.MapVisible(m.code);
  emit Changed();
}

void CTenvoraReportsDoc::RebuildSeries() {
  doc_.BuildSeries();
  emit Changed();
}

bool CTenvoraReportsDoc::Scroll(ScrollOp op) {
  if (!doc_.Loaded() || !doc_.Scroll(op)) return false;
  emit Changed();
  return true;
}

std::string CTenvoraReportsDoc::ExportProposal() const {
  const std::string& path = doc_.Path();
  // Example: ".../sample-pat.tid" gives ".../sample-pat"; a path of under four characters gives an
  // empty proposal.
  return path.substr(0, path.size() >= 4 ? path.size() - 4 : 0);
}

void CTenvoraReportsDoc::ExportData(const std::function<std::string(const std::string&)>& chooseFile,
                                    const std::function<std::string(const std::string&)>& openFile) {
  if (!doc_.Loaded() || doc_.File().Count() == 0) {
    ui_.Message("There are no records loaded to export.", "Export Error", platform::Buttons::Ok,
                platform::Icon::Warning);
    return;
  }
  const std::string out = chooseFile(ExportProposal());
  if (out.empty()) return;

  const int writeError = common::DailyCsv::WriteFile(out, doc_.File().Records(), common::DailyCsv::kDailyMode);
  if (writeError) {
    ui_.Message("Failed to create '" + out + "' while trying to export data. (" + platform::ErrnoWords(writeError) + ")",
                "Export Error", platform::Buttons::Ok, platform::Icon::Warning);
    return;
  }
  // No is the default: Enter never opens the file.
  if (ui_.Ask("Successfully exported data to '" + out + "'\n\nDo you want to open the CSV file?",
              "Export Successful", platform::Buttons::YesNo, platform::Icon::Question,
              platform::Answer::No) != platform::Answer::Yes)
    return;
  const std::string error = openFile(out);
  if (!error.empty())
    ui_.Message("Cannot open '" + out + "': " + error, "Soloview", platform::Buttons::Ok, platform::Icon::Warning);
}

}  // namespace soloview
