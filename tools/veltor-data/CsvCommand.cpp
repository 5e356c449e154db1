// csv: the records as comma-separated values, each value exactly as the file holds it.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>

#include "tools/veltor-data/DataInput.h"
#include "tools/veltor-data/DataTool.h"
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

// 'YYYY-MM-DD HH:MM:SS' (or with T) as seconds since 1970-01-01 00:00:00 of the same clock.
int64_t parseStart(const std::string& text) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  char separator = 0;
  int used = 0;
  const bool read =
      std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d%n", &y, &mo, &d, &separator, &h, &mi, &s, &used) == 7;
  const bool valid = read && static_cast<size_t>(used) == text.size() && text.size() == 19 &&
                     (separator == ' ' || separator == 'T') && mo >= 1 && mo <= 12 && d >= 1 && h <= 23 && mi <= 59 &&
                     s <= 59 && y >= 0;
  if (valid) {
    // The day must exist in its month.
    int64_t cy = 0, cm = 0, cd = 0;
    civilFromDays(daysFromCivil(y, mo, d), cy, cm, cd);
    if (cy == y && cm == mo && cd == d) return daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
  }
  throw UsageError("--start takes the start of the run as 'YYYY-MM-DD HH:MM:SS', not '" + text + "'");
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

void appendNumber(std::string& out, int64_t value) {
  char text[24];
  auto end = std::to_chars(text, text + sizeof text, value).ptr;
  out.append(text, end);
}

}  // namespace

std::string csvUsage() { return "usage: veltor-data csv FILE [-o OUT.csv] [--start 'YYYY-MM-DD HH:MM:SS']\n"; }

std::string csvHelp() {
  return csvUsage() +
         "\n"
         "Writes the records of the data file FILE as comma-separated values: a header row\n"
         "elapsed_s,ch1_mV,..., then a row per record, each value exactly as the file holds it.\n"
         "\n"
         "  -o, --output=OUT.csv  write to OUT.csv instead of standard output\n"
         "  --start='YYYY-MM-DD HH:MM:SS'\n"
         "                        when the run started: adds a first column time, the start plus the\n"
         "                        elapsed time in ISO 8601 form\n"
         "  -h, --help            show this text\n";
}

int csvCommand(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err) {
  enum Option : size_t { output, start, help };
  using Value = OptionSpec::Value;
  static constexpr OptionSpec specs[] = {
      {"output", 'o', Value::required}, {"start", 0, Value::required}, {"help", 'h'}};
  const CommandArguments command = readArguments(specs, arguments);
  std::string outputPath;
  std::optional<int64_t> startSeconds;
  for (const CommandLineItem& item : command.options) {
    switch (item.option) {
      case help: show(out, csvHelp()); return 0;
      case output:
        if (item.value->empty()) throw UsageError("--output needs a file name (- for standard output)");
        outputPath = *item.value;
        break;
      case start: startSeconds = parseStart(*item.value); break;
    }
  }
  if (command.operands.size() != 1) throw UsageError("give one data file");
  const DataInput input(command.operands[0], stdin);
  const std::string& path = input.shownName();
  RecordReader reader(input.file(), input.byteLimit());
  OutputFile target(outputPath, out, input);

  std::string text;
  constexpr size_t flushAt = size_t{1} << 20;
  text.reserve(flushAt + 256);
  auto flush = [&] {
    target.write(text);
    text.clear();
  };
  bool headed = false;
  auto header = [&] {
    if (startSeconds) text += "time,";
    text += "elapsed_s";
    for (int c = 1; c <= reader.channelCount(); ++c) text += ",ch" + std::to_string(c) + "_mV";
    text += '\n';
    headed = true;
  };
  for (;;) {
    const RecordReader::Result result = reader.next();
    if (result == RecordReader::Result::end) break;
    if (result == RecordReader::Result::notRecord) throw FileError(notRecordMessage(reader, path));
    const DataRecord& r = reader.record();
    if (!headed) header();
    if (r.cut)
      std::fprintf(err, "veltor-data csv: %s:%llu: the last record is cut %s; its whole values are kept\n",
                   path.c_str(), static_cast<unsigned long long>(r.line),
                   cutDescription(r, reader.channelCount()).c_str());
    if (!r.stamped) continue;
    if (startSeconds) {
      appendTime(text, *startSeconds + r.elapsedSeconds);
      text += ',';
    }
    appendNumber(text, r.elapsedSeconds);
    for (int c = 0; c < reader.channelCount(); ++c) {
      text += ',';
      if (c < r.valueCount) text += r.values[static_cast<size_t>(c)];
    }
    text += '\n';
    if (text.size() >= flushAt) flush();
  }
  requireReadToEnd(reader, path);
  if (!headed) header();
  flush();
  target.commit();
  return 0;
}

}  // namespace veltor::data
