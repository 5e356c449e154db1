#pragma once
// A moment on the wall clock with the local offset from UTC it had, and its ISO 8601 text.
#include <cstdint>
#include <string>
#include <string_view>

namespace veltor {

// A moment: nanoseconds since the epoch (UTC), and the local time's offset from UTC then.
struct ClockTime {
  int64_t utcNanos = 0;
  int32_t offsetSeconds = 0;
};

// 2026-12-26T00:20:31.130+01:00: local time with its offset, `fraction` digits of the second
// (0, 3 or 6, truncated); with `utc` the UTC time and "Z" instead.
std::string clockText(ClockTime time, int fraction, bool utc = false);
// What clockText wrote, with up to nine fraction digits, or "Z" for an offset of zero.
bool parseClockText(std::string_view text, ClockTime& time);

}  // namespace veltor
