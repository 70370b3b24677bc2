/*
 * Holds the plain date arithmetic for the Compare Periods choice and the Qt dialog that edits it.
 * LastDataDay gives the last allowed day, and DefaultComparePeriods builds a starting choice
 * ending there. FollowPreviousPeriod places the earlier period just before the later one. The
 * dialog converts between local-day epoch values and QDate. While "previous period" is checked,
 * every change to the later dates or the checkbox re-runs Follow, which recomputes the earlier
 * dates. Choice() reads the controls back, and accept() refuses OK while Problem() reports a
 * reversed period.
 */
#include "flockview/app/ui/comparedialog.h"

#include "widgets/qttext.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "common/localcalendar.h"
#include "common/showndate.h"

namespace flockview::ui {

const char* const CComparePeriodsDlg::kWholeGroup = "(the whole group only)";

namespace {

// tm_year counts from 1900 and tm_mon from 0, hence the offsets.
QDate ToQDate(int64_t t) {
  const std::tm tm = common::LocalTm(t);
  return QDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

// Converts back to the epoch value that common::LocalDate gives for that calendar day in local
// time.
int64_t FromQDate(const QDate& d) { return common::LocalDate(d.year(), d.month(), d.day()); }

QDateEdit* DateEdit(QWidget* parent, const char* name) {
  auto* edit = new QDateEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setCalendarPopup(true);
  edit->setDisplayFormat(QString::fromLatin1(common::kShownDateQtFormat));
  // A fixed outer range; the constructor later lowers the maximum to the last data day.
  edit->setMinimumDate(QDate(1990, 1, 1));
  edit->setMaximumDate(QDate(2100, 12, 31));
  return edit;
}

}  // namespace

// A zero setup.now means the real clock. Example: now is 15:00 on 1 May, so local midnight is 1
// May and the result is 30 April.
int64_t LastDataDay(const ComparePeriodsSetup& setup) {
  const int64_t now = setup.now ? setup.now : static_cast<int64_t>(std::time(nullptr));
  return common::AddLocalDays(common::LocalMidnight(now), -1);
}

// days is clamped to at least 1. Example: days 30 with last data day 30 April gives from 1 April
// and to 30 April; the earlier period is then 2 March to 31 March.
ComparePeriodsChoice DefaultComparePeriods(const ComparePeriodsSetup& setup) {
  const int days = std::max(1, setup.days);
  ComparePeriodsChoice c;
  c.to = LastDataDay(setup);
  c.from = common::AddLocalDays(c.to, -(days - 1));
  c.field = setup.field;
  FollowPreviousPeriod(c);
  return c;
}

void FollowPreviousPeriod(ComparePeriodsChoice& c) {
  // Days counted by calendar dates, so a clock change inside the period does not shorten it.
  const QDate from = ToQDate(c.from), to = ToQDate(c.to);
  // If to is before from, daysTo is negative and the length is clamped to 1 day. Example: 1 April
  // to 30 April gives daysTo 29, so the length is 30.
  const int days = std::max<qint64>(1, from.daysTo(to) + 1);
  c.vsTo = common::AddLocalDays(c.from, -1);
  c.vsFrom = common::AddLocalDays(c.from, -days);
  c.previousPeriod = true;
}

CComparePeriodsDlg::CComparePeriodsDlg(const ComparePeriodsSetup& setup, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("comparePeriodsDialog"));
  setWindowTitle(QStringLiteral("Compare Periods"));
  const ComparePeriodsChoice start = DefaultComparePeriods(setup);

  auto* later = new QGroupBox(QStringLiteral("Later period"), this);
  auto* laterRow = new QHBoxLayout(later);
  from_ = DateEdit(later, "laterFrom");
  to_ = DateEdit(later, "laterTo");
  laterRow->addWidget(new QLabel(QStringLiteral("From:"), later));
  laterRow->addWidget(from_);
  laterRow->addSpacing(12);
  laterRow->addWidget(new QLabel(QStringLiteral("To:"), later));
  laterRow->addWidget(to_);
  laterRow->addStretch();

  auto* earlier = new QGroupBox(QStringLiteral("Compared with the earlier period"), this);
  auto* earlierGrid = new QGridLayout(earlier);
  previous_ = new QCheckBox(QStringLiteral("&Previous period of the same length"), earlier);
  previous_->setObjectName(QStringLiteral("previousPeriod"));
  vsFrom_ = DateEdit(earlier, "earlierFrom");
  vsTo_ = DateEdit(earlier, "earlierTo");
  auto* earlierRow = new QHBoxLayout;
  earlierRow->addWidget(new QLabel(QStringLiteral("From:"), earlier));
  earlierRow->addWidget(vsFrom_);
  earlierRow->addSpacing(12);
  earlierRow->addWidget(new QLabel(QStringLiteral("To:"), earlier));
  earlierRow->addWidget(vsTo_);
  earlierRow->addStretch();
  earlierGrid->addWidget(previous_, 0, 0);
  earlierGrid->addLayout(earlierRow, 1, 0);

  field_ = new QComboBox(this);
  field_->setObjectName(QStringLiteral("compareField"));
  // Index 0 always means "no field"; Choice() maps it back to "".
  field_->addItem(QString::fromLatin1(kWholeGroup));
  // HR column names are UTF-8 (as the HR file is read).
  for (const std::string& f : setup.fields) field_->addItem(widgets::QtText(f));
  // findText returns -1 when the preselected field is not among the offered columns. It is then
  // appended and selected so the preselection is not lost.
  const int chosen = setup.field.empty() ? 0 : field_->findText(widgets::QtText(setup.field));
  if (chosen < 0) {
    field_->addItem(widgets::QtText(setup.field));
    field_->setCurrentIndex(field_->count() - 1);
  } else {
    field_->setCurrentIndex(chosen);
  }
  auto* fieldRow = new QFormLayout;
  fieldRow->addRow(QStringLiteral("Compare &by:"), field_);

  problem_ = new QLabel(this);
  problem_->setObjectName(QStringLiteral("problem"));
  problem_->setStyleSheet(QStringLiteral("color: #b02020"));
  problem_->setWordWrap(true);
  problem_->hide();

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(later);
  layout->addWidget(earlier);
  layout->addLayout(fieldRow);
  layout->addWidget(problem_);
  layout->addWidget(buttons);

  // Neither end of the later period can pass the last day of data.
  const QDate lastDay = ToQDate(LastDataDay(setup));
  // The maximum is set before any setDate, so a later date is clamped by the edit itself. The
  // earlier-period edits get the same cap.
  for (QDateEdit* edit : {from_, to_, vsFrom_, vsTo_}) edit->setMaximumDate(lastDay);
  from_->setDate(ToQDate(start.from));
  to_->setDate(ToQDate(start.to));
  vsFrom_->setDate(ToQDate(start.vsFrom));
  vsTo_->setDate(ToQDate(start.vsTo));
  previous_->setChecked(true);
  // Called once by hand to set the enabled state; the signals are connected only afterwards, so
  // the setDate calls above do not each trigger Follow.
  Follow();
  connect(from_, &QDateEdit::dateChanged, this, [this] { Follow(); });
  connect(to_, &QDateEdit::dateChanged, this, [this] { Follow(); });
  connect(previous_, &QCheckBox::toggled, this, [this] { Follow(); });
}

void CComparePeriodsDlg::Follow() {
  const bool follow = previous_->isChecked();
  vsFrom_->setEnabled(!follow);
  vsTo_->setEnabled(!follow);
  if (follow) {
    // The later dates are read from the controls; only the earlier dates are recomputed and
    // written back.
    ComparePeriodsChoice c = Choice();
    FollowPreviousPeriod(c);
    vsFrom_->setDate(ToQDate(c.vsFrom));
    vsTo_->setDate(ToQDate(c.vsTo));
  }
  // Any change to the later dates or to the checkbox clears a shown problem. Edits to the earlier
  // dates or the field do not.
  problem_->hide();
}

ComparePeriodsChoice CComparePeriodsDlg::Choice() const {
  ComparePeriodsChoice c;
  c.from = FromQDate(from_->date());
  c.to = FromQDate(to_->date());
  c.vsFrom = FromQDate(vsFrom_->date());
  c.vsTo = FromQDate(vsTo_->date());
  c.previousPeriod = previous_->isChecked();
  c.field = field_->currentIndex() == 0 ? std::string() : widgets::StdText(field_->currentText());
  return c;
}

// Equal start and end dates pass, so a single-day period is allowed. The later period is checked
// first, so only its message shows when both are reversed.
std::string CComparePeriodsDlg::Problem() const {
  if (to_->date() < from_->date()) return "The later period ends before it starts.";
  if (vsTo_->date() < vsFrom_->date()) return "The earlier period ends before it starts.";
  return {};
}

void CComparePeriodsDlg::accept() {
  const std::string problem = Problem();
  // The dialog stays open with the reason shown; QDialog::accept is reached only once Problem() is
  // empty.
  if (!problem.empty()) {
    problem_->setText(QString::fromLatin1(problem.c_str()));
    problem_->show();
    return;
  }
  QDialog::accept();
}

std::optional<ComparePeriodsChoice> RunComparePeriodsDialog(QWidget* parent, const ComparePeriodsSetup& setup) {
  CComparePeriodsDlg dialog(setup, parent);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  // The choice is read after exec while the dialog object still exists, so it reflects the
  // controls as they were at OK.
  return dialog.Choice();
}

}  // namespace flockview::ui
