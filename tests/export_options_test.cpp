// The export options of both programs: what each takes, and every value refused with its
// message before the dialogue.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/SimOptions.h"
#include "app/VeltorOptions.h"
#include "chart/ExportValues.h"

namespace veltor {
namespace {

struct Case {
  std::vector<std::string> arguments;
  std::string message;  // empty: taken
};

const Case cases[] = {
    {{"--metrics", "/var/lib/node-exporter/veltor.prom"}, ""},
    {{"--metrics="}, "--metrics needs a file name"},
    {{"--name", "bench 2"}, ""},
    {{"--name", "labor-wärme"}, ""},
    {{"--name", "a/b"}, "--name 'a/b': the name cannot hold '/'"},
    {{"--name", "a+"}, "--name 'a+': the name cannot hold '+'"},
    {{"--name", "#1"}, "--name '#1': the name cannot hold '#'"},
    {{"--name", "a\tb"}, "--name 'a\tb': the name cannot hold control characters"},
    {{"--name", "a\x7f"}, "--name 'a\x7f': the name cannot hold control characters"},
    {{"--name", "a\xc2\x85"}, "--name 'a\xc2\x85': the name cannot hold control characters"},
    {{"--name", "a\xff"}, "--name 'a\xff': the name is not UTF-8 text"},
    {{"--name", "a\xe2\x82"}, "--name 'a\xe2\x82': the name is not UTF-8 text"},
    {{"--name", "\xed\xa0\x80"}, "--name '\xed\xa0\x80': the name is not UTF-8 text"},
    {{"--name="}, "--name '': the name is empty"},
};

TEST(ExportOptions, BothProgramsTakeThemAndRefuseTheSameValues) {
  for (const Case& c : cases) {
    const VeltorCommandLine v = parseVeltorOptions(c.arguments);
    const SimCommandLine s = parseSimOptions(c.arguments);
    EXPECT_EQ(v.message, c.message) << ::testing::PrintToString(c.arguments);
    EXPECT_EQ(s.message, c.message) << ::testing::PrintToString(c.arguments);
    EXPECT_EQ(v.action == VeltorCommandLine::Action::error, !c.message.empty());
    EXPECT_EQ(s.action == SimCommandLine::Action::error, !c.message.empty());
  }
  const SimCommandLine s = parseSimOptions({"--metrics", "m.prom", "--zero", "3", "--name", "x"});
  EXPECT_EQ(s.options.exports.metricsFile, "m.prom");
  EXPECT_EQ(s.options.exports.name, "x");
  EXPECT_EQ(s.options.board.zeroCounts, 3);
}

TEST(ExportOptions, TheDefaultNameIsTheMachineAndWhatTheLoggerRunsOn) {
  EXPECT_EQ((LoggerName{"", "labpc", false}.forPort(0x378)), "labpc-lpt1");
  EXPECT_EQ((LoggerName{"", "labpc", false}.forPort(0x278)), "labpc-lpt2");
  EXPECT_EQ((LoggerName{"", "labpc", true}.forPort(0x278)), "labpc-sim");
  EXPECT_EQ((LoggerName{"bench", "labpc", false}.forPort(0x278)), "bench");
}

}  // namespace
}  // namespace veltor
