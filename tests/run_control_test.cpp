// Starting, restarting and ending the run: F1 and F2 at the moments that matter, the error trap
// and the board that never answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/ChartRun.h"

namespace veltor {
namespace {

using testing::ChartRun;
using testing::commandBytes;

size_t count(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

size_t countByte(const std::vector<int>& bytes, int value) {
  return static_cast<size_t>(std::count(bytes.begin(), bytes.end(), value));
}

// Presses `key` once, at the first clock reading of the wait that follows set `set`.
void pressInWaitAfter(ChartRun& r, size_t set, FunctionKey key) {
  r.host.clockSource = [&r, set, key, pressed = false]() mutable {
    if (!pressed && r.sets.size() == set) {
      pressed = true;
      r.run.services.keys().press(key);
    }
    float t = r.host.clock;
    r.host.clock += 0.25f;
    return t;
  };
}

TEST(RunControl, F1InTheWaitClosesTheFileWithWholeRecordsAndDropsTheLines) {
  ChartRun r;
  r.logTo("data.txt");
  pressInWaitAfter(r, 3, FunctionKey::F1);
  EXPECT_EQ(r.start(), 0);
  const auto& file = r.host.files["data.txt"];
  EXPECT_TRUE(file.closed);
  EXPECT_EQ(count(file.contents, "\r\n"), 3u);
  EXPECT_TRUE(file.contents.ends_with("\r\n"));
  EXPECT_EQ(r.port.log.back().value, 0);
  EXPECT_EQ(r.port.log.back().kind, testing::PortAccessRecord::Kind::write);
}

TEST(RunControl, F1InTheMiddleOfASetLeavesTheRecordWithoutItsLineEnd) {
  ChartRun r;
  r.run.settings.channelCount = 2;
  r.logTo("data.txt");
  // Acted on right after the pulse of the third set: its time stamp is not yet written.
  r.stopAfter(3, FunctionKey::F1);
  EXPECT_EQ(r.start(), 0);
  EXPECT_EQ(count(r.host.files["data.txt"].contents, "\r\n"), 2u);
  EXPECT_EQ(r.writes, r.sets.back().portWrites + 1);  // only the closing 0 after the cut
  EXPECT_EQ(r.port.writes().back(), 0);

  // Cut at the second channel's selection in the third set: time stamp and one value.
  ChartRun cut;
  cut.run.settings.channelCount = 2;
  cut.logTo("data.txt");
  cut.onAccess = [&cut] {
    if (cut.sets.size() == 3 && cut.writes == cut.sets.back().portWrites + 1 + 234 + 1) {
      cut.run.services.keys().press(FunctionKey::F1);
    }
  };
  EXPECT_EQ(cut.start(), 0);
  const std::string& contents = cut.host.files["data.txt"].contents;
  ASSERT_EQ(count(contents, "\r\n"), 2u);
  std::string last = contents.substr(contents.rfind("\r\n") + 2);
  EXPECT_EQ(last.substr(0, 8), "00:00:02");
  EXPECT_EQ(last.size(), 8u + 8u) << last;
}

TEST(RunControl, F2InTheWaitRestartsTheChartAndEmptiesTheFile) {
  ChartRun r;
  r.logTo("data.txt");
  pressInWaitAfter(r, 3, FunctionKey::F2);
  r.onSet = [&r](size_t n) {
    if (n == 5) r.run.services.keys().press(FunctionKey::F1);
  };
  EXPECT_EQ(r.start(), 0);
  ASSERT_EQ(r.sets.size(), 5u);
  EXPECT_EQ(r.sets[3].elapsedText, "00:00:00");
  EXPECT_EQ(r.sets[3].column, 1.0f);
  EXPECT_EQ(r.sets[4].elapsedText, "00:00:01");
  // The file holds the restarted chart's first set only (the second was cut at its pulse).
  const std::string& contents = r.host.files["data.txt"].contents;
  EXPECT_EQ(count(contents, "\r\n"), 1u);
  EXPECT_TRUE(contents.starts_with("00:00:00"));
}

TEST(RunControl, F2WithoutLoggingTouchesNoFile) {
  ChartRun r;
  pressInWaitAfter(r, 1, FunctionKey::F2);
  r.onSet = [&r](size_t n) {
    if (n == 3) r.run.services.keys().press(FunctionKey::F1);
  };
  EXPECT_EQ(r.start(), 0);
  EXPECT_EQ(r.sets[1].elapsedText, "00:00:00");
  EXPECT_TRUE(r.host.files.empty());
}

TEST(RunControl, TwoQuickF2PressesGiveTwoRestarts) {
  ChartRun r;
  r.logTo("data.txt");
  r.onSet = [&r](size_t n) {
    KeyEvents& keys = r.run.services.keys();
    if (n == 2) {
      keys.pressAt(keys.eventPoints() + 1, FunctionKey::F2);
      keys.pressAt(keys.eventPoints() + 2, FunctionKey::F2);  // made while the first restart runs
    }
    if (n == 4) keys.press(FunctionKey::F1);
  };
  EXPECT_EQ(r.start(), 0);
  ASSERT_EQ(r.sets.size(), 4u);
  EXPECT_EQ(r.sets[2].elapsedText, "00:00:00");
  EXPECT_EQ(r.host.files["data.txt"].creations, 1 + 2);
  // The second restart follows the first as soon as F2 is armed again: one chart-start zero
  // conversion (the first restart was cut before its own) before the next set's pair.
  std::vector<uint8_t> all = r.port.writes();
  std::vector<uint8_t> between(all.begin() + static_cast<long>(r.sets[1].portWrites),
                               all.begin() + static_cast<long>(r.sets[2].portWrites));
  EXPECT_EQ(countByte(commandBytes(between), 0xD0), 1u + 2u);
}

TEST(RunControl, F1DuringTheRestartEndsTheRun) {
  ChartRun r;
  r.onSet = [&r](size_t n) {
    KeyEvents& keys = r.run.services.keys();
    if (n == 2) {
      keys.pressAt(keys.eventPoints() + 1, FunctionKey::F2);
      keys.pressAt(keys.eventPoints() + 2, FunctionKey::F1);
    }
  };
  EXPECT_EQ(r.start(), 0);
  EXPECT_EQ(r.sets.size(), 2u);
  EXPECT_EQ(r.port.writes().back(), 0);
}

TEST(RunControl, BothKeysInOneStepEndTheRun) {
  ChartRun r;
  r.onSet = [&r](size_t n) {
    if (n == 2) {
      r.run.services.keys().press(FunctionKey::F2);
      r.run.services.keys().press(FunctionKey::F1);
    }
  };
  EXPECT_EQ(r.start(), 0);
  EXPECT_EQ(r.sets.size(), 2u);
  EXPECT_EQ(r.writes, r.sets.back().portWrites + 1);
}

TEST(RunControl, AHundredRestartsLeaveTheStackWhereTheFirstLeftIt) {
  ChartRun r;
  r.logTo("data.txt");
  size_t restarts = 0;
  r.onSet = [&](size_t) {
    if (restarts < 100) {
      ++restarts;
      r.run.services.keys().press(FunctionKey::F2);
    } else {
      r.run.services.keys().press(FunctionKey::F1);
    }
  };
  EXPECT_EQ(r.start(), 0);
  ASSERT_EQ(r.sets.size(), 101u);
  // The first chart is entered from the dialogue's end, every later one from the restart.
  for (const auto& set : std::vector(r.sets.begin() + 1, r.sets.end())) {
    EXPECT_EQ(set.stackDepth, r.sets[1].stackDepth);
    EXPECT_EQ(set.elapsedText, "00:00:00");
  }
  EXPECT_TRUE(r.host.files["data.txt"].contents.empty());
}

TEST(RunControl, RestartInsideATransferGivesTheBoardACleanFrame) {
  ChartRun r;
  size_t cutAt = 0;
  r.onAccess = [&] {
    // Inside the second set's first zero conversion, clock high.
    if (cutAt == 0 && r.sets.size() == 1 && r.port.writes().back() == 0x07) {
      cutAt = r.writes;
      r.run.services.keys().press(FunctionKey::F2);
    }
  };
  r.onSet = [&r](size_t n) {
    if (n == 3) r.run.services.keys().press(FunctionKey::F1);
  };
  EXPECT_EQ(r.start(), 0);
  ASSERT_NE(cutAt, 0u);
  std::vector<uint8_t> all = r.port.writes();
  EXPECT_EQ(all[cutAt], 0x13);  // the restart's first write puts the lines at rest
  std::vector<int> bytes = commandBytes(std::vector<uint8_t>(all.begin() + static_cast<long>(cutAt), all.end()));
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(std::vector<int>(bytes.begin(), bytes.begin() + 4), (std::vector<int>{0xD0, 0x54, 0x52, 0x52}));
}

TEST(RunControl, TerminateRequestEndsTheRunLikeF1) {
  ChartRun r;
  r.logTo("data.txt");
  r.onSet = [&r](size_t n) {
    if (n == 2) r.run.services.keys().requestTerminate();
  };
  EXPECT_EQ(r.start(), 0);
  EXPECT_TRUE(r.host.files["data.txt"].closed);
  EXPECT_EQ(r.port.writes().back(), 0);
}

TEST(RunControl, FullDiskReportsOnTheChartAndEndsWithStatusOne) {
  ChartRun r;
  r.logTo("data.txt");
  r.host.files["data.txt"].failAfterBytes = 30;  // the second record does not fit
  EXPECT_EQ(r.start(), 1);
  const auto& file = r.host.files["data.txt"];
  EXPECT_TRUE(file.closed);
  EXPECT_EQ(count(file.contents, "\r\n"), 1u);
  EXPECT_TRUE(file.contents.ends_with("\r\n"));
  const std::string& repeated = r.run.services.repeatedOnTerminal();
  EXPECT_EQ(repeated,
            "\nERROR ASSOSIATED WITH:\n\n1. NON EXISTANT DISK OR DISK NOT IN DRIVE\n"
            "2. BAD PATHNAME OR NON-EXISTANT PATH\n3. ILLEGAL FILENAME\n\n"
            " PROGRAM ABORTED. FIND PROBLEM AND RESTART\n");
  EXPECT_EQ(r.port.writes().back(), 0);
}

TEST(RunControl, FailureInsideTheErrorHandlerIsTheHostsToReport) {
  ChartRun r;
  r.logTo("data.txt");
  r.host.files["data.txt"].failAfterBytes = 30;
  r.host.files["data.txt"].failOnClose = true;
  EXPECT_EQ(r.start(), 2);
  EXPECT_NE(r.host.reports.find("close failed"), std::string::npos);
}

TEST(RunControl, FileThatCannotBeCreatedAgainOnF2IsReported) {
  ChartRun r;
  r.logTo("data.txt");
  r.onSet = [&r](size_t n) {
    if (n == 2) {
      r.host.refuseCreate["data.txt"] = true;
      r.run.services.keys().press(FunctionKey::F2);
    }
  };
  EXPECT_EQ(r.start(), 1);
  EXPECT_EQ(r.sets.size(), 2u);
  EXPECT_NE(r.run.services.repeatedOnTerminal().find("3. ILLEGAL FILENAME"), std::string::npos);
}

TEST(RunControl, AnyOtherFailureStillEndsThroughEndProgram) {
  ChartRun r;
  r.onSet = [](size_t n) {
    if (n == 2) throw std::bad_alloc();
  };
  EXPECT_EQ(r.start(), 2);
  EXPECT_NE(r.host.reports.find("bad_alloc"), std::string::npos) << r.host.reports;
}

TEST(RunControl, BoardThatStopsCompletingEndsTheRunWithStatusThree) {
  ChartRun r;
  r.logTo("data.txt");
  r.onSet = [&r](size_t n) {
    if (n == 2) r.port.status = 0;  // the complete line never rises again
  };
  r.run.board.conversionLimit = std::chrono::milliseconds(5);
  EXPECT_EQ(r.start(), 3);
  EXPECT_TRUE(r.host.files["data.txt"].closed);
  EXPECT_EQ(count(r.host.files["data.txt"].contents, "\r\n"), 1u);
  EXPECT_EQ(r.port.writes().back(), 0);
  // Written on the chart, and again on the terminal once the chart is gone.
  EXPECT_EQ(r.run.services.repeatedOnTerminal(), "BOARD NOT RESPONDING. CHECK CABLE AND POWER\n");
}

TEST(RunControl, BoardThatNeverCompletesIsReportedOnTheConsoleBeforeTheChart) {
  ChartRun r;
  r.port.status = 0;
  r.run.board.conversionLimit = std::chrono::milliseconds(5);
  EXPECT_EQ(r.start(), 3);
  EXPECT_TRUE(r.sets.empty());
  EXPECT_EQ(r.host.terminal, "BOARD NOT RESPONDING. CHECK CABLE AND POWER\n");
  EXPECT_EQ(r.port.writes().back(), 0);
}

}  // namespace
}  // namespace veltor
