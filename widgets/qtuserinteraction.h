#pragma once
// The user interaction seam for windowed programs: Qt message boxes with the caller's texts,
// captions and buttons, a modeless progress window (title, one text line, a bar, Cancel) that
// repaints on every call during long work on the user-interface thread, and a password dialog with
// a masked entry. Text crosses into Qt as Latin-1, as the rest of the system is 8-bit.
#include <QDialog>
#include <QPointer>

#include "platform/userinteraction.h"

class QLabel;
class QProgressBar;

namespace widgets {

class QtUserInteraction : public platform::UserInteraction {
 public:
  /// Dialogs are centred over `parent` (not owned; null: owner-less, as Wardroom's are).
  explicit QtUserInteraction(QWidget* parent = nullptr);
  ~QtUserInteraction() override;
  QtUserInteraction(const QtUserInteraction&) = delete;
  QtUserInteraction& operator=(const QtUserInteraction&) = delete;

  platform::Answer Message(const std::string& text, const std::string& caption,
                           platform::Buttons buttons = platform::Buttons::Ok,
                           platform::Icon icon = platform::Icon::None) override;
  /// The same box with the default button of defaultAnswer.
  platform::Answer Ask(const std::string& text, const std::string& caption, platform::Buttons buttons,
                       platform::Icon icon, platform::Answer defaultAnswer) override;

  /// Opens (or reuses) the progress window; a fresh run is not cancelled. The window's object
  /// name is "progressWindow", its parts "progressText", "progressBar" and "progressCancel".
  void ProgressOpen(const std::string& title) override;
  void ProgressText(const std::string& text) override;
  /// The bar's range; a reversed range is put in order.
  void ProgressRange(int lower, int upper) override;
  /// The bar's position, kept within the range.
  void ProgressPos(int pos) override;
  void ProgressClose() override;
  /// True once Cancel was pressed (or the window closed) since ProgressOpen. Handles pending
  /// events first, so a click is seen even when no other progress call came in between.
  bool ProgressCancelled() override;

  /// Modal dialog with the prompt and a masked entry ("passwordEdit"); nullopt on Cancel.
  std::optional<std::string> PromptPassword(const std::string& caption,
                                            const std::string& prompt) override;

  /// The progress window while it is open (for tests and for parenting other dialogs), else null.
  QDialog* ProgressWindow() const { return progress_; }

 private:
  void Repaint();
  platform::Answer Show(const std::string& text, const std::string& caption, platform::Buttons buttons,
                        platform::Icon icon, std::optional<platform::Answer> defaultAnswer);

  QPointer<QWidget> parent_;
  QPointer<QDialog> progress_;
  QLabel* progressText_ = nullptr;
  QProgressBar* progressBar_ = nullptr;
  bool cancelled_ = false;
};

}  // namespace widgets
