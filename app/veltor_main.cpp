// veltor: the logger on the parallel port of this machine. It takes its settings from the
// dialogue; the command line asks for the help, the version or the set-up check, and says how the
// run is hosted.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "app/Exports.h"
#include "app/Program.h"
#include "app/SetupCheck.h"
#include "app/VeltorOptions.h"
#include "platform/port/HardwarePort.h"
#include "platform/port/PpdevPort.h"
#include "platform/Privilege.h"
#include "platform/RealHost.h"
#include "platform/StandardDescriptors.h"
#include "platform/Unwind.h"
#include "platform/WriteOut.h"

int main(int argc, char** argv) {
  using namespace veltor;
  if (!makeStandardDescriptorsValid()) return exitStatus::hostError;
  const VeltorCommandLine commandLine = parseVeltorOptions(std::vector<std::string>(argv + 1, argv + argc));
  switch (commandLine.action) {
    case VeltorCommandLine::Action::help: return showOnStandardOutput("veltor", veltorHelp());
    case VeltorCommandLine::Action::version: return showOnStandardOutput("veltor", "veltor " VELTOR_VERSION "\n");
    case VeltorCommandLine::Action::error:
      std::fputs(("veltor: " + commandLine.message + "\n" + veltorUsage()).c_str(), stderr);
      return exitStatus::hostError;
    case VeltorCommandLine::Action::check: return runSetupCheck(commandLine.lpt, PortPaths{}, stdout);
    case VeltorCommandLine::Action::run: break;
  }
  Exports exports(commandLine.exports, false);
  if (!exports.problem().empty()) {
    std::fputs(("veltor: " + exports.problem() + "\n").c_str(), stderr);
    return exitStatus::hostError;
  }
  // Root is kept only until the port is had; a run by root itself is told so, once.
  const RootStarter starter = rootStarter(std::getenv("SUDO_UID"), std::getenv("SUDO_GID"));
  if (const std::string note = rootNote(starter, "veltor"); !note.empty()) std::fputs(note.c_str(), stderr);
  auto port = makeHardwarePort([starter] { giveUpRoot(starter); });
  try {
    auto host = makeRealHost(*port, hostSetup(commandLine.run));
    return runProgram(*host, exports.makeSinks(*host), commandLine.run);
  } catch (const FatalError& e) {
    std::fputs(("veltor: " + std::string(e.what()) + "\n").c_str(), stderr);
    return e.status;
  } catch (const std::exception& e) {
    // The host's destructor has given the terminal back by now.
    std::fputs(("veltor: " + std::string(e.what()) + "\n").c_str(), stderr);
    return exitStatus::hostError;
  }
}
