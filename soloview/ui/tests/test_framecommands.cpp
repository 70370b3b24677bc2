// The main window's commands that open dialogs or outside programs, driven through the real menu
// actions with the dialogs scripted: printing, print preview, page setup, CSV export, the help
// commands and the graphs' help pop-up, the user information dialog and File Open.
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QUrl>
#include <gtest/gtest.h>

#include <ctime>
#include <sstream>

#include "common/dailycsv.h"
#include "common/fileutils.h"
#include "common/makerservice.h"
#include "common/settingsstore.h"
#include "common/userdatafile.h"
#include "platform/specialfolders.h"
#include "soloview/cli/headless.h"
#include "common/localcalendar.h"
#include "soloview/tests/samplefile.h"
#include "soloview/ui/helpwindow.h"
#include "soloview/ui/mainframe.h"
#include "soloview/ui/pagerender.h"
#include "soloview/ui/userinfodialog.h"
#include "testsupport/testenv.h"

using namespace soloview;
using platform::Answer;

namespace {

// Pages of a PDF file: its page objects ("/Type /Page"; the page tree is "/Type /Pages").
int PdfPages(const std::string& pdf) {
  const std::string tag = "/Type /Page";
  int pages = 0;
  for (size_t p = pdf.find(tag); p != std::string::npos; p = pdf.find(tag, p + 1))
    pages += p + tag.size() < pdf.size() && pdf[p + tag.size()] != 's';
  return pages;
}

// Makes a printer write a PDF file on A4, as an operator choosing "print to file" would.
void PrintToPdf(QPrinter& printer, const std::string& path) {
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromLocal8Bit(path.c_str()));
  printer.setPageSize(QPageSize(QPageSize::A4));
}

struct FrameCommands : ::testing::Test {
  std::string dir = testsupport::MakeTempDir("frame");
  platform::Registry reg{dir + "/user.reg", dir + "/machine.reg"};
  common::SettingsStore store{&reg};
  SoloviewSettings settings{store};
  platform::ScriptedUserInteraction ui;
  CMainFrame frame{settings, &ui};
  std::string tid = dir + "/sample-pat.tid";  // "sample" in the path: no password asked
  soloview_test::SampleSpec spec;
  std::vector<std::string> opened;  // "browser:X" / "file:X", in order
  std::string openError;            // what the openers answer

  void SetUp() override {
    spec.lastDay = common::LocalMidnight(std::time(nullptr)) - 86400;
    spec.days = 90;
    ASSERT_EQ(soloview_test::WriteSampleFile(tid, spec), "");
    ASSERT_TRUE(soloview_test::WriteKeyboardFile(dir + "/sample-pat.kuf"));
    // Every dialog fails the test unless the test scripts it; the openers only record.
    FrameDialogs& d = frame.Dialogs();
    d.chooseDataFile = [](QWidget*) {
      ADD_FAILURE() << "unexpected open dialog";
      return std::string();
    };
    d.chooseCsvFile = [](const std::string&, QWidget*) {
      ADD_FAILURE() << "unexpected save dialog";
      return std::string();
    };
    d.print = [](QPrinter&, int, QWidget*) {
      ADD_FAILURE() << "unexpected print dialog";
      return false;
    };
    d.preview = [](QPrinter&, const std::function<void(QPrinter*)>&, QWidget*) {
      ADD_FAILURE() << "unexpected print preview";
    };
    d.pageSetup = [](QPrinter&, QWidget*) { ADD_FAILURE() << "unexpected page setup"; };
    d.userInfo = [](const ReportHeader&, QWidget*) { ADD_FAILURE() << "unexpected user information"; };
    d.openInBrowser = [this](const std::string& t) {
      opened.push_back("browser:" + t);
      return openError;
    };
    d.openFile = [this](const std::string& t) {
      opened.push_back("file:" + t);
      return openError;
    };
  }

  void Open() { ASSERT_TRUE(frame.OpenFile(tid)); }

  // Prints through File > Print into a PDF; returns its page count (-1 when the dialog was
  // declined). offered receives the last page the dialog offered.
  int PrintPdf(const std::string& pdf, int* offered = nullptr, int from = 0, int to = 0) {
    frame.Dialogs().print = [&](QPrinter& printer, int lastPage, QWidget* parent) {
      EXPECT_EQ(parent, &frame);
      if (offered) *offered = lastPage;
      PrintToPdf(printer, pdf);
      printer.setPrintRange(from ? QPrinter::PageRange : QPrinter::AllPages);
      if (from) printer.setFromTo(from, to);
      return true;
    };
    frame.Action("Print...")->trigger();
    return common::FileExists(pdf) ? PdfPages(testsupport::ReadFile(pdf)) : -1;
  }

  // The daily CSV of the file as the headless export writes it.
  std::string HeadlessCsv() {
    const std::string out = dir + "/headless.csv";
    std::ostringstream o, e;
    EXPECT_EQ(RunHeadless({"--export-csv", tid, out}, o, e), std::optional<int>(0)) << e.str();
    return testsupport::ReadFile(out);
  }
};

}  // namespace

TEST_F(FrameCommands, TheWindowStartsWithQtsDialogsAndTheDesktopsOpeners) {
  SoloviewSettings own(store);
  CMainFrame plain(own);
  const FrameDialogs& d = plain.Dialogs();
  EXPECT_TRUE(d.chooseDataFile && d.chooseCsvFile && d.print && d.preview && d.pageSetup && d.userInfo &&
              d.openInBrowser && d.openFile);
  EXPECT_NE(&plain.Ui(), static_cast<platform::UserInteraction*>(&ui));
  EXPECT_EQ(&frame.Ui(), static_cast<platform::UserInteraction*>(&ui));
}

TEST_F(FrameCommands, PrintWritesTheLaidOutPagesForEachGraphSize) {
  Open();
  struct Case {
    GraphSize size;
    const char* action;
  } cases[] = {{GraphSize::Large, "Large Graphs"}, {GraphSize::Medium, "Medium Graphs"},
               {GraphSize::Small, "Small Graphs"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    frame.Action(c.action)->trigger();
    const ReportDocument& core = frame.Document().Core();
    int graphs = 0;
    for (const CGraph& g : core.Graphs()) graphs += g.visible;
    ASSERT_TRUE(core.KeyboardRead());
    const int estimate = EstimateLastPage(c.size, graphs, true, true);
    const std::string pdf = dir + "/print-" + c.action + ".pdf";
    int offered = 0;
    const int pages = PrintPdf(pdf, &offered);
    EXPECT_EQ(offered, estimate);
    EXPECT_GT(common::FileSize(pdf), 0);
    // On A4 the layout fills the pages the estimate counts.
    EXPECT_EQ(pages, estimate);
  }
}

TEST_F(FrameCommands, PrintHonoursTheChosenRangeAndADeclinedDialogPrintsNothing) {
  Open();
  const int all = PrintPdf(dir + "/all.pdf");
  ASSERT_GE(all, 3);
  EXPECT_EQ(PrintPdf(dir + "/two.pdf", nullptr, 2, 3), 2);
  EXPECT_EQ(PrintPdf(dir + "/tail.pdf", nullptr, all, all + 5), 1);

  // A larger sheet holds more per page: pages the estimate offers beyond the layout's last page
  // print nothing rather than blank sheets.
  auto printA3 = [&](const std::string& pdf, bool lastOffered) {
    frame.Dialogs().print = [&, pdf, lastOffered](QPrinter& printer, int lastPage, QWidget*) {
      PrintToPdf(printer, pdf);
      printer.setPageSize(QPageSize(QPageSize::A3));
      printer.setPrintRange(lastOffered ? QPrinter::PageRange : QPrinter::AllPages);
      if (lastOffered) printer.setFromTo(lastPage, lastPage);
      return true;
    };
    frame.Action("Print...")->trigger();
  };
  printA3(dir + "/a3.pdf", false);
  ASSERT_LT(PdfPages(testsupport::ReadFile(dir + "/a3.pdf")), all);
  printA3(dir + "/a3-last.pdf", true);
  EXPECT_FALSE(common::FileExists(dir + "/a3-last.pdf"));

  frame.Dialogs().print = [&](QPrinter& printer, int, QWidget*) {
    PrintToPdf(printer, dir + "/declined.pdf");
    return false;
  };
  frame.Action("Print...")->trigger();
  EXPECT_FALSE(common::FileExists(dir + "/declined.pdf"));
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(FrameCommands, PrintAndPreviewWithoutDataRefuse) {
  EXPECT_FALSE(frame.Action("Print...")->isEnabled());
  // The preview item stays enabled, and the print shortcut may still reach the command.
  for (auto command : {&CMainFrame::OnPrint, &CMainFrame::OnPrintPreview}) {
    ui.messages.clear();
    (frame.*command)();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, kNoDataForPrintText);
    EXPECT_EQ(ui.messages[0].caption, "No data loaded");
    EXPECT_EQ(ui.messages[0].icon, platform::Icon::Error);
  }
  frame.Action("Print Preview")->trigger();  // the menu item itself refuses the same way
  ASSERT_EQ(ui.messages.size(), 2u);
  EXPECT_EQ(ui.messages[1].caption, "No data loaded");
}

TEST_F(FrameCommands, PreviewShowsThePagesThatPrintingWrites) {
  Open();
  frame.Dialogs().pageSetup = [](QPrinter& printer, QWidget*) {
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
  };
  frame.Action("Print Setup...")->trigger();

  int previewPages = -1, pdfPages = -1;
  frame.Dialogs().preview = [&](QPrinter& printer, const std::function<void(QPrinter*)>& paint,
                                QWidget* parent) {
    EXPECT_EQ(parent, &frame);
    EXPECT_EQ(&printer, &frame.Printer());
    // Qt's preview widget on the window's printer, as the preview dialog shows it.
    QPrintPreviewWidget widget(&printer);
    QObject::connect(&widget, &QPrintPreviewWidget::paintRequested, &widget, [&](QPrinter* p) { paint(p); });
    widget.updatePreview();
    previewPages = widget.pageCount();
    // The same request painted into a PDF.
    QPrinter pdf(QPrinter::HighResolution);
    pdf.setFullPage(true);
    PrintToPdf(pdf, dir + "/preview.pdf");
    paint(&pdf);
    pdfPages = PdfPages(testsupport::ReadFile(dir + "/preview.pdf"));
  };
  frame.Action("Print Preview")->trigger();
  const int printed = PrintPdf(dir + "/printed.pdf");
  EXPECT_GE(printed, 2);
  EXPECT_EQ(previewPages, printed);
  EXPECT_EQ(pdfPages, printed);
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(FrameCommands, PageSetupChoicesReachPrinting) {
  Open();
  const int portrait = PrintPdf(dir + "/portrait.pdf");
  frame.Dialogs().pageSetup = [](QPrinter& printer, QWidget*) {
    printer.setPageOrientation(QPageLayout::Landscape);
  };
  frame.Action("Print Setup...")->trigger();
  QPageLayout::Orientation seen = QPageLayout::Portrait;
  frame.Dialogs().print = [&](QPrinter& printer, int, QWidget*) {
    seen = printer.pageLayout().orientation();
    printer.setOutputFileName(QString::fromLocal8Bit((dir + "/landscape.pdf").c_str()));
    return true;
  };
  frame.Action("Print...")->trigger();
  EXPECT_EQ(seen, QPageLayout::Landscape);
  const std::string landscape = testsupport::ReadFile(dir + "/landscape.pdf");
  // A landscape sheet is shorter: the same graphs need more of them.
  EXPECT_GT(PdfPages(landscape), portrait);
  // A4 turned: 842 points wide (the portrait file is 595 wide).
  EXPECT_NE(landscape.find("/MediaBox [0 0 842"), std::string::npos);
  EXPECT_NE(testsupport::ReadFile(dir + "/portrait.pdf").find("/MediaBox [0 0 595"), std::string::npos);
}

TEST_F(FrameCommands, ExportWritesTheBytesOfTheHeadlessExport) {
  Open();
  std::vector<std::string> proposals;
  const std::string out = dir + "/window.csv";
  frame.Dialogs().chooseCsvFile = [&](const std::string& proposal, QWidget* parent) {
    EXPECT_EQ(parent, &frame);
    proposals.push_back(proposal);
    return out;
  };
  ui.answers = {Answer::No};
  frame.Action("Export Data...")->trigger();
  EXPECT_EQ(proposals, std::vector<std::string>{dir + "/sample-pat"});

  const std::string written = testsupport::ReadFile(out);
  EXPECT_EQ(written, HeadlessCsv());
  // And both are the daily CSV of every record of the file.
  common::UserDataFile file;
  ASSERT_EQ(file.Load(tid), "");
  std::string expected = common::DailyCsv::Header(common::DailyCsv::kDailyMode) + "\n";
  for (const common::DailyRecord& r : file.Records())
    expected += common::DailyCsv::Line(r, common::DailyCsv::kDailyMode) + "\n";
  EXPECT_EQ(written, expected);
  EXPECT_GT(file.Count(), 50);

  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, "Successfully exported data to '" + out + "'\n\nDo you want to open the CSV file?");
  EXPECT_EQ(ui.messages[0].caption, "Export Successful");
  EXPECT_EQ(ui.messages[0].buttons, platform::Buttons::YesNo);
  // No is the default button: a question answered with Enter leaves the file closed.
  EXPECT_EQ(ui.messages[0].defaultAnswer, std::optional<Answer>(Answer::No));
  EXPECT_TRUE(opened.empty());
  ui.messages.clear();
  ui.answers.clear();
  frame.Action("Export Data...")->trigger();
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_TRUE(opened.empty());
}

TEST_F(FrameCommands, ExportOpensTheFileOnlyWhenAskedTo) {
  Open();
  const std::string out = dir + "/open.csv";
  frame.Dialogs().chooseCsvFile = [&](const std::string&, QWidget*) { return out; };
  struct Case {
    Answer answer;
    std::string openerError;
    std::vector<std::string> opened;
    std::string lastCaption;
  } cases[] = {
      {Answer::Yes, "", {"file:" + out}, "Export Successful"},
      {Answer::No, "", {}, "Export Successful"},
      {Answer::Yes, "no program for .csv", {"file:" + out}, "Soloview"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.openerError + (c.answer == Answer::Yes ? " yes" : " no"));
    opened.clear();
    ui.messages.clear();
    ui.answers = {c.answer};
    openError = c.openerError;
    frame.Action("Export Data...")->trigger();
    EXPECT_EQ(opened, c.opened);
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ(ui.messages.back().caption, c.lastCaption);
    if (!c.openerError.empty()) {
      EXPECT_NE(ui.messages.back().text.find(c.openerError), std::string::npos);
    }
  }
}

TEST_F(FrameCommands, ExportFailuresAreReportedAndWriteNothing) {
  int asked = 0;
  std::string target;
  frame.Dialogs().chooseCsvFile = [&](const std::string&, QWidget*) {
    ++asked;
    return target;
  };
  // Nothing loaded: refused before the save dialog.
  frame.Action("Export Data...")->trigger();
  EXPECT_EQ(asked, 0);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, "There are no records loaded to export.");
  EXPECT_EQ(ui.messages[0].caption, "Export Error");

  Open();
  // Cancelled save dialog: no file, no message.
  ui.messages.clear();
  frame.Action("Export Data...")->trigger();
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(ui.messages.empty());

  // A folder that does not exist.
  target = dir + "/missing/out.csv";
  frame.Action("Export Data...")->trigger();
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text,
            "Failed to create '" + target + "' while trying to export data. (no such file or folder)");
  EXPECT_EQ(ui.messages[0].caption, "Export Error");
  EXPECT_EQ(ui.messages[0].icon, platform::Icon::Warning);
  EXPECT_FALSE(common::FileExists(target));
  EXPECT_TRUE(opened.empty());
}

// The help pages in use are those of TENVORA_HELP_DIR while the test runs (a program in the build
// tree would otherwise find the pages the build copies beside it): a folder of help pages that holds
// the index and, as each case writes them, single pages.
class HelpFolderScope {
 public:
  HelpFolderScope() {
    EXPECT_EQ(common::CreateFolder(root + "/Soloview"), 0);
    EXPECT_TRUE(testsupport::WriteFile(root + "/Soloview/index.htm", "<html><body>Soloview</body></html>"));
    ::setenv("TENVORA_HELP_DIR", root.c_str(), 1);
  }
  ~HelpFolderScope() {
    ::unsetenv("TENVORA_HELP_DIR");
    common::RemoveFolderTree(root);
  }
  const std::string root = platform::GetSpecialFolder(platform::SpecialFolder::ProgramFiles, false) + "/Tenvora/Help";
};

TEST_F(FrameCommands, HelpCommandsOpenTheirPages) {
  HelpFolderScope help;
  const std::string local = help.root + "/helpdlrr.htm";
  const std::string web = common::MakerServiceUrl(common::kDataLevelsHelpPage);
  const std::string interpret = common::MakerServiceUrl(common::kInterpretDataPage);
  ASSERT_FALSE(common::FileExists(local));
  EXPECT_EQ(web.substr(web.size() - 18), "/help/helpdlrr.htm");
  EXPECT_EQ(interpret.substr(interpret.size() - 15), "/interpdata.htm");

  frame.Action("Soloview Help")->trigger();  // no local page: the web page
  ASSERT_EQ(common::CreateFolder(local.substr(0, local.rfind('/'))), 0);
  ASSERT_TRUE(testsupport::WriteFile(local, "<html><body><p>Levels</p></body></html>"));
  frame.Action("Soloview Help")->trigger();  // the installed page
  frame.Action("How to Interpret Report Data")->trigger();
  std::remove(local.c_str());
  EXPECT_EQ(opened, (std::vector<std::string>{"browser:" + web, "browser:" + local, "browser:" + interpret}));
  EXPECT_TRUE(ui.messages.empty());

  // When the browser cannot be started the operator is told why.
  openError = "no browser";
  for (const char* item : {"Soloview Help", "How to Interpret Report Data"}) {
    ui.messages.clear();
    frame.Action(item)->trigger();
    ASSERT_EQ(ui.messages.size(), 1u) << item;
    EXPECT_EQ(ui.messages[0].text, "no browser");
    EXPECT_EQ(ui.messages[0].icon, platform::Icon::Warning);
  }
}

TEST_F(FrameCommands, UserInformationShowsTheHeaderOfTheOpenFile) {
  EXPECT_FALSE(frame.Action("Display User Information...")->isEnabled());
  frame.OnUserInfo();  // nothing loaded: no dialog (the scripted one would fail)
  Open();
  EXPECT_TRUE(frame.Action("Display User Information...")->isEnabled());
  std::map<std::string, std::string> shown;
  QString title;
  frame.Dialogs().userInfo = [&](const ReportHeader& header, QWidget* parent) {
    CUserInfoDlg dialog(header, parent);
    title = dialog.windowTitle();
    for (QLineEdit* edit : dialog.findChildren<QLineEdit*>()) {
      EXPECT_TRUE(edit->isReadOnly());
      shown[edit->objectName().toStdString()] = edit->text().toStdString();
    }
  };
  frame.Action("Display User Information...")->trigger();
  EXPECT_EQ(title, "User Information");
  const std::map<std::string, std::string> expected = {
      {"organization", spec.organization}, {"windowsUser", spec.user},
      {"profileName", spec.profile},       {"employeeId", spec.employeeId},
      {"department", spec.department},     {"location", spec.location}};
  EXPECT_EQ(shown, expected);
}

TEST_F(FrameCommands, FileOpenOpensTheChosenFile) {
  std::vector<std::string> answers = {"", tid};
  frame.Dialogs().chooseDataFile = [&](QWidget* parent) {
    EXPECT_EQ(parent, &frame);
    std::string a = answers.front();
    answers.erase(answers.begin());
    return a;
  };
  frame.Action("Open...")->trigger();  // cancelled
  EXPECT_FALSE(frame.Document().Loaded());
  frame.Action("Open...")->trigger();
  EXPECT_TRUE(frame.Document().Loaded());
  EXPECT_EQ(frame.Document().Core().Path(), tid);
  EXPECT_EQ(frame.RecentFiles(), QStringList{QString::fromStdString(tid)});
}

TEST_F(FrameCommands, GraphHelpIconShowsTheGraphsPage) {
  HelpFolderScope help;
  const std::string folder = help.root + "/Soloview/";
  struct Case {
    bool installed;
  } cases[] = {{true}, {false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.installed ? "installed pages" : "web pages");
    if (c.installed) {
      ASSERT_EQ(common::CreateFolder(folder), 0);
      ASSERT_TRUE(testsupport::WriteFile(folder + "zododerev.htm", "<html><body>x</body></html>"));
    }
    Open();
    const CGraph& g = frame.Document().Core().Graphs()[0];
    if (c.installed) {
      EXPECT_EQ(g.helpPath, folder + g.helpKey + ".htm");
      std::string page = "<html><body>";
      for (int i = 0; i < 6; ++i) page += "<p>Risk rises with long stretches of typing.</p>";
      ASSERT_TRUE(testsupport::WriteFile(g.helpPath, page + "</body></html>"));
    } else {
      EXPECT_EQ(g.helpPath.rfind("http", 0), 0u) << g.helpPath;
    }
    frame.resize(1000, 700);
    frame.show();
    QApplication::processEvents();
    CTenvoraReportsView& view = frame.View();
    ASSERT_FALSE(view.Grab().isNull());  // lays the page out
    const double s = view.Scale();
    // The icon sits under the right end of the x axis: 40 × 40 units, 50 below the plot.
    const QPoint icon(static_cast<int>((g.rect.left + g.PlotRight() + 20) * s),
                      static_cast<int>((g.rect.top + g.PlotBottom() + 70) * s));
    view.HoverAt(icon);
    CHelpWindow* help = view.findChild<CHelpWindow*>();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    if (c.installed) {
      EXPECT_EQ(help->source(), QUrl::fromLocalFile(QString::fromStdString(g.helpPath)));
      EXPECT_EQ(help->height(), CHelpWindow::HeightForPage(g.helpPath));
      EXPECT_TRUE(help->toPlainText().contains("long stretches of typing"));
    } else {
      EXPECT_TRUE(help->toHtml().contains(QString::fromStdString(g.helpPath)));
    }
    // Far from the icon and the pop-up it goes away; the help was never opened outside.
    view.HoverAt(QPoint(2, 2));
    EXPECT_FALSE(help->isVisible());
    EXPECT_TRUE(opened.empty());
    frame.hide();
    if (c.installed) {
      ASSERT_EQ(std::remove((folder + g.helpKey + ".htm").c_str()), 0);
      std::remove((folder + "zododerev.htm").c_str());
    }
  }
}
