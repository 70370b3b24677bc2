#pragma once
// Actions > "Compare Periods...": the choice of two periods of the group (the later period and the
// earlier one it is compared with) and the compare field. The choice and the default periods are plain
// data; the dialog is installed behind AppDialogs::comparePeriods so tests script it.
#include <QDialog>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;

namespace flockview::ui {

/// Two periods of local days (from and to are local midnights, both days included) and the field.
struct ComparePeriodsChoice {
  int64_t from = 0, to = 0;      ///< the later period
  int64_t vsFrom = 0, vsTo = 0;  ///< the earlier period
  bool previousPeriod = true;    ///< the earlier period is the one of the same length just before
  std::string field;             ///< HR column to compare by; "" = the whole group only
  bool operator==(const ComparePeriodsChoice&) const = default;
};

/// What the dialog starts from.
struct ComparePeriodsSetup {
  std::vector<std::string> fields;  ///< the HR columns offered (those of the compare boxes)
  std::string field;                ///< the preselected one (the first compare box's); "" = whole group
  int64_t now = 0;                  ///< "today" (0: the clock)
  int days = 30;                    ///< length of the default periods
};

/// The last day the data can hold: yesterday (today is not over, and the period builds end there).
int64_t LastDataDay(const ComparePeriodsSetup& setup);
/// The default choice: the `days` days that end with the last data day against the period of the
/// same length before.
ComparePeriodsChoice DefaultComparePeriods(const ComparePeriodsSetup& setup);
/// Sets the earlier period to the days just before the later one, as many as the later has.
void FollowPreviousPeriod(ComparePeriodsChoice& choice);

/// The Qt dialog.
class CComparePeriodsDlg : public QDialog {
  Q_OBJECT
 public:
  /// The caption of the field box's entry for no field.
  static const char* const kWholeGroup;  // "(the whole group only)"

  explicit CComparePeriodsDlg(const ComparePeriodsSetup& setup, QWidget* parent = nullptr);
  /// The choice as the controls hold it.
  ComparePeriodsChoice Choice() const;
  /// Why OK cannot close the dialog ("" when it can).
  std::string Problem() const;

  QDateEdit* From() const { return from_; }
  QDateEdit* To() const { return to_; }
  QDateEdit* VsFrom() const { return vsFrom_; }
  QDateEdit* VsTo() const { return vsTo_; }
  QCheckBox* Previous() const { return previous_; }
  QComboBox* Field() const { return field_; }

  void accept() override;

 private:
  void Follow();

  QDateEdit* from_ = nullptr;
  QDateEdit* to_ = nullptr;
  QDateEdit* vsFrom_ = nullptr;
  QDateEdit* vsTo_ = nullptr;
  QCheckBox* previous_ = nullptr;
  QComboBox* field_ = nullptr;
  QLabel* problem_ = nullptr;
};

/// Shows the dialog; nullopt on Cancel.
std::optional<ComparePeriodsChoice> RunComparePeriodsDialog(QWidget* parent, const ComparePeriodsSetup& setup);

}  // namespace flockview::ui
