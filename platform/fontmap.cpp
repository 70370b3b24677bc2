/*
 * Lowercases ASCII capitals in the face name, matches the whole result against a fixed table and
 * returns the mapped Linux family, or the caller's original spelling when nothing matches.
 */
#include "platform/fontmap.h"

namespace platform {

std::string NativeFontFamily(const std::string& windowsFace) {
  std::string key;
  // Only A to Z are folded, so "MS Shell Dlg 2" becomes "ms shell dlg 2" and matches its own
  // entry, not the shorter "ms shell dlg".
  for (char c : windowsFace) key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  static const struct {
    const char* face;
    const char* family;
  } kMap[] = {
      {"arial", "Liberation Sans"},
      {"helvetica", "Liberation Sans"},
      {"times new roman", "Liberation Serif"},
      {"times", "Liberation Serif"},
      {"courier new", "Liberation Mono"},
      {"courier", "Liberation Mono"},
      {"ms sans serif", "DejaVu Sans"},
      {"microsoft sans serif", "DejaVu Sans"},
      {"ms shell dlg", "DejaVu Sans"},
      {"ms shell dlg 2", "DejaVu Sans"},
      {"tahoma", "DejaVu Sans"},
      {"verdana", "DejaVu Sans"},
  };
  for (const auto& m : kMap)
    if (key == m.face) return m.family;
  return windowsFace;
}

}  // namespace platform
