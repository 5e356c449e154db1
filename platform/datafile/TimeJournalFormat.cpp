#include "platform/datafile/TimeJournalFormat.h"

#include <charconv>
#include <chrono>
#include <cstdio>

namespace veltor {

namespace {

constexpr int64_t nanosPerSecond = 1'000'000'000;

int64_t floorDivide(int64_t value, int64_t by) { return value / by - (value % by < 0 ? 1 : 0); }

// The line's words, split at single blanks.
std::vector<std::string_view> wordsOf(std::string_view line) {
  std::vector<std::string_view> words;
  for (size_t at = 0; at <= line.size();) {
    size_t blank = line.find(' ', at);
    if (blank == std::string_view::npos) blank = line.size();
    words.push_back(line.substr(at, blank - at));
    at = blank + 1;
  }
  return words;
}

template <typename Number>
bool number(std::string_view text, Number& value, int base = 10) {
  if (text.empty()) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return error == std::errc() && end == text.data() + text.size();
}

// Digits only, exactly `count` of them.
bool digits(std::string_view text, size_t count, int& value) {
  if (text.size() != count) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return number(text, value);
}

// "5.000000000": whole seconds and up to nine decimals, as nanoseconds; a minus sign allowed.
bool parseSeconds(std::string_view text, int64_t& nanos) {
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  const size_t point = text.find('.');
  int64_t whole = 0;
  if (!number(text.substr(0, point), whole) || whole > 9'000'000'000) return false;
  int64_t fraction = 0;
  if (point != std::string_view::npos) {
    std::string_view decimals = text.substr(point + 1);
    if (decimals.empty() || decimals.size() > 9 || !number(decimals, fraction)) return false;
    for (size_t i = decimals.size(); i < 9; ++i) fraction *= 10;
  }
  nanos = whole * nanosPerSecond + fraction;
  if (negative) nanos = -nanos;
  return true;
}

std::string secondsText(int64_t nanos) {
  char text[40];
  const uint64_t magnitude = nanos < 0 ? 0 - static_cast<uint64_t>(nanos) : static_cast<uint64_t>(nanos);
  std::snprintf(text, sizeof text, "%s%llu.%09llu", nanos < 0 ? "-" : "",
                static_cast<unsigned long long>(magnitude / nanosPerSecond),
                static_cast<unsigned long long>(magnitude % nanosPerSecond));
  return text;
}

std::string hashText(uint32_t hash) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", hash);
  return text;
}

bool parseHash(std::string_view text, uint32_t& hash) { return text.size() == 8 && number(text, hash, 16); }

}  // namespace

std::string journalName(const std::string& dataFile) { return dataFile + ".times"; }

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
  const int32_t size = offset < 0 ? -offset : offset;
  std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "%c%02d:%02d", offset < 0 ? '-' : '+',
                static_cast<int>(size / 3600), static_cast<int>(size / 60 % 60));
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
  if (!date.ok() || hour > 23 || minute > 59 || second > 59) return false;
  std::string_view rest = text.substr(19);
  int64_t nanos = 0;
  if (!rest.empty() && rest.front() == '.') {
    size_t end = 1;
    while (end < rest.size() && rest[end] >= '0' && rest[end] <= '9') ++end;
    if (end == 1 || end > 10 || !parseSeconds(std::string("0") + std::string(rest.substr(0, end)), nanos)) return false;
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
  time.utcNanos = (local - offset) * nanosPerSecond + nanos;
  time.offsetSeconds = offset;
  return true;
}

uint32_t recordHash(std::string_view record) {
  uint32_t hash = 2166136261u;
  for (char c : record) {
    hash ^= static_cast<uint8_t>(c);
    hash *= 16777619u;
  }
  return hash;
}

std::string startLine(const JournalStart& start) {
  return "start " + clockText(start.clock, 6) + " interval " + std::to_string(start.intervalSeconds) + " channels " +
         std::to_string(start.channelCount);
}

std::string anchorLine(const JournalAnchor& anchor) {
  return "set " + std::to_string(anchor.record) + " " + anchor.stamp + " " + hashText(anchor.hash) + " " +
         clockText(anchor.pulse, 6) + " step " + secondsText(anchor.stepNanos);
}

std::string endLine(const JournalEnd& end) { return "end " + std::to_string(end.records) + " " + hashText(end.hash); }

bool parseJournal(std::string_view text, Journal& journal, std::string& why) {
  journal = {};
  uint64_t lineNumber = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t newline = text.find('\n', at);
    if (newline == std::string_view::npos) break;  // cut in the middle of its write
    const std::string_view line = text.substr(at, newline - at);
    at = newline + 1;
    ++lineNumber;
    auto wrong = [&](const std::string& what) {
      why = "line " + std::to_string(lineNumber) + ": " + what;
      return false;
    };
    if (lineNumber == 1) {
      if (line != journalFormatLine)
        return wrong("not a time journal of this format (\"" + std::string(journalFormatLine) + "\" expected)");
      continue;
    }
    if (journal.end) return wrong("a line after the end");
    const std::vector<std::string_view> w = wordsOf(line);
    if (w[0] == "start" && w.size() == 6 && w[2] == "interval" && w[4] == "channels") {
      JournalStart start;
      if (!parseClockText(w[1], start.clock) || !number(w[3], start.intervalSeconds) ||
          !number(w[5], start.channelCount)) {
        return wrong("a start line that cannot be read");
      }
      journal.starts.push_back(start);
    } else if (w[0] == "set" && w.size() == 7 && w[5] == "step") {
      JournalAnchor anchor;
      anchor.stamp = std::string(w[2]);
      if (!number(w[1], anchor.record) || anchor.record == 0 || !parseHash(w[3], anchor.hash) ||
          !parseClockText(w[4], anchor.pulse) || !parseSeconds(w[6], anchor.stepNanos)) {
        return wrong("a set line that cannot be read");
      }
      if (!journal.anchors.empty() && anchor.record < journal.anchors.back().record) {
        return wrong("record " + std::to_string(anchor.record) + " does not follow record " +
                     std::to_string(journal.anchors.back().record));
      }
      // A second line for the same record puts its anchor right.
      if (!journal.anchors.empty() && anchor.record == journal.anchors.back().record) journal.anchors.pop_back();
      journal.anchors.push_back(std::move(anchor));
    } else if (w[0] == "end" && w.size() == 3) {
      JournalEnd end;
      if (!number(w[1], end.records) || !parseHash(w[2], end.hash)) return wrong("an end line that cannot be read");
      journal.end = end;
    } else {
      return wrong("not a journal entry");
    }
  }
  if (lineNumber == 0) {
    why = "empty";
    return false;
  }
  return true;
}

}  // namespace veltor
