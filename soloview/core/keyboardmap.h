#pragma once
// The keyboard maps: the 104-key layout in image pixels, the keyboard data block read from the
// ".kuf" file, and the text and colour written on each key of the frequency and force maps.
#include <cstdint>
#include <string>
#include <vector>

#include "common/canvas.h"

namespace soloview {

/// Size of the keyboard data block in bytes; a shorter file counts as absent.
constexpr size_t kKeyboardBlockSize = 5132;

/// Key cap images by size in pixels.
enum class KeyImage { Standard, Double, Enter, LongShift, Wide, Tall, Modifier, Space };
/// Width and height in pixels of a key image.
int KeyImageWidth(KeyImage image);
int KeyImageHeight(KeyImage image);

/// A key of the layout with its position and size in image pixels (after layout).
struct KeyCell {
  int code = 0;  ///< virtual-key code
  KeyImage image = KeyImage::Standard;
  int x = 0, y = 0, width = 32, height = 32;
};

/// The standard 104-key layout in six rows, laid out (2 pixels between keys, rows 32 + extra
/// pixels apart, everything moved 4 pixels right and down), in drawing order.
const std::vector<KeyCell>& KeyboardLayout();

/// The parts of the keyboard block the maps read.
struct KeyboardData {
  uint32_t totalKeys = 0;       ///< offset 4
  uint32_t holdSum[256] = {};   ///< offset 2056: hold time sums in ms
  uint32_t timed[256] = {};     ///< offset 3080: timed keystrokes
  uint32_t count[256] = {};     ///< offset 4104: keystrokes

  /// Reads the fields from a block; false (and zeroed) when the block is shorter than 5132 bytes.
  bool Parse(const std::string& block);
};

/// The value written on a key and its colour.
struct KeyValueText {
  std::string text;
  common::Color color;
};

/// Frequency map: count × 1000 ÷ total in tenths of a percent, "%.1f"; "<.1" when it shows 0.
KeyValueText FrequencyText(uint32_t count, uint32_t total);
/// Force map: average hold time in ms ("%d"), whole seconds with " sec" from 1000 ms; "---" when 0.
KeyValueText ForceText(uint32_t holdSum, uint32_t timed);

}  // namespace soloview
