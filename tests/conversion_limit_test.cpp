// The time the logger gives a conversion, on a scripted clock that runs on with every look the
// simulated board takes at it, as real time runs on with every port access: one of 1.5 s is read
// as any other, one of 3 s ends the run as a board that does not respond.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "app/RunControl.h"
#include "board/BoardLink.h"
#include "platform/sim/SimulatedBoard.h"
#include "support/ScriptedHost.h"

namespace veltor {
namespace {

using namespace std::chrono_literals;

SimulatedBoardSettings slowBoard(std::chrono::nanoseconds conversionTime) {
  SimulatedBoardSettings s;
  s.channels[0] = Waveform::dc(12.5);
  s.conversionTime = conversionTime;
  return s;
}

// The time since the start: 20 us more at every port access, as the board sees it.
struct ScriptedTime {
  std::chrono::nanoseconds now{0};
  SimulatedBoard::Clock boardClock() {
    return [this] { return now += 20us; };
  }
  LimitClock limitClock() {
    return [this] { return std::chrono::steady_clock::time_point(now); };
  }
};

TEST(ConversionLimit, AConversionOfOneAndAHalfSecondsIsRead) {
  ScriptedTime time;
  SimulatedBoard board(slowBoard(1500ms), time.boardClock());
  KeyEvents keys;
  BoardLink link(board, keys);
  link.limitClock = time.limitClock();
  link.writeLatch(line::idle);
  EXPECT_EQ(link.readInput(), 800);  // 12.5 mV at 64 counts a millivolt
  EXPECT_GE(time.now, 1500ms);
  EXPECT_LT(time.now, 1600ms);
}

TEST(ConversionLimit, AConversionOfThreeSecondsEndsTheRunWithStatusThree) {
  ScriptedTime time;
  KeyEvents* keys = nullptr;
  // Should the logger wait longer than it may, F1 ends the run once the board is done.
  SimulatedBoard board(slowBoard(3s), [&] {
    time.now += 20us;
    if (time.now > 2500ms && keys != nullptr) keys->press(FunctionKey::F1);
    return time.now;
  });
  testing::ScriptedHost host(board);
  veltor::Run run(host);
  run.board.limitClock = time.limitClock();
  keys = &run.services.keys();
  run.board.writeLatch(line::idle);
  const int status = runLogger(run, [&run] {
    run.services.armFunctionKey(FunctionKey::F1, [&run] { terminateRun(run); });
    startChart(run);
  });
  EXPECT_EQ(status, 3);
  EXPECT_GE(time.now, 2s);
  EXPECT_LT(time.now, 2100ms) << "given up on long after the limit";
  EXPECT_EQ(host.terminal, "BOARD NOT RESPONDING. CHECK CABLE AND POWER\n");
  EXPECT_EQ(board.dataLines(), 0);
}

}  // namespace
}  // namespace veltor
