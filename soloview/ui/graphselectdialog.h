#pragma once
// "Select Graphs to View": one check box per graph of the list (columns of 8) and the two keyboard
// map boxes; locked graphs keep their state. OK writes the choices to the settings and the graphs.
#include <QCheckBox>
#include <QDialog>
#include <vector>

#include "soloview/core/reportdocument.h"

namespace soloview {

class CGraphSelectDlg : public QDialog {
  Q_OBJECT
 public:
  CGraphSelectDlg(ReportDocument& doc, SoloviewSettings& settings, QWidget* parent = nullptr);

  /// The graph boxes in list order (object names "graph<position>") and the two map boxes.
  const std::vector<QCheckBox*>& GraphBoxes() const { return boxes_; }
  QCheckBox* FrequencyBox() const { return freq_; }
  QCheckBox* ForceBox() const { return force_; }

  /// Writes every box to the settings and the graphs and maps (what OK does).
  void Apply();

 private:
  ReportDocument& doc_;
  SoloviewSettings& settings_;
  std::vector<QCheckBox*> boxes_;
  QCheckBox* freq_ = nullptr;
  QCheckBox* force_ = nullptr;
};

}  // namespace soloview
