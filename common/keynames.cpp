/*
 * Turns a virtual-key code into a display name. Digits, letters, the numeric keypad and the
 * function keys are computed from code ranges, and every other code is looked up in a fixed table
 * that may carry a short name beside the long one.
 */
#include "common/keynames.h"

namespace common {

namespace {
struct Named {
  unsigned code;
  const char* longName;
  const char* shortName;  // null: same as the long name
};

constexpr Named kNames[] = {
    {0, "NoKey", nullptr},          {3, "Break", nullptr},
    {8, "Backspace", nullptr},      {9, "Tab", nullptr},
    {12, "Clear", nullptr},         {13, "Enter", nullptr},
    {16, "Shift", nullptr},         {17, "Ctrl", nullptr},
    {18, "Alt", nullptr},           {19, "Pause", nullptr},
    {20, "CapsLock", "Caps"},       {27, "Escape", "ESC"},
    {32, "Space", nullptr},         {33, "PageUp", "PgUp"},
    {34, "PageDown", "PgDn"},       {35, "End", nullptr},
    {36, "Home", nullptr},          {37, "LeftArrow", "Left"},
    {38, "UpArrow", "Up"},          {39, "RightArrow", "Right"},
    {40, "DownArrow", "Down"},      {41, "Select", nullptr},
    {42, "Print", nullptr},         {43, "Execute", nullptr},
    {44, "PrintScreen", "Print"},   {45, "Insert", nullptr},
    {46, "Delete", nullptr},        {47, "Help", nullptr},
    {91, "Menu(L)", nullptr},       {92, "Win", nullptr},
    {93, "RtClickKey", "RtClk"},    {106, "Multiply", "*"},
    {107, "Add", "+"},              {108, "Separator", nullptr},
    {109, "Subtract", "-"},         {110, "Decimal", "."},
    {111, "Divide", "/"},           {144, "NumLock", "NumLk"},
    {145, "ScrollLock", "Scroll"},  {186, ";", nullptr},
    {187, "=", nullptr},            {188, ",", nullptr},
    {189, "Dash", "-"},             {190, "Period", "."},
    {191, "/", nullptr},            {192, "`", nullptr},
    {219, "[", nullptr},            {220, "\\", nullptr},
    {221, "]", nullptr},            {222, "'", nullptr},
};
}  // namespace

std::string KeyName(unsigned code, bool shortNames) {
  // Only the low byte counts, so 0x141 names the same key as 0x41.
  code &= 0xFF;
  // Codes 48..57 and 65..90 name themselves: the code cast to char is the digit or the capital
  // letter.
  if ((code >= 48 && code <= 57) || (code >= 65 && code <= 90))
    return std::string(1, static_cast<char>(code));
  if (code >= 96 && code <= 105)
    return (shortNames ? "" : "Numpad-") + std::to_string(code - 96);
  // 112 gives "F1" and 135 gives "F24".
  if (code >= 112 && code <= 135) return "F" + std::to_string(code - 111);
  for (const Named& n : kNames)
    if (n.code == code) return (shortNames && n.shortName) ? n.shortName : n.longName;
  return "UnknownKey(" + std::to_string(code) + ")";
}

}  // namespace common
