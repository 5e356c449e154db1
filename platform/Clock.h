#pragma once
// The local clock, read as the logger times its sets.
#include <chrono>
#include <cstdint>

#include "platform/ClockTime.h"

namespace veltor {

// One reading of the local clock.
struct LocalReading {
  float timeOfDay = 0;  // as localTimeOfDay() gives it
  // When the hundredth shown began, on the real-time clock: a sleep measured from it ends at a
  // given hundredth whatever fraction of one the reading was taken in.
  std::chrono::system_clock::time_point hundredthBegan;
};
LocalReading readLocalClock();
// The same at the instant `now` of the real-time clock.
LocalReading localReadingAt(std::chrono::system_clock::time_point now);

// When a sleep of `offset` after `reading` ends: measured from the start of the hundredth the
// reading shows, not from the moment it was taken, so that a wait that sleeps to the first
// hundredth of its due second wakes in it, not up to a hundredth later.
std::chrono::system_clock::time_point sleepDeadline(const LocalReading& reading, std::chrono::nanoseconds offset);

// Seconds since local midnight: hours*3600 + minutes*60 + seconds + hundredths/100, the
// hundredths truncated.
float localTimeOfDay();

// The same reading from a broken-down local time and the nanoseconds of its second.
float timeOfDayFrom(int hours, int minutes, int seconds, long nanoseconds);

// How far local time is ahead of UTC at `utc`, in seconds, as the time zone (TZ) has it then.
int32_t localOffsetAt(std::chrono::system_clock::time_point utc);
// The moment `utc` with that offset.
ClockTime localClockTime(std::chrono::system_clock::time_point utc);

}  // namespace veltor
