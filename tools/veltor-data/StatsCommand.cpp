// stats: what a data file holds, and anything irregular in it.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/veltor-data/DataInput.h"
#include "tools/veltor-data/DataTool.h"
#include "tools/veltor-data/OutputFile.h"

namespace veltor::data {

namespace {

constexpr size_t listedAtMost = 10;  // irregular lines named one by one; the rest are counted

// Count, extremes as written, mean and spread of one channel (Welford's running sums, which
// stay accurate over a year of values).
struct ChannelFigures {
  uint64_t count = 0;
  double minimum = 0, maximum = 0;
  std::string minimumText, maximumText;
  double mean = 0, squares = 0;

  void add(double value, std::string_view text) {
    ++count;
    if (count == 1 || value < minimum) minimum = value, minimumText = text;
    if (count == 1 || value > maximum) maximum = value, maximumText = text;
    const double delta = value - mean;
    mean += delta / static_cast<double>(count);
    squares += delta * (value - mean);
  }
};

struct Irregularities {
  std::vector<std::string> listed;
  uint64_t more = 0;
  void add(std::string text) {
    if (listed.size() < listedAtMost) {
      listed.push_back(std::move(text));
    } else {
      ++more;
    }
  }
};

// `text` in a column `width` wide, to the right (to the left for a negative width); a longer
// text is kept whole and moves the rest of the row along.
std::string column(const std::string& text, int width) {
  const auto room = static_cast<size_t>(width < 0 ? -width : width);
  if (text.size() >= room) return text;
  return width < 0 ? text + std::string(room - text.size(), ' ') : std::string(room - text.size(), ' ') + text;
}

std::string number(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string s = text;
  if (s.find_first_not_of("-0.") == std::string::npos && s[0] == '-') s.erase(0, 1);  // no "-0.000"
  return s;
}

}  // namespace

std::string statsUsage() { return "usage: veltor-data stats FILE\n"; }

std::string statsHelp() {
  return statsUsage() +
         "\n"
         "Summarises the data file FILE: records, channels, first and last time stamp, the interval,\n"
         "and per channel the count, minimum, maximum, mean and standard deviation; names by line\n"
         "number the time stamps that do not follow by the interval, a last record without its\n"
         "line end and the lines that are not records.\n"
         "\n"
         "  -h, --help  show this text\n";
}

int statsCommand(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err) {
  static constexpr OptionSpec specs[] = {{"help", 'h'}};
  const CommandArguments command = readArguments(specs, arguments);
  if (!command.options.empty()) {
    show(out, statsHelp());
    return 0;
  }
  if (command.operands.size() != 1) throw UsageError("give one data file");
  const DataInput input(command.operands[0], stdin);
  const std::string& path = input.shownName();
  RecordReader reader(input.file(), input.byteLimit());
  OutputFile target("-", out, input);

  uint64_t records = 0;
  std::string firstStamp, lastStamp;
  int64_t first = 0, last = 0;
  std::optional<int64_t> interval;
  std::vector<ChannelFigures> channels(largestChannelCount);
  Irregularities irregular;
  uint64_t notRecords = 0;
  std::string firstNotRecord;
  for (;;) {
    const RecordReader::Result result = reader.next();
    if (result == RecordReader::Result::end) break;
    const DataRecord& r = reader.record();
    auto line = [&r] { return "line " + std::to_string(r.line) + ": "; };
    if (result == RecordReader::Result::notRecord) {
      if (notRecords++ == 0) firstNotRecord = notRecordMessage(reader, path);
      irregular.add(line() + "not a record (" + reader.why() + ")");
      continue;
    }
    if (r.cut)
      irregular.add(line() + "the last record has no line end: cut " + cutDescription(r, reader.channelCount()));
    if (!r.stamped) continue;
    if (records == 0) {
      first = r.elapsedSeconds;
      firstStamp = r.stampText;
    } else {
      if (!interval) {
        interval = r.elapsedSeconds - last;
      } else if (r.elapsedSeconds - last != *interval) {
        irregular.add(line() + std::string(r.stampText) + " follows " + lastStamp + ", not by the interval of " +
                      std::to_string(*interval) + " s");
      }
    }
    last = r.elapsedSeconds;
    lastStamp = r.stampText;
    if (!r.cut) ++records;
    for (int c = 0; c < r.valueCount; ++c)
      channels[static_cast<size_t>(c)].add(r.millivolts[static_cast<size_t>(c)], r.values[static_cast<size_t>(c)]);
  }
  requireReadToEnd(reader, path);

  std::string text = path + "\n";
  text += "records    " + std::to_string(records) + "\n";
  text += "channels   " + std::to_string(reader.channelCount()) + "\n";
  if (!firstStamp.empty()) {
    text += "first      " + firstStamp + " (" + std::to_string(first) + " s)\n";
    text += "last       " + lastStamp + " (" + std::to_string(last) + " s)\n";
  }
  if (interval) text += "interval   " + std::to_string(*interval) + " s\n";
  if (reader.channelCount() > 0) {
    text += "\n" + column("channel", -8) + " " + column("values", 10) + " " + column("min mV", 10) + " " +
            column("max mV", 10) + " " + column("mean mV", 12) + " " + column("std dev mV", 12) + "\n";
    for (int c = 0; c < reader.channelCount(); ++c) {
      const ChannelFigures& f = channels[static_cast<size_t>(c)];
      const std::string deviation =
          f.count > 1 ? number(std::sqrt(f.squares / static_cast<double>(f.count - 1)), 3) : "-";
      text += column(std::to_string(c + 1), -8) + " " + column(std::to_string(f.count), 10) + " " +
              column(f.minimumText, 10) + " " + column(f.maximumText, 10) + " " +
              column(f.count ? number(f.mean, 3) : "-", 12) + " " + column(deviation, 12) + "\n";
    }
  }
  text += "\nirregular  ";
  if (irregular.listed.empty())
    text += "none\n";
  else {
    text += "\n";
    for (const std::string& item : irregular.listed) text += "  " + item + "\n";
    if (irregular.more) text += "  and " + std::to_string(irregular.more) + " more\n";
  }
  target.write(text);
  target.commit();
  if (notRecords) {
    std::fprintf(
        err, "veltor-data stats: %s%s\n", firstNotRecord.c_str(),
        notRecords > 1 ? (", and " + std::to_string(notRecords - 1) + " more lines that are not records").c_str() : "");
    return fileProblem;
  }
  return 0;
}

}  // namespace veltor::data
