#include "platform/RealHost.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/Clock.h"
#include "platform/PosixFile.h"
#include "platform/WakePipe.h"
#include "platform/terminal/Terminal.h"
#include "platform/screen/Window.h"

namespace veltor {

namespace {

void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // stderr is gone; nothing is left to tell
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
}

class RealHost : public Host {
 public:
  // The window comes first: without a display the program stops before the terminal is touched.
  RealHost(PortAccess& port, HostSetup setup)
      : port_(port),
        files_(setup.files ? setup.files : &ownFiles_),
        window_(setup.window ? std::make_unique<Window>(wake_, std::move(*setup.window)) : nullptr),
        terminal_(STDIN_FILENO, STDOUT_FILENO, wake_, setup.restartOnSignal) {}
  ~RealHost() override { RealHost::shutdown(); }

  void connectKeys(KeyEvents& keys) override {
    terminal_.connectKeys(keys);
    if (window_) window_->connectKeys(keys);
  }
  void terminalWrite(std::string_view text) override { terminal_.write(text); }
  LineInput terminalReadLine() override { return terminal_.readLine(); }
  void terminalWaitKey() override { terminal_.waitKey(); }
  void startKeyReading() override { terminal_.startKeyReading(); }
  void terminalStatus(std::string_view line) override { terminal_.writeStatus(line); }
  bool showsTerminalStatus() const override { return terminal_.outputIsTerminal(); }
  void showScreen(Framebuffer& screen) override {
    if (window_) window_->show(screen);
  }
  float timeOfDay() override {
    lastReading_ = readLocalClock();
    return lastReading_.timeOfDay;
  }
  std::chrono::system_clock::time_point wallClock() override { return std::chrono::system_clock::now(); }
  void pauseAfterReading(std::chrono::nanoseconds offset) override {
    if (window_) window_->pictureSettles();
    // A key press, a closed window, a signal or the clock being set ends the sleep at once.
    wake_.sleepUntil(sleepDeadline(lastReading_, offset));
  }
  std::unique_ptr<FileSink> createFile(const std::string& name) override { return createPosixFile(name, files_); }
  std::unique_ptr<FileSink> createFileBeside(const std::string& name, const std::string& role) override {
    return createPosixFileBeside(name, files_, role);
  }
  void keepBackup(const std::string& name, const BackupPolicy& policy) override { veltor::keepBackup(name, policy); }
  PortAccess& port() override { return port_; }
  void hostReport(std::string_view text) override {
    // On a shared terminal the report gets a line of its own, and the status line comes back below it.
    terminal_.hideStatus();
    writeAll(STDERR_FILENO, text);
    terminal_.showStatus();
  }
  void shutdown() override {
    if (window_) window_->close();
    terminal_.restore();
  }
  std::string endingFault() const override {
    return window_ && window_->lost() ? "the display connection was lost" : "";
  }

 private:
  PortAccess& port_;
  LoggerFiles ownFiles_;      // where the program did not bring the run's files
  LoggerFiles* files_;        // the run's files: the data file among them
  LocalReading lastReading_;  // the last clock reading
  WakePipe wake_;
  std::unique_ptr<Window> window_;  // none without a window
  Terminal terminal_;
};

}  // namespace

std::unique_ptr<Host> makeRealHost(PortAccess& port, HostSetup setup) {
  return std::make_unique<RealHost>(port, std::move(setup));
}

}  // namespace veltor
