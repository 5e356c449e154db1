// The order of steps that only an end or a restart at the wrong moment shows: a channel's point
// is drawn before its readout, and the readout is shown before its value reaches the file; the
// file is closed before the lines drop, the screen is cleared only once the file exists again,
// a second F2 comes before any port access, and an end asked for beside F2 comes first.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "chart/Chart.h"
#include "support/Occurrences.h"
#include "support/ScreenRun.h"
#include "support/ScreenText.h"
#include "support/SimulatedRun.h"

namespace veltor {
namespace {

using testing::PortAccessRecord;
using testing::SimulatedRun;
using testing::textAt;

constexpr int readoutRows[5] = {0, 12, 16, 20, 24};

size_t zeroWrites(const std::vector<PortAccessRecord>& log) {
  return static_cast<size_t>(std::count_if(log.begin(), log.end(), [](const PortAccessRecord& a) {
    return a.kind == PortAccessRecord::Kind::write && a.value == 0;
  }));
}

TEST(OrderOfSteps, NoValueInTheFileWhoseReadoutIsNotShown) {
  size_t cutsWithValues = 0;
  testing::cutAtEveryEventPoint(4, 1, 2, [&](SimulatedRun& r, uint64_t at) {
    std::string record = r.host.files["data.txt"].contents;
    if (record.ends_with("\r\n")) record.resize(record.size() - 2);
    ASSERT_EQ(record.find("\r\n"), std::string::npos) << at;
    if (record.size() <= 8) return;
    ++cutsWithValues;
    for (int channel = 1; channel <= 4 && 8u + 8u * channel <= record.size(); ++channel) {
      const std::string value = record.substr(8 + 8 * (channel - 1) + 1, 7);
      EXPECT_EQ(textAt(r.picture(), readoutRows[channel], 1, 15), " " + std::to_string(channel) + "  " + value + "mV  ")
          << "F1 at event point " << at << ", channel " << channel;
    }
  });
  EXPECT_GT(cutsWithValues, 4u);
}

TEST(OrderOfSteps, NoReadoutOnTheScreenWhosePointIsNotDrawn) {
  // The first set, in column 1 (pixel column 171): 100, -200, 300 and -400 mV are the plot
  // values 32, -64, 96 and -128, on pixel rows 208, 303, 144 and 367.
  const int rows[5] = {0, 208, 303, 144, 367};
  const int colours[5] = {0, 14, 4, 2, 3};
  const char* readouts[5] = {"", " 1  +100.00mV  ", " 2  -200.00mV  ", " 3  +300.00mV  ", " 4  -400.00mV  "};
  size_t readoutsSeen = 0;
  testing::cutAtEveryEventPoint(4, 1, 2, [&](SimulatedRun& r, uint64_t at) {
    for (int channel = 1; channel <= 4; ++channel) {
      if (textAt(r.picture(), readoutRows[channel], 1, 15) != readouts[channel]) continue;
      ++readoutsSeen;
      EXPECT_EQ(r.picture().at(171, rows[channel]), colours[channel])
          << "F1 at event point " << at << ", channel " << channel;
    }
  });
  EXPECT_GT(readoutsSeen, 4u);
}

TEST(OrderOfSteps, TheFileIsClosedBeforeTheLinesDropAndTheyDropOnce) {
  for (bool closeFails : {false, true}) {
    SimulatedRun r(2);
    r.logTo("data.txt");
    r.host.files["data.txt"].failOnClose = closeFails;
    bool closedAtZero = false;
    r.onAccess = [&] {
      const PortAccessRecord& last = r.log.back();
      if (last.kind == PortAccessRecord::Kind::write && last.value == 0) closedAtZero = r.host.files["data.txt"].closed;
    };
    r.onReading = [&] {
      if (r.pulses() == 1) r.keys().press(FunctionKey::F1);
    };
    // A failing close is a run-time error: the trap reports it and the run ends once.
    EXPECT_EQ(r.start(), closeFails ? 1 : 0) << closeFails;
    EXPECT_EQ(zeroWrites(r.log), 1u) << closeFails;
    EXPECT_EQ(r.log.back(), (PortAccessRecord{PortAccessRecord::Kind::write, 0x378, 0})) << closeFails;
    EXPECT_TRUE(closedAtZero) << closeFails;
    const std::string& contents = r.host.files["data.txt"].contents;
    EXPECT_EQ(contents.find("\r\n"), contents.size() - 2) << "the one record, whole";
    EXPECT_EQ(r.run.services.repeatedOnTerminal().find(" PROGRAM ABORTED") != std::string::npos, closeFails);
  }
}

TEST(OrderOfSteps, AFileThatCannotBeCreatedAgainIsReportedOverTheIntactChart) {
  SimulatedRun r(1);
  r.logTo("data.txt");
  r.onReading = [&] {
    if (r.pulses() == 2 && !r.host.refuseCreate.count("data.txt")) {
      r.host.refuseCreate["data.txt"] = true;
      r.keys().press(FunctionKey::F2);
    }
  };
  EXPECT_EQ(r.start(), 1);
  const Framebuffer& p = r.picture();
  // The second set's readout, and the report below it.
  EXPECT_EQ(textAt(p, 12, 1, 15), " 1  +100.00mV  ");
  int reportRow = 0;
  for (int row = 1; row <= 30 && reportRow == 0; ++row)
    if (textAt(p, row, 1, 22) == "ERROR ASSOSIATED WITH:") reportRow = row;
  ASSERT_GT(reportRow, 12);
  EXPECT_EQ(textAt(p, reportRow + 6, 1, 42), " PROGRAM ABORTED. FIND PROBLEM AND RESTART");
  // The title, the labels above the chart and its top border, pixel for pixel as drawn.
  testing::ScreenRun fresh;
  fresh.run.settings.channelCount = 1;
  drawChart(fresh.run);
  for (int row = 0; row <= 20; ++row)
    for (int column = 0; column < Framebuffer::width; ++column)
      ASSERT_EQ(p.at(column, row), fresh.picture().at(column, row)) << column << ", " << row;
}

TEST(OrderOfSteps, ASecondF2DuringARestartComesBeforeAnyPortAccess) {
  SimulatedRun r(1);
  r.logTo("data.txt");
  std::vector<size_t> accessesAtCreation;
  r.host.onCreate = [&](const std::string&) { accessesAtCreation.push_back(r.log.size()); };
  bool pressed = false;
  r.onReading = [&] {
    if (r.pulses() == 1 && !pressed) {
      pressed = true;
      // The second press is made while the first restart closes the file.
      r.keys().pressAt(r.keys().eventPoints() + 1, FunctionKey::F2);
      r.keys().pressAt(r.keys().eventPoints() + 2, FunctionKey::F2);
    }
  };
  r.onPulse = [&](size_t n) {
    if (n == 2) r.keys().press(FunctionKey::F1);
  };
  EXPECT_EQ(r.start(), 0);
  ASSERT_EQ(r.host.files["data.txt"].creations, 3);
  ASSERT_EQ(accessesAtCreation.size(), 2u);
  EXPECT_EQ(accessesAtCreation[1], accessesAtCreation[0]);
  EXPECT_EQ(r.pulses(), 2u);
}

TEST(OrderOfSteps, AnEndAskedForInTheSameStepAsF2ComesFirstAndKeepsTheFile) {
  // SIGTERM (or the window closed) and F2 in one step: the end acts as F1 would, before F2.
  SimulatedRun r(1);
  r.logTo("data.txt");
  r.onReading = [&r, asked = false]() mutable {
    if (r.pulses() == 2 && !asked) {
      asked = true;
      r.keys().press(FunctionKey::F2);
      r.keys().requestTerminate();
    }
  };
  // Should the end be lost, F1 ends the restarted chart.
  r.onPulse = [&r](size_t n) {
    if (n == 3) r.keys().press(FunctionKey::F1);
  };
  EXPECT_EQ(r.start(), 0);
  const testing::MemoryFile& file = r.host.files["data.txt"];
  EXPECT_EQ(file.creations, 1) << "the file was emptied by a restart";
  EXPECT_EQ(testing::occurrences(file.contents, "\r\n"), 2u);
  EXPECT_TRUE(file.closed);
  EXPECT_EQ(r.pulses(), 2u);
}

}  // namespace
}  // namespace veltor
