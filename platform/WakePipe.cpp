/*
 * Ends a thread's wait by a byte in a pipe or by a real-time timer, whichever is ready first. The
 * byte stays until drained, so a notification sent before the sleep begins still ends it at once.
 */
#include "platform/WakePipe.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace veltor {

WakePipe::WakePipe() {
  if (pipe2(fds_, O_NONBLOCK | O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
  timer_ = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
  if (timer_ < 0) {
    // Saved because close may change errno; the pipe is closed by hand since a throwing
    // constructor runs no destructor.
    int error = errno;
    ::close(fds_[0]);
    ::close(fds_[1]);
    throw std::system_error(error, std::generic_category(), "timerfd");
  }
}

WakePipe::~WakePipe() {
  ::close(fds_[0]);
  ::close(fds_[1]);
  ::close(timer_);
}

void WakePipe::notify() const {
  char byte = 0;
  [[maybe_unused]] ssize_t n = ::write(fds_[1], &byte, 1);  // a full pipe is awake already
}

void WakePipe::drain() const {
  char bytes[64];
  // The read end is non-blocking, so the loop stops once the pipe is empty; several notifications
  // become one.
  while (::read(fds_[0], bytes, sizeof bytes) > 0) {
  }
}

bool WakePipe::sleepUntil(std::chrono::system_clock::time_point deadline) const {
  const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch());
  const auto seconds = std::chrono::floor<std::chrono::seconds>(since);
  itimerspec when{};
  when.it_value = {static_cast<time_t>(seconds.count()), static_cast<long>((since - seconds).count())};
  // An all-zero time would disarm the timer, and the ppoll below, having no timeout, could wait
  // for ever.
  if (when.it_value.tv_sec < 0 || (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0)) return false;
  // A deadline passed already fires at once; a clock set while armed ends the sleep with ECANCELED.
  if (timerfd_settime(timer_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &when, nullptr) != 0) return false;
  pollfd p[2] = {{fds_[0], POLLIN, 0}, {timer_, POLLIN, 0}};
  const int ready = ::ppoll(p, 2, nullptr, nullptr);
  uint64_t expirations = 0;
  if (p[1].revents != 0) [[maybe_unused]]
    ssize_t n = ::read(timer_, &expirations, sizeof expirations);
  const itimerspec off{};
  timerfd_settime(timer_, 0, &off, nullptr);
  // When both are ready, the notification wins over the timer.
  if (ready <= 0 || p[0].revents == 0) return false;
  drain();
  return true;
}

}  // namespace veltor
