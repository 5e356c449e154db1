// veltor-data plot at its edges: the axis code ends with a finite axis for every input, every
// file and span within the limits draws (or is refused with a message), and a trace that stays
// within one pixel column still shows as a mark in its colour.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <filesystem>
#include <iomanip>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "chart/Chart.h"
#include "platform/screen/Framebuffer.h"
#include "support/DataToolRun.h"
#include "support/TempDir.h"
#include "tools/veltor-data/PlotAxes.h"

namespace veltor {
namespace {

using testing::runDataTool;
using testing::TempDir;

TEST(PlotAxesEdges, EveryInputGivesAFiniteAxisWithTicksApart) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double low, high;
  } cases[] = {
      {1e39, 1e39},          // equal values where a unit is lost in the last digit
      {-1e39, -1e39},        //
      {1e39, 1e39 + 1e24},   // a span far below the values' last digits
      {4.5e15, 4.5e15 + 2},  // ticks beyond 2^53 steps from zero
      {-1.7e308, 1.7e308},   // a span beyond the doubles
      {0, 5e-324},           // the smallest span of all
      {1e-300, 2e-300},      //
      {nan, 1},
      {1, inf},
      {-inf, inf},
      {nan, nan},
      {5, 5},
      {10, 2},              //
      {-2047.98, 2047.98},  //
      {0, 3.6e15 / 86400},  // the time stamps' whole range, in days
  };
  for (const auto& c : cases) {
    for (bool widen : {true, false}) {
      for (int mostTicks : {0, 1, 2, 9}) {
        SCOPED_TRACE(std::to_string(c.low) + " to " + std::to_string(c.high) + (widen ? " widened, " : ", ") +
                     std::to_string(mostTicks) + " ticks");
        const data::Axis axis = data::niceAxis(c.low, c.high, mostTicks, widen);
        ASSERT_TRUE(std::isfinite(axis.low) && std::isfinite(axis.high) && std::isfinite(axis.step));
        EXPECT_LT(axis.low, axis.high);
        EXPECT_GT(axis.step, 0);
        EXPECT_LE(axis.ticks.size(), static_cast<size_t>(std::max(mostTicks, 2) + 2));
        // Ticks rise, lie on the axis, and their labels tell them apart.
        std::set<std::string> labels;
        for (size_t i = 0; i < axis.ticks.size(); ++i) {
          if (i > 0) {
            EXPECT_LT(axis.ticks[i - 1], axis.ticks[i]);
          }
          EXPECT_GE(axis.ticks[i], axis.low - axis.step * 1e-6);
          EXPECT_LE(axis.ticks[i], axis.high + axis.step * 1e-6);
          const std::string label = data::tickLabel(axis, axis.ticks[i]);
          EXPECT_LE(label.size(), 24u) << label;
          labels.insert(label);
        }
        EXPECT_EQ(labels.size(), axis.ticks.size());
      }
    }
  }
}

// Ends some 1e12 steps from zero, where a quotient by the step has lost the digits that put a
// tick on the right side of an end: the ticks still lie on the axis and cover it.
TEST(PlotAxesEdges, TicksFarFromZeroInSteps) {
  const struct {
    double low, high;
  } cases[] = {
      {8.8060847186670855e+107, 1.7369343990923917e+98},   // reversed, around 4.4e107
      {4.4030423601940005e+107, 4.4030423602100191e+107},  // the same axis given by its ends
      {-4.4030423602100191e+107, -4.4030423601940005e+107}, {9.0671291698260011e-160, 9.0671291698503827e-160},
      {9.478071923608002e+143, 9.4780719236217458e+143},    {1.8666967872622001e-118, 1.8666967872666017e-118},
  };
  for (const auto& c : cases) {
    for (bool widen : {true, false}) {
      for (int mostTicks : {9, 19, 20, 24, 29, 31}) {
        SCOPED_TRACE(::testing::Message() << std::setprecision(17) << c.low << " to " << c.high
                                          << (widen ? " widened, " : ", ") << mostTicks << " ticks");
        const data::Axis axis = data::niceAxis(c.low, c.high, mostTicks, widen);
        ASSERT_GE(axis.ticks.size(), 2u);
        EXPECT_LE(axis.ticks.size(), static_cast<size_t>(mostTicks + 2));
        EXPECT_GE(axis.ticks.front(), axis.low - axis.step * 1e-6);
        EXPECT_LE(axis.ticks.back(), axis.high + axis.step * 1e-6);
        EXPECT_LT(axis.ticks.front() - axis.low, axis.step * 1.001);
        EXPECT_LT(axis.high - axis.ticks.back(), axis.step * 1.001);
        std::set<std::string> labels;
        for (size_t i = 0; i < axis.ticks.size(); ++i) {
          if (i > 0) {
            EXPECT_LT(axis.ticks[i - 1], axis.ticks[i]);
          }
          labels.insert(data::tickLabel(axis, axis.ticks[i]));
        }
        EXPECT_EQ(labels.size(), axis.ticks.size());
      }
    }
  }
}

// Draws `records` to a PNG of 400 x 300 and tells whether the pixels around (x, y) hold at least
// three of channel 1's colour. Named from within its folder, the file's title is short enough for
// the legend beside it, where the plotting area begins at y 44.
::testing::AssertionResult markAt(const std::string& records, const std::vector<std::string>& options, int x, int y) {
  TempDir dir;
  const std::string png = (dir.path / "plot.png").string();
  dir.write("run.dat", records);
  std::vector<std::string> arguments = {"plot", "run.dat", "-o", png, "--size", "400x300"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path);
  const auto result = runDataTool(arguments);
  std::filesystem::current_path(before);
  if (result.status != 0) return ::testing::AssertionFailure() << "status " << result.status << ": " << result.err;
  cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
  const unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  int found = 0;
  for (int row = y - 4; row <= y + 4; ++row)
    for (int column = x - 4; column <= x + 4; ++column)
      if ((*reinterpret_cast<const uint32_t*>(data + row * stride + 4 * column) & 0xFFFFFF) ==
          vgaPalette[static_cast<size_t>(channelColours[0])])
        ++found;
  cairo_surface_destroy(image);
  if (found >= 3) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << found << " pixels of channel 1's colour around " << x << ", " << y;
}

TEST(PlotEdges, ATraceWithinOnePixelColumnShowsAsAMark) {
  // The plotting area of 400 x 300 runs from x 78 to 376 (298 columns) and y 44 to 244.
  const struct {
    const char* name;
    std::string records;
    std::vector<std::string> options;
    int x, y;
  } cases[] = {
      // Alone, it lies in the middle of both axes (each one unit either side).
      {"a single record", "00:00:00   +1.00\r\n", {}, 78 + 149, 144},
      // Four channels from 1 to 4 mV: channel 1 at the foot of the axis, on the frame's edge.
      {"a single record of four channels", "00:00:00   +1.00   +2.00   +3.00   +4.00\r\n", {}, 78 + 149, 243},
      // Two records a second apart on a span of a day fall into the first column.
      {"two records in one column",
       "00:00:00   +5.00\r\n00:00:01   +5.00\r\n",
       {"--from", "0", "--to", "86400"},
       79,
       144},
      {"a record at the right end", "00:00:00   +5.00\r\n", {"--from", "-86400", "--to", "0"}, 375, 144},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(markAt(c.records, c.options, c.x, c.y));
  }
}

TEST(PlotEdges, EveryFileAndSpanWithinTheLimitsDraws) {
  const std::string huge = std::string(38, '9') + ".00";
  const struct {
    const char* name;
    std::string records;
    std::vector<std::string> options;
  } cases[] = {
      {"equal values of forty digits", "00:00:00 %+" + huge + "\r\n00:00:01 %+" + huge + "\r\n", {}},
      {"values of forty digits either side of 0", "00:00:00 %+" + huge + "\r\n00:00:01 %-" + huge + "\r\n", {}},
      {"values a unit apart at 1e20",
       "00:00:00 %+100000000000000000000.00\r\n00:00:01 %+100000000000000000001.00\r\n",
       {}},
      {"the earliest and latest time stamps", "999999999999:59:59   +1.00\r\n0-999999999999:59:59   +2.00\r\n", {}},
      {"equal stamps at the latest time", "999999999999:59:59   +1.00\r\n999999999999:59:59   +2.00\r\n", {}},
      {"the widest span asked for",
       "00:00:00   +1.00\r\n",
       {"--from", "-3599999999999999", "--to", "3599999999999999"}},
      {"a span of one second at the latest time",
       "999999999999:59:59   +1.00\r\n",
       {"--from", "3599999999999998", "--to", "3599999999999999"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* picture : {"plot.png", "plot.svg"}) {
      TempDir dir;
      std::vector<std::string> arguments = {"plot", dir.write("run.dat", c.records), "-o",
                                            (dir.path / picture).string()};
      arguments.insert(arguments.end(), c.options.begin(), c.options.end());
      const auto result = runDataTool(arguments);
      EXPECT_EQ(result.status, 0) << result.err;
    }
  }
  // Beyond the limits: refused before the file is read.
  for (const char* time : {"3600000000000000", "-3600000000000000", "99999999999999999999"}) {
    TempDir dir;
    const auto result = runDataTool(
        {"plot", dir.write("run.dat", "00:00:00   +1.00\r\n"), "-o", (dir.path / "plot.png").string(), "--to", time});
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("lies beyond every time stamp a data file can hold"), std::string::npos) << result.err;
  }
}

}  // namespace
}  // namespace veltor
