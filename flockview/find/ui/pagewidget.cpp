/*
 * Builds the Qt widgets for one criteria page from the page model's control list and keeps them in
 * step with that model; it also draws the clickable body figures. The constructor places each
 * control in a grid by its row. Labels and the figure span the whole row, the first control of a
 * row heads it, and later controls share one horizontal cell in column 1. Every widget signal
 * writes to the model and calls Changed. Changed lets the model apply its rules, then Refresh
 * rewrites every widget's value and enabling from the model, and then the dialog's callback runs.
 * refreshing_ stays set during Refresh, so the writes Refresh makes are not fed back into the
 * model.
 */
#include "flockview/find/ui/pagewidget.h"

#include "common/localcalendar.h"
#include "common/showndate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QToolTip>
#include <QVBoxLayout>

#include "common/vocabulary.h"
#include "flockview/find/core/bodyfigure.h"
#include "flockview/find/core/searchpages.h"
#include "widgets/qtcanvas.h"

namespace flockview::find::ui {

namespace {
// Both helpers go through the local 8-bit encoding, so text read from a widget goes back to the
// model in the same encoding the model's strings were shown in.
QString Q(const std::string& s) { return QString::fromLocal8Bit(s.data(), static_cast<int>(s.size())); }
std::string S(const QString& s) { return s.toLocal8Bit().toStdString(); }
}  // namespace

// ---- Body figures ----

CBodyFigureWidget::CBodyFigureWidget(QWidget* parent) : QWidget(parent) {
  // The size is fixed at the figures' area plus kFigureMargin on every side. With a margin of 8,
  // that is 16 pixels wider and 16 taller than kFiguresWidth × kFiguresHeight.
  setFixedSize(kFiguresWidth + 2 * kFigureMargin, kFiguresHeight + 2 * kFigureMargin);
  setMouseTracking(true);
  setCursor(Qt::PointingHandCursor);
}

void CBodyFigureWidget::SetMarked(const std::array<bool, 29>& marked) {
  // Refresh calls this after every change on the page, so equal marks return early and skip the
  // repaint.
  if (marked == marked_) return;
  marked_ = marked;
  update();
}

void CBodyFigureWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillRect(rect(), palette().base());
  painter.setPen(palette().mid().color());
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  // The figures' corner sits kFigureMargin pixels in from the frame.
  widgets::QtCanvas canvas(painter, 1.0, 1.0, {-kFigureMargin, kFigureMargin});
  // Passing isEnabled() lets the figures draw greyed while the model disables the markers.
  DrawBodyFigures(canvas, marked_, isEnabled());
}

// The hit test uses the same kFigureMargin offset as the painting, so a click finds the marker
// drawn under it. A miss (negative area) or an unset toggled callback does nothing.
void CBodyFigureWidget::mousePressEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  const int area = MarkerAt(p.x(), p.y(), kFigureMargin, kFigureMargin);
  if (area >= 0 && toggled) toggled(area);
}

// Tooltips are answered per event, so the text names the marker under the cursor. Consuming every
// tooltip event, including misses that hide the tip, keeps QWidget from showing one of its own.
bool CBodyFigureWidget::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(e);
    const int area = MarkerAt(help->pos().x(), help->pos().y(), kFigureMargin, kFigureMargin);
    if (area >= 0)
      QToolTip::showText(help->globalPos(), QString::fromLatin1(common::kBodyAreas[area].shortName), this);
    else
      QToolTip::hideText();
    return true;
  }
  return QWidget::event(e);
}

// ---- Pages ----

CPageWidget::CPageWidget(CSearchPage& page, std::function<void()> changed, QWidget* parent)
    : QWidget(parent), page_(page), changed_(std::move(changed)) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(12, 10, 12, 10);
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(8);
  int spacing = 8;
  if (dynamic_cast<CSearchHR*>(&page)) {
    // Few HR criteria stand further apart, many closer together.
    const size_t n = page.Criteria().size();
    // For example, 3 HR criteria give 12 pixels between rows, 10 give 6, and 6 give 8.
    spacing = n <= 4 ? 12 : n >= 9 ? 6 : 8;
  }
  grid->setVerticalSpacing(spacing);
  outer->addLayout(grid);
  outer->addStretch(1);

  // The first pass counts the controls in each row, so placement can tell when a control stands
  // alone on its row. Both vectors grow to reach any row number the model uses.
  std::vector<int> columnOfRow, controlsInRow;
  for (const PageControl& c : page.Controls()) {
    if (static_cast<int>(controlsInRow.size()) <= c.row) controlsInRow.resize(c.row + 1, 0);
    ++controlsInRow[c.row];
  }
  std::vector<QHBoxLayout*> rowCells;
  for (const PageControl& c : page.Controls()) {
    if (static_cast<int>(columnOfRow.size()) <= c.row) columnOfRow.resize(c.row + 1, 0);
    int& column = columnOfRow[c.row];
    QWidget* w = nullptr;
    // Each lambda captures its own copy of the key, so the handlers do not depend on the
    // PageControl list after construction.
    const std::string key = c.key;
    switch (c.kind) {
      case ControlKind::Check: {
        auto* box = new QCheckBox(Q(c.caption));
        connect(box, &QCheckBox::toggled, this, [this, key](bool on) {
          if (refreshing_) return;
          page_.SetChecked(key, on);
          Changed(key);
        });
        w = box;
        break;
      }
      case ControlKind::Radio: {
        auto* radio = new QRadioButton(Q(c.caption));
        radio->setAutoExclusive(false);  // the model decides which option is on
        const int value = c.radioValue;
        connect(radio, &QRadioButton::toggled, this, [this, key, value](bool on) {
          if (refreshing_) return;
          if (!on) {  // an option is switched off only by choosing another
            // Clicking an option that is already on unchecks it in Qt. Refresh turns it back on
            // from the model, where the value did not change.
            Refresh();
            return;
          }
          // The model's number becomes this option's value. The Refresh inside Changed then
          // unchecks the group's other options, and their false toggles are ignored under
          // refreshing_.
          page_.SetNumber(key, value);
          Changed(key);
        });
        w = radio;
        break;
      }
      case ControlKind::NumberEdit:
      case ControlKind::TextEdit: {
        auto* edit = new QLineEdit;
        if (c.kind == ControlKind::NumberEdit) {
          edit->setFixedWidth(64);
          edit->setAlignment(Qt::AlignRight);
        } else {
          edit->setMinimumWidth(180);
        }
        // textEdited fires only for typed text, not for setText in Refresh, so this handler needs
        // no refreshing_ guard.
        connect(edit, &QLineEdit::textEdited, this, [this, key](const QString& t) {
          page_.SetText(key, S(t));
          Changed(key);
        });
        w = edit;
        break;
      }
      case ControlKind::Combo:
      case ControlKind::ComboText: {
        auto* combo = new QComboBox;
        if (c.entries)
          for (const std::string& e : *c.entries) combo->addItem(Q(e));
        combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        // ComboText stores the chosen entry's text in the model; Combo stores its index.
        const bool byText = c.kind == ControlKind::ComboText;
        connect(combo, &QComboBox::currentIndexChanged, this, [this, key, combo, byText](int i) {
          if (refreshing_) return;
          if (byText)
            page_.SetText(key, S(combo->currentText()));
          else
            page_.SetNumber(key, i);
          Changed(key);
        });
        w = combo;
        break;
      }
      case ControlKind::DateEdit: {
        auto* date = new QDateEdit;
        date->setCalendarPopup(true);
        date->setDisplayFormat(QString::fromLatin1(common::kShownDateQtFormat));
        connect(date, &QDateEdit::dateChanged, this, [this, key](const QDate& d) {
          if (refreshing_) return;
          // The chosen day keeps the time of day the box held.
          const QDateTime old = QDateTime::fromSecsSinceEpoch(page_.Number(key));
          // Both conversions use local time. A box holding 09:15 on one day, moved to another day,
          // stores that new day at 09:15.
          page_.SetNumber(key, QDateTime(d, old.time()).toSecsSinceEpoch());
          Changed(key);
        });
        w = date;
        break;
      }
      case ControlKind::Label: {
        auto* label = new QLabel(Q(c.caption));
        label->setWordWrap(true);
        w = label;
        break;
      }
      case ControlKind::BodyFigure: {
        figure_ = new CBodyFigureWidget;
        // A marker click flips the model's check for that area's key and then takes the same
        // Changed path as any other control.
        figure_->toggled = [this](int area) {
          const std::string k = CSearchDisLocation::MarkerKey(area);
          page_.SetChecked(k, !page_.Checked(k));
          Changed(k);
        };
        w = figure_;
        break;
      }
    }
    // Labels and the body figure take the full row width, across all three grid columns.
    const bool spans = c.kind == ControlKind::Label || c.kind == ControlKind::BodyFigure;
    QWidget* placed = w;
    if (c.kind == ControlKind::NumberEdit && !c.unit.empty()) {
      // The unit sits right after its box.
      placed = new QWidget;
      auto* h = new QHBoxLayout(placed);
      h->setContentsMargins(0, 0, 0, 0);
      h->setSpacing(6);
      h->addWidget(w);
      h->addWidget(new QLabel(Q(c.unit)));
    }
    if (spans) {
      auto* holder = new QWidget;
      auto* h = new QHBoxLayout(holder);
      // Each indent step is 22 pixels, so indent 2 pushes the content 44 pixels right.
      h->setContentsMargins(c.indent * 22, 0, 0, 0);
      // A label gets stretch 1 so it can word-wrap across the row. The figure keeps its fixed
      // size, and the trailing stretch holds it at the left.
      h->addWidget(placed, c.kind == ControlKind::Label ? 1 : 0);
      if (c.kind != ControlKind::Label) h->addStretch(1);
      grid->addWidget(holder, c.row, 0, 1, 3);
    } else if (column == 0) {
      // The row's first control (a check box or an option) heads the row, indented as asked.
      if (c.indent > 0) {
        auto* holder = new QWidget;
        auto* h = new QHBoxLayout(holder);
        h->setContentsMargins(c.indent * 22, 0, 0, 0);
        h->addWidget(placed);
        placed = holder;
      }
      // A check box alone on its row (a fixed test) may run under the value column.
      grid->addWidget(placed, c.row, 0, 1, controlsInRow[c.row] == 1 ? 2 : 1,
                      Qt::AlignLeft | Qt::AlignVCenter);
    } else {
      // The rest of the row (value, unit, "or worse" box) follows in one cell.
      if (static_cast<int>(rowCells.size()) <= c.row) rowCells.resize(c.row + 1, nullptr);
      // The row's second control creates the shared cell in column 1. Later controls append to it,
      // spaced 12 pixels apart.
      if (!rowCells[c.row]) {
        auto* cell = new QWidget;
        rowCells[c.row] = new QHBoxLayout(cell);
        rowCells[c.row]->setContentsMargins(0, 0, 0, 0);
        rowCells[c.row]->setSpacing(12);
        grid->addWidget(cell, c.row, 1, Qt::AlignLeft | Qt::AlignVCenter);
      }
      rowCells[c.row]->addWidget(placed);
    }
    // column counts the controls already placed on this row; 0 marks the one that heads it.
    ++column;
    // The binding keeps the bare control widget, not its unit holder or indent holder, so Refresh
    // and WidgetsOf can cast it by kind.
    bindings_.push_back({c, w});
  }
  // Only column 2 stretches, so the heading and value columns keep their content width and extra
  // space goes to the right.
  grid->setColumnStretch(2, 1);
  // The first Refresh fills every widget from the model's current values and enabling.
  Refresh();
}

// An option group binds several radio buttons under one key, so every match is returned, in the
// order the controls were built.
std::vector<QWidget*> CPageWidget::WidgetsOf(const std::string& key) const {
  std::vector<QWidget*> out;
  for (const Binding& b : bindings_)
    if (b.control.key == key) out.push_back(b.widget);
  return out;
}

// The order matters: the model applies its rules first, Refresh shows the result, and only then
// does the dialog see the settled values.
void CPageWidget::Changed(const std::string& key) {
  page_.OnChanged(key);
  Refresh();
  if (changed_) changed_();
}

void CPageWidget::Refresh() {
  refreshing_ = true;
  for (const Binding& b : bindings_) {
    const PageControl& c = b.control;
    QWidget* w = b.widget;
    switch (c.kind) {
      case ControlKind::Check:
        static_cast<QCheckBox*>(w)->setChecked(page_.Checked(c.key));
        break;
      case ControlKind::Radio:
        static_cast<QRadioButton*>(w)->setChecked(page_.Number(c.key) == c.radioValue);
        break;
      case ControlKind::NumberEdit:
      case ControlKind::TextEdit: {
        auto* edit = static_cast<QLineEdit*>(w);
        const QString t = Q(page_.Text(c.key));
        // setText moves the cursor to the end, so a box whose text already matches is left alone
        // while the operator types in it.
        if (edit->text() != t) edit->setText(t);
        break;
      }
      case ControlKind::Combo:
        static_cast<QComboBox*>(w)->setCurrentIndex(static_cast<int>(page_.Number(c.key)));
        break;
      case ControlKind::ComboText: {
        auto* combo = static_cast<QComboBox*>(w);
        // findText gives -1 when the model's text is not an entry, which leaves the list with no
        // selection.
        combo->setCurrentIndex(combo->findText(Q(page_.Text(c.key))));
        break;
      }
      case ControlKind::DateEdit:
        static_cast<QDateEdit*>(w)->setDate(QDateTime::fromSecsSinceEpoch(page_.Number(c.key)).date());
        break;
      case ControlKind::BodyFigure: {
        std::array<bool, 29> marked{};
        for (int area = 0; area < 29; ++area)
          marked[area] = page_.Checked(CSearchDisLocation::MarkerKey(area));
        figure_->SetMarked(marked);
        // The whole figure is enabled or disabled by the model's enabling of marker 0's key.
        figure_->setEnabled(page_.IsEnabled(CSearchDisLocation::MarkerKey(0)));
        break;
      }
      case ControlKind::Label:
        break;
    }
    // Controls with an empty key, such as labels, keep whatever enabling they have.
    if (!c.key.empty()) w->setEnabled(page_.IsEnabled(c.key));
  }
  refreshing_ = false;
}

}  // namespace flockview::find::ui
