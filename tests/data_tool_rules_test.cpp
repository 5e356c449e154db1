// veltor-data at its edges: stats names irregular lines up to ten, then counts them, and shows a
// mean that rounds to zero from below as no "-0.000"; csv dates a run that started before 1970, and
// a csv that cannot be written, to standard output or with -o, ends with status 1.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "chart/Chart.h"
#include "support/DataToolRun.h"
#include "support/Occurrences.h"
#include "support/TempDir.h"

namespace veltor {
namespace {

using testing::runDataTool;
using testing::TempDir;

TEST(DataToolRules, TenIrregularLinesAreNamedAndTheRestCounted) {
  struct Case {
    int irregular;
    size_t named;
    const char* more;  // the closing line, or nothing
  };
  for (const Case c : {Case{10, 10, nullptr}, Case{11, 10, "  and 1 more\n"}, Case{13, 10, "  and 3 more\n"}}) {
    // Sets one second apart, and every other step two seconds: each of those is irregular.
    std::string bytes;
    int seconds = 0;
    bytes += formatElapsed(seconds) + "   +1.00\r\n";
    for (int i = 0; i < c.irregular; ++i) {
      seconds += 1;
      bytes += formatElapsed(seconds) + "   +1.00\r\n";
      seconds += 2;
      bytes += formatElapsed(seconds) + "   +1.00\r\n";
    }
    TempDir dir;
    auto result = runDataTool({"stats", dir.write("run.dat", bytes)});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(testing::occurrences(result.out, ", not by the interval of 1 s\n"), c.named) << c.irregular;
    if (c.more) {
      EXPECT_TRUE(result.out.ends_with(c.more)) << result.out;
    } else {
      EXPECT_EQ(result.out.find(" more\n"), std::string::npos) << result.out;
    }
  }
}

TEST(DataToolRules, AMeanJustBelowZeroShowsAsZero) {
  // One value of -0.01 among twenty of 0: the mean is -0.000476.
  std::string bytes = "00:00:00   -0.01\r\n";
  for (int i = 1; i <= 20; ++i) bytes += formatElapsed(i) + "   +0.00\r\n";
  TempDir dir;
  auto result = runDataTool({"stats", dir.write("run.dat", bytes)});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("\n1                21      -0.01       0.00        0.000        0.002\n"),
            std::string::npos)
      << result.out;
}

TEST(DataToolRules, TimesBefore1970AreDatedAsAnyOther) {
  TempDir dir;
  const std::string file = dir.write("run.dat", "00:00:00   +1.00\r\n00:00:01   +2.00\r\n00:00:02   +3.00\r\n");
  auto result = runDataTool({"csv", "--start", "1969-12-31 23:59:59", file});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out,
            "time,elapsed_s,ch1_mV\n"
            "1969-12-31T23:59:59,0,1.00\n"
            "1970-01-01T00:00:00,1,2.00\n"
            "1970-01-01T00:00:01,2,3.00\n");
}

TEST(DataToolRules, CsvThatCannotBeWrittenIsStatusOne) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "this machine has no writable /dev/full";
  // A short file fails only when its one buffer is flushed at the end; a long one in its writes.
  std::string longRecords;
  for (int i = 0; i < 20000; ++i) longRecords += formatElapsed(i) + "   +1.00\r\n";
  for (const bool toStandardOutput : {true, false}) {
    for (const std::string& records : {std::string("00:00:00   +1.00\r\n"), longRecords}) {
      SCOPED_TRACE(std::string(toStandardOutput ? "standard output, " : "-o, ") + std::to_string(records.size()) +
                   " bytes");
      TempDir dir;
      std::vector<std::string> arguments = {"csv", dir.write("run.dat", records)};
      if (!toStandardOutput) arguments.insert(arguments.end(), {"-o", "/dev/full"});
      std::FILE* full = std::fopen("/dev/full", "w");
      ASSERT_NE(full, nullptr);
      const auto result = runDataTool(arguments, full);
      std::fclose(full);
      EXPECT_EQ(result.status, 1);
      EXPECT_NE(result.err.find(std::string(toStandardOutput ? "standard output" : "/dev/full") +
                                ": No space left on device"),
                std::string::npos)
          << result.err;
    }
  }
}

}  // namespace
}  // namespace veltor
