#include "app/RunControl.h"

#include "app/Dialogue.h"
#include "chart/Chart.h"
#include "platform/Unwind.h"

namespace veltor {

void startChart(Run& run) {
  ScreenServices& s = run.services;
  s.armFunctionKey(FunctionKey::F2, [&run] { resetChart(run); });
  s.serviceKeyEvents();
  // A restart may have cut into a transfer or the strobe pulse: the board gets a clean frame.
  if (run.board.portLatch() != line::idle) run.board.writeLatch(line::idle);
  ChartStart start{{},
                   run.settings.logging,
                   run.settings.fileName,
                   run.settings.channelCount,
                   run.settings.intervalSeconds,
                   run.settings.portBase};
  for (const auto& sink : run.sinks) sink->chartStarting(start);
  run.board.readZero();
  s.serviceKeyEvents();
  if (!run.sinks.empty()) {
    start.clock = s.host().wallClock();
    for (const auto& sink : run.sinks) sink->chartStarted(start);
  }
  drawChart(run);
  runSampling(run);
}

void createDataFile(Run& run) {
  ScreenServices& s = run.services;
  s.createTextFile(run.settings.fileName);
  for (const auto& sink : run.sinks) sink->dataFileCreated(run.settings.fileName, s.fileOrdinary());
}

namespace {

// The end of every run: the file closed, the board's lines at 0, the sinks told, the program
// ended. Once begun it runs to its end: no press is acted on inside it.
[[noreturn]] void endRun(Run& run, RunEnd end, int status) {
  ScreenServices& s = run.services;
  s.keys().stopActing();
  if (run.settings.logging) s.closeFile();
  if (run.board.driven()) run.board.writeLatch(0);
  for (const auto& sink : run.sinks) sink->runEnding(end);
  s.endProgram(status);
}

// A line of a report that ends the run; written on the chart, it is repeated on the terminal.
void reportLine(ScreenServices& s, const char* text) {
  s.consoleWrite(text, true);
  if (s.inGraphicsMode()) s.repeatOnTerminal(std::string(text) + "\n");
}

// The board never completed a conversion: the run ends with the lines at 0.
[[noreturn]] void reportBoardNotResponding(Run& run) {
  run.services.keys().stopActing();
  reportLine(run.services, "BOARD NOT RESPONDING. CHECK CABLE AND POWER");
  endRun(run, RunEnd::boardNotResponding, exitStatus::boardNotResponding);
}

}  // namespace

void terminateRun(Run& run) { endRun(run, RunEnd::ended, run.reporting ? exitStatus::diskError : exitStatus::ok); }

void resetChart(Run& run) {
  ScreenServices& s = run.services;
  if (run.settings.logging) {
    s.closeFile();
    s.serviceKeyEvents();
    createDataFile(run);
    s.serviceKeyEvents();
  }
  s.clearScreen();
  s.serviceKeyEvents();
  startChart(run);
}

void reportDiskError(Run& run) {
  static constexpr const char* report[] = {
      "",
      "ERROR ASSOSIATED WITH:",
      "",
      "1. NON EXISTANT DISK OR DISK NOT IN DRIVE",
      "2. BAD PATHNAME OR NON-EXISTANT PATH",
      "3. ILLEGAL FILENAME",
      "",
      " PROGRAM ABORTED. FIND PROBLEM AND RESTART",
  };
  for (const char* text : report) reportLine(run.services, text);
  terminateRun(run);
}

int runLogger(Run& run) {
  return runLogger(run, [&run] { runSetupDialogue(run); });
}

int runLogger(Run& run, std::function<void()> entry) {
  ScreenServices& s = run.services;
  s.keys().setTerminateHandler([&run] { terminateRun(run); });
  std::function<void()> next = std::move(entry);
  for (;;) {
    try {
      next();
      throw FatalError("a routine that never returns returned", exitStatus::hostError);
    } catch (EnterHandler& handlerEntry) {
      next = std::move(handlerEntry.handler);
    } catch (const ProgramEnd& end) {
      return end.status;
    } catch (const RunTimeError& error) {
      if (s.errorTrap() && !run.reporting) {
        // The trap catches the first run-time error only; from here no key is acted on.
        run.reporting = true;
        run.trapCause = error.what();
        s.keys().stopActing();
        next = s.errorTrap();
      } else {
        s.host().hostReport(std::string("veltor: ") + error.what() + "\n");
        next = [&s] { s.endProgram(exitStatus::hostError); };
      }
    } catch (const BoardNotResponding&) {
      next = [&run] { reportBoardNotResponding(run); };
    } catch (const FatalError& error) {
      s.host().hostReport(std::string("veltor: ") + error.what() + "\n");
      int status = error.status;
      next = [&s, status] { s.endProgram(status); };
    } catch (const std::exception& error) {
      // Anything else (no memory, no thread) still ends through endProgram, so the terminal and
      // the window are given back.
      s.host().hostReport(std::string("veltor: ") + error.what() + "\n");
      next = [&s] { s.endProgram(exitStatus::hostError); };
    }
  }
}

}  // namespace veltor
