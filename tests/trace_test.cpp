// Trace plotting and the PlotMemory with the effects of the erase, and two sweeps and a restart
// of four channels with their readouts, against golden PNGs.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "run/Run.h"
#include "chart/Chart.h"
#include "platform/screen/Font8x16.h"
#include "platform/Unwind.h"
#include "support/Png.h"
#include "support/RecordingPort.h"
#include "support/ScreenRun.h"
#include "support/ScreenText.h"
#include "support/ScriptedHost.h"

namespace veltor {
namespace {

using testing::samePicture;

using testing::matchesGolden;
using testing::textAt;
using testing::textHolds;

// Pixels of world points worked out apart from the code under test: with a 64-bit significand
// the product of a small integer and the double factor is exact, and is rounded once.
static_assert(std::numeric_limits<long double>::digits >= 64, "the pixel oracle needs x87 long double");
long pixelColumn(int X) {
  return static_cast<long>(std::nearbyintl((X + 170) * static_cast<long double>(639.0 / 640.0)));
}
long pixelRow(int y) { return static_cast<long>(std::nearbyintl((240 - y) * static_cast<long double>(479.0 / 480.0))); }
bool onScreen(int y) { return y >= -240 && y <= 240; }

struct Logger : testing::ScreenRun {
  Logger() {
    run.settings.channelCount = 4;
    drawChart(run);
  }
  float& memory(int channel, int X) {
    return run.chart.plotMemory[static_cast<size_t>(channel)][static_cast<size_t>(X)];
  }

  // Plots `channel` in column X from readings that differ by `difference`.
  void plot(int16_t channel, int X, int32_t difference, int32_t zero = 0) {
    plotChannelPoint(run, channelValue(channel, zero + difference, zero, run.settings.scale), static_cast<float>(X));
  }
  // Plots the plot value y itself (200 counts a unit).
  void plotValue(int16_t channel, int X, int y) { plot(channel, X, 200 * y); }
  void restart() {
    run.services.clearScreen();
    drawChart(run);
  }
};

std::unique_ptr<Logger> freshChart() { return std::make_unique<Logger>(); }

// ---------------------------------------------------------------------------------------------
// Plot values.

TEST(PlotChannelPoint, PlotValuesFromReadingDifferences) {
  struct Case {
    int32_t difference;
    int value;
  };
  const Case table[] = {
      {100, 0},        {-100, 0}, {199, 1}, {300, 2},   {-300, -2}, {500, 2},   {700, 4},   {-200, -1}, {131071, 655},
      {-131071, -655}, {0, 0},    {101, 1}, {-101, -1}, {-199, -1}, {-201, -1}, {-299, -1}, {-301, -2}, {44000, 220},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.difference);
    auto l = freshChart();
    // The readings as they can come from the board, -65536 to 65535.
    int32_t zero = row.difference >= 0 ? -65536 : 65535;
    l->plot(1, 7, row.difference, zero);
    EXPECT_EQ(l->memory(1, 7), static_cast<float>(row.value));
    if (onScreen(row.value)) {
      EXPECT_EQ(l->at(pixelColumn(7), pixelRow(row.value)), 14);
    }
  }
}

TEST(PlotChannelPoint, TheDifferenceCountsNotTheReadings) {
  auto a = freshChart(), b = freshChart();
  a->plot(2, 30, 300, -40000);
  b->plot(2, 30, 300, 40000);
  EXPECT_EQ(a->memory(2, 30), 2.0f);
  EXPECT_EQ(b->memory(2, 30), 2.0f);
  EXPECT_TRUE(samePicture(a->picture(), b->picture()));
}

TEST(PlotChannelPoint, DrawsInTheChannelsColour) {
  auto l = freshChart();
  const int colours[] = {14, 4, 2, 3};
  for (int16_t channel = 1; channel <= 4; ++channel) l->plotValue(channel, 10 * channel, 50);
  for (int channel = 1; channel <= 4; ++channel)
    EXPECT_EQ(l->at(pixelColumn(10 * channel), pixelRow(50)), colours[channel - 1]);
}

TEST(PlotChannelPoint, AnEventPointAfterEveryStep) {
  auto l = freshChart();
  uint64_t before = l->run.services.keys().eventPoints();
  l->plotValue(1, 5, 10);
  EXPECT_EQ(l->run.services.keys().eventPoints() - before, 5u);
}

// ---------------------------------------------------------------------------------------------
// What the erase does where the remembered point lies on the chart's drawing.

TEST(EraseEffects, TheFirstSweepDrawsOntoAnIntactChart) {
  auto l = freshChart();
  auto chart = freshChart();
  l->plotValue(1, 5, 10);
  // Everything as on the fresh chart but the new point: the erase of the remembered 0 was repaired.
  auto want = std::make_unique<Framebuffer>();
  want->pixels = chart->picture().pixels;
  want->pixels[static_cast<size_t>(pixelRow(10) * Framebuffer::width + pixelColumn(5))] = 14;
  EXPECT_TRUE(samePicture(l->picture(), *want));
  EXPECT_EQ(l->at(pixelColumn(5), 240), 1);
}

TEST(EraseEffects, ZeroLineRepairedAtARememberedZero) {
  auto l = freshChart();
  l->plotValue(1, 5, 0);
  EXPECT_EQ(l->at(pixelColumn(5), 240), 14);  // the point hides the zero line's pixel ...
  l->plotValue(1, 5, 10);
  EXPECT_EQ(l->at(pixelColumn(5), 240), 1);  // ... until the next sweep's erase repaints it
  EXPECT_EQ(l->at(pixelColumn(5), pixelRow(10)), 14);
}

TEST(EraseEffects, ARememberedMinusOneLeavesAGapInTheZeroLine) {
  auto l = freshChart();
  l->plotValue(1, 5, -1);
  EXPECT_EQ(pixelRow(-1), 240);
  EXPECT_EQ(l->at(pixelColumn(5), 240), 14);
  l->plotValue(1, 5, 10);
  EXPECT_EQ(l->at(pixelColumn(5), 240), 0);
  EXPECT_EQ(l->at(pixelColumn(4), 240), 1);
  EXPECT_EQ(l->at(pixelColumn(6), 240), 1);
}

TEST(EraseEffects, AValueOffTheScreenDrawsNothingAndItsEraseNothing) {
  for (int y : {241, 300, 655, -241, -300, -655}) {
    SCOPED_TRACE(y);
    auto l = freshChart();
    auto chart = freshChart();
    l->plotValue(3, 5, y);
    EXPECT_EQ(l->memory(3, 5), static_cast<float>(y));  // remembered all the same
    EXPECT_TRUE(samePicture(l->picture(), chart->picture()));
    l->plotValue(3, 5, 12);
    auto want = std::make_unique<Framebuffer>();
    want->pixels = chart->picture().pixels;
    want->pixels[static_cast<size_t>(pixelRow(12) * Framebuffer::width + pixelColumn(5))] = 2;
    EXPECT_TRUE(samePicture(l->picture(), *want));
  }
}

TEST(EraseEffects, ALaterChannelsEraseBlanksAnEarlierChannelsNewPoint) {
  auto l = freshChart();
  l->plotValue(1, 5, 5);
  l->plotValue(2, 5, 20);
  // Next sweep: channel 1 draws on the pixel that channel 2 then erases.
  l->plotValue(1, 5, 20);
  EXPECT_EQ(l->at(pixelColumn(5), pixelRow(20)), 14);
  l->plotValue(2, 5, 7);
  EXPECT_EQ(l->at(pixelColumn(5), pixelRow(20)), 0);
  EXPECT_EQ(l->at(pixelColumn(5), pixelRow(7)), 4);
  EXPECT_EQ(l->at(pixelColumn(5), pixelRow(5)), 0);
}

TEST(EraseEffects, ALaterChannelsRepairRepaintsAnEarlierPointOnRow240) {
  auto l = freshChart();
  l->plotValue(1, 5, 0);  // in the first sweep ...
  EXPECT_EQ(l->at(pixelColumn(5), 240), 14);
  l->plotValue(2, 5, 30);  // ... channel 2's remembered 0 repaints it at once
  EXPECT_EQ(l->at(pixelColumn(5), 240), 1);
  l->plotValue(1, 6, 40);
  l->plotValue(2, 6, 0);
  l->plotValue(1, 6, -1);  // next sweep: -1 lies on row 240 too
  EXPECT_EQ(l->at(pixelColumn(6), 240), 14);
  l->plotValue(2, 6, 50);
  EXPECT_EQ(l->at(pixelColumn(6), 240), 1);
}

TEST(EraseEffects, ALaterChannelsNewPointCoversAnEarlierOne) {
  auto l = freshChart();
  l->plotValue(1, 5, 50);
  l->plotValue(2, 5, 50);
  EXPECT_EQ(l->at(pixelColumn(5), pixelRow(50)), 4);
}

TEST(EraseEffects, Columns149And150ShareAPixelColumn) {
  auto l = freshChart();
  EXPECT_EQ(pixelColumn(149), 319);
  EXPECT_EQ(pixelColumn(150), 319);
  l->plotValue(1, 149, 10);
  l->plotValue(1, 150, 30);
  // Next sweep: column 150's erase of its 30 blanks column 149's new point at 30.
  l->plotValue(1, 149, 30);
  EXPECT_EQ(l->at(319, pixelRow(30)), 14);
  l->plotValue(1, 150, -50);
  EXPECT_EQ(l->at(319, pixelRow(30)), 0);
  EXPECT_EQ(l->at(319, pixelRow(-50)), 14);
  EXPECT_EQ(l->memory(1, 149), 30.0f);
  EXPECT_EQ(l->memory(1, 150), -50.0f);
}

TEST(EraseEffects, FrameLinesAndTicksGetGapsOneSweepLater) {
  auto l = freshChart();
  l->plotValue(1, 5, 220);
  l->plotValue(1, 6, -220);
  l->plotValue(1, 200, -223);
  EXPECT_EQ(l->at(pixelColumn(5), 20), 14);
  EXPECT_EQ(l->at(pixelColumn(6), 459), 14);
  EXPECT_EQ(pixelColumn(200), 369);
  EXPECT_EQ(pixelRow(-223), 462);
  EXPECT_EQ(l->at(369, 462), 14);
  for (int X : {5, 6, 200}) l->plotValue(1, X, 100);
  EXPECT_EQ(l->at(pixelColumn(5), 20), 0);   // gap in the top border
  EXPECT_EQ(l->at(pixelColumn(6), 459), 0);  // gap in the bottom border
  EXPECT_EQ(l->at(369, 462), 0);             // the tick cut short
  EXPECT_EQ(l->at(369, 461), 1);
  EXPECT_EQ(l->at(369, 463), 1);
}

TEST(EraseEffects, TitleAndScaleLineTextBlankedWhereATraceCrossed) {
  auto l = freshChart();
  // The first point of the title (y 225 to 240, columns 1 to 374) and of the scale line (y -225
  // to -240, columns 142 to 318) where the fresh chart has ink.
  auto firstInk = [&](int X1, int X2, int y1, int y2) {
    for (int X = X1; X <= X2; ++X)
      for (int y = y1; y <= y2; ++y)
        if (l->at(pixelColumn(X), pixelRow(y)) == 9) return std::pair<int, int>{X, y};
    return std::pair<int, int>{0, 0};
  };
  auto [titleX, titleY] = firstInk(1, 374, 225, 240);
  auto [scaleX, scaleY] = firstInk(142, 318, -240, -225);
  ASSERT_NE(titleX, 0);
  ASSERT_NE(scaleX, 0);
  l->plotValue(1, titleX, titleY);
  l->plotValue(1, scaleX, scaleY);
  EXPECT_EQ(l->at(pixelColumn(titleX), pixelRow(titleY)), 14);
  l->plotValue(1, titleX, 0);
  l->plotValue(1, scaleX, 0);
  EXPECT_EQ(l->at(pixelColumn(titleX), pixelRow(titleY)), 0);
  EXPECT_EQ(l->at(pixelColumn(scaleX), pixelRow(scaleY)), 0);
}

TEST(PlotMemory, KeptAcrossARestart) {
  auto l = freshChart();
  l->plotValue(1, 5, -1);
  l->plotValue(2, 5, 77);
  l->restart();
  EXPECT_EQ(l->memory(1, 5), -1.0f);
  EXPECT_EQ(l->memory(2, 5), 77.0f);
  // The restarted chart's first sweep erases at the old positions: the fresh zero line gets its gap.
  l->plotValue(1, 5, 10);
  EXPECT_EQ(l->at(pixelColumn(5), 240), 0);
}

TEST(PlotMemory, AKeyBetweenTheEraseAndRememberingKeepsTheOldValue) {
  auto l = freshChart();
  l->plotValue(1, 5, 40);
  l->plotValue(1, 5, 40);  // next sweep, same place: drawn again
  KeyEvents& keys = l->run.services.keys();
  l->run.services.armFunctionKey(FunctionKey::F2, [] {});
  // The press comes during the erase, the second step: acted on at the event point after it.
  keys.pressAt(keys.eventPoints() + 2, FunctionKey::F2);
  EXPECT_THROW(l->plotValue(1, 5, 90), EnterHandler);
  EXPECT_EQ(l->memory(1, 5), 40.0f);
  EXPECT_EQ(l->at(pixelColumn(5), pixelRow(40)), 0);
  EXPECT_EQ(l->at(pixelColumn(5), pixelRow(90)), 0);
}

// ---------------------------------------------------------------------------------------------
// Two sweeps and a restart of four channels with their readouts, as the sampling cycle
// calls the routines (compute, plot, readout per channel; the data file is its own test).

// A triangle between lo and hi.
int triangle(int X, int lo, int hi, int period) {
  int p = X % period, half = period / 2;
  int t = p < half ? p : period - p;
  return lo + (hi - lo) * t / half;
}

struct Reading {
  int32_t zero, input;
};

// Sweep 1: ch 1 a triangle, ch 2 the zero line then a saw, ch 3 the remembered values that
// matter to the erase, column by column, ch 4 close to the overrange limit on its raw reading.
int sweep1Value(int channel, int X) {
  switch (channel) {
    case 1: return triangle(X, 30, 150, 188);
    case 2: return X <= 100 ? 0 : 50 + X % 40;
    case 3:
      if (X <= 40) return -1;     // on the zero line's row, not repaired
      if (X <= 80) return 220;    // top border
      if (X <= 120) return -220;  // bottom border
      if (X <= 160) return 300;   // off the screen
      if (X <= 194) return 230;   // title
      if (X <= 205) return -223;  // the tick at x 200
      if (X <= 234) return -230;  // scale line
      return 100 + X % 20;
    default: return 70 + X % 11;
  }
}
// Sweep 2: ch 1 another triangle, ch 2 a ramp across the whole screen, ch 3 the table's values
// again in columns 1 to 234, ch 4 well overrange.
int sweep2Value(int channel, int X) {
  switch (channel) {
    case 1: return triangle(X + 47, -150, -30, 188);
    case 2: return -240 + (X - 1) * 480 / 468;
    case 3: return X <= 234 ? sweep1Value(3, X) : -50;
    default: return -150 + X % 30;
  }
}
// After the restart, columns 1 to 234.
int sweep3Value(int channel, int X) {
  switch (channel) {
    case 1: return 20;
    case 2: return -20;
    case 3: return 60;
    default: return X <= 117 ? -140 : 0;
  }
}
int32_t zeroOf(int channel, int sweep) {
  const int32_t zeros[3][4] = {{1500, -2500, 0, 20000}, {1500, -2500, 0, -20000}, {1500, -2500, 0, 35000}};
  return zeros[sweep - 1][channel - 1];
}
// The readings that give plot value y: 200 counts a unit, and a part below half a unit that
// the rounding takes off again.
Reading readingsFor(int channel, int sweep, int X, int y) {
  int32_t jitter = (X * 37 + channel * 11) % 199 - 99;
  int32_t zero = zeroOf(channel, sweep);
  return {zero, zero + 200 * y + jitter};
}

// The readout and note lines worked out apart from formatMillivolts: d / 64 mV is d * 15625
// millionths, rounded to hundredths half away from zero.
std::string readoutLine(int channel, Reading r) {
  int32_t d = r.input - r.zero;
  int64_t hundredths = (static_cast<int64_t>(d < 0 ? -d : d) * 15625 + 5000) / 10000;
  std::string decimals = std::to_string(hundredths % 100);
  if (decimals.size() < 2) decimals = "0" + decimals;
  std::string value = (d < 0 ? "-" : "+") + std::to_string(hundredths / 100) + "." + decimals;
  value = value.size() <= 7 ? std::string(7 - value.size(), ' ') + value : "%" + value;
  return " " + std::to_string(channel) + "  " + value + "mV  ";
}
std::string noteLine(Reading r) {
  return (r.input > 34880 || r.input < -34880) ? "    SOFT OVERRANGE" : std::string(18, ' ');
}

// What the screen must show, built by the trace's rules on a copy of a fresh chart, with the
// pixel oracle above: an independent account of the picture.
struct Model {
  std::unique_ptr<Framebuffer> picture = std::make_unique<Framebuffer>();
  std::array<std::array<int, 471>, 5> memory{};
  const int colours[5] = {0, 14, 4, 2, 3};

  void set(int X, int y, uint8_t colour) {
    if (onScreen(y)) picture->pixels[static_cast<size_t>(pixelRow(y) * Framebuffer::width + pixelColumn(X))] = colour;
  }
  void plot(int channel, int X, int y) {
    int& m = memory[static_cast<size_t>(channel)][static_cast<size_t>(X)];
    set(X, m, 0);
    if (m == 0) set(X, 0, 1);
    m = y;
    set(X, m, static_cast<uint8_t>(colours[channel]));
  }
  void text(int row, const std::string& line, uint8_t colour) {
    for (size_t i = 0; i < line.size(); ++i) {
      const uint8_t* glyph = font8x16[static_cast<unsigned char>(line[i])];
      for (int g = 0; g < 16; ++g)
        for (int bit = 0; bit < 8; ++bit)
          picture
              ->pixels[static_cast<size_t>(((row - 1) * 16 + g) * Framebuffer::width + static_cast<int>(i) * 8 + bit)] =
              (glyph[g] & (0x80 >> bit)) ? colour : 0;
    }
  }
};

class TwoSweepsAndARestart : public ::testing::Test {
 protected:
  void SetUp() override { model.picture->pixels = freshChart()->picture().pixels; }

  // One set in column X of sweep `sweep`: each channel computed, plotted and read out.
  void set(int sweep, int X, int (*value)(int, int)) {
    for (int16_t channel = 1; channel <= 4; ++channel) {
      int y = value(channel, X);
      Reading r = readingsFor(channel, sweep, X, y);
      const ChannelValue v = channelValue(channel, r.input, r.zero, logger->run.settings.scale);
      plotChannelPoint(logger->run, v, static_cast<float>(X));
      printReadout(logger->run, v);
      model.plot(channel, X, y);
      last[channel] = r;
    }
  }
  void modelReadouts() {
    const int rows[5] = {0, 12, 16, 20, 24};
    for (int channel = 1; channel <= 4; ++channel) {
      model.text(rows[channel], readoutLine(channel, last[channel]), static_cast<uint8_t>(model.colours[channel]));
      model.text(rows[channel] + 1, noteLine(last[channel]), static_cast<uint8_t>(model.colours[channel]));
    }
  }
  void twoSweeps() {
    for (int X = 1; X <= 469; ++X) set(1, X, sweep1Value);
    for (int X = 1; X <= 469; ++X) set(2, X, sweep2Value);
  }
  void restartAndHalfASweep() {
    logger->restart();
    model.picture->pixels = freshChart()->picture().pixels;
    for (int X = 1; X <= 234; ++X) set(3, X, sweep3Value);
  }

  std::unique_ptr<Logger> logger = freshChart();
  Model model;
  Reading last[5] = {};
};

TEST_F(TwoSweepsAndARestart, AfterTwoSweeps) {
  twoSweeps();
  modelReadouts();
  const Framebuffer& p = logger->picture();
  EXPECT_TRUE(samePicture(p, *model.picture));
  // The last set's readouts, column 469, read back off the screen.
  EXPECT_EQ(textAt(p, 12, 1, 15), " 1  -278.88mV  ");
  EXPECT_EQ(textAt(p, 16, 1, 15), " 2  +749.42mV  ");
  EXPECT_EQ(textAt(p, 20, 1, 15), " 3  -156.66mV  ");
  EXPECT_EQ(textAt(p, 24, 1, 15), " 4  -409.61mV  ");
  EXPECT_TRUE(textHolds(p, 13, 1, std::string(18, ' '), 14));
  EXPECT_TRUE(textHolds(p, 17, 1, "    SOFT OVERRANGE", 4));  // ch 2's raw reading is 45463
  EXPECT_TRUE(textHolds(p, 21, 1, std::string(18, ' '), 2));
  EXPECT_TRUE(textHolds(p, 25, 1, "    SOFT OVERRANGE", 3));
  // Sweep 2 erased sweep 1's points of channel 3 on the frame: in columns 41 to 80 the top
  // border has its gap where channel 3 was (and is drawn again in green at the same place).
  for (int X = 41; X <= 80; ++X) EXPECT_EQ(logger->at(pixelColumn(X), 20), 2) << X;
  // Channel 3's -1 sits on row 240 in green in columns 1 to 40; nothing repaired it.
  for (int X = 1; X <= 40; ++X) EXPECT_EQ(logger->at(pixelColumn(X), 240), 2) << X;
  EXPECT_TRUE(matchesGolden(p, "traces_two_sweeps"));
}

TEST_F(TwoSweepsAndARestart, AfterARestartTheOldPositionsAreErasedOnTheFreshChart) {
  twoSweeps();
  restartAndHalfASweep();
  modelReadouts();
  const Framebuffer& p = logger->picture();
  EXPECT_TRUE(samePicture(p, *model.picture));

  auto chart = freshChart();
  const Framebuffer& fresh = chart->picture();
  // Columns 235 to 469 were not plotted since the restart: exactly the fresh chart there.
  for (int r = 0; r < Framebuffer::height; ++r)
    for (long c = pixelColumn(235); c < Framebuffer::width; ++c)
      ASSERT_EQ(p.at(int(c), r), fresh.at(int(c), r)) << c << ", " << r;
  // Channel 3 remembered -1 in columns 1 to 40: gaps in the fresh zero line.
  for (int X = 1; X <= 40; ++X) EXPECT_EQ(logger->at(pixelColumn(X), 240), 0) << X;
  // ... 220 in 41 to 80: gaps in the top border; -220 in 81 to 120: in the bottom border.
  for (int X = 41; X <= 80; ++X) EXPECT_EQ(logger->at(pixelColumn(X), 20), 0) << X;
  for (int X = 81; X <= 120; ++X) EXPECT_EQ(logger->at(pixelColumn(X), 459), 0) << X;
  // ... 300 in 121 to 160: off the screen, nothing erased; the frame is whole there.
  for (int X = 121; X <= 160; ++X) {
    EXPECT_EQ(logger->at(pixelColumn(X), 20), 1) << X;
    EXPECT_EQ(logger->at(pixelColumn(X), 459), 1) << X;
    EXPECT_EQ(logger->at(pixelColumn(X), 240), 3) << X;  // channel 4's new 0 from column 118 on
  }
  // ... 230 in 161 to 194: pixel row 10 of the title blanked.
  for (int X = 161; X <= 194; ++X) EXPECT_EQ(logger->at(pixelColumn(X), 10), 0) << X;
  int inked = 0;  // where the title had ink
  for (int X = 161; X <= 194; ++X) inked += fresh.at(int(pixelColumn(X)), 10) != 0;
  EXPECT_GT(inked, 0);
  // ... -223 at 200: the tick cut short.
  EXPECT_EQ(logger->at(369, 462), 0);
  EXPECT_EQ(logger->at(369, 461), 1);
  EXPECT_EQ(logger->at(369, 463), 1);
  // ... -230 in 206 to 234: pixel row 469 of the scale line blanked.
  for (int X = 206; X <= 234; ++X) EXPECT_EQ(logger->at(pixelColumn(X), 469), 0) << X;
  // The readouts of the last set, in column 234.
  EXPECT_EQ(textAt(p, 12, 1, 15), " 1   +62.70mV  ");
  EXPECT_EQ(textAt(p, 16, 1, 15), " 2   -62.13mV  ");
  EXPECT_EQ(textAt(p, 20, 1, 15), " 3  +188.05mV  ");
  EXPECT_EQ(textAt(p, 24, 1, 15), " 4    +0.72mV  ");
  EXPECT_EQ(textAt(p, 25, 1, 18), "    SOFT OVERRANGE");  // the raw reading is 35046
  EXPECT_EQ(textAt(p, 13, 1, 18), std::string(18, ' '));
  EXPECT_TRUE(matchesGolden(p, "traces_after_restart"));
}

}  // namespace
}  // namespace veltor
