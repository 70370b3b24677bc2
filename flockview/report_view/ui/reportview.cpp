/*
 * Drives the report pane: the view keeps the selected record pointers and the context, rebuilds
 * report_ from them, and gives the page view a maker that lays report_ out anew at whatever width
 * the pane asks for. Mouse moves ask the current layout which line's help mark lies under the
 * pointer, light that line and set a tooltip. A left click on a mark resolves the topic's help
 * path and hands it to showHelp or to one shared help window. Every rebuild clears the lit line.
 */
#include "flockview/report_view/ui/reportview.h"

#include "common/installpaths.h"

#include <QDialog>
#include <QFile>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "flockview/report_view/core/helptopics.h"
#include "flockview/report_view/ui/reportrender.h"
#include "platform/userinteraction.h"

namespace flockview::reportview {

const char* const kNothingToPrintText =
    "There is nothing to print because the report is empty (because no records are selected).";
const char* const kNothingToPrintCaption = "Print canceled";

namespace {

constexpr int kMinColumnWidth = 1100;  // the narrowest column the screen lays the report out on

// The context help window: one per program, reused for every page.
void ShowHelpWindow(QWidget* anchor, const std::string& path) {
  // The QPointer becomes null once the dialog deletes itself on close, so the next call builds a
  // new window instead of reusing a deleted one.
  static QPointer<QDialog> window;
  if (!window) {
    window = new QDialog(anchor ? anchor->window() : nullptr);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Flockview Help"));
    auto* browser = new QTextBrowser(window);
    browser->setObjectName(QStringLiteral("helpBrowser"));
    browser->setOpenExternalLinks(true);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser);
    window->resize(560, 420);
  }
  // Looked up by object name on each call because only the window pointer is kept between calls.
  auto* browser = window->findChild<QTextBrowser*>(QStringLiteral("helpBrowser"));
  const QString file = QString::fromLocal8Bit(path.c_str());
  // A missing file shows a message naming the path instead of an empty browser.
  if (QFile::exists(file))
    browser->setSource(QUrl::fromLocalFile(file));
  else
    browser->setPlainText(QStringLiteral("The help page '%1' is not installed.").arg(file));
  window->show();
  window->raise();
}

}  // namespace

CHSRRecView::CHSRRecView(QWidget* parent) : CPageView(QStringLiteral("Copy Report"), parent) {
  setObjectName(QStringLiteral("reportView"));
  SetMenuName(QStringLiteral("reportMenu"));
  SetPreviewName(QStringLiteral("reportPreview"));
  // Needed so mouseMoveEvent arrives with no button held, which is what lights the marks on hover.
  viewport()->setMouseTracking(true);
  // Builds the report of the empty set so the view has a document from its first paint.
  RebuildReport();
}

CHSRRecView::~CHSRRecView() = default;

void CHSRRecView::SetReportSet(std::vector<const CHSRRecord*> records) {
  SetReport(std::move(records), context_);
}

void CHSRRecView::SetReport(std::vector<const CHSRRecord*> records, const ReportContext& context) {
  // Compared before the move, element by element: the same pointers in the same order keep the
  // scroll position, while any other set, even one of equal length, returns to the top.
  const bool other = records != records_;
  records_ = std::move(records);
  // SetReportSet passes context_ itself, so the self-assignment is skipped.
  if (&context != &context_) context_ = context;
  RebuildReport();
  if (other) {
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
  }
}

void CHSRRecView::SetContext(const ReportContext& context) {
  context_ = context;
  RebuildReport();
}

void CHSRRecView::Refresh() { RebuildReport(); }

void CHSRRecView::RebuildReport() {
  report_ = BuildReport(records_, context_);
  // Line indexes of the old report may not exist in the new one, so the highlight is dropped.
  hotLine_ = -1;
  // The maker installed below captures this and reads report_ only when called. After the first
  // call, laying out the existing document again therefore picks up the new report.
  if (HasDocument()) {
    Rebuild();
    return;
  }
  // On screen the report is laid out on the pane's width (lines wrap, charts and their legends
  // narrow), down to a narrowest column below which the pane scrolls sideways; printing, copying and
  // the files keep the paper's width.
  Document doc;
  doc.make = [this](common::Canvas& measure, int width) -> std::unique_ptr<CPagedDocument> {
    return std::make_unique<CReportLayout>(report_, measure, width);
  };
  doc.paperWidth = CReportLayout::kWidth;
  doc.minWidth = kMinColumnWidth;
  doc.maxWidth = CReportLayout::kWidth;
  SetDocument(std::move(doc));
}

void CHSRRecView::DrawDocument(common::Canvas& canvas, common::Point origin, int fromD, int toD) const {
  Layout()->Draw(canvas, origin, fromD, toD, true, hotLine_);
}

int CHSRRecView::LineAtMarkPixel(QPoint pixel) const {
  const QPointF d = DocPoint(pixel);
  return Layout()->LineAtMark({static_cast<int>(d.x()), static_cast<int>(d.y())}, 1.0 / Scale());
}

void CHSRRecView::mouseMoveEvent(QMouseEvent* event) {
  const int line = LineAtMarkPixel(event->pos());
  // Repaints only when the lit line changes, not on every move.
  if (line != hotLine_) {
    hotLine_ = line;
    viewport()->setCursor(line >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    viewport()->update();
  }
  if (line >= 0) {
    // line comes from the layout of the current report_, so it indexes report_.lines; a topic
    // without a help page clears the tooltip.
    const char* page = HelpPage(report_.lines[static_cast<size_t>(line)].topic);
    viewport()->setToolTip(page ? QStringLiteral("Help: %1").arg(QString::fromLatin1(page)) : QString());
  } else {
    viewport()->setToolTip(QString());
  }
}

void CHSRRecView::leaveEvent(QEvent* event) {
  QAbstractScrollArea::leaveEvent(event);
  // Without this the last mark would stay lit after the pointer leaves the pane.
  if (hotLine_ >= 0) {
    hotLine_ = -1;
    viewport()->update();
  }
}

void CHSRRecView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    const int line = LineAtMarkPixel(event->pos());
    if (line >= 0) OpenHelp(line);
  }
  // The base handler still runs after a help click.
  QAbstractScrollArea::mousePressEvent(event);
}

void CHSRRecView::OpenHelp(int line) {
  // Guards calls from outside, such as a line number kept from before a rebuild.
  if (line < 0 || line >= static_cast<int>(report_.lines.size())) return;
  const int topic = report_.lines[static_cast<size_t>(line)].topic;
  // The suite's installed help pages first, then the program folder's.
  const std::string root = common::HelpRoot();
  // The program-folder path is the default; when the help root is known and the topic has a page,
  // the installed location replaces it. An empty path opens nothing.
  std::string path = HelpPath(programFolder, topic);
  if (!root.empty() && HelpPage(topic)) path = root + "/Flockview/ContextHelp/" + HelpPage(topic);
  if (path.empty()) return;
  // A caller-supplied showHelp takes precedence over the shared window.
  if (showHelp)
    showHelp(path);
  else
    ShowHelpWindow(this, path);
}

bool CHSRRecView::CheckPrintable(platform::UserInteraction& ui) const {
  // Decided by the selection, not by the report's content: any selected record makes the report
  // printable.
  if (!records_.empty()) return true;
  ui.Message(kNothingToPrintText, kNothingToPrintCaption, platform::Buttons::Ok, platform::Icon::Information);
  return false;
}

}  // namespace flockview::reportview
