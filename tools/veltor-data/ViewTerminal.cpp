#include "tools/veltor-data/ViewTerminal.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>

#include "platform/WakePipe.h"
#include "platform/terminal/Terminal.h"
#include "platform/terminal/TerminalKeys.h"
#include "tools/veltor-data/TerminalPicture.h"

namespace veltor::data {

namespace {

using Clock = std::chrono::steady_clock;

// A lone ESC this long is the Esc key, not the start of another key's sequence.
constexpr auto escapeWait = std::chrono::milliseconds(250);
constexpr size_t fallbackColumns = 80, fallbackRows = 24;  // a terminal that does not say its size

// What the SIGWINCH handler reaches: the write end of the pipe the view's loop polls. Process-wide
// because signals are; one view owns it at a time.
std::atomic<int> resizeFd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void onResize(int) {
  const int savedErrno = errno;
  if (const int fd = resizeFd.load(); fd >= 0) {
    const char byte = 0;
    [[maybe_unused]] ssize_t n = ::write(fd, &byte, 1);  // a full pipe has been told already
  }
  errno = savedErrno;
}

// SIGWINCH noted on `pipe` while it lives.
class ResizeSignal {
 public:
  explicit ResizeSignal(const WakePipe& pipe) {
    resizeFd.store(pipe.writeFd());
    struct sigaction action {};
    action.sa_handler = onResize;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, &saved_);
  }
  ~ResizeSignal() {
    sigaction(SIGWINCH, &saved_, nullptr);
    resizeFd.store(-1);
  }
  ResizeSignal(const ResizeSignal&) = delete;
  ResizeSignal& operator=(const ResizeSignal&) = delete;

 private:
  struct sigaction saved_ {};
};

// The alternate screen, no cursor and xterm's mouse reports while it lives; afterwards the
// terminal's own screen, its cursor and its colours again.
class AlternateScreen {
 public:
  explicit AlternateScreen(Terminal& terminal) : terminal_(terminal) {
    terminal_.write("\x1b[?1049h\x1b[?25l\x1b[?1000h\x1b[?1006h\x1b[2J");
  }
  ~AlternateScreen() { terminal_.write("\x1b[?1006l\x1b[?1000l\x1b[0m\x1b[?25h\x1b[?1049l"); }
  AlternateScreen(const AlternateScreen&) = delete;
  AlternateScreen& operator=(const AlternateScreen&) = delete;

 private:
  Terminal& terminal_;
};

class TerminalViewer {
 public:
  TerminalViewer(const ViewSource& source, ViewState& state, Terminal& terminal, const WakePipe& ended,
                 const WakePipe& resized)
      : source_(source),
        state_(state),
        terminal_(terminal),
        ended_(ended),
        resized_(resized),
        mode_(colourModeFor(std::getenv("TERM"), std::getenv("COLORTERM"), std::getenv("NO_COLOR"))) {}

  void run() {
    redraw(true);
    Clock::time_point lookedAt = Clock::now();
    for (;;) {
      const Clock::time_point now = Clock::now();
      std::optional<Clock::time_point> due;  // the next thing to do without input
      if (source_.follow) due = lookedAt + std::chrono::milliseconds(followPeriodMs);
      if (escapeAt_) due = due ? std::min(*due, *escapeAt_ + escapeWait) : *escapeAt_ + escapeWait;
      const int timeout =
          due ? static_cast<int>(std::max<int64_t>(0, std::chrono::ceil<std::chrono::milliseconds>(*due - now).count()))
              : -1;
      pollfd p[3] = {{STDIN_FILENO, POLLIN, 0}, {ended_.readFd(), POLLIN, 0}, {resized_.readFd(), POLLIN, 0}};
      if (::poll(p, 3, timeout) < 0 && errno != EINTR) return;
      if (p[1].revents != 0) return;  // a request to end
      bool changed = false, resized = false;
      if (p[2].revents != 0) {
        resized_.drain();
        resized = true;
      }
      if (p[0].revents != 0) {
        uint8_t bytes[256];
        const ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
        // The end of input or an error on a terminal: it hung up, nobody is left to see the view.
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return;
        for (ssize_t i = 0; i < n; ++i)
          if (!feed(bytes[i], changed)) return;
      } else if (escapeAt_ && Clock::now() - *escapeAt_ >= escapeWait) {
        return;  // Esc
      }
      if (source_.follow && Clock::now() - lookedAt >= std::chrono::milliseconds(followPeriodMs)) {
        lookedAt = Clock::now();
        changed = followView(source_, state_) || changed;
      }
      if (changed || resized) redraw(resized);
    }
  }

 private:
  // One byte typed; false when it ends the view.
  bool feed(uint8_t byte, bool& changed) {
    const TerminalKeys::Result key = keys_.feed(byte);
    escapeAt_.reset();
    if (byte == 0x1B && keys_.inSequence()) escapeAt_ = Clock::now();
    if (key.kind == TerminalKeys::Kind::character) return character(key.byte, changed);
    if (key.kind == TerminalKeys::Kind::otherKey) changed = sequence(key.sequence) || changed;
    return true;
  }

  bool character(uint8_t byte, bool& changed) {
    switch (byte) {
      case 'q':
      case 0x03:  // Ctrl+C: the terminal is raw, so it comes as a byte
        return false;
      case '+':
      case '=': state_.zoom(wheelZoom, anchor()); break;
      case '-': state_.zoom(1 / wheelZoom, anchor()); break;
      case '0': state_.showWhole(); break;
      case '1':
      case '2':
      case '3':
      case '4': state_.toggle(byte - '0'); break;
      case 'y':
        if (const auto range = shownRange(picture_.dots.columns)) state_.fit(range->first, range->second);
        break;
      case 'Y': state_.unfit(); break;
      case '<': moveCursor(-1); break;
      case '>': moveCursor(1); break;
      case 0x0C: break;  // Ctrl+L: drawn again
      default: return true;
    }
    changed = true;
    return true;
  }

  // A key's escape sequence; true when it changed the view.
  bool sequence(const TerminalKeys::Sequence& s) {
    const uint32_t modifier = s.count >= 2 ? s.numbers[1] : 1;
    const bool shift = modifier >= 2 && ((modifier - 1) & 1) != 0;
    if (s.marked) return mouse(s);
    switch (s.final) {
      case 'D':
      case 'C': {
        const int direction = s.final == 'C' ? 1 : -1;
        if (shift)
          moveCursor(direction);
        else
          state_.pan(direction * arrowPan);
        return true;
      }
      case 'H': state_.showWhole(); return true;
      case '~':
        if (s.numbers[0] == 5) state_.pan(-pagePan);
        if (s.numbers[0] == 6) state_.pan(pagePan);
        if (s.numbers[0] == 1 || s.numbers[0] == 7) state_.showWhole();
        return s.numbers[0] == 1 || (s.numbers[0] >= 5 && s.numbers[0] <= 7);
      default: return false;
    }
  }

  // An SGR mouse report: the wheel zooms around the pointer, a click puts the cursor there.
  bool mouse(const TerminalKeys::Sequence& s) {
    if (s.final != 'M' || s.count < 3 || picture_.width == 0) return false;
    const uint32_t button = s.numbers[0];
    // Columns count from 1.
    const auto column = static_cast<int64_t>(s.numbers[1]) - 1 - static_cast<int64_t>(picture_.left);
    const bool inside = column >= 0 && column < static_cast<int64_t>(picture_.width);
    if ((button & 64) != 0) {
      const double at = inside ? (static_cast<double>(column) + 0.5) / static_cast<double>(picture_.width) : 0.5;
      state_.zoom((button & 1) != 0 ? 1 / wheelZoom : wheelZoom, at);
      return true;
    }
    if ((button & 3) == 0 && inside) {
      cursor_ = static_cast<size_t>(column);
      return true;
    }
    return false;
  }

  void moveCursor(int by) {
    if (picture_.width == 0) return;
    if (!cursor_) {
      cursor_ = picture_.width / 2;
      return;
    }
    const auto at = static_cast<int64_t>(*cursor_) + by;
    cursor_ = static_cast<size_t>(std::clamp<int64_t>(at, 0, static_cast<int64_t>(picture_.width) - 1));
  }

  // Where a zoom holds still: the cursor's instant, or the middle.
  double anchor() const {
    if (!cursor_ || picture_.width == 0) return 0.5;
    return (static_cast<double>(*cursor_) + 0.5) / static_cast<double>(picture_.width);
  }

  void redraw(bool wholeScreen) {
    winsize size{};
    const bool known = ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0;
    const size_t columns = known ? size.ws_col : fallbackColumns, rows = known ? size.ws_row : fallbackRows;
    picture_ = terminalPicture(state_, source_.pyramid, source_.descriptor(), columns, rows, source_.input.title(),
                               source_.clock, cursor_);
    // The cursor stays within a picture made narrower.
    if (cursor_ && picture_.width > 0 && *cursor_ >= picture_.width) {
      cursor_ = picture_.width - 1;
      picture_ = terminalPicture(state_, source_.pyramid, source_.descriptor(), columns, rows, source_.input.title(),
                                 source_.clock, cursor_);
    }
    terminal_.write((wholeScreen ? "\x1b[0m\x1b[2J" : "") + picture_.frame.bytes(mode_));
  }

  const ViewSource& source_;
  ViewState& state_;
  Terminal& terminal_;
  const WakePipe& ended_;
  const WakePipe& resized_;
  ColourMode mode_;
  TerminalKeys keys_;
  TerminalPicture picture_{TerminalFrame(0, 0), {}, {}, 0, 0};
  std::optional<size_t> cursor_;               // the cursor's cell column in the picture, when shown
  std::optional<Clock::time_point> escapeAt_;  // when a lone ESC came, until the next byte
};

}  // namespace

bool terminalAvailable() { return ::isatty(STDIN_FILENO) == 1 && ::isatty(STDOUT_FILENO) == 1; }

void runViewTerminal(const ViewSource& source, ViewState& state) {
  const WakePipe ended, resized;
  // Raw keys, SIGINT, SIGTERM, SIGHUP and SIGQUIT as requests to end on `ended`, the last resort
  // for any other fatal signal; its end gives the terminal's mode back.
  Terminal terminal(STDIN_FILENO, STDOUT_FILENO, ended);
  const ResizeSignal resize(resized);
  const AlternateScreen screen(terminal);
  TerminalViewer(source, state, terminal, ended, resized).run();
}

}  // namespace veltor::data
