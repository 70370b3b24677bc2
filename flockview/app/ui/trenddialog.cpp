/*
 * Builds the Trends dialog and its default choice: DefaultTrends derives the starting values from
 * a TrendsSetup, the constructor fills the spin boxes, date edit and compare-field combo from
 * them, and Choice reads the widgets back into a TrendsChoice. RunTrendsDialog shows the dialog
 * modally and returns the choice only on OK.
 */
#include "flockview/app/ui/trenddialog.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSpinBox>
#include <QVBoxLayout>
#include <ctime>

#include "common/localcalendar.h"
#include "flockview/app/ui/comparedialog.h"
#include "flockview/report_view/core/periodtrend.h"

namespace flockview::ui {

namespace {

QDate ToQDate(int64_t t) {
  // tm_year counts from 1900 and tm_mon from 0, hence the offsets.
  const std::tm tm = common::LocalTm(t);
  return QDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

int64_t FromQDate(const QDate& d) { return common::LocalDate(d.year(), d.month(), d.day()); }

}  // namespace

TrendsChoice DefaultTrends(const TrendsSetup& setup) {
  // A now of 0 means the current clock time.
  const int64_t now = setup.now ? setup.now : static_cast<int64_t>(std::time(nullptr));
  TrendsChoice c;
  // Yesterday's midnight: for 2026-03-01 09:00 local, LocalMidnight gives 1 March and one day back
  // gives 28 February. Periods and days keep the struct's defaults of 12 and 30.
  c.to = common::AddLocalDays(common::LocalMidnight(now), -1);
  c.field = setup.field;
  return c;
}

CTrendsDlg::CTrendsDlg(const TrendsSetup& setup, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("trendsDialog"));
  setWindowTitle(QStringLiteral("Trends"));
  const TrendsChoice start = DefaultTrends(setup);

  periods_ = new QSpinBox(this);
  periods_->setObjectName(QStringLiteral("periods"));
  // Values outside the range are clamped by the spin box, so Choice stays within the trend limits.
  periods_->setRange(reportview::kMinTrendPeriods, reportview::kMaxTrendPeriods);
  periods_->setValue(start.periods);
  days_ = new QSpinBox(this);
  days_->setObjectName(QStringLiteral("days"));
  days_->setRange(reportview::kMinTrendDays, reportview::kMaxTrendDays);
  days_->setSuffix(QStringLiteral(" days"));
  days_->setValue(start.days);
  to_ = new QDateEdit(this);
  to_->setObjectName(QStringLiteral("endingDate"));
  to_->setCalendarPopup(true);
  to_->setDisplayFormat(QStringLiteral("MM-dd-yyyy"));
  to_->setMinimumDate(QDate(1990, 1, 1));
  to_->setMaximumDate(QDate(2100, 12, 31));
  to_->setDate(ToQDate(start.to));

  field_ = new QComboBox(this);
  field_->setObjectName(QStringLiteral("compareField"));
  // Item 0 is the whole-group entry; Choice maps that index to an empty field, whatever its text.
  field_->addItem(QString::fromLatin1(CComparePeriodsDlg::kWholeGroup));
  for (const std::string& f : setup.fields) field_->addItem(QString::fromStdString(f));
  // An empty preselection picks item 0; otherwise findText gives -1 when the field is not among
  // those offered.
  const int chosen = setup.field.empty() ? 0 : field_->findText(QString::fromStdString(setup.field));
  if (chosen < 0) {
    // An unlisted preselected field is appended and chosen, so it is kept rather than replaced by
    // the whole group.
    field_->addItem(QString::fromStdString(setup.field));
    field_->setCurrentIndex(field_->count() - 1);
  } else {
    field_->setCurrentIndex(chosen);
  }

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Number of &periods:"), periods_);
  form->addRow(QStringLiteral("&Length of each period:"), days_);
  form->addRow(QStringLiteral("Latest period &ends on:"), to_);
  form->addRow(QStringLiteral("Compare &by:"), field_);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
}

TrendsChoice CTrendsDlg::Choice() const {
  TrendsChoice c;
  c.periods = periods_->value();
  c.days = days_->value();
  c.to = FromQDate(to_->date());
  c.field = field_->currentIndex() == 0 ? std::string() : field_->currentText().toStdString();
  return c;
}

std::optional<TrendsChoice> RunTrendsDialog(QWidget* parent, const TrendsSetup& setup) {
  CTrendsDlg dialog(setup, parent);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Choice();
}

}  // namespace flockview::ui
