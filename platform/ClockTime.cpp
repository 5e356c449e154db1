/*
 * Writes an instant as date and time text with its offset from UTC, and reads such text back. Both
 * directions work on nanoseconds since 1970 in UTC and an offset in seconds: clockText adds the
 * offset to get the local date and time, parseClockText subtracts it again.
 */
#include "platform/ClockTime.h"

#include <charconv>
#include <chrono>
#include <cstdio>

namespace veltor {

namespace {

constexpr int64_t nanosPerSecond = 1'000'000'000;

// For a positive `by`, rounds down where plain division rounds toward zero: -1 by 86400 gives -1,
// so a second before 1970 falls in the day before, at second 86399 of it.
int64_t floorDivide(int64_t value, int64_t by) { return value / by - (value % by < 0 ? 1 : 0); }

// Digits only, exactly `count` of them.
bool digits(std::string_view text, size_t count, int& value) {
  if (text.size() != count) return false;
  // from_chars by itself would accept a minus sign, and "-5" would pass as a two-character field.
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

// A `fraction` of 3 or 6 writes that many digits, cut and not rounded; another value writes none.
std::string clockText(ClockTime time, int fraction, bool utc) {
  const int32_t offset = utc ? 0 : time.offsetSeconds;
  const int64_t local = time.utcNanos + int64_t{offset} * nanosPerSecond;
  const int64_t seconds = floorDivide(local, nanosPerSecond);
  const int64_t nanos = local - seconds * nanosPerSecond;
  const int64_t days = floorDivide(seconds, 86400);
  const int64_t ofDay = seconds - days * 86400;
  const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{days}}};
  char text[80];
  int n =
      std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(date.year()),
                    static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                    static_cast<int>(ofDay / 3600), static_cast<int>(ofDay / 60 % 60), static_cast<int>(ofDay % 60));
  if (fraction == 3)
    n += std::snprintf(text + n, sizeof text - static_cast<size_t>(n), ".%03d", static_cast<int>(nanos / 1'000'000));
  if (fraction == 6)
    n += std::snprintf(text + n, sizeof text - static_cast<size_t>(n), ".%06d", static_cast<int>(nanos / 1000));
  if (utc) return std::string(text) + "Z";
  // The sign is taken off first so that quotient and remainder are both positive: -12600 gives
  // -03:30.
  const int32_t size = offset < 0 ? -offset : offset;
  std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "%c%02d:%02d", offset < 0 ? '-' : '+',
                static_cast<int>(size / 3600), static_cast<int>(size / 60 % 60));
  // Seconds appear only when the offset has them: 1172 gives +00:19:32, a form parseClockText
  // reads too.
  if (size % 60 != 0) return std::string(text) + ":" + (size % 60 < 10 ? "0" : "") + std::to_string(size % 60);
  return text;
}

bool parseClockText(std::string_view text, ClockTime& time) {
  // YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM[:SS]|-HH:MM[:SS])
  if (text.size() < 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':') {
    return false;
  }
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!digits(text.substr(0, 4), 4, year) || !digits(text.substr(5, 2), 2, month) ||
      !digits(text.substr(8, 2), 2, day) || !digits(text.substr(11, 2), 2, hour) ||
      !digits(text.substr(14, 2), 2, minute) || !digits(text.substr(17, 2), 2, second)) {
    return false;
  }
  const std::chrono::year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                         std::chrono::day{static_cast<unsigned>(day)}};
  // Refuses days the month does not have, such as 30 February, and a leap second written as 60.
  if (!date.ok() || hour > 23 || minute > 59 || second > 59) return false;
  std::string_view rest = text.substr(19);
  int64_t nanos = 0;
  if (!rest.empty() && rest.front() == '.') {
    size_t end = 1;
    while (end < rest.size() && rest[end] >= '0' && rest[end] <= '9') ++end;
    // `end` counts the point too, so one to nine digits are taken.
    if (end == 1 || end > 10) return false;
    // Missing digits count as zeros up to nine: .25 gives 250'000'000.
    for (size_t i = 1; i < 10; ++i) nanos = nanos * 10 + (i < end ? rest[i] - '0' : 0);
    rest.remove_prefix(end);
  }
  int32_t offset = 0;
  if (rest == "Z") {
    offset = 0;
  } else {
    if (rest.size() != 6 && rest.size() != 9) return false;
    if ((rest[0] != '+' && rest[0] != '-') || rest[3] != ':' || (rest.size() == 9 && rest[6] != ':')) return false;
    int hours = 0, minutes = 0, seconds = 0;
    if (!digits(rest.substr(1, 2), 2, hours) || !digits(rest.substr(4, 2), 2, minutes) ||
        (rest.size() == 9 && !digits(rest.substr(7, 2), 2, seconds)) || minutes > 59 || seconds > 59) {
      return false;
    }
    offset = hours * 3600 + minutes * 60 + seconds;
    if (rest[0] == '-') offset = -offset;
  }
  const int64_t days = std::chrono::sys_days{date}.time_since_epoch().count();
  const int64_t local = days * 86400 + hour * 3600 + minute * 60 + second;
  // Only what nanoseconds since 1970 can hold: 1677 to 2262.
  int64_t utc = 0;
  // The fraction counts forward before 1970 as well: 1969-12-31T23:59:59.5Z is -1 s plus
  // 500'000'000 ns, so -500'000'000.
  if (__builtin_mul_overflow(local - offset, nanosPerSecond, &utc) || __builtin_add_overflow(utc, nanos, &utc))
    return false;
  // Written only once everything has passed, so a refused text leaves `time` as it was.
  time.utcNanos = utc;
  time.offsetSeconds = offset;
  return true;
}

}  // namespace veltor
