#pragma once
// Draws a keyboard map (key caps with the key's short name and its frequency or force value).
#include "common/canvas.h"
#include "soloview/core/graph.h"
#include "soloview/core/keyboardmap.h"

namespace soloview {

/// Draws the map at its rectangle (page coordinates, the page's top at y = 0).
void DrawKeyboardMap(common::Canvas& canvas, const CKbd& map, const KeyboardData& data);

/// Page rectangle (0.1 mm, relative to the map's top-left; d down) of a key cell: image pixels
/// scaled by 7/3, moved 10 right and 100 down.
PageRect KeyRect(const KeyCell& key);

}  // namespace soloview
