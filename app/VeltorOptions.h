#pragma once
// The command line of veltor. The logger takes its settings from the dialogue; the command line
// only asks for the help, the version or the set-up check.
#include <string>
#include <vector>

namespace veltor {

struct VeltorCommandLine {
  enum class Action { run, help, version, check, error };
  Action action = Action::run;
  int lpt = 1;          // for check: 1 for LPT1, 2 for LPT2
  std::string message;  // for error: what is wrong, without the program name
};

// `arguments` leaves out the program name; the conventions are those of app/CommandLine.h.
VeltorCommandLine parseVeltorOptions(const std::vector<std::string>& arguments);

// The short form, for a bad argument, and the full text of --help.
std::string veltorUsage();
std::string veltorHelp();

}  // namespace veltor
