/*
 * Checks that Windows font face names map, ignoring case, to installed font families, while an
 * unknown face, a name that is already a native family, or an empty name comes back unchanged.
 */
#include "platform/fontmap.h"

#include <gtest/gtest.h>

TEST(FontMap, WindowsFacesMapToInstalledFamilies) {
  const std::pair<const char*, const char*> cases[] = {
      {"Arial", "Liberation Sans"},         {"ARIAL", "Liberation Sans"},
      {"Times New Roman", "Liberation Serif"}, {"Courier New", "Liberation Mono"},
      {"MS Sans Serif", "DejaVu Sans"},     {"MS Shell Dlg 2", "DejaVu Sans"},
      {"Liberation Sans", "Liberation Sans"}, {"Some Other Face", "Some Other Face"},
      {"", ""},
  };
  for (auto [face, family] : cases) EXPECT_EQ(family, platform::NativeFontFamily(face)) << face;
}
