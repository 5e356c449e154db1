#include "tools/veltor-data/PlotDrawing.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <fontconfig/fontconfig.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string_view>

#include "tools/veltor-data/ClockAxis.h"
#include "tools/veltor-data/DataTool.h"
#include "tools/veltor-data/OutputFile.h"
#include "tools/veltor-data/PlotPng.h"

namespace veltor::data {

namespace {

constexpr double marginLeft = 78, marginRight = 24, marginTop = 44, marginBottom = 56;
constexpr double titleSize = 15;
constexpr double markHalfWidth = 2;  // the mark of a trace within one column, either side of it
constexpr double labelEdge = 2;      // the least room between a time label and the picture's edge
constexpr double labelGap = 6;       // the least room between two time labels
constexpr double textRow = 16;       // the least room between two millivolt ticks, for a label each
constexpr double titleBaseline = 27;
constexpr double legendRow = 18;     // from one row of the legend to the next
constexpr double legendStroke = 34;  // an entry's stroke and marker, left of its name
constexpr double legendGap = 18;     // between two entries, and between the title and the legend

// A failed write says its cause; anything else that went wrong, cairo's word for it.
void check(cairo_status_t status, const OutputFile& output) {
  if (output.failed()) throw FileError(output.failure());
  if (status != CAIRO_STATUS_SUCCESS)
    throw FileError(output.shownName() + ": cannot be written (" + cairo_status_to_string(status) + ")");
}

cairo_status_t writeTo(void* output, const unsigned char* data, unsigned int length) {
  return static_cast<OutputFile*>(output)->tryWrite(std::string_view(reinterpret_cast<const char*>(data), length))
             ? CAIRO_STATUS_SUCCESS
             : CAIRO_STATUS_WRITE_ERROR;
}

double advanceOf(cairo_t* cr, const std::string& text) {
  cairo_text_extents_t e;
  cairo_text_extents(cr, text.c_str(), &e);
  return e.x_advance;
}

// The ink of `text` drawn with its baseline's left end at x, y.
TextBox inkOf(cairo_t* cr, const std::string& text, double x, double y) {
  cairo_text_extents_t e;
  cairo_text_extents(cr, text.c_str(), &e);
  return {x + e.x_bearing, y + e.y_bearing, x + e.x_bearing + e.width, y + e.y_bearing + e.height};
}

// A surface of one pixel to measure text on before the picture is drawn.
class Measuring {
 public:
  Measuring()
      : surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1), cairo_surface_destroy),
        cr_(cairo_create(surface_.get()), cairo_destroy) {
    cairo_select_font_face(cr_.get(), "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  }
  cairo_t* cr() const { return cr_.get(); }

 private:
  std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> surface_;
  std::unique_ptr<cairo_t, void (*)(cairo_t*)> cr_;
};

std::string legendName(int channel, bool shortNames) {
  return (shortNames ? "ch" : "channel ") + std::to_string(channel);
}

// The width of a legend row of channels[from, to), at the legend's font size.
double legendWidth(cairo_t* cr, const std::vector<int>& channels, size_t from, size_t to, bool shortNames) {
  double width = 0;
  for (size_t i = from; i < to; ++i)
    width += (i > from ? legendGap : 0) + legendStroke + advanceOf(cr, legendName(channels[i], shortNames));
  return width;
}

// The most entries to a row that keep every row within `room`, at least one.
size_t entriesPerRow(cairo_t* cr, const std::vector<int>& channels, double room, bool shortNames) {
  for (size_t n = channels.size(); n > 1; --n) {
    bool fits = true;
    for (size_t from = 0; from < channels.size() && fits; from += n)
      fits = legendWidth(cr, channels, from, std::min(from + n, channels.size()), shortNames) <= room;
    if (fits) return n;
  }
  return 1;
}

LegendPlan legendPlan(cairo_t* cr, double right, const std::string& title, const std::vector<int>& channels) {
  cairo_set_font_size(cr, titleSize);
  const double titleEnd = marginLeft + advanceOf(cr, title);
  cairo_set_font_size(cr, plotFontSize);
  LegendPlan plan;
  if (channels.empty() || titleEnd + legendGap <= right - legendWidth(cr, channels, 0, channels.size(), false))
    return plan;
  plan.rows = channels.size() + 1;
  for (bool shortNames : {false, true}) {
    const size_t perRow = entriesPerRow(cr, channels, right - labelEdge, shortNames);
    const size_t rows = (channels.size() + perRow - 1) / perRow;
    if (rows < plan.rows) plan = {rows, perRow, shortNames};
  }
  return plan;
}

// The title within `room`: where it is wider, its middle given up for an ellipsis.
std::string fittedTitle(cairo_t* cr, const std::string& title, double room) {
  if (advanceOf(cr, title) <= room) return title;
  std::string head = title.substr(0, title.size() / 2), tail = title.substr(title.size() / 2);
  auto isContinuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
  while (!head.empty() || !tail.empty()) {
    // One character less, from the longer half, never cutting one of UTF-8's sequences.
    if (head.size() >= tail.size()) {
      while (!head.empty() && isContinuation(head.back())) head.pop_back();
      if (!head.empty()) head.pop_back();
    } else {
      size_t n = 1;
      while (n < tail.size() && isContinuation(tail[n])) ++n;
      tail.erase(0, n);
    }
    if (advanceOf(cr, head + "\u2026" + tail) <= room) break;
  }
  return head + "\u2026" + tail;
}

struct PlacedText {
  std::string text;
  double x, y;  // the baseline's left end
  TextBox box;
};

// A legend entry: its name at x, y, the stroke and marker left of it.
struct LegendEntry {
  PlacedText name;
  size_t channel;  // index into the picture's channels
};

// Every text of the picture where drawPlot draws it.
struct PlotText {
  std::vector<PlacedText> timeLabels, millivoltLabels;
  PlacedText timeTitle, title;
  TextBox millivoltTitle;  // drawn upright, centred on the area's middle
  std::vector<LegendEntry> legend;
};

double xOfTime(const PlotArea& area, const Axis& time, double t) {
  return area.left + (t - time.low) / (time.high - time.low) * (area.right - area.left);
}

std::string timeLabel(const PlotPicture& p, const Axis& time, double t) {
  return p.clock ? clockTickLabel(time, t) : tickLabel(time, t);
}

PlotText layOut(cairo_t* cr, const PlotPicture& p) {
  const double left = p.area.left, right = p.area.right, top = p.area.top, bottom = p.area.bottom;
  PlotText text;
  cairo_set_font_size(cr, plotFontSize);
  // Each time label centred on its tick, shifted inward where the picture's edge would cut it, and
  // left out where it would come within labelGap of the label before.
  double labelledTo = -INFINITY;  // the right end of the last label drawn
  for (double t : p.time.ticks) {
    const std::string label = timeLabel(p, p.time, t);
    const double width = advanceOf(cr, label);
    const double centred = p.xOfTime(t) - 0.5 * width;
    const double x = std::max(labelEdge, std::min(centred, p.width - labelEdge - width));
    if (x < labelledTo + labelGap) continue;
    text.timeLabels.push_back({label, x, bottom + 17, inkOf(cr, label, x, bottom + 17)});
    labelledTo = x + width;
  }
  // Each millivolt label right of the frame's left, left out where it would meet the one below.
  for (double v : p.millivolts.ticks) {
    const std::string label = tickLabel(p.millivolts, v);
    const double x = left - 7 - advanceOf(cr, label), y = p.yOf(v) + 4;
    const TextBox box = inkOf(cr, label, x, y);
    if (!text.millivoltLabels.empty() && box.meets(text.millivoltLabels.back().box)) continue;
    text.millivoltLabels.push_back({label, x, y, box});
  }
  // The time axis' title centred under the frame, within the picture.
  std::string timeTitle =
      p.clock ? clockAxisTitle(p.time, p.offset) : std::string("elapsed time (") + p.unit.name + ")";
  if (p.clock && advanceOf(cr, timeTitle) > p.width - 2 * labelEdge) timeTitle = clockAxisTitle(p.time, p.offset, true);
  const double timeTitleWidth = advanceOf(cr, timeTitle);
  const double timeTitleX =
      std::max(labelEdge, std::min((left + right) / 2 - 0.5 * timeTitleWidth, p.width - labelEdge - timeTitleWidth));
  text.timeTitle = {timeTitle, timeTitleX, p.height - 12.0, inkOf(cr, timeTitle, timeTitleX, p.height - 12.0)};
  {
    // Upright: the text's x runs up the picture from the middle, its y to the right from 18.
    const std::string name = "millivolts (mV)";
    const TextBox flat = inkOf(cr, name, -0.5 * advanceOf(cr, name), 0);
    const double middle = (top + bottom) / 2;
    text.millivoltTitle = {18 + flat.top, middle - flat.right, 18 + flat.bottom, middle - flat.left};
  }
  cairo_set_font_size(cr, titleSize);
  const std::string title = p.area.legend.rows == 0 ? p.title : fittedTitle(cr, p.title, p.width - labelEdge - left);
  text.title = {title, left, titleBaseline, inkOf(cr, title, left, titleBaseline)};

  // The legend's rows, each right-aligned above the plot.
  cairo_set_font_size(cr, plotFontSize);
  const LegendPlan& plan = p.area.legend;
  const size_t count = p.channels.size();
  for (size_t row = 0; row * plan.perRow < count; ++row) {
    const double y = titleBaseline + legendRow * static_cast<double>(plan.rows == 0 ? 0 : row + 1);
    double x = right;
    for (size_t i = std::min(count, (row + 1) * plan.perRow); i-- > row * plan.perRow;) {
      const std::string name = legendName(p.channels[i], plan.shortNames);
      x -= advanceOf(cr, name);
      TextBox box = inkOf(cr, name, x, y);
      // The stroke two pixels wide and the marker on it.
      box.left = x - legendStroke;
      box.top = std::min(box.top, y - 4.5 - 5);
      box.bottom = std::max(box.bottom, y - 4.5 + 5);
      text.legend.push_back({{name, x, y, box}, i});
      x -= legendStroke + legendGap;
    }
  }
  return text;
}

bool timeLabelsApart(cairo_t* cr, const PlotPicture& p, const Axis& time) {
  double labelledTo = -INFINITY;
  for (double t : time.ticks) {
    const double width = advanceOf(cr, timeLabel(p, time, t));
    const double centred = xOfTime(p.area, time, t) - 0.5 * width;
    if (centred < labelledTo + labelGap) return false;
    labelledTo = centred + width;
  }
  return true;
}

}  // namespace

PlotArea plotArea(int width, int height, const std::string& title, const std::vector<int>& channels) {
  const Measuring measuring;
  const double right = width - marginRight;
  const LegendPlan legend = legendPlan(measuring.cr(), right, title, channels);
  return {marginLeft, right, marginTop + legendRow * static_cast<double>(legend.rows), height - marginBottom, legend};
}

std::vector<TextBox> plotTextBoxes(cairo_t* cr, const PlotPicture& picture) {
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  const PlotText text = layOut(cr, picture);
  std::vector<TextBox> boxes;
  for (const auto& t : text.timeLabels) boxes.push_back(t.box);
  for (const auto& t : text.millivoltLabels) boxes.push_back(t.box);
  boxes.push_back(text.timeTitle.box);
  boxes.push_back(text.millivoltTitle);
  boxes.push_back(text.title.box);
  for (const auto& e : text.legend) boxes.push_back(e.name.box);
  return boxes;
}

Axis fittedTimeAxis(const PlotPicture& picture, const std::function<Axis(int)>& axisOf) {
  const Measuring measuring;
  cairo_set_font_size(measuring.cr(), plotFontSize);
  for (int most = plotMostTicks; most > 2; --most) {
    Axis axis = axisOf(most);
    if (timeLabelsApart(measuring.cr(), picture, axis)) return axis;
  }
  return axisOf(2);
}

Axis fittedMillivoltAxis(const PlotArea& area, const std::function<Axis(int)>& axisOf) {
  for (int most = plotMostTicks; most > 2; --most) {
    Axis axis = axisOf(most);
    if (axis.step / (axis.high - axis.low) * (area.bottom - area.top) >= textRow) return axis;
  }
  return axisOf(2);
}

void drawText(cairo_t* cr, const std::string& s, double x, double y, double alignX) {
  cairo_text_extents_t e;
  cairo_text_extents(cr, s.c_str(), &e);
  cairo_move_to(cr, x - alignX * e.x_advance, y);
  cairo_show_text(cr, s.c_str());
}

// The trace of channel `i` as runs of whole pixels, one a column: a column's swing joined to the
// column before's last value, and a column without records crossed by the straight line between
// its neighbours, as a line one pixel wide is drawn without smoothing.
void drawColumnRuns(cairo_t* cr, const PlotPicture& p, size_t i) {
  const std::vector<Column>& columns = p.columns[i];
  const double top = p.area.top, bottom = p.area.bottom;
  auto run = [&](size_t c, double high, double low) {
    const double y0 = std::clamp(std::floor(p.yOf(high)), top, bottom - 1);
    const double y1 = std::clamp(std::floor(p.yOf(low)), top, bottom - 1);
    cairo_rectangle(cr, p.area.left + static_cast<double>(c), y0, 1, y1 - y0 + 1);
  };
  forEachColumnRun(columns, run);
  setColour(cr, plotTheme(p.theme).channels[static_cast<size_t>(p.channels[i] - 1)].colour);
  cairo_save(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_fill(cr);
  cairo_restore(cr);
}

// The markers of channel `i`, on its trace every markerSpacing pixels, each channel's a quarter
// further on, so that crossing traces keep them apart.
void drawMarkers(cairo_t* cr, const PlotPicture& p, size_t i) {
  const ChannelLook& look = plotTheme(p.theme).channels[static_cast<size_t>(p.channels[i] - 1)];
  setColour(cr, look.colour);
  double next = (0.25 + 0.25 * static_cast<double>(p.channels[i] - 1)) * markerSpacing;
  for (size_t c = 0; c < p.columns[i].size(); ++c) {
    const Column& col = p.columns[i][c];
    if (!col.used || static_cast<double>(c) < next) continue;
    drawMarker(cr, look.marker, p.xOfColumn(c), p.yOf(col.last));
    next = static_cast<double>(c) + markerSpacing;
  }
}

void drawPlot(cairo_t* cr, const PlotPicture& p) {
  const double left = p.area.left, right = p.area.right, top = p.area.top, bottom = p.area.bottom;
  const PlotTheme& theme = plotTheme(p.theme);
  setColour(cr, theme.ground);
  cairo_paint(cr);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_line_width(cr, 1);

  // The grid at the ticks, then the frame.
  setColour(cr, theme.grid);
  const double dashes[] = {2, 3};
  cairo_set_dash(cr, dashes, 2, 0);
  for (double t : p.time.ticks) {
    const double x = std::floor(p.xOfTime(t)) + 0.5;  // on a pixel, within half of one
    cairo_move_to(cr, x, top);
    cairo_line_to(cr, x, bottom);
  }
  for (double v : p.millivolts.ticks) {
    const double y = std::floor(p.yOf(v)) + 0.5;
    cairo_move_to(cr, left, y);
    cairo_line_to(cr, right, y);
  }
  cairo_stroke(cr);
  cairo_set_dash(cr, nullptr, 0, 0);
  setColour(cr, theme.frame);
  cairo_rectangle(cr, left + 0.5, top + 0.5, right - left - 1, bottom - top - 1);
  cairo_stroke(cr);

  setColour(cr, theme.text);
  const PlotText text = layOut(cr, p);
  cairo_set_font_size(cr, plotFontSize);
  for (const PlacedText& t : text.timeLabels) drawText(cr, t.text, t.x, t.y, 0);
  for (const PlacedText& t : text.millivoltLabels) drawText(cr, t.text, t.x, t.y, 0);
  drawText(cr, text.timeTitle.text, text.timeTitle.x, text.timeTitle.y, 0);
  cairo_save(cr);
  cairo_translate(cr, 18, (top + bottom) / 2);
  cairo_rotate(cr, -M_PI / 2);
  drawText(cr, "millivolts (mV)", 0, 0, 0.5);
  cairo_restore(cr);
  cairo_set_font_size(cr, titleSize);
  drawText(cr, text.title.text, text.title.x, text.title.y, 0);

  // The legend: a stroke of each channel's colour with its marker, and its name in the text's
  // colour, which reads where a channel's colour would not.
  cairo_set_font_size(cr, plotFontSize);
  for (const LegendEntry& entry : text.legend) {
    const double x = entry.name.x, y = entry.name.y - 4.5;
    const ChannelLook& look = theme.channels[static_cast<size_t>(p.channels[entry.channel] - 1)];
    setColour(cr, theme.text);
    cairo_move_to(cr, x, entry.name.y);
    cairo_show_text(cr, entry.name.text.c_str());
    setColour(cr, look.colour);
    cairo_move_to(cr, x - legendStroke, y);
    cairo_line_to(cr, x - 6, y);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    drawMarker(cr, look.marker, x - 20, y);
  }

  // The traces, inside the frame.
  cairo_save(cr);
  cairo_rectangle(cr, left, top, right - left, bottom - top);
  cairo_clip(cr);
  cairo_set_line_width(cr, 1);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_BEVEL);
  for (size_t i = 0; i < p.channels.size(); ++i) {
    // A trace within one pixel column is at most a dot or a short upright stroke: a mark a few
    // pixels wide beside it shows where it is.
    const auto used = std::count_if(p.columns[i].begin(), p.columns[i].end(), [](const Column& c) { return c.used; });
    if (p.columnRuns && used > 1) {
      drawColumnRuns(cr, p, i);
      drawMarkers(cr, p, i);
      continue;
    }
    bool started = false;
    for (size_t c = 0; c < p.columns[i].size(); ++c) {
      const Column& col = p.columns[i][c];
      if (!col.used) continue;
      const double cx = p.xOfColumn(c);
      if (started)
        cairo_line_to(cr, cx, p.yOf(col.first));
      else
        cairo_move_to(cr, cx, p.yOf(col.first));
      started = true;
      if (col.maximum > col.minimum) {
        // Peak detect: the column's whole swing, drawn from the side it was entered from.
        const bool minimumFirst = col.first - col.minimum < col.maximum - col.first;
        cairo_line_to(cr, cx, p.yOf(minimumFirst ? col.minimum : col.maximum));
        cairo_line_to(cr, cx, p.yOf(minimumFirst ? col.maximum : col.minimum));
      }
      cairo_line_to(cr, cx, p.yOf(col.last));
      if (used == 1) {
        // On a pixel row, in the full colour, inside the frame even at an end of the axis.
        const double y = std::clamp(std::floor(p.yOf(col.last)) + 0.5, top + 0.5, bottom - 0.5);
        cairo_move_to(cr, cx - markHalfWidth, y);
        cairo_line_to(cr, cx + markHalfWidth, y);
      }
    }
    if (!started) continue;
    setColour(cr, theme.channels[static_cast<size_t>(p.channels[i] - 1)].colour);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
    cairo_stroke(cr);
    drawMarkers(cr, p, i);
  }
  cairo_restore(cr);
}

void writePlot(const PlotPicture& picture, PictureFormat format, OutputFile& target) {
  cairo_surface_t* surface = nullptr;
  switch (format) {
    case PictureFormat::png:
      surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, picture.width, picture.height);
      break;
    case PictureFormat::svg:
      surface = cairo_svg_surface_create_for_stream(writeTo, &target, picture.width, picture.height);
      break;
    case PictureFormat::pdf:
      surface = cairo_pdf_surface_create_for_stream(writeTo, &target, picture.width, picture.height);
      break;
  }
  std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> owned(surface, cairo_surface_destroy);
  check(cairo_surface_status(surface), target);
  cairo_t* cr = cairo_create(surface);
  drawPlot(cr, picture);
  const cairo_status_t drawn = cairo_status(cr);
  cairo_destroy(cr);
  check(drawn, target);
  if (format == PictureFormat::png && !writePlotPng(surface, target)) check(CAIRO_STATUS_WRITE_ERROR, target);
  cairo_surface_finish(surface);
  check(cairo_surface_status(surface), target);
  owned.reset();
  target.commit();
}

void releaseFontCaches() {
  cairo_debug_reset_static_data();
  FcFini();
}

}  // namespace veltor::data
