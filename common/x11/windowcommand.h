#pragma once
// Commands for another program's window, and bringing that window forward.
//
// A command is a ClientMessage event sent straight to the target window with an empty event
// mask, so the X server hands it to the client that created the window:
//
//   type          ClientMessage
//   window        the target window
//   message_type  the atom "_TENVORA_COMMAND"
//   format        32
//   data.l[0]     command identifier (the menu command the window should run, e.g. 32825)
//   data.l[1]     argument (0 unless the command says otherwise)
//   data.l[2..4]  0
//
// A program that accepts commands watches for ClientMessage events of that atom on its main
// window and runs data.l[0] as if it had been chosen from its menu.
//
// Bringing forward asks the window manager through the EWMH request _NET_ACTIVE_WINDOW (a
// ClientMessage to the root window: data.l[0] = 1 (request from an application), data.l[1] = the
// time, data.l[2] = 0) and also raises the window, for desktops without such a manager.
#include <string>

typedef struct _XDisplay Display;

namespace common {

/// Name of the atom that marks a command message.
inline constexpr const char* kWindowCommandAtom = "_TENVORA_COMMAND";

/// Asks for the window to be activated and raised. Empty on success, else why not.
std::string BringWindowForward(Display* display, unsigned long window);

/// Sends the command message to the window and flushes it. Empty on success, else why not
/// (the window no longer exists).
std::string PostWindowCommand(Display* display, unsigned long window, long command,
                              long argument = 0);

}  // namespace common
