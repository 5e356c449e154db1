#include "platform/Clock.h"

#include <ctime>

namespace veltor {

float timeOfDayFrom(int hours, int minutes, int seconds, long nanoseconds) {
  int hundredths = static_cast<int>(nanoseconds / 10'000'000);
  // Whole seconds are exact in a float up to 86399; the hundredths are added as one division.
  int whole = hours * 3600 + minutes * 60 + seconds;
  return static_cast<float>(whole) + static_cast<float>(hundredths) / 100.0f;
}

LocalReading readLocalClock() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  const auto hundredth =
      std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec - now.tv_nsec % 10'000'000);
  return {timeOfDayFrom(local.tm_hour, local.tm_min, local.tm_sec, now.tv_nsec),
          std::chrono::system_clock::time_point(
              std::chrono::duration_cast<std::chrono::system_clock::duration>(hundredth))};
}

float localTimeOfDay() { return readLocalClock().timeOfDay; }

}  // namespace veltor
