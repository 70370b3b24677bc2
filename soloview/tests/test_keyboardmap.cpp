/*
 * Checks the keyboard map. KeyboardLayout places 104 key cells in pixels. KeyboardData::Parse
 * reads a fixed-size block of little-endian 32-bit counters. FrequencyText and ForceText turn
 * counts into a text and a colour.
 */
#include <gtest/gtest.h>

#include <map>

#include "soloview/core/keyboardmap.h"

using namespace soloview;

namespace {
// Some key codes appear twice, such as Enter (13) and Shift (16), so nth selects the second
// occurrence. Returns nullptr when there is no match.
const KeyCell* Find(int code, int nth = 0) {
  for (const KeyCell& k : KeyboardLayout())
    if (k.code == code && nth-- == 0) return &k;
  return nullptr;
}
// Stores v as four little-endian bytes at off, the same byte order the sample keyboard file uses.
void Put(std::string& b, size_t off, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[off + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
}  // namespace

TEST(KeyboardLayout, HasTheStandardKeysInPlace) {
  EXPECT_EQ(KeyboardLayout().size(), 104u);
  const KeyCell* esc = Find(27);
  ASSERT_TRUE(esc);
  EXPECT_EQ(esc->x, 4);
  EXPECT_EQ(esc->y, 4);
  const KeyCell* f1 = Find(112);
  EXPECT_EQ(f1->x, 4 + 32 + 2 + 30);
  const KeyCell* quote = Find(222);  // first key of the second row
  EXPECT_EQ(quote->x, 4);
  EXPECT_EQ(quote->y, 4 + 32 + 19);
  const KeyCell* tab = Find(9);
  EXPECT_EQ(tab->y, 4 + 32 + 19 + 32 + 2);
  EXPECT_EQ(tab->width, 50);
  const KeyCell* q = Find(81);
  EXPECT_EQ(q->x, tab->x + 50 + 2);
  const KeyCell* space = Find(32);
  EXPECT_EQ(space->width, 196);
  const KeyCell* plus = Find(107);
  // The keypad plus key is 66 high, two rows of 32 plus the 2 gap, so it reaches into the next
  // row.
  EXPECT_EQ(plus->height, 66);  // reaches into the next row
  const KeyCell* enter2 = Find(13, 1);
  ASSERT_TRUE(enter2);
  EXPECT_EQ(enter2->image, KeyImage::Tall);
  const KeyCell* rshift = Find(16, 1);
  EXPECT_EQ(rshift->width, 96);
}

// The block layout used here: total keys at offset 4, hold sums at 2056 + 4k, timed counts at 3080
// + 4k and press counts at 4104 + 4k for key code k.
TEST(KeyboardData, ParsesTheBlockAndRefusesShortOnes) {
  std::string block(kKeyboardBlockSize, '\0');
  Put(block, 4, 1000);
  Put(block, 2056 + 4 * 65, 3000);
  Put(block, 3080 + 4 * 65, 2);
  Put(block, 4104 + 4 * 65, 45);
  KeyboardData d;
  ASSERT_TRUE(d.Parse(block));
  EXPECT_EQ(d.totalKeys, 1000u);
  EXPECT_EQ(d.holdSum[65], 3000u);
  EXPECT_EQ(d.timed[65], 2u);
  EXPECT_EQ(d.count[65], 45u);
  // A block one byte short is refused, and totalKeys goes back to 0, so a failed parse leaves no
  // old totals behind.
  EXPECT_FALSE(d.Parse(block.substr(0, kKeyboardBlockSize - 1)));
  EXPECT_EQ(d.totalKeys, 0u);
}

TEST(KeyboardValues, FrequencyAndForceTextsAndColours) {
  const common::Color red{255, 0, 0}, blue{32, 32, 192}, dark{64, 64, 64}, grey{128, 128, 128},
      green{64, 160, 64};
  struct F {
    uint32_t count, total;
    const char* text;
    common::Color color;
  } freq[] = {
      {45, 1000, "4.5", red}, {40, 1000, "4.0", red}, {20, 1000, "2.0", blue},
      {10, 1000, "1.0", dark}, {1, 1000, "0.1", dark}, {5, 10000, "<.1", grey}, {5, 0, "<.1", grey},
  };
  // Frequency is count per total as a percentage with one decimal: 45 of 1000 gives 4.5. Anything
  // below 0.1 shows "<.1", including when total is 0.
  for (const F& f : freq) {
    KeyValueText t = FrequencyText(f.count, f.total);
    EXPECT_EQ(t.text, f.text) << f.count << "/" << f.total;
    EXPECT_EQ(t.color, f.color) << f.count << "/" << f.total;
  }
  struct G {
    uint32_t sum, timed;
    const char* text;
    common::Color color;
  } force[] = {
      {3000, 2, "1 sec", red}, {300, 2, "150", green}, {201, 1, "201", red},
      {200, 1, "200", green}, {100, 1, "100", grey}, {0, 0, "---", grey}, {500, 0, "---", grey},
  };
  // Force is sum per timed press: 300 / 2 = 150. The colour turns red just above 200 (201 is red,
  // 200 green), and no timed presses show "---".
  for (const G& g : force) {
    KeyValueText t = ForceText(g.sum, g.timed);
    EXPECT_EQ(t.text, g.text) << g.sum << "/" << g.timed;
    EXPECT_EQ(t.color, g.color) << g.sum << "/" << g.timed;
  }
}
