/*
 * Looks up each lock light's bit once, by name, through the X keyboard extension, then asks the
 * server for its whole indicator mask on every Read and tests those bits. A light that has no bit
 * reads as off.
 */
#include "common/x11/keylocks.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace common {

namespace {

// The bit of the named indicator in the indicator state, or -1.
int IndicatorBit(Display* display, const char* name) {
  const Atom atom = XInternAtom(display, name, True);
  if (atom == None) return -1;
  int index = -1;
  Bool on = False;
  if (!XkbGetNamedIndicator(display, atom, &index, &on, nullptr, nullptr)) return -1;
  // The indicator state is a 32-bit mask, so an index outside 0..31 is treated as missing;
  // shifting 1u by 32 or more would be undefined.
  return index >= 0 && index < 32 ? index : -1;
}

}  // namespace

KeyLockIndicators::KeyLockIndicators(Display* display) : display_(display) {
  if (!display_) return;
  // major and minor go in as the version this client was built against, and the server answers
  // through the same variables.
  int opcode = 0, event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
  available_ = XkbQueryExtension(display_, &opcode, &event, &error, &major, &minor);
  if (!available_) return;
  caps_ = IndicatorBit(display_, "Caps Lock");
  num_ = IndicatorBit(display_, "Num Lock");
  scroll_ = IndicatorBit(display_, "Scroll Lock");
}

std::optional<KeyLockState> KeyLockIndicators::Read() const {
  if (!available_) return std::nullopt;
  unsigned int lights = 0;
  if (XkbGetIndicatorState(display_, XkbUseCoreKbd, &lights) != Success) return std::nullopt;
  // A bit of -1 is tested as off rather than shifted.
  auto lit = [lights](int bit) { return bit >= 0 && (lights & (1u << bit)) != 0; };
  KeyLockState state;
  state.capsLock = lit(caps_);
  state.numLock = lit(num_);
  state.scrollLock = lit(scroll_);
  return state;
}

}  // namespace common
