#pragma once
// The command line of veltor. The logger takes its settings from the dialogue; the command line
// asks for the help, the version or the set-up check, says how a run is hosted, and where the
// readings go besides the file.
#include <string>
#include <vector>

#include "app/ExportOptions.h"
#include "app/RunOptions.h"

namespace veltor {

struct VeltorCommandLine {
  enum class Action { run, help, version, check, error };
  Action action = Action::run;
  int lpt = 1;            // for check: 1 for LPT1, 2 for LPT2
  RunOptions run;         // for run
  std::string message;    // for error: what is wrong, without the program name
  ExportOptions exports;  // for run: the monitoring the readings go to
};

// `arguments` leaves out the program name; the conventions are those of app/CommandLine.h.
VeltorCommandLine parseVeltorOptions(const std::vector<std::string>& arguments);

// The short form, for a bad argument, and the full text of --help.
std::string veltorUsage();
std::string veltorHelp();

}  // namespace veltor
