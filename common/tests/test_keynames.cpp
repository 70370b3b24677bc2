/*
 * Checks that KeyName turns a key code into a long name, or into a shorter label when the second
 * argument is true, and that a code with no name comes back as "UnknownKey(n)" with n in decimal.
 */
#include "common/keynames.h"

#include <gtest/gtest.h>

namespace {

using common::KeyName;

// The rows sit at the edges of each range: first and last digit, letter, numpad key and function
// key, plus unnamed codes just beside named ones (1, 64, 136, 255).
TEST(KeyNames, LongAndShortNames) {
  struct Case {
    unsigned code;
    const char* longName;
    const char* shortName;
  } cases[] = {
      {0, "NoKey", "NoKey"},          {8, "Backspace", "Backspace"},
      {20, "CapsLock", "Caps"},       {27, "Escape", "ESC"},
      {33, "PageUp", "PgUp"},         {34, "PageDown", "PgDn"},
      {37, "LeftArrow", "Left"},      {40, "DownArrow", "Down"},
      {42, "Print", "Print"},         {44, "PrintScreen", "Print"},
      {48, "0", "0"},                 {57, "9", "9"},
      {65, "A", "A"},                 {90, "Z", "Z"},
      {91, "Menu(L)", "Menu(L)"},     {93, "RtClickKey", "RtClk"},
      {96, "Numpad-0", "0"},          {105, "Numpad-9", "9"},
      {106, "Multiply", "*"},         {111, "Divide", "/"},
      {112, "F1", "F1"},              {135, "F24", "F24"},
      {144, "NumLock", "NumLk"},      {145, "ScrollLock", "Scroll"},
      {189, "Dash", "-"},             {190, "Period", "."},
      {220, "\\", "\\"},              {222, "'", "'"},
      {1, "UnknownKey(1)", "UnknownKey(1)"},
      {64, "UnknownKey(64)", "UnknownKey(64)"},
      {136, "UnknownKey(136)", "UnknownKey(136)"},
      {255, "UnknownKey(255)", "UnknownKey(255)"},
  };
  for (const Case& c : cases) {
    // The code is streamed into the failure message, so a failing row names its own code.
    EXPECT_EQ(KeyName(c.code, false), c.longName) << c.code;
    EXPECT_EQ(KeyName(c.code, true), c.shortName) << c.code;
  }
}

TEST(KeyNames, OnlyTheLowEightBitsCount) {
  // Bits above the low eight are dropped: 0x170 keeps 0x70 = 112, which the table maps to "F1",
  // and 0x1FF keeps 255, which has no name.
  EXPECT_EQ(KeyName(0x170), "F1");
  EXPECT_EQ(KeyName(0x1FF), "UnknownKey(255)");
}

}  // namespace
