#include "platform/terminal/Terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <iterator>

#include "platform/LastResort.h"
#include "platform/terminal/StatusLineFit.h"

namespace veltor {

namespace {

// What the signal handlers reach. It is process-wide because signals are; one terminal owns it
// at a time.
struct SignalState {
  std::atomic<KeyEvents*> keys{nullptr};
  std::atomic<int> wakeFd{-1};
  volatile sig_atomic_t interrupt = 0;  // SIGINT since the current answer began
  volatile sig_atomic_t terminate = 0;  // SIGTERM or SIGHUP during the run
};
SignalState signalState;
static_assert(std::atomic<KeyEvents*>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

extern "C" void onSignal(int number) {
  int savedErrno = errno;
  if (number == SIGINT) {
    signalState.interrupt = 1;
  } else if (number == SIGUSR1) {
    if (KeyEvents* keys = signalState.keys.load()) keys->pressBySignal(FunctionKey::F2);
  } else {
    signalState.terminate = 1;
    if (KeyEvents* keys = signalState.keys.load()) keys->requestTerminate();
  }
  int fd = signalState.wakeFd.load();
  if (fd >= 0) {
    char byte = 0;
    [[maybe_unused]] ssize_t n = ::write(fd, &byte, 1);
  }
  errno = savedErrno;
}

// SIGQUIT asks for the end as SIGTERM does: its default would end the run with nothing closed.
constexpr int handledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

}  // namespace

Terminal::Terminal(int inputFd, int outputFd, const WakePipe& wake, bool restartOnSignal)
    : in_(inputFd), out_(outputFd), wake_(wake) {
  isTerminal_ = isatty(in_) == 1 && tcgetattr(in_, &saved_) == 0;
  outputIsTerminal_ = isatty(out_) == 1;
  const char* type = std::getenv("TERM");
  dumb_ = type != nullptr && std::string_view(type) == "dumb";
  signalState.interrupt = 0;
  signalState.terminate = 0;
  signalState.wakeFd.store(wake_.writeFd());
  lastResort::install();
  // A write to a closed pipe is an error like any other, not the end of the process.
  ::signal(SIGPIPE, SIG_IGN);
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a blocking call that a terminate request interrupts must not start waiting again.
  action.sa_flags = 0;
  for (int number : handledSignals) {
    // A hang-up ignored by whoever started the logger (nohup) is meant to leave it running.
    struct sigaction found {};
    if (number == SIGHUP && sigaction(number, nullptr, &found) == 0 && found.sa_handler == SIG_IGN) continue;
    sigaction(number, &action, nullptr);
  }
  if (restartOnSignal) sigaction(SIGUSR1, &action, nullptr);
  // From the start, so that keys typed ahead of the first question are not echoed twice.
  enterRawMode();
}

Terminal::~Terminal() { restore(); }

void Terminal::connectKeys(KeyEvents& keys) {
  keys_ = &keys;
  signalState.keys.store(&keys);
  if (signalState.terminate) keys.requestTerminate();  // a signal that came before the keys
}

void Terminal::write(std::string_view text) {
  if (statusShown_) {
    statusShown_ = false;
    write("\n");
  }
  while (!text.empty()) {
    ssize_t n = ::write(out_, text.data(), text.size());
    if (n < 0) {
      // A terminate request ends a write that a full pipe holds up.
      if (errno == EINTR && !signalState.terminate) continue;
      if (errno == EAGAIN) {
        pollfd p{out_, POLLOUT, 0};
        ::poll(&p, 1, -1);
        continue;
      }
      return;  // the terminal is gone: nobody is left to read it
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
}

void Terminal::writeStatus(std::string_view text) {
  if (!outputIsTerminal_) return;
  winsize size{};
  // A width of 0 is a terminal that does not say.
  const size_t columns = ::ioctl(out_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
  const FittedStatus fitted = fitStatusLine(text, columns);
  status_ = "\r" + fitted.text;
  if (dumb_) {
    // No escape sequences: blanks over what a longer line left.
    if (fitted.columns < statusColumns_) status_ += std::string(statusColumns_ - fitted.columns, ' ');
  } else {
    status_ += "\x1b[K";  // erases what a longer line left
  }
  statusColumns_ = fitted.columns;
  statusShown_ = false;
  write(status_);
  statusShown_ = true;
}

void Terminal::hideStatus() {
  if (!statusShown_) return;
  statusShown_ = false;
  statusHidden_ = true;
  write(dumb_ ? "\r" + std::string(statusColumns_, ' ') + "\r" : std::string("\r\x1b[K"));
}

void Terminal::showStatus() {
  if (!statusHidden_) return;
  statusHidden_ = false;
  write(status_);
  statusShown_ = true;
}

void Terminal::enterRawMode() {
  if (!isTerminal_ || raw_) return;
  termios raw = saved_;
  // Keys one by one, no echo and no signals from the keyboard; output processing stays, so a
  // line end still returns the carriage.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP | BRKINT);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(in_, TCSANOW, &raw) == 0) {
    raw_ = true;
    lastResort::guardTerminal(in_, saved_, raw);
  }
}

Terminal::Read Terminal::nextByte(int wakeFd, uint8_t& byte) {
  if (bufferAt_ < buffer_.size()) {
    byte = static_cast<uint8_t>(buffer_[bufferAt_++]);
    return Read::byte;
  }
  if (inputEnded_) return Read::end;
  buffer_.clear();
  bufferAt_ = 0;
  pollfd p[2] = {{in_, POLLIN, 0}, {wakeFd, POLLIN, 0}};
  if (::poll(p, 2, -1) < 0) return Read::woken;
  if (p[1].revents != 0) {
    if (wakeFd == wake_.readFd()) wake_.drain();
    return Read::woken;
  }
  if (p[0].revents == 0) return Read::woken;
  char chunk[4096];
  ssize_t n = ::read(in_, chunk, sizeof chunk);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return Read::woken;
  if (n <= 0) {
    // A read error (a hung-up terminal) is an end of input like any other.
    inputEnded_ = true;
    return Read::end;
  }
  buffer_.assign(chunk, static_cast<size_t>(n));
  byte = static_cast<uint8_t>(buffer_[bufferAt_++]);
  return Read::byte;
}

LineInput Terminal::readLine() {
  signalState.interrupt = 0;  // Ctrl+C counts only while an answer is entered
  return isTerminal_ ? readRawLine() : readPipedLine();
}

LineInput Terminal::readRawLine() {
  enterRawMode();
  LineInput input;
  for (;;) {
    if (signalState.terminate) return {LineInput::Kind::terminate, input.text};
    if (signalState.interrupt) return {LineInput::Kind::interrupted, input.text};
    uint8_t byte = 0;
    Read r = nextByte(wake_.readFd(), byte);
    if (r == Read::woken) continue;
    if (r == Read::end) return {LineInput::Kind::endOfInput, input.text};
    bool skip = afterCarriageReturn_ && byte == '\n';
    afterCarriageReturn_ = false;
    if (skip) continue;
    TerminalKeys::Result key = decoder_.feed(byte);
    if (key.kind != TerminalKeys::Kind::character) continue;
    switch (byte) {
      case 0x03:  // Ctrl+C
        return {LineInput::Kind::interrupted, input.text};
      case '\r': afterCarriageReturn_ = true; [[fallthrough]];
      case '\n': write("\n"); return input;
      case 0x7F:
      case 0x08:
        if (!input.text.empty()) {
          // One character goes, all the bytes of it.
          while (input.text.size() > 1 && (static_cast<uint8_t>(input.text.back()) & 0xC0) == 0x80) {
            input.text.pop_back();
          }
          input.text.pop_back();
          write("\b \b");
        }
        break;
      default:
        if (byte < 0x20 && byte != '\t') break;  // other control keys insert nothing; a tab is typed text
        input.text += static_cast<char>(byte);
        write(std::string_view(reinterpret_cast<const char*>(&byte), 1));
    }
  }
}

LineInput Terminal::readPipedLine() {
  LineInput input;
  for (;;) {
    if (signalState.terminate) return {LineInput::Kind::terminate, input.text};
    if (signalState.interrupt) {
      write(input.text);  // what was typed so far, as the screen would show it
      return {LineInput::Kind::interrupted, input.text};
    }
    uint8_t byte = 0;
    Read r = nextByte(wake_.readFd(), byte);
    if (r == Read::woken) continue;
    if (r == Read::end) {
      decoder_.reset();
      if (input.text.empty()) return {LineInput::Kind::endOfInput, ""};
      break;  // a last line without its line end is still an answer
    }
    TerminalKeys::Result key = decoder_.feed(byte);
    if (key.kind != TerminalKeys::Kind::character) continue;
    if (byte == '\n') break;
    input.text += static_cast<char>(byte);
  }
  if (!input.text.empty() && input.text.back() == '\r') input.text.pop_back();
  write(input.text + "\n");
  return input;
}

void Terminal::waitKey() {
  enterRawMode();
  for (;;) {
    if (signalState.terminate) return;
    uint8_t byte = 0;
    if (nextByte(wake_.readFd(), byte) != Read::woken) return;
  }
}

void Terminal::startKeyReading() {
  enterRawMode();
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, nullptr);
  signalState.interrupt = 0;
  if (!keyReader_.joinable()) keyReader_ = std::thread([this] { readKeys(); });
}

void Terminal::readKeys() {
  for (;;) {
    uint8_t byte = 0;
    Read r = nextByte(stop_.readFd(), byte);
    if (r == Read::end) return;  // nothing more will come: the window's keys still work
    if (r == Read::woken) {
      if (stopping_.load()) return;
      continue;
    }
    TerminalKeys::Result key = decoder_.feed(byte);
    if (keys_ == nullptr) continue;
    if (key.kind == TerminalKeys::Kind::f1) keys_->press(FunctionKey::F1);
    if (key.kind == TerminalKeys::Kind::f2) keys_->press(FunctionKey::F2);
    if (key.kind == TerminalKeys::Kind::f1 || key.kind == TerminalKeys::Kind::f2) wake_.notify();
  }
}

void Terminal::restore() {
  if (restored_) return;
  restored_ = true;
  if (statusShown_) {
    statusShown_ = false;
    write("\n");
  }
  if (keyReader_.joinable()) {
    stopping_.store(true);
    stop_.notify();
    keyReader_.join();
  }
  if (raw_) {
    lastResort::releaseTerminal();
    tcsetattr(in_, TCSANOW, &saved_);
    raw_ = false;
  }
  // The handlers stay until the process ends: a second request during the end (`timeout` sends
  // one to the whole process group) must not kill the program before its status is out. With no
  // keys and no wake-up pipe left they only note it.
  signalState.keys.store(nullptr);
  signalState.wakeFd.store(-1);
}

}  // namespace veltor
