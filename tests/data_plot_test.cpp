// veltor-data plot: round ticks, and the drawing checked in its SVG form: a trace per channel in
// its theme's colour whose points are the records' values, min and max of a crowded pixel column
// kept, the grid on the ticks; the same drawing as PNG and PDF.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "chart/Chart.h"
#include "platform/screen/Framebuffer.h"
#include "support/DataToolRun.h"
#include "support/TempDir.h"
#include "tools/veltor-data/PlotAxes.h"
#include "tools/veltor-data/PlotTheme.h"

namespace veltor {
namespace {

using testing::runDataTool;
using testing::TempDir;

TEST(PlotAxes, TicksFallOnRoundValues) {
  const struct {
    double low, high;
    bool widen;
    double axisLow, axisHigh, step;
    int decimals;
  } cases[] = {
      {-12.5, 65.48, true, -20, 70, 10, 0},
      {0, 2, true, 0, 2, 0.5, 1},
      {-600, 600, true, -600, 600, 200, 0},
      {0, 86399.0 / 3600, true, 0, 25, 5, 0},
      {0.0041, 0.017, true, 0.004, 0.018, 0.002, 3},
      {1.3, 7.7, false, 1.3, 7.7, 1, 0},
      {5, 5, true, 4, 6, 0.5, 1},    // an empty range is widened
      {10, 2, false, 5, 7, 0.5, 1},  // and a reversed one
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.low) + " to " + std::to_string(c.high));
    const data::Axis axis = data::niceAxis(c.low, c.high, 9, c.widen);
    EXPECT_NEAR(axis.low, c.axisLow, 1e-9);
    EXPECT_NEAR(axis.high, c.axisHigh, 1e-9);
    EXPECT_NEAR(axis.step, c.step, 1e-12);
    EXPECT_EQ(axis.decimals, c.decimals);
    ASSERT_FALSE(axis.ticks.empty());
    EXPECT_LE(axis.ticks.size(), 10u);
    EXPECT_GE(axis.ticks.front(), axis.low - 1e-9);
    EXPECT_LE(axis.ticks.back(), axis.high + 1e-9);
    for (double t : axis.ticks) EXPECT_NEAR(std::remainder(t, axis.step), 0, 1e-9) << t;
  }
  EXPECT_EQ(data::tickLabel(-0.0001, 2), "0.00");
  EXPECT_EQ(data::tickLabel(-0.5, 1), "-0.5");
  EXPECT_STREQ(data::timeUnitFor(600).name, "s");
  EXPECT_STREQ(data::timeUnitFor(601).name, "min");
  EXPECT_STREQ(data::timeUnitFor(86400).name, "h");
  EXPECT_STREQ(data::timeUnitFor(365 * 86400.0).name, "d");
}

struct Point {
  double x, y;
};
struct SvgPath {
  std::string style;
  std::vector<Point> points;
};

// The stroked paths of cairo's SVG: style and the points of "M x y L x y ..." in order.
std::vector<SvgPath> paths(const std::string& svg) {
  std::vector<SvgPath> found;
  const std::regex path(R"re(<path style="([^"]*)" d="([^"]*)")re");
  const std::regex number(R"(-?[0-9.]+)");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), path); it != std::sregex_iterator(); ++it) {
    SvgPath p{(*it)[1], {}};
    const std::string d = (*it)[2];
    std::vector<double> values;
    for (auto n = std::sregex_iterator(d.begin(), d.end(), number); n != std::sregex_iterator(); ++n)
      values.push_back(std::stod((*n)[0]));
    for (size_t i = 0; i + 1 < values.size(); i += 2) p.points.push_back({values[i], values[i + 1]});
    found.push_back(std::move(p));
  }
  return found;
}

// An SVG is drawn in the light theme unless --theme says otherwise.
const data::PlotTheme& svgTheme = data::plotTheme(data::PlotThemeName::light);

// cairo's SVG colour of 0xRRGGBB, e.g. rgb(100%,100%,33.333333%).
std::string svgColour(uint32_t rgb) {
  auto part = [](uint32_t v) {
    char text[32];
    std::snprintf(text, sizeof text, "%f", v / 255.0 * 100);
    std::string s = text;
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
    return s + "%";
  };
  return "stroke:rgb(" + part(rgb >> 16 & 0xFF) + "," + part(rgb >> 8 & 0xFF) + "," + part(rgb & 0xFF) + ")";
}

bool isTrace(const SvgPath& p) {
  return p.style.find("stroke-width:1;") != std::string::npos && p.style.find("linecap:square") != std::string::npos;
}

const SvgPath* traceOf(const std::vector<SvgPath>& all, int channel) {
  for (const SvgPath& p : all)
    if (isTrace(p) &&
        p.style.find(svgColour(svgTheme.channels[static_cast<size_t>(channel - 1)].colour) + ";") != std::string::npos)
      return &p;
  return nullptr;
}

// The frame: the solid rectangle in the frame colour, as left, top, right, bottom.
std::array<double, 4> frameOf(const std::vector<SvgPath>& all) {
  for (const SvgPath& p : all)
    if (p.style.find(svgColour(svgTheme.frame)) != std::string::npos &&
        p.style.find("dasharray") == std::string::npos && p.points.size() >= 4) {
      double l = 1e9, t = 1e9, r = -1e9, b = -1e9;
      for (const Point& q : p.points)
        l = std::min(l, q.x), t = std::min(t, q.y), r = std::max(r, q.x), b = std::max(b, q.y);
      return {l - 0.5, t - 0.5, r + 0.5, b + 0.5};
    }
  ADD_FAILURE() << "no frame";
  return {};
}

TEST(PlotSvg, EachChannelATraceInItsColourThroughItsValues) {
  TempDir dir;
  // Channel 1 from -12.5 to 65.48 (axis -20 to 70), channel 3 steady; 2 records a second apart.
  const std::string file = dir.write("run.dat",
                                     "00:00:00  -12.50   +1.00  +40.00\r\n"
                                     "00:00:01  +65.48   +1.00  +40.00\r\n"
                                     "00:00:02  +20.00   +1.00  +40.00\r\n");
  const std::string svg = (dir.path / "run.svg").string();
  auto result = runDataTool({"plot", file, "-o", svg, "--channels", "1,3", "--size", "600x400"});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string text = TempDir::read(svg);
  EXPECT_NE(text.find("width=\"600pt\" height=\"400pt\""), std::string::npos);
  const std::vector<SvgPath> all = paths(text);

  // Channels 1 and 3 only, in the chart's colours, in the legend too.
  ASSERT_NE(traceOf(all, 1), nullptr);
  ASSERT_NE(traceOf(all, 3), nullptr);
  EXPECT_EQ(traceOf(all, 2), nullptr);
  for (int channel : {1, 3}) {
    const std::string colour = svgColour(svgTheme.channels[static_cast<size_t>(channel - 1)].colour);
    EXPECT_EQ(std::count_if(all.begin(), all.end(),
                            [&](const SvgPath& p) { return p.style.find(colour + ";") != std::string::npos; }),
              2)
        << "trace and legend of channel " << channel;
  }

  // The points are the values on the axis -20 to 70 mV, from the left edge to the right.
  const auto [left, top, right, bottom] = frameOf(all);
  const SvgPath& one = *traceOf(all, 1);
  auto millivolts = [&](double y) { return -20 + (bottom - y) / (bottom - top) * 90; };
  std::vector<double> xs, values;
  for (const Point& p : one.points) {
    if (xs.empty() || p.x != xs.back()) xs.push_back(p.x), values.push_back(millivolts(p.y));
  }
  ASSERT_EQ(xs.size(), 3u);
  EXPECT_NEAR(values[0], -12.5, 1e-3);
  EXPECT_NEAR(values[1], 65.48, 1e-3);
  EXPECT_NEAR(values[2], 20, 1e-3);
  EXPECT_NEAR(xs[0], left + 0.5, 1e-9);
  EXPECT_NEAR(xs[2], right - 0.5, 1e-9);
  EXPECT_NEAR(xs[1], (left + right) / 2, 0.51);
  for (const Point& p : traceOf(all, 3)->points) EXPECT_NEAR(millivolts(p.y), 40, 1e-3);

  // The grid: dashed lines at the millivolt ticks -20, -10, ... 70, ten of them, evenly apart.
  std::vector<double> gridY;
  for (const SvgPath& p : all)
    if (p.style.find("dasharray") != std::string::npos && p.style.find(svgColour(svgTheme.grid)) != std::string::npos)
      for (size_t i = 0; i + 1 < p.points.size(); i += 2)
        if (p.points[i].y == p.points[i + 1].y) gridY.push_back(p.points[i].y);
  ASSERT_EQ(gridY.size(), 10u);
  for (size_t i = 0; i < gridY.size(); ++i)
    EXPECT_NEAR(millivolts(gridY[i]), -20 + 10.0 * static_cast<double>(i), 0.6 * 90 / (bottom - top));
}

TEST(PlotSvg, StampsBeyondTheFirstAndLastRecordWidenTheTimeAxis) {
  TempDir dir;
  // The span of the first and last record is 0 to 5 s; the middle record lies at 100 s.
  const std::string file = dir.write("odd.dat", "00:00:00   +1.00\r\n00:01:40   +2.00\r\n00:00:05   +3.00\r\n");
  const std::string svg = (dir.path / "odd.svg").string();
  ASSERT_EQ(runDataTool({"plot", file, "-o", svg, "--size", "400x300"}).status, 0);
  const std::vector<SvgPath> all = paths(TempDir::read(svg));
  const auto [left, top, right, bottom] = frameOf(all);
  const SvgPath* trace = traceOf(all, 1);
  ASSERT_NE(trace, nullptr);
  std::vector<double> xs;
  for (const Point& p : trace->points)
    if (xs.empty() || p.x != xs.back()) xs.push_back(p.x);
  // The axis runs 0 to 100 s: the records at 0, 5 and 100 s, drawn from left to right.
  ASSERT_EQ(xs.size(), 3u);
  EXPECT_NEAR(xs[0], left + 0.5, 1e-9);
  EXPECT_NEAR(xs[1], left + 0.05 * (right - left), 1.0);
  EXPECT_NEAR(xs[2], right - 0.5, 1e-9);
}

TEST(PlotSvg, ASpikeAmongAHundredThousandRecordsStays) {
  // Upwards or downwards: a column shows the least of its records as well as the greatest.
  const struct {
    const char* spike;
    bool upwards;
  } cases[] = {{" %+2000.00", true}, {" %-2000.00", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spike);
    TempDir dir;
    std::string records;
    for (int i = 0; i < 100000; ++i)
      records += formatElapsed(i) + (i == 61234 ? c.spike : i % 2 ? "   +1.00" : "   -1.00") + "\r\n";
    const std::string file = dir.write("long.dat", records);
    const std::string svg = (dir.path / "long.svg").string();
    auto result = runDataTool({"plot", file, "-o", svg, "--size", "500x300"});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::vector<SvgPath> all = paths(TempDir::read(svg));
    const auto [left, top, right, bottom] = frameOf(all);
    const SvgPath* trace = traceOf(all, 1);
    ASSERT_NE(trace, nullptr);
    // At most four points a pixel column: the drawing does not grow with the records.
    EXPECT_LE(trace->points.size(), 4 * static_cast<size_t>(right - left));
    double highest = bottom, lowest = top;
    for (const Point& p : trace->points) highest = std::min(highest, p.y), lowest = std::max(lowest, p.y);
    // The axis runs from -500 to 2000 mV, or from -2000 to 500: the spike reaches its end ...
    EXPECT_NEAR(c.upwards ? highest : lowest, c.upwards ? top : bottom, 1e-6);
    // ... and the records of +-1 mV lie in a thin band, all but the points of the spike's column.
    std::vector<double> ys;
    for (const Point& p : trace->points) ys.push_back(p.y);
    std::nth_element(ys.begin(), ys.begin() + static_cast<ptrdiff_t>(ys.size() / 2), ys.end());
    const double middle = ys[ys.size() / 2];
    const auto apart = std::count_if(trace->points.begin(), trace->points.end(),
                                     [&](const Point& p) { return std::abs(p.y - middle) > 0.01 * (bottom - top); });
    EXPECT_GE(apart, 1);
    EXPECT_LE(apart, 4);
  }
}

TEST(PlotSvg, ValuesTypedWithMoreDecimalsDrawAsTheSameValues) {
  // Columns of many records, some or all of their values written with a third decimal (read the
  // long way, as the nearest double): the traces are those of the same values all written by the
  // logger. Where every value is typed so, each record takes the long way, and the stamps may run
  // back: a second before the first record and before a column's first, far back, and beyond
  // --from and --to.
  const auto inOrder = [](int i) { return i; };
  // A second before the first record, on a round minute; back into earlier columns, and far back.
  const auto secondBack = [](int i) { return i == 1 ? 1199 : 1200 + i; };
  const auto wandering = [](int i) { return i == 1500 ? 500 : i % 97 == 96 ? 1180 + i : 1200 + i; };
  const auto some = [](int i, int channel) { return channel == 1 ? i % 3 == 1 : i % 5 == 0; };
  const auto every = [](int, int) { return true; };
  const struct {
    const char* name;
    int (*stamp)(int);
    bool (*typed)(int, int);
    std::vector<std::string> options;
  } cases[] = {
      {"some values typed", inOrder, some, {}},
      {"a stamp a second before the first", secondBack, every, {}},
      {"stamps running back", wandering, every, {}},
      {"stamps running back, within --from and --to", wandering, every, {"--from", "1200", "--to", "2300"}},
      {"within --to only", wandering, every, {"--to", "3000"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string logged, typed;
    for (int i = 0; i < 3000; ++i) {
      const int hundredths = (i * 7919) % 40001 - 20000;
      char value[32], third[32];
      std::snprintf(value, sizeof value, " %+.2f", hundredths / 100.0);
      std::snprintf(third, sizeof third, " %+.3f", hundredths / 100.0);
      const std::string stamp = formatElapsed(c.stamp(i));
      logged += stamp + value + value + "\r\n";
      typed += stamp + (c.typed(i, 1) ? third : value) + (c.typed(i, 2) ? third : value) + "\r\n";
    }
    std::vector<std::vector<SvgPath>> drawn;
    for (const std::string* records : {&logged, &typed}) {
      const std::string file = dir.write(records == &logged ? "logged.dat" : "typed.dat", *records);
      const std::string svg = file + ".svg";
      std::vector<std::string> arguments = {"plot", file, "-o", svg, "--size", "300x200"};
      arguments.insert(arguments.end(), c.options.begin(), c.options.end());
      auto result = runDataTool(arguments);
      ASSERT_EQ(result.status, 0) << result.err;
      drawn.push_back(paths(TempDir::read(svg)));
    }
    for (int channel : {1, 2}) {
      SCOPED_TRACE(channel);
      const SvgPath* logger = traceOf(drawn[0], channel);
      const SvgPath* hand = traceOf(drawn[1], channel);
      ASSERT_NE(logger, nullptr);
      ASSERT_NE(hand, nullptr);
      ASSERT_EQ(logger->points.size(), hand->points.size());
      for (size_t i = 0; i < logger->points.size(); ++i) {
        EXPECT_EQ(logger->points[i].x, hand->points[i].x) << i;
        EXPECT_EQ(logger->points[i].y, hand->points[i].y) << i;
      }
    }
  }
}

TEST(PlotSvg, ARecordCutByF1AmongAColumnsRecordsIsDrawnAndTold) {
  // The last record cut among the many records of its pixel column, with the same stamp as the
  // one before: its whole values drawn as the whole record's would be, and the note says so.
  std::string records;
  for (int t = 0; t < 2000; ++t) records += formatElapsed(t) + "   +1.00   +2.00\r\n";
  const std::string last = formatElapsed(1999) + "  +50.00  +60.00";
  const struct {
    const char* name;
    std::string cut, whole;  // the last line, and the whole record it was cut from; "" for none
    const char* note;
  } cases[] = {
      {"after its values", last, last + "\r\n", "cut after 2 of 2 values"},
      {"inside a value", last.substr(0, last.size() - 3), "", "cut after 1 of 2 values"},
      {"after its time stamp", formatElapsed(1999), "", "cut after its time stamp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string file = dir.write("cut.dat", records + c.cut), svg = file + ".svg";
    auto result = runDataTool({"plot", file, "-o", svg, "--size", "300x200"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find(file + ":2001: the last record is " + c.note + "; its whole values are drawn\n"),
              std::string::npos)
        << result.err;
    if (c.whole.empty()) continue;
    const std::string wholeFile = dir.write("whole.dat", records + c.whole), wholeSvg = wholeFile + ".svg";
    ASSERT_EQ(runDataTool({"plot", wholeFile, "-o", wholeSvg, "--size", "300x200"}).status, 0);
    const std::vector<SvgPath> drawn = paths(TempDir::read(svg)), expected = paths(TempDir::read(wholeSvg));
    for (int channel : {1, 2}) {
      ASSERT_NE(traceOf(drawn, channel), nullptr);
      ASSERT_NE(traceOf(expected, channel), nullptr);
      const std::vector<Point>& a = traceOf(drawn, channel)->points;
      const std::vector<Point>& b = traceOf(expected, channel)->points;
      ASSERT_EQ(a.size(), b.size()) << channel;
      for (size_t i = 0; i < a.size(); ++i) EXPECT_TRUE(a[i].x == b[i].x && a[i].y == b[i].y) << channel << ": " << i;
    }
  }
}

TEST(PlotSvg, FromAndToTakeTheRecordsAtBothEnds) {
  // Records at 10 to 20 s, each of as many millivolts; drawn from 12 to 18 s.
  TempDir dir;
  std::string records;
  for (int t = 10; t <= 20; ++t) records += formatElapsed(t) + "  +" + std::to_string(t) + ".00\r\n";
  const std::string file = dir.write("run.dat", records);
  const std::string svg = (dir.path / "run.svg").string();
  auto result = runDataTool({"plot", file, "-o", svg, "--size", "400x300", "--from", "12", "--to", "18"});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::vector<SvgPath> all = paths(TempDir::read(svg));
  const auto [left, top, right, bottom] = frameOf(all);
  const SvgPath* trace = traceOf(all, 1);
  ASSERT_NE(trace, nullptr);
  std::vector<double> xs, ys;
  for (const Point& p : trace->points)
    if (xs.empty() || p.x != xs.back()) xs.push_back(p.x), ys.push_back(p.y);
  // The seven records of 12 to 18 s, those at the ends on the frame's edges, as the lowest and
  // highest values.
  ASSERT_EQ(xs.size(), 7u);
  EXPECT_NEAR(xs.front(), left + 0.5, 1e-9);
  EXPECT_NEAR(xs.back(), right - 0.5, 1e-9);
  EXPECT_EQ(*std::max_element(ys.begin(), ys.end()), ys.front());
  EXPECT_EQ(*std::min_element(ys.begin(), ys.end()), ys.back());
}

TEST(PlotFormats, PngAndPdfOfTheSameDrawing) {
  TempDir dir;
  const std::string file = dir.write("run.dat",
                                     "00:00:00  +10.00  -10.00\r\n"
                                     "00:10:00  +30.00  -30.00\r\n"
                                     "00:20:00  +10.00  -10.00\r\n");
  const std::string png = (dir.path / "run.png").string();
  ASSERT_EQ(runDataTool({"plot", file, "-o", png, "--size", "640x360"}).status, 0);
  cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
  ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(image), 640);
  EXPECT_EQ(cairo_image_surface_get_height(image), 360);
  // Pixels of each trace colour exactly (the vertical runs of a trace cover whole pixels), of
  // the frame, and a black background.
  std::map<uint32_t, int> colours;
  const unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  for (int y = 0; y < 360; ++y)
    for (int x = 0; x < 640; ++x) ++colours[*reinterpret_cast<const uint32_t*>(data + y * stride + 4 * x) & 0xFFFFFF];
  cairo_surface_destroy(image);
  for (int index : {int{channelColours[0]}, int{channelColours[1]}, frameColour, 0})
    EXPECT_GT(colours[vgaPalette[static_cast<size_t>(index)]], 10) << "palette colour " << index;
  EXPECT_EQ(colours[vgaPalette[static_cast<size_t>(channelColours[2])]], 0);
  EXPECT_GT(colours[0], 640 * 360 / 2);

  const std::string pdf = (dir.path / "run.PDF").string();
  ASSERT_EQ(runDataTool({"plot", file, "-o", pdf}).status, 0);
  EXPECT_EQ(TempDir::read(pdf).substr(0, 5), "%PDF-");
}

}  // namespace
}  // namespace veltor
