#pragma once
// The local clock, read as the logger times its sets.
#include <chrono>

namespace veltor {

// One reading of the local clock.
struct LocalReading {
  float timeOfDay = 0;  // as localTimeOfDay() gives it
  // When the hundredth shown began, on the real-time clock: a sleep measured from it ends at a
  // given hundredth whatever fraction of one the reading was taken in.
  std::chrono::system_clock::time_point hundredthBegan;
};
LocalReading readLocalClock();

// Seconds since local midnight: hours*3600 + minutes*60 + seconds + hundredths/100, the
// hundredths truncated.
float localTimeOfDay();

// The same reading from a broken-down local time and the nanoseconds of its second.
float timeOfDayFrom(int hours, int minutes, int seconds, long nanoseconds);

}  // namespace veltor
