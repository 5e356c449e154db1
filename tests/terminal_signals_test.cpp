// Termination requests by signal at the two edges of a run: one that comes before the keys are
// connected still ends the run, before its first line; one that comes while the program is
// already ending, after the terminal has been given back, must not kill it before it exits with
// its own status.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>

#include "app/RunControl.h"
#include "platform/RealHost.h"
#include "platform/terminal/Terminal.h"
#include "run/Run.h"
#include "support/RecordingPort.h"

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

// The real host, with SIGTERM raised after its terminal has taken the signals and before the keys
// are handed to it.
class SignalBeforeKeys : public Host {
 public:
  explicit SignalBeforeKeys(Host& host) : host_(host) {}
  void connectKeys(KeyEvents& keys) override {
    ::raise(SIGTERM);
    host_.connectKeys(keys);
  }
  void terminalWrite(std::string_view text) override { host_.terminalWrite(text); }
  LineInput terminalReadLine() override { return host_.terminalReadLine(); }
  void terminalWaitKey() override { host_.terminalWaitKey(); }
  void startKeyReading() override { host_.startKeyReading(); }
  void terminalStatus(std::string_view line) override { host_.terminalStatus(line); }
  bool showsTerminalStatus() const override { return host_.showsTerminalStatus(); }
  void showScreen(Framebuffer& screen) override { host_.showScreen(screen); }
  float timeOfDay() override { return host_.timeOfDay(); }
  std::chrono::system_clock::time_point wallClock() override { return host_.wallClock(); }
  void pauseAfterReading(std::chrono::nanoseconds offset) override { host_.pauseAfterReading(offset); }
  std::unique_ptr<FileSink> createFile(const std::string& name) override { return host_.createFile(name); }
  PortAccess& port() override { return host_.port(); }
  void hostReport(std::string_view text) override { host_.hostReport(text); }
  void shutdown() override { host_.shutdown(); }

 private:
  Host& host_;
};

TEST(TerminalSignals, ATerminateSignalBeforeTheKeysEndsTheRunBeforeItsFirstLine) {
  EXPECT_EXIT(
      {
        // The dialogue's terminal: input at its end, output to a file looked at afterwards.
        std::FILE* output = std::tmpfile();
        ::dup2(::open("/dev/null", O_RDONLY), STDIN_FILENO);
        ::dup2(::fileno(output), STDOUT_FILENO);
        testing::RecordingPort port;
        std::unique_ptr<Host> real = makeRealHost(port, HostSetup{std::nullopt});
        SignalBeforeKeys host(*real);
        int status = 0;
        {
          veltor::Run run(host);
          status = runLogger(run);
        }
        real.reset();
        const long written = ::lseek(STDOUT_FILENO, 0, SEEK_END);
        std::fprintf(stderr, "status %d, %ld bytes written, %zu port accesses\n", status, written, port.log.size());
        ::_exit(status == 0 && written == 0 && port.log.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "status 0, 0 bytes written, 0 port accesses");
}

}  // namespace
}  // namespace veltor
