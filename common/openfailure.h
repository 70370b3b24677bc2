#pragma once
// Why a logged open failed, in the words a person reads after the file's name.
#include <string>

namespace common {

/// Why the calling thread's last logged open (common::LoggedOpen) failed, in the system's words
/// ("no such file or folder", "permission denied", "is a folder", "not a regular file (a FIFO,
/// socket or device)").
std::string LastOpenWords();

}  // namespace common
