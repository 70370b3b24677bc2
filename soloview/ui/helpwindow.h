#pragma once
// The help pop-up of a graph: a small window showing the graph's help page (a local page; a web
// page is offered as a link to open in the browser).
#include <QTextBrowser>
#include <string>

namespace soloview {

class CHelpWindow : public QTextBrowser {
  Q_OBJECT
 public:
  explicit CHelpWindow(QWidget* parent = nullptr);
  /// Shows the page (a local file or a web address).
  void ShowPage(const std::string& pathOrAddress);
  /// The pop-up height in pixels for a page: from the bytes after "<BODY" among the first 4095
  /// (upper-cased), clamped to 150..430, plus 5 per "<P>" and 3 per "<LI>".
  static int HeightForPage(const std::string& path);
};

}  // namespace soloview
