#pragma once
// The Soloview document of the window: the core report document plus opening through the access
// gate, with the operator told about failures through the user interaction seam.
#include <QObject>
#include <functional>
#include <string>

#include "platform/userinteraction.h"
#include "soloview/core/reportdocument.h"

namespace soloview {

class CTenvoraReportsDoc : public QObject {
  Q_OBJECT
 public:
  CTenvoraReportsDoc(SoloviewSettings& settings, platform::UserInteraction& ui);

  ReportDocument& Core() { return doc_; }
  SoloviewSettings& Settings() { return settings_; }
  platform::UserInteraction& Ui() { return ui_; }
  bool Loaded() const { return doc_.Loaded(); }

  /// Opens a user data file: the access check (a refusal leaves the open document as it was),
  /// then the load ("File Error" message on failure, the document then empty). True on success.
  bool Open(const std::string& path);
  /// Rebuilds the graph list from the settings (after the graph selection) and the series.
  void RebuildGraphs();
  /// Rebuilds the series (after a change of ReportLength).
  void RebuildSeries();
  /// Applies a scroll operation; true when the window moved.
  bool Scroll(ScrollOp op);

  /// The name the CSV export proposes: the open file's path less its last four characters.
  std::string ExportProposal() const;
  /// Writes the loaded records as a daily CSV file: asks for its name through chooseFile (given the
  /// proposal; empty = cancelled), tells the operator how it went and, when asked to, opens the file
  /// through openFile (an error text, empty on success).
  void ExportData(const std::function<std::string(const std::string& proposal)>& chooseFile,
                  const std::function<std::string(const std::string& path)>& openFile);

 signals:
  void Changed();

 private:
  SoloviewSettings& settings_;
  platform::UserInteraction& ui_;
  ReportDocument doc_;
};

}  // namespace soloview
