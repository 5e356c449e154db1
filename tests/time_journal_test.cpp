// The time journal on the scripted host, whose clock here is a machine's: a UTC clock that runs
// on a hundredth and a bit at each reading, the time of day read from it in the test's time zone,
// and jumps, slow sets and restarts where a case puts them. Every record's time as the journal
// gives it back is held against the wall clock of its set pulse.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chart/TimeJournal.h"
#include "platform/Clock.h"
#include "platform/datafile/RecordTimes.h"
#include "platform/datafile/TimeJournalFormat.h"
#include "platform/Unwind.h"
#include "support/SimulatedRun.h"
#include "support/TimeZone.h"

namespace veltor {
namespace {

using namespace std::chrono_literals;
using testing::SimulatedRun;

constexpr int64_t hundredth = 10'000'000;
constexpr int64_t second = 1'000'000'000;
constexpr int64_t ms(int64_t milliseconds) { return milliseconds * 1'000'000; }

WallClock wallAt(int64_t nanos) {
  return WallClock{std::chrono::duration_cast<WallClock::duration>(std::chrono::nanoseconds(nanos))};
}

// A run of `sets` logged sets of two channels, F1 at the next pulse.
struct ClockedRun {
  ClockedRun(const char* start, int32_t interval, size_t sets) : sets_(sets) {
    ClockTime t;
    EXPECT_TRUE(parseClockText(start, t)) << start;
    now = t.utcNanos;
    r.run.settings.intervalSeconds = interval;
    auto journal = std::make_unique<TimeJournal>(r.host, [this] { return r.run.services.fileRecords(); });
    times = journal.get();
    r.run.sinks.push_back(std::move(journal));
    r.logTo("run.dat");
    r.host.wallSource = [this] { return wallAt(now); };
    r.host.clockSource = [this] {
      // The real wait sleeps to the start of a hundredth and wakes a little after it.
      now = now - now % hundredth + hundredth + 200'000 + pendingJump;
      pendingJump = 0;
      const std::time_t whole = static_cast<std::time_t>(now / second);
      std::tm local{};
      localtime_r(&whole, &local);
      return timeOfDayFrom(local.tm_hour, local.tm_min, local.tm_sec, static_cast<long>(now % second));
    };
    r.onPulse = [this](size_t n) {
      if (auto slow = slowAt.find(n); slow != slowAt.end()) now += slow->second;
      if (everySet) now += everySet;
      now += (static_cast<int64_t>(n) * 7 % 4) * 1'000'000;  // up to 3 ms that a set may vary by
      pulses.push_back(now);
      if (auto jump = jumpAfter.find(n); jump != jumpAfter.end()) pendingJump = jump->second;
      if (n == restartAt) {
        r.keys().press(FunctionKey::F2);
        pulses.clear();  // that set is abandoned, and the file starts again
        restarted = true;
      } else if ((restarted || restartAt == 0) && pulses.size() == sets_ + 1) {
        r.keys().press(FunctionKey::F1);
        pulses.pop_back();  // this set ends before its record
      }
    };
  }

  int start() { return r.start(); }
  std::string journal() { return r.host.files["run.dat.times"].contents; }
  const std::string& data() { return r.host.files["run.dat"].contents; }

  SimulatedRun r{2, {12.5, -3}};
  TimeJournal* times = nullptr;
  int64_t now = 0;
  int64_t pendingJump = 0;
  std::map<size_t, int64_t> slowAt;     // pulse -> extra time its set takes before the pulse
  std::map<size_t, int64_t> jumpAfter;  // pulse -> the clock jumps by this at the next reading
  int64_t everySet = 0;                 // every set takes this much more
  size_t restartAt = 0;                 // F2 at this pulse
  bool restarted = false;
  std::vector<int64_t> pulses;  // of the records of the current chart, in order
  size_t sets_;
};

std::vector<uint64_t> anchoredRecords(const std::string& text) {
  Journal journal;
  std::string why;
  EXPECT_TRUE(parseJournal(text, journal, why)) << why;
  std::vector<uint64_t> records;
  for (const JournalAnchor& a : journal.anchors) records.push_back(a.record);
  return records;
}

RecordTimes matched(const std::string& journal, const std::string& data) {
  std::FILE* file = ::fmemopen(const_cast<char*>(data.data()), data.size(), "rb");
  RecordTimes times = RecordTimes::match(journal, file);
  std::fclose(file);
  return times;
}

TEST(TimeJournal, GivesEveryRecordTheClockTimeOfItsPulseWithAFewAnchors) {
  const char* utc = "UTC0";
  const char* cet = "CET-1CEST,M3.5.0,M10.5.0/3";  // Central Europe's rules, without the zone database
  const char* morning = "2026-12-25T10:00:00.000+00:00";
  const auto lateSet10 = [](ClockedRun& c) { c.slowAt[10] = ms(2300); };
  const auto forwardAfter11 = [](ClockedRun& c) { c.jumpAfter[11] = ms(3'600'000); };
  const auto backAfter7 = [](ClockedRun& c) { c.jumpAfter[7] = ms(-600'000); };
  const auto restartAt6 = [](ClockedRun& c) { c.restartAt = 6; };
  const auto slowSets = [](ClockedRun& c) { c.everySet = ms(1300); };
  struct Case {
    const char* name;
    const char* zone;
    const char* start;
    int32_t interval;
    size_t sets;
    std::function<void(ClockedRun&)> script;
    std::vector<uint64_t> mustAnchor;  // besides the first record
    size_t mostAnchors;                // set lines, those that move an anchor included
  } cases[] = {
      {"interval 1 across midnight", utc, "2026-12-25T23:59:40.300+00:00", 1, 40, nullptr, {21}, 6},
      {"interval 5, a late set", utc, morning, 5, 30, lateSet10, {10}, 6},
      {"a clock step forward (or a suspended PC) before set 12", utc, morning, 2, 30, forwardAfter11, {12}, 6},
      {"a clock step back before set 8", utc, morning, 3, 20, backAfter7, {8}, 6},
      {"daylight-saving time begins", cet, "2026-03-29T01:58:00.000+01:00", 10, 30, nullptr, {14}, 6},
      {"daylight-saving time ends", cet, "2026-10-25T02:58:00.000+02:00", 10, 30, nullptr, {14}, 6},
      {"F2: the journal starts again with the file", utc, morning, 2, 12, restartAt6, {}, 3},
      {"negative interval: flat out", utc, morning, -5, 600, nullptr, {}, 6},
      {"every set longer than its interval", utc, morning, 1, 40, slowSets, {}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScopedTimeZone zone(c.zone);
    ClockedRun run(c.start, c.interval, c.sets);
    if (c.script) c.script(run);
    ASSERT_EQ(run.start(), exitStatus::ok);
    EXPECT_EQ(run.r.host.reports, "");
    EXPECT_FALSE(run.times->failed());

    const std::string journal = run.journal();
    ASSERT_EQ(journal.substr(0, journal.find('\n')), journalFormatLine);
    const RecordTimes times = matched(journal, run.data());
    ASSERT_EQ(times.state(), RecordTimes::State::matched) << times.problem() << "\n" << journal;
    ASSERT_EQ(run.pulses.size(), c.sets);
    EXPECT_EQ(std::count(run.data().begin(), run.data().end(), '\n'), static_cast<long>(c.sets));
    for (size_t k = 1; k <= c.sets; ++k) {
      const std::optional<ClockTime> t = times.timeOf(k);
      ASSERT_TRUE(t) << "record " << k;
      const int64_t pulse = run.pulses[k - 1];
      EXPECT_LE(std::llabs(t->utcNanos - pulse), TimeJournal::tolerance.count()) << "record " << k << "\n" << journal;
      EXPECT_EQ(t->offsetSeconds, localOffsetAt(wallAt(pulse))) << "record " << k;
    }
    EXPECT_FALSE(times.timeOf(c.sets + 1));

    const std::vector<uint64_t> anchors = anchoredRecords(journal);
    ASSERT_FALSE(anchors.empty());
    EXPECT_EQ(anchors.front(), 1u);
    for (uint64_t record : c.mustAnchor) {
      EXPECT_NE(std::find(anchors.begin(), anchors.end(), record), anchors.end()) << record << "\n" << journal;
    }
    size_t lines = 0;
    for (size_t at = 0; (at = journal.find("\nset ", at)) != std::string::npos; ++at) ++lines;
    EXPECT_LE(lines, c.mostAnchors) << journal;
    EXPECT_NE(journal.find("\nend " + std::to_string(c.sets) + " "), std::string::npos) << journal;
  }
}

}  // namespace
}  // namespace veltor

namespace veltor {
namespace {

// A finished run's data file and journal, for the cases below to change.
struct Finished {
  Finished(std::array<double, 4> inputs = {12.5, -3, 0, 0}) {
    testing::ScopedTimeZone zone("UTC0");
    ClockedRun run("2026-12-25T10:00:00.000+00:00", 2, 20);
    run.r.setInputs(inputs);
    run.slowAt[9] = ms(1500);
    EXPECT_EQ(run.start(), exitStatus::ok);
    data = run.data();
    journal = run.journal();
  }
  std::string data;
  std::string journal;
};

std::string withoutLastLine(const std::string& text) { return text.substr(0, text.rfind('\n', text.size() - 2) + 1); }

TEST(TimeJournal, IsRefusedWhereItDoesNotBelongToItsDataFile) {
  const Finished run;
  const Finished other({12.75, -3, 0, 0});
  std::string edited = run.data;
  edited.replace(edited.find("+12.50"), 6, "+12.51");
  struct Case {
    const char* name;
    std::string journal;
    std::string data;
    const char* problem;  // empty: matched
    uint64_t timed;       // records with a time
  } cases[] = {
      {"its own", run.journal, run.data, "", 20},
      {"another run's", other.journal, run.data, "record 1 differs", 0},
      {"a value edited by hand", run.journal, edited, "record 1 differs", 0},
      {"a record more than the end names", run.journal, run.data + run.data.substr(0, run.data.find('\n') + 1), "", 20},
      {"two records more", run.journal, run.data + run.data.substr(0, run.data.find("\n", 30) + 1), "it ends at", 0},
      {"a record less", run.journal, withoutLastLine(run.data), "it ends at record 20, the data file holds 19", 0},
      {"no end: the run was killed", withoutLastLine(run.journal), run.data, "", 20},
      {"the last line cut in its write", run.journal.substr(0, run.journal.size() - 3), run.data, "", 20},
      {"anchors past the data file's end", withoutLastLine(run.journal), run.data.substr(0, run.data.find('\n') + 1),
       "it names record", 0},
      {"not a journal", "veltor-times 2\n", run.data, "not a time journal: line 1", 0},
      {"empty", "", run.data, "not a time journal: empty", 0},
      // Found by the journal's fuzz target: records named at the end, none anchored.
      {"an end without anchors",
       run.journal.substr(0, run.journal.find("\nset ") + 1) + run.journal.substr(run.journal.rfind("end ")), run.data,
       "it names no record", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RecordTimes times = matched(c.journal, c.data);
    if (*c.problem == '\0') {
      ASSERT_EQ(times.state(), RecordTimes::State::matched) << times.problem();
    } else {
      ASSERT_EQ(times.state(), RecordTimes::State::refused);
      EXPECT_NE(times.problem().find(c.problem), std::string::npos) << times.problem();
    }
    for (uint64_t k = 1; k <= 22; ++k) EXPECT_EQ(times.timeOf(k).has_value(), k <= c.timed) << "record " << k;
  }
}

// A journal that cannot be written costs no record: said once, emptied, and the run goes on.
TEST(TimeJournal, ThatCannotBeWrittenLeavesTheDataFileAsItWouldBe) {
  const Finished plain;
  struct Case {
    const char* name;
    std::function<void(testing::ScriptedHost&)> fault;
    const char* report;
  } cases[] = {
      {"cannot be created", [](testing::ScriptedHost& h) { h.refuseCreate["run.dat.times"] = true; },
       "veltor: the time journal stops: run.dat.times: cannot create; the data file goes on, its records without "
       "clock times\n"},
      {"fills up after its first lines",
       [](testing::ScriptedHost& h) { h.files["run.dat.times"].failAfterBytes = 200; },
       "veltor: the time journal stops: write failed: no space left on device; the data file goes on, its records "
       "without clock times\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScopedTimeZone zone("UTC0");
    ClockedRun run("2026-12-25T10:00:00.000+00:00", 2, 20);
    // Made again on a host with the fault.
    run.r.run.sinks.clear();
    run.r.host.files.clear();
    c.fault(run.r.host);
    auto journal = std::make_unique<TimeJournal>(run.r.host, [&run] { return run.r.run.services.fileRecords(); });
    const TimeJournal& times = *journal;
    run.r.run.sinks.push_back(std::move(journal));
    run.r.logTo("run.dat");
    run.slowAt[9] = ms(1500);
    ASSERT_EQ(run.start(), exitStatus::ok);
    EXPECT_EQ(run.data(), plain.data);
    EXPECT_EQ(run.r.host.reports, c.report);
    EXPECT_TRUE(times.failed());
    EXPECT_EQ(run.journal(), "");
    EXPECT_EQ(matched(run.journal(), run.data()).state(), RecordTimes::State::refused);
  }
}

}  // namespace
}  // namespace veltor

namespace veltor {
namespace {

// Times the journal's nanoseconds cannot hold are not times (found by the journal's fuzz target),
// and neither is a record whose time would run past them.
TEST(TimeJournal, ReadsOnlyTimesItsNanosecondsHold) {
  struct Case {
    const char* text;
    bool read;
  } cases[] = {
      {"2026-12-26T14:30:59.421077+01:00", true},  {"2262-04-11T23:47:16Z", true}, {"2262-04-11T23:47:17Z", false},
      {"2460-03-29T01:59:50.000000+01:00", false}, {"1677-09-21T00:12:44Z", true}, {"1677-09-21T00:12:43Z", false},
  };
  for (const Case& c : cases) {
    ClockTime t;
    EXPECT_EQ(parseClockText(c.text, t), c.read) << c.text;
  }
  // One step of 9e9 s from an anchor in 2026 runs past them: that record has no time.
  const std::string record = "00:00:00  +12.50";
  char hash[9];
  std::snprintf(hash, sizeof hash, "%08x", recordHash(record));
  const std::string journal = std::string(journalFormatLine) + "\nset 1 00:00:00 " + hash +
                              " 2026-12-26T14:30:59.000000Z step 9000000000.000000000\n";
  const std::string data = record + "\r\n" + record + "\r\n";
  const RecordTimes times = matched(journal, data);
  ASSERT_EQ(times.state(), RecordTimes::State::matched) << times.problem();
  EXPECT_TRUE(times.timeOf(1));
  EXPECT_FALSE(times.timeOf(2));
}

}  // namespace
}  // namespace veltor

namespace veltor {
namespace {

// Wherever in a set the run ends, every whole record of the data file has the time of its set's
// pulse, the last one too when the end came between its line end and the journal's entry for
// it; a record cut short has none.
TEST(TimeJournal, GivesEveryWholeRecordItsTimeWhereverTheRunEnds) {
  testing::ScopedTimeZone zone("UTC0");
  // At interval 1, set 3 late enough to need an anchor of its own, the others a few ms apart.
  const auto pulseOf = [](uint64_t set) {
    const auto n = static_cast<int64_t>(std::max<uint64_t>(set, 1));
    return 1'798'000'000 * second + (n - 1) * second + (n >= 3 ? ms(1300) : 0) + (n * 7 % 4) * ms(1);
  };
  size_t endedWithAWholeRecord = 0;
  size_t endedWithACutOne = 0;
  testing::cutAtEveryEventPoint(
      2, 2, 5,
      [&](SimulatedRun& r) {
        r.run.sinks.push_back(std::make_unique<TimeJournal>(r.host, [&r] { return r.run.services.fileRecords(); }));
        r.host.wallSource = [&r, pulseOf] { return wallAt(pulseOf(r.pulses())); };
      },
      [&](SimulatedRun& r, uint64_t at) {
        const std::string& data = r.host.files["data.txt"].contents;
        const std::string& journal = r.host.files["data.txt.times"].contents;
        const RecordTimes times = matched(journal, data);
        ASSERT_EQ(times.state(), RecordTimes::State::matched)
            << "F1 at event point " << at << ": " << times.problem() << "\n"
            << journal;
        const auto whole = static_cast<uint64_t>(std::count(data.begin(), data.end(), '\n'));
        ASSERT_GE(whole, 1u);
        for (uint64_t k = 1; k <= whole; ++k) {
          const std::optional<ClockTime> t = times.timeOf(k);
          ASSERT_TRUE(t) << "F1 at event point " << at << ", record " << k << "\n" << journal;
          EXPECT_LE(std::llabs(t->utcNanos - pulseOf(k)), TimeJournal::tolerance.count())
              << "F1 at event point " << at << ", record " << k << "\n"
              << journal;
        }
        EXPECT_FALSE(times.timeOf(whole + 1)) << "F1 at event point " << at << "\n" << journal;
        // The set begun last: its record whole, or cut (as far as it was written, or not begun).
        if (whole == r.pulses()) {
          ++endedWithAWholeRecord;
        } else {
          ++endedWithACutOne;
        }
      });
  EXPECT_GT(endedWithAWholeRecord, 2u);
  EXPECT_GT(endedWithACutOne, 2u);
}

// The data file fills up at a record's line end: that record is cut and gets no time, the ones
// before keep theirs, and the journal still belongs to the data file.
TEST(TimeJournal, GivesNoTimeToARecordWhoseLineEndFailed) {
  const size_t recordBytes = std::string("00:00:00  +12.50   -3.00\r\n").size();
  struct Case {
    const char* name;
    size_t failAfter;  // bytes the data file takes
    uint64_t whole;    // records with their line end
  } cases[] = {
      {"the first record", recordBytes - 1, 0},
      {"the sixth record", 5 * recordBytes + 3, 5},
      {"the ninth record, after a late set", 8 * recordBytes, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScopedTimeZone zone("UTC0");
    ClockedRun run("2026-12-25T10:00:00.000+00:00", 2, 20);
    run.slowAt[9] = ms(1500);
    run.r.host.files["run.dat"].failAfterBytes = c.failAfter;
    ASSERT_EQ(run.start(), exitStatus::diskError);
    ASSERT_EQ(static_cast<uint64_t>(std::count(run.data().begin(), run.data().end(), '\n')), c.whole);
    const RecordTimes times = matched(run.journal(), run.data());
    ASSERT_EQ(times.state(), RecordTimes::State::matched) << times.problem() << "\n" << run.journal();
    for (uint64_t k = 1; k <= c.whole; ++k) {
      const std::optional<ClockTime> t = times.timeOf(k);
      ASSERT_TRUE(t) << "record " << k;
      EXPECT_LE(std::llabs(t->utcNanos - run.pulses[k - 1]), TimeJournal::tolerance.count()) << "record " << k;
    }
    EXPECT_FALSE(times.timeOf(c.whole + 1)) << run.journal();
    EXPECT_NE(run.journal().find("\nend " + std::to_string(c.whole) + " "), std::string::npos) << run.journal();
  }
}

}  // namespace
}  // namespace veltor
