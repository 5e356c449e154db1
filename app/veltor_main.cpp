// veltor: the logger on the parallel port of this machine. It takes no arguments.
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "app/Program.h"
#include "platform/port/HardwarePort.h"
#include "platform/RealHost.h"
#include "platform/Unwind.h"

int main(int argc, char** argv) {
  using namespace veltor;
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::fputs("veltor " VELTOR_VERSION "\n", stdout);
    return exitStatus::ok;
  }
  if (argc > 1) {
    std::fputs("usage: veltor (no arguments; the logger asks its questions on the terminal)\n", stderr);
    return exitStatus::hostError;
  }
  auto port = makeHardwarePort();
  try {
    auto host = makeRealHost(*port);
    return runProgram(*host);
  } catch (const FatalError& e) {
    std::fputs(("veltor: " + std::string(e.what()) + "\n").c_str(), stderr);
    return e.status;
  } catch (const std::exception& e) {
    // The host's destructor has given the terminal back by now.
    std::fputs(("veltor: " + std::string(e.what()) + "\n").c_str(), stderr);
    return exitStatus::hostError;
  }
}
