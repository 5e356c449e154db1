/*
 * Chooses the ends and ticks of a time axis and writes its labels and title. clockAxis settles the
 * step first, since the widened ends and the ticks are multiples of it. clockTickLabel and
 * clockAxisTitle then read the step and ends back from the axis to decide how much of the date to
 * show, so both need the axis the ticks came from.
 */
#include "tools/veltor-data/ClockAxis.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace veltor::data {

namespace {

constexpr double day = 86400;
// Round clock steps, in seconds: a tick falls on a multiple of its step since midnight.
constexpr double clockSteps[] = {1,       2,       5,        10,       15,       30,        60,       120,   300,
                                 600,     900,     1800,     3600,     7200,     10800,     21600,    43200, day,
                                 2 * day, 7 * day, 14 * day, 28 * day, 91 * day, 182 * day, 364 * day};

// Floor, not truncation, keeps times before 1970 on their own day: -1 gives day -1, not day 0.
int64_t dayOf(double seconds) { return static_cast<int64_t>(std::floor(seconds / day)); }

std::chrono::year_month_day dateOf(double seconds) {
  return std::chrono::year_month_day{std::chrono::sys_days{std::chrono::days{dayOf(seconds)}}};
}

}  // namespace

Axis clockAxis(double low, double high, int mostTicks, bool widen) {
  // One infinite or NaN end discards both, and the next test then makes the axis the two minutes
  // around 0.
  if (!std::isfinite(low) || !std::isfinite(high)) low = high = 0;
  // A single moment gets a minute either side.
  if (!(high - low >= 1)) {
    // Spans under a second and ends in reverse order come here too. Each end is halved before the
    // sum, so that two huge ends cannot overflow.
    const double middle = low / 2 + high / 2;
    low = middle - 60;
    high = middle + 60;
  }
  Axis axis;
  axis.step = clockSteps[std::size(clockSteps) - 1];
  // The steps run from short to long, so the first that fits is the finest: 3600 s with mostTicks
  // 8 passes over 300 (12 steps) and takes 600 (6 steps).
  for (double step : clockSteps) {
    if ((high - low) / step <= mostTicks) {
      axis.step = step;
      break;
    }
  }
  // With a step of 600, 10:07 to 10:52 widens to 10:00 to 11:00.
  axis.low = widen ? std::floor(low / axis.step) * axis.step : low;
  axis.high = widen ? std::ceil(high / axis.step) * axis.step : high;
  // Starts at the first multiple of the step not below the low end. Steps of several days count
  // from 1970-01-01, so weekly ticks fall on Thursdays.
  for (double t = std::ceil(axis.low / axis.step) * axis.step; t <= axis.high; t += axis.step) axis.ticks.push_back(t);
  return axis;
}

std::string clockTickLabel(const Axis& axis, double seconds) {
  // Rounded once, so that date and time come from the same whole second: 3599.9999 shows as 01:00,
  // not 00:59.
  const auto whole = static_cast<int64_t>(std::llround(seconds));
  const int64_t ofDay = whole - dayOf(static_cast<double>(whole)) * 86400;
  const std::chrono::year_month_day date = dateOf(static_cast<double>(whole));
  char text[40];
  const auto month = static_cast<unsigned>(date.month());
  const auto dayOfMonth = static_cast<unsigned>(date.day());
  const int h = static_cast<int>(ofDay / 3600), m = static_cast<int>(ofDay / 60 % 60), s = static_cast<int>(ofDay % 60);
  // Half a second is taken off the high end so that an axis ending exactly at midnight, such as 0
  // to 86400, still counts as one day.
  if (axis.step >= day) {
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()), month, dayOfMonth);
  } else if (dayOf(axis.low) != dayOf(axis.high - 0.5)) {
    if (axis.step < 60)
      std::snprintf(text, sizeof text, "%02u-%02u %02d:%02d:%02d", month, dayOfMonth, h, m, s);
    else
      std::snprintf(text, sizeof text, "%02u-%02u %02d:%02d", month, dayOfMonth, h, m);
  } else if (axis.step < 60) {
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", h, m, s);
  } else {
    std::snprintf(text, sizeof text, "%02d:%02d", h, m);
  }
  return text;
}

std::string clockAxisTitle(const Axis& axis, int32_t offsetSeconds, bool brief) {
  // The sign is written apart from the size, since dividing a negative offset would make both
  // fields negative: -12600 gives UTC-03:30.
  const int32_t size = offsetSeconds < 0 ? -offsetSeconds : offsetSeconds;
  char offset[16];
  std::snprintf(offset, sizeof offset, "UTC%c%02d:%02d", offsetSeconds < 0 ? '-' : '+', size / 3600, size / 60 % 60);
  // The same tests as in clockTickLabel: the title names the day just when the tick labels leave
  // it out.
  if (dayOf(axis.low) != dayOf(axis.high - 0.5) || axis.step >= day)
    return std::string("date and time (") + offset + ")";
  const std::chrono::year_month_day date = dateOf(axis.low);
  char text[64];
  std::snprintf(text, sizeof text, "%s%04d-%02u-%02u (%s)", brief ? "" : "time of day, ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), offset);
  return text;
}

}  // namespace veltor::data
