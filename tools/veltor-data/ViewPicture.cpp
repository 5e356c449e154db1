#include "tools/veltor-data/ViewPicture.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace veltor::data {

ViewPicture viewPicture(const ViewState& state, const MinMaxPyramid& pyramid, int descriptor, int width, int height,
                        const std::string& title, const ClockTimes* clock) {
  ViewPicture v;
  v.clock = clock;
  PlotPicture& p = v.plot;
  p.width = width;
  p.height = height;
  p.title = title;
  p.columnRuns = true;
  p.channels = state.channels();
  p.area = plotArea(width, height, p.title, p.channels);
  p.unit = timeUnitFor(state.span());
  // The ends stay where the view has them: a zoom moves the ticks, not the span.
  p.time = fittedTimeAxis(
      p, [&](int most) { return niceAxis(state.low() / p.unit.seconds, state.high() / p.unit.seconds, most, false); });
  p.millivolts = state.millivoltAxis();
  v.columns = pyramid.columns(state.low(), state.high(), p.area.columnCount(), p.channels, descriptor);
  p.columns = v.columns.channels;
  return v;
}

std::optional<std::pair<double, double>> shownRange(const ViewColumns& columns) {
  std::optional<std::pair<double, double>> range;
  for (const auto& channel : columns.channels)
    for (const Column& c : channel)
      if (c.used)
        range = range ? std::pair{std::min(range->first, c.minimum), std::max(range->second, c.maximum)}
                      : std::pair{c.minimum, c.maximum};
  return range;
}

std::string elapsedText(int64_t seconds) {
  // Before the start, as the logger writes it: the hours below, then the rest ("0-1:59:55").
  const int64_t hours = seconds >= 0 ? seconds / 3600 : -((3599 - seconds) / 3600);
  const int64_t rest = seconds - hours * 3600;
  char text[48];
  std::snprintf(text, sizeof text, "%s%02" PRId64 ":%02" PRId64 ":%02" PRId64, seconds < 0 ? "0" : "", hours, rest / 60,
                rest % 60);
  return text;
}

namespace {

// "2026-12-26 14:30:05", local time to the second; "2026-12-26 14:30:05 to 14:31:10" (with the
// later date where it is another day) from the first to the last of a column's records.
std::string clockSpanText(ClockTime first, ClockTime last) {
  const auto parts = [](ClockTime t) {
    const std::string text = clockText(t, 0);  // 2026-12-26T14:30:05+01:00
    const size_t at = text.find('T');
    return std::pair{text.substr(0, at), text.substr(at + 1, 8)};
  };
  const auto [date, time] = parts(first);
  std::string text = date + " " + time;
  if (const auto [lastDate, lastTime] = parts(last); lastDate != date || lastTime != time)
    text += " to " + (lastDate == date ? lastTime : lastDate + " " + lastTime);
  return text;
}

}  // namespace

std::vector<std::string> cursorReadoutParts(const ViewPicture& v, size_t column) {
  const PlotPicture& p = v.plot;
  const ViewColumns& c = v.columns;
  if (column >= c.records.size()) return {};
  if (c.records[column] == 0) {
    const double t = (p.time.low + (static_cast<double>(column) + 0.5) / static_cast<double>(c.records.size()) *
                                       (p.time.high - p.time.low)) *
                     p.unit.seconds;
    return {elapsedText(static_cast<int64_t>(std::floor(t))), "no record"};
  }
  std::vector<std::string> parts;
  std::string elapsed = elapsedText(c.lowStamp[column]);
  if (c.highStamp[column] != c.lowStamp[column]) elapsed += " to " + elapsedText(c.highStamp[column]);
  if (c.records[column] > 1) elapsed += " (" + std::to_string(c.records[column]) + " records)";
  parts.push_back(elapsed);
  if (v.clock) {
    const std::optional<ClockTime> first = v.clock->of(c.lowLine[column]), last = v.clock->of(c.highLine[column]);
    if (first && last) parts.push_back(clockSpanText(*first, *last));
  }
  char value[64];
  for (size_t i = 0; i < p.channels.size(); ++i) {
    const Column& col = c.channels[i][column];
    if (!col.used) continue;
    if (col.minimum == col.maximum)
      std::snprintf(value, sizeof value, "ch%d %.2f mV", p.channels[i], col.minimum);
    else
      std::snprintf(value, sizeof value, "ch%d %.2f to %.2f mV", p.channels[i], col.minimum, col.maximum);
    parts.emplace_back(value);
  }
  return parts;
}

std::string cursorReadout(const ViewPicture& v, size_t column) {
  std::string text;
  for (const std::string& part : cursorReadoutParts(v, column)) text += (text.empty() ? "" : "  ") + part;
  return text;
}

namespace {

double widthOf(cairo_t* cr, const std::string& text) {
  cairo_text_extents_t e;
  cairo_text_extents(cr, text.c_str(), &e);
  return e.x_advance;
}

// The readout's parts in lines no wider than `room` where they can be: as many parts to a line as
// fit, and a part too wide for a line of its own broken before each " to ".
std::vector<std::string> readoutLines(cairo_t* cr, const std::vector<std::string>& parts, double room) {
  std::vector<std::string> pieces;
  for (const std::string& part : parts) {
    if (widthOf(cr, part) <= room) {
      pieces.push_back(part);
      continue;
    }
    size_t from = 0;
    for (size_t to; (to = part.find(" to ", from + 1)) != std::string::npos; from = to + 1)
      pieces.push_back(part.substr(from, to - from));
    pieces.push_back(part.substr(from));
  }
  std::vector<std::string> lines;
  for (const std::string& piece : pieces) {
    if (!lines.empty() && widthOf(cr, lines.back() + "  " + piece) <= room)
      lines.back() += "  " + piece;
    else
      lines.push_back(piece);
  }
  return lines;
}

}  // namespace

void drawCursor(cairo_t* cr, const ViewPicture& v, double x) {
  const PlotArea& a = v.plot.area;
  if (x < a.left || x >= a.right) return;
  const auto column = static_cast<size_t>(x - a.left);
  const PlotTheme& theme = plotTheme(v.plot.theme);
  setColour(cr, theme.text);
  cairo_set_line_width(cr, 1);
  cairo_move_to(cr, a.left + static_cast<double>(column) + 0.5, a.top + 1);
  cairo_line_to(cr, a.left + static_cast<double>(column) + 0.5, a.bottom - 1);
  cairo_stroke(cr);
  // The readout on a band of the ground inside the frame's top, so that no trace runs through it:
  // beside the cursor, in as many lines as the frame's width needs, and never outside the frame.
  constexpr double lineHeight = 16;
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, plotFontSize);
  const std::vector<std::string> lines = readoutLines(cr, cursorReadoutParts(v, column), a.right - a.left - 14);
  if (lines.empty()) return;
  double width = 0;
  for (const std::string& line : lines) width = std::max(width, widthOf(cr, line));
  cairo_save(cr);
  cairo_rectangle(cr, a.left + 1, a.top + 1, a.right - a.left - 2, a.bottom - a.top - 2);
  cairo_clip(cr);
  const double left = std::min(a.left + static_cast<double>(column) + 6, a.right - width - 8);
  setColour(cr, theme.ground);
  cairo_rectangle(cr, std::max(left - 4, a.left + 1), a.top + 2, width + 8,
                  18 + lineHeight * static_cast<double>(lines.size() - 1));
  cairo_fill(cr);
  setColour(cr, theme.text);
  for (size_t i = 0; i < lines.size(); ++i)
    drawText(cr, lines[i], std::max(left, a.left + 5), a.top + 15 + lineHeight * static_cast<double>(i), 0);
  cairo_restore(cr);
}

}  // namespace veltor::data
