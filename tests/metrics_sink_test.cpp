// --metrics: the file says the last set as the data file records it, counts sets across F2,
// says when the board stopped answering, is replaced whole, and a failure to write it costs the
// run nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "chart/MetricsSink.h"
#include "support/SimulatedRun.h"
#include "support/TempDir.h"

namespace veltor {
namespace {

using testing::SimulatedRun;
using testing::TempDir;

// The samples of a metrics file: "name{labels}" to its value; a line that is neither a sample
// nor a HELP or TYPE comment fails the test.
std::map<std::string, std::string> samplesOf(const std::string& text) {
  std::map<std::string, std::string> samples;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    EXPECT_NE(end, std::string::npos) << "the last line has no line end";
    if (end == std::string::npos) break;
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line.starts_with("# HELP ") || line.starts_with("# TYPE ")) continue;
    const size_t blank = line.rfind(' ');
    EXPECT_NE(blank, std::string::npos) << line;
    if (blank != std::string::npos) samples[line.substr(0, blank)] = line.substr(blank + 1);
  }
  return samples;
}

std::shared_ptr<ExportThread> thread() { return std::make_shared<ExportThread>(); }

std::string lastRecordOf(const std::string& file) {
  const size_t end = file.rfind("\r\n");
  const size_t begin = file.rfind("\r\n", end - 1);
  return file.substr(begin == std::string::npos ? 0 : begin + 2, end - (begin == std::string::npos ? 0 : begin + 2));
}

TEST(MetricsSink, TheFileSaysTheLastSetAsTheDataFileRecordsItAndCountsSetsAcrossF2) {
  TempDir dir;
  const std::string path = (dir.path / "veltor.prom").string();
  SimulatedRun r(3, {100.5, -0.2, 2100});
  r.logTo("data.txt");
  r.run.sinks.push_back(
      std::make_unique<MetricsSink>(MetricsFile(path), LoggerName{"bench \"2\"", "", false}, r.host, thread()));
  r.onPulse = [&](size_t n) {
    if (n == 3) r.keys().press(FunctionKey::F2);
    if (n == 6) r.keys().press(FunctionKey::F1);
  };
  ASSERT_EQ(r.start(), 0);

  // Sets 1, 2, then F2 cuts the third; 4 and 5 after it, F1 cuts the sixth.
  const std::string record = lastRecordOf(r.host.files["data.txt"].contents);
  ASSERT_EQ(record, "00:00:01 +100.50   -0.20 %+1023.98");
  std::map<std::string, std::string> s = samplesOf(TempDir::read(path));
  const std::string logger = "logger=\"bench \\\"2\\\"\"";
  EXPECT_EQ(s["veltor_millivolts{" + logger + ",channel=\"1\"}"], "100.50");
  EXPECT_EQ(s["veltor_millivolts{" + logger + ",channel=\"2\"}"], "-0.20");
  EXPECT_EQ(s["veltor_millivolts{" + logger + ",channel=\"3\"}"], "1023.98");
  EXPECT_EQ(s["veltor_overrange{" + logger + ",channel=\"1\"}"], "0");
  EXPECT_EQ(s["veltor_overrange{" + logger + ",channel=\"3\"}"], "1");
  EXPECT_EQ(s["veltor_sets_total{" + logger + "}"], "4");
  EXPECT_EQ(s["veltor_board_responding{" + logger + "}"], "1");
  EXPECT_EQ(s.size(), 10u);
  // Replaced whole through a hidden file beside it, which holds the text before once there was one.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
    const std::string name = entry.path().filename();
    EXPECT_TRUE(name == "veltor.prom" || name == ".veltor.prom.tmp") << name;
  }
  EXPECT_EQ(r.host.reports, "");
}

TEST(MetricsSink, TheTimestampIsTheWallClockOfTheSetPulse) {
  TempDir dir;
  const std::string path = (dir.path / "m.prom").string();
  SimulatedRun r(1);
  r.run.sinks.push_back(
      std::make_unique<MetricsSink>(MetricsFile(path), LoggerName{"", "labpc", false}, r.host, thread()));
  std::chrono::system_clock::time_point wall{std::chrono::seconds(1766705432)};
  // Each wall-clock reading a quarter second on; the pulse of set 2 takes the reading after 1.
  r.host.wallSource = [&] { return wall += std::chrono::milliseconds(250); };
  r.onPulse = [&](size_t n) {
    if (n == 3) r.keys().press(FunctionKey::F1);
  };
  ASSERT_EQ(r.start(), 0);
  std::map<std::string, std::string> s = samplesOf(TempDir::read(path));
  EXPECT_EQ(s["veltor_sets_total{logger=\"labpc-lpt1\"}"], "2");
  const std::string stamp = s["veltor_last_set_timestamp_seconds{logger=\"labpc-lpt1\"}"];
  // The chart start reads the wall clock once, then each set at its pulse.
  EXPECT_EQ(stamp, "1766705432.750");
}

// At the second set, or at the chart's first zero conversion, before any set.
TEST(MetricsSink, ABoardThatStopsAnsweringIsSaidBeforeTheEnd) {
  struct Case {
    size_t stuckAtPulse;  // 0: from the start
    std::string sets;
  };
  for (const Case& c : {Case{2, "1"}, Case{0, "0"}}) {
    TempDir dir;
    const std::string path = (dir.path / "m.prom").string();
    SimulatedRun r(2);
    r.run.board.conversionLimit = std::chrono::milliseconds(20);
    SimulatedBoardSettings stuck;
    stuck.stuck = true;
    if (c.stuckAtPulse == 0) r.board = std::make_unique<SimulatedBoard>(stuck);
    r.run.sinks.push_back(
        std::make_unique<MetricsSink>(MetricsFile(path), LoggerName{"x", "", false}, r.host, thread()));
    r.onPulse = [&](size_t n) {
      if (n == c.stuckAtPulse) r.board = std::make_unique<SimulatedBoard>(stuck);
    };
    EXPECT_EQ(r.start(), 3);
    std::map<std::string, std::string> s = samplesOf(TempDir::read(path));
    EXPECT_EQ(s["veltor_board_responding{logger=\"x\"}"], "0") << c.stuckAtPulse;
    EXPECT_EQ(s["veltor_sets_total{logger=\"x\"}"], c.sets) << c.stuckAtPulse;
    EXPECT_EQ(s.count("veltor_millivolts{logger=\"x\",channel=\"2\"}"), c.sets == "1" ? 1u : 0u);
  }
}

TEST(MetricsSink, AFolderThatGoesAwaySaysSoOnceAndOnceWhenItIsBackAndTheRunGoesOn) {
  TempDir dir;
  const std::filesystem::path folder = dir.path / "textfiles";
  std::filesystem::create_directory(folder);
  const std::string path = (folder / "m.prom").string();
  SimulatedRun plain(1);
  plain.logTo("data.txt");
  plain.onPulse = [&](size_t n) {
    if (n == 7) plain.keys().press(FunctionKey::F1);
  };
  ASSERT_EQ(plain.start(), 0);

  SimulatedRun r(1);
  r.logTo("data.txt");
  const std::shared_ptr<ExportThread> writer = thread();
  r.run.sinks.push_back(std::make_unique<MetricsSink>(MetricsFile(path), LoggerName{"x", "", false}, r.host, writer));
  // The file is written on the thread: what was handed over is written before the folder changes.
  r.onPulse = [&](size_t n) {
    if (n == 2 || n == 5) {
      ASSERT_TRUE(writer->fileWritten(std::chrono::seconds(5)));
    }
    if (n == 2) std::filesystem::remove_all(folder);
    if (n == 5) std::filesystem::create_directory(folder);
    if (n == 7) r.keys().press(FunctionKey::F1);
  };
  ASSERT_EQ(r.start(), 0);
  EXPECT_EQ(r.host.files["data.txt"].contents, plain.host.files["data.txt"].contents);
  EXPECT_EQ(r.host.reports, "veltor: the metrics file is not written: " + (folder / ".m.prom.tmp").string() +
                                ": No such file or directory; the run goes on\n"
                                "veltor: the metrics file " +
                                path + " is written again\n");
  EXPECT_EQ(samplesOf(TempDir::read(path))["veltor_sets_total{logger=\"x\"}"], "6");
}

TEST(MetricsFile, EachReplaceLeavesTheNewTextWhole) {
  TempDir dir;
  const MetricsFile file((dir.path / "m.prom").string());
  for (const std::string text : {"first\n", "second, longer\n", "3\n"}) {
    ASSERT_EQ(file.replace(text), "");
    EXPECT_EQ(TempDir::read(file.path()), text);
  }
}

TEST(MetricsFile, ProblemsAreFoundByTryingAndLeaveNothingBehind) {
  TempDir dir;
  EXPECT_EQ(MetricsFile((dir.path / "m.prom").string()).problem(), "");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 0);
  EXPECT_EQ(MetricsFile(dir.path.string()).problem(), dir.path.string() + ": is a folder, not a file");
  EXPECT_EQ(MetricsFile((dir.path / "none" / "m.prom").string()).problem(),
            (dir.path / "none" / ".m.prom.tmp").string() + ": No such file or directory");
}

}  // namespace
}  // namespace veltor
