// The status line's bytes on a real pseudo-terminal: cut one column short of the width, and a
// byte that would move the cursor or change the terminal (a file name may hold one) shown as '?'.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>

#include "platform/terminal/Terminal.h"

namespace veltor {
namespace {

// What the terminal receives for one status line, `columns` wide.
std::string statusBytes(const std::string& text, unsigned short columns) {
  int master = -1, slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    ADD_FAILURE() << "no pseudo-terminal";
    return {};
  }
  winsize size{};
  size.ws_row = 24;
  size.ws_col = columns;
  ::ioctl(master, TIOCSWINSZ, &size);
  {
    WakePipe wake;
    Terminal terminal(slave, slave, wake);
    terminal.writeStatus(text);
    terminal.restore();
  }
  std::string received;
  char buffer[4096];
  pollfd ready{master, POLLIN, 0};
  while (::poll(&ready, 1, 200) > 0) {
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    received.append(buffer, static_cast<size_t>(n));
  }
  ::close(slave);
  ::close(master);
  return received;
}

TEST(StatusLineBytes, CutToTheWidthWithNothingThatMovesTheCursor) {
  struct Case {
    std::string text;
    unsigned short columns;
    std::string shown;  // between the carriage return and the erase to the line's end
  };
  const Case cases[] = {
      {"00:00:01  run.dat: 1 record", 80, "00:00:01  run.dat: 1 record"},
      {"00:00:01  run.dat: 1 record", 20, "00:00:01  run.dat: "},
      {"00:00:01  a\x1b[2Jb\x07\x7f\n.dat", 80, "00:00:01  a?[2Jb???.dat"},
  };
  for (const Case& c : cases) {
    const std::string received = statusBytes(c.text, c.columns);
    EXPECT_NE(received.find("\r" + c.shown + "\x1b[K"), std::string::npos) << c.shown << " in\n" << received;
    EXPECT_EQ(received.find("\x1b[2J"), std::string::npos);
  }
}

}  // namespace
}  // namespace veltor
