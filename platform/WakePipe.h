#pragma once
// The wake-up of a waiting thread, and the timed sleep of the wait between clock readings, for
// the terminal, the window and the host alike.
#include <chrono>

namespace veltor {

// A pipe a waiting thread polls; writing to it is async-signal-safe. It also sleeps the wait
// between clock readings, on the real-time clock the readings come from.
class WakePipe {
 public:
  WakePipe();
  ~WakePipe();
  WakePipe(const WakePipe&) = delete;
  WakePipe& operator=(const WakePipe&) = delete;

  void notify() const;  // async-signal-safe
  void drain() const;
  // Sleeps until the real-time clock reaches `deadline`, the clock is set (a step: NTP, a user),
  // or a notification comes, whichever is first (a signal may end it early too); true when
  // notified. Notifications are drained.
  bool sleepUntil(std::chrono::system_clock::time_point deadline) const;
  int readFd() const { return fds_[0]; }
  int writeFd() const { return fds_[1]; }

 private:
  int fds_[2] = {-1, -1};
  int timer_ = -1;  // a real-time timerfd that also ends when the clock is set
};

}  // namespace veltor
