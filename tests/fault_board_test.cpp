// Board faults on the simulated board: no board on the cable, a board that never completes a
// conversion, and a restart that cuts into a transfer or the set pulse.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "run/Run.h"
#include "app/RunControl.h"
#include "platform/sim/SimulatedBoard.h"
#include "platform/Unwind.h"
#include "support/ChartRun.h"
#include "support/ScriptedHost.h"

namespace veltor {
namespace {

// The simulated board behind a counter, so a test can act at a chosen port access.
class CountingPort : public PortAccess {
 public:
  explicit CountingPort(SimulatedBoard& board) : board_(board) {}
  void portWrite(int32_t address, uint8_t byte) override {
    board_.portWrite(address, byte);
    step();
  }
  uint8_t portRead(int32_t address) override {
    uint8_t value = board_.portRead(address);
    step();
    return value;
  }
  uint64_t accesses = 0;
  std::function<void(uint64_t)> onAccess;

 private:
  void step() {
    ++accesses;
    if (onAccess) onAccess(accesses);
  }
  SimulatedBoard& board_;
};

// Keeps the last set taken.
struct LastSet : SetSink {
  explicit LastSet(SetValues& last) : last_(last) {}
  void setTaken(const SetValues& set) override { last_ = set; }
  SetValues& last_;
};

// Four channels at interval 1 from the chart start; F1 at the clock reading after `sets` sets.
struct BoardRun {
  explicit BoardRun(SimulatedBoardSettings settings) : board(settings), port(board) {
    run.sinks.push_back(std::make_unique<LastSet>(last));
    run.settings.channelCount = 4;
    run.settings.intervalSeconds = 1;
    host.clockSource = [this] {
      if (++readings == stopAfterSets + 1) run.services.keys().press(FunctionKey::F1);
      return static_cast<float>(readings);
    };
  }
  int start() { return testing::runFromChart(run); }

  SimulatedBoard board;
  CountingPort port;
  testing::ScriptedHost host{port};
  veltor::Run run{host};
  int readings = 0;
  int stopAfterSets = 5;
  SetValues last;  // the last set taken
};

SimulatedBoardSettings instantBoard() {
  SimulatedBoardSettings s;
  s.conversionTime = std::chrono::nanoseconds(0);
  s.channels = {Waveform::dc(100), Waveform::dc(-200), Waveform::dc(300), Waveform::dc(-400)};
  return s;
}

TEST(FaultBoard, AbsentBoardReadsMinusOneAndTheRunGoesOn) {
  SimulatedBoardSettings s = instantBoard();
  s.absent = true;
  BoardRun r(s);
  r.stopAfterSets = 5;
  EXPECT_EQ(r.start(), exitStatus::ok);
  EXPECT_EQ(r.readings, 6);  // every set taken, F1 in the wait after the fifth
  for (const ChannelValue& value : r.last.channels) {
    EXPECT_EQ(value.zeroReading, -1);
    EXPECT_EQ(value.inputReading, -1);
  }
  EXPECT_EQ(r.board.dataLines(), 0);
}

TEST(FaultBoard, StuckBoardEndsTheRunWithStatusThree) {
  SimulatedBoardSettings s = instantBoard();
  s.stuck = true;
  BoardRun r(s);
  r.run.board.conversionLimit = std::chrono::milliseconds(20);
  EXPECT_EQ(r.start(), exitStatus::boardNotResponding);
  // The chart start's zero reading never completes: the report is on the text console.
  EXPECT_NE(r.host.terminal.find("BOARD NOT RESPONDING. CHECK CABLE AND POWER\n"), std::string::npos)
      << r.host.terminal;
  EXPECT_EQ(r.board.dataLines(), 0);
  EXPECT_EQ(r.readings, 0);
}

// Every byte of a whole set at 0xFF (no board) or 0x00 gets one warning on stderr in the run,
// restarts included; a set with one byte off that level, or a level only in some conversions, none.
TEST(FaultBoard, ADataLineRestingThroughAWholeSetIsReportedOnce) {
  const std::string high =
      "veltor: the board's data line rests high during a whole set: is the board connected and powered?\n";
  const std::string low =
      "veltor: the board's data line rests low during a whole set: is the board connected and powered?\n";
  SimulatedBoardSettings absent = instantBoard();
  absent.absent = true;
  SimulatedBoardSettings allZero = instantBoard();
  allZero.channels = {Waveform::dc(0), Waveform::dc(0), Waveform::dc(0), Waveform::dc(0)};
  SimulatedBoardSettings zeroOnly = allZero;  // the zero conversions read 0, channel 4 does not
  zeroOnly.channels[3] = Waveform::dc(0.25);
  SimulatedBoardSettings minusOneZero = instantBoard();  // the zero conversions' bytes are all 0xFF
  minusOneZero.zeroCounts = -1;
  struct Case {
    const char* name;
    SimulatedBoardSettings board;
    bool restart;
    std::string reports;
  } cases[] = {
      {"absent board", absent, false, high},        {"absent board, F2 after the second set", absent, true, high},
      {"every reading 0", allZero, true, low},      {"one channel off 0", zeroOnly, false, ""},
      {"zero reading -1", minusOneZero, false, ""}, {"working board", instantBoard(), false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoardRun r(c.board);
    r.stopAfterSets = 6;
    if (c.restart) {
      r.host.clockSource = [&r] {
        ++r.readings;
        if (r.readings == 3) r.run.services.keys().press(FunctionKey::F2);
        if (r.readings == 7) r.run.services.keys().press(FunctionKey::F1);
        return static_cast<float>(r.readings);
      };
    }
    EXPECT_EQ(r.start(), exitStatus::ok);
    EXPECT_GE(r.readings, 6);
    EXPECT_EQ(r.host.reports, c.reports);
  }
}

// F2 pressed at one port access of the second set; the run goes on for three more sets.
TEST(FaultBoard, RestartInsideATransferGivesTheBoardCleanFramesAgain) {
  // Accesses into the second set, counted from its first: inside the first zero conversion's
  // command frame (select low, mid-byte, last clock), its read-out frames, the strobe pulse, and
  // a channel command.
  BoardRun probe(instantBoard());
  probe.stopAfterSets = 2;
  uint64_t setStart = 0, pulse = 0;
  probe.port.onAccess = [&](uint64_t n) {
    if (probe.readings == 1 && setStart == 0) setStart = n;
    if (probe.board.dataLines() & line::strobe && pulse == 0 && probe.readings == 1) pulse = n;
  };
  ASSERT_EQ(probe.start(), exitStatus::ok);
  ASSERT_GT(pulse, setStart);
  const uint64_t cuts[] = {1, 2, 10, 33, 34, 40, 70, pulse - setStart, pulse - setStart + 1, pulse - setStart + 20};

  for (uint64_t cut : cuts) {
    SCOPED_TRACE("cut at access " + std::to_string(cut) + " of the set");
    BoardRun r(instantBoard());
    r.stopAfterSets = 5;
    r.board.keepLogs(true);
    uint64_t first = 0, errorsAtCut = 0;
    bool pressed = false;
    r.port.onAccess = [&](uint64_t n) {
      if (r.readings == 1 && first == 0) first = n;
      if (first != 0 && !pressed && n == first + cut - 1) {
        pressed = true;
        errorsAtCut = r.board.framingErrors();
        r.run.services.keys().press(FunctionKey::F2);
      }
    };
    EXPECT_EQ(r.start(), exitStatus::ok);
    EXPECT_TRUE(pressed);
    // At most the frame that was cut is short; every frame after the restart is whole.
    EXPECT_LE(r.board.framingErrors(), errorsAtCut + 1);
    ASSERT_GE(r.board.frames().size(), 10u);
    for (size_t i = r.board.frames().size() - 10; i < r.board.frames().size(); ++i) {
      EXPECT_TRUE(r.board.frames()[i].framed) << "frame " << i;
    }
    // And the readings are right again.
    const int32_t inputs[] = {100 * 64, -200 * 64, 300 * 64, -400 * 64};
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(r.last.channels[i].inputReading, inputs[i]) << "channel " << i + 1;
      EXPECT_EQ(r.last.channels[i].zeroReading, 0);
    }
  }
}

}  // namespace
}  // namespace veltor
