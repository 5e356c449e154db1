/*
 * Reads the kernel's coarse monotonic clock, which advances by ticks, as a steady_clock time
 * point.
 */
#include "platform/screen/PictureNotice.h"

#include <ctime>

namespace veltor {

PictureNotice::Clock::time_point PictureNotice::coarseNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return Clock::time_point(std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
}

}  // namespace veltor
