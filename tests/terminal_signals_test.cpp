// Termination requests by signal at the two edges of a run: one that comes before the keys are
// connected is not lost; one that comes while the program is already ending, after the terminal
// has been given back, must not kill it before it exits with its own status.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "platform/KeyEvents.h"
#include "platform/Unwind.h"
#include "platform/terminal/Terminal.h"

namespace veltor {
namespace {

TEST(TerminalSignals, ARequestDuringTheEndLeavesTheStatusAlone) {
  for (int number : {SIGTERM, SIGHUP, SIGQUIT}) {
    EXPECT_EXIT(
        {
          const int devNull = ::open("/dev/null", O_RDWR);
          WakePipe wake;
          Terminal terminal(devNull, devNull, wake);
          terminal.restore();
          ::raise(number);
          ::_exit(7);
        },
        ::testing::ExitedWithCode(7), "")
        << "signal " << number;
  }
}

// A SIGTERM that comes once the terminal has taken the signals and before the keys are handed to
// it is a terminate request the keys have as soon as they are connected: the run's first event
// point ends it.
TEST(TerminalSignals, ATerminateSignalBeforeTheKeysAreConnectedIsNotLost) {
  EXPECT_EXIT(
      {
        const int devNull = ::open("/dev/null", O_RDWR);
        WakePipe wake;
        Terminal terminal(devNull, devNull, wake);
        ::raise(SIGTERM);
        KeyEvents keys;
        bool entered = false;
        keys.setTerminateHandler([&entered] { entered = true; });
        terminal.connectKeys(keys);
        try {
          keys.serviceKeyEvents();
        } catch (EnterHandler& e) {
          e.handler();
        }
        terminal.restore();
        ::_exit(entered ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace veltor
