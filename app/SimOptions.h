#pragma once
// The command line of veltor-sim. Its options set up the simulated board, say how a run is
// hosted as veltor's do, and where the readings go besides the data file.
#include <string>
#include <vector>

#include "app/ExportOptions.h"
#include "app/RunOptions.h"
#include "platform/sim/SimulatedBoard.h"

namespace veltor {

struct SimOptions {
  SimulatedBoardSettings board;  // signals, zero offset, jumper, timing, faults
  std::string traceFile;         // where the VCD trace goes; empty for none
  RunOptions run;                // the options shared with veltor
  ExportOptions exports;         // the monitoring the readings go to
};

struct SimCommandLine {
  enum class Action { run, help, version, error };
  Action action = Action::run;
  SimOptions options;   // for run
  std::string message;  // for error: what is wrong, without the program name
};

// `arguments` leaves out the program name. The usual conventions hold (app/CommandLine.h); a
// later option overrides an earlier one, and --help or --version ends the reading.
SimCommandLine parseSimOptions(const std::vector<std::string>& arguments);

// A waveform as --channel takes it, e.g. "sine:500:60".
std::string waveformText(const Waveform& wave);

// One line that says the board is simulated and what it feeds the logger, for stderr at start.
std::string simBoardSummary(const SimOptions& options);

// The short form, for a bad option, and the full text of --help.
std::string simUsage();
std::string simHelp();

}  // namespace veltor
