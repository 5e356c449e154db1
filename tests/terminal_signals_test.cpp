// A termination request that comes while the program is already ending, after the terminal has
// been given back, must not kill it before it exits with its own status.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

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

}  // namespace
}  // namespace veltor
