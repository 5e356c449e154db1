// Millivolt values, the picture "+###.##", the readouts and the data-file records.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "run/Run.h"
#include "chart/Chart.h"
#include "platform/Unwind.h"
#include "support/RecordingPort.h"
#include "support/ScreenRun.h"
#include "support/ScreenText.h"
#include "support/ScriptedHost.h"

namespace veltor {
namespace {

using testing::textAt;
using testing::textHolds;

struct Logger : testing::ScreenRun {
  // The readings of one channel, as its second conversion pair leaves them.
  void readings(int32_t zero, int32_t input) {
    zeroReading = zero;
    inputReading = input;
  }
  // The channel's value from them, as the set computes it.
  ChannelValue value(int16_t channel) const {
    return channelValue(channel, inputReading, zeroReading, run.settings.scale);
  }
  int32_t zeroReading = 0, inputReading = 0;
  void logTo(const std::string& name) {
    run.settings.logging = true;
    run.settings.fileName = name;
    run.services.createTextFile(name);
  }
};

std::unique_ptr<Logger> onChart() {
  auto l = std::make_unique<Logger>();
  drawChart(l->run);
  return l;
}

// ---------------------------------------------------------------------------------------------
// Scaling.

TEST(ComputeMillivolts, IsTheDifferenceOver64Exactly) {
  struct Case {
    int32_t zero, input;
    float millivolts;
  };
  const std::vector<Case> cases = {
      {0, 0, 0.0f},
      {1000, 1000, 0.0f},
      {0, 8, 0.125f},
      {0, -8, -0.125f},
      {100, 900, 12.5f},
      {0, 1, 0.015625f},
      {0, 65536, 1024.0f},
      {-65536, 65535, 2047.984375f},
      {65535, -65536, -2047.984375f},
      {-5, 7896, 123.453125f},
      {321, 0, -5.015625f},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(computeMillivolts(c.input, c.zero, 512), c.millivolts) << c.zero << " " << c.input;
    Logger l;
    l.readings(c.zero, c.input);
    EXPECT_EQ(l.value(2).millivolts, c.millivolts) << "with the scale of the settings";
  }
}

TEST(ComputeMillivolts, EveryDifferenceIsHeldWithoutRoundingError) {
  for (int32_t d = -131071; d <= 131071; d += 7) {
    const int32_t zero = d < 0 ? 65535 : -65536;
    ASSERT_EQ(static_cast<double>(computeMillivolts(zero + d, zero, 512)) * 64, d);
  }
}

// ---------------------------------------------------------------------------------------------
// The picture "+###.##".

TEST(FormatMillivolts, ValueTable) {
  struct Case {
    float value;
    const char* text;
  };
  const Case table[] = {
      {0.0f, "  +0.00"},
      {0.5f, "  +0.50"},
      {-0.5f, "  -0.50"},
      {0.015625f, "  +0.02"},
      {0.125f, "  +0.13"},
      {-0.125f, "  -0.13"},
      {1.25f, "  +1.25"},
      {12.5f, " +12.50"},
      {123.453125f, "+123.45"},
      {123.456f, "+123.46"},  // the nearest single
      {-999.99f, "-999.99"},  // the nearest single, 999.989990234375
      {999.984375f, "+999.98"},
      {1024.0f, "%+1024.00"},
      {-2047.984375f, "%-2047.98"},
      // Further exact halves of the 1/64 grid, which go away from zero.
      {0.375f, "  +0.38"},
      {0.625f, "  +0.63"},
      {0.875f, "  +0.88"},
      {-0.375f, "  -0.38"},
      {-0.875f, "  -0.88"},
      {-12.625f, " -12.63"},
      {999.875f, "+999.88"},
      // Around the step to the "%" form, which counts after rounding.
      {999.99f, "+999.99"},
      {999.9951171875f, "%+1000.00"},  // 63999.6875 / 64
      {-999.9951171875f, "%-1000.00"},
      {1000.0f, "%+1000.00"},
      {2047.984375f, "%+2047.98"},
      // The sign is the value's own, before rounding; zero shows "+".
      {-0.0f, "  +0.00"},
      {-0.001f, "  -0.00"},
      {0.004999f, "  +0.00"},
      {0.005f, "  +0.00"},  // the nearest single to 0.005 lies just below it
      {-0.005f, "  -0.00"},
      {0.0050001f, "  +0.01"},
  };
  for (const auto& row : table) EXPECT_EQ(formatMillivolts(row.value), row.text) << "value " << row.value;
}

// Every value the readings can give, against the decimal worked out in integers: d / 64 mV is
// d * 15625 millionths, rounded to hundredths half away from zero.
TEST(FormatMillivolts, EveryValueOnThe64thGrid) {
  for (int32_t d = -131071; d <= 131071; ++d) {
    int64_t millionths = static_cast<int64_t>(d < 0 ? -d : d) * 15625;
    int64_t hundredths = (millionths + 5000) / 10000;
    std::string decimals = std::to_string(hundredths % 100);
    if (decimals.size() < 2) decimals = "0" + decimals;
    std::string text = (d < 0 ? "-" : "+") + std::to_string(hundredths / 100) + "." + decimals;
    text = text.size() <= 7 ? std::string(7 - text.size(), ' ') + text : "%" + text;
    ASSERT_EQ(formatMillivolts(static_cast<float>(d) / 64.0f), text) << "difference " << d;
  }
}

// ---------------------------------------------------------------------------------------------
// The readout.

TEST(PrintReadout, ChannelOneAt12Point5MillivoltsOnRow12) {
  auto l = onChart();
  l->readings(100, 900);
  printReadout(l->run, l->value(1));
  EXPECT_TRUE(textHolds(l->picture(), 12, 1, " 1   +12.50mV  ", 14));
  EXPECT_TRUE(textHolds(l->picture(), 13, 1, std::string(18, ' '), 14));
  // The readout never reaches column 19.
  EXPECT_EQ(textAt(l->picture(), 12, 16, 3), "   ");
  EXPECT_EQ(l->run.services.screen().cursorRow(), 14);
  EXPECT_EQ(l->run.services.screen().cursorColumn(), 1);
}

TEST(PrintReadout, ChannelOneAt1024Millivolts) {
  auto l = onChart();
  l->readings(-30000, 35536);
  printReadout(l->run, l->value(1));
  EXPECT_TRUE(textHolds(l->picture(), 12, 1, " 1  %+1024.00mV  ", 14));
  // 35536 is above 34880: the note.
  EXPECT_TRUE(textHolds(l->picture(), 13, 1, "    SOFT OVERRANGE", 14));
}

TEST(PrintReadout, EachChannelOnItsRowInItsColour) {
  auto l = onChart();
  const int rows[] = {12, 16, 20, 24}, colours[] = {14, 4, 2, 3};
  for (int16_t channel = 1; channel <= 4; ++channel) {
    l->readings(0, -8 * channel);
    printReadout(l->run, l->value(channel));
  }
  const char* values[] = {"  -0.13", "  -0.25", "  -0.38", "  -0.50"};
  for (int channel = 1; channel <= 4; ++channel) {
    std::string line = " " + std::to_string(channel) + "  " + values[channel - 1] + "mV  ";
    EXPECT_TRUE(textHolds(l->picture(), rows[channel - 1], 1, line, colours[channel - 1])) << channel;
    EXPECT_TRUE(textHolds(l->picture(), rows[channel - 1] + 1, 1, std::string(18, ' '), colours[channel - 1]))
        << channel;
  }
  // The chart's labels and frame are untouched.
  EXPECT_TRUE(textHolds(l->picture(), 16, 19, "OV", 9));
  EXPECT_EQ(l->picture().at(165, 240), 1);
}

TEST(PrintReadout, OverrangeIsStrictlyAbove34880OnTheRawReading) {
  struct Case {
    int32_t zero, input;
    bool note;
  };
  const Case cases[] = {
      {0, 34880, false},      {0, -34880, false},     {0, 34881, true},
      {0, -34881, true},      {34881, 34881, true},    // a small corrected value, still over on the raw reading
      {-34881, -34881, true}, {-65536, 34000, false},  // a large corrected value, not over on the raw reading
      {0, 65535, true},       {0, -65536, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.zero << " " << c.input);
    auto l = onChart();
    // An earlier note, and text that the blanks must erase.
    l->run.services.setCursor(17, 1);
    l->run.services.consoleWrite("XXXXXXXXXXXXXXXXXX", false);
    l->readings(c.zero, c.input);
    printReadout(l->run, l->value(2));
    EXPECT_TRUE(textHolds(l->picture(), 17, 1, c.note ? "    SOFT OVERRANGE" : std::string(18, ' '), 4));
  }
}

TEST(PrintReadout, ANoteIsErasedByTheNextReadoutBelowTheLimit) {
  auto l = onChart();
  l->readings(0, 40000);
  printReadout(l->run, l->value(3));
  EXPECT_EQ(textAt(l->picture(), 21, 1, 18), "    SOFT OVERRANGE");
  l->readings(0, 40);
  printReadout(l->run, l->value(3));
  EXPECT_EQ(textAt(l->picture(), 21, 1, 18), std::string(18, ' '));
  EXPECT_EQ(textAt(l->picture(), 20, 1, 15), " 3    +0.63mV  ");
}

TEST(PrintReadout, AnEventPointAfterEveryStep) {
  auto l = onChart();
  uint64_t before = l->eventPoints();
  printReadout(l->run, l->value(1));
  // Cursor, colour, number, blank, value, "mV  ", note line.
  EXPECT_EQ(l->eventPoints() - before, 7u);
}

// ---------------------------------------------------------------------------------------------
// The data file.

// Writes one set's record as the sampling cycle does: time stamp, then per channel the value
// computed from its readings, then the line end.
void writeSet(Logger& l, const std::string& elapsed, const std::vector<std::pair<int32_t, int32_t>>& channels) {
  writeRecordStart(l.run, elapsed);
  int16_t channel = 1;
  for (auto [zero, input] : channels) {
    l.readings(zero, input);
    writeRecordValue(l.run, l.value(channel));
    ++channel;
  }
  writeRecordEnd(l.run);
}

TEST(DataFile, TwoChannelRecordByteForByte) {
  Logger l;
  l.logTo("DATA.DAT");
  writeSet(l, "00:00:05", {{100, 900}, {8, 0}});
  const std::string want = "00:00:05  +12.50   -0.13\r\n";
  EXPECT_EQ(want.size(), 26u);
  EXPECT_EQ(l.host.files["DATA.DAT"].contents, want);
}

TEST(DataFile, FourChannelRecordByteForByte) {
  Logger l;
  l.logTo("DATA.DAT");
  writeSet(l, "00:01:40", {{-5, 7896}, {300, 300}, {321, 0}, {-30000, 35536}});
  EXPECT_EQ(l.host.files["DATA.DAT"].contents, "00:01:40 +123.45   +0.00   -5.02 %+1024.00\r\n");
}

TEST(DataFile, OneChannelRecordIs16BytesAndTheLineEnd) {
  Logger l;
  l.logTo("f");
  writeSet(l, "00:00:00", {{1234, 1234}});
  EXPECT_EQ(l.host.files["f"].contents, "00:00:00   +0.00\r\n");
  EXPECT_EQ(l.host.files["f"].contents.size(), 18u);
}

TEST(DataFile, RecordsFollowOneAnotherWithNothingBetween) {
  Logger l;
  l.logTo("f");
  writeSet(l, "00:00:00", {{0, 8}});
  writeSet(l, "00:00:05", {{0, -8}});
  writeSet(l, "100:00:00", {{0, 65536}});
  l.run.services.closeFile();
  EXPECT_EQ(l.host.files["f"].contents, "00:00:00   +0.13\r\n00:00:05   -0.13\r\n100:00:00 %+1024.00\r\n");
  EXPECT_TRUE(l.host.files["f"].closed);
}

TEST(DataFile, BytesReachTheFileAtTheLineEndAndAnOpenRecordAtClose) {
  Logger l;
  l.logTo("f");
  writeRecordStart(l.run, "00:00:05");
  l.readings(100, 900);
  writeRecordValue(l.run, l.value(1));
  EXPECT_EQ(l.host.files["f"].contents, "");
  writeRecordEnd(l.run);
  EXPECT_EQ(l.host.files["f"].contents, "00:00:05  +12.50\r\n");
  // A set cut off after its first value: at close the record stands without its line end.
  writeRecordStart(l.run, "00:00:10");
  writeRecordValue(l.run, l.value(1));
  l.run.services.closeFile();
  EXPECT_EQ(l.host.files["f"].contents, "00:00:05  +12.50\r\n00:00:10  +12.50");
}

TEST(DataFile, AnEventPointAfterEachRecordPiece) {
  Logger l;
  l.logTo("f");
  uint64_t before = l.eventPoints();
  writeRecordStart(l.run, "00:00:00");
  EXPECT_EQ(l.eventPoints() - before, 1u);
  writeRecordValue(l.run, l.value(1));
  EXPECT_EQ(l.eventPoints() - before, 2u);
  writeRecordEnd(l.run);
  EXPECT_EQ(l.eventPoints() - before, 3u);
}

TEST(DataFile, WithoutLoggingNoFileIsTouched) {
  Logger l;
  l.run.settings.logging = false;
  uint64_t before = l.eventPoints();
  // With no file open a write would be a run-time error; none comes.
  EXPECT_NO_THROW(writeSet(l, "00:00:05", {{100, 900}, {8, 0}}));
  EXPECT_TRUE(l.host.files.empty());
  EXPECT_FALSE(l.run.services.fileOpen());
  EXPECT_EQ(l.eventPoints(), before);
}

TEST(DataFile, WithoutLoggingAnOpenFileGetsNothingEither) {
  Logger l;
  l.logTo("f");
  l.run.settings.logging = false;
  writeSet(l, "00:00:05", {{100, 900}});
  l.run.services.closeFile();
  EXPECT_EQ(l.host.files["f"].contents, "");
}

TEST(DataFile, AFailedWriteIsARunTimeErrorAndEarlierRecordsStay) {
  Logger l;
  l.logTo("f");
  l.host.files["f"].failAfterBytes = 30;
  writeSet(l, "00:00:00", {{0, 8}});
  EXPECT_THROW(writeSet(l, "00:00:05", {{0, 8}}), RunTimeError);
  EXPECT_EQ(l.host.files["f"].contents, "00:00:00   +0.13\r\n");
}

}  // namespace
}  // namespace veltor
