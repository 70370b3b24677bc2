#pragma once
// The rules of the window search, apart from any display: which windows the list keeps and which
// kept windows a pattern matches.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "common/x11/windowentry.h"

namespace common {

/// Most windows one snapshot keeps.
inline constexpr std::size_t kWindowSnapshotLimit = 1024;
/// Most matches one search returns.
inline constexpr std::size_t kWindowResultLimit = 192;
/// Most characters read of a title or a class name.
inline constexpr std::size_t kWindowTextLimit = 384;

/// False for titles the list never keeps: 3 characters or fewer, and the helper windows
/// "Default IME", "Engine Window", "VDct Notifier Window", "Hidden window for invisible edit",
/// "DgnBarSinkNotifierWindow" and "MSCTFIME UI".
bool IsListedWindowTitle(const std::string& title);

/// Upper case of 8-bit (Latin-1) text: ASCII and the accented Latin-1 letters.
std::string UpperCaseLatin1(const std::string& text);

/// Whether an entry matches. A pattern starting with "!" asks for the whole title (case-insensitive);
/// any other pattern for a part of it (an empty pattern matches every title). A class name, when
/// given, must in addition equal the entry's class exactly.
bool WindowMatches(const WindowEntry& entry, const std::string& pattern,
                   const std::optional<std::string>& className = std::nullopt);

/// The matching entries of a snapshot, in snapshot order, at most `limit` of them.
std::vector<WindowEntry> SearchWindowEntries(const std::vector<WindowEntry>& snapshot,
                                             const std::string& pattern,
                                             const std::optional<std::string>& className,
                                             std::size_t limit = kWindowResultLimit);

}  // namespace common
