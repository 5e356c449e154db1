#include "tools/veltor-data/PlotTheme.h"

#include <algorithm>
#include <cmath>

#include "chart/Colours.h"
#include "platform/screen/Framebuffer.h"

namespace veltor::data {

namespace {

constexpr uint32_t black = 0x000000, white = 0xFFFFFF;

double channelLevel(uint32_t rgb, int shift) { return ((rgb >> shift) & 0xFF) / 255.0; }

// WCAG's relative luminance.
double luminance(uint32_t rgb) {
  const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  return 0.2126 * linear(channelLevel(rgb, 16)) + 0.7152 * linear(channelLevel(rgb, 8)) +
         0.0722 * linear(channelLevel(rgb, 0));
}

// The colour scaled towards black, hue and saturation kept, until it stands `ratio` against white.
uint32_t darkenedFor(uint32_t rgb, double ratio) {
  for (double k = 1; k > 0; k -= 0.01) {
    const auto level = [&](int shift) {
      return static_cast<uint32_t>(std::lround(channelLevel(rgb, shift) * k * 255)) << shift;
    };
    const uint32_t scaled = level(16) | level(8) | level(0);
    if (contrastRatio(scaled, white) >= ratio) return scaled;
  }
  return black;
}

PlotTheme themed(uint32_t ground, uint32_t grid, uint32_t frame, uint32_t text, bool darkened) {
  // Solid, dashed, dotted, dash-dotted: told apart in black and white too. Made here, not before
  // main: a theme may be asked for while other files' statics are made.
  const std::array<std::vector<double>, 4> lineStyles = {
      std::vector<double>{}, std::vector<double>{7, 4}, std::vector<double>{1.5, 3}, std::vector<double>{7, 3, 1.5, 3}};
  PlotTheme theme{ground, grid, frame, text, {}};
  for (size_t i = 0; i < theme.channels.size(); ++i) {
    const uint32_t chart = vgaPalette[static_cast<size_t>(channelColours[i]) & 15];
    // Lines stand 4.5:1 against white as labels do: thin and dashed, they need it.
    theme.channels[i] = {darkened ? darkenedFor(chart, 4.5) : chart, lineStyles[i]};
  }
  return theme;
}

}  // namespace

double contrastRatio(uint32_t one, uint32_t other) {
  const double a = luminance(one), b = luminance(other);
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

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

}  // namespace veltor::data
