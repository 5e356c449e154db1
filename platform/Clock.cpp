/*
 * Turns the real-time clock into a local time of day cut to the hundredth, paired with the instant
 * that hundredth began, so that sleeps can be timed from that instant. Both ways of reading the
 * clock go through localReadingAt, while the offset functions ask the time zone rules about a
 * given instant. Nothing is kept here between calls.
 */
#include "platform/Clock.h"

#include <ctime>

namespace veltor {

float timeOfDayFrom(int hours, int minutes, int seconds, long nanoseconds) {
  // Cut, not rounded: 999'999'999 ns gives 99, so the hundredths cannot carry into the next
  // second.
  int hundredths = static_cast<int>(nanoseconds / 10'000'000);
  // Whole seconds are exact in a float up to 86399; the hundredths are added as one division.
  int whole = hours * 3600 + minutes * 60 + seconds;
  return static_cast<float>(whole) + static_cast<float>(hundredths) / 100.0f;
}

LocalReading readLocalClock() { return localReadingAt(std::chrono::system_clock::now()); }

LocalReading localReadingAt(std::chrono::system_clock::time_point now) {
  const auto sinceEpoch = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch());
  // Floored, so that the nanoseconds left over are never negative, even before 1970.
  const auto second = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
  const long nanoseconds = static_cast<long>((sinceEpoch - second).count());
  const auto seconds = static_cast<time_t>(second.count());
  std::tm local{};
  localtime_r(&seconds, &local);
  // The same cut as in timeOfDayFrom, so both fields name one hundredth: 127'000'000 ns becomes
  // 120'000'000 here and .12 there.
  const auto hundredth = second + std::chrono::nanoseconds(nanoseconds - nanoseconds % 10'000'000);
  return {timeOfDayFrom(local.tm_hour, local.tm_min, local.tm_sec, nanoseconds),
          std::chrono::system_clock::time_point(
              std::chrono::duration_cast<std::chrono::system_clock::duration>(hundredth))};
}

std::chrono::system_clock::time_point sleepDeadline(const LocalReading& reading, std::chrono::nanoseconds offset) {
  return reading.hundredthBegan + std::chrono::duration_cast<std::chrono::system_clock::duration>(offset);
}

int32_t localOffsetAt(std::chrono::system_clock::time_point utc) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(utc));
  std::tm local{};
  localtime_r(&seconds, &local);
  return static_cast<int32_t>(local.tm_gmtoff);
}

ClockTime localClockTime(std::chrono::system_clock::time_point utc) {
  return {std::chrono::duration_cast<std::chrono::nanoseconds>(utc.time_since_epoch()).count(), localOffsetAt(utc)};
}

float localTimeOfDay() { return readLocalClock().timeOfDay; }

}  // namespace veltor
