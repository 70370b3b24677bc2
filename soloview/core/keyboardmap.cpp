/*
 * Builds the fixed keyboard layout from a compact list of key specs, reads the keyboard data block
 * as little-endian 32-bit fields, and formats the value and colour written on each key. Specs
 * lists the keys in drawing order with per-key gaps and row breaks. BuildLayout turns that list
 * into pixel positions, and KeyboardLayout builds it once into a function-local static. Parse
 * zeroes the object first, so its counts are all zero unless a full-sized block was read.
 */
#include "soloview/core/keyboardmap.h"

#include <cstdio>
#include <cstring>

namespace soloview {

int KeyImageWidth(KeyImage image) {
  switch (image) {
    case KeyImage::Standard: return 32;
    case KeyImage::Double: return 64;
    case KeyImage::Enter: return 72;
    case KeyImage::LongShift: return 96;
    case KeyImage::Wide: return 50;
    case KeyImage::Tall: return 32;
    case KeyImage::Modifier: return 40;
    case KeyImage::Space: return 196;
  }
  // Width for a value outside the enumerators.
  return 32;
}

int KeyImageHeight(KeyImage image) { return image == KeyImage::Tall ? 66 : 32; }

namespace {

struct Spec {
  int code;
  KeyImage image;
  // Gap is added on top of the fixed 2-pixel spacing between keys.
  int gap;       ///< pixels of space before the key
  int newRow;    ///< -1: same row; else extra pixels between the rows
};

std::vector<Spec> Specs() {
  using K = KeyImage;
  std::vector<Spec> s;
  // key continues the current row; row starts a new one with the given extra spacing.
  auto key = [&](int code, K image = K::Standard, int gap = 0) { s.push_back({code, image, gap, -1}); };
  auto row = [&](int extra, int code, K image = K::Standard) { s.push_back({code, image, 0, extra}); };
  auto run = [&](int from, int to, int gap = 0) {
    // Only the first key of a run gets the gap, e.g. run(112, 115, 30) spaces 112 by 30 and packs
    // 113 to 115 tight.
    for (int c = from; c <= to; ++c) key(c, K::Standard, c == from ? gap : 0);
  };
  // Row 1: Escape, function keys, Print Screen / Scroll Lock / Pause.
  s.push_back({27, K::Standard, 0, 0});
  run(112, 115, 30);
  run(116, 119, 19);
  run(120, 123, 19);
  key(44, K::Standard, 19);
  key(145);
  key(19);
  // Row 2: digits.
  row(19, 222);
  run(49, 57);
  key(48);
  key(189);
  key(187);
  key(8, K::Double, 4);
  key(45, K::Standard, 19);
  key(36);
  key(33);
  key(144, K::Standard, 19);
  key(111);
  key(106);
  key(109);
  // Row 3: Tab, QWERTY row.
  row(2, 9, K::Wide);
  for (int c : {81, 87, 69, 82, 84, 89, 85, 73, 79, 80, 219, 221}) key(c);
  key(220, K::Wide);
  key(46, K::Standard, 19);
  key(35);
  key(34);
  key(103, K::Standard, 19);
  key(104);
  key(105);
  key(107, K::Tall);
  // Row 4: Caps Lock, home row.
  row(2, 20, K::Wide);
  key(65, K::Standard, 6);
  for (int c : {83, 68, 70, 71, 72, 74, 75, 76, 186, 222}) key(c);
  key(13, K::Enter, 6);
  key(100, K::Standard, 140);
  key(101);
  key(102);
  // Row 5: Shift row.
  row(2, 16, K::Enter);
  for (int c : {90, 88, 67, 86, 66, 78, 77, 188, 190, 191}) key(c);
  key(16, K::LongShift);
  key(38, K::Standard, 53);
  key(97, K::Standard, 53);
  key(98);
  key(99);
  key(13, K::Tall);
  // Row 6: bottom row.
  row(2, 17, K::Wide);
  key(91, K::Modifier);
  key(18, K::Modifier);
  key(32, K::Space);
  key(18, K::Modifier);
  key(92, K::Modifier);
  key(93, K::Modifier);
  key(17, K::Wide);
  key(37, K::Standard, 19);
  key(40);
  key(39);
  key(96, K::Double, 19);
  key(110);
  return s;
}

std::vector<KeyCell> BuildLayout() {
  std::vector<KeyCell> cells;
  // x is the right edge of the previous key, y is the top of the current row.
  int x = 0, y = 0, rowHeight = 32;
  bool first = true;
  for (const Spec& s : Specs()) {
    KeyCell c;
    c.code = s.code;
    c.image = s.image;
    c.width = KeyImageWidth(s.image);
    c.height = KeyImageHeight(s.image);
    if (first) {
      x = 0;
      y = 0;
      rowHeight = c.height;
      first = false;
    } else if (s.newRow >= 0) {
      // The row's height is taken from its first key only, so a Tall key later in the row does not
      // push the next row down. Example: row 1 is 32 high and row 2 adds 19, so row 2 starts at y
      // = 51 (drawn at 55).
      y += rowHeight + s.newRow;
      x = 0;
      rowHeight = c.height;
    } else {
      // Example: after the first key x is 32; a gap of 30 gives x = 64, drawn at 68.
      x += 2 + s.gap;
    }
    c.x = x + 4;
    c.y = y + 4;
    cells.push_back(c);
    x += c.width;
  }
  return cells;
}

uint32_t ReadU32(const std::string& b, size_t off) {
  uint32_t v = 0;
  // Byte off + 3 is shifted in first, so byte off ends up lowest: little-endian.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[off + i]);
  return v;
}

}  // namespace

const std::vector<KeyCell>& KeyboardLayout() {
  static const std::vector<KeyCell> layout = BuildLayout();
  return layout;
}

bool KeyboardData::Parse(const std::string& block) {
  *this = KeyboardData{};
  // A short block leaves the object zeroed and reports failure.
  if (block.size() < kKeyboardBlockSize) return false;
  totalKeys = ReadU32(block, 4);
  for (int k = 0; k < 256; ++k) {
    holdSum[k] = ReadU32(block, 2056 + 4 * k);
    timed[k] = ReadU32(block, 3080 + 4 * k);
    count[k] = ReadU32(block, 4104 + 4 * k);
  }
  return true;
}

KeyValueText FrequencyText(uint32_t count, uint32_t total) {
  // Tenths of a percent, truncated, with 64-bit arithmetic so count × 1000 cannot overflow.
  // Example: 37 of 1000 gives v = 37, shown "3.7" in blue; 1 of 2000 gives v = 0, shown "<.1".
  uint64_t v = total == 0 ? 0 : static_cast<uint64_t>(count) * 1000 / total;
  double shown = v / 10.0;
  KeyValueText out;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", shown);
  out.text = v == 0 ? "<.1" : buf;
  if (shown >= 4)
    out.color = {255, 0, 0};
  else if (shown > 1)
    out.color = {32, 32, 192};
  else if (shown >= 0.1)
    out.color = {64, 64, 64};
  else
    out.color = {128, 128, 128};
  return out;
}

KeyValueText ForceText(uint32_t holdSum, uint32_t timed) {
  // Average hold time in ms, truncated; no timed keystrokes gives 0.
  uint32_t v = timed == 0 ? 0 : holdSum / timed;
  KeyValueText out;
  char buf[32];
  if (v == 0) {
    out.text = "---";
  } else if (v < 1000) {
    std::snprintf(buf, sizeof buf, "%u", v);
    out.text = buf;
  } else {
    // Whole seconds only: 1500 ms shows "1 sec".
    std::snprintf(buf, sizeof buf, "%u %s", v / 1000, "sec");
    out.text = buf;
  }
  // Red above 200 ms; 101 to 200 green; 100 or less grey (300 ÷ 3 = 100 is grey).
  if (v >= 1000 || v > 200)
    out.color = {255, 0, 0};
  else if (v > 100)
    out.color = {64, 160, 64};
  else
    out.color = {128, 128, 128};
  return out;
}

}  // namespace soloview
