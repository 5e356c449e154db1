#pragma once
// The local clock, read as the logger times its sets.

namespace veltor {

// Seconds since local midnight: hours*3600 + minutes*60 + seconds + hundredths/100, the
// hundredths truncated.
float localTimeOfDay();

// The same reading from a broken-down local time and the nanoseconds of its second.
float timeOfDayFrom(int hours, int minutes, int seconds, long nanoseconds);

}  // namespace veltor
