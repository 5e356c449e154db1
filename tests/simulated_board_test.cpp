// The simulated board as a link partner (frames, reply bits, the complete line, the read-out
// order), its signals, and the VCD trace it writes.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "board/BoardLink.h"
#include "platform/KeyEvents.h"
#include "platform/sim/SimulatedBoard.h"
#include "platform/sim/VcdTrace.h"

namespace veltor {
namespace {

using namespace std::chrono_literals;

// Drives the board's lines by hand, one write per edge.
struct Bench {
  explicit Bench(SimulatedBoardSettings settings = {}) : board(settings, [this] { return now; }) {
    board.keepLogs(true);
    write(0x13);
  }
  void write(uint8_t value) { board.portWrite(0x378, value); }
  bool miso() { return (board.portRead(0x379) & 0x08) != 0; }
  bool complete() { return (board.portRead(0x379) & 0x10) != 0; }
  // One frame of `clocks` clock pulses sending `command` (first bit highest); returns the bits
  // read before each rise.
  uint8_t frame(uint8_t command, int clocks = 8) {
    uint8_t reply = 0;
    write(0x03);
    for (int i = 0; i < clocks; ++i) {
      const bool bit = i < 8 && ((command >> (7 - i)) & 1);
      reply = static_cast<uint8_t>((reply << 1) | (miso() ? 1 : 0));
      const uint8_t data = bit ? 0x08 : 0;
      write(0x03 | data);
      write(0x07 | data);
      write(0x03);
    }
    write(0x13);
    return reply;
  }
  std::chrono::nanoseconds now{0};
  SimulatedBoard board;
};

SimulatedBoardSettings dcBoard(double millivolts, std::chrono::nanoseconds conversionTime = 0ns) {
  SimulatedBoardSettings s;
  for (Waveform& w : s.channels) w = Waveform::dc(millivolts);
  s.conversionTime = conversionTime;
  return s;
}

TEST(SimulatedBoard, TakesACommandOnlyFromAFrameOfEightClocks) {
  Bench b(dcBoard(0));
  for (int clocks : {0, 1, 7, 9, 16}) {
    SCOPED_TRACE(clocks);
    b.board.clearLogs();
    const uint64_t errors = b.board.framingErrors();
    b.frame(0x21, clocks);  // would select channel 3
    EXPECT_EQ(b.board.framingErrors(), errors + 1);
    ASSERT_EQ(b.board.frames().size(), 1u);
    EXPECT_FALSE(b.board.frames()[0].framed);
    EXPECT_EQ(b.board.frames()[0].clocks, clocks);
    EXPECT_EQ(b.board.selectedChannel(), 1);
  }
  b.frame(0x21);
  EXPECT_EQ(b.board.selectedChannel(), 3);
  EXPECT_TRUE(b.board.frames().back().framed);
  EXPECT_EQ(b.board.frameCount(), 6u);
}

TEST(SimulatedBoard, IgnoresClocksWhileNotSelected) {
  Bench b(dcBoard(0));
  b.write(0x17);
  b.write(0x13);
  b.write(0x1B);
  b.write(0x1F);
  b.write(0x13);
  EXPECT_EQ(b.board.frameCount(), 0u);
  EXPECT_EQ(b.frame(0x11), 0x00);
  EXPECT_EQ(b.board.selectedChannel(), 2);
  EXPECT_EQ(b.board.framingErrors(), 0u);
}

TEST(SimulatedBoard, DrivesEachReplyBitBeforeItsClockRises) {
  Bench c(dcBoard(-2));  // -128 counts: low byte 0x80
  c.frame(0xC0);
  // The first reply bit is on the line right after select falls, before any clock.
  c.write(0x03);
  EXPECT_TRUE(c.miso());
  c.write(0x07);  // rise: the board samples; the reply bit holds while the clock is high
  EXPECT_TRUE(c.miso());
  c.write(0x03);  // fall: bit 6 of 0x80 goes out
  EXPECT_FALSE(c.miso());
  for (int i = 0; i < 7; ++i) {
    c.write(0x07);
    c.write(0x03);
  }
  c.write(0x13);
  EXPECT_EQ(c.board.frames().back().reply, 0x80);
  EXPECT_EQ(c.board.frames().back().command, 0x00);
  EXPECT_FALSE(c.miso());  // released between frames
}

TEST(SimulatedBoard, ShiftsOutTheByteThatTheLastAddressNamed) {
  Bench c(dcBoard(7.0));  // 448 counts: 0xC0 0x01 0x00
  EXPECT_EQ(c.frame(0xC0), 0x00);
  // Ready once complete: low byte. 0x04 names the middle byte next, 0x02 the high byte.
  EXPECT_EQ(c.frame(0x44), 0xC0);
  EXPECT_EQ(c.frame(0x42), 0x01);
  EXPECT_EQ(c.frame(0x42), 0x00);
  EXPECT_EQ(c.frame(0x42), 0x00);  // 0x02 again: the high byte again
  EXPECT_EQ(c.frame(0x44), 0x00);
  EXPECT_EQ(c.frame(0x40), 0x01);  // named by 0x44: middle; 0x40 names the low byte
  EXPECT_EQ(c.frame(0x46), 0xC0);  // both address bits name nothing
  EXPECT_EQ(c.frame(0x42), 0x00);
}

TEST(SimulatedBoard, GivesTheSeventeenBitResultWithTheSignInTheThirdByte) {
  struct Case {
    double millivolts;
    uint8_t b0, b1, b2;
  };
  const Case cases[] = {
      {1.0, 0x40, 0x00, 0x00},   {-1.0, 0xC0, 0xFF, 0xFF}, {1023.984375, 0xFF, 0xFF, 0x00},
      {-1024, 0x00, 0x00, 0xFF}, {300, 0x00, 0x4B, 0x00},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.millivolts);
    Bench b(dcBoard(k.millivolts));
    b.frame(0xC0);
    EXPECT_EQ(b.frame(0x44), k.b0);
    EXPECT_EQ(b.frame(0x42), k.b1);
    EXPECT_EQ(b.frame(0x42) & 0x08, k.b2 & 0x08);
  }
}

TEST(SimulatedBoard, LowersTheCompleteLineForTheConversionTime) {
  Bench b(dcBoard(1, 1ms));
  EXPECT_TRUE(b.complete());  // nothing under way
  b.write(0x03);
  for (int i = 0; i < 8; ++i) {
    const uint8_t data = i == 0 ? 0x08 : 0;  // 0x80, the start command
    b.write(0x03 | data);
    b.write(0x07 | data);
    b.write(0x03);
    EXPECT_TRUE(b.complete()) << "the command is taken only when select rises";
  }
  b.now = 5ms;  // the conversion starts at the select-high write
  b.write(0x13);
  EXPECT_FALSE(b.complete());
  b.now = 5ms + 999us;
  EXPECT_FALSE(b.complete());
  b.now = 6ms;
  EXPECT_TRUE(b.complete());
  ASSERT_EQ(b.board.conversions().size(), 1u);
  EXPECT_EQ(b.board.conversions()[0].startedAt, 5ms);
}

TEST(SimulatedBoard, ReadsTheMainsJumper) {
  SimulatedBoardSettings fifty, sixty;
  sixty.mains50Hz = false;
  EXPECT_EQ(SimulatedBoard(fifty).status() & 0x20, 0x20);
  EXPECT_EQ(SimulatedBoard(sixty).status() & 0x20, 0x00);
}

TEST(SimulatedBoard, RestsEveryStatusLineHighWhenAbsent) {
  SimulatedBoardSettings s = dcBoard(5);
  s.absent = true;
  s.mains50Hz = false;
  Bench b(s);
  EXPECT_EQ(b.board.status(), 0xFF);
  EXPECT_EQ(b.frame(0xC0), 0xFF);
  EXPECT_EQ(b.frame(0x44), 0xFF);
  EXPECT_EQ(b.board.status(), 0xFF);
}

TEST(SimulatedBoard, NeverRaisesTheCompleteLineWhenStuck) {
  SimulatedBoardSettings s = dcBoard(5);
  s.stuck = true;
  Bench b(s);
  b.frame(0xC0);
  b.now = 3600s;
  EXPECT_FALSE(b.complete());
}

TEST(SimulatedBoard, KeepsNoLogsUnlessAsked) {
  SimulatedBoard board(dcBoard(1));
  KeyEvents keys;
  BoardLink link(board, keys);
  link.writeLatch(line::idle);
  link.selectChannel(2);
  link.readZero();
  const int32_t input = link.readInput();
  EXPECT_TRUE(board.frames().empty());
  EXPECT_TRUE(board.accesses().empty());
  EXPECT_TRUE(board.conversions().empty());
  EXPECT_EQ(board.frameCount(), 9u);
  EXPECT_EQ(input, 64);
}

TEST(SimulatedBoard, LogsEveryAccess) {
  Bench b(dcBoard(0));
  b.board.clearLogs();
  b.board.portWrite(0x278, 0x03);
  const uint8_t status = b.board.portRead(0x279);
  const std::vector<BoardAccess> expected{{true, 0x278, 0x03}, {false, 0x279, status}};
  EXPECT_EQ(b.board.accesses(), expected);
}

TEST(Waveforms, FollowTheirShapeOverTime) {
  SimulatedBoardSettings s;
  s.channels = {Waveform::sine(500, 8), Waveform::square(250, 10), Waveform::ramp(-400, 400, 4), Waveform::dc(-12.5)};
  s.zeroCounts = 100;
  SimulatedBoard board(s);
  struct Case {
    int channel;
    std::chrono::nanoseconds at;
    int32_t counts;
  };
  const Case cases[] = {
      {1, 0s, 100},    {1, 2s, 32100},     {1, 6s, -31900},  {1, 10s, 32100},  // a quarter period: the peak
      {2, 0s, 16100},  {2, 4999ms, 16100}, {2, 5s, -15900},  {2, 9999ms, -15900},
      {2, 10s, 16100}, {3, 0s, -25500},    {3, 2s, 100},     {3, 3s, 12900},
      {3, 4s, -25500}, {4, 0s, -700},      {4, 1000s, -700}, {0, 7s, 100},  // the reference
  };
  for (const Case& c : cases)
    EXPECT_EQ(board.countsAt(c.channel, c.at), c.counts) << "channel " << c.channel << " at " << c.at.count() << " ns";
}

TEST(Waveforms, ClampToTheConverterRange) {
  SimulatedBoardSettings s;
  s.channels = {Waveform::dc(5000), Waveform::dc(-5000), Waveform::dc(0), Waveform::dc(1020)};
  s.zeroCounts = 500;
  SimulatedBoard board(s);
  EXPECT_EQ(board.countsAt(1, 0s), 65535);
  EXPECT_EQ(board.countsAt(2, 0s), -65536);
  EXPECT_EQ(board.countsAt(4, 0s), 65535);  // 65280 + 500
}

TEST(Waveforms, MakeTheSameNoiseForTheSameSeed) {
  SimulatedBoardSettings s;
  s.channels = {Waveform::noise(100), Waveform::noise(100), Waveform::dc(0), Waveform::dc(0)};
  SimulatedBoard first(s), second(s);
  s.noiseSeed = 2;
  SimulatedBoard other(s);
  std::vector<int32_t> a, b, c, d;
  double sumSquares = 0;
  const int n = 4000;
  for (int i = 0; i < n; ++i) {
    a.push_back(first.countsAt(1, 0s));
    b.push_back(second.countsAt(1, 0s));
    c.push_back(other.countsAt(1, 0s));
    d.push_back(first.countsAt(2, 0s));
    sumSquares += std::pow(a.back() / 64.0, 2);
  }
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_NE(a, d);  // each input its own sequence
  EXPECT_NEAR(std::sqrt(sumSquares / n), 100.0, 5.0);
}

TEST(Waveforms, DefaultsAreDistinctAndWithinSixHundredMillivolts) {
  const auto defaults = defaultWaveforms();
  for (size_t i = 0; i < defaults.size(); ++i)
    for (size_t j = i + 1; j < defaults.size(); ++j) EXPECT_NE(defaults[i].kind, defaults[j].kind);
  SimulatedBoard board;
  for (int channel = 1; channel <= 4; ++channel) {
    int32_t lowest = 0, highest = 0;
    for (int second = 0; second < 600; ++second) {
      const int32_t counts = board.countsAt(channel, std::chrono::seconds(second));
      lowest = std::min(lowest, counts);
      highest = std::max(highest, counts);
    }
    SCOPED_TRACE(channel);
    EXPECT_GE(lowest, -600 * 64);
    EXPECT_LE(highest, 600 * 64);
    EXPECT_GT(highest - lowest, 100 * 64);  // lively: it moves
  }
}

// A VCD file read back: the declarations, and every change as (time, name, level).
struct Dump {
  std::string timescale;
  std::map<std::string, std::string> names;  // id to name
  struct Change {
    int64_t time;
    std::string name;
    int level;
  };
  std::vector<Change> changes;
  std::vector<int64_t> timestamps;
  std::string date;  // the wall-clock time of timestamp 0, if the dump has one
  bool ended = false;

  std::vector<int> levels(const std::string& name) const {
    std::vector<int> out;
    for (const Change& c : changes)
      if (c.name == name) out.push_back(c.level);
    return out;
  }
};

Dump readDump(const std::string& path) {
  std::ifstream in(path);
  std::stringstream all;
  all << in.rdbuf();
  Dump dump;
  std::string token;
  int64_t time = -1;
  while (all >> token) {
    if (token == "$timescale" || token == "$date") {
      std::string& text = token == "$date" ? dump.date : dump.timescale;
      std::string part;
      while (all >> part && part != "$end") text += (text.empty() ? "" : " ") + part;
    } else if (token == "$var") {
      std::string type, width, id, name, end;
      all >> type >> width >> id >> name >> end;
      dump.names[id] = name;
    } else if (token == "$enddefinitions") {
      all >> token;
      dump.ended = true;
    } else if (token[0] == '#') {
      time = std::stoll(token.substr(1));
      dump.timestamps.push_back(time);
    } else if (token[0] == '0' || token[0] == '1') {
      dump.changes.push_back({time, dump.names.at(token.substr(1)), token[0] - '0'});
    } else if (token[0] == '$' && token != "$dumpvars" && token != "$end") {
      while (all >> token && token != "$end") {
      }
    }
  }
  return dump;
}

class VcdTraceFile : public ::testing::Test {
 protected:
  std::string path = (std::filesystem::temp_directory_path() /
                      ("veltor_trace_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".vcd"))
                         .string();
  void TearDown() override { std::filesystem::remove(path); }
};

TEST_F(VcdTraceFile, DeclaresEveryLineWithATimescale) {
  {
    VcdTrace trace(path);
    trace.record(0ns, 0x13, 0x30);
  }
  const Dump dump = readDump(path);
  EXPECT_TRUE(dump.ended);
  EXPECT_EQ(dump.timescale, "1 ns");
  EXPECT_EQ(dump.date, "");  // no wall clock was given
  std::vector<std::string> names;
  for (const auto& [id, name] : dump.names) names.push_back(name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"clk", "complete", "cs", "d0", "d1", "mains", "miso", "mosi", "strobe"}));
  // Every line has its level at the first timestamp.
  std::map<std::string, int> initial;
  for (const auto& c : dump.changes)
    if (c.time == 0) initial[c.name] = c.level;
  const std::map<std::string, int> expected{{"clk", 0}, {"mosi", 0}, {"cs", 1},       {"strobe", 0}, {"d0", 1},
                                            {"d1", 1},  {"miso", 0}, {"complete", 1}, {"mains", 1}};
  EXPECT_EQ(initial, expected);
}

TEST_F(VcdTraceFile, RecordsAConversionFrameByFrame) {
  std::chrono::nanoseconds now = 0ns;
  SimulatedBoardSettings s = dcBoard(3.0, 1ms);  // 192 counts: 0xC0 0x00 0x00
  SimulatedBoard board(s, [&] { return now += 2us; });
  {
    VcdTrace trace(path);
    board.attachTrace(&trace);
    KeyEvents keys;
    BoardLink link(board, keys);
    link.writeLatch(line::idle);
    link.commandTable.conversionWord[cell::zero] = 0;
    link.convert();
    link.pulseStrobe();
    link.writeLatch(0);
    // The destructor completes the file.
  }
  const Dump dump = readDump(path);
  for (size_t i = 1; i < dump.timestamps.size(); ++i) ASSERT_LT(dump.timestamps[i - 1], dump.timestamps[i]);
  // Four frames of eight clock pulses: cs falls four times (and once more with the last write, 0).
  const std::vector<int> cs = dump.levels("cs");
  EXPECT_EQ(std::count(cs.begin(), cs.end(), 0), 5);
  const std::vector<int> clk = dump.levels("clk");
  EXPECT_EQ(std::count(clk.begin(), clk.end(), 1), 32);
  EXPECT_EQ(dump.levels("strobe"), (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(dump.levels("d0"), (std::vector<int>{0, 1, 0}));  // before the first write, at rest, at the end
  // The complete line falls with the start frame's select-high and rises a conversion time later.
  const std::vector<int> complete = dump.levels("complete");
  EXPECT_EQ(complete, (std::vector<int>{1, 0, 1}));
  int64_t fell = 0, rose = 0;
  for (const auto& c : dump.changes)
    if (c.name == "complete" && c.time > 0) (c.level ? rose : fell) = c.time;
  EXPECT_EQ(rose - fell, 1'000'000);
  // The miso line carries the first read-out's 0xC0: two ones, the only ones of the run.
  const std::vector<int> miso = dump.levels("miso");
  EXPECT_EQ(std::count(miso.begin(), miso.end(), 1), 1);  // one rise, held over two bits
}

TEST_F(VcdTraceFile, StampsEveryChangeWithTheTimeItHappened) {
  VcdTrace trace(path);
  trace.record(0ns, 0x13, 0x30);
  trace.record(10ns, 0x03, 0x30);
  trace.record(11ns, 0x07, 0x30);
  trace.record(30ns, 0x07, 0x30);  // nothing changed: no timestamp
  trace.record(5000ns, 0x03, 0x30);
  trace.record(5000ns, 0x03, 0x10);  // the same nanosecond: the same timestamp
  trace.record(4000ns, 0x13, 0x10);  // a clock that went back: not before the last stamp
  trace.endAt(2s);
  ASSERT_TRUE(trace.close());
  const Dump dump = readDump(path);
  EXPECT_EQ(dump.timestamps, (std::vector<int64_t>{0, 10, 11, 5000, 2'000'000'000}));
  EXPECT_EQ(dump.levels("mains"), (std::vector<int>{1, 0}));
  EXPECT_EQ(dump.changes.back().time, 5000);
  EXPECT_EQ(dump.changes.back().name, "cs");
}

TEST_F(VcdTraceFile, DatesTimeZeroOnTheWallClock) {
  const auto zero = std::chrono::sys_days{std::chrono::December / 22 / 2026} + 14h + 18min + 6s + 123456789ns;
  {
    VcdTrace trace(path, std::chrono::time_point_cast<std::chrono::system_clock::duration>(zero));
    trace.record(0ns, 0x13, 0x30);
  }
  EXPECT_EQ(readDump(path).date, "2026-12-22T14:18:06.123456789Z");
}

TEST_F(VcdTraceFile, ConversionEndIsStampedWhenItHappenedNotWhenItWasSeen) {
  // The conversion takes 1 ms; the board is next looked at 5 ms after it started.
  std::chrono::nanoseconds now = 0ns;
  SimulatedBoard board(dcBoard(1.0, 1ms), [&] { return now; });
  {
    VcdTrace trace(path);
    board.attachTrace(&trace);
    KeyEvents keys;
    BoardLink link(board, keys);
    link.commandTable.conversionWord[cell::zero] = 1;
    link.commandTable.conversionWord[cell::start] = 1;
    now = 1000ns;
    link.transferByte(link.commandTable.conversionWord);  // every access at 1 us: the start frame
    now = 5ms;
    link.writeLatch(line::idle | line::strobe);  // a write, not a read, is the next look
    now = 7ms;
    board.attachTrace(nullptr);  // the trace ends now
  }
  const Dump dump = readDump(path);
  std::vector<int64_t> completeTimes;
  for (const auto& c : dump.changes)
    if (c.name == "complete") completeTimes.push_back(c.time);
  EXPECT_EQ(completeTimes, (std::vector<int64_t>{0, 1000, 1'001'000}));
  EXPECT_EQ(dump.timestamps.back(), 7'000'000);
}

TEST(VcdTrace, SaysWhyItCannotBeCreated) {
  try {
    VcdTrace trace("/nonexistent-directory/trace.vcd");
    FAIL() << "created";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "/nonexistent-directory/trace.vcd: No such file or directory");
  }
}

TEST(VcdTrace, ReportsAFailedWrite) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "this machine has no /dev/full";
  VcdTrace trace("/dev/full");
  trace.record(0ns, 0x13, 0x30);
  EXPECT_FALSE(trace.close());
  EXPECT_EQ(trace.error(), "/dev/full: No space left on device");
}

TEST(VcdTrace, TellsOfTheFirstFailedWriteWhenItHappens) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "this machine has no /dev/full";
  VcdTrace trace("/dev/full");
  std::vector<std::string> told;
  trace.onFailure([&told](const std::string& error) { told.push_back(error); });
  trace.record(0ns, 0x13, 0x30);
  trace.flush();
  EXPECT_EQ(told, std::vector<std::string>{"/dev/full: No space left on device"}) << "not told at the hand-over";
  trace.record(1000ns, 0x17, 0x30);
  trace.flush();
  EXPECT_FALSE(trace.close());
  EXPECT_EQ(told.size(), 1u) << "told more than once";
}

}  // namespace
}  // namespace veltor
