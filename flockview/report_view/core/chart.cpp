/*
 * Draws the two pieces every report chart shares: a black title centred at its top, and a white
 * plot in a frame that looks sunken.
 */
#include "flockview/report_view/core/chart.h"

namespace flockview::reportview {

namespace {
constexpr common::Color kLightEdge{160, 160, 160}, kDarkEdge{64, 64, 64};
}

void DrawChartTitle(common::Canvas& canvas, common::Point topCentre, const std::string& title,
                    const common::Font& font) {
  // With no text background the title paints no box behind itself.
  canvas.SetTextBackground(std::nullopt);
  canvas.SetFont(font);
  canvas.SetTextColor({0, 0, 0});
  canvas.Text(topCentre, title, common::HAlign::Center, common::VAlign::Top);
}

void DrawSunkenPlot(common::Canvas& canvas, const common::Rect& plot) {
  canvas.FillRect(plot, {255, 255, 255});
  // Dark edges on the left and top and light edges on the right and bottom give the sunken look;
  // the fill comes first so the edges stay visible.
  canvas.SetPen({kDarkEdge, 4, common::PenStyle::Solid});
  canvas.Line({plot.left, plot.bottom}, {plot.left, plot.top});
  canvas.Line({plot.left, plot.top}, {plot.right, plot.top});
  canvas.SetPen({kLightEdge, 4, common::PenStyle::Solid});
  canvas.Line({plot.right, plot.top}, {plot.right, plot.bottom});
  canvas.Line({plot.right, plot.bottom}, {plot.left, plot.bottom});
}

}  // namespace flockview::reportview
