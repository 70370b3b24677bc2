#pragma once
// Actions > "Trends...": how many periods, how long each, the day the latest one ends and the compare
// field. The choice and its defaults are plain data; the dialog is installed behind AppDialogs::trends
// so tests script it.
#include <QDialog>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QDateEdit;
class QSpinBox;

namespace flockview::ui {

struct TrendsChoice {
  int periods = 12;   ///< how many periods (2 to 60)
  int days = 30;      ///< days in each (1 to 366)
  int64_t to = 0;     ///< the last day of the latest period (a local midnight)
  std::string field;  ///< HR column to group by; "" = the whole group only
  bool operator==(const TrendsChoice&) const = default;
};

/// What the dialog starts from.
struct TrendsSetup {
  std::vector<std::string> fields;  ///< the HR columns offered (those of the compare boxes)
  std::string field;                ///< the preselected one (the first compare box's); "" = whole group
  int64_t now = 0;                  ///< "today" (0: the clock)
};

/// The default choice: 12 periods of 30 days ending yesterday, by the preselected field.
TrendsChoice DefaultTrends(const TrendsSetup& setup);

class CTrendsDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CTrendsDlg(const TrendsSetup& setup, QWidget* parent = nullptr);
  TrendsChoice Choice() const;

  QSpinBox* Periods() const { return periods_; }
  QSpinBox* Days() const { return days_; }
  QDateEdit* To() const { return to_; }
  QComboBox* Field() const { return field_; }

 private:
  QSpinBox* periods_ = nullptr;
  QSpinBox* days_ = nullptr;
  QDateEdit* to_ = nullptr;
  QComboBox* field_ = nullptr;
};

/// Shows the dialog; nullopt on Cancel.
std::optional<TrendsChoice> RunTrendsDialog(QWidget* parent, const TrendsSetup& setup);

}  // namespace flockview::ui
