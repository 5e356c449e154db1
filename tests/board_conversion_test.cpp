// Conversions and channel selection: the reading made of the three read-out bytes, the command
// bytes and port traffic of a conversion, the conversion-complete wait and its time limit.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "board/BoardLink.h"
#include "platform/KeyEvents.h"
#include "platform/sim/SimulatedBoard.h"
#include "platform/Unwind.h"
#include "support/LinkFixture.h"
#include "support/RecordingPort.h"

namespace veltor {
namespace {

using testing::Link;

using testing::RecordingPort;
using namespace std::chrono_literals;

// Status reads for one conversion: the start transfer's samples, `busyReads` reads of the wait
// with the complete line low and one with it high, then the samples of B0, B1 and B2.
void scriptConversion(RecordingPort& port, uint8_t b0, uint8_t b1, uint8_t b2, int busyReads = 0) {
  for (int i = 0; i < 8; ++i) port.reads.push_back(0x00);
  for (int i = 0; i < busyReads; ++i) port.reads.push_back(0x00);
  port.reads.push_back(0x10);
  for (uint8_t byte : {b0, b1, b2})
    for (int bit = 7; bit >= 0; --bit) port.reads.push_back(((byte >> bit) & 1) ? 0x18 : 0x10);
}

TEST(Convert, CombinesTheThreeReadOutBytes) {
  struct Case {
    uint8_t b0, b1, b2;
    int32_t reading;
  };
  const Case cases[] = {
      {0x00, 0x00, 0x08, -65536},
      {0xFF, 0xFF, 0x00, 65535},
      {0xFF, 0xFF, 0xFF, -1},
      {0x00, 0x00, 0xF7, 0},
      {0x02, 0x01, 0xF7, 258},
      {0x34, 0x12, 0x00, 0x1234},
      {0x34, 0x12, 0x08, 0x1234 - 65536},
      {0x00, 0x80, 0x00, 32768},  // bit 15 is a value bit, not the sign
      {0x01, 0x00, 0x01, 1},      // bits of B2 other than bit 3 count for nothing
      {0xC0, 0xFF, 0x0F, -64},
  };
  for (const Case& c : cases) {
    Link t;
    scriptConversion(t.port, c.b0, c.b1, c.b2);
    EXPECT_EQ(t.link.convert(), c.reading) << std::hex << int{c.b0} << " " << int{c.b1} << " " << int{c.b2};
    EXPECT_TRUE(t.port.reads.empty());
  }
}

TEST(Convert, MakesTheHundredAndFourWritesOfAnInputConversion) {
  Link t;
  t.link.commandTable.conversionWord[cell::zero] = 0;  // input, board set for 50 Hz: C0 44 42 42
  scriptConversion(t.port, 0, 0, 0);
  t.link.convert();
  // After the select-low write each group of three is one bit, bit 7 first.
  const std::vector<uint8_t> start{0x03, 0x0B, 0x0F, 0x03, 0x0B, 0x0F, 0x03, 0x03, 0x07, 0x03, 0x03, 0x07, 0x03,
                                   0x03, 0x07, 0x03, 0x03, 0x07, 0x03, 0x03, 0x07, 0x03, 0x03, 0x07, 0x03, 0x13};
  const std::vector<uint8_t> first{0x03, 0x03, 0x07, 0x03, 0x0B, 0x0F, 0x03, 0x03, 0x07, 0x03, 0x03, 0x07, 0x03,
                                   0x03, 0x07, 0x03, 0x0B, 0x0F, 0x03, 0x03, 0x07, 0x03, 0x03, 0x07, 0x03, 0x13};
  const std::vector<uint8_t> second{0x03, 0x03, 0x07, 0x03, 0x0B, 0x0F, 0x03, 0x03, 0x07, 0x03, 0x03, 0x07, 0x03,
                                    0x03, 0x07, 0x03, 0x03, 0x07, 0x03, 0x0B, 0x0F, 0x03, 0x03, 0x07, 0x03, 0x13};
  std::vector<uint8_t> expected;
  for (const auto* part : {&start, &first, &second, &second})
    expected.insert(expected.end(), part->begin(), part->end());
  EXPECT_EQ(t.port.writes(), expected);
  EXPECT_EQ(t.port.readCount(), 33u);
  // The wait's one read comes right after the start transfer's select-high write.
  EXPECT_EQ(t.port.log[34].kind, testing::PortAccessRecord::Kind::read);
  EXPECT_EQ(t.port.log[33].value, 0x13);
}

TEST(Convert, LeavesTheCellsAsTheSequenceEndsThem) {
  Link t;
  scriptConversion(t.port, 0, 0, 0);
  t.link.convert();
  const CommandWord& word = t.link.commandTable.conversionWord;
  EXPECT_EQ(word[cell::start], 0);
  EXPECT_EQ(word[cell::readOutLow], 1);
  EXPECT_EQ(word[cell::readOutHigh], 0);
  EXPECT_EQ(word[cell::zero], 1);
  EXPECT_EQ(word[cell::mains], 1);
}

TEST(Convert, WaitsForTheCompleteLineWithoutEventPoints) {
  for (int busy : {0, 1, 7, 300, 1000}) {
    SCOPED_TRACE(busy);
    Link t;
    scriptConversion(t.port, 0x02, 0x01, 0x00, busy);
    const uint64_t before = t.keys.eventPoints();
    EXPECT_EQ(t.link.convert(), 258);
    // A line already complete at the first read ends the wait there: 32 samples and 1 read.
    EXPECT_EQ(t.port.readCount(), 33u + static_cast<size_t>(busy));
    // One event point per port access, none inside the wait and one when it ends.
    EXPECT_EQ(t.keys.eventPoints() - before, 104u + 32u + 1u);
  }
}

TEST(Convert, PressDuringTheWaitIsActedOnWhenTheWaitEnds) {
  Link t;
  bool entered = false;
  t.keys.armFunctionKey(FunctionKey::F1, [&entered] { entered = true; });
  for (int i = 0; i < 8; ++i) t.port.reads.push_back(0x00);  // the start transfer's samples
  int waitReads = 0;
  t.port.readSource = [&] {
    if (++waitReads == 1) t.keys.press(FunctionKey::F1);
    return static_cast<uint8_t>(waitReads >= 3 ? 0x10 : 0x00);
  };
  try {
    t.link.convert();
  } catch (EnterHandler& e) {
    e.handler();
  }
  EXPECT_TRUE(entered);
  // Nothing reaches the board between the read that ends the wait and the handler.
  ASSERT_EQ(t.port.log.size(), 26u + 8u + 3u);
  EXPECT_EQ(t.port.log.back().kind, testing::PortAccessRecord::Kind::read);
}

TEST(Convert, GivesUpWhenTheCompleteLineNeverRises) {
  Link t;
  t.port.status = 0x00;
  t.link.conversionLimit = 30ms;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(t.link.convert(), BoardNotResponding);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
  // The limit ends the wait, not the start transfer: 26 writes, then reads only.
  EXPECT_EQ(t.port.writes().size(), 26u);
  EXPECT_GT(t.port.readCount(), 9u);
}

// On the simulated board.
struct Board {
  explicit Board(SimulatedBoardSettings settings = {})
      : board(withInstantConversions(settings), [this] { return now; }) {
    board.keepLogs(true);
    link.writeLatch(line::idle);
  }
  static SimulatedBoardSettings withInstantConversions(SimulatedBoardSettings s) {
    s.conversionTime = 0ns;
    return s;
  }
  std::vector<uint8_t> commands() const {
    std::vector<uint8_t> out;
    for (const BoardFrame& f : board.frames()) out.push_back(f.command);
    return out;
  }
  std::chrono::nanoseconds now{0};
  SimulatedBoard board;
  KeyEvents keys;
  BoardLink link{board, keys};
};

TEST(Convert, SendsTheCommandBytesOfEachKindAndMainsSetting) {
  struct Case {
    int16_t mainsCell;
    bool zero;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {1, false, {0xC0, 0x44, 0x42, 0x42}},
      {1, true, {0xD0, 0x54, 0x52, 0x52}},
      {0, false, {0x80, 0x04, 0x02, 0x02}},
      {0, true, {0x90, 0x14, 0x12, 0x12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mains cell " << c.mainsCell << (c.zero ? " zero" : " input"));
    Board b;
    b.link.commandTable.conversionWord[cell::mains] = c.mainsCell;
    c.zero ? b.link.readZero() : b.link.readInput();
    EXPECT_EQ(b.commands(), c.bytes);
    EXPECT_EQ(b.board.framingErrors(), 0u);
    ASSERT_EQ(b.board.conversions().size(), 1u);
    EXPECT_EQ(b.board.conversions()[0].zero, c.zero);
    EXPECT_EQ(b.board.conversions()[0].mains50Hz, c.mainsCell == 1);
  }
}

TEST(Convert, ReadsWhatTheBoardConverts) {
  struct Case {
    double millivolts;
    int32_t zero;
    int32_t input;
  };
  const Case cases[] = {
      {0, 0, 0},          {1.5, 0, 96},        {-1.5, 0, -96},    {600, 0, 38400},
      {-600, 25, -38375}, {1023.98, 0, 65535}, {2000, 0, 65535},  {-1024, 0, -65536},
      {-5000, 0, -65536}, {0, -65536, -65536}, {0, 65535, 65535}, {0.0078125, 0, 0},  // half to even
      {0.0234375, 0, 2},  {-0.0078125, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.millivolts << " mV, zero " << c.zero);
    SimulatedBoardSettings s;
    s.channels[2] = Waveform::dc(c.millivolts);
    s.zeroCounts = c.zero;
    Board b(s);
    b.link.selectChannel(3);
    EXPECT_EQ(b.link.readInput(), c.input);
    EXPECT_EQ(b.link.readZero(), c.zero);
  }
}

TEST(SelectChannel, SendsTheChannelWordAndChangesNoReading) {
  SimulatedBoardSettings s;
  for (size_t i = 0; i < 4; ++i) s.channels[i] = Waveform::dc(10.0 * static_cast<double>(i + 1));
  Board b(s);
  const uint8_t bytes[] = {0x01, 0x11, 0x21, 0x31};
  for (int16_t channel = 1; channel <= 4; ++channel) {
    b.board.clearLogs();
    b.link.selectChannel(channel);
    ASSERT_EQ(b.board.frames().size(), 1u);
    EXPECT_EQ(b.board.frames()[0].command, bytes[channel - 1]);
    EXPECT_EQ(b.board.selectedChannel(), channel);
    EXPECT_TRUE(b.board.conversions().empty());
  }
  // Each input then converts its own signal: 10 mV per channel number, 640 counts.
  for (int16_t channel = 1; channel <= 4; ++channel) {
    b.link.selectChannel(channel);
    EXPECT_EQ(b.link.readInput(), 640 * channel);
  }
}

TEST(SelectChannel, MakesTheTwentySixWritesOfChannelOne) {
  Link t;
  t.link.selectChannel(1);
  std::vector<uint8_t> expected{0x03};
  for (int i = 0; i < 7; ++i) expected.insert(expected.end(), {0x03, 0x07, 0x03});
  expected.insert(expected.end(), {0x0B, 0x0F, 0x03, 0x13});
  EXPECT_EQ(t.port.writes(), expected);
  EXPECT_EQ(t.port.readCount(), 8u);
}

TEST(Convert, ReadsMinusOneWithoutABoardAndGivesUpOnAStuckOne) {
  SimulatedBoardSettings absent;
  absent.absent = true;
  Board a(absent);
  EXPECT_EQ(a.link.readZero(), -1);
  EXPECT_EQ(a.link.readInput(), -1);

  SimulatedBoardSettings stuck;
  stuck.stuck = true;
  Board s(stuck);
  s.link.conversionLimit = 20ms;
  EXPECT_THROW(s.link.readZero(), BoardNotResponding);
}

TEST(Convert, WaitsOutTheBoardsConversionTime) {
  SimulatedBoardSettings s;
  s.channels[0] = Waveform::dc(2);
  s.conversionTime = 50ms;
  // A clock that moves on by 1 ms at every look: the wait needs about 50 reads.
  int64_t looks = 0;
  SimulatedBoard board(s, [&] { return std::chrono::milliseconds(looks++); });
  KeyEvents keys;
  BoardLink link(board, keys);
  link.writeLatch(line::idle);
  board.keepLogs(true);
  EXPECT_EQ(link.readInput(), 128);
  size_t reads = 0;
  for (const BoardAccess& a : board.accesses()) reads += !a.write;
  EXPECT_GT(reads, 33u + 40u);
  EXPECT_LT(reads, 33u + 60u);
}

}  // namespace
}  // namespace veltor
