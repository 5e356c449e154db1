// The status line's bytes on a real pseudo-terminal: cut one column short of the width, and a
// byte that would move the cursor or change the terminal (a file name may hold one) shown as '?'.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/terminal/Terminal.h"

namespace veltor {
namespace {

// What the terminal receives for status lines written one after the other, `columns` wide.
std::string statusBytes(const std::vector<std::string>& texts, unsigned short columns) {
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
    for (const std::string& text : texts) terminal.writeStatus(text);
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
      {"00:00:01", 2, "0"},
      {"00:00:01", 1, ""},
      {"00:00:01", 0, "00:00:01"},  // a terminal that does not tell its width
      // Double width: 日本 takes four columns, and one cut in half is left out.
      {"01 \u65e5\u672c.dat", 8, "01 \u65e5\u672c"},
      {"01 \u65e5\u672c.dat", 7, "01 \u65e5"},
      // A combining acute stays with its e; a C1 control (CSI), a stray byte and a cut sequence are '?'.
      {"e\u0301 \u009b2J \xff \xe6\x97", 80, "e\u0301 ?2J ? ??"},
  };
  for (const Case& c : cases) {
    const std::string received = statusBytes({c.text}, c.columns);
    EXPECT_NE(received.find("\r" + c.shown + "\x1b[K"), std::string::npos) << c.shown << " in\n" << received;
    EXPECT_EQ(received.find("\x1b[2J"), std::string::npos);
  }
}

// A dumb terminal knows no escape sequences: only the text, and blanks over a longer line's rest.
TEST(StatusLineBytes, DumbTerminalGetsTheTextAlone) {
  const char* saved = std::getenv("TERM");
  const std::string before = saved ? saved : "";
  ::setenv("TERM", "dumb", 1);
  const std::string received = statusBytes({"00:00:01  run.dat: 9 records", "00:00:02  a.dat"}, 80);
  if (saved) {
    ::setenv("TERM", before.c_str(), 1);
  } else {
    ::unsetenv("TERM");
  }
  EXPECT_EQ(received.find('\x1b'), std::string::npos) << received;
  EXPECT_EQ(received.rfind("\r00:00:01  run.dat: 9 records\r00:00:02  a.dat" + std::string(13, ' '), 0), 0u)
      << received;
}

}  // namespace
}  // namespace veltor
