// The plot's text at every size from the smallest the plot and the view allow: the tick labels,
// the axis titles, the title and the legend's entries, as laid out for drawing, never meet and
// stay inside the picture, on an elapsed and a clock axis.
#include <gtest/gtest.h>

#include <cairo.h>

#include <memory>
#include <string>
#include <vector>

#include "tools/veltor-data/ClockAxis.h"
#include "tools/veltor-data/PlotDrawing.h"

namespace veltor {
namespace {

namespace data = veltor::data;

// Seconds of local time: 2026-12-26 01:12:59, and 23:59:00 for an axis across midnight.
constexpr double firstRun = 1798247579, beforeMidnight = 1798329540;

struct Span {
  const char* name;
  bool clock;
  double low, high;  // seconds: elapsed, or of local time
};

// The picture as plot builds it (the view's ends stay and its millivolt axis is the board's).
data::PlotPicture picture(int width, int height, const std::string& title, const std::vector<int>& channels,
                          const Span& span, bool view) {
  data::PlotPicture p;
  p.width = width;
  p.height = height;
  p.title = title;
  p.channels = channels;
  p.area = data::plotArea(width, height, title, channels);
  p.clock = span.clock;
  p.offset = 3600;
  if (span.clock) {
    p.time = data::fittedTimeAxis(p, [&](int most) { return data::clockAxis(span.low, span.high, most, true); });
  } else {
    p.unit = data::timeUnitFor(span.high - span.low);
    p.time = data::fittedTimeAxis(p, [&](int most) {
      return data::niceAxis(span.low / p.unit.seconds, span.high / p.unit.seconds, most, !view);
    });
  }
  p.millivolts =
      view ? data::niceAxis(-2000, 2000, data::plotMostTicks, false)
           : data::fittedMillivoltAxis(p.area, [](int most) { return data::niceAxis(-499.42, 499.45, most, true); });
  return p;
}

std::string shown(const data::TextBox& b) {
  return "(" + std::to_string(b.left) + ", " + std::to_string(b.top) + ")-(" + std::to_string(b.right) + ", " +
         std::to_string(b.bottom) + ")";
}

TEST(PlotLayout, TextNeverMeetsAndStaysInsideThePictureAtEverySize) {
  const Span spans[] = {
      {"65 s elapsed", false, 0, 65},
      {"3 h elapsed", false, 0, 3 * 3600},
      {"65 s of clock time", true, firstRun, firstRun + 65},
      {"10 min of clock time", true, firstRun, firstRun + 600},
      {"a clock axis across midnight, to the second", true, beforeMidnight, beforeMidnight + 150},
      {"a clock axis across midnight", true, beforeMidnight - 3 * 3600, beforeMidnight + 3600},
  };
  const struct {
    std::string title;
    std::vector<int> channels;
  } legends[] = {
      {"first-run.dat", {1, 2, 3, 4}},
      {"four.dat", {1, 2, 3, 4}},
      {"lab.dat", {2, 4}},
      {"a-rather-long-name-of-a-recording-from-the-lab-\xc3\xa9t\xc3\xa9-2026-12-26.dat", {1, 2, 3, 4}},
      {"a-rather-long-name-of-a-recording-from-the-lab-2026-12-26.dat", {3}},
  };
  const struct {
    int width, height;
    bool view;  // a size the view opens at too: its axes are tried as well
  } sizes[] = {{200, 200, false}, {240, 200, false}, {200, 320, false},  {320, 200, false},  {320, 320, true},
               {400, 320, true},  {480, 360, true},  {640, 480, true},   {800, 400, true},   {800, 450, true},
               {1000, 560, true}, {1200, 640, true}, {1920, 1080, true}, {20000, 320, true}, {320, 2000, true}};
  for (const auto& size : sizes)
    for (const Span& span : spans)
      for (const auto& legend : legends)
        for (bool view : {false, true}) {
          if (view && (!size.view || span.clock)) continue;  // the view's time axis is elapsed
          SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + ", " + span.name + ", " +
                       legend.title + (view ? ", the view's axes" : ""));
          const data::PlotPicture p = picture(size.width, size.height, legend.title, legend.channels, span, view);
          std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> surface(
              cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.width, size.height), cairo_surface_destroy);
          std::unique_ptr<cairo_t, void (*)(cairo_t*)> cr(cairo_create(surface.get()), cairo_destroy);
          const std::vector<data::TextBox> boxes = data::plotTextBoxes(cr.get(), p);
          // Two time labels at least, and the title, the two axis titles and every entry.
          ASSERT_GE(boxes.size(), 2 + 3 + legend.channels.size());
          for (size_t i = 0; i < boxes.size(); ++i) {
            const data::TextBox& b = boxes[i];
            EXPECT_TRUE(b.left >= 0 && b.top >= 0 && b.right <= size.width && b.bottom <= size.height)
                << shown(b) << " lies outside the picture";
            for (size_t j = i + 1; j < boxes.size(); ++j)
              EXPECT_FALSE(b.meets(boxes[j])) << shown(b) << " meets " << shown(boxes[j]);
          }
          EXPECT_GE(p.time.ticks.size(), 2u);
          EXPECT_LT(p.area.top + 40, p.area.bottom) << "the plotting area is gone";
        }
}

}  // namespace
}  // namespace veltor
