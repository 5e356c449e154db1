// The chart screen. The picture drawChart makes is checked three ways: against a picture built
// here straight from the chart's layout of pixels and texts (not through the world window), by
// single pixels of that layout, and against stored golden PNGs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <memory>
#include <string>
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

using Logger = testing::ScreenRun;

std::unique_ptr<Logger> chartFor(int32_t interval) {
  auto logger = std::make_unique<Logger>();
  logger->run.settings.intervalSeconds = interval;
  drawChart(logger->run);
  return logger;
}

// ---------------------------------------------------------------------------------------------
// The chart as its layout gives it, pixel by pixel.

void fill(Framebuffer& picture, int column1, int column2, int row1, int row2, uint8_t colour) {
  for (int r = row1; r <= row2; ++r)
    for (int c = column1; c <= column2; ++c) picture.pixels[static_cast<size_t>(r * Framebuffer::width + c)] = colour;
}

void paintText(Framebuffer& picture, int row, int column, const std::string& text, uint8_t colour) {
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t* glyph = font8x16[static_cast<unsigned char>(text[i])];
    int left = (column - 1 + static_cast<int>(i)) * 8, top = (row - 1) * 16;
    for (int line = 0; line < 16; ++line)
      for (int bit = 0; bit < 8; ++bit)
        picture.pixels[static_cast<size_t>((top + line) * Framebuffer::width + left + bit)] =
            (glyph[line] & (0x80 >> bit)) ? colour : 0;
  }
}

// The console's number text, written out here on its own.
std::string numberTextOf(int64_t value) {
  std::string digits = std::to_string(value);
  if (value < 0) return digits + " ";
  return " " + digits + " ";
}

const std::string title = "VELTOR 4 CHANNEL DATA LOGGER           F1 TO TERMINATE   F2 TO RESET";

std::unique_ptr<Framebuffer> chartAsTabled(int64_t interval) {
  auto p = std::make_unique<Framebuffer>();
  fill(*p, 165, 639, 240, 240, 1);                                                // zero line
  fill(*p, 170, 170, 20, 464, 1);                                                 // y axis
  fill(*p, 170, 639, 20, 20, 1);                                                  // top border
  fill(*p, 170, 639, 459, 459, 1);                                                // bottom border
  fill(*p, 639, 639, 20, 459, 1);                                                 // right border
  for (int column : {270, 369, 469, 569}) fill(*p, column, column, 459, 464, 1);  // time ticks
  paintText(*p, 30, 40, numberTextOf(interval * 100) + "SECS PER DIVISION", 9);   // after the ticks
  for (int row : {208, 176, 144, 112, 80, 48, 271, 303, 335, 367, 399, 431}) fill(*p, 165, 170, row, row, 1);
  paintText(*p, 1, 1, title, 9);
  paintText(*p, 9, 1, "TIME ELAPSED", 9);
  paintText(*p, 16, 19, "OV", 9);
  paintText(*p, 3, 15, "+600mV", 9);
  paintText(*p, 28, 15, "-600mV", 9);
  return p;
}

class ChartPicture : public ::testing::TestWithParam<int32_t> {};

TEST_P(ChartPicture, IsThePictureOfTheLayout) {
  auto logger = chartFor(GetParam());
  EXPECT_TRUE(samePicture(logger->picture(), *chartAsTabled(GetParam())));
}

INSTANTIATE_TEST_SUITE_P(Intervals, ChartPicture, ::testing::Values(1, 5, -3, 86400, 2147483647, -2147483647 - 1));

// ---------------------------------------------------------------------------------------------
// Single pixels and boxes of the layout.

TEST(ChartScreen, FrameLinesLandOnTheirPixels) {
  auto l = chartFor(5);
  for (int c = 165; c <= 639; ++c) EXPECT_EQ(l->at(c, 240), 1) << "zero line, column " << c;
  EXPECT_EQ(l->at(164, 240), 0);
  for (int r = 20; r <= 464; ++r) EXPECT_EQ(l->at(170, r), 1) << "y axis, row " << r;
  EXPECT_EQ(l->at(170, 19), 0);
  EXPECT_EQ(l->at(170, 465), 0);
  for (int c = 170; c <= 639; ++c) {
    EXPECT_EQ(l->at(c, 20), 1) << "top border, column " << c;
    EXPECT_EQ(l->at(c, 459), 1) << "bottom border, column " << c;
  }
  EXPECT_EQ(l->at(169, 20), 0);
  EXPECT_EQ(l->at(169, 459), 0);
  for (int r = 20; r <= 459; ++r) EXPECT_EQ(l->at(639, r), 1) << "right border, row " << r;
  EXPECT_EQ(l->at(639, 19), 0);
  EXPECT_EQ(l->at(639, 460), 0);
  // Nothing of the plot area but the zero line: one column inside the frame is clear.
  for (int r = 21; r <= 458; ++r) EXPECT_EQ(l->at(171, r), r == 240 ? 1 : 0) << r;
}

TEST(ChartScreen, MillivoltTicksSixPixelsLeftOfTheAxis) {
  auto l = chartFor(5);
  for (int row : {208, 176, 144, 112, 80, 48, 271, 303, 335, 367, 399, 431}) {
    for (int c = 165; c <= 170; ++c) EXPECT_EQ(l->at(c, row), 1) << "tick row " << row << ", column " << c;
    EXPECT_EQ(l->at(164, row), 0) << row;
    EXPECT_EQ(l->at(171, row), 0) << row;
    EXPECT_EQ(l->at(167, row - 1), 0) << row;
    EXPECT_EQ(l->at(167, row + 1), 0) << row;
  }
}

// The scale line's cells begin on row 464, the ticks' last pixel: it repaints that pixel of the
// ticks at x 200 and 300, colour 0 unless a glyph covers it; the ticks at 100 and 400 keep six.
TEST(ChartScreen, ScaleLineCoversTheLastPixelOfTheTicksAt200And300) {
  for (int32_t interval : {1, 5, -3}) {
    SCOPED_TRACE(interval);
    auto l = chartFor(interval);
    for (int column : {270, 569})
      for (int r = 459; r <= 464; ++r) EXPECT_EQ(l->at(column, r), 1) << column << ", " << r;
    for (int column : {369, 469}) {
      for (int r = 459; r <= 463; ++r) EXPECT_EQ(l->at(column, r), 1) << column << ", " << r;
      // Pixel row 464 is the first glyph row of text row 30; this font leaves it blank.
      const std::string text = numberTextOf(int64_t{interval} * 100) + "SECS PER DIVISION";
      unsigned char covering = static_cast<unsigned char>(text[static_cast<size_t>(column / 8 - 39)]);
      ASSERT_EQ(font8x16[covering][0], 0);
      EXPECT_EQ(l->at(column, 464), 0) << column;
    }
  }
}

TEST(ChartScreen, FixedTextsInTheirBoxes) {
  auto l = chartFor(5);
  const Framebuffer& p = l->picture();
  EXPECT_TRUE(textHolds(p, 30, 40, " 500 SECS PER DIVISION", 9));
  EXPECT_TRUE(textHolds(p, 1, 1, title, 9));
  EXPECT_EQ(title.size(), 68u);
  EXPECT_TRUE(textHolds(p, 9, 1, "TIME ELAPSED", 9));
  EXPECT_TRUE(textHolds(p, 16, 19, "OV", 9));
  EXPECT_TRUE(textHolds(p, 3, 15, "+600mV", 9));
  EXPECT_TRUE(textHolds(p, 28, 15, "-600mV", 9));
  // Pixel boxes: the title ends at column 543, the scale line (22 characters) at 487.
  auto anyInk = [&](int c1, int c2, int r1, int r2) {
    for (int r = r1; r <= r2; ++r)
      for (int c = c1; c <= c2; ++c)
        if (p.at(c, r) != 0) return true;
    return false;
  };
  EXPECT_TRUE(anyInk(536, 543, 0, 15));
  EXPECT_FALSE(anyInk(544, 639, 0, 15));
  EXPECT_FALSE(anyInk(312, 319, 464, 479));  // a blank opens the scale line
  EXPECT_TRUE(anyInk(320, 327, 464, 479));   // its first digit
  EXPECT_TRUE(anyInk(480, 487, 464, 479));   // the N of DIVISION, its last cell
  EXPECT_FALSE(anyInk(488, 639, 465, 479));
  EXPECT_FALSE(anyInk(488, 568, 464, 464));  // the tick at x 400 (column 569) ends in row 464
  EXPECT_FALSE(anyInk(570, 639, 464, 464));
  EXPECT_FALSE(anyInk(0, 311, 465, 479));
  // "+600mV" fills the cells just above the +600 mV tick (row 48) and ends five pixel columns
  // before the ticks begin; "-600mV" sits just below the -600 mV tick (row 431).
  EXPECT_TRUE(anyInk(112, 159, 32, 47));
  EXPECT_FALSE(anyInk(160, 164, 32, 47));
  EXPECT_TRUE(anyInk(112, 159, 432, 447));
  EXPECT_FALSE(anyInk(160, 164, 432, 447));
  // Rows 2 to 8 are passed with empty lines: nothing is painted there but the +600mV label.
  EXPECT_FALSE(anyInk(0, 111, 16, 127));
}

TEST(ChartScreen, ScaleLineNumberIsTheExactProductInSixtyFourBits) {
  struct Case {
    int32_t interval;
    std::string text;
  };
  const std::vector<Case> cases = {
      {1, " 100 SECS PER DIVISION"},
      {5, " 500 SECS PER DIVISION"},
      {-3, "-300 SECS PER DIVISION"},
      {-1, "-100 SECS PER DIVISION"},
      {86400, " 8640000 SECS PER DIVISION"},
      {21474837, " 2147483700 SECS PER DIVISION"},  // past 2^31 - 1
      {2147483647, " 214748364700 SECS PER DIVISION"},
      {-2147483647 - 1, "-214748364800 SECS PER DIVISION"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.interval);
    auto l = chartFor(c.interval);
    EXPECT_EQ(textAt(l->picture(), 30, 40, static_cast<int>(c.text.size())), c.text);
    // The rest of row 30 stays blank but for the last pixel of the tick at x 400.
    const Framebuffer& p = l->picture();
    for (int r = 464; r <= 479; ++r)
      for (int column = (39 + static_cast<int>(c.text.size())) * 8; column < 640; ++column)
        EXPECT_EQ(p.at(column, r), column == 569 && r == 464 ? 1 : 0) << column << ", " << r;
  }
}

TEST(ChartScreen, LeavesTheCursorAtRow29Column1AndFillsTheChannelStyles) {
  auto l = chartFor(5);
  GraphicsScreen& screen = l->run.services.screen();
  EXPECT_EQ(screen.cursorRow(), 29);
  EXPECT_EQ(screen.cursorColumn(), 1);
  EXPECT_EQ(screen.textColour(), 9);
  const auto& style = l->run.chart.channelStyle;
  const int16_t colours[] = {14, 4, 2, 3}, rows[] = {12, 16, 20, 24};
  for (int channel = 1; channel <= 4; ++channel) {
    EXPECT_EQ(style[static_cast<size_t>(channel)].colour, colours[channel - 1]) << channel;
    EXPECT_EQ(style[static_cast<size_t>(channel)].readoutRow, rows[channel - 1]) << channel;
  }
  EXPECT_TRUE(l->run.services.inGraphicsMode());
  EXPECT_EQ(l->host.shownScreen, &screen.framebuffer());
}

TEST(ChartScreen, ARestartDrawsTheSamePictureWhateverWasOnTheScreen) {
  auto first = chartFor(5);
  auto again = chartFor(5);
  ScreenServices& s = again->run.services;
  for (int x = 1; x <= 469; ++x) s.setPixel(x, (x * 37) % 481 - 240, x % 16);
  s.setCursor(12, 1);
  s.setTextColour(14);
  s.consoleWrite(" 1   +12.50mV  ", true);
  s.clearScreen();
  drawChart(again->run);
  EXPECT_TRUE(samePicture(again->picture(), first->picture()));
  EXPECT_EQ(s.screen().cursorRow(), 29);
}

// ---------------------------------------------------------------------------------------------
// Event points: one after every step, so a key cuts the drawing off right there.

int eventPointsOfDrawChart() {
  auto l = std::make_unique<Logger>();
  uint64_t before = l->run.services.keys().eventPoints();
  drawChart(l->run);
  return static_cast<int>(l->run.services.keys().eventPoints() - before);
}

TEST(ChartScreen, AnEventPointAfterEveryStep) {
  // 1 graphics mode, 1 window, 5 frame lines, 4 time ticks, 1 colour, 1 cursor, 1 scale line,
  // 12 millivolt ticks, 1 cursor, 1 colour, 1 title, 7 empty lines, 1 TIME ELAPSED, 2 for OV,
  // 2 for +600mV, 2 for -600mV, 8 ChannelStyle values.
  EXPECT_EQ(eventPointsOfDrawChart(), 51);
}

// Draws the chart with F1 pressed during the step that ends in event point `n`; the handler
// entered there abandons the rest.
std::unique_ptr<Logger> chartCutAt(uint64_t n) {
  auto l = std::make_unique<Logger>();
  l->run.settings.intervalSeconds = 5;
  KeyEvents& keys = l->run.services.keys();
  bool entered = false;
  l->run.services.armFunctionKey(FunctionKey::F1, [&entered] { entered = true; });
  keys.pressAt(keys.eventPoints() + n, FunctionKey::F1);
  try {
    drawChart(l->run);
  } catch (EnterHandler& e) {
    e.handler();
  }
  EXPECT_TRUE(entered) << n;
  return l;
}

TEST(ChartScreen, AKeyIsHonouredAfterAnyStep) {
  {
    auto l = chartCutAt(1);  // graphics mode only: a black screen
    EXPECT_TRUE(l->run.services.inGraphicsMode());
    for (uint8_t p : l->picture().pixels) ASSERT_EQ(p, 0);
  }
  {
    auto l = chartCutAt(3);  // the zero line, then nothing
    EXPECT_EQ(l->at(300, 240), 1);
    EXPECT_EQ(l->at(170, 100), 0);
  }
  {
    auto l = chartCutAt(14);  // up to the scale line, no millivolt ticks yet
    EXPECT_EQ(textAt(l->picture(), 30, 40, 22), " 500 SECS PER DIVISION");
    EXPECT_EQ(l->at(165, 208), 0);
  }
  {
    auto l = chartCutAt(43);  // all drawn, the ChannelStyle not yet filled
    EXPECT_EQ(textAt(l->picture(), 28, 15, 6), "-600mV");
    EXPECT_EQ(l->run.chart.channelStyle[1].colour, 0);
  }
  {
    auto l = chartCutAt(50);  // all but the last readout row
    EXPECT_EQ(l->run.chart.channelStyle[4].colour, 3);
    EXPECT_EQ(l->run.chart.channelStyle[3].readoutRow, 20);
    EXPECT_EQ(l->run.chart.channelStyle[4].readoutRow, 0);
  }
}

// ---------------------------------------------------------------------------------------------
// Golden images.

TEST(ChartScreenGolden, Interval1) { EXPECT_TRUE(matchesGolden(chartFor(1)->picture(), "chart_interval_1")); }
TEST(ChartScreenGolden, Interval5) { EXPECT_TRUE(matchesGolden(chartFor(5)->picture(), "chart_interval_5")); }
TEST(ChartScreenGolden, IntervalMinus3) {
  EXPECT_TRUE(matchesGolden(chartFor(-3)->picture(), "chart_interval_minus_3"));
}

// The stored references are the pictures of the layout, so they are checked themselves.
TEST(ChartScreenGolden, StoredReferencesAreThePicturesOfTheLayout) {
  const std::pair<int32_t, const char*> goldens[] = {
      {1, "chart_interval_1"}, {5, "chart_interval_5"}, {-3, "chart_interval_minus_3"}};
  for (auto [interval, name] : goldens) {
    auto stored = std::make_unique<Framebuffer>();
    testing::readPng(testing::goldenPath(name), *stored);
    EXPECT_TRUE(samePicture(*stored, *chartAsTabled(interval))) << name;
  }
}

// The PNG support itself: both formats read back as written, and a mismatch leaves the picture
// drawn beside the reference.
TEST(PngSupport, IndexedAndRgbReadBackAsWritten) {
  auto picture = std::make_unique<Framebuffer>();
  for (size_t i = 0; i < picture->pixels.size(); ++i) picture->pixels[i] = static_cast<uint8_t>((i * 7 + i / 640) % 16);
  for (auto format : {testing::PngFormat::indexed, testing::PngFormat::rgb}) {
    const std::string path = std::string(VELTOR_BINARY_DIR) + "/png_support_" +
                             (format == testing::PngFormat::rgb ? "rgb" : "indexed") + ".png";
    testing::writePng(path, *picture, format);
    auto back = std::make_unique<Framebuffer>();
    testing::readPng(path, *back);
    EXPECT_TRUE(samePicture(*back, *picture)) << path;
  }
}

TEST(PngSupport, AMismatchWritesTheActualPictureBesideTheReference) {
  const std::string directory = VELTOR_BINARY_DIR;
  const std::string actual = directory + "/png_support_golden.actual.png";
  std::remove(actual.c_str());
  auto reference = chartFor(5);
  testing::writePng(directory + "/png_support_golden.png", reference->picture());
  EXPECT_TRUE(testing::matchesGolden(reference->picture(), "png_support_golden", directory));
  auto other = chartFor(1);
  auto result = testing::matchesGolden(other->picture(), "png_support_golden", directory);
  EXPECT_FALSE(result);
  EXPECT_NE(std::string(result.message()).find("pixels differ"), std::string::npos) << result.message();
  auto written = std::make_unique<Framebuffer>();
  testing::readPng(actual, *written);
  EXPECT_TRUE(samePicture(*written, other->picture()));
  // A missing reference fails too, and leaves the picture for a person to look at.
  EXPECT_FALSE(testing::matchesGolden(other->picture(), "png_support_missing", directory));
  std::ifstream left(directory + "/png_support_missing.actual.png");
  EXPECT_TRUE(left.good());
}

TEST(PngSupport, ColoursOutsideThePaletteAndOtherSizesAreRefused) {
  const std::string path = std::string(VELTOR_BINARY_DIR) + "/png_support_foreign.png";
  // ImageMagick's PNG of one off-palette pixel on black, at the chart's size, and one of 10 x 10.
  const std::string foreign = "convert -size 640x480 xc:black -fill '#123456' -draw 'point 3,4' PNG24:" + path;
  if (std::system(foreign.c_str()) != 0) GTEST_SKIP() << "ImageMagick's convert is not installed";
  auto picture = std::make_unique<Framebuffer>();
  EXPECT_THROW(testing::readPng(path, *picture), std::runtime_error);
  const std::string small = "convert -size 10x10 xc:black PNG24:" + path;
  ASSERT_EQ(std::system(small.c_str()), 0);
  EXPECT_THROW(testing::readPng(path, *picture), std::runtime_error);
  EXPECT_THROW(testing::readPng(path + ".none", *picture), std::runtime_error);
}

}  // namespace
}  // namespace veltor
