#pragma once
// The command line of veltor. The logger takes its settings from the dialogue; the command line
// only asks for the help or the version.
#include <string>
#include <vector>

namespace veltor {

struct VeltorCommandLine {
  enum class Action { run, help, version, error };
  Action action = Action::run;
  std::string message;  // for error: what is wrong, without the program name
};

// `arguments` leaves out the program name; the conventions are those of app/CommandLine.h.
VeltorCommandLine parseVeltorOptions(const std::vector<std::string>& arguments);

// The short form, for a bad argument, and the full text of --help.
std::string veltorUsage();
std::string veltorHelp();

}  // namespace veltor
