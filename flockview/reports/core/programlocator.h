#pragma once
// Finding a companion program (Soloview) the way an operator expects: beside the running program
// first, then in the installation folder, then on the PATH.
#include <string>
#include <vector>

namespace flockview {

/// Where a companion program was looked for, and where it was found.
struct ProgramLocation {
  std::string path;                   ///< the executable found; "" when none
  std::vector<std::string> searched;  ///< the places looked at, in order (files or "PATH")
};

/// Looks for the executable `name` (a regular file the user may run): in the folder of
/// `runningProgram` (an installed <prefix>/bin), in `<that folder>/../<name>/` (the build tree, where
/// each program has its own folder), in `installationFolder`, then in each folder of `pathVariable`
/// (a PATH text, folders separated by ':'; empty entries are skipped).
ProgramLocation LocateProgram(const std::string& name, const std::string& runningProgram,
                              const std::string& installationFolder, const std::string& pathVariable);

/// The message for a program that was not found: what was looked for, where, and what to do.
std::string ProgramNotFoundText(const std::string& title, const ProgramLocation& location);

}  // namespace flockview
