#include "platform/RealHost.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/Clock.h"
#include "platform/PosixFile.h"

namespace veltor {

namespace {

void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // the terminal is gone; nothing is left to tell
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
}

// First cut: line input from stdin, echoed; no window yet.
class RealHost : public Host {
 public:
  explicit RealHost(PortAccess& port) : port_(port) {}

  void connectKeys(KeyEvents& keys) override { keys_ = &keys; }
  void terminalWrite(std::string_view text) override { writeAll(STDOUT_FILENO, text); }
  LineInput terminalReadLine() override {
    LineInput input;
    for (;;) {
      char c;
      ssize_t n = ::read(STDIN_FILENO, &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return {LineInput::Kind::endOfInput, input.text};
      if (c == '\n') break;
      input.text += c;
    }
    if (!input.text.empty() && input.text.back() == '\r') input.text.pop_back();
    terminalWrite(input.text + "\n");
    return input;
  }
  void terminalWaitKey() override {
    char c;
    while (::read(STDIN_FILENO, &c, 1) < 0 && errno == EINTR) {
    }
  }
  void startKeyReading() override {}
  void showScreen(Framebuffer&) override {}
  float timeOfDay() override { return localTimeOfDay(); }
  std::unique_ptr<FileSink> createFile(const std::string& name) override { return createPosixFile(name); }
  PortAccess& port() override { return port_; }
  void hostReport(std::string_view text) override { writeAll(STDERR_FILENO, text); }
  void shutdown() override {}

 private:
  PortAccess& port_;
  KeyEvents* keys_ = nullptr;
};

}  // namespace

std::unique_ptr<Host> makeRealHost(PortAccess& port) { return std::make_unique<RealHost>(port); }

}  // namespace veltor
