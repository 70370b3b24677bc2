#pragma once
// Where an installed copy of the suite keeps its shared files.
#include <string>

namespace common {

/// The folder of the running program (from /proc/self/exe); empty when it cannot be read.
std::string ProgramFolder();

/// The root of the help pages (no trailing "/"), the first of these that holds "index.htm" in its
/// "Flockview" or "Soloview" folder:
///   $TENVORA_HELP_DIR (a development tree's help/ folder),
///   <program folder>/../share/tenvora/help (an installed copy: make install, the package; the
///   build tree holds the same layout, build/share/tenvora/help),
///   <program files>/Tenvora/Help (the layout of the original installation),
/// else empty: the programs then fall back to the maker's web pages.
std::string HelpRoot();
/// The same for a program in programFolder (HelpRoot passes ProgramFolder()).
std::string HelpRootFor(const std::string& programFolder);
/// A page below the help root ("Flockview/index.htm") when it is there; empty otherwise.
std::string LocalHelpPage(const std::string& page);

}  // namespace common
