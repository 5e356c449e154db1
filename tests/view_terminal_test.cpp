// veltor-data view in the terminal: the colours as the terminal can show them, the braille cells'
// dots, and a one-record spike in its channel's colour at every zoom, as the window shows it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "support/TempDir.h"
#include "tools/veltor-data/BrailleTrace.h"
#include "tools/veltor-data/DataInput.h"
#include "tools/veltor-data/PyramidBuild.h"
#include "tools/veltor-data/TerminalFrame.h"
#include "tools/veltor-data/TerminalPicture.h"

namespace veltor {
namespace {

using data::ColourMode;

TEST(ViewTerminal, ColoursAsTheTerminalShowsThem) {
  const struct {
    const char *term, *colorTerm, *noColor;
    ColourMode mode;
  } cases[] = {
      {"xterm-256color", "truecolor", nullptr, ColourMode::truecolor},
      {"xterm", "24bit", nullptr, ColourMode::truecolor},
      {"xterm-256color", nullptr, nullptr, ColourMode::palette256},
      {"screen-256color", "", nullptr, ColourMode::palette256},
      {"xterm", nullptr, nullptr, ColourMode::basic},
      {"linux", nullptr, nullptr, ColourMode::basic},
      {"xterm-256color", "truecolor", "1", ColourMode::none},      // NO_COLOR: whatever its value
      {"xterm-256color", "truecolor", "", ColourMode::truecolor},  // set but empty: not set
      {"dumb", "truecolor", nullptr, ColourMode::none},
      {"vt100", nullptr, nullptr, ColourMode::none},
      {nullptr, nullptr, nullptr, ColourMode::none},
  };
  for (const auto& c : cases)
    EXPECT_EQ(data::colourModeFor(c.term, c.colorTerm, c.noColor), c.mode)
        << (c.term ? c.term : "(unset)") << " " << (c.colorTerm ? c.colorTerm : "(unset)") << " "
        << (c.noColor ? c.noColor : "(unset)");

  // Channel 2's AA0000 and channel 1's FFFF55, the chart's VGA colours: exact in 24 bits and among
  // the 16, the cube's nearest among the 256.
  const struct {
    uint32_t rgb;
    ColourMode mode;
    const char* sequence;
  } sequences[] = {
      {0xAA0000, ColourMode::truecolor, "\x1b[38;2;170;0;0m"},
      {0xAA0000, ColourMode::palette256, "\x1b[38;5;124m"},
      {0xAA0000, ColourMode::basic, "\x1b[31m"},
      {0xFFFF55, ColourMode::basic, "\x1b[93m"},
      {0xFFFF55, ColourMode::palette256, "\x1b[38;5;227m"},
      {0x00AAAA, ColourMode::basic, "\x1b[36m"},
      {0xAA0000, ColourMode::none, ""},
  };
  for (const auto& s : sequences) EXPECT_EQ(data::colourSequence(s.rgb, s.mode), s.sequence) << std::hex << s.rgb;
}

TEST(ViewTerminal, BrailleDotsOfAColumnRun) {
  EXPECT_EQ(data::brailleCharacter(0x00), "\u2800");
  EXPECT_EQ(data::brailleCharacter(0x47), "\u2847");  // the left column whole: dots 1, 2, 3, 7
  EXPECT_EQ(data::brailleCharacter(0xFF), "\u28FF");
  // Two cells over 4 dot columns and 2 rows of cells (8 dot rows) from 800 to -800 mV, 200 mV a
  // dot row: dot column 1 holds -700 to 700 mV, the others -700 mV alone.
  data::BrailleCanvas canvas(2, 2);
  data::Axis axis;
  axis.low = -800;
  axis.high = 800;
  std::vector<data::Column> columns(4);
  for (size_t c = 0; c < columns.size(); ++c) columns[c].add(-700);
  columns[1].add(700);
  columns[1].add(-700);
  data::drawBrailleTrace(canvas, columns, axis, 2);
  // Dot rows 0 to 7 of column 1: the left cell's right column whole, the lower cell's right
  // column whole; the rest -700 mV, dot row 7, only.
  EXPECT_EQ(canvas.cell(0, 0).dots, 0x08 | 0x10 | 0x20 | 0x80);
  EXPECT_EQ(canvas.cell(0, 1).dots, 0x08 | 0x10 | 0x20 | 0x80 | 0x40);
  EXPECT_EQ(canvas.cell(1, 0).dots, 0);
  EXPECT_EQ(canvas.cell(1, 1).dots, 0x40 | 0x80);
  EXPECT_EQ(canvas.cell(0, 1).channel, 2);
}

TEST(ViewTerminal, AOneRecordSpikeShowsAtEveryZoomInItsChannelsColour) {
  testing::TempDir dir;
  std::string text;
  char line[64];
  constexpr int count = 20000, spike = 12345;
  for (int t = 0; t < count; ++t) {
    std::snprintf(line, sizeof line, "%02d:%02d:%02d  +100.00 %s\r\n", t / 3600, t / 60 % 60, t % 60,
                  t == spike ? "%+1500.00" : " -200.00");
    text += line;
  }
  const std::string path = dir.write("run.dat", text);
  const data::DataInput input(path, stdin);
  const data::MinMaxPyramid pyramid = data::buildPyramid(input, stderr);
  const uint32_t channel2 = data::plotTheme(data::PlotThemeName::dark).channels[1].colour;
  const struct { double low, high; } spans[] = {{0, count - 1}, {10000, 15000}, {12300, 12400}, {12340, 12350}};
  for (const auto& s : spans) {
    data::ViewState state(0, count - 1, 2);
    // Zoomed to the span: the instant at the anchor stays, so the anchor puts the low end there.
    const double rest = count - 1 - (s.high - s.low);
    state.zoom((s.high - s.low) / (count - 1), rest > 0 ? s.low / rest : 0);
    ASSERT_NEAR(state.low(), s.low, 1e-6);
    const data::TerminalPicture t =
        data::terminalPicture(state, pyramid, ::fileno(input.file()), 80, 24, "run.dat", nullptr, std::nullopt);
    ASSERT_EQ(t.width, 73u);
    // The spike's dot column, and its dot row of 1500 mV over 19 rows of cells.
    const auto dot = static_cast<size_t>(
        std::floor((spike - state.low()) / state.span() * static_cast<double>(t.width * data::brailleDotsWide)));
    const size_t row = 1 + static_cast<size_t>(std::floor((2000 - 1500) / 4000.0 * 76)) / 4;
    // A column of the whole file takes buckets of 64 records: the spike may lie in the cell beside.
    int found = 0;
    for (size_t c = dot / 2 - 1; c <= dot / 2 + 1; ++c) {
      const data::FrameCell& cell = t.frame.at(t.left + c, row);
      if (cell.text != " " && cell.colour == channel2) ++found;
    }
    EXPECT_GE(found, 1) << "the spike over " << s.low << " to " << s.high << " s";
  }
}

}  // namespace
}  // namespace veltor
