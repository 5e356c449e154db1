#include "chart/Wait.h"

#include <algorithm>
#include <cmath>

namespace veltor {

namespace {

using Hundredths = int64_t;
constexpr Hundredths hundredthsPerDay = secondsPerDay * 100;
constexpr Hundredths longestSleepHundredths = longestSleep.count() / 10;

// The reading's hundredths since midnight; a float at these magnitudes is within 0.004 s of them.
Hundredths hundredthsOf(float timeOfDay) { return std::llround(static_cast<double>(timeOfDay) * 100.0); }

// The first hundredth whose reading rounds to `second`: half a second before it when it is even,
// 49 hundredths before it when it is odd (a half rounds to the even neighbour).
Hundredths firstHundredthOf(int64_t second) { return second * 100 - (second % 2 == 0 ? 50 : 49); }

std::chrono::nanoseconds sleepOf(Hundredths hundredths) {
  hundredths = std::clamp<Hundredths>(hundredths, 0, longestSleepHundredths);
  return std::chrono::milliseconds(hundredths * 10);
}

}  // namespace

int32_t roundedReading(float timeOfDay) { return static_cast<int32_t>(std::nearbyint(timeOfDay)); }

bool reachedDue(const DueTime& due, int32_t reading) {
  bool passedMidnight = reading < due.reference;
  return due.wrapped ? (passedMidnight && reading >= due.nextSetTime) : (reading >= due.nextSetTime || passedMidnight);
}

int64_t midnightsBetween(int32_t previous, int32_t reading, std::chrono::system_clock::duration wallStep) {
  const int64_t step = std::chrono::duration_cast<std::chrono::seconds>(wallStep).count();
  if (step >= secondsPerDay / 2) return (previous + step) / secondsPerDay;
  return previous - reading > secondsPerDay / 2 ? 1 : 0;
}

std::chrono::nanoseconds untilDueReading(const DueTime& due, float timeOfDay) {
  const Hundredths now = hundredthsOf(timeOfDay);
  if (reachedDue(due, roundedReading(timeOfDay))) return {};
  // A due time past midnight: the readings after midnight start at 0, below the reference.
  if (due.wrapped) {
    const Hundredths after = std::max<Hundredths>(0, firstHundredthOf(due.nextSetTime));
    if (roundedReading(timeOfDay) < due.reference) return sleepOf(after - now);
    return sleepOf(hundredthsPerDay - now + after);
  }
  // Otherwise the due second; a reading past midnight would end the wait too, but the due second
  // (at most 86399) comes before it.
  return sleepOf(firstHundredthOf(due.nextSetTime) - now);
}

std::chrono::nanoseconds untilTargetReading(int64_t target, float timeOfDay) {
  if (target > secondsPerDay) return longestSleep;
  return sleepOf(firstHundredthOf(target) - hundredthsOf(timeOfDay));
}

}  // namespace veltor
