/*
 * Builds the window list by querying the X server. TopLevelWindows picks the window ids; ReadEntry
 * reads each window's pid, class and title under one error trap; and TakeSnapshot keeps entries
 * that pass IsListedWindowTitle, up to kWindowSnapshotLimit. FindWindows searches a fresh snapshot
 * and stores copies of the matches in results_. Those copies replace the previous results, so a
 * pointer from Results() is valid only until the next search.
 */
#include "common/x11/windowlist.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "common/x11/x11connection.h"

namespace common {
namespace {

// Raw contents of a window property: its type, format and items (bytes for format 8).
struct Property {
  // Stays None when the property is missing.
  Atom type = None;
  int format = 0;
  std::string bytes;           // format 8
  std::vector<unsigned long> items;  // format 32 (Xlib hands them over as longs)
};

// Reads a whole property. False when the request failed (the window is gone); a missing property
// is a success with type None.
bool ReadProperty(Display* display, Window window, Atom property, Property* out) {
  *out = Property{};
  // Measured in 32-bit units, as XGetWindowProperty expects.
  long offset = 0;
  for (;;) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    // Asks for up to 4096 units (16384 bytes) per piece and appends piece after piece.
    if (XGetWindowProperty(display, window, property, offset, 4096, False, AnyPropertyType, &type,
                           &format, &count, &remaining, &data) != Success) {
      return false;
    }
    if (type == None) {
      if (data) XFree(data);
      return true;
    }
    out->type = type;
    out->format = format;
    if (format == 8) {
      out->bytes.append(reinterpret_cast<const char*>(data), count);
      // Four 8-bit items make one unit: a full piece of 16384 bytes advances the offset by 4096.
      offset += static_cast<long>(count / 4);
    } else if (format == 32) {
      const unsigned long* longs = reinterpret_cast<const unsigned long*>(data);
      out->items.insert(out->items.end(), longs, longs + count);
      offset += static_cast<long>(count);
    } else {
      // Format 16: two items make one unit.
      offset += static_cast<long>(count / 2);
    }
    if (data) XFree(data);
    // Offsets count 32-bit units; every piece but the last fills the whole 4096 units asked for.
    if (remaining == 0 || count == 0) return true;
  }
}

// UTF-8 to 8-bit text: code points up to U+00FF keep their byte, others become '?'. A malformed
// sequence gives one '?' for its first byte.
std::string Utf8ToLatin1(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const unsigned char lead = static_cast<unsigned char>(utf8[i]);
    std::size_t extra = 0;
    unsigned long code = lead;
    // A lead byte from 0xC0 to 0xDF starts a two-byte sequence and keeps its low 5 bits. For "é"
    // (C3 A9), code starts at 0x03 and becomes (0x03 << 6) | 0x29 = 0xE9, which is kept as byte
    // 0xE9.
    if (lead >= 0xC0 && lead < 0xE0) {
      extra = 1, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead < 0xF0) {
      extra = 2, code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead < 0xF8) {
      extra = 3, code = lead & 0x07;
    } else if (lead >= 0x80) {
      out.push_back('?');
      ++i;
      continue;
    }
    // False when the sequence would run past the end of the text; plain ASCII (extra 0) always
    // passes.
    bool whole = i + extra < utf8.size();
    for (std::size_t k = 1; whole && k <= extra; ++k) {
      const unsigned char next = static_cast<unsigned char>(utf8[i + k]);
      whole = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3F);
    }
    if (!whole) {
      out.push_back('?');
      // Only the lead byte is consumed, so each following byte is decoded again on its own.
      ++i;
      continue;
    }
    // "€" (E2 82 AC) decodes to 0x20AC, which is above 0xFF, so it becomes '?'.
    out.push_back(code <= 0xFF ? static_cast<char>(code) : '?');
    i += extra + 1;
  }
  return out;
}

// Cuts at the first NUL, then to kWindowTextLimit bytes: a 500-byte title keeps its first 384.
std::string Limited(std::string text) {
  std::size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  if (text.size() > kWindowTextLimit) text.resize(kWindowTextLimit);
  return text;
}

}  // namespace

WindowList::WindowList(Display* display) : display_(display) {}

std::vector<unsigned long> WindowList::TopLevelWindows() {
  std::vector<unsigned long> windows;
  Window root = DefaultRootWindow(display_);
  Property clients;
  Atom clientList = XInternAtom(display_, "_NET_CLIENT_LIST", False);
  // The client list is used only when it holds window ids in format 32; a missing list has type
  // None and falls through to the tree query.
  if (ReadProperty(display_, root, clientList, &clients) && clients.type == XA_WINDOW &&
      clients.format == 32) {
    windows.assign(clients.items.begin(), clients.items.end());
    return windows;
  }
  Window rootReturn = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display_, root, &rootReturn, &parent, &children, &count) && children) {
    windows.assign(children, children + count);
  }
  // When the query fails, children stays null and the list is empty.
  if (children) XFree(children);
  return windows;
}

bool WindowList::ReadEntry(unsigned long window, WindowEntry* entry) {
  Atom netWmName = XInternAtom(display_, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
  Atom netWmPid = XInternAtom(display_, "_NET_WM_PID", False);

  // The window may vanish between listing and reading; the trap collects the resulting errors from
  // every read below.
  X11ErrorTrap trap(display_);
  *entry = WindowEntry{};
  entry->window = window;

  Property pid;
  // Checking after the first read rejects a vanished window before the other reads run.
  if (!ReadProperty(display_, window, netWmPid, &pid) || trap.Check() != 0) return false;
  if (pid.type == XA_CARDINAL && pid.format == 32 && !pid.items.empty()) {
    // Only the first item is used, narrowed to 32 bits.
    entry->processId = static_cast<std::uint32_t>(pid.items[0]);
  }

  Property wmClass;
  if (!ReadProperty(display_, window, XA_WM_CLASS, &wmClass)) return false;
  if (wmClass.format == 8) {
    // "instance\0class\0": the class is the second string.
    std::size_t nul = wmClass.bytes.find('\0');
    // The class is the text after the first NUL; Limited drops its trailing NUL. Without a NUL,
    // className stays empty.
    if (nul != std::string::npos) entry->className = Limited(wmClass.bytes.substr(nul + 1));
  }

  Property name;
  if (!ReadProperty(display_, window, netWmName, &name)) return false;
  // _NET_WM_NAME counts only when it is UTF8_STRING. Otherwise WM_NAME is read and taken as 8-bit
  // text, unless it too is typed UTF8_STRING.
  if (name.type == utf8 && name.format == 8) {
    entry->title = Limited(Utf8ToLatin1(name.bytes));
  } else {
    if (!ReadProperty(display_, window, XA_WM_NAME, &name)) return false;
    if (name.format == 8) {
      entry->title = Limited(name.type == utf8 ? Utf8ToLatin1(name.bytes) : name.bytes);
    }
  }
  // Catches errors from the reads after the first check.
  return trap.Check() == 0;
}

std::vector<WindowEntry> WindowList::TakeSnapshot() {
  std::vector<WindowEntry> snapshot;
  for (unsigned long window : TopLevelWindows()) {
    WindowEntry entry;
    if (!ReadEntry(window, &entry)) continue;
    if (!IsListedWindowTitle(entry.title)) continue;
    snapshot.push_back(std::move(entry));
    // The cap counts kept windows only, after filtering.
    if (snapshot.size() >= kWindowSnapshotLimit) break;
  }
  return snapshot;
}

std::size_t WindowList::FindWindows(const std::string& pattern,
                                    const std::optional<std::string>& className) {
  // The snapshot is dropped after the search, and the previous results are replaced.
  results_ = SearchWindowEntries(TakeSnapshot(), pattern, className, kWindowResultLimit);
  return results_.size();
}

}  // namespace common
