#pragma once
// The wait for the next set, as rules on clock readings: when a reading has reached the due time,
// and how long after a reading the first one that can reach it comes, so that the wait sleeps
// between readings instead of polling.
#include <chrono>
#include <cstdint>

namespace veltor {

inline constexpr int64_t secondsPerDay = 86400;
// The longest sleep between two readings. A real host also ends a sleep when its clock is set, so
// a step is seen at once; other changes of the time of day (summer time, another time zone) are
// seen within this. It is a second and a hundredth so that a set on time takes one sleep: an odd
// due second is reached 1.01 s after the even one before it (a half rounds to even).
inline constexpr std::chrono::milliseconds longestSleep{1010};

// A due time as a time of day (intervals below a day).
struct DueTime {
  int64_t nextSetTime = 0;  // 0 to 86399 for intervals of 1 to 86399 seconds
  bool wrapped = false;     // a day was subtracted: the due time lies past midnight
  int32_t reference = 0;    // the reading it was counted from
};

// A clock reading in whole seconds: the time of day rounded to the nearest second, halves to even.
int32_t roundedReading(float timeOfDay);

// The design's comparison across midnight.
bool reachedDue(const DueTime& due, int32_t reading);

// The midnights passed from the reading `previous` to `reading`, the wall clock having moved by
// `wallStep` between them. A clock that runs as a clock does passes one when it falls by more than
// half a day (a clock set back an hour passes none); a step forward of half a day or more (a
// suspended machine, a clock set ahead) passes every one the wall clock went through, which the
// time of day alone cannot show.
int64_t midnightsBetween(int32_t previous, int32_t reading, std::chrono::system_clock::duration wallStep);

// How long after the start of the hundredth shown by `timeOfDay` (a reading that has not reached
// `due`) the first reading that can reach it is taken, if the clock runs on as it should; at most
// `longestSleep`.
std::chrono::nanoseconds untilDueReading(const DueTime& due, float timeOfDay);

// The same for an interval of a day or more: the reading to reach is `target` seconds past the
// midnight before the reading, a day or more away when it is above 86400.
std::chrono::nanoseconds untilTargetReading(int64_t target, float timeOfDay);

}  // namespace veltor
