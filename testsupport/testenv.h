#pragma once
#include <string>

namespace testsupport {

/// Gives the test process a private world: a fresh temporary folder that becomes HOME, the XDG
/// folders, TENVORA_REGISTRY_DIR (user.reg, machine.reg) and TENVORA_FOLDERS_ROOT. Called by the test
/// mains before any test runs; the folder is removed at exit unless TENVORA_KEEP_TEST_DIR is set.
void SetUpPrivateEnvironment();

/// The private folder made by SetUpPrivateEnvironment().
const std::string& PrivateRoot();

/// A fresh, empty folder below the private root (unique per call).
std::string MakeTempDir(const std::string& hint = "t");

/// Writes bytes to a file, creating parent folders. Returns false on failure.
bool WriteFile(const std::string& path, const std::string& bytes);

/// Reads a whole file; empty when it cannot be read.
std::string ReadFile(const std::string& path);

}  // namespace testsupport
