#pragma once
// Names of the keyboard's virtual-key codes, long ("PageUp") or short ("PgUp").
#include <string>

namespace common {

/// The name of a virtual-key code (only its low 8 bits count); "UnknownKey(<code>)" for codes
/// without a name.
std::string KeyName(unsigned code, bool shortNames = false);

}  // namespace common
