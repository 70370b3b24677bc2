/*
 * Draws a keyboard map onto a canvas: a framed title area, then every key of the layout as a
 * two-rectangle cap with its short name and frequency or force value. Layout pixels are scaled by
 * 7/3 into page units and moved below the title. P and R turn a downward distance d into a
 * negative y, so the page's top sits at y = 0.
 */
#include "soloview/core/mappainter.h"

#include "common/keynames.h"
#include "soloview/core/drawstyle.h"

namespace soloview {

PageRect KeyRect(const KeyCell& k) {
  // Example: a key at x = 68, y = 4, 32 wide maps to left 168, top 109, width 74 (integer
  // division).
  return PageRect{k.x * 7 / 3 + 10, k.y * 7 / 3 + 100, k.width * 7 / 3, k.height * 7 / 3};
}

void DrawKeyboardMap(common::Canvas& c, const CKbd& map, const KeyboardData& data) {
  auto P = [&](int x, int d) { return common::Point{map.rect.left + x, -(map.rect.top + d)}; };
  auto R = [&](int x, int d, int w, int h) {
    common::Point a = P(x, d), b = P(x + w, d + h);
    return common::Rect{a.x, a.y, b.x, b.y};
  };
  c.SetTextBackground(std::nullopt);
  c.SetBrush(common::Brush::Hollow());
  c.SetPen(common::Pen{colors::kBorder, 2, common::PenStyle::Solid});
  c.Rectangle(R(0, 0, map.rect.width, map.rect.height));
  c.SetFont(FontF1());
  c.SetTextColor(colors::kTitle);
  c.Text(P(25, 10), map.title);
  c.SetFont(FontF2());
  c.SetTextColor({0, 0, 0});
  c.Text(P(map.rect.width - 25, 10), map.subtitle, common::HAlign::Right);

  for (const KeyCell& key : KeyboardLayout()) {
    PageRect kr = KeyRect(key);
    // The key cap: a grey frame around a lighter face.
    c.SetPen(common::Pen{{96, 96, 96}, 2, common::PenStyle::Solid});
    c.SetBrush(common::Brush::Solid({208, 208, 208}));
    c.Rectangle(R(kr.left, kr.top, kr.width, kr.height));
    c.SetPen(common::Pen{{160, 160, 160}, 0, common::PenStyle::Solid});
    c.SetBrush(common::Brush::Solid({248, 248, 248}));
    c.Rectangle(R(kr.left + 4, kr.top + 3, kr.width - 8, kr.height - 10));
    c.SetBrush(common::Brush::Hollow());
    // A key with code 0 gets only its cap.
    if (key.code == 0) continue;

    c.SetFont(FontF4());
    c.SetTextColor({64, 64, 64});
    // White behind the name only; the value text is drawn without a background.
    c.SetTextBackground(common::Color{255, 255, 255});
    c.Text(P(kr.left + 6, kr.top + 6), common::KeyName(key.code, true));
    c.SetTextBackground(std::nullopt);

    // The mask keeps the index inside the 256-entry arrays.
    KeyValueText v = map.IsFrequency() ? FrequencyText(data.count[key.code & 0xFF], data.totalKeys)
                                       : ForceText(data.holdSum[key.code & 0xFF], data.timed[key.code & 0xFF]);
    c.SetFont(FontF3());
    c.SetTextColor(v.color);
    // Inner width of the face in page units: 46 for a standard key.
    int span = (key.width - 12) * 7 / 3;
    int w = c.MeasureText(v.text).width;
    // Baseline 38 below the key's top, since KeyRect adds 100.
    int d = key.y * 7 / 3 + 138;
    // Text wider than the face starts at the key's left edge; otherwise it is centred 23 + 14 = 37
    // right of the key's left for a standard key.
    if (w > span)
      c.Text(P(kr.left, d), v.text);
    else
      c.Text(P(kr.left + span / 2 + 6 * 7 / 3, d), v.text, common::HAlign::Center);
  }
}

}  // namespace soloview
