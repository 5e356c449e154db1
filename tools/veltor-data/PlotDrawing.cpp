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
constexpr double labelGap = 6;       // the least room between two time labels, where one was shifted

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

}  // namespace

PlotArea plotArea(int width, int height) { return {marginLeft, width - marginRight, marginTop, height - marginBottom}; }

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
  const double h = p.height;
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
  cairo_set_font_size(cr, plotFontSize);
  // Each time label centred on its tick, shifted inward where the picture's edge would cut it, and
  // left out where that would run it into the label before.
  double labelledTo = -INFINITY;  // the right end of the last label drawn
  for (double t : p.time.ticks) {
    const std::string label = p.clock ? clockTickLabel(p.time, t) : tickLabel(p.time, t);
    cairo_text_extents_t e;
    cairo_text_extents(cr, label.c_str(), &e);
    const double centred = p.xOfTime(t) - 0.5 * e.x_advance;
    const double x = std::max(labelEdge, std::min(centred, p.width - labelEdge - e.x_advance));
    if (x != centred && x < labelledTo + labelGap) continue;
    drawText(cr, label, x, bottom + 17, 0);
    labelledTo = x + e.x_advance;
  }
  for (double v : p.millivolts.ticks) drawText(cr, tickLabel(p.millivolts, v), left - 7, p.yOf(v) + 4, 1);
  drawText(cr, p.clock ? clockAxisTitle(p.time, p.offset) : std::string("elapsed time (") + p.unit.name + ")",
           (left + right) / 2, h - 12, 0.5);
  cairo_save(cr);
  cairo_translate(cr, 18, (top + bottom) / 2);
  cairo_rotate(cr, -M_PI / 2);
  drawText(cr, "millivolts (mV)", 0, 0, 0.5);
  cairo_restore(cr);
  cairo_set_font_size(cr, titleSize);
  drawText(cr, p.title, left, 27, 0);

  // The legend, right-aligned above the plot: a stroke of each channel's colour with its marker,
  // and its name in the text's colour, which reads where a channel's colour would not.
  cairo_set_font_size(cr, plotFontSize);
  double x = right;
  for (size_t i = p.channels.size(); i-- > 0;) {
    const std::string name = "channel " + std::to_string(p.channels[i]);
    cairo_text_extents_t e;
    cairo_text_extents(cr, name.c_str(), &e);
    x -= e.x_advance;
    const ChannelLook& look = theme.channels[static_cast<size_t>(p.channels[i] - 1)];
    setColour(cr, theme.text);
    cairo_move_to(cr, x, 27);
    cairo_show_text(cr, name.c_str());
    setColour(cr, look.colour);
    cairo_move_to(cr, x - 34, 22.5);
    cairo_line_to(cr, x - 6, 22.5);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    drawMarker(cr, look.marker, x - 20, 22.5);
    x -= 34 + 18;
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
