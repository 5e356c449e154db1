// veltor-sim: the logger wired to the simulated board; the options set up the board only.
#include <cstdlib>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "app/Exports.h"
#include "app/Program.h"
#include "app/SimOptions.h"
#include "platform/LoggerFiles.h"
#include "platform/Privilege.h"
#include "platform/RealHost.h"
#include "platform/StandardDescriptors.h"
#include "platform/sim/Replay.h"
#include "platform/sim/SimulatedBoard.h"
#include "platform/Unwind.h"
#include "platform/WriteOut.h"
#include "platform/sim/VcdTrace.h"

namespace {

void say(std::FILE* stream, const std::string& text) { std::fputs(text.c_str(), stream); }

}  // namespace

int main(int argc, char** argv) {
  using namespace veltor;
  if (!makeStandardDescriptorsValid()) return exitStatus::hostError;
  const SimCommandLine commandLine = parseSimOptions(std::vector<std::string>(argv + 1, argv + argc));
  switch (commandLine.action) {
    case SimCommandLine::Action::help: return showOnStandardOutput("veltor-sim", simHelp());
    case SimCommandLine::Action::version: return showOnStandardOutput("veltor-sim", "veltor-sim " VELTOR_VERSION "\n");
    case SimCommandLine::Action::error:
      say(stderr, "veltor-sim: " + commandLine.message + "\n" + simUsage());
      return exitStatus::hostError;
    case SimCommandLine::Action::run: break;
  }

  // The simulated board needs no root at all: it is given up before any file is opened.
  const RootStarter starter = rootStarter(std::getenv("SUDO_UID"), std::getenv("SUDO_GID"));
  if (const std::string note = rootNote(starter, "veltor-sim"); !note.empty()) say(stderr, note);
  try {
    giveUpRoot(starter);
  } catch (const FatalError& e) {
    say(stderr, std::string("veltor-sim: ") + e.what() + "\n");
    return e.status;
  }

  const SimOptions& options = commandLine.options;
  // Every file of the run, so that none is written over another: the replays, the trace, the data file.
  LoggerFiles files;
  // A file to replay is looked at now, before the dialogue, rather than at the first set.
  for (size_t i = 0; i < options.board.channels.size(); ++i) {
    const Waveform& wave = options.board.channels[i];
    if (wave.kind != Waveform::Kind::file) continue;
    const std::string option = "--channel " + std::to_string(i + 1) + "=" + waveformText(wave);
    std::string problem = replayProblem(wave.file, wave.column);
    if (problem.empty()) problem = files.noteInput(wave.file, option);
    if (!problem.empty()) {
      say(stderr, "veltor-sim: " + option + ": " + problem + "\n");
      return exitStatus::hostError;
    }
  }
  Exports exports(options.exports, true);
  if (!exports.problem().empty()) {
    say(stderr, "veltor-sim: " + exports.problem() + "\n");
    return exitStatus::hostError;
  }
  SimulatedBoard board(options.board);
  std::unique_ptr<VcdTrace> trace;
  if (!options.traceFile.empty()) {
    try {
      trace = std::make_unique<VcdTrace>(options.traceFile, board.switchedOn(), &files);
    } catch (const std::exception& e) {
      say(stderr, std::string("veltor-sim: cannot write the trace: ") + e.what() + "\n");
      return exitStatus::hostError;
    }
    board.attachTrace(trace.get());
  }

  int status = exitStatus::ok;
  Host* reporter = nullptr;  // the host while it runs: its reports keep the terminal tidy
  if (trace) {
    // At once and once: the run goes on (the data file matters more), the status tells at the end.
    trace->onFailure([&reporter](const std::string& error) {
      const std::string text = "veltor-sim: the trace is incomplete from here on: " + error + "\n";
      if (reporter) {
        reporter->hostReport(text);
      } else {
        say(stderr, text);
      }
    });
  }
  try {
    // A screenshot of the chart for comparisons: the picture as it stands when the window closes.
    const char* screenDump = std::getenv("VELTOR_SCREEN_DUMP");
    WindowSetup window{.title = "VELTOR data logger (simulated board)", .screenDump = screenDump ? screenDump : ""};
    HostSetup setup = hostSetup(options.run, std::move(window));
    setup.files = &files;
    auto host = makeRealHost(board, std::move(setup));
    // Before the dialogue, so that nobody takes these readings for a real board's.
    say(stderr, "veltor-sim: " + simBoardSummary(options) + "\n");
    reporter = host.get();
    status = runProgram(*host, exports.makeSinks(*host), options.run);
  } catch (const FatalError& e) {
    say(stderr, std::string("veltor-sim: ") + e.what() + "\n");
    status = e.status;
  } catch (const std::exception& e) {
    // The host's destructor has given the terminal back by now.
    say(stderr, std::string("veltor-sim: ") + e.what() + "\n");
    status = exitStatus::hostError;
  }
  reporter = nullptr;  // the host is gone
  if (trace) {
    board.attachTrace(nullptr);
    if (!trace->close() && status == exitStatus::ok) status = exitStatus::hostError;
  }
  return status;
}
