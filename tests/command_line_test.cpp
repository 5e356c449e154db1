// Reading a command line as Linux tools do: values after '=' or as the next argument,
// abbreviations, short names, `--`, and what is said about a bad one.
#include "app/CommandLine.h"
#include "app/VeltorOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltor {
namespace {

using Value = OptionSpec::Value;
using Kind = CommandLineItem::Kind;

constexpr OptionSpec specs[] = {
    {"verbose", 'v', Value::none},
    {"output", 'o', Value::required},
    {"check", 0, Value::optional},
    {"color", 0, Value::none},
};

// An item as text: "verbose", "output=x", "operand x", "error: ...".
std::string shown(const CommandLineItem& item) {
  switch (item.kind) {
    case Kind::operand: return "operand " + item.text;
    case Kind::error: return "error: " + item.text;
    case Kind::option: break;
  }
  return std::string(specs[item.option].name) + (item.value ? "=" + *item.value : "");
}

TEST(CommandLine, ReadsEachArgumentInItsPlace) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> items;
  };
  const Case cases[] = {
      {{}, {}},
      {{"--output=a.txt", "--output", "b.txt", "-o", "c", "-od"},
       {"output=a.txt", "output=b.txt", "output=c", "output=d"}},
      {{"--output="}, {"output="}},
      {{"--output", "-v"}, {"output=-v"}},
      {{"--out", "x", "--verb", "--col"}, {"output=x", "verbose", "color"}},
      {{"-vo", "x"}, {"verbose", "output=x"}},
      {{"--check"}, {"check"}},
      {{"--check", "2", "x"}, {"check=2", "operand x"}},
      {{"--check=1"}, {"check=1"}},
      {{"--check", "-v"}, {"check", "verbose"}},
      {{"one", "--verbose", "two"}, {"operand one", "verbose", "operand two"}},
      {{"--verbose", "--", "--output", "-v"}, {"verbose", "operand --output", "operand -v"}},
      {{"-"}, {"operand -"}},
      {{"--c"}, {"error: option '--c' is ambiguous: --check or --color"}},
      {{"--c=1"}, {"error: option '--c' is ambiguous: --check or --color"}},
      {{"--verbose", "--bogus", "--verbose"}, {"verbose", "error: unknown option '--bogus'"}},
      {{"--verbosely"}, {"error: unknown option '--verbosely'"}},
      {{"-x"}, {"error: unknown option '-x'"}},
      {{"-vx"}, {"verbose", "error: unknown option '-x'"}},
      {{"--verbose=yes"}, {"error: --verbose takes no value"}},
      {{"--co=1"}, {"error: --color takes no value"}},
      {{"--output"}, {"error: --output needs a value"}},
      {{"-o"}, {"error: --output needs a value"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> items;
    for (const CommandLineItem& item : readCommandLine(specs, c.arguments)) items.push_back(shown(item));
    EXPECT_EQ(items, c.items) << ::testing::PrintToString(c.arguments);
  }
}

TEST(CommandLine, ReadsAfreshEachTime) {
  // getopt keeps its place between calls, even inside a cluster of short options it stopped in;
  // a second reading must start from the first argument.
  readCommandLine(specs, {"-xv"});
  EXPECT_EQ(readCommandLine(specs, {"-o", "x"}).front().value, "x");
  readCommandLine(specs, {"-v", "-vv"});
  EXPECT_EQ(readCommandLine(specs, {"-o", "x"}).front().value, "x");
  readCommandLine(specs, {"--output"});
  EXPECT_EQ(readCommandLine(specs, {"--verbose"}).front().kind, Kind::option);
}

TEST(VeltorOptions, TakesHelpAndVersionOnly) {
  using Action = VeltorCommandLine::Action;
  struct Case {
    std::vector<std::string> arguments;
    Action action;
    std::string message;
  };
  const Case cases[] = {
      {{}, Action::run, ""},
      {{"--"}, Action::run, ""},
      {{"-h"}, Action::help, ""},
      {{"--help"}, Action::help, ""},
      {{"--he"}, Action::help, ""},
      {{"-V"}, Action::version, ""},
      {{"--vers"}, Action::version, ""},
      {{"--version", "--bogus"}, Action::version, ""},
      {{"--bogus", "--version"}, Action::error, "unknown option '--bogus'"},
      {{"1"}, Action::error, "unexpected argument '1'"},
      {{"--", "--help"}, Action::error, "unexpected argument '--help'"},
      {{"-x"}, Action::error, "unknown option '-x'"},
      {{"--help=1"}, Action::error, "--help takes no value"},
  };
  for (const Case& c : cases) {
    const VeltorCommandLine r = parseVeltorOptions(c.arguments);
    EXPECT_EQ(r.action, c.action) << ::testing::PrintToString(c.arguments);
    EXPECT_EQ(r.message, c.message) << ::testing::PrintToString(c.arguments);
  }
  EXPECT_EQ(veltorHelp().rfind(veltorUsage(), 0), 0u);
}

TEST(VeltorOptions, CheckTakesLpt1Lpt2OrNothing) {
  using Action = VeltorCommandLine::Action;
  struct Case {
    std::vector<std::string> arguments;
    Action action;
    int lpt;
    std::string message;
  };
  const Case cases[] = {
      {{"--check"}, Action::check, 1, ""},
      {{"--check", "2"}, Action::check, 2, ""},
      {{"--check=2"}, Action::check, 2, ""},
      {{"--ch", "1"}, Action::check, 1, ""},
      {{"--check", "--help"}, Action::help, 1, ""},
      {{"--check", "3"}, Action::error, 1, "--check takes 1 (LPT1) or 2 (LPT2), not '3'"},
      {{"--check=LPT2"}, Action::error, 1, "--check takes 1 (LPT1) or 2 (LPT2), not 'LPT2'"},
      {{"--check", "2", "1"}, Action::error, 2, "unexpected argument '1'"},
  };
  for (const Case& c : cases) {
    const VeltorCommandLine r = parseVeltorOptions(c.arguments);
    EXPECT_EQ(r.action, c.action) << ::testing::PrintToString(c.arguments);
    EXPECT_EQ(r.lpt, c.lpt) << ::testing::PrintToString(c.arguments);
    EXPECT_EQ(r.message, c.message) << ::testing::PrintToString(c.arguments);
  }
}

}  // namespace
}  // namespace veltor
