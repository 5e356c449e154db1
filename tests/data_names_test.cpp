// veltor-data takes any file name: control bytes and bytes that are not UTF-8 reach the terminal
// as \xNN, in messages and in stats alike, and a picture's title shows what is not UTF-8 as the
// replacement character.
#include <gtest/gtest.h>

#include <string>

#include "support/DataToolRun.h"
#include "support/TempDir.h"
#include "tools/veltor-data/ShownText.h"

namespace veltor {
namespace {

using testing::runDataTool;
using testing::TempDir;

TEST(ShownText, ControlBytesAndWhatIsNotUtf8) {
  const struct {
    std::string text, escaped, titled;
  } cases[] = {
      {"run1.dat", "run1.dat", "run1.dat"},
      {"\x1b]0;owned\x07", "\\x1B]0;owned\\x07", "\x1b]0;owned\x07"},
      {"a\nb\tc\x7f", "a\\x0Ab\\x09c\\x7F", "a\nb\tc\x7f"},
      // The C1 controls in their UTF-8 form (CSI is U+009B); the characters after them stay.
      {"\xc2\x9b"
       "31m\xc2\x80\xc2\xa0",
       "\\xC2\\x9B31m\\xC2\\x80\xc2\xa0",
       "\xc2\x9b"
       "31m\xc2\x80\xc2\xa0"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
       "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      // Not UTF-8: a stray byte, a cut sequence, an overlong form, a surrogate, beyond U+10FFFF.
      {"bad\xff.dat", "bad\\xFF.dat", "bad\xef\xbf\xbd.dat"},
      {"\xe2\x82", "\\xE2\\x82", "\xef\xbf\xbd\xef\xbf\xbd"},
      {"\xc0\xaf", "\\xC0\\xAF", "\xef\xbf\xbd\xef\xbf\xbd"},
      {"\xed\xa0\x80", "\\xED\\xA0\\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.escaped);
    EXPECT_EQ(data::escapedForTerminal(c.text), c.escaped);
    EXPECT_EQ(data::withReplacementCharacters(c.text), c.titled);
    // Escaped once is escaped for good.
    EXPECT_EQ(data::escapedForTerminal(c.escaped), c.escaped);
  }
}

TEST(DataNames, AnyNameInMessagesStatsAndTitles) {
  TempDir dir;
  const std::string records = "00:00:00   +1.00\r\n00:00:01   +2.00\r\n";
  const std::string odd = dir.write("\x1b[2J\xff.dat", records);
  const std::string shown = dir.path.string() + "/\\x1B[2J\\xFF.dat";

  const auto stats = runDataTool({"stats", odd});
  EXPECT_EQ(stats.status, 0) << stats.err;
  EXPECT_TRUE(stats.out.starts_with(shown + "\nrecords    2\n")) << stats.out;

  const std::string bad = dir.write("\x1b[2Jbad.dat", "noise\r\n");
  const auto csv = runDataTool({"csv", bad});
  EXPECT_EQ(csv.status, 1);
  EXPECT_EQ(csv.err, "veltor-data csv: " + dir.path.string() +
                         "/\\x1B[2Jbad.dat:1: not a record (the time stamp is not HH:MM:SS)\n");
  const auto missing = runDataTool({"stats", "\x1b[2Jnone.dat"});
  EXPECT_EQ(missing.err, "veltor-data stats: \\x1B[2Jnone.dat: No such file or directory\n");
  const auto usage = runDataTool({"plot", odd, "-o", "\x1b[2J.gif"});
  EXPECT_EQ(usage.status, 2);
  EXPECT_NE(usage.err.find("not '\\x1B[2J.gif'"), std::string::npos) << usage.err;
  EXPECT_EQ(usage.err.find('\x1b'), std::string::npos);

  // The title of a name that is not UTF-8 is that of the same name with U+FFFD in its place.
  const std::string png = (dir.path / "odd.png").string();
  const std::string replaced = (dir.path / "replaced.png").string();
  const auto plot = runDataTool({"plot", odd, "-o", png});
  ASSERT_EQ(plot.status, 0) << plot.err;
  ASSERT_EQ(runDataTool({"plot", dir.write("\x1b[2J\xef\xbf\xbd.dat", records), "-o", replaced}).status, 0);
  EXPECT_EQ(TempDir::read(png), TempDir::read(replaced));
  // A line feed is a byte of a name like any other.
  const auto fed = runDataTool({"stats", dir.write("run\n.dat", records)});
  EXPECT_EQ(fed.status, 0);
  EXPECT_TRUE(fed.out.starts_with(dir.path.string() + "/run\\x0A.dat\n")) << fed.out;
}

}  // namespace
}  // namespace veltor
