/*
 * Shows a graph's help in a frameless tool-tip window. Local pages load as the browser's source
 * and get a height estimated from their text. Web addresses get a short page with a link and a
 * fixed height.
 */
#include "soloview/ui/helpwindow.h"

#include <QUrl>
#include <algorithm>
#include <cstdio>

namespace soloview {

CHelpWindow::CHelpWindow(QWidget* parent) : QTextBrowser(parent) {
  setWindowFlags(Qt::ToolTip);
  setObjectName("graphHelp");
  setOpenExternalLinks(true);
  resize(475, 200);
}

int CHelpWindow::HeightForPage(const std::string& path) {
  std::string text;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[4095];
    size_t n = std::fread(buf, 1, sizeof buf, f);
    std::fclose(f);
    text.assign(buf, n);
  }
  // Upper-casing lets "<body", "<p>" and "<li>" match in any case. A file that cannot be read
  // leaves the text empty, so the height falls to 150.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  size_t body = text.find("<BODY");
  int length = body == std::string::npos ? 0 : static_cast<int>(text.size() - body);
  // Divides by five: for example, 1000 bytes from "<BODY" to the end of the read give 200. Tags
  // with attributes, such as "<P class=...>", are not counted below.
  int height = std::clamp(length * 5 / 25, 150, 430);
  auto count = [&](const std::string& tag) {
    int n = 0;
    for (size_t p = text.find(tag); p != std::string::npos; p = text.find(tag, p + 1)) ++n;
    return n;
  };
  return height + 5 * count("<P>") + 3 * count("<LI>");
}

void CHelpWindow::ShowPage(const std::string& page) {
  const QString q = QString::fromLocal8Bit(page.c_str());
  if (page.rfind("http://", 0) == 0 || page.rfind("https://", 0) == 0) {
    setHtml("<p>Help for this graph is on the web:</p><p><a href=\"" + q.toHtmlEscaped() + "\">" +
            q.toHtmlEscaped() + "</a></p>");
    resize(475, 150);
  } else {
    setSource(QUrl::fromLocalFile(q));
    resize(475, HeightForPage(page));
  }
}

}  // namespace soloview
