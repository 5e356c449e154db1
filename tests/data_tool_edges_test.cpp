// veltor-data csv and stats at their edges: --start takes the ISO 8601 forms it documents and
// nothing looser, an offset kept on every time; a stats row of any width is printed whole.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/DataToolRun.h"
#include "support/TempDir.h"

namespace veltor {
namespace {

using testing::runDataTool;
using testing::TempDir;

TEST(DataCsvStart, TheIsoFormsAndNothingLooser) {
  TempDir dir;
  const std::string file = dir.write("run.dat", "00:00:00   +1.00\r\n00:00:05   +2.00\r\n");
  const struct {
    const char* start;
    const char* second;  // the time of the second record, or nullptr when refused
  } cases[] = {
      {"2026-12-22 09:30:00", "2026-12-22T09:30:05"},
      {"2026-12-22T09:30:00", "2026-12-22T09:30:05"},
      {"2026-12-22T09:30:00Z", "2026-12-22T09:30:05Z"},
      {"2026-12-22 23:59:58+01:00", "2026-12-23T00:00:03+01:00"},
      {"2026-12-22T09:30:00-05:30", "2026-12-22T09:30:05-05:30"},
      {"0000-01-01 00:00:00", "0000-01-01T00:00:05"},
      {"2024-02-29 00:00:00", "2024-02-29T00:00:05"},
      // Signs, blanks and short fields that a looser reading would take.
      {"+202-12-22 09:30:00", nullptr},
      {" 026-12-22 09:30:00", nullptr},
      {"2026-+1-22 09:30:00", nullptr},
      {"2026-12-22 -9:30:00", nullptr},
      {"2026-12-22 09:30:+1", nullptr},
      {"2026-1-22 09:30:00", nullptr},
      {"2026-12-22 9:30:00", nullptr},
      {"2026-12-22  09:30:00", nullptr},
      {"2026-12-22 09:30:00 ", nullptr},
      {"2026-12-22t09:30:00", nullptr},
      {"2026-12-22 09:30", nullptr},
      {"20261222T093000", nullptr},
      // Offsets in other forms, out of range, or lower case.
      {"2026-12-22 09:30:00+0100", nullptr},
      {"2026-12-22 09:30:00+01", nullptr},
      {"2026-12-22 09:30:00+24:00", nullptr},
      {"2026-12-22 09:30:00+01:60", nullptr},
      {"2026-12-22 09:30:00z", nullptr},
      {"2026-12-22 09:30:00 Z", nullptr},
      // Days and times that do not exist.
      {"2026-02-29 00:00:00", nullptr},
      {"2026-13-01 00:00:00", nullptr},
      {"2026-12-00 00:00:00", nullptr},
      {"2026-12-22 24:00:00", nullptr},
      {"2026-12-22 09:60:00", nullptr},
      {"2026-12-22 09:30:60", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    const auto result = runDataTool({"csv", file, "--start", c.start});
    if (c.second) {
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_NE(result.out.find("\n" + std::string(c.second) + ",5,2.00\n"), std::string::npos) << result.out;
    } else {
      EXPECT_EQ(result.status, 2);
      EXPECT_NE(result.err.find("--start takes the start of the run as 'YYYY-MM-DD HH:MM:SS'"), std::string::npos)
          << result.err;
    }
  }
}

TEST(DataStatsRows, ARowOfAnyWidthIsWhole) {
  // Values of forty digits, the most a record holds: every column of the row whole.
  const std::string large = std::string(38, '9') + ".00";
  TempDir dir;
  const auto result =
      runDataTool({"stats", dir.write("wide.dat", "00:00:00 %+" + large + "\r\n00:00:01 %-" + large + "\r\n")});
  EXPECT_EQ(result.status, 0) << result.err;
  const size_t row = result.out.find("\n1   ");
  ASSERT_NE(row, std::string::npos) << result.out;
  std::istringstream line(result.out.substr(row + 1, result.out.find('\n', row + 1) - row - 1));
  std::vector<std::string> fields;
  for (std::string field; line >> field;) fields.push_back(field);
  // The deviation is sqrt(2) times 1e38, 39 digits and three decimals.
  ASSERT_EQ(fields.size(), 6u) << result.out;
  EXPECT_EQ(fields[1], "2");
  EXPECT_EQ(fields[2], "-" + large);
  EXPECT_EQ(fields[3], large);
  EXPECT_EQ(fields[4], "0.000");
  EXPECT_TRUE(fields[5].starts_with("141421356237309") && fields[5].ends_with(".000") && fields[5].size() == 43)
      << fields[5];
}

}  // namespace
}  // namespace veltor
