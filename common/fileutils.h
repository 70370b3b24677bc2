#pragma once
// The file layer shared by every program: the logged open (a table of open files and a readable
// diagnosis of the last open), file and folder queries, folder creation and removal, copying, moving
// and deleting, the writable-folder test, the shared data folder and drive lookup.
//
// Paths are native ("/" separated). Helpers that split or join paths also accept "\" as a separator
// (paths from files written on Windows); use platform::ToNativePath on such paths first when they may
// carry a drive letter. Error numbers are errno values (0 = success). Every function may be called from
// any thread: the open-file table is shared and guarded; the last open text and error and the
// writable-test report are kept per thread (each thread reads those of its own calls).
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/specialfolders.h"

namespace common {

// ---- Logged open ----

/// Number of open files the table records; further opens succeed but are not recorded.
constexpr int kOpenFileSlots = 32;

/// Opens a file like fopen (a "t" in the mode is accepted and ignored); a folder never opens (EISDIR,
/// whatever the mode). Records the file and its path in the open-file table and sets the calling
/// thread's last open text and error. When the open fails, the text explains why; failures other than
/// a missing file opened with "rt" are also written to the current user's "Software\\Tenvora\\Status"
/// value OpenErrResult for the support staff: at once on the main thread; a failure on another thread
/// is kept and written by the main thread (its next logged open, or FlushOpenFailureNote), so no
/// worker thread writes settings. Null on failure or for an empty path. The caller owns the file and
/// closes it with LoggedClose.
FILE* LoggedOpen(const std::string& path, const char* mode);

/// The outcome of one logged open: errno (0 after success) and "Open successful" or the diagnosis.
struct OpenDiagnosis {
  int error = 0;
  std::string text;
};
/// LoggedOpen that also returns its diagnosis (when diagnosis is not null).
FILE* LoggedOpen(const std::string& path, const char* mode, OpenDiagnosis* diagnosis);
/// Writes a failure note kept from another thread to the registry (main thread only; see LoggedOpen).
void FlushOpenFailureNote();
/// Removes the file from the table (when recorded) and closes it. Null is ignored.
void LoggedClose(FILE* file);
/// "Open successful" or the diagnosis of the last failed open (of the calling thread).
const std::string& LastOpenText();
/// errno of the calling thread's last logged open (0 after success).
int LastOpenError();
/// Every recorded file's path between single quotes followed by a space; "<No open files>" when none.
std::string OpenFilesList();

// ---- Queries ----

bool FileExists(const std::string& path);
/// True when folder + "/" + name exists ("\" in the folder and the name is read as "/"; no separator
/// is added when the name starts with one).
bool FileExistsInFolder(const std::string& folder, const std::string& name);
/// True when a logged open for reading succeeds (the file is closed again).
bool IsReadable(const std::string& path);
bool IsFolder(const std::string& path);
/// Size in bytes; 0 with *failed = true when the file cannot be queried.
int64_t FileSize(const std::string& path, bool* failed = nullptr);

// ---- Changes ----

/// Creates the folder and its missing parents. 0 on success or when the folder exists or the path is
/// shorter than 3 characters; 1 for an empty path; else errno.
int CreateFolder(const std::string& path);
/// Removes a folder with everything in it (symbolic links are removed, not followed). 0 on success or
/// when it does not exist; EINVAL for an empty path or the file-system root; else errno.
int RemoveFolderTree(const std::string& path);
/// Deletes a file when it exists; clearReadOnly first makes it writable. Errors are ignored.
void DeleteFile(const std::string& path, bool clearReadOnly = false);
/// Moves a file, replacing the target (across file systems by copying). True on FAILURE; the target
/// stays as it was when the move fails.
bool MoveFile(const std::string& from, const std::string& to);
/// Copies a file; with overwrite, an existing target is replaced through a temporary file in its
/// folder (flushed, then renamed); without, an existing target gives EEXIST. 0 or errno.
int CopyFile(const std::string& from, const std::string& to, bool overwrite);
/// Copies every regular file of a folder whose name matches the shell pattern ("*.*" or empty: every
/// file) into another folder (created when missing), overwriting. The bitwise OR of the error numbers.
int CopyFolderFiles(const std::string& fromFolder, const std::string& toFolder,
                    const std::string& pattern);

/// Replacing a file safely: OpenReplacement creates a temporary file beside path (mode of the existing
/// file, else 0666 less the umask), recorded in the open-file table; CommitReplacement flushes it to
/// disk, closes it and renames it over path (0 or errno; the temporary file is removed on failure);
/// AbandonReplacement closes and removes it. Null from OpenReplacement sets *error to errno. Like a
/// logged open it sets the last open text and error; a failure is noted for path with openMode
/// ("wb" when null) as the mode shown.
/// A symbolic link is followed: the file it names is replaced (the temporary file sits in that file's
/// folder) and the link stays. A device or FIFO is opened and written as it is (*tempPath is then
/// empty; Commit only flushes and closes). A folder is refused (EISDIR). Temporaries of earlier writes
/// of the same file whose process is gone (killed mid-write) are removed first.
FILE* OpenReplacement(const std::string& path, std::string* tempPath, int* error = nullptr,
                      const char* openMode = nullptr);
int CommitReplacement(FILE* file, const std::string& tempPath, const std::string& path);
void AbandonReplacement(FILE* file, const std::string& tempPath);
/// Writes bytes to path through OpenReplacement / CommitReplacement. 0 or errno.
int WriteFileReplacing(const std::string& path, const std::string& bytes);

// ---- Path text ----

/// The part after the last "/" or "\" (the whole text when there is none).
std::string FileNameOfPath(const std::string& path);
/// The part before the last "/" or "\", with "\" turned into "/"; empty when there is no separator.
std::string FolderOfPath(const std::string& path);

// ---- Folders of the machine ----

/// The special folder's path (created when missing); empty when it cannot be had.
std::string SpecialFolderPath(platform::SpecialFolder folder);

/// A drive the programs can search: a drive letter of the drive table (machine hive,
/// platform::kDriveTableKey) or a mounted volume with a label.
struct DriveVolume {
  char letter = 0;     ///< 'A'..'Z', or 0 for a labelled volume without a drive letter
  std::string root;    ///< native folder the drive stands for
  std::string label;   ///< volume label ("" when unknown)
};
/// The drives known now: the drive table's letters in order, then the labelled mounted volumes that
/// are not already listed. byLabelDir and mountsFile are for tests.
std::vector<DriveVolume> KnownDrives(const std::string& byLabelDir = "/dev/disk/by-label",
                                     const std::string& mountsFile = "/proc/self/mounts");
/// The native path of relativePath ("\" read as "/") on the first drive, from firstLetter (upper-cased)
/// up to 'Z' and then the volumes without a letter, whose label starts with labelPrefix
/// (case-insensitive; any label when empty) and on which that path exists. Empty when none.
std::string FindDrive(const std::string& relativePath, const std::string& labelPrefix,
                      char firstLetter, const std::vector<DriveVolume>& drives);
std::string FindDrive(const std::string& relativePath, const std::string& labelPrefix = "",
                      char firstLetter = 'C');

// ---- Writable test and the programs' folders ----

/// Test name that makes the writable test use a per-user file name (user + "_iswr_tst_.txt").
extern const char* const kSharedWritableTestName;

/// Whether a file can be written in the folder (created when missing): opens folder/testName for
/// appending when it exists (it is left in place), else creates it and removes it again.
bool WritableTest(const std::string& folder, const std::string& testName);
/// The writable test on the folder and name of a file path; false when the path has no separator.
bool WritableTestForFile(const std::string& filePath);
/// The lines the calling thread's last writable test wrote, for diagnostics.
const std::string& WritableTestReport();

/// The folder that all users of the machine can write: "<folder>/Tenvora" under the first writable of
/// the common documents, the common application data and the user's application data folders, else
/// the native form of "c:\\Program Files\\Tenvora\\Data". Created when missing.
std::string SharedDataFolder();
/// The user's application data folder + "/Tenvora" (created when missing).
std::string UserFolder();

}  // namespace common
