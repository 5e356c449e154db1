#pragma once
// The plot's picture: the frame with its grid on the ticks, the axes' labels and titles, the title,
// the legend and one trace per channel in its theme's colour with its markers, drawn with cairo on
// any surface. A trace is given as pixel columns, each the minimum and maximum of the records it holds (and the
// first and last, to join the columns), so that a year draws as fast as a day. plot draws it once
// onto a file; view draws it again for every change of what it shows.
#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/veltor-data/PlotAxes.h"
#include "tools/veltor-data/PlotTheme.h"

namespace veltor::data {

class OutputFile;

// One pixel column of one channel.
struct Column {
  bool used = false;
  double first = 0, last = 0, minimum = 0, maximum = 0;
  void add(double v) {
    if (!used) {
      used = true;
      first = minimum = maximum = v;
    }
    last = v;
    minimum = std::min(minimum, v);
    maximum = std::max(maximum, v);
  }
  // Values that came one after the other, the first, the last, the smallest and the largest.
  void add(double firstValue, double lastValue, double low, double high) {
    if (!used) {
      used = true;
      first = minimum = maximum = firstValue;
    }
    last = lastValue;
    minimum = std::min(minimum, low);
    maximum = std::max(maximum, high);
  }
  // The same column of a later part of the file.
  void merge(const Column& later) {
    if (!later.used) return;
    if (!used) {
      *this = later;
      return;
    }
    last = later.last;
    minimum = std::min(minimum, later.minimum);
    maximum = std::max(maximum, later.maximum);
  }
};

// A trace as runs of whole columns, one a column: each column with records from its least to its
// greatest value, widened to meet the line from the column with records before it, and the
// columns between two with records along that line. `run(column, high, low)` gets each run.
template <typename Run>
void forEachColumnRun(const std::vector<Column>& columns, Run run) {
  bool begun = false;
  size_t before = 0;  // the last column with records
  for (size_t c = 0; c < columns.size(); ++c) {
    const Column& col = columns[c];
    if (!col.used) continue;
    double high = col.maximum, low = col.minimum;
    if (begun) {
      const double from = columns[before].last;
      const auto gap = static_cast<double>(c - before);
      // The line from the last column's centre to this one's, through the columns between.
      auto along = [&](double x) { return from + (col.first - from) * x / gap; };
      for (size_t k = before + 1; k < c; ++k) {
        const double x = static_cast<double>(k - before);
        const double a = along(x - 0.5), b = along(x + 0.5);
        run(k, std::max(a, b), std::min(a, b));
      }
      const double entry = along(gap - 0.5);
      high = std::max(high, entry);
      low = std::min(low, entry);
    }
    run(c, high, low);
    before = c;
    begun = true;
  }
}

// How the legend is set above the plot: beside the title where both fit on one line, otherwise on
// rows of its own under it, with as many entries to a row as fit and the channels' short names
// ("ch1") where these take fewer rows.
struct LegendPlan {
  size_t rows = 0;          // rows under the title; 0: beside it
  size_t perRow = 4;        // entries on a row
  bool shortNames = false;  // "ch1" for "channel 1"
};

// Where the plotting area lies in a picture of a size: the room around it holds the title and
// legend, the labels and the axis titles.
struct PlotArea {
  double left, right, top, bottom;
  LegendPlan legend;
  size_t columnCount() const { return static_cast<size_t>(right - left); }
};
// The area of a picture with this title and legend: lower where the legend needs rows of its own.
PlotArea plotArea(int width, int height, const std::string& title, const std::vector<int>& channels);

struct PlotPicture {
  int width = 0, height = 0;
  PlotArea area{};
  std::string title;  // the data file's name, as the picture shows it
  Axis time;          // in `unit`
  TimeUnit unit{"s", 1};
  Axis millivolts;
  std::vector<int> channels;                 // 1 to 4, in the legend's order
  std::vector<std::vector<Column>> columns;  // per channel drawn, per pixel column of the area
  // Each trace filled as runs of whole pixels, one a column, instead of stroked: for a picture
  // drawn again at every frame, at a cost that does not grow with the traces' swings.
  bool columnRuns = false;
  bool clock = false;  // the time axis in clock times: seconds of local time with this offset from UTC
  int32_t offset = 0;
  PlotThemeName theme = PlotThemeName::dark;  // the ground, the text and each channel's colour and line

  double xOfColumn(size_t column) const { return area.left + static_cast<double>(column) + 0.5; }
  double xOfTime(double t) const {
    return area.left + (t - time.low) / (time.high - time.low) * (area.right - area.left);
  }
  double yOf(double mv) const {
    return area.bottom - (mv - millivolts.low) / (millivolts.high - millivolts.low) * (area.bottom - area.top);
  }
};

// The most ticks either axis gets.
inline constexpr int plotMostTicks = 9;
inline constexpr double plotFontSize = 12;

// The box a piece of the picture's text fills, with its legend entries' strokes and markers.
struct TextBox {
  double left, top, right, bottom;
  bool meets(const TextBox& o) const { return left < o.right && o.left < right && top < o.bottom && o.top < bottom; }
};
// The boxes of every text the picture draws, as drawPlot lays them out on `cr`.
std::vector<TextBox> plotTextBoxes(cairo_t* cr, const PlotPicture& picture);

// The time axis with as many of `axisOf(mostTicks)`'s ticks, up to plotMostTicks, as leave the
// labels apart; the millivolt axis with as many as leave a row of text between ticks.
Axis fittedTimeAxis(const PlotPicture& picture, const std::function<Axis(int)>& axisOf);
Axis fittedMillivoltAxis(const PlotArea& area, const std::function<Axis(int)>& axisOf);

// Draws `text` with its baseline at y, `alignX` of its width left of x (0 left, 0.5 centred, 1 right).
void drawText(cairo_t* cr, const std::string& text, double x, double y, double alignX);

void drawPlot(cairo_t* cr, const PlotPicture& picture);

enum class PictureFormat { png, svg, pdf };
// Draws the picture onto a surface of the format written to `output`, and commits it; a FileError
// when it cannot be written.
void writePlot(const PlotPicture& picture, PictureFormat format, OutputFile& output);

// Gives back the font caches cairo and fontconfig keep for the life of the process, so that a leak
// checker sees none when a command ends; a later drawing builds them again.
void releaseFontCaches();

// Releases the font caches when a command that measures or draws text ends, however it ends: a
// command that stops on an error after its layout was measured gives them back too.
struct FontCachesReleased {
  FontCachesReleased() = default;
  FontCachesReleased(const FontCachesReleased&) = delete;
  FontCachesReleased& operator=(const FontCachesReleased&) = delete;
  ~FontCachesReleased() { releaseFontCaches(); }
};

}  // namespace veltor::data
