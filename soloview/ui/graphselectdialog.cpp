/*
 * A dialog of check boxes, one per document graph plus one each for the key frequency and key
 * force maps, laid out by hand in columns. Each box starts from the settings, and a graph the
 * settings lock keeps its state. On OK, Apply writes every unlocked choice to both the settings
 * and the document's graphs and maps, so the two stay in step. Cancel changes nothing.
 */
#include "soloview/ui/graphselectdialog.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLabel>
#include <algorithm>

#include "widgets/qtcanvas.h"

namespace soloview {

CGraphSelectDlg::CGraphSelectDlg(ReportDocument& doc, SoloviewSettings& settings, QWidget* parent)
    : QDialog(parent), doc_(doc), settings_(settings) {
  setWindowTitle("Select Graphs to View");
  QFont font(widgets::QtCanvas::MapFace("MS Sans Serif"));
  font.setPixelSize(11);
  font.setWeight(QFont::Light);
  QFontMetrics fm(font);

  // Columns of 8 boxes, 22 pixels a row; each column as wide as its longest caption plus 20.
  int column = 0, x = 0, colWidth = 0, right = 0;
  const auto& graphs = doc_.Graphs();
  for (size_t i = 0; i < graphs.size(); ++i) {
    const CGraph& g = graphs[i];
    // A single & would mark a keyboard mnemonic in a Qt caption; doubling it shows the character
    // itself.
    QString caption = QString::fromLatin1(g.title.c_str()).replace("&", "&&");
    auto* box = new QCheckBox(caption, this);
    box->setObjectName(QString("graph%1").arg(i));
    box->setFont(font);
    box->setProperty("controlId", 1024 + static_cast<int>(i));
    const int row = static_cast<int>(i) % 8;
    if (row == 0 && i > 0) {
      x += colWidth;
      colWidth = 0;
      ++column;
    }
    // At the start of each column its width is measured over the next eight titles or fewer,
    // before any box is placed, so every box in the column shares it; the raw titles are measured,
    // without the doubled &.
    if (row == 0) {
      colWidth = 0;
      for (size_t k = i; k < std::min(graphs.size(), i + 8); ++k) {
        QString c = QString::fromLatin1(graphs[k].title.c_str());
        colWidth = std::max(colWidth, fm.horizontalAdvance(c) + 20 + 8);
      }
    }
    box->setGeometry(x + 8, row * 22 + 8, colWidth - 8, 20);
    right = std::max(right, x + colWidth);
    box->setChecked(settings_.GraphVisible(g.code));
    // A locked graph that is on stays shown but cannot be changed; one that is off is hidden.
    if (settings_.GraphLocked(g.code)) {
      if (box->isChecked())
        box->setEnabled(false);
      else
        box->setVisible(false);
    }
    boxes_.push_back(box);
  }
  // Sits below the tallest column: with 24 graphs, 8 rows give 8 * 22 + 16 = 192.
  const int below = std::min<int>(8, static_cast<int>(graphs.size())) * 22 + 16;
  auto* label = new QLabel("Keyboard Graphs:", this);
  label->setGeometry(8, below, 140, 20);
  freq_ = new QCheckBox("Key Frequency", this);
  freq_->setObjectName("keyFrequency");
  freq_->setGeometry(150, below, 140, 20);
  force_ = new QCheckBox("Key Force", this);
  force_->setObjectName("keyForce");
  force_->setGeometry(300, below, 140, 20);
  // The maps share two boxes by kind; if two maps have the same kind, the later one sets the box.
  for (const CKbd& m : doc_.Maps()) (m.IsFrequency() ? freq_ : force_)->setChecked(m.visible);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // The dialog is at least 450 pixels wide, and the buttons sit against its right edge.
  buttons->setGeometry(std::max(right, 450) - 200, below + 34, 200, 30);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    Apply();
    accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  setFixedSize(std::max(right, 450) + 8, below + 72);
}

void CGraphSelectDlg::Apply() {
  auto& graphs = doc_.Graphs();
  for (size_t i = 0; i < graphs.size() && i < boxes_.size(); ++i) {
    if (settings_.GraphLocked(graphs[i].code)) continue;  // a locked graph keeps its state
    settings_.SetGraphVisible(graphs[i].code, boxes_[i]->isChecked());
    graphs[i].visible = boxes_[i]->isChecked();
  }
  for (CKbd& m : doc_.Maps()) {
    QCheckBox* box = m.IsFrequency() ? freq_ : force_;
    settings_.SetMapVisible(m.code, box->isChecked());
    m.visible = box->isChecked();
  }
}

}  // namespace soloview
