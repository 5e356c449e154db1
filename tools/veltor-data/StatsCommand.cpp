// stats: what a data file holds, and anything irregular in it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "tools/veltor-data/ClockTimes.h"
#include "tools/veltor-data/DataInput.h"
#include "tools/veltor-data/DataTool.h"
#include "tools/veltor-data/OutputFile.h"

namespace veltor::data {

namespace {

constexpr size_t listedAtMost = 10;  // irregular lines named one by one; the rest are counted

__extension__ typedef __int128 Wide;  // sums of hundredths and of their squares: exact over any file

// The smallest or largest value of a channel, and its text as written.
struct Extreme {
  bool exact = true;
  int64_t hundredths = 0;
  double millivolts = 0;  // when not exact
  std::string text;

  static Extreme of(const ScannedRecord& r, int c) {
    const auto i = static_cast<size_t>(c);
    return {r.exact(c), r.hundredths[i], r.exact(c) ? 0.0 : r.inexactMillivolts[i], std::string(r.value(c))};
  }
  double value() const { return exact ? static_cast<double>(hundredths) / 100.0 : millivolts; }
  bool below(const Extreme& other) const {
    return exact && other.exact ? hundredths < other.hundredths : value() < other.value();
  }
};

// Count, extremes as written, and sums of one channel. The mean and the standard deviation come
// from exact sums of hundredths, the same however the file was cut into parts; a channel with a
// value that is not whole hundredths (typed by hand) takes them from running sums (Welford's)
// in the file's order instead.
struct ChannelFigures {
  uint64_t count = 0;
  Extreme minimum, maximum;
  bool allExact = true;
  Wide sum = 0, squares = 0;    // of the hundredths
  int64_t recent = 0;           // of the hundredths addExact and addField took since the last fold()
  bool running = false;         // keeps the running sums too, in the file's order:
  uint64_t runningCount = 0;    // values in them
  double mean = 0, spread = 0;  // the running mean and sum of squared deviations

  // An exact value in [low, low + width) is neither a new minimum nor a new maximum: one
  // subtraction and one comparison for most values. From the extremes' hundredths when those
  // are exact, else an empty range that sends every value to extreme().
  uint64_t low = 0, width = 0;
  bool within(int64_t h) const { return static_cast<uint64_t>(h) - low < width; }

  // An exact value, without the running sums and its count (StatsPart::fold adds the values
  // of the records since the last fold): what nearly every value of a file takes.
  [[gnu::always_inline]] void addExact(const ScannedRecord& r, int c) {
    const int64_t h = r.hundredths[static_cast<size_t>(c)];
    if (!within(h)) [[unlikely]]
      extreme(r, c, h);
    recent += h;
    squares += static_cast<Wide>(h) * h;
  }
  // The sums of a value of the logger's fields, its range checked by FieldRanges: at most seven
  // digits in its 8 bytes, so that its square is below 10^14 and the squares of foldEvery such
  // values fit 64 bits as well.
  [[gnu::always_inline]] void addFieldSums(int64_t h) {
    recent += h;
    recentSquares += h * h;
  }
  // Into the wide sums once in a while: the values since the last fold, at most foldEvery.
  static constexpr uint64_t foldEvery = uint64_t{1} << 16;
  int64_t recentSquares = 0;  // of the hundredths addField took since the last fold()
  void fold(uint64_t values) {
    count += values;
    sum += recent;
    squares += recentSquares;
    recent = recentSquares = 0;
  }
  [[gnu::noinline]] void extreme(const ScannedRecord& r, int c, int64_t h) {
    if (count == 0 || (minimum.exact ? h < minimum.hundredths : minimum.value() > r.millivolts(c)))
      minimum = Extreme::of(r, c);
    if (count == 0 || (maximum.exact ? h > maximum.hundredths : maximum.value() < r.millivolts(c)))
      maximum = Extreme::of(r, c);
    bound();
  }
  void add(const ScannedRecord& r, int c) {
    const auto i = static_cast<size_t>(c);
    if (r.exact(c)) [[likely]] {
      const int64_t h = r.hundredths[i];
      if (!within(h)) [[unlikely]]
        extreme(r, c, h);
      sum += h;
      squares += static_cast<Wide>(h) * h;
    } else {
      allExact = false;
      const Extreme value = Extreme::of(r, c);
      if (count == 0 || value.below(minimum)) minimum = value;
      if (count == 0 || maximum.below(value)) maximum = value;
      bound();
    }
    ++count;
    if (running) {
      const double v = r.millivolts(c);
      const double delta = v - mean;
      mean += delta / static_cast<double>(++runningCount);
      spread += delta * (v - mean);
    }
  }
  // Once there are extremes: inexact ones send every value the long way.
  void bound() {
    const bool exact = minimum.exact && maximum.exact;
    low = exact ? static_cast<uint64_t>(minimum.hundredths) : 0;
    width = exact ? static_cast<uint64_t>(maximum.hundredths) - low + 1 : 0;
  }

  // The figures of a later part of the file after these.
  void merge(const ChannelFigures& later) {
    if (later.count == 0) return;
    if (count == 0 || later.minimum.below(minimum)) minimum = later.minimum;
    if (count == 0 || maximum.below(later.maximum)) maximum = later.maximum;
    count += later.count;
    allExact = allExact && later.allExact;
    // A later part's running sums went on from these (the parts were read in order).
    runningCount = later.runningCount;
    mean = later.mean;
    spread = later.spread;
    sum += later.sum;
    squares += later.squares;
    bound();
  }

  // The mean and the sum of squared deviations from the exact sums; false when they do not fit.
  bool exactFigures(double& meanMillivolts, double& deviations) const {
    Wide scaled = 0, squaredSum = 0;
    if (!allExact || __builtin_mul_overflow(squares, static_cast<Wide>(count), &scaled) ||
        __builtin_mul_overflow(sum, sum, &squaredSum))
      return false;
    const long double n = static_cast<long double>(count);
    meanMillivolts = static_cast<double>(static_cast<long double>(sum) / n / 100.0L);
    deviations = static_cast<double>(static_cast<long double>(scaled - squaredSum) / n / 10000.0L);
    return true;
  }
};

// The ranges of four channels' ChannelFigures::within as 32-bit lanes, for the values of a
// record read four values at once (which fit 32 bits): the four checked at once with SSE2. Each
// range is clamped to 32 bits, so that a value within it is within its channel's own.
struct FieldRanges {
  static constexpr uint32_t bias = 0x80000000u;  // added to both sides: a signed comparison
  alignas(16) uint32_t low[4] = {}, width[4] = {bias, bias, bias, bias};

  void set(const ChannelFigures* figures) {
    for (size_t c = 0; c < 4; ++c) {
      const ChannelFigures& f = figures[c];
      const int64_t from = std::max<int64_t>(static_cast<int64_t>(f.low), INT32_MIN);
      const int64_t to = std::min<int64_t>(static_cast<int64_t>(f.low + f.width - 1), INT32_MAX);
      // An empty range (from above to) holds none; so does one of all 2^32 values, whose count
      // does not fit: its values then take extremes(), which is right, only slower.
      const auto count = from <= to ? static_cast<uint32_t>(to - from + 1) : 0;
      low[c] = static_cast<uint32_t>(from) ^ bias;
      width[c] = count ^ bias;
    }
  }
  bool allWithin(const int64_t* hundredths) const {
#if defined(__SSE2__)
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hundredths));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hundredths + 2));
    // The low 32 bits of each value, which are the value.
    const __m128i values =
        _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(first), _mm_castsi128_ps(second), _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i above = _mm_sub_epi32(values, _mm_load_si128(reinterpret_cast<const __m128i*>(low)));
    const __m128i within = _mm_cmpgt_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(width)), above);
    return _mm_movemask_ps(_mm_castsi128_ps(within)) == 0xF;
#else
    for (size_t c = 0; c < 4; ++c)
      if (static_cast<uint32_t>(hundredths[c]) - (low[c] ^ bias) >= (width[c] ^ bias)) return false;
    return true;
#endif
  }
};

// The first irregular lines of a stretch of the file, each named by its line and what is wrong.
struct Irregularities {
  struct Item {
    uint64_t line;
    std::string text;
  };
  std::vector<Item> listed;
  uint64_t more = 0;
  uint64_t size() const { return listed.size() + more; }
  template <typename Text>
  void add(uint64_t line, Text text) {
    if (listed.size() < listedAtMost)
      listed.push_back({line, text()});
    else
      ++more;
  }
};

struct Stamp {
  uint64_t line = 0;
  int64_t seconds = 0;
  std::string text;
};

std::string followsText(std::string_view stamp, std::string_view before, int64_t interval) {
  return std::string(stamp) + " follows " + std::string(before) + ", not by the interval of " +
         std::to_string(interval) + " s";
}

// What one part of the file holds. Its first stamped record is told from the part before it in
// the merge; line numbers are the part's own.
struct StatsPart {
  bool running = false;
  int channelCount = 0;
  std::optional<int64_t> interval;
  uint64_t records = 0;
  std::optional<Stamp> first;         // the part's first stamped record
  uint64_t irregularBeforeFirst = 0;  // irregular lines before it
  uint64_t lastWhole = 0;             // the line of the last whole stamped record; 0 for none
  bool stamped = false;               // a stamped record has been seen; the last one:
  int64_t lastSeconds = 0;
  std::string_view lastText;  // its text in the window, until the window moves on;
  std::string lastKept;       // then here
  std::vector<ChannelFigures> channels = std::vector<ChannelFigures>(largestChannelCount);
  Irregularities irregular;
  uint64_t notRecords = 0;
  uint64_t firstNotRecordLine = 0;
  std::string firstNotRecordWhy;
  // Whole records whose values went to the channels' `recent` sums: foldEvery less these.
  uint64_t untilFold = ChannelFigures::foldEvery;
  bool steady = false;  // record() may take the short ways (it says when)
  int64_t step = 0;     // then the interval
  FieldRanges ranges;   // of channels 1 to 4, for records read four values at once

  explicit StatsPart(bool runningSums) : running(runningSums) {
    for (ChannelFigures& f : channels) f.running = runningSums;
  }

  void record(const ScannedRecord& r, const FileStart& start) {
    if (r.fields != nullptr && steady) [[likely]] {
      // Four values read at once in the logger's fields: a whole stamped record of exact values
      // (the scan reads no other line so), taken channel after channel without a loop.
      taken(r);
      ChannelFigures* figures = channels.data();
      if (!ranges.allWithin(r.hundredths.data())) [[unlikely]]
        extremes(r);
#pragma GCC unroll 4
      for (int c = 0; c < 4; ++c) figures[c].addFieldSums(r.hundredths[static_cast<size_t>(c)]);
      if (--untilFold == 0) fold();
      return;
    }
    if (steady && r.stamped && !r.cut && r.inexact == 0) [[likely]] {
      // Any other whole stamped record of exact values.
      taken(r);
      ChannelFigures* figures = channels.data();
      for (int c = 0; c < r.valueCount; ++c) figures[c].addExact(r, c);
      if (--untilFold == 0) fold();
      return;
    }
    channelCount = start.channelCount;
    if (r.cut)
      irregular.add(r.line, [&] { return "the last record has no line end: cut " + cutDescription(r, channelCount); });
    if (r.stamped) {
      if (!stamped) {
        first = Stamp{r.line, r.elapsedSeconds, std::string(r.stampText)};
        irregularBeforeFirst = irregular.size();
      } else if (start.interval && r.elapsedSeconds - lastSeconds != *start.interval) {
        irregular.add(r.line, [&] { return followsText(r.stampText, lastStamp(), *start.interval); });
      }
      interval = start.interval;
      stamped = true;
      if (!r.cut) lastWhole = r.line;
      lastSeconds = r.elapsedSeconds;
      lastText = r.stampText;
      if (!r.cut) ++records;
      for (int c = 0; c < r.valueCount; ++c) channels[static_cast<size_t>(c)].add(r, c);
    }
    // The records after a stamped one take the short ways above once the interval is known. Every
    // channel has a value then (a record with fewer is cut: the file's last), so that extreme()
    // needs no count, and the records' counts wait for fold().
    steady = stamped && interval && !running;
    step = interval.value_or(0);
    ranges.set(channels.data());
  }
  // The values of a record read four values at once that may be new extremes. (Ranges only
  // widen on the short ways, so that one the other short way left behind sends a value here.)
  [[gnu::noinline]] void extremes(const ScannedRecord& r) {
    for (int c = 0; c < 4; ++c) {
      ChannelFigures& f = channels[static_cast<size_t>(c)];
      const int64_t h = r.hundredths[static_cast<size_t>(c)];
      if (!f.within(h)) f.extreme(r, c, h);
    }
    ranges.set(channels.data());
  }
  // A whole stamped record of exact values after the part's first stamp and the interval, as
  // record() takes one the long way; its values' count goes to fold().
  [[gnu::always_inline]] void taken(const ScannedRecord& r) {
    if (r.elapsedSeconds - lastSeconds != step) [[unlikely]]
      irregular.add(r.line, [&] { return followsText(r.stampText, lastStamp(), step); });
    lastWhole = r.line;
    lastSeconds = r.elapsedSeconds;
    lastText = r.stampText;
  }
  void notRecord(uint64_t line, std::string_view why) {
    if (notRecords++ == 0) {
      firstNotRecordLine = line;
      firstNotRecordWhy = why;
    }
    irregular.add(line, [&] { return "not a record (" + std::string(why) + ")"; });
  }
  void keep() {
    if (lastText.empty()) return;
    lastKept = lastText;
    lastText = {};
  }
  std::string_view lastStamp() const { return lastText.empty() ? std::string_view(lastKept) : lastText; }
  void fold() {
    const uint64_t taken = ChannelFigures::foldEvery - untilFold;
    records += taken;
    for (int c = 0; c < channelCount; ++c) channels[static_cast<size_t>(c)].fold(taken);
    untilFold = ChannelFigures::foldEvery;
  }
};

// The whole file, part after part.
struct StatsTotal {
  int channelCount = 0;
  std::optional<int64_t> interval;
  uint64_t records = 0;
  std::optional<Stamp> first, last;
  uint64_t firstLine = 0, lastWhole = 0;  // in the file: the first stamped record, the last whole one
  std::vector<ChannelFigures> channels = std::vector<ChannelFigures>(largestChannelCount);
  Irregularities irregular;
  uint64_t notRecords = 0;
  std::string firstNotRecord;

  void merge(StatsPart& part, const PartEnd& end, const std::string& path) {
    const uint64_t before = end.linesBefore;
    part.fold();
    if (part.channelCount) channelCount = part.channelCount;
    if (!interval) interval = part.interval;
    // The part's first stamp after the last one before it, placed among the part's irregular lines.
    std::optional<Irregularities::Item> across;
    if (part.first && last && interval && part.first->seconds - last->seconds != *interval)
      across = Irregularities::Item{part.first->line, followsText(part.first->text, last->text, *interval)};
    auto add = [&](const Irregularities::Item& item) { irregular.add(before + item.line, [&] { return item.text; }); };
    for (size_t i = 0; i < part.irregular.listed.size(); ++i) {
      if (across && i == part.irregularBeforeFirst) add(*across);
      add(part.irregular.listed[i]);
    }
    if (across && part.irregularBeforeFirst >= part.irregular.listed.size()) add(*across);
    irregular.more += part.irregular.more;

    if (!first && part.first) firstLine = before + part.first->line;
    if (!first) first = part.first;
    if (part.lastWhole) lastWhole = before + part.lastWhole;
    if (part.stamped) last = Stamp{0, part.lastSeconds, std::string(part.lastStamp())};
    records += part.records;
    for (size_t c = 0; c < channels.size(); ++c) channels[c].merge(part.channels[c]);
    if (part.notRecords && notRecords == 0)
      firstNotRecord = notRecordMessage(path, before + part.firstNotRecordLine, part.firstNotRecordWhy);
    notRecords += part.notRecords;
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

// Reads the whole file; `running`: the channels keep running sums too, which needs the parts in
// order (a stream, or a file read by one thread).
StatsTotal readStats(const DataSource& source, const ScanSettings& settings, const std::string& path, bool running) {
  StatsTotal total;
  const std::string error = scanDataFile(
      source, settings,
      [&](const FileStart&) {
        StatsPart part(running);
        if (running)
          for (size_t c = 0; c < part.channels.size(); ++c) {
            part.channels[c].runningCount = total.channels[c].runningCount;
            part.channels[c].mean = total.channels[c].mean;
            part.channels[c].spread = total.channels[c].spread;
          }
        return part;
      },
      [&](StatsPart&& part, const PartEnd& end) { total.merge(part, end, path); });
  if (!error.empty()) throw FileError(path + ": " + error);
  return total;
}

}  // namespace

std::string statsUsage() { return "usage: veltor-data stats FILE [--no-journal] [--jobs N]\n"; }

std::string statsHelp() {
  return statsUsage() +
         "\n"
         "Summarises the data file FILE: records, channels, first and last time stamp, the interval,\n"
         "and per channel the count, minimum, maximum, mean and standard deviation; names by line\n"
         "number the time stamps that do not follow by the interval, a last record without its\n"
         "line end and the lines that are not records. With the file's time journal (FILE.times)\n"
         "also the first and last record's clock time, the clock span, and each record that does\n"
         "not follow the clock (a late set, a gap, a clock set back), with its times.\n"
         "\n"
         "  --no-journal  leave the time journal unread\n"
         "  --jobs=N      read a file with N threads (default one per core)\n"
         "  -h, --help    show this text\n";
}

int statsCommand(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err,
                 const ScanSettings& tuning) {
  enum Option : size_t { help, jobs, noJournal };
  static constexpr OptionSpec specs[] = {{"help", 'h'}, {"jobs", 0, OptionSpec::Value::required}, {"no-journal", 0}};
  const CommandArguments command = readArguments(specs, arguments);
  ScanSettings settings = tuning;
  bool journal = true;
  for (const CommandLineItem& item : command.options) {
    if (item.option == help) {
      show(out, statsHelp());
      return 0;
    }
    if (item.option == noJournal)
      journal = false;
    else
      settings.jobs = parseJobs(*item.value);
  }
  const std::string& file = command.file();
  const DataInput input(file, stdin);
  const std::string& path = input.shownName();
  const DataSource source = input.source();
  OutputFile target("-", out, input);
  const ClockTimes times(file, journal, "stats", err);

  StatsTotal total = readStats(source, settings, path, !source.regular());
  const auto exact = [](const StatsTotal& t) {
    double mean = 0, deviations = 0;
    for (const ChannelFigures& f : t.channels)
      if (f.count && !f.exactFigures(mean, deviations)) return false;
    return true;
  };
  if (source.regular() && !exact(total)) {
    settings.jobs = 1;
    total = readStats(source, settings, path, true);
  }

  std::string text = path + "\n";
  text += "records    " + std::to_string(total.records) + "\n";
  text += "channels   " + std::to_string(total.channelCount) + "\n";
  // The clock times, where the journal knows them.
  const std::optional<ClockTime> firstClock = total.first ? times.of(total.firstLine) : std::nullopt;
  const std::optional<ClockTime> lastClock = total.lastWhole ? times.of(total.lastWhole) : std::nullopt;
  if (total.first) {
    text += "first      " + total.first->text + " (" + std::to_string(total.first->seconds) + " s)" +
            (firstClock ? "  " + isoTime(*firstClock, false) : std::string()) + "\n";
    text += "last       " + total.last->text + " (" + std::to_string(total.last->seconds) + " s)" +
            (lastClock ? "  " + isoTime(*lastClock, false) : std::string()) + "\n";
  }
  if (firstClock && lastClock)
    text += "clock span " +
            number((static_cast<double>(lastClock->utcNanos) - static_cast<double>(firstClock->utcNanos)) / 1e9, 3) +
            " s\n";
  if (times.found()) {
    // The records off the clock among the other irregular lines, in the file's order.
    uint64_t offClock = 0;
    const uint64_t all = total.irregular.size();
    for (ClockTimes::OffClock& item : times.offClock(listedAtMost, offClock))
      total.irregular.listed.push_back({item.line, std::move(item.text)});
    std::stable_sort(total.irregular.listed.begin(), total.irregular.listed.end(),
                     [](const auto& x, const auto& y) { return x.line < y.line; });
    if (total.irregular.listed.size() > listedAtMost) total.irregular.listed.resize(listedAtMost);
    total.irregular.more = all + offClock - total.irregular.listed.size();
  }
  if (total.interval) text += "interval   " + std::to_string(*total.interval) + " s\n";
  if (total.channelCount > 0) {
    text += "\n" + column("channel", -8) + " " + column("values", 10) + " " + column("min mV", 10) + " " +
            column("max mV", 10) + " " + column("mean mV", 12) + " " + column("std dev mV", 12) + "\n";
    for (int c = 0; c < total.channelCount; ++c) {
      const ChannelFigures& f = total.channels[static_cast<size_t>(c)];
      double mean = f.mean, deviations = f.spread;
      if (!f.exactFigures(mean, deviations)) mean = f.mean, deviations = f.spread;
      const std::string deviation =
          f.count > 1 ? number(std::sqrt(deviations / static_cast<double>(f.count - 1)), 3) : "-";
      text += column(std::to_string(c + 1), -8) + " " + column(std::to_string(f.count), 10) + " " +
              column(f.minimum.text, 10) + " " + column(f.maximum.text, 10) + " " +
              column(f.count ? number(mean, 3) : "-", 12) + " " + column(deviation, 12) + "\n";
    }
  }
  text += "\nirregular  ";
  if (total.irregular.listed.empty())
    text += "none\n";
  else {
    text += "\n";
    for (const auto& item : total.irregular.listed)
      text += "  line " + std::to_string(item.line) + ": " + item.text + "\n";
    if (total.irregular.more) text += "  and " + std::to_string(total.irregular.more) + " more\n";
  }
  target.write(text);
  target.commit();
  if (total.notRecords) {
    std::fprintf(err, "veltor-data stats: %s%s\n", total.firstNotRecord.c_str(),
                 total.notRecords > 1
                     ? (", and " + std::to_string(total.notRecords - 1) + " more lines that are not records").c_str()
                     : "");
    return fileProblem;
  }
  return 0;
}

}  // namespace veltor::data
