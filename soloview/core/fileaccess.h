#pragma once
// The access gate in front of every user data file Soloview opens, in the window and in the
// headless modes alike: whether a password is needed for the path, the password check itself, and
// the process-wide state (the "TENVORA" start-up token, a password once accepted).
#include <string>

#include "common/settingsstore.h"
#include "platform/userinteraction.h"

namespace soloview {

class FileAccess {
 public:
  /// The process's gate.
  static FileAccess& Instance();

  /// Set when the command line held the token "TENVORA"; read and cleared by the next Check.
  void SetCommandLineFlag(bool on) { commandLineFlag_ = on; }
  bool CommandLineFlag() const { return commandLineFlag_; }
  bool PasswordAccepted() const { return accepted_; }
  void Reset() { commandLineFlag_ = accepted_ = false; }

  /// The access check for opening `path`: no password for sample files, files named after the
  /// operator and the first file after the token; else the password of Soloview's settings.
  bool Check(const std::string& path, platform::UserInteraction& ui, common::SettingsStore& store);

 private:
  bool commandLineFlag_ = false;
  bool accepted_ = false;
};


}  // namespace soloview
