// What a set sink is handed: every chart start, every set as the data file records it, and the
// end, in order; a run with sinks writes the same file as one without.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chart/Chart.h"
#include "support/SimulatedRun.h"

namespace veltor {
namespace {

using testing::SimulatedRun;

struct RecordingSink : SetSink {
  explicit RecordingSink(std::vector<std::string>& seen) : seen_(seen) {}
  void chartStarted(const ChartStart& start) override {
    seen_.push_back("start " + std::to_string(start.channelCount) + " " + start.fileName);
  }
  // The set as the data file's record would have it, and its count.
  void setTaken(const SetValues& set) override {
    std::string line = set.elapsedText;
    for (int i = 0; i < set.channelCount; ++i) {
      const ChannelValue& v = set.channels.at(static_cast<size_t>(i));
      EXPECT_EQ(v.channel, i + 1);
      line += " " + formatMillivolts(v.millivolts);
      if (v.softOverrange) line += "!";
    }
    seen_.push_back(line + " #" + std::to_string(set.records));
  }
  void runEnding(RunEnd end) override { seen_.push_back(end == RunEnd::ended ? "end" : "not responding"); }
  std::vector<std::string>& seen_;
};

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  // Records end in CR LF.
  for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
    lines.push_back(text.substr(at, end - at));
  }
  return lines;
}

TEST(SetSink, EachSinkSeesStartsSetsAndTheEndAsTheDataFileRecordsThem) {
  std::string without;
  {
    SimulatedRun plain(3, {100, -200, 2100});
    plain.logTo("data.txt");
    plain.onPulse = [&](size_t n) {
      if (n == 3) plain.keys().press(FunctionKey::F2);
      if (n == 5) plain.keys().press(FunctionKey::F1);
    };
    ASSERT_EQ(plain.start(), 0);
    without = plain.host.files["data.txt"].contents;
  }
  std::vector<std::string> first, second;
  SimulatedRun r(3, {100, -200, 2100});
  r.logTo("data.txt");
  r.run.sinks.push_back(std::make_unique<RecordingSink>(first));
  r.run.sinks.push_back(std::make_unique<RecordingSink>(second));
  r.onPulse = [&](size_t n) {
    if (n == 3) r.keys().press(FunctionKey::F2);
    if (n == 5) r.keys().press(FunctionKey::F1);
  };
  ASSERT_EQ(r.start(), 0);
  const std::string file = r.host.files["data.txt"].contents;
  EXPECT_EQ(file, without);

  // F2 at the third pulse restarts before that set's record; F1 at the fifth ends before its own.
  // The third channel is past the soft-overrange limit, the others are not.
  const std::vector<std::string> records = linesOf(file);
  ASSERT_EQ(records.size(), 1u);
  ASSERT_EQ(records[0].substr(0, 8), "00:00:00");
  const std::string values = records[0].substr(8) + "!";
  const std::vector<std::string> expected = {"start 3 data.txt",          "00:00:00" + values + " #1",
                                             "00:00:01" + values + " #2", "start 3 data.txt",
                                             "00:00:00" + values + " #1", "end"};
  EXPECT_EQ(first, expected);
  EXPECT_EQ(second, expected);
}

// Every hook of a set, as a line: the set's start, each channel with the channels the set held
// before it, and the whole set.
struct HookSink : SetSink {
  explicit HookSink(std::vector<std::string>& seen) : seen_(seen) {}
  void setStarted(const SetValues& set) override {
    seen_.push_back("started " + set.elapsedText + " column " + std::to_string(static_cast<int>(set.sweepColumn)));
  }
  void channelTaken(const SetValues& set, const ChannelValue& value) override {
    int before = 0;
    for (const ChannelValue& v : set.channels) before += v.channel != 0;
    seen_.push_back("channel " + std::to_string(value.channel) + formatMillivolts(value.millivolts) + " after " +
                    std::to_string(before) + " zero " + std::to_string(value.zeroReading) + " input " +
                    std::to_string(value.inputReading));
  }
  void setTaken(const SetValues& set) override { seen_.push_back("taken #" + std::to_string(set.records)); }
  std::vector<std::string>& seen_;
};

TEST(SetSink, EachChannelReachesASinkAsItIsTakenAndASinkAddsNoEventPoint) {
  uint64_t plainEventPoints = 0;
  {
    SimulatedRun plain(2, {100, -0.125, 0, 0});
    plain.logTo("data.txt");
    plain.onPulse = [&](size_t n) {
      if (n == 3) plain.keys().press(FunctionKey::F1);
    };
    ASSERT_EQ(plain.start(), 0);
    plainEventPoints = plain.keys().eventPoints();
  }
  std::vector<std::string> seen;
  SimulatedRun r(2, {100, -0.125, 0, 0});
  r.logTo("data.txt");
  r.run.sinks.push_back(std::make_unique<HookSink>(seen));
  r.onPulse = [&](size_t n) {
    if (n == 3) r.keys().press(FunctionKey::F1);
  };
  ASSERT_EQ(r.start(), 0);
  EXPECT_EQ(r.keys().eventPoints(), plainEventPoints);
  // F1 at the third pulse is acted on at the pulse's own event points, before the set starts.
  const std::vector<std::string> expected = {"started 00:00:00 column 1",
                                             "channel 1+100.00 after 0 zero 0 input 6400",
                                             "channel 2  -0.13 after 1 zero 0 input -8",
                                             "taken #1",
                                             "started 00:00:01 column 2",
                                             "channel 1+100.00 after 0 zero 0 input 6400",
                                             "channel 2  -0.13 after 1 zero 0 input -8",
                                             "taken #2"};
  EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace veltor
