/*
 * Supplies the plot's two themes and the colour arithmetic they are made with. plotTheme builds
 * both through themed, which pairs each channel's chart colour with a marker. For the light theme
 * the colour first goes through darkenedFor, which tests candidates with contrastRatio; the dark
 * theme takes it from the palette unchanged.
 */
#include "tools/veltor-data/PlotTheme.h"

#include <algorithm>
#include <cmath>

#include "chart/Colours.h"
#include "platform/screen/Framebuffer.h"

namespace veltor::data {

namespace {

constexpr uint32_t black = 0x000000, white = 0xFFFFFF;

// Shift 16 picks red, 8 green and 0 blue, scaled to 0 to 1: 0xC4 gives 196 / 255, about 0.77.
double channelLevel(uint32_t rgb, int shift) { return ((rgb >> shift) & 0xFF) / 255.0; }

// WCAG's relative luminance.
double luminance(uint32_t rgb) {
  const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  return 0.2126 * linear(channelLevel(rgb, 16)) + 0.7152 * linear(channelLevel(rgb, 8)) +
         0.0722 * linear(channelLevel(rgb, 0));
}

// The colour scaled towards black, hue and saturation kept, until it stands `ratio` against white.
uint32_t darkenedFor(uint32_t rgb, double ratio) {
  // Steps down by hundredths and keeps the first, so lightest, that passes. White at ratio 4.5
  // still fails at 0.47 (0x787878) and comes out at 0.46 as 0x757575.
  for (double k = 1; k > 0; k -= 0.01) {
    const auto level = [&](int shift) {
      return static_cast<uint32_t>(std::lround(channelLevel(rgb, shift) * k * 255)) << shift;
    };
    const uint32_t scaled = level(16) | level(8) | level(0);
    if (contrastRatio(scaled, white) >= ratio) return scaled;
  }
  return black;
}

constexpr std::array<Marker, 4> markers = {Marker::circle, Marker::square, Marker::triangle, Marker::diamond};
constexpr double markerRadius = 3.5;

PlotTheme themed(uint32_t ground, uint32_t grid, uint32_t frame, uint32_t text, bool darkened) {
  PlotTheme theme{ground, grid, frame, text, {}};
  for (size_t i = 0; i < theme.channels.size(); ++i) {
    const uint32_t chart = vgaPalette[static_cast<size_t>(channelColours[i]) & 15];
    // Lines stand 4.5:1 against white as labels do: one pixel thin, they need it.
    theme.channels[i] = {darkened ? darkenedFor(chart, 4.5) : chart, markers[i]};
  }
  return theme;
}

}  // namespace

// The order of the arguments does not matter, and the 0.05 keeps the divisor above zero: black and
// white give 1.05 / 0.05 = 21, equal colours 1.
double contrastRatio(uint32_t one, uint32_t other) {
  const double a = luminance(one), b = luminance(other);
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// The themes are built at the first call, and the reference stays valid for later drawing.
const PlotTheme& plotTheme(PlotThemeName name) {
  static const PlotTheme light = themed(white, 0xC4C4C4, 0x505050, 0x1E1E1E, true);
  static const PlotTheme dark =
      themed(vgaPalette[0], vgaPalette[frameColour], vgaPalette[frameColour], 0xCCCCCC, false);
  return name == PlotThemeName::light ? light : dark;
}

std::optional<PlotThemeName> plotThemeNamed(std::string_view word) {
  if (word == "light") return PlotThemeName::light;
  if (word == "dark") return PlotThemeName::dark;
  return std::nullopt;
}

void setColour(cairo_t* cr, uint32_t rgb) {
  cairo_set_source_rgb(cr, channelLevel(rgb, 16), channelLevel(rgb, 8), channelLevel(rgb, 0));
}

// Expects an empty path: cairo_arc would draw a line from a current point to the circle, and
// cairo_fill fills all of the path before clearing it. The factors keep the shapes of similar
// weight: the square's side is 1.7 * 3.5 = 5.95, an area of 35.4 against the circle's 38.5.
void drawMarker(cairo_t* cr, Marker marker, double x, double y) {
  const double r = markerRadius;
  switch (marker) {
    case Marker::circle: cairo_arc(cr, x, y, r, 0, 2 * M_PI); break;
    case Marker::square: cairo_rectangle(cr, x - 0.85 * r, y - 0.85 * r, 1.7 * r, 1.7 * r); break;
    case Marker::triangle:
      cairo_move_to(cr, x, y - 1.15 * r);
      cairo_line_to(cr, x + 1.1 * r, y + 0.8 * r);
      cairo_line_to(cr, x - 1.1 * r, y + 0.8 * r);
      cairo_close_path(cr);
      break;
    case Marker::diamond:
      cairo_move_to(cr, x, y - 1.25 * r);
      cairo_line_to(cr, x + r, y);
      cairo_line_to(cr, x, y + 1.25 * r);
      cairo_line_to(cr, x - r, y);
      cairo_close_path(cr);
      break;
  }
  cairo_fill(cr);
}

}  // namespace veltor::data
