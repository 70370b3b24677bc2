#pragma once
// The modal dialogs and outside programs the main window reaches for: the open and save dialogs, Qt's
// print, print preview and page setup dialogs, the user information dialog, and the desktop's
// openers for files and web pages. The window holds one set (Standard() by default); a test puts
// its own functions in their place and drives the real menu commands without a modal loop.
#include <functional>
#include <string>

class QPrinter;
class QWidget;

namespace soloview {

struct ReportHeader;

struct FrameDialogs {
  /// Asks for a user data file to open; the chosen path, empty when cancelled.
  std::function<std::string(QWidget* parent)> chooseDataFile;
  /// Asks where to write the CSV export, proposing `proposal`; the chosen path, empty when cancelled.
  std::function<std::string(const std::string& proposal, QWidget* parent)> chooseCsvFile;
  /// The print dialog for `printer`, offering pages 1..lastPage; true when the operator chose to
  /// print. The chosen output, page range and paper are left in the printer.
  std::function<bool(QPrinter& printer, int lastPage, QWidget* parent)> print;
  /// The print preview of `printer`: calls paint with the device to draw every page on, as often
  /// as the preview needs.
  std::function<void(QPrinter& printer, const std::function<void(QPrinter*)>& paint, QWidget* parent)>
      preview;
  /// The page setup dialog; what the operator chooses stays in the printer.
  std::function<void(QPrinter& printer, QWidget* parent)> pageSetup;
  /// Shows the six header texts of the open file (the user information dialog).
  std::function<void(const ReportHeader& header, QWidget* parent)> userInfo;
  /// Opens a web address or a local page in the browser; an error text, empty on success.
  std::function<std::string(const std::string& addressOrPath)> openInBrowser;
  /// Opens a file with the program the desktop associates with it; an error text, empty on success.
  std::function<std::string(const std::string& path)> openFile;

  /// Qt's dialogs and the desktop's openers: what the operator sees.
  static FrameDialogs Standard();
};

}  // namespace soloview
