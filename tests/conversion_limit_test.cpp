// The time the logger gives a conversion, in real time on the simulated board: one of 1.5 s is
// read as any other, one of 3 s ends the run as a board that does not respond.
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

TEST(ConversionLimit, AConversionOfOneAndAHalfSecondsIsRead) {
  SimulatedBoard board(slowBoard(1500ms));
  KeyEvents keys;
  BoardLink link(board, keys);
  link.writeLatch(line::idle);
  const auto start = std::chrono::steady_clock::now();
  const int32_t input = link.readInput();
  EXPECT_GE(std::chrono::steady_clock::now() - start, 1500ms);
  EXPECT_EQ(input, 800);  // 12.5 mV at 64 counts a millivolt
}

TEST(ConversionLimit, AConversionOfThreeSecondsEndsTheRunWithStatusThree) {
  KeyEvents* keys = nullptr;
  const auto start = std::chrono::steady_clock::now();
  // Should the logger wait longer than it may, F1 ends the run once the board is done.
  SimulatedBoard board(slowBoard(3s), [&] {
    const auto now = std::chrono::steady_clock::now() - start;
    if (now > 2500ms && keys != nullptr) keys->press(FunctionKey::F1);
    return std::chrono::duration_cast<std::chrono::nanoseconds>(now);
  });
  testing::ScriptedHost host(board);
  veltor::Run run(host);
  keys = &run.services.keys();
  run.board.writeLatch(line::idle);
  const int status = runLogger(run, [&run] {
    run.services.armFunctionKey(FunctionKey::F1, [&run] { terminateRun(run); });
    startChart(run);
  });
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(status, 3);
  EXPECT_GE(waited, 2s);
  EXPECT_LT(waited, 3s) << "given up on before the board finished";
  EXPECT_EQ(host.terminal, "BOARD NOT RESPONDING. CHECK CABLE AND POWER\n");
  EXPECT_EQ(board.dataLines(), 0);
}

}  // namespace
}  // namespace veltor
