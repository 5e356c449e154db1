#pragma once
// The plot's looks. Light: a white ground, dark text and the chart's hues darkened until they read
// on white, for print and reports. Dark: the chart's own palette with light grey labels. In both
// the four channels differ in the marks along their traces as well as in colour, and every label stands
// at least 4.5:1 against the ground.
#include <cairo.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace veltor::data {

enum class PlotThemeName { light, dark };

// A channel's mark along its trace, filled: the trace itself stays a solid line, so that no spike
// loses its peak in a gap.
enum class Marker { circle, square, triangle, diamond };

// How one channel's trace is drawn.
struct ChannelLook {
  uint32_t colour = 0;  // 0xRRGGBB
  Marker marker = Marker::circle;
};

struct PlotTheme {
  uint32_t ground = 0;                  // the whole picture's background
  uint32_t grid = 0;                    // the dotted lines at the ticks
  uint32_t frame = 0;                   // the plotting area's border
  uint32_t text = 0;                    // every label, the title and the legend's names
  std::array<ChannelLook, 4> channels;  // channels 1 to 4
};

const PlotTheme& plotTheme(PlotThemeName name);

// The theme a word names ("light", "dark"); nothing for another word.
std::optional<PlotThemeName> plotThemeNamed(std::string_view word);

// The contrast ratio of two colours as WCAG defines it, 1 to 21.
double contrastRatio(uint32_t one, uint32_t other);

void setColour(cairo_t* cr, uint32_t rgb);

// The marker centred on x, y, filled in the current source.
void drawMarker(cairo_t* cr, Marker marker, double x, double y);

// How far apart a trace's markers are, in pixels along the time axis.
inline constexpr double markerSpacing = 90;

}  // namespace veltor::data
