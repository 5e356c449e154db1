#include "platform/LastResort.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace veltor::lastResort {

namespace {

// What the handlers reach: process-wide because signals are. Each part is complete before its
// flag is set and the flag is cleared before the part changes.
struct Guarded {
  std::atomic<ZeroLines> zero{nullptr};
  std::atomic<int> portHandle{-1};
  std::atomic<int> terminalFd{-1};
  termios found{};
  termios running{};
};
Guarded guarded;
static_assert(std::atomic<ZeroLines>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

void giveBack() {
  if (ZeroLines zero = guarded.zero.load()) zero(guarded.portHandle.load());
  const int fd = guarded.terminalFd.load();
  if (fd >= 0) tcsetattr(fd, TCSANOW, &guarded.found);
}

extern "C" void onFatalSignal(int number) {
  giveBack();
  // Installed with SA_RESETHAND and SA_NODEFER: the default action is back and the signal is not
  // blocked, so raising it again ends the process as the signal would have.
  raise(number);
}

extern "C" void onContinue(int) {
  const int savedErrno = errno;
  const int fd = guarded.terminalFd.load();
  // Only in the foreground: a background process changing the mode would be stopped again.
  if (fd >= 0 && tcgetpgrp(fd) == getpgrp()) tcsetattr(fd, TCSANOW, &guarded.running);
  errno = savedErrno;
}

bool endsTheProcess(int number) {
  switch (number) {
    case SIGHUP:
    case SIGINT:
    case SIGQUIT:
    case SIGILL:
    case SIGTRAP:
    case SIGABRT:
    case SIGBUS:
    case SIGFPE:
    case SIGUSR1:
    case SIGSEGV:
    case SIGUSR2:
    case SIGPIPE:
    case SIGALRM:
    case SIGTERM:
    case SIGSTKFLT:
    case SIGXCPU:
    case SIGXFSZ:
    case SIGVTALRM:
    case SIGPROF:
    case SIGIO:
    case SIGPWR:
    case SIGSYS: return true;
    default: return number >= SIGRTMIN && number <= SIGRTMAX;
  }
}

}  // namespace

void install() {
  struct sigaction fatal {};
  fatal.sa_handler = onFatalSignal;
  sigemptyset(&fatal.sa_mask);
  fatal.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (int number = 1; number <= SIGRTMAX; ++number) {
    if (!endsTheProcess(number)) continue;
    struct sigaction found {};
    if (sigaction(number, nullptr, &found) != 0) continue;
    if ((found.sa_flags & SA_SIGINFO) == 0 && found.sa_handler == SIG_DFL) sigaction(number, &fatal, nullptr);
  }
  struct sigaction continued {};
  continued.sa_handler = onContinue;
  sigemptyset(&continued.sa_mask);
  continued.sa_flags = 0;
  sigaction(SIGCONT, &continued, nullptr);
}

void guardPort(ZeroLines zero, int handle) {
  guarded.zero.store(nullptr);
  guarded.portHandle.store(handle);
  guarded.zero.store(zero);
}

void releasePort() { guarded.zero.store(nullptr); }

void guardTerminal(int fd, const termios& found, const termios& running) {
  guarded.terminalFd.store(-1);
  guarded.found = found;
  guarded.running = running;
  guarded.terminalFd.store(fd);
}

void releaseTerminal() { guarded.terminalFd.store(-1); }

}  // namespace veltor::lastResort
