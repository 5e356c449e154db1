/*
 * Carries the shared options from the command line to the host. applyRunOption adds one option at
 * a time to a RunOptions, hostSetup turns the gathered result into the set-up of the real host,
 * and runOptionsHelp lays out the matching help text.
 */
#include "app/RunOptions.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace veltor {

std::string applyRunOption(const OptionSpec& spec, const std::optional<std::string>& value, RunOptions& options) {
  const std::string_view name = spec.name;
  if (name == noWindowSpec.name) options.noWindow = true;
  if (name == backupSpec.name) {
    BackupPolicy policy;
    std::string error =
        readBackupPolicy(value, std::getenv("VERSION_CONTROL"), std::getenv("SIMPLE_BACKUP_SUFFIX"), policy);
    if (!error.empty()) return error;
    // Stored only after it was read without an error, so a bad CONTROL leaves the option as it
    // was.
    options.backup = policy;
  }
  return {};
}

HostSetup hostSetup(const RunOptions& options, WindowSetup window) {
  HostSetup setup;
  if (options.noWindow) {
    // No F2 key where nobody looks: a signal stands for it.
    setup.window.reset();
    setup.restartOnSignal = true;
  } else {
    setup.window = std::move(window);
  }
  return setup;
}

std::string runOptionsHelp(std::string_view indent) {
  struct Entry {
    std::string_view name;
    std::string_view text;  // lines after the first start at column 22
  };
  static constexpr Entry entries[] = {
      {"--no-window",
       "no window: the chart is kept unseen, nothing needs a display;\n"
       "SIGUSR1 restarts the chart as F2 does\n"},
      {"--backup[=CONTROL]",
       "a data file that holds records is renamed before it is emptied\n"
       "(the dialogue's file, F2), with its time journal: CONTROL is\n"
       "numbered (NAME.~N~), existing (the default: numbered if there\n"
       "are such, else simple), simple (NAME~) or none, as cp takes it\n"},
  };
  constexpr size_t column = 22;
  std::string help;
  for (const Entry& e : entries) {
    std::string line = std::string(indent) + std::string(e.name);
    // With an indent of 2, --no-window is padded from 13 to 22 characters; a name too long for the
    // column still gets one space.
    line.resize(std::max(column, line.size() + 1), ' ');
    for (size_t at = 0; at < e.text.size();) {
      // Every entry's text must end in a newline: without one, find gives npos, end wraps to 0 and
      // the loop never finishes.
      const size_t end = e.text.find('\n', at) + 1;
      help += (at == 0 ? line : std::string(column, ' ')) + std::string(e.text.substr(at, end - at));
      at = end;
    }
  }
  return help;
}

}  // namespace veltor
