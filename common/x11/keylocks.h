#pragma once
// The keyboard's lock indicators (Caps Lock, Num Lock, Scroll Lock) as the X server's keyboard
// extension keeps them. The indicators are found by their names, so a keymap that orders its lights
// differently still reads right; a light the keymap does not name reads as off.
#include <optional>

typedef struct _XDisplay Display;

namespace common {

struct KeyLockState {
  bool capsLock = false;
  bool numLock = false;
  bool scrollLock = false;
  friend bool operator==(const KeyLockState&, const KeyLockState&) = default;
};

class KeyLockIndicators {
 public:
  /// Works on the given connection (not owned; it must outlive this object). Looks the three
  /// indicators up once.
  explicit KeyLockIndicators(Display* display);

  /// False when the server has no keyboard extension (every read then gives nullopt).
  bool Available() const { return available_; }
  /// The lights now (one request to the server); nullopt when they cannot be read.
  std::optional<KeyLockState> Read() const;

 private:
  Display* display_;
  bool available_ = false;
  int caps_ = -1, num_ = -1, scroll_ = -1;  // indicator bit numbers; -1 when the keymap has none
};

}  // namespace common
