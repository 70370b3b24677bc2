#pragma once
// "User Information": the six header texts of the open user data file, read-only, and OK.
#include <QDialog>

#include "soloview/core/reportpainter.h"

namespace soloview {

class CUserInfoDlg : public QDialog {
  Q_OBJECT
 public:
  CUserInfoDlg(const ReportHeader& header, QWidget* parent = nullptr);
};

}  // namespace soloview
