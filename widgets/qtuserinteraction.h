#pragma once
// The user interaction seam for windowed programs: Qt message boxes with the caller's texts,
// captions and buttons, and a password dialog with a masked entry. Text crosses into Qt as Latin-1,
// as the rest of the system is 8-bit. Long work shows its progress in the job runner's progress
// dialog, fed by the work's platform::Progress.
#include <QDialog>
#include <QPointer>

#include "platform/userinteraction.h"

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

  /// Modal dialog with the prompt and a masked entry ("passwordEdit"); nullopt on Cancel.
  std::optional<std::string> PromptPassword(const std::string& caption,
                                            const std::string& prompt) override;

 private:
  platform::Answer Show(const std::string& text, const std::string& caption, platform::Buttons buttons,
                        platform::Icon icon, std::optional<platform::Answer> defaultAnswer);

  QPointer<QWidget> parent_;
};

}  // namespace widgets
