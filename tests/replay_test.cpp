// A data file replayed on the simulated board: one record per set pulse, looping at the end, so
// that a file the logger wrote, replayed and logged again, holds the same values in the same
// order; cut records and lines that are not records are passed over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/RunControl.h"
#include "platform/datafile/RecordReader.h"
#include "platform/sim/Replay.h"
#include "platform/sim/SimulatedBoard.h"
#include "platform/Unwind.h"
#include "run/Run.h"
#include "support/ChartRun.h"
#include "support/ScriptedHost.h"
#include "support/TempDir.h"

namespace veltor {
namespace {

size_t lineEnds(const std::string& text) {
  size_t n = 0;
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++n;
  return n;
}

// The data file of a run of `records` sets of four channels on a board set up as `settings`,
// each set a second after the last.
std::string logRun(const SimulatedBoardSettings& settings, size_t records) {
  SimulatedBoard board(settings);
  testing::ScriptedHost host(board);
  Run run(host);
  run.settings.intervalSeconds = 1;
  run.settings.channelCount = 4;
  int64_t second = 0;
  host.clockSource = [&] {
    // F1 once the wanted records are whole; it is taken at the next event point, in the wait.
    if (lineEnds(host.files["run.dat"].contents) >= records) run.services.keys().press(FunctionKey::F1);
    return static_cast<float>(second++ % 86400);
  };
  testing::logRunTo(run, "run.dat");
  const int status = testing::runFromChart(run);
  EXPECT_EQ(status, exitStatus::ok);
  return host.files["run.dat"].contents;
}

// The values of each whole record, as text.
std::vector<std::vector<std::string>> valuesOf(const std::string& path) {
  std::vector<std::vector<std::string>> values;
  RecordReader reader(path);
  while (reader.next() == RecordReader::Result::record) {
    if (reader.record().cut) continue;
    std::vector<std::string> v;
    for (int c = 0; c < reader.record().valueCount; ++c) v.emplace_back(reader.record().values[static_cast<size_t>(c)]);
    values.push_back(v);
  }
  return values;
}

SimulatedBoardSettings replaying(const std::string& path, std::array<int, 4> columns) {
  SimulatedBoardSettings settings;
  settings.conversionTime = std::chrono::nanoseconds(0);
  for (size_t i = 0; i < 4; ++i) settings.channels[i] = Waveform::replay(path, columns[i]);
  return settings;
}

TEST(Replay, ALoggedFileLoggedAgainHoldsTheSameValuesInOrder) {
  testing::TempDir dir;
  // Lively signals, values of 1000 mV and more in the "%" form, and a zero offset.
  SimulatedBoardSettings signals;
  signals.conversionTime = std::chrono::nanoseconds(0);
  signals.channels = {Waveform::noise(700), Waveform::dc(1000), Waveform::ramp(-1023, 1023, 7),
                      Waveform::sine(-1010, 5)};
  signals.zeroCounts = 300;
  std::string logged = logRun(signals, 25);
  // F1 in the middle of a further set: its stamp and two values, no line end.
  logged += "00:00:25 %+1000.00   -1.00";
  const std::string source = dir.write("source.dat", logged);
  const auto original = valuesOf(source);
  ASSERT_EQ(original.size(), 25u);
  size_t percent = 0;
  for (const auto& record : original)
    for (const std::string& v : record) percent += v.size() == 7 ? 1 : 0;  // four integer digits
  EXPECT_GT(percent, 25u);

  // Twice round and a bit: the cut record is passed over, the file starts again.
  SimulatedBoardSettings replay = replaying(source, {1, 2, 3, 4});
  // The same offset, so that the values at the ends of the board's range fit it again.
  replay.zeroCounts = signals.zeroCounts;
  const auto again = valuesOf(dir.write("again.dat", logRun(replay, 60)));
  ASSERT_EQ(again.size(), 60u);
  for (size_t i = 0; i < again.size(); ++i) ASSERT_EQ(again[i], original[i % original.size()]) << "record " << i;

  // Columns are free to choose: channel 1 plays column 4, and so on.
  const auto swapped = valuesOf(dir.write("swapped.dat", logRun(replaying(source, {4, 3, 2, 1}), 5)));
  ASSERT_EQ(swapped.size(), 5u);
  for (size_t i = 0; i < swapped.size(); ++i)
    EXPECT_EQ(swapped[i], (std::vector<std::string>{original[i][3], original[i][2], original[i][1], original[i][0]}));
}

TEST(Replay, TypedValuesGoToTheNearestCountAndOddLinesArePassedOver) {
  testing::TempDir dir;
  const std::string source = dir.write("typed.dat",
                                       "0:00:00 0.13 -0.0079 12 1\n"
                                       "not a record\r\n"
                                       "00:00:01 5.555 -5.555 999.999 2\r\n"
                                       "00:00:02 1 2\r\n");  // too few values for columns 3 and 4
  const auto again = valuesOf(dir.write("again.dat", logRun(replaying(source, {1, 2, 3, 4}), 3)));
  // 0.13 mV is 8.32 counts: 8, shown +0.13; -0.0079 mV is -0.51 counts: -1, -0.02; 5.555 mV is
  // 355.52 counts: 356, 5.5625, shown 5.56; 999.999 mV is 63999.94 counts: 64000, 1000.00.
  EXPECT_EQ(again, (std::vector<std::vector<std::string>>{{"0.13", "-0.02", "12.00", "1.00"},
                                                          {"5.56", "-5.56", "1000.00", "2.00"},
                                                          {"0.13", "-0.02", "12.00", "1.00"}}));
}

TEST(Replay, SaysWhatKeepsAFileFromBeingPlayed) {
  testing::TempDir dir;
  const std::string good = dir.write("good.dat", "00:00:00   +1.00   +2.00\r\n");
  EXPECT_EQ(replayProblem(good, 2), "");
  EXPECT_EQ(replayProblem(good, 3), good + " holds 2 channels; there is no column 3");
  const std::string cutOnly = dir.write("cut.dat", "00:00:00   +1.00");
  EXPECT_EQ(replayProblem(cutOnly, 1), cutOnly + " holds no whole record");
  const std::string bad = dir.write("bad.dat", "# notes\r\n00:00:00   +1.00\r\n");
  EXPECT_EQ(replayProblem(bad, 1), bad + ":1: not a record (the time stamp is not HH:MM:SS)");
  EXPECT_EQ(replayProblem((dir.path / "none.dat").string(), 1),
            (dir.path / "none.dat").string() + ": No such file or directory");
}

TEST(Replay, MovesOnAtEachSetPulseOnly) {
  testing::TempDir dir;
  const std::string source = dir.write("steps.dat", "00:00:00   +1.00\r\n00:00:01   +2.00\r\n00:00:02   +3.00\r\n");
  SimulatedBoard board(replaying(source, {1, 1, 1, 1}));
  auto input = [&] { return board.countsAt(1, std::chrono::nanoseconds(0)); };
  EXPECT_EQ(input(), 0);  // before the first set
  std::vector<int32_t> seen;
  for (int set = 0; set < 4; ++set) {
    board.portWrite(0x378, 0x13 | 0x20);  // the set pulse on the strobe line
    board.portWrite(0x378, 0x13);
    // Other lines, clock and select included, move nothing on.
    board.portWrite(0x378, 0x13 ^ 0x04);
    board.portWrite(0x378, 0x13);
    seen.push_back(input());
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{64, 128, 192, 64}));
}

}  // namespace
}  // namespace veltor
