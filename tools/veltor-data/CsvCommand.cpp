// csv: the records as comma-separated values, each value exactly as the file holds it.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "tools/veltor-data/ClockTimes.h"
#include "tools/veltor-data/DataInput.h"
#include "tools/veltor-data/DataTool.h"
#include "tools/veltor-data/DecimalText.h"
#include "tools/veltor-data/OutputFile.h"

namespace veltor::data {

namespace {

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and back.
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, int64_t& y, int64_t& m, int64_t& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp + (mp < 10 ? 3 : -9);
  y = yoe + era * 400 + (m <= 2);
}

// When the run started, as --start gives it: seconds since 1970-01-01 00:00:00 of the start's
// own clock, and the offset from UTC written after it ("Z", "+01:00"), kept for every time.
struct Start {
  int64_t seconds = 0;
  std::string offset;
};

// `count` digits at `at` of `text`, as a number; false unless all of them are ASCII digits.
bool digitsAt(const std::string& text, size_t at, size_t count, int& value) {
  if (at + count > text.size()) return false;
  value = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

// Exactly 'YYYY-MM-DD HH:MM:SS' or 'YYYY-MM-DDTHH:MM:SS', then nothing, "Z" or "+HH:MM"/"-HH:MM":
// the ISO 8601 forms, and nothing looser (no blanks, signs or missing digits).
Start parseStart(const std::string& text) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, oh = 0, om = 0;
  const bool fields = text.size() >= 19 && digitsAt(text, 0, 4, y) && text[4] == '-' && digitsAt(text, 5, 2, mo) &&
                      text[7] == '-' && digitsAt(text, 8, 2, d) && (text[10] == ' ' || text[10] == 'T') &&
                      digitsAt(text, 11, 2, h) && text[13] == ':' && digitsAt(text, 14, 2, mi) && text[16] == ':' &&
                      digitsAt(text, 17, 2, s);
  const std::string offset = text.size() >= 19 ? text.substr(19) : "";
  const bool offsetForm = offset.empty() || offset == "Z" ||
                          (offset.size() == 6 && (offset[0] == '+' || offset[0] == '-') && digitsAt(offset, 1, 2, oh) &&
                           offset[3] == ':' && digitsAt(offset, 4, 2, om) && oh <= 23 && om <= 59);
  if (fields && offsetForm && mo >= 1 && mo <= 12 && d >= 1 && h <= 23 && mi <= 59 && s <= 59) {
    // The day must exist in its month.
    int64_t cy = 0, cm = 0, cd = 0;
    civilFromDays(daysFromCivil(y, mo, d), cy, cm, cd);
    if (cy == y && cm == mo && cd == d) return {daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s, offset};
  }
  throw UsageError(
      "--start takes the start of the run as 'YYYY-MM-DD HH:MM:SS' (T for the blank, Z or +HH:MM after it), not '" +
      text + "'");
}

// ISO 8601 local time, e.g. 2026-12-22T14:03:05.
void appendTime(std::string& out, int64_t seconds) {
  int64_t days = seconds / 86400;
  int64_t rest = seconds % 86400;
  if (rest < 0) rest += 86400, --days;
  int64_t y = 0, m = 0, d = 0;
  civilFromDays(days, y, m, d);
  char text[48];
  const int n = std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld", static_cast<long long>(y),
                              static_cast<long long>(m), static_cast<long long>(d), static_cast<long long>(rest / 3600),
                              static_cast<long long>(rest / 60 % 60), static_cast<long long>(rest % 60));
  out.append(text, static_cast<size_t>(n));
}

// The rows of one part of the file, written into a buffer that grows as it fills.
struct CsvPart : PartLines {
  const std::optional<Start>& runStart;  // --start
  const ClockTimes* clock = nullptr;     // the journal's times, when it is used
  bool utc = false;                      // --utc
  uint64_t linesBefore = 0;              // with `clock`: the file is read in order, and these lines come first
  std::unique_ptr<char[]> text;          // the rows, `used` of `capacity` bytes
  size_t capacity = 0, used = 0;
  bool sawRecord = false;
  // The last elapsed seconds written in full, their text as a word, its bytes (0: none kept),
  // the shift to its last digit, and how many seconds more that digit takes, plus one.
  int64_t keptSeconds = 0;
  uint64_t keptText = 0;
  size_t keptLength = 0;
  unsigned keptShift = 0;
  uint64_t digitRoom = 0;
  int channelCount = 0;
  // While `used` is below this, a record of four values read at once takes the short way in
  // record(): rows of plain values (no --start or journal) and room for one more; else 0.
  size_t plainUntil = 0;
  // A row of four values read at once: the seconds, four commas and values, the line end.
  static constexpr size_t fieldsRow = 24 + 4 * 9 + 1;

  // `expected`: about the bytes the rows of a part take, so that they seldom need more room.
  CsvPart(const std::optional<Start>& started, size_t expected) : runStart(started) { grow(expected); }
  void grow(size_t bytes) {
    std::unique_ptr<char[]> larger(new char[bytes]);
    if (used) std::memcpy(larger.get(), text.get(), used);
    text = std::move(larger);
    capacity = bytes;
  }
  // Room for `bytes` and a copy of 16 bytes beyond them.
  char* room(size_t bytes) {
    if (capacity - used < bytes + 16) grow(std::max(2 * capacity, used + bytes + 4096));
    return text.get() + used;
  }
  std::string_view rows() const { return std::string_view(text.get(), used); }
  // A row's elapsed seconds as writeDecimal writes them: where they are a few more than the
  // seconds last written in full and the last digit takes them without a carry, that text with
  // the seconds added to its last digit.
  [[gnu::always_inline]] char* writeSeconds(char* p, int64_t seconds) {
    const auto more = static_cast<uint64_t>(seconds - keptSeconds);
    if (more < digitRoom) [[likely]] {
      const uint64_t digits = keptText + (more << keptShift);
      std::memcpy(p, &digits, sizeof digits);
      return p + keptLength;
    }
    char* end = writeDecimal(p, seconds);
    // Kept when 8 bytes hold it and it has no sign: a "-" would make the digit's sum the wrong way.
    keptLength = seconds >= 0 && end - p <= 8 ? static_cast<size_t>(end - p) : 0;
    digitRoom = 0;
    if (keptLength != 0) {
      keptSeconds = seconds;
      std::memcpy(&keptText, p, sizeof keptText);
      keptShift = static_cast<unsigned>(8 * (keptLength - 1));
      digitRoom = '9' - ((keptText >> keptShift) & 0xFF) + 1;
    }
    return end;
  }
  // The values of a line read four values at once, each after its comma: its text the field's
  // bytes from the first past its blanks and "+", moved down as one word. `row` + 9 * c is where
  // field c's comma would go if no field dropped bytes, less those the fields before it drop.
  [[gnu::always_inline]] static char* writeFields(char* row, const char* fields) {
#pragma GCC unroll 4
    for (int c = 0; c < 4; ++c) {
      uint64_t bytes;
      std::memcpy(&bytes, fields + 8 * c, sizeof bytes);
      const auto from = static_cast<unsigned>(ScannedRecord::textFrom(bytes));
      const uint64_t value = bytes >> (8 * from);
      row[9 * c] = ',';
      std::memcpy(row + 9 * c + 1, &value, sizeof value);
      row -= from;
    }
    return row + 9 * 4;
  }
  void record(const ScannedRecord& r, const FileStart& start) {
    if (r.fields != nullptr && used < plainUntil) [[likely]] {
      // A whole stamped record (the scan reads no other line four values at once).
      char* p = writeFields(writeSeconds(text.get() + used, r.elapsedSeconds), r.fields);
      *p++ = '\n';
      used = static_cast<size_t>(p - text.get());
      return;
    }
    if (notRecordLine) return;
    sawRecord = true;
    channelCount = start.channelCount;
    if (r.cut) noteCut(r, channelCount);
    if (!r.stamped) return;
    if (runStart || clock) {
      std::string time;
      if (runStart) {
        appendTime(time, runStart->seconds + r.elapsedSeconds);
        time += runStart->offset;
      } else if (const std::optional<ClockTime> t = clock->of(linesBefore + r.line)) {
        // A record the journal does not know (the run ended before its entry) has an empty cell.
        time = isoTime(*t, utc);
      }
      time += ',';
      std::memcpy(room(time.size()), time.data(), time.size());
      used += time.size();
    }
    // Room for the row: seldom counted, since no value is longer than a line.
    constexpr size_t widest = 24 + largestChannelCount * (1 + RecordReader::longestLine) + 1;
    size_t bytes = widest;
    if (capacity - used < widest + 16) {
      bytes = 24 + static_cast<size_t>(channelCount);
      for (int c = 0; c < r.valueCount; ++c) bytes += r.value(c).size();
    }
    char* p = room(bytes);
    p = writeSeconds(p, r.elapsedSeconds);
    if (r.fields != nullptr) {
      p = writeFields(p, r.fields);
    } else {
      for (int c = 0; c < channelCount; ++c) {
        *p++ = ',';
        if (c < r.valueCount) {
          // The window and the rows both have 16 bytes of room after any value: copied in one move.
          const std::string_view value = r.value(c);
          if (value.size() <= 16)
            std::memcpy(p, value.data(), 16);
          else
            std::memcpy(p, value.data(), value.size());
          p += value.size();
        }
      }
    }
    *p++ = '\n';
    used = static_cast<size_t>(p - text.get());
    plainUntil = !runStart && !clock && capacity > fieldsRow + 16 ? capacity - fieldsRow - 16 : 0;
  }
  void notRecord(uint64_t line, std::string_view why) {
    PartLines::notRecord(line, why);
    plainUntil = 0;  // no rows after it: the part fails
  }
  void keep() {}
};

}  // namespace

std::string csvUsage() {
  return "usage: veltor-data csv FILE [-o OUT.csv] [--utc] [--no-journal] [--start 'YYYY-MM-DD HH:MM:SS']\n"
         "                        [--jobs N]\n";
}

std::string csvHelp() {
  return csvUsage() +
         "\n"
         "Writes the records of the data file FILE as comma-separated values: a header row\n"
         "elapsed_s,ch1_mV,..., then a row per record, each value exactly as the file holds it.\n"
         "With the file's time journal (FILE.times) a first column time gives each record's clock\n"
         "time in ISO 8601 with milliseconds and the local offset from UTC.\n"
         "\n"
         "  -o, --output=OUT.csv  write to OUT.csv instead of standard output\n"
         "  --utc                 the journal's times in UTC, ending in Z\n"
         "  --no-journal          leave the time journal unread: no time column\n"
         "  --start='YYYY-MM-DD HH:MM:SS'\n"
         "                        for a file without a journal, when the run started: the time\n"
         "                        column is then the start plus the elapsed time in ISO 8601 form\n"
         "                        (the journal is not read); T may stand for the blank, and an\n"
         "                        offset Z or +HH:MM after it is kept on every time\n"
         "  --jobs=N              read a file with N threads (default one per core)\n"
         "  -h, --help            show this text\n";
}

int csvCommand(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err, const ScanSettings& tuning) {
  enum Option : size_t { output, startTime, help, jobs, utcTime, noJournal };
  using Value = OptionSpec::Value;
  static constexpr OptionSpec specs[] = {{"output", 'o', Value::required},
                                         {"start", 0, Value::required},
                                         {"help", 'h'},
                                         {"jobs", 0, Value::required},
                                         {"utc", 0},
                                         {"no-journal", 0}};
  const CommandArguments command = readArguments(specs, arguments);
  ScanSettings settings = tuning;
  std::string outputPath;
  std::optional<Start> start;
  bool utc = false, journal = true;
  for (const CommandLineItem& item : command.options) {
    switch (item.option) {
      case help: show(out, csvHelp()); return 0;
      case output:
        if (item.value->empty()) throw UsageError("--output needs a file name (- for standard output)");
        outputPath = *item.value;
        break;
      case startTime: start = parseStart(*item.value); break;
      case jobs: settings.jobs = parseJobs(*item.value); break;
      case utcTime: utc = true; break;
      case noJournal: journal = false; break;
    }
  }
  const std::string& file = command.file();
  if (start && utc) throw UsageError("--utc is for the time journal's times; --start keeps the offset it is given");
  const DataInput input(file, stdin);
  const std::string& path = input.shownName();
  const DataSource source = input.source();
  OutputFile target(outputPath, out, input);
  const ClockTimes times(file, journal && !start, "csv", err);
  // A record's time comes from its line in the file: the parts are read in order, one thread.
  if (times.found()) settings.jobs = 1;
  uint64_t linesRead = 0;
  // Rows go out a megabyte or so at a time, each piece ending with the first row that reaches
  // the megabyte, however the file was cut into parts: what a failure leaves written is the same.
  constexpr size_t flushAt = size_t{1} << 20;
  std::string pending;
  auto write = [&](std::string_view rows) {
    while (pending.size() + rows.size() >= flushAt) {
      const size_t end = rows.find('\n', flushAt - pending.size() - 1) + 1;
      if (!pending.empty()) target.write(pending);
      pending.clear();
      target.write(rows.substr(0, end));
      rows.remove_prefix(end);
    }
    pending += rows;
  };
  bool headed = false;
  auto head = [&](int channelCount) {
    std::string header = start || times.found() ? "time," : "";
    header += "elapsed_s";
    for (int c = 1; c <= channelCount; ++c) header += ",ch" + std::to_string(c) + "_mV";
    header += '\n';
    write(header);
    headed = true;
  };
  int channelCount = 0;
  const std::string error = scanDataFile(
      source, settings,
      [&](const FileStart&) {
        CsvPart part(start, settings.partBytes + settings.partBytes / 4 + 4096);
        if (times.found()) {
          part.clock = &times;
          part.utc = utc;
          part.linesBefore = linesRead;
        }
        return part;
      },
      [&](CsvPart&& part, const PartEnd& end) {
        linesRead = end.linesBefore + end.lines;
        if (part.sawRecord && !headed) head(channelCount = part.channelCount);
        part.throwNotRecord(path, end.linesBefore);
        part.tellCut(err, "csv", path, end.linesBefore, "kept");
        write(part.rows());
      });
  if (!error.empty()) throw FileError(path + ": " + error);
  if (!headed) head(channelCount);
  if (!pending.empty()) target.write(pending);
  target.commit();
  return 0;
}

}  // namespace veltor::data
