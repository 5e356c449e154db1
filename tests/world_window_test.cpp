// The graphics screen: the world window's mapping at the points the chart relies on, lines,
// points and clipping, the text grid and the font table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/screen/Font8x16.h"
#include "platform/screen/GraphicsScreen.h"
#include "support/ScreenText.h"

namespace veltor {
namespace {

using testing::cellHolds;
using testing::textAt;

// The chart's window, as drawChart sets it.
WorldWindow chartWindow() { return {-170, -240, 470, 240}; }

long chartColumn(double x) { return chartWindow().toPixel(x, 0).column; }
long chartRow(double y) { return chartWindow().toPixel(0, y).row; }

struct Screen {
  std::unique_ptr<GraphicsScreen> screen = std::make_unique<GraphicsScreen>();
  GraphicsScreen* operator->() { return screen.get(); }
  const Framebuffer& picture() { return screen->framebuffer(); }
  int at(int column, int row) { return picture().at(column, row); }
  size_t inked() {
    return static_cast<size_t>(
        std::count_if(picture().pixels.begin(), picture().pixels.end(), [](uint8_t p) { return p != 0; }));
  }
};

// ---------------------------------------------------------------------------------------------
// The mapping.

TEST(WorldWindow, FactorsInDoublePrecisionFallBelowAndAbove) {
  // fma gives the exact residual: 639/640 held in double lies just below the quotient, 479/480
  // just above, which is what sends x 150 to column 319 and keeps y 0 on row 240.
  double columnFactor = 639.0 / 640.0, rowFactor = 479.0 / 480.0;
  EXPECT_LT(std::fma(columnFactor, 640.0, -639.0), 0.0);
  EXPECT_GT(std::fma(rowFactor, 480.0, -479.0), 0.0);
}

struct MappedColumn {
  double x;
  long column;
  const char* what;
};

TEST(WorldWindow, ColumnsAtTheChartsPoints) {
  const MappedColumn table[] = {
      {-170, 0, "left screen edge"},
      {-11, 159, "last world x of text columns 1 to 20"},
      {-10, 160, "first world x of text column 21"},
      {-5, 165, "start of the zero line and the millivolt ticks"},
      {0, 170, "y axis"},
      {1, 171, "chart column 1"},
      {100, 270, "time tick 100"},
      {149, 319, "chart column 149"},
      {150, 319, "chart column 150: 319.5 exactly, yet 319"},
      {151, 320, "chart column 151"},
      {200, 369, "time tick 200"},
      {300, 469, "time tick 300"},
      {400, 569, "time tick 400"},
      {469, 638, "chart column 469"},
      {470, 639, "right border"},
  };
  for (const auto& row : table) EXPECT_EQ(chartColumn(row.x), row.column) << row.what << " (x " << row.x << ")";
}

struct MappedRow {
  double y;
  long row;
  const char* what;
};

TEST(WorldWindow, RowsAtTheChartsPoints) {
  const MappedRow table[] = {
      {240, 0, "top screen edge"},
      {225, 15, "last y of text row 1"},
      {220, 20, "top border"},
      {208, 32, "first y of text row 3"},
      {193, 47, "last y of text row 3"},
      {192, 48, "+600 mV tick"},
      {160, 80, "+500 mV tick"},
      {128, 112, "+400 mV tick"},
      {112, 128, "first y of text row 9"},
      {97, 143, "last y of text row 9"},
      {96, 144, "+300 mV tick"},
      {64, 176, "+200 mV tick"},
      {32, 208, "+100 mV tick"},
      {0, 240, "zero line: 239.5 exactly, halves to even"},
      {-1, 240, "y -1 shares the zero line's row"},
      {-16, 255, "last y of text row 16"},
      {-17, 256, "first y of text row 17"},
      {-32, 271, "-100 mV tick"},
      {-64, 303, "-200 mV tick"},
      {-96, 335, "-300 mV tick"},
      {-128, 367, "-400 mV tick"},
      {-160, 399, "-500 mV tick"},
      {-192, 431, "-600 mV tick"},
      {-193, 432, "first y of text row 28"},
      {-208, 447, "last y of text row 28"},
      {-220, 459, "bottom border"},
      {-221, 460, "first y below the bottom border"},
      {-225, 464, "end of the y axis and of the time ticks; first pixel row of text row 30"},
      {-240, 479, "bottom screen edge"},
  };
  for (const auto& row : table) EXPECT_EQ(chartRow(row.y), row.row) << row.what << " (y " << row.y << ")";
}

TEST(WorldWindow, PointsJustOutsideTheScreenMapOffIt) {
  EXPECT_EQ(chartColumn(-171), -1);
  EXPECT_EQ(chartColumn(471), 640);
  EXPECT_EQ(chartRow(241), -1);
  EXPECT_EQ(chartRow(-241), 480);
}

TEST(WorldWindow, ChartColumnsOnePixelColumnEachBut149And150) {
  std::vector<int> hits(Framebuffer::width, 0);
  for (int X = 1; X <= 469; ++X) {
    long column = chartColumn(X);
    ASSERT_GE(column, 171) << X;
    ASSERT_LE(column, 638) << X;
    ++hits[static_cast<size_t>(column)];
  }
  for (int column = 171; column <= 638; ++column)
    EXPECT_EQ(hits[static_cast<size_t>(column)], column == 319 ? 2 : 1) << column;
}

TEST(WorldWindow, EveryIntegerYOnTheScreenOneRowEachBut240) {
  std::vector<int> hits(Framebuffer::height, 0);
  for (int y = -240; y <= 240; ++y) {
    long row = chartRow(y);
    ASSERT_GE(row, 0) << y;
    ASSERT_LT(row, Framebuffer::height) << y;
    ++hits[static_cast<size_t>(row)];
  }
  for (int row = 0; row < Framebuffer::height; ++row)
    EXPECT_EQ(hits[static_cast<size_t>(row)], row == 240 ? 2 : 1) << row;
}

TEST(WorldWindow, TextRowsTakeSixteenWorldYsAndRow16Seventeen) {
  for (int textRow = 1; textRow <= 30; ++textRow) {
    int count = 0;
    for (int y = -240; y <= 240; ++y) count += (chartRow(y) / 16 + 1 == textRow);
    EXPECT_EQ(count, textRow == 16 ? 17 : 16) << textRow;
  }
}

// An oracle that does not share the code: with a 64-bit significand the product of a small
// integer (or half) and a double factor is exact, so one rounding (halves to even) gives the answer.
TEST(WorldWindow, AgreesWithAnExactProductRoundedOnce) {
  if constexpr (std::numeric_limits<long double>::digits < 64) {
    GTEST_SKIP() << "this machine's long double cannot hold the products exactly";
  } else {
    const long double columnFactor = 639.0 / 640.0, rowFactor = 479.0 / 480.0;
    for (int twice = -800; twice <= 1400; ++twice) {
      double x = twice / 2.0;
      auto want = static_cast<long>(std::nearbyintl((static_cast<long double>(x) + 170) * columnFactor));
      ASSERT_EQ(chartColumn(x), want) << "x " << x;
    }
    for (int twice = -700; twice <= 700; ++twice) {
      double y = twice / 2.0;
      auto want = static_cast<long>(std::nearbyintl((240 - static_cast<long double>(y)) * rowFactor));
      ASSERT_EQ(chartRow(y), want) << "y " << y;
    }
  }
}

TEST(WorldWindow, RoundProductHalvesToEvenAndOnlyExactHalvesAreHalves) {
  EXPECT_EQ(roundProduct(5, 0.5), 2);
  EXPECT_EQ(roundProduct(7, 0.5), 4);
  EXPECT_EQ(roundProduct(-5, 0.5), -2);
  EXPECT_EQ(roundProduct(-7, 0.5), -4);
  EXPECT_EQ(roundProduct(320, 639.0 / 640.0), 319);  // just below 319.5
  EXPECT_EQ(roundProduct(240, 479.0 / 480.0), 240);  // just above 239.5
  // A product that only rounds onto a half in double: 0.1 * 5 is 0.5 in double, the exact
  // product lies just above it.
  EXPECT_EQ(roundProduct(5, 0.1), 1);
  EXPECT_EQ(roundProduct(-5, 0.1), -1);
}

TEST(WorldWindow, FarAndNonNumberPointsStayFarOffTheScreen) {
  EXPECT_EQ(roundProduct(1e300, 1), farPixel);
  EXPECT_EQ(roundProduct(-1e300, 1), -farPixel);
  EXPECT_EQ(roundProduct(std::numeric_limits<double>::infinity(), 1), farPixel);
  EXPECT_EQ(roundProduct(std::numeric_limits<double>::quiet_NaN(), 1), -farPixel);
}

TEST(WorldWindow, WithoutAWindowWorldCoordinatesArePixels) {
  Screen s;
  s->setPixel(10, 20, 5);
  EXPECT_EQ(s.at(10, 20), 5);
  EXPECT_EQ(s.inked(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Points and lines, on a window that maps world coordinates to the same pixel coordinates.

Screen pixelScreen() {
  Screen s;
  s->setWorldWindow(0, 479, 639, 0);
  return s;
}

TEST(Drawing, PixelWindowIsTheIdentity) {
  WorldWindow w{0, 479, 639, 0};
  for (int c : {0, 1, 319, 320, 638, 639}) EXPECT_EQ(w.toPixel(c, 0).column, c);
  for (int r : {0, 1, 239, 240, 478, 479}) EXPECT_EQ(w.toPixel(0, r).row, r);
}

TEST(Drawing, SetPixelOnAndOffTheScreen) {
  Screen s;
  s->setWorldWindow(-170, -240, 470, 240);
  s->setPixel(150, 0, 4);
  EXPECT_EQ(s.at(319, 240), 4);
  for (auto [x, y] : std::vector<std::pair<double, double>>{{-171, 0}, {471, 0}, {0, 241}, {0, -241}, {1e9, -1e9}})
    s->setPixel(x, y, 7);
  s->setPixel(std::nan(""), 0, 7);
  EXPECT_EQ(s.inked(), 1u);
}

// The pixels of a line as drawn on a fresh screen.
std::set<std::pair<long, long>> linePixels(long c1, long r1, long c2, long r2) {
  Screen s = pixelScreen();
  s->drawLine(static_cast<double>(c1), static_cast<double>(r1), static_cast<double>(c2), static_cast<double>(r2), 3);
  std::set<std::pair<long, long>> out;
  for (int r = 0; r < Framebuffer::height; ++r)
    for (int c = 0; c < Framebuffer::width; ++c)
      if (s.at(c, r) != 0) {
        EXPECT_EQ(s.at(c, r), 3);
        out.insert({c, r});
      }
  return out;
}

// What any solid line between two pixels on the screen must be: both ends, one pixel per step of
// the longer axis, each within half a pixel of the true line, 8-connected.
void expectSolidLine(long c1, long r1, long c2, long r2) {
  SCOPED_TRACE(::testing::Message() << "(" << c1 << ", " << r1 << ") to (" << c2 << ", " << r2 << ")");
  auto pixels = linePixels(c1, r1, c2, r2);
  EXPECT_TRUE(pixels.count({c1, r1})) << "first end missing";
  EXPECT_TRUE(pixels.count({c2, r2})) << "last end missing";
  long dc = c2 - c1, dr = r2 - r1;
  bool columnMajor = std::labs(dc) >= std::labs(dr);
  long steps = std::max(std::labs(dc), std::labs(dr));
  EXPECT_EQ(pixels.size(), static_cast<size_t>(steps + 1));
  std::set<long> majors;
  for (auto [c, r] : pixels) {
    long major = columnMajor ? c : r, minor = columnMajor ? r : c;
    majors.insert(major);
    if (steps == 0) continue;
    double t = static_cast<double>(major - (columnMajor ? c1 : r1)) / static_cast<double>(columnMajor ? dc : dr);
    double ideal = static_cast<double>(columnMajor ? r1 : c1) + t * static_cast<double>(columnMajor ? dr : dc);
    EXPECT_LE(std::fabs(static_cast<double>(minor) - ideal), 0.5) << "pixel (" << c << ", " << r << ") strays";
  }
  EXPECT_EQ(majors.size(), pixels.size()) << "two pixels on one step";
  // The same pixels the other way round.
  EXPECT_EQ(linePixels(c2, r2, c1, r1), pixels) << "the reverse direction draws other pixels";
}

TEST(Drawing, LinesInEveryDirectionIncludeBothEnds) {
  const long c = 320, r = 240;
  const std::vector<std::pair<long, long>> ends = {
      {0, 0},   {10, 0},  {-10, 0}, {0, 10},    {0, -10},  {7, 7},  {-7, 7}, {7, -7},
      {-7, -7}, {9, 4},   {4, 9},   {-9, 4},    {-4, 9},   {9, -4}, {4, -9}, {-9, -4},
      {-4, -9}, {100, 1}, {1, 100}, {-100, 33}, {3, -200}, {10, 5}, {5, 10}, {-6, 3},
  };
  for (auto [dc, dr] : ends) expectSolidLine(c, r, c + dc, r + dr);
}

TEST(Drawing, RandomLinesAreSolid) {
  std::mt19937 random(12345);
  std::uniform_int_distribution<long> column(0, 639), row(0, 479);
  for (int i = 0; i < 60; ++i) expectSolidLine(column(random), row(random), column(random), row(random));
}

TEST(Drawing, ChartLinesLandOnTheirPixels) {
  Screen s;
  s->setWorldWindow(-170, -240, 470, 240);
  s->drawLine(-5, 0, 470, 0, 1);
  for (int c = 0; c < Framebuffer::width; ++c) EXPECT_EQ(s.at(c, 240), c >= 165 ? 1 : 0) << c;
  EXPECT_EQ(s.inked(), 475u);
  Screen v;
  v->setWorldWindow(-170, -240, 470, 240);
  v->drawLine(0, 220, 0, -225, 1);
  for (int r = 0; r < Framebuffer::height; ++r) EXPECT_EQ(v.at(170, r), r >= 20 && r <= 464 ? 1 : 0) << r;
  EXPECT_EQ(v.inked(), 445u);
}

TEST(Clipping, ALineOffTheScreenDrawsNothing) {
  Screen s = pixelScreen();
  s->drawLine(-50, -10, 700, -1, 2);   // above
  s->drawLine(-1, 0, -1, 479, 2);      // left
  s->drawLine(640, 0, 700, 479, 2);    // right
  s->drawLine(0, 480, 639, 1000, 2);   // below
  s->drawLine(-100, 99, 99, -100, 2);  // passes the corner (0, 0) just outside
  EXPECT_EQ(s.inked(), 0u);
  s->drawLine(-100, 100, 100, -100, 2);  // through the corner: its one pixel on the screen
  EXPECT_EQ(s.inked(), 1u);
  EXPECT_EQ(s.at(0, 0), 2);
}

// A line that leaves the screen draws, on the screen, exactly the pixels it draws when the same
// line is cut at the screen edge by hand (for a horizontal, vertical and 45 degree line those
// are known) and, for any slope, one pixel per on-screen step within half a pixel of the line.
TEST(Clipping, LinesAcrossTheEdgesDrawTheirOnScreenPart) {
  {
    Screen s = pixelScreen();
    s->drawLine(-1e6, 100, 1e6, 100, 6);
    for (int c = 0; c < Framebuffer::width; ++c) ASSERT_EQ(s.at(c, 100), 6) << c;
    EXPECT_EQ(s.inked(), 640u);
  }
  {
    Screen s = pixelScreen();
    s->drawLine(300, 1e7, 300, -1e7, 6);
    EXPECT_EQ(s.inked(), 480u);
  }
  {
    Screen s = pixelScreen();
    s->drawLine(-100, -100, 1000, 1000, 6);
    for (int i = 0; i < 480; ++i) ASSERT_EQ(s.at(i, i), 6) << i;
    EXPECT_EQ(s.inked(), 480u);
  }
  {
    // A slope of 1/3 from far left: every screen column gets the pixel nearest the line.
    Screen s = pixelScreen();
    s->drawLine(-3000, -1000, 3000, 1000, 6);
    for (int c = 0; c < Framebuffer::width; ++c) {
      double ideal = c / 3.0;
      int found = 0;
      for (int r = 0; r < Framebuffer::height; ++r)
        if (s.at(c, r)) {
          ++found;
          EXPECT_LE(std::fabs(r - ideal), 0.5) << c;
        }
      EXPECT_EQ(found, 1) << c;
    }
  }
}

// Ends far off the screen: only the steps on the screen are visited (an unclipped walk from one end
// to the other would not finish), and the on-screen part is where it belongs.
TEST(Clipping, FarEndsDrawTheirOnScreenPart) {
  Screen s = pixelScreen();
  s->drawLine(-1e18, 240, 1e18, 240, 1);
  s->drawLine(320, -1e300, 320, 1e300, 1);
  s->drawLine(-1e15, -1e15, 1e15, 1e15, 1);
  s->drawLine(std::nan(""), 0, 10, 10, 1);  // not a point: nothing
  EXPECT_EQ(s.at(0, 240), 1);
  EXPECT_EQ(s.at(639, 240), 1);
  EXPECT_EQ(s.at(320, 0), 1);
  EXPECT_EQ(s.at(320, 479), 1);
  EXPECT_EQ(s.at(100, 100), 1);
  EXPECT_EQ(s.at(10, 10), 1);  // on the diagonal, not from the NaN line
}

TEST(Drawing, ColourReplacesWhatWasThere) {
  Screen s = pixelScreen();
  s->drawLine(0, 5, 639, 5, 9);
  s->drawLine(10, 5, 20, 5, 0);
  for (int c = 0; c < 640; ++c) EXPECT_EQ(s.at(c, 5), c >= 10 && c <= 20 ? 0 : 9);
}

// ---------------------------------------------------------------------------------------------
// The text grid.

TEST(TextGrid, ACharacterPaintsItsWholeCell) {
  Screen s = pixelScreen();
  // Colour 5 everywhere first, so that the cell's background is seen to become 0.
  for (int r = 0; r < 480; ++r) s->drawLine(0, r, 639, r, 5);
  s->setTextColour(9);
  s->setCursor(3, 15);
  s->write("A", false);
  // Row 3, column 15: pixel rows 32 to 47, columns 112 to 119.
  EXPECT_TRUE(cellHolds(s.picture(), 3, 15, 'A', 9));
  for (int r = 0; r < 480; ++r)
    for (int c = 0; c < 640; ++c)
      if (r < 32 || r > 47 || c < 112 || c > 119) {
        ASSERT_EQ(s.at(c, r), 5) << c << ", " << r;
      }
  EXPECT_EQ(s->cursorRow(), 3);
  EXPECT_EQ(s->cursorColumn(), 16);
}

TEST(TextGrid, ABlankPaintsItsCellColourZero) {
  Screen s = pixelScreen();
  s->drawLine(0, 16, 639, 16, 7);
  s->setCursor(2, 1);
  s->write("  ", false);
  for (int c = 0; c < 640; ++c) EXPECT_EQ(s.at(c, 16), c < 16 ? 0 : 7) << c;
}

TEST(TextGrid, ALineEndMovesToColumnOneOfTheNextRowAndPaintsNothing) {
  Screen s = pixelScreen();
  s->setCursor(5, 30);
  s->write("", true);
  EXPECT_EQ(s.inked(), 0u);
  EXPECT_EQ(s->cursorRow(), 6);
  EXPECT_EQ(s->cursorColumn(), 1);
  s->setTextColour(14);
  s->write("HI", true);
  EXPECT_EQ(textAt(s.picture(), 6, 1, 3), "HI ");
  EXPECT_EQ(s->cursorRow(), 7);
  EXPECT_EQ(s->cursorColumn(), 1);
}

TEST(TextGrid, TextPastColumn80GoesOnInTheNextRow) {
  Screen s = pixelScreen();
  s->setCursor(4, 79);
  s->write("ABC", false);
  EXPECT_EQ(textAt(s.picture(), 4, 79, 2), "AB");
  EXPECT_EQ(textAt(s.picture(), 5, 1, 1), "C");
  EXPECT_EQ(s->cursorRow(), 5);
  EXPECT_EQ(s->cursorColumn(), 2);
  // Exactly 80 characters and a line end: one row down, not two.
  s->setCursor(10, 1);
  s->write(std::string(80, 'x'), true);
  EXPECT_EQ(s->cursorRow(), 11);
}

TEST(TextGrid, CharactersOutsideThePrintableRangeAreBlank) {
  Screen s = pixelScreen();
  s->setTextColour(15);
  s->write(std::string("\x01\x7f\x80\xff\t", 5), false);
  EXPECT_EQ(s.inked(), 0u);
  EXPECT_EQ(s->cursorColumn(), 6);
}

TEST(TextGrid, CursorIsHeldOnTheGrid) {
  Screen s = pixelScreen();
  s->setCursor(0, 0);
  EXPECT_EQ(s->cursorRow(), 1);
  EXPECT_EQ(s->cursorColumn(), 1);
  s->setCursor(31, 81);
  EXPECT_EQ(s->cursorRow(), 30);
  EXPECT_EQ(s->cursorColumn(), 80);
}

// A line end on row 29 or 30 scrolls rows 1 to 29; row 30 stays.
TEST(TextGrid, ALineEndOnRow29Or30ScrollsRows1To29) {
  for (int lastRow : {29, 30}) {
    SCOPED_TRACE(lastRow);
    Screen s = pixelScreen();
    s->setTextColour(10);
    for (int row = 1; row <= 30; ++row) {
      s->setCursor(row, 1);
      s->write(std::string(1, static_cast<char>('A' + row - 1)) + std::to_string(row), false);
    }
    s->setCursor(28, 10);
    s->write("", true);  // row 28: no scrolling
    EXPECT_EQ(s->cursorRow(), 29);
    EXPECT_EQ(textAt(s.picture(), 1, 1, 2), "A1");
    s->setCursor(lastRow, 5);
    s->write("", true);
    EXPECT_EQ(s->cursorRow(), 29);
    EXPECT_EQ(s->cursorColumn(), 1);
    EXPECT_EQ(textAt(s.picture(), 1, 1, 2), "B2");
    EXPECT_EQ(textAt(s.picture(), 27, 1, 3), "\\28");
    EXPECT_EQ(textAt(s.picture(), 28, 1, 3), "]29");
    EXPECT_EQ(textAt(s.picture(), 29, 1, 3), "   ");
    EXPECT_EQ(textAt(s.picture(), 30, 1, 3), "^30");
  }
}

TEST(TextGrid, ClearBlanksEverythingAndHomesTheCursor) {
  Screen s = pixelScreen();
  s->drawLine(0, 0, 639, 479, 3);
  s->setCursor(20, 20);
  s->write("X", true);
  s->clear();
  EXPECT_EQ(s.inked(), 0u);
  EXPECT_EQ(s->cursorRow(), 1);
  EXPECT_EQ(s->cursorColumn(), 1);
}

// ---------------------------------------------------------------------------------------------
// The font table.

TEST(Font, PrintableAsciiHasGlyphsAndTheRestIsBlank) {
  auto blank = [](int c) { return std::all_of(font8x16[c], font8x16[c] + 16, [](uint8_t b) { return b == 0; }); };
  for (int c = 0; c < 256; ++c) {
    if (c > 0x20 && c < 0x7F) {
      EXPECT_FALSE(blank(c)) << c;
    } else {
      EXPECT_TRUE(blank(c)) << c;
    }
  }
  // Every printable glyph is told apart from every other.
  for (int a = 0x20; a < 0x7F; ++a)
    for (int b = a + 1; b < 0x7F; ++b)
      EXPECT_FALSE(std::equal(font8x16[a], font8x16[a] + 16, font8x16[b])) << a << " " << b;
}

TEST(Font, TableIsWhatTheGeneratorMakesOfTheConsoleFont) {
  const std::string font = "/usr/share/consolefonts/Lat15-VGA16.psf.gz";
  const std::string source = std::string(VELTOR_TEST_DATA) + "/../..";
  if (!std::ifstream(font)) GTEST_SKIP() << font << " is not installed (Debian package console-setup-linux)";
  const std::string out = std::string(VELTOR_BINARY_DIR) + "/Font8x16.regenerated.cpp";
  const std::string command = "python3 '" + source + "/tools/psf_to_cpp.py' '" + font + "' '" + out + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  auto slurp = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  };
  EXPECT_EQ(slurp(out), slurp(source + "/platform/screen/Font8x16.cpp"));
}

}  // namespace
}  // namespace veltor
