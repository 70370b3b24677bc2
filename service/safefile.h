#pragma once
// File helpers for the service's worker threads (the desktop programs' logged open keeps a
// process-wide table meant for one thread, so the server does its own small, thread-safe I/O).
#include <string>

namespace service {

/// Writes bytes to a temporary file in the target's folder (a name starting with ".tmp-"), flushes it
/// to disk and renames it over the target. Empty text on success, else why not; nothing is left
/// behind on failure.
std::string WriteFileAtomically(const std::string& path, const std::string& bytes);

/// Reads a whole file. False when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& bytes);

/// True for names the stores skip: temporary files of WriteFileAtomically and hidden files.
bool IsTemporaryName(const std::string& name);

}  // namespace service
