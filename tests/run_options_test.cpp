// The options veltor and veltor-sim share: both command lines take them alike, and what they ask
// of the host.
#include "app/RunOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/SimOptions.h"
#include "app/VeltorOptions.h"

namespace veltor {
namespace {

// What each program makes of `arguments`: the error, or the options as text.
std::vector<std::string> bothRead(const std::vector<std::string>& arguments) {
  auto shown = [](const RunOptions& o) { return std::string(o.noWindow ? "no-window" : "window"); };
  std::vector<std::string> results;
  const VeltorCommandLine veltor = parseVeltorOptions(arguments);
  results.push_back(veltor.action == VeltorCommandLine::Action::error ? "error: " + veltor.message : shown(veltor.run));
  const SimCommandLine sim = parseSimOptions(arguments);
  results.push_back(sim.action == SimCommandLine::Action::error ? "error: " + sim.message : shown(sim.options.run));
  return results;
}

TEST(RunOptions, BothProgramsReadThemAlike) {
  struct Case {
    std::vector<std::string> arguments;
    std::string read;  // by both programs
  };
  const Case cases[] = {
      {{}, "window"},
      {{"--no-window"}, "no-window"},
      {{"--no-w"}, "no-window"},
      {{"--no-window", "--no-window"}, "no-window"},
      {{"--no-window=yes"}, "error: --no-window takes no value"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(bothRead(c.arguments), std::vector<std::string>(2, c.read)) << ::testing::PrintToString(c.arguments);
}

TEST(RunOptions, NoWindowAsksForNoWindowAndTheRestartSignal) {
  const HostSetup windowed = hostSetup(RunOptions{}, WindowSetup{.title = "t", .screenDump = ""});
  ASSERT_TRUE(windowed.window.has_value());
  EXPECT_EQ(windowed.window->title, "t");
  EXPECT_FALSE(windowed.restartOnSignal);
  const HostSetup headless = hostSetup(RunOptions{.noWindow = true}, WindowSetup{.title = "t", .screenDump = ""});
  EXPECT_FALSE(headless.window.has_value());
  EXPECT_TRUE(headless.restartOnSignal);
}

TEST(RunOptions, HelpListsThemInEachProgramsColumns) {
  EXPECT_NE(veltorHelp().find("\n      --no-window     no window"), std::string::npos) << veltorHelp();
  EXPECT_NE(simHelp().find("\n  --no-window         no window"), std::string::npos) << simHelp();
}

}  // namespace
}  // namespace veltor
