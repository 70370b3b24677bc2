#pragma once
// What the logged open saw of a file it opened for reading, so that its reader need not ask again.
#include <sys/stat.h>

#include <cstdio>
#include <string>

namespace common {

/// The file facts that LoggedOpen took when it opened file for reading on this thread, as the last
/// file it opened there and not closed since; false otherwise (then ask fstat).
bool OpenedFileStat(FILE* file, struct stat* st);

/// Opens for reading ("rb") a file that the caller looked at a moment ago (looked: its stat, which
/// said a regular file), without looking again; logged as LoggedOpen is. The descriptor stays
/// non-blocking, so a file replaced by a FIFO in between gives no data instead of a wait.
/// OpenedFileStat then gives looked.
FILE* LoggedOpenLooked(const std::string& path, const struct stat& looked);

}  // namespace common
