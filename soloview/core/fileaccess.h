#pragma once
// The access gate in front of every user data file Soloview opens, in the window and in the
// headless modes alike: whether a password is needed for the path, the password check itself, and
// the process-wide state (the "TENVORA" start-up token, a password once accepted).
#include <ostream>
#include <string>
#include <vector>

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

/// Headless modes: when args (without the program name) name a mode that opens a file (its first
/// operand, an existing file), runs the access check with the password from the terminal, or from
/// the first line of standard input when "--password-stdin" was given (that option is removed from
/// args). Returns false (after one line on err) when access is refused.
bool HeadlessFileAccess(std::vector<std::string>& args, std::ostream& err);

}  // namespace soloview
