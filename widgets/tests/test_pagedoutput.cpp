// Paged documents onto Qt devices: the sheets printed, the whole image, the files by extension, the
// print preview's set-up.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTimer>
#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/testenv.h"
#include "widgets/pagedoutput.h"

namespace {

// A column of `items` blocks, each `height` high and filled black, with a text per block.
class Blocks : public common::CPagedDocument {
 public:
  // The document is items × height units high and 1000 wide.
  Blocks(int items, int height) : items_(items), height_(height) {}
  int Width() const override { return 1000; }
  int Height() const override { return items_ * height_; }
  // With y up, block i runs from origin.y - i*height_ down to 10 units short of the next block's
  // top, which leaves a white gap under each block. Blocks wholly outside [fromD, toD) are
  // skipped: with height 1000, fromD 1000 and toD 3000, only blocks 1 and 2 are drawn.
  void Draw(common::Canvas& canvas, common::Point origin, int fromD, int toD) const override {
    for (int i = 0; i < items_; ++i) {
      const int top = i * height_;
      if (top + height_ <= fromD || top >= toD) continue;
      canvas.FillRect({origin.x, origin.y - top, origin.x + Width(), origin.y - top - height_ + 10},
                      {0, 0, 0});
    }
  }
  // Each item's top is i*height_ and its height is height_. The returned pairs are item index
  // ranges, which is why DrawPage multiplies them by height_.
  std::vector<std::pair<int, int>> Pages(int pageHeight) const override {
    return common::PageBreaks(
        items_, pageHeight, [this](int i) { return i * height_; }, [this](int) { return height_; },
        [](int) { return 0; }, [](int) { return false; });
  }
  void DrawPage(common::Canvas& canvas, int page, int pageHeight) const override {
    // page must be below the number of pairs that Pages returns for this pageHeight.
    const auto [from, to] = Pages(pageHeight)[static_cast<size_t>(page)];
    // drawnPages must be set, as MakeBlocks does, before any page is drawn. It counts the DrawPage
    // calls so a test can compare them with the sheet count.
    ++*drawnPages;
    // The origin puts item `from` at logical y = -150, which is 150 units below the sheet's top
    // and 150 in from its left.
    Draw(canvas, {150, -150 + from * height_}, from * height_, to * height_);
  }
  std::string PlainText() const override { return "blocks " + std::to_string(items_) + "\n"; }
  int* drawnPages = nullptr;

 private:
  int items_, height_;
};

// The maker copies items, height and the counter pointer, and builds a fresh Blocks on each call;
// it ignores the canvas it is given.
widgets::DocumentMaker MakeBlocks(int items, int height, int* drawn) {
  return [=](common::Canvas&) {
    auto doc = std::make_unique<Blocks>(items, height);
    doc->drawnPages = drawn;
    return doc;
  };
}

TEST(PagedOutput, DocumentsFollowEachOtherEachFromAFreshSheet) {
  // A4 is 2970 high; with 150 margins a page holds 2670: ten blocks of 1000 make 3 per page.
  struct Case {
    std::vector<int> items;
    int sheets;
  };
  // A page of 2670 fits two blocks of 1000. So {3} needs 2 sheets and {10} needs 5, while {3, 1}
  // needs 2 + 1 because each document starts on a fresh sheet.
  const std::vector<Case> cases = {{{1}, 1},  {{2}, 1},    {{3}, 2},
                                   {{10}, 5}, {{3, 1}, 3}, {{1, 1, 1}, 3}};
  for (const Case& c : cases) {
    int drawn = 0;
    std::vector<widgets::DocumentMaker> docs;
    for (int n : c.items) docs.push_back(MakeBlocks(n, 1000, &drawn));
    // -2 is a value PdfBytes cannot leave in place, so the check below shows that the page count
    // was written.
    int pages = -2;
    const QByteArray pdf = widgets::PdfBytes(
        QStringLiteral("Blocks"), QStringLiteral("Test"), &pages,
        [&](QPagedPaintDevice& device) { return widgets::PaintDocumentPages(device, docs, 150); });
    ASSERT_TRUE(pdf.startsWith("%PDF-")) << c.items.size();
    EXPECT_EQ(pages, c.sheets) << c.items.size() << " documents, first of " << c.items[0];
    EXPECT_EQ(drawn, c.sheets);
    // One page object per sheet.
    EXPECT_EQ(pdf.count("/Type /Page") - pdf.count("/Type /Pages"), c.sheets);
    // The explicit length of 12 is needed because the literal has embedded NUL bytes, where a
    // plain C-string constructor would stop at the first one.
    EXPECT_TRUE(pdf.contains(QByteArray("\0B\0l\0o\0c\0k\0s", 12)));  // the title, UTF-16
  }
}

TEST(PagedOutput, TheWholeImageHasTheDocumentsSizeAndInk) {
  int drawn = 0;
  const double scale = 0.5;  // pixels per 0.1 mm
  const QImage image = widgets::RenderDocumentImage(MakeBlocks(4, 500, &drawn), scale);
  // 6 mm of white around the 1000 x 2000 document.
  EXPECT_EQ(image.width(), static_cast<int>((1000 + 120) * scale + 0.5));
  EXPECT_EQ(image.height(), static_cast<int>((2000 + 120) * scale + 0.5));
  EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::white));
  // The 60-unit margin is 30 pixels at this scale. Block 0 covers units 0..490, which is pixel
  // rows 30..275, and the last block ends at unit 1990, which is row 1025.
  EXPECT_EQ(image.pixelColor(100, 40), QColor(Qt::black));    // inside the first block
  EXPECT_EQ(image.pixelColor(100, 1040), QColor(Qt::white));  // below the last
  EXPECT_EQ(drawn, 0);  // the image draws the document whole, not page by page
}

TEST(PagedOutput, FilesByTheirExtension) {
  const std::string dir = testsupport::MakeTempDir("paged");
  int drawn = 0;
  widgets::DocumentFile file;
  file.what = "list";
  // The non-ASCII "€" is checked byte for byte after the loop.
  file.text = [] { return std::string("two\nlines €\n"); };
  // The pdf and image writers capture `drawn` by reference, and each builds its document through
  // MakeBlocks.
  file.pdf = [&](int* pages) {
    return widgets::PdfBytes(QStringLiteral("Blocks"), {}, pages, [&](QPagedPaintDevice& device) {
      return widgets::PaintDocumentPages(device, {MakeBlocks(3, 1000, &drawn)}, 150);
    });
  };
  file.image = [&] { return widgets::RenderDocumentImage(MakeBlocks(1, 500, &drawn), 0.5); };
  struct Case {
    std::string name, summary, error;
  };
  // "2 lines" counts the two newline-ended lines. "2 pages" is three blocks of 1000 at two per
  // sheet. "560x310" is one 500 block at scale 0.5: (1000+120)×0.5 by (500+120)×0.5. "a.TXT" shows
  // that the extension is matched regardless of case.
  const std::vector<Case> cases = {
      {"a.txt", "2 lines", ""},
      {"a.TXT", "2 lines", ""},
      {"a.pdf", "2 pages", ""},
      {"a.png", "560x310 image", ""},
      {"a.doc", "", "the list file must end in .txt, .pdf or .png: '" + dir + "/a.doc'"},
      {"missing/a.txt", "", "cannot write '" + dir + "/missing/a.txt': No such file or directory"},
  };
  for (const Case& c : cases) {
    // A failed write must leave this summary as it was.
    std::string summary = "untouched";
    const std::string path = dir + "/" + c.name;
    EXPECT_EQ(widgets::WriteDocumentFile(file, path, &summary), c.error) << c.name;
    EXPECT_EQ(summary, c.error.empty() ? c.summary : "untouched") << c.name;
    if (c.error.empty()) {
      EXPECT_TRUE(std::filesystem::exists(path)) << c.name;
    }
  }
  EXPECT_EQ(testsupport::ReadFile(dir + "/a.txt"), "two\nlines €\n");
  // A document that cannot be drawn is named, and the file is not made.
  file.pdf = [](int*) { return QByteArray(); };
  EXPECT_EQ(widgets::WriteDocumentFile(file, dir + "/b.pdf"),
            "the list could not be drawn as PDF for '" + dir + "/b.pdf'");
  EXPECT_FALSE(std::filesystem::exists(dir + "/b.pdf"));
}

TEST(PagedOutput, ThePrintPreviewIsNamedAndPaintsThroughTheGivenFunction) {
  QPrinter printer(QPrinter::HighResolution);
  int painted = 0;
  QString seenName;
  // The timer fires inside the preview's modal loop. It records the dialog's object name and
  // rejects the dialog so that ShowPrintPreview returns.
  QTimer::singleShot(300, [&] {
    if (auto* dialog = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget())) {
      seenName = dialog->objectName();
      dialog->reject();
    }
  });
  widgets::ShowPrintPreview(
      printer, nullptr, [&](QPrinter* p) { painted += p == &printer ? 1 : 100; },
      QStringLiteral("blocksPreview"));
  EXPECT_EQ(seenName, QStringLiteral("blocksPreview"));
  EXPECT_GE(painted, 1);
  EXPECT_LT(painted, 100);
}

}  // namespace
