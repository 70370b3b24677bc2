#pragma once
// The ground rules of every write that replaces a file: which file a path really names (symbolic
// links followed; devices and FIFOs written straight into; folders refused), the temporary file
// beside it ("<name>.~tmp<pid>-<n>": the writer's process id is part of the name so a later writer
// can tell a temporary left by a killed process from one being written now), removing such stale
// temporaries, and plain words for the errno of a failed write. common/fileutils builds the
// programs' replacing writer on this; the registry hives use it directly.
#include <sys/types.h>

#include <cerrno>

#include <string>

namespace platform {

/// Where a replacing write goes.
struct ReplaceTarget {
  std::string path;     ///< the file to replace: the path, or the file its symbolic links name
  bool direct = false;  ///< a device, FIFO or socket: written into as it is, never replaced
  int error = 0;        ///< errno when nothing can be written there (EISDIR for a folder, ELOOP)
};

/// Follows the symbolic links of path (a link to a missing file names that missing file).
ReplaceTarget ResolveReplaceTarget(const std::string& path);

/// Creates a new temporary file beside target (same folder) with the given mode, opened for writing
/// (O_EXCL, close-on-exec). The descriptor, or -1 with errno set.
int CreateTemporaryBeside(const std::string& target, mode_t mode, std::string* tempPath);

/// True when fileName is one of our temporaries ("<name>.~tmp<pid>-<n>") whose process is no longer
/// running; *targetName (when given) receives "<name>".
bool IsStaleTemporaryName(const std::string& fileName, std::string* targetName = nullptr);

/// Removes the stale temporaries left beside target by earlier writes of it. The number removed.
int RemoveStaleTemporaries(const std::string& target);
/// Removes every stale temporary in a folder (not its subfolders). The number removed.
int RemoveStaleTemporariesIn(const std::string& folder);

/// The error of an input that is no regular file (a FIFO or a device where a file is expected).
constexpr int kNotARegularFile = ENODEV;
/// The error of an input that is a FIFO (it would wait for a writer): "is a FIFO".
constexpr int kIsAFifo = ESPIPE;

/// Plain words for the errno of a failed file operation: "no space left on device", "is a folder",
/// "permission denied", "file too large", ... (lower case, no full stop).
std::string ErrnoWords(int error);

}  // namespace platform
