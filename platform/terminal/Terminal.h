#pragma once
// The terminal the program starts in: output on stdout, answers and later the function keys on
// stdin, and the signals that reach a console program (Ctrl+C, SIGTERM, SIGHUP).
//
// One input buffer serves the answers of the dialogue and the key reader that follows, so bytes
// that arrive on a pipe after the last answer are not lost.
#include <signal.h>
#include <termios.h>

#include <atomic>
#include <string>
#include <string_view>
#include <thread>

#include "platform/KeyEvents.h"
#include "platform/WakePipe.h"
#include "platform/terminal/LineInput.h"
#include "platform/terminal/TerminalKeys.h"

namespace veltor {

class Terminal {
 public:
  // Takes over SIGINT, SIGTERM, SIGHUP and SIGQUIT for the run (`wake` is notified by them), and
  // SIGUSR1 as a press of F2 with `restartOnSignal`; ignores SIGPIPE, and puts the last resort in
  // place for every other fatal signal.
  Terminal(int inputFd, int outputFd, const WakePipe& wake, bool restartOnSignal = false);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Terminate requests go to `keys` from now on.
  void connectKeys(KeyEvents& keys);

  // Text at the cursor; a status line on show is ended first and stays above it.
  void write(std::string_view text);
  // The status line, rewritten in place and cut to the terminal's width (fitStatusLine); nothing
  // when the output is not a terminal, and no escape sequence for a terminal of type dumb.
  void writeStatus(std::string_view text);
  bool outputIsTerminal() const { return outputIsTerminal_; }
  // Around a report on stderr: the status line is wiped, then drawn again below the report.
  void hideStatus();
  void showStatus();
  // One answer: raw with its own echo on a terminal, a line echoed whole from a pipe.
  LineInput readLine();
  // One key on a terminal, one byte (or the end) from a pipe.
  void waitKey();
  // The dialogue is over: no echo, Ctrl+C ignored, F1 and F2 pressed on `keys` from a thread.
  void startKeyReading();
  // Stops the key reader and gives the terminal back as it was found, a status line left standing
  // as the last; may be called twice.
  void restore();

 private:
  enum class Read { byte, end, woken };

  Read nextByte(int wakeFd, uint8_t& byte);
  LineInput readRawLine();
  LineInput readPipedLine();
  void enterRawMode();
  void readKeys();

  int in_;
  int out_;
  const WakePipe& wake_;
  bool isTerminal_ = false;
  bool outputIsTerminal_ = false;
  std::string status_;         // the status line as last drawn, cursor movements included
  bool statusShown_ = false;   // it is the line the cursor is on
  bool statusHidden_ = false;  // wiped for a report, to be drawn again
  size_t statusColumns_ = 0;   // the columns its text takes
  bool dumb_ = false;          // TERM=dumb: a terminal that knows no escape sequences
  bool raw_ = false;
  termios saved_{};
  std::string buffer_;   // bytes read from stdin and not used yet
  size_t bufferAt_ = 0;  // the first unused byte of `buffer_`
  bool inputEnded_ = false;
  bool afterCarriageReturn_ = false;  // a line feed right after an Enter of CR is part of it
  TerminalKeys decoder_;
  KeyEvents* keys_ = nullptr;
  WakePipe stop_;  // ends the key reader
  std::thread keyReader_;
  std::atomic<bool> stopping_{false};
  bool restored_ = false;
};

}  // namespace veltor
