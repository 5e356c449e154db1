// The options veltor and veltor-sim share: both command lines take them alike, and what they ask
// of the host.
#include "app/RunOptions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/SimOptions.h"
#include "app/VeltorOptions.h"

namespace veltor {
namespace {

// What each program makes of `arguments`: the error, or the options as text.
std::vector<std::string> bothRead(const std::vector<std::string>& arguments) {
  // Flattens the options so that one string compares them all. The control's enum value indexes
  // the table, so the names must stand in the enum's order; the suffix follows directly, as in
  // "window backup=numbered~". Without a backup option nothing is appended.
  auto shown = [](const RunOptions& o) {
    static constexpr const char* controls[] = {"none", "numbered", "existing", "simple"};
    std::string text = o.noWindow ? "no-window" : "window";
    if (o.backup) text += std::string(" backup=") + controls[static_cast<int>(o.backup->control)] + o.backup->suffix;
    return text;
  };
  std::vector<std::string> results;
  const VeltorCommandLine veltor = parseVeltorOptions(arguments);
  // On an error only the message is compared; whatever was read into the options before it is left
  // out.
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
  // The expected "existing" and "~" hold only while VERSION_CONTROL and SIMPLE_BACKUP_SUFFIX are
  // unset. Option names and control words may be shortened as long as the meaning stays clear:
  // "nev" is never, shown as simple, but "n" could begin none, numbered, nil or never and is
  // refused.
  const Case cases[] = {
      {{}, "window"},
      {{"--no-window"}, "no-window"},
      {{"--no-w"}, "no-window"},
      {{"--no-window", "--no-window"}, "no-window"},
      {{"--no-window=yes"}, "error: --no-window takes no value"},
      {{"--backup"}, "window backup=existing~"},
      {{"--backup=numbered", "--no-window"}, "no-window backup=numbered~"},
      {{"--backup", "t"}, "window backup=numbered~"},
      {{"--back=nev"}, "window backup=simple~"},
      {{"--backup=none"}, "window backup=none~"},
      {{"--backup=n"}, "error: --backup takes none, off, numbered, t, existing, nil, simple or never, not 'n'"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(bothRead(c.arguments), std::vector<std::string>(2, c.read)) << ::testing::PrintToString(c.arguments);
}

TEST(RunOptions, BackupWithoutItsValueReadsTheEnvironment) {
  ::setenv("VERSION_CONTROL", "numbered", 1);
  ::setenv("SIMPLE_BACKUP_SUFFIX", ".old", 1);
  const auto read = bothRead({"--backup"});
  const auto explicitly = bothRead({"--backup=simple"});
  // The comma operator sets the variable before the parse runs; the suffix is still ".old".
  const auto bad = (::setenv("VERSION_CONTROL", "sometimes", 1), bothRead({"--backup"}));
  // Read while VERSION_CONTROL still holds the bad word: without --backup it must cause no error.
  const auto unasked = bothRead({});
  ::unsetenv("VERSION_CONTROL");
  ::unsetenv("SIMPLE_BACKUP_SUFFIX");
  EXPECT_EQ(read, std::vector<std::string>(2, "window backup=numbered.old"));
  // A value on the command line overrides VERSION_CONTROL, yet the suffix still comes from the
  // environment.
  EXPECT_EQ(explicitly, std::vector<std::string>(2, "window backup=simple.old"));
  EXPECT_EQ(bad, std::vector<std::string>(2,
                                          "error: VERSION_CONTROL takes none, off, numbered, t, existing, nil, "
                                          "simple or never, not 'sometimes'"));
  EXPECT_EQ(unasked, std::vector<std::string>(2, "window"));
}

TEST(RunOptions, NoWindowAsksForNoWindowAndTheRestartSignal) {
  const HostSetup windowed = hostSetup(RunOptions{}, WindowSetup{.title = "t", .screenDump = ""});
  ASSERT_TRUE(windowed.window.has_value());
  EXPECT_EQ(windowed.window->title, "t");
  EXPECT_FALSE(windowed.restartOnSignal);
  // The same window setup is passed in, so noWindow alone must drop it and turn the restart signal
  // on.
  const HostSetup headless =
      hostSetup(RunOptions{.noWindow = true, .backup = std::nullopt}, WindowSetup{.title = "t", .screenDump = ""});
  EXPECT_FALSE(headless.window.has_value());
  EXPECT_TRUE(headless.restartOnSignal);
}

TEST(RunOptions, HelpListsThemInEachProgramsColumns) {
  // The leading line break pins the indent: six spaces here, two in the other help, with the
  // description starting after 22 characters in both.
  EXPECT_NE(veltorHelp().find("\n      --no-window     no window"), std::string::npos) << veltorHelp();
  EXPECT_NE(simHelp().find("\n  --no-window         no window"), std::string::npos) << simHelp();
}

}  // namespace
}  // namespace veltor
