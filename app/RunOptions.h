#pragma once
// The options veltor and veltor-sim share: how a run is hosted, beyond what the dialogue asks.
#include <optional>
#include <string>
#include <string_view>

#include "app/CommandLine.h"
#include "platform/Backup.h"
#include "platform/RealHost.h"

namespace veltor {

struct RunOptions {
  bool noWindow = false;               // no window is opened or looked for; SIGUSR1 restarts the chart
  std::optional<BackupPolicy> backup;  // a data file that holds records is kept before it is emptied
};

inline constexpr OptionSpec noWindowSpec{"no-window", 0, OptionSpec::Value::none};
inline constexpr OptionSpec backupSpec{"backup", 0, OptionSpec::Value::optional};

// Applies a shared option read from the command line; an error message, or empty. --backup
// without its value reads VERSION_CONTROL, and SIMPLE_BACKUP_SUFFIX, from the environment.
std::string applyRunOption(const OptionSpec& spec, const std::optional<std::string>& value, RunOptions& options);

// The real host they ask for, with `window` where a window is wanted.
HostSetup hostSetup(const RunOptions& options, WindowSetup window = {});

// Their lines in --help, each option's name after `indent`.
std::string runOptionsHelp(std::string_view indent);

}  // namespace veltor
