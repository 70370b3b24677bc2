#pragma once
// The widget of one criteria page, built from the page model's controls: check boxes, number boxes
// with their units, text boxes, lists, options, date boxes and the body figures. Every change goes
// to the model at once; the model's rules then decide the values and which controls are enabled.
#include <QMouseEvent>
#include <QWidget>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "flockview/find/core/searchpage.h"

namespace flockview::find::ui {

/// The front and back body figures with their 29 clickable markers.
class CBodyFigureWidget : public QWidget {
  Q_OBJECT
 public:
  /// Pixels between the frame and the figures' area.
  static constexpr int kFigureMargin = 8;
  explicit CBodyFigureWidget(QWidget* parent = nullptr);
  void SetMarked(const std::array<bool, 29>& marked);
  const std::array<bool, 29>& Marked() const { return marked_; }
  /// Called with the body area whose marker was clicked.
  std::function<void(int)> toggled;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  bool event(QEvent* e) override;

 private:
  std::array<bool, 29> marked_{};
};

class CPageWidget : public QWidget {
  Q_OBJECT
 public:
  /// changed: called after every change the operator makes.
  CPageWidget(CSearchPage& page, std::function<void()> changed, QWidget* parent = nullptr);
  CSearchPage& Page() { return page_; }
  /// Shows the model's values and enabling.
  void Refresh();
  /// The control widgets of a key (an option group has several).
  std::vector<QWidget*> WidgetsOf(const std::string& key) const;
  CBodyFigureWidget* Figure() const { return figure_; }

 private:
  struct Binding {
    PageControl control;
    QWidget* widget;
  };
  void Changed(const std::string& key);

  CSearchPage& page_;
  std::function<void()> changed_;
  std::vector<Binding> bindings_;
  CBodyFigureWidget* figure_ = nullptr;
  bool refreshing_ = false;
};

}  // namespace flockview::find::ui
