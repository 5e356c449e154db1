// The byte transfer: the port traffic of one exchange, the lines it leaves alone, the byte it
// assembles from the samples, and the frame a board sees.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "board/BoardLink.h"
#include "platform/KeyEvents.h"
#include "platform/sim/SimulatedBoard.h"
#include "support/LinkFixture.h"
#include "support/RecordingPort.h"

namespace veltor {
namespace {

using testing::Link;

using testing::PortAccessRecord;
using testing::RecordingPort;
using Kind = PortAccessRecord::Kind;

CommandWord wordOf(int byte) {
  CommandWord word{};
  for (size_t i = 0; i < 8; ++i) word[i] = static_cast<int16_t>((byte >> i) & 1);
  return word;
}

// The accesses of one transfer of `byte` from `latch`, reads answering `status`.
std::vector<PortAccessRecord> expectedTransfer(int byte, int32_t latch, uint8_t status, int32_t base = 0x378) {
  std::vector<PortAccessRecord> log;
  const auto w = [&](int32_t value) { log.push_back({Kind::write, base, static_cast<uint8_t>(value)}); };
  int32_t selected = latch & 0xEF;
  w(selected);
  for (int bit = 7; bit >= 0; --bit) {
    log.push_back({Kind::read, base + 1, status});
    const int32_t data = ((byte >> bit) & 1) ? 0x08 : 0;
    w(selected | data);
    w(selected | data | 0x04);
    w(selected);
  }
  w(selected | 0x10);
  return log;
}

std::vector<uint8_t> expectedWrites(int byte) {
  std::vector<uint8_t> writes;
  for (const auto& r : expectedTransfer(byte, line::idle, 0))
    if (r.kind == Kind::write) writes.push_back(r.value);
  return writes;
}

TEST(TransferByte, MakesTwentySixWritesAndEightReadsInOrder) {
  for (int byte : {0xC0, 0x01, 0x44, 0x00, 0xFF, 0xA5}) {
    SCOPED_TRACE(byte);
    Link t;
    t.port.status = 0;
    t.link.transferByte(wordOf(byte));
    EXPECT_EQ(t.port.log, expectedTransfer(byte, 0x13, 0));
    EXPECT_EQ(t.link.portLatch(), 0x13);
  }
}

TEST(TransferByte, SendsTheExampleBytesAsWritten) {
  Link t;
  t.link.transferByte(wordOf(0xC0));
  const std::vector<uint8_t> c0{0x03, 0x0B, 0x0F, 0x03, 0x0B, 0x0F, 0x03, 0x03, 0x07, 0x03, 0x03, 0x07, 0x03,
                                0x03, 0x07, 0x03, 0x03, 0x07, 0x03, 0x03, 0x07, 0x03, 0x03, 0x07, 0x03, 0x13};
  EXPECT_EQ(t.port.writes(), c0);

  // The channel word of channel 1 raises the data line in writes 23 and 24 only.
  t.port.log.clear();
  t.link.transferByte(t.link.commandTable.channelWord);
  const std::vector<uint8_t> writes = t.port.writes();
  ASSERT_EQ(writes.size(), 26u);
  for (size_t i = 0; i < writes.size(); ++i) {
    const bool raised = (writes[i] & 0x08) != 0;
    EXPECT_EQ(raised, i == 22 || i == 23) << "write " << i + 1;
  }
}

TEST(TransferByte, PassesBitsZeroOneAndFiveThrough) {
  // Bits 0, 1 and 5 in every combination, select high, clock and data low.
  for (int32_t kept : {0x00, 0x01, 0x02, 0x03, 0x20, 0x21, 0x22, 0x23}) {
    SCOPED_TRACE(kept);
    Link t;
    const int32_t start = kept | line::select;
    t.link.writeLatch(start);
    t.port.log.clear();
    t.link.transferByte(wordOf(0x5A));
    EXPECT_EQ(t.port.log, expectedTransfer(0x5A, start, 0x10));
    for (uint8_t w : t.port.writes()) EXPECT_EQ(w & 0x23, kept);
    EXPECT_EQ(t.link.portLatch(), start);
  }
}

// The set's strobe pulse raises bit 5 and lowers it again, each a write with an event point after
// it, and leaves every other line as it found it: also a latch that a restart cut off mid-transfer.
TEST(PulseStrobe, RaisesAndLowersBitFiveAlone) {
  for (int32_t start : {0x13, 0x03, 0x0F, 0x00}) {
    SCOPED_TRACE(start);
    Link t;
    t.link.writeLatch(start);
    t.port.log.clear();
    const uint64_t before = t.keys.eventPoints();
    t.link.pulseStrobe();
    EXPECT_EQ(t.port.writes(), (std::vector<uint8_t>{static_cast<uint8_t>(start | 0x20), static_cast<uint8_t>(start)}));
    EXPECT_EQ(t.port.readCount(), 0u);
    EXPECT_EQ(t.keys.eventPoints() - before, 2u);
    EXPECT_EQ(t.link.portLatch(), start);
  }
}

// Status values that put `byte` on the data line, first sample bit 7; `others` fills the bits
// that do not count.
std::vector<uint8_t> samplesOf(uint8_t byte, uint8_t others = 0) {
  std::vector<uint8_t> reads;
  for (int bit = 7; bit >= 0; --bit)
    reads.push_back(static_cast<uint8_t>((others & ~0x08) | (((byte >> bit) & 1) ? 0x08 : 0)));
  return reads;
}

TEST(TransferByte, AssemblesTheReceivedByteFromTheSamples) {
  struct Case {
    std::vector<uint8_t> reads;
    int32_t received;
  };
  const Case cases[] = {
      {{8, 8, 8, 8, 8, 8, 8, 8}, 0xFF},
      {{0, 0, 0, 0, 0, 0, 0, 0}, 0x00},
      {{8, 0, 0, 0, 0, 0, 0, 0}, 0x80},
      {{0, 0, 0, 0, 0, 0, 0, 8}, 0x01},
      {samplesOf(0x5A), 0x5A},
      // Only bit 3 counts: the complete and mains lines, and every other bit, change nothing.
      {{0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7}, 0x00},
      {{0x10, 0x30, 0x20, 0x00, 0x37, 0x17, 0xF7, 0x27}, 0x00},
      {{0x08, 0x18, 0x38, 0x28, 0xFF, 0x0F, 0x1F, 0x3F}, 0xFF},
      {samplesOf(0x3C, 0x30), 0x3C},
  };
  for (const Case& c : cases) {
    Link t;
    t.port.reads.assign(c.reads.begin(), c.reads.end());
    EXPECT_EQ(t.link.transferByte(wordOf(0x00)), c.received) << ::testing::PrintToString(c.reads);
    EXPECT_TRUE(t.port.reads.empty());
  }
}

TEST(TransferByte, ReadsAfterSelectLowAndNotAfterTheLastClock) {
  Link t;
  t.link.transferByte(wordOf(0xFF));
  const auto& log = t.port.log;
  ASSERT_EQ(log.size(), 34u);
  EXPECT_EQ(log[0], (PortAccessRecord{Kind::write, 0x378, 0x03}));
  EXPECT_EQ(log[1].kind, Kind::read);
  EXPECT_EQ(log[1].address, 0x379);
  // The last read comes right before bit 0's data write; after it only the three writes of that
  // bit and the select-high write.
  size_t lastRead = 0;
  for (size_t i = 0; i < log.size(); ++i)
    if (log[i].kind == Kind::read) lastRead = i;
  EXPECT_EQ(lastRead, log.size() - 5);
  EXPECT_EQ(log[lastRead + 1].value, 0x0B);
  EXPECT_EQ(log[lastRead + 2].value, 0x0F);
  EXPECT_EQ(log[lastRead + 3].value, 0x03);
  EXPECT_EQ(log[lastRead + 4].value, 0x13);
}

TEST(TransferByte, SendsTheCellsAsTheyStandAndChangesNone) {
  Link t;
  CommandWord& word = t.link.commandTable.conversionWord;
  t.link.transferByte(word);
  EXPECT_EQ(t.port.writes(), expectedWrites(0x50));
  word[cell::start] = 1;
  const CommandWord before = word;
  t.port.log.clear();
  t.link.transferByte(word);
  EXPECT_EQ(t.port.writes(), expectedWrites(0xD0));
  EXPECT_EQ(word, before);
}

TEST(TransferByte, UsesTheChosenPortBase) {
  Link t;
  t.link.setPortBase(0x278);
  t.port.log.clear();
  t.port.status = 0;
  t.link.transferByte(wordOf(0x21));
  EXPECT_EQ(t.port.log, expectedTransfer(0x21, 0x13, 0, 0x278));
}

TEST(TransferByte, HasAnEventPointAfterEveryPortAccess) {
  Link t;
  const uint64_t before = t.keys.eventPoints();
  t.link.transferByte(wordOf(0x42));
  EXPECT_EQ(t.keys.eventPoints() - before, 34u);
}

// On the simulated board: one clean frame per transfer, the command as sent, the reply as shifted.
TEST(TransferByte, GivesTheBoardOneCleanFramePerTransfer) {
  SimulatedBoardSettings settings;
  settings.channels[0] = Waveform::dc(-1.0);  // -64 counts: 0xFFC0, 0x1FFC0 as 17 bits
  settings.conversionTime = std::chrono::nanoseconds(0);
  SimulatedBoard board(settings, [] { return std::chrono::nanoseconds(0); });
  board.keepLogs(true);
  KeyEvents keys;
  BoardLink link(board, keys);
  link.writeLatch(line::idle);
  for (int byte : {0x01, 0x11, 0x31, 0x01}) link.transferByte(wordOf(byte));
  EXPECT_EQ(link.transferByte(wordOf(0xC0)), 0x00);  // start: the reply means nothing yet
  EXPECT_EQ(link.transferByte(wordOf(0x44)), 0xC0);  // low byte
  EXPECT_EQ(link.transferByte(wordOf(0x42)), 0xFF);  // middle byte
  EXPECT_EQ(link.transferByte(wordOf(0x42)), 0xFF);  // high byte: the sign
  const std::vector<BoardFrame> expected{
      {0x01, 0x00, 8, true}, {0x11, 0x00, 8, true}, {0x31, 0x00, 8, true}, {0x01, 0x00, 8, true},
      {0xC0, 0x00, 8, true}, {0x44, 0xC0, 8, true}, {0x42, 0xFF, 8, true}, {0x42, 0xFF, 8, true},
  };
  EXPECT_EQ(board.frames(), expected);
  EXPECT_EQ(board.framingErrors(), 0u);
  EXPECT_EQ(board.dataLines(), 0x13);
}

}  // namespace
}  // namespace veltor
