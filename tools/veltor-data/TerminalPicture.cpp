#include "tools/veltor-data/TerminalPicture.h"

#include <algorithm>
#include <cmath>

#include "tools/veltor-data/BrailleTrace.h"
#include "tools/veltor-data/ShownText.h"

namespace veltor::data {

namespace {

// The rows around the picture: the title and legend above, the time axis, its labels, its title
// and the readout below.
constexpr size_t rowsAbove = 1, rowsBelow = 4;
constexpr size_t legendStroke = 2;  // the cells of a channel's colour before its name
// The cells a time label is given, so that labels stand apart.
constexpr size_t timeLabelRoom = 8;
const char* const keysHint = "+ - zoom  \u2190 \u2192 PgUp PgDn move  < > cursor  0 all  1-4 channels  y Y mV  q end";

// Per cell column, its two dot columns together.
ViewColumns cellColumns(const ViewColumns& dots, size_t width) {
  ViewColumns cells;
  cells.records.assign(width, 0);
  cells.lowStamp.assign(width, 0);
  cells.highStamp.assign(width, 0);
  cells.lowLine.assign(width, 0);
  cells.highLine.assign(width, 0);
  cells.channels.assign(dots.channels.size(), std::vector<Column>(width));
  for (size_t c = 0; c < width; ++c) {
    for (size_t d = c * brailleDotsWide; d < (c + 1) * brailleDotsWide && d < dots.records.size(); ++d) {
      if (dots.records[d] == 0) continue;
      const bool first = cells.records[c] == 0;
      cells.lowStamp[c] = first ? dots.lowStamp[d] : std::min(cells.lowStamp[c], dots.lowStamp[d]);
      cells.highStamp[c] = first ? dots.highStamp[d] : std::max(cells.highStamp[c], dots.highStamp[d]);
      // The dot columns in the file's order: the left one's first line, the right one's last.
      if (first) cells.lowLine[c] = dots.lowLine[d];
      cells.highLine[c] = dots.highLine[d];
      cells.records[c] += dots.records[d];
      for (size_t i = 0; i < dots.channels.size(); ++i) cells.channels[i][c].merge(dots.channels[i][d]);
    }
  }
  return cells;
}

// The cell of `value` along an axis of `cells` cells.
size_t cellOf(const Axis& axis, double value, size_t cells, bool downwards) {
  double at = (value - axis.low) / (axis.high - axis.low);
  if (downwards) at = 1 - at;
  const double cell = std::floor(at * static_cast<double>(cells));
  return static_cast<size_t>(std::clamp(cell, 0.0, static_cast<double>(cells) - 1));
}

}  // namespace

TerminalPicture terminalPicture(const ViewState& state, const MinMaxPyramid& pyramid, int descriptor, size_t columns,
                                size_t rows, const std::string& title, const ClockTimes* clock,
                                std::optional<size_t> cursor) {
  TerminalPicture t{TerminalFrame(columns, rows), {}, {}, 0, 0};
  TerminalFrame& f = t.frame;
  if (columns < leastTerminalColumns || rows < leastTerminalRows) {
    f.put(0, 0, "The terminal is too small for the view: 40 x 10 at least.");
    return t;
  }
  const PlotTheme& theme = plotTheme(PlotThemeName::dark);
  const auto colourOf = [&](int channel) { return theme.channels[static_cast<size_t>(channel - 1)].colour; };
  const size_t height = rows - rowsAbove - rowsBelow;
  const Axis millivolts = state.millivoltAxis();
  // Ticks for the rows there are, on the axis' ends.
  const Axis ticks = niceAxis(millivolts.low, millivolts.high,
                              static_cast<int>(std::clamp<size_t>(height / 2, 2, plotMostTicks)), false);
  size_t labelWidth = 2;  // "mV"
  for (double v : ticks.ticks) labelWidth = std::max(labelWidth, tickLabel(ticks, v).size());
  t.left = labelWidth + 1;
  t.width = columns - t.left - 1;

  PlotPicture& p = t.dots.plot;
  p.channels = state.channels();
  p.unit = timeUnitFor(state.span());
  p.time = niceAxis(state.low() / p.unit.seconds, state.high() / p.unit.seconds,
                    static_cast<int>(std::clamp<size_t>(t.width / timeLabelRoom, 2, plotMostTicks)), false);
  p.millivolts = millivolts;
  t.dots.columns = pyramid.columns(state.low(), state.high(), t.width * brailleDotsWide, p.channels, descriptor);
  p.columns = t.dots.columns.channels;
  t.cells.plot = p;
  t.cells.clock = clock;
  t.cells.columns = cellColumns(t.dots.columns, t.width);
  t.cells.plot.columns = t.cells.columns.channels;

  // The title and the legend.
  f.put(0, 0, "mV");
  // Each "━━ ch1" and the room after it.
  const size_t legendWidth = p.channels.size() * (legendStroke + 4 + 2);
  const size_t legendAt = columns > legendWidth ? columns - legendWidth : 0;
  f.put(t.left, 0, escapedForTerminal(title), std::nullopt, legendAt > t.left + 2 ? legendAt - 2 : t.left);
  size_t at = legendAt + 1;
  for (int c : p.channels) {
    for (size_t k = 0; k < legendStroke; ++k) f.put(at + k, 0, "\u2501", colourOf(c));
    at += legendStroke;
    at += f.put(at, 0, " ch" + std::to_string(c)) + 2;
  }

  // The millivolt axis: a tick and its label at each round value.
  for (size_t r = 0; r < height; ++r) f.put(labelWidth, rowsAbove + r, "\u2502");
  for (double v : ticks.ticks) {
    const size_t r = rowsAbove + cellOf(millivolts, v, height, true);
    const std::string label = tickLabel(ticks, v);
    f.put(labelWidth - label.size(), r, label);
    f.put(labelWidth, r, "\u2524");
  }

  // The traces, each cell in the colour of the channel drawn last in it.
  BrailleCanvas canvas(t.width, height);
  for (size_t i = 0; i < p.channels.size(); ++i) drawBrailleTrace(canvas, p.columns[i], millivolts, p.channels[i]);
  for (size_t r = 0; r < height; ++r) {
    for (size_t c = 0; c < t.width; ++c) {
      const BrailleCell& cell = canvas.cell(c, r);
      if (cell.dots != 0) f.put(t.left + c, rowsAbove + r, brailleCharacter(cell.dots), colourOf(cell.channel));
      if (cursor && *cursor == c) f.at(t.left + c, rowsAbove + r).reverse = true;
    }
  }

  // The time axis: a tick at each round value, its labels where they stand apart, its title.
  const size_t axisRow = rowsAbove + height, labelRow = axisRow + 1;
  f.put(labelWidth, axisRow, "\u2514");
  for (size_t c = 0; c < t.width; ++c) f.put(t.left + c, axisRow, "\u2500");
  const std::string axisTitle = std::string("elapsed time (") + p.unit.name + ")";
  f.put(t.left + (t.width - std::min(t.width, axisTitle.size())) / 2, labelRow + 1, axisTitle);
  size_t free = 0;  // the first column a label may take
  for (double v : p.time.ticks) {
    const size_t c = t.left + cellOf(p.time, v, t.width, false);
    f.put(c, axisRow, "\u252C");
    const std::string label = tickLabel(p.time, v);
    const size_t start = c >= label.size() / 2 ? c - label.size() / 2 : 0;
    if (start < free || start + label.size() > columns) continue;
    free = start + f.put(start, labelRow, label) + 1;
  }

  // The last line: the cursor's readout, or the keys.
  const std::string readout = cursor && *cursor < t.width ? cursorReadout(t.cells, *cursor) : keysHint;
  f.put(0, rows - 1, readout, std::nullopt, columns - 1);
  return t;
}

}  // namespace veltor::data
