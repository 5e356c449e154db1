// plot: millivolts over elapsed time, one line per channel in the chart's colours, drawn once
// with cairo onto a PNG, SVG or PDF surface. The records of one pixel column are reduced to their
// minimum and maximum (and the first and last, to join the columns), so a year draws as a day.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>

#include "tools/veltor-data/ClockAxis.h"
#include "tools/veltor-data/ClockTimes.h"
#include "tools/veltor-data/DataInput.h"
#include "tools/veltor-data/DataTool.h"
#include "tools/veltor-data/OutputFile.h"
#include "tools/veltor-data/PlotAxes.h"
#include "tools/veltor-data/PlotDrawing.h"
#include "tools/veltor-data/PlotTheme.h"

namespace veltor::data {

namespace {

constexpr int smallestSize = 200;
constexpr int largestSize = 20000;
constexpr PictureSize defaultSize{1000, 560};
using Format = PictureFormat;

struct PlotOptions {
  std::string file, output;
  Format format = Format::png;
  std::optional<int64_t> from, to;
  std::vector<int> channels;  // 1 to 4, in the order given; empty for all of the file's
  PictureOptions picture;
  enum class Time { automatic, clock, elapsed } time = Time::automatic;  // the time axis
  bool journal = true;                                                   // --no-journal: false
  std::optional<PlotThemeName> theme;  // --theme; light for SVG and PDF, dark for PNG without it
};

bool inRange(const PlotOptions& o, int64_t t) { return (!o.from || t >= *o.from) && (!o.to || t <= *o.to); }

// Where a record lies along the time axis: its elapsed time, or the clock time the journal gives
// its line (seconds of local time in the axis' offset); nowhere without one.
struct TimePlace {
  const ClockTimes* clock = nullptr;  // clock times from the journal; none: elapsed times
  int32_t offset = 0;                 // the axis' offset from UTC
  std::optional<double> of(const ScannedRecord& r, uint64_t line) const {
    if (!clock) return static_cast<double>(r.elapsedSeconds);
    const std::optional<ClockTime> t = clock->of(line);
    if (!t) return std::nullopt;
    return static_cast<double>(t->utcNanos) / 1e9 + offset;
  }
};

// Where each record of the drawn span falls: its pixel column.
struct ColumnPlace {
  double unitSeconds, low, perColumn;
  size_t columnCount;
  size_t of(double seconds) const {
    const double at = (seconds / unitSeconds - low) * perColumn;
    return static_cast<size_t>(std::clamp(at, 0.0, static_cast<double>(columnCount - 1)));
  }
  // The least time of a column after `column`, found from the nearest double of an estimate on
  // (of() never falls as the time rises); minus infinity when it cannot be found so, which sends
  // every time through of().
  double endOf(size_t column) const {
    constexpr double infinity = std::numeric_limits<double>::infinity();
    if (column + 1 >= columnCount) return infinity;
    double end = (static_cast<double>(column + 1) / perColumn + low) * unitSeconds;
    for (int step = 0; step < 64 && std::isfinite(end); ++step) {
      if (of(end) <= column) {
        end = std::nextafter(end, infinity);
        continue;
      }
      const double before = std::nextafter(end, -infinity);
      if (of(before) <= column) return end;
      end = before;
    }
    return -infinity;
  }
};

// The whole seconds from `from` to before `to` that lie within --to, as the first and how many.
// Every time stamp lies within 2^53 either side of 0, where each whole second is a double and the
// same as that double in a comparison: the bounds are taken within these.
struct WholeSeconds {
  int64_t first = 0;
  uint64_t count = 0;
  bool holds(int64_t t) const { return static_cast<uint64_t>(t) - static_cast<uint64_t>(first) < count; }
};
WholeSeconds wholeSecondsOf(double from, double to, const PlotOptions& o) {
  constexpr double exactLimit = 9007199254740992.0;  // 2^53
  if (!(from <= exactLimit && to >= -exactLimit)) return {};
  const int64_t first = static_cast<int64_t>(std::ceil(std::max(from, -exactLimit)));
  int64_t end = static_cast<int64_t>(std::ceil(std::min(to, exactLimit)));
  if (o.to) end = std::min(end, *o.to + 1);
  return end > first ? WholeSeconds{first, static_cast<uint64_t>(end - first)} : WholeSeconds{};
}

// The columns one part of the file fills, from the first it touched to the last, and the span
// of its stamps.
struct PlotPart : PartLines {
  const PlotOptions& options;
  const std::vector<int>& channels;
  const ColumnPlace& place;
  const TimePlace& time;
  uint64_t linesBefore = 0;                  // on a clock axis: the file is read in order, and these come first
  size_t low = 0;                            // the first column held
  std::vector<std::vector<Column>> columns;  // per channel drawn, from `low`
  // The least and greatest place of a record drawn; none while the least is above the greatest.
  double seenLowest = std::numeric_limits<double>::infinity(), seenHighest = -seenLowest;
  // The exact values of the column `exactColumn` not yet in it, per channel, in hundredths: a
  // division for each column, not for each value.
  struct Exact {
    bool used = false;
    int64_t first = 0, last = 0, low = 0, high = 0;
    void add(int64_t h) {
      if (!used) {
        used = true;
        first = low = high = h;
      }
      more(h);
    }
    void more(int64_t h) {
      last = h;
      // Among the many records of a column a new extreme is rare: a branch foreseen.
      if (h < low) low = h;
      if (h > high) high = h;
    }
  };
  // One for each channel, those not drawn never used: a record's values go in as one straight
  // run, without finding which are drawn.
  std::array<Exact, largestChannelCount> exact{};
  size_t exactColumn = 0;
  // Every channel drawn holds values of `exactColumn`, whose times run from `columnFrom` to
  // before `columnTo`: a record there needs no column found for it.
  bool holding = false;
  double columnFrom = std::numeric_limits<double>::infinity(), columnTo = 0;
  // The same on an elapsed axis, as the whole seconds of that column within --to (its first time
  // is a record's, within --from): none while not holding.
  WholeSeconds heldSeconds;
  int widestDrawn = 0;  // the highest channel drawn

  PlotPart(const PlotOptions& o, const std::vector<int>& drawn, const ColumnPlace& p, const TimePlace& t,
           uint64_t before)
      : options(o), channels(drawn), place(p), time(t), linesBefore(before) {
    for (int c : drawn) widestDrawn = std::max(widestDrawn, c);
  }
  bool seen() const { return seenLowest <= seenHighest; }
  void record(const ScannedRecord& r, const FileStart& start) {
    // Most records: exact values stamped inside the held column, on an elapsed axis. The column's
    // least time is a record's, already among those seen. (A record not cut is stamped; after a
    // line that is not a record, nothing the part holds is drawn: the plot stops on that line.)
    if (heldSeconds.holds(r.elapsedSeconds) && !r.cut && r.inexact == 0 && r.valueCount >= widestDrawn) [[likely]] {
      seenHighest = std::max(seenHighest, static_cast<double>(r.elapsedSeconds));
      hold(r);
      return;
    }
    if (notRecordLine) return;
    if (r.cut) noteCut(r, start.channelCount);
    if (!r.stamped || !inRange(options, r.elapsedSeconds)) return;
    const std::optional<double> x = time.of(r, linesBefore + r.line);
    if (!x) return;
    seenLowest = std::min(seenLowest, *x);
    seenHighest = std::max(seenHighest, *x);
    if (holding && *x >= columnFrom && *x < columnTo && r.inexact == 0 && r.valueCount >= widestDrawn) {
      hold(r);
      return;
    }
    const size_t column = place.of(*x);
    if (column != exactColumn) flush();
    if (columns.empty()) {
      columns.assign(channels.size(), std::vector<Column>(1));
      low = column;
    } else if (column < low) {
      for (auto& channel : columns) channel.insert(channel.begin(), low - column, Column{});
      low = column;
    }
    if (column != exactColumn || *x < columnFrom) {
      columnFrom = *x;
      columnTo = place.endOf(column);
    }
    exactColumn = column;
    for (size_t i = 0; i < channels.size(); ++i) {
      if (channels[i] > r.valueCount) continue;
      const int c = channels[i] - 1;
      if (r.exact(c)) {
        exact[static_cast<size_t>(c)].add(r.hundredths[static_cast<size_t>(c)]);
      } else {
        flush(i);
        columnOf(i).add(r.millivolts(c));
      }
    }
    holding =
        std::all_of(channels.begin(), channels.end(), [&](int c) { return exact[static_cast<size_t>(c - 1)].used; });
    heldSeconds = holding && !time.clock ? wholeSecondsOf(columnFrom, columnTo, options) : WholeSeconds{};
  }
  // Exact values in the column whose values are held: what record() above does with them.
  void hold(const ScannedRecord& r) {
#pragma GCC unroll 4
    for (size_t c = 0; c < exact.size(); ++c) exact[c].more(r.hundredths[c]);
  }
  // The exact values held back go into their column, as doubles of their hundredths: the same as
  // each one's double, since the division keeps the order of the values.
  void flush(size_t i) {
    Exact& held = exact[static_cast<size_t>(channels[i] - 1)];
    if (!held.used) return;
    const auto mv = [](int64_t h) { return static_cast<double>(h) / 100.0; };
    columnOf(i).add(mv(held.first), mv(held.last), mv(held.low), mv(held.high));
    held.used = false;
    holding = false;
    heldSeconds = {};
  }
  void flush() {
    for (size_t i = 0; i < channels.size(); ++i) flush(i);
  }
  Column& columnOf(size_t i) {
    std::vector<Column>& channel = columns[i];
    if (exactColumn - low >= channel.size()) channel.resize(exactColumn - low + 1);
    return channel[exactColumn - low];
  }
  // A part holds no views into the window; its held values stay held through a line read the
  // long way, and go into their columns when the part is merged.
  void keep() {}
};

PlotOptions readOptions(const std::vector<std::string>& arguments) {
  enum Option : size_t { output, from, to, channels, size, help, jobs, time, noJournal, theme };
  using Value = OptionSpec::Value;
  static constexpr OptionSpec specs[] = {
      {"output", 'o', Value::required}, {"from", 0, Value::required}, {"to", 0, Value::required},
      {"channels", 0, Value::required}, {"size", 0, Value::required}, {"help", 'h'},
      {"jobs", 0, Value::required},     {"time", 0, Value::required}, {"no-journal", 0},
      {"theme", 0, Value::required}};
  const CommandArguments command = readArguments(specs, arguments);
  PlotOptions options;
  options.picture.size = defaultSize;
  for (const CommandLineItem& item : command.options) {
    if (options.picture.read(item, {help, jobs, size, smallestSize, largestSize})) {
      if (options.picture.helpAsked) return options;
      continue;
    }
    const std::string& text = item.value ? *item.value : std::string();
    switch (item.option) {
      case output: options.output = text; break;
      case from: options.from = parseElapsedOption("--from", text); break;
      case time:
        if (text == "clock")
          options.time = PlotOptions::Time::clock;
        else if (text == "elapsed")
          options.time = PlotOptions::Time::elapsed;
        else
          throw UsageError("--time takes clock or elapsed, not '" + text + "'");
        break;
      case noJournal: options.journal = false; break;
      case theme:
        options.theme = plotThemeNamed(text);
        if (!options.theme) throw UsageError("--theme takes light or dark, not '" + text + "'");
        break;
      case to: options.to = parseElapsedOption("--to", text); break;
      case channels: options.channels = parseChannels(text); break;
      default: break;
    }
  }
  options.file = command.file();
  if (options.output.empty()) throw UsageError("give the picture to write with -o OUT.png, OUT.svg or OUT.pdf");
  std::string extension = options.output.substr(std::min(options.output.rfind('.'), options.output.size()));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  if (extension == ".png")
    options.format = Format::png;
  else if (extension == ".svg")
    options.format = Format::svg;
  else if (extension == ".pdf")
    options.format = Format::pdf;
  else
    throw UsageError("the picture's name must end in .png, .svg or .pdf, not '" + options.output + "'");
  if (options.from && options.to && *options.to <= *options.from) throw UsageError("--to must lie after --from");
  if (!options.journal && options.time == PlotOptions::Time::clock)
    throw UsageError("--time clock needs the time journal that --no-journal leaves unread");
  return options;
}

// The time stamp of the file's last record, read from its end; nothing when the end holds none.
std::optional<int64_t> lastStamp(const DataInput& input) {
  const uint64_t size = input.byteLimit();
  const uint64_t from = size - std::min<uint64_t>(size, 2 * RecordReader::longestLine);
  if (size == 0 || ::fseeko(input.file(), static_cast<off_t>(from), SEEK_SET) != 0) return std::nullopt;
  std::string tail(size - from, '\0');
  tail.resize(std::fread(tail.data(), 1, tail.size(), input.file()));
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> piece(fmemopen(tail.data(), tail.size(), "rb"), std::fclose);
  if (!piece) return std::nullopt;
  RecordReader reader(piece.get());
  // The piece's first line may be the end of a longer one when the piece is not the file.
  if (from > 0) reader.next();
  std::optional<int64_t> last;
  for (RecordReader::Result result; (result = reader.next()) != RecordReader::Result::end;)
    if (result == RecordReader::Result::record && reader.record().stamped) last = reader.record().elapsedSeconds;
  return last;
}

}  // namespace

std::string plotUsage() {
  return "usage: veltor-data plot FILE -o OUT.png|OUT.svg|OUT.pdf [--from TIME] [--to TIME] [--channels N,...]\n"
         "                        [--time clock|elapsed] [--no-journal]\n"
         "                        [--theme light|dark] [--size WIDTHxHEIGHT] [--jobs N]\n";
}

std::string plotHelp() {
  return plotUsage() +
         "\n"
         "Draws the millivolts of the data file FILE over the clock time its time journal\n"
         "(FILE.times) gives each record, or over the elapsed time, one line per channel in the\n"
         "chart's colours and a marker of its own; the records of a pixel column as their\n"
         "minimum and maximum.\n"
         "\n"
         "  -o, --output=OUT       the picture: OUT.png, OUT.svg or OUT.pdf\n"
         "  --from=TIME, --to=TIME only the records from, or up to, this elapsed time: seconds\n"
         "                         (5400) or a time stamp (1:30:00)\n"
         "  --channels=N,...       the channels to draw, e.g. 1,3 (default all of the file's)\n"
         "  --time=clock|elapsed   the time axis: the clock time of each record, with ticks on\n"
         "                         round clock values (the default when the journal is found), or\n"
         "                         the elapsed time of its stamp\n"
         "  --no-journal           leave the time journal unread: elapsed time\n"
         "  --theme=light|dark     white ground with dark text (the default for SVG and PDF, for\n"
         "                         print), or the chart's black one (the default for PNG)\n"
         "  --size=WIDTHxHEIGHT    pixels for PNG, points for SVG and PDF (default 1000x560)\n"
         "  --jobs=N               read a file with N threads (default one per core)\n"
         "  -h, --help             show this text\n";
}

int plotCommand(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err, const ScanSettings& tuning) {
  const PlotOptions options = readOptions(arguments);
  if (options.picture.helpAsked) {
    show(out, plotHelp());
    return 0;
  }
  const FontCachesReleased fontCaches;
  // One opening, and a stream kept whole in a copy: the passes below all read the same bytes.
  DataInput input(options.file, stdin);
  input.keepCopy();
  const std::string& name = input.shownName();
  const DataSource source = input.source();
  OutputFile target(options.output, out, input);
  ScanSettings settings = options.picture.settings(tuning);

  // The time span from the first and the last record; only a file whose stamps stray outside
  // it is read a second time, with the span it has.
  struct FirstLine {
    std::optional<uint64_t> notRecordLine;
    std::string why;
    std::optional<int64_t> stamp;
    int channelCount = 0;
    void record(const ScannedRecord& r, const FileStart& start) {
      if (r.stamped) stamp = r.elapsedSeconds;
      channelCount = start.channelCount;
    }
    void notRecord(uint64_t line, std::string_view text) {
      notRecordLine = line;
      why = text;
    }
    void keep() {}
  } head;
  {
    LineWindow window(source, 0, 4 * RecordReader::longestLine);
    const uint64_t firstLineStart = window.skipByteOrderMark();
    FileStart start;
    uint64_t lines = 0;
    scan::scanLines(window, start, lines, firstLineStart + 1, head);
  }
  if (head.notRecordLine) throw FileError(notRecordMessage(name, *head.notRecordLine, head.why));
  const std::optional<int64_t> first = head.stamp;
  const int channelCount = head.channelCount;
  std::vector<int> channels = options.channels;
  if (channels.empty())
    for (int c = 1; c <= channelCount; ++c) channels.push_back(c);
  for (int c : channels)
    if (c > channelCount)
      throw UsageError(name + " holds " + std::to_string(channelCount) + " channels; there is no channel " +
                       std::to_string(c));
  const std::optional<int64_t> last = lastStamp(input);
  // Clock times where the journal gives them, unless elapsed times are asked for.
  const ClockTimes times(options.file, options.journal && options.time != PlotOptions::Time::elapsed, "plot", err);
  if (options.time == PlotOptions::Time::clock && !times.found())
    throw FileError(name + ": --time clock needs its time journal");
  TimePlace timePlace;
  std::optional<ClockTime> firstClock;
  if (times.found()) {
    timePlace.clock = &times;
    // The whole axis in the offset of the first record's time, so that it runs on through a
    // change of daylight-saving time.
    firstClock = times.of(1);
    if (firstClock) timePlace.offset = firstClock->offsetSeconds;
    // A record's time comes from its line in the file: the parts are read in order, one thread.
    settings.jobs = 1;
  }

  PlotPicture d;
  d.theme = options.theme.value_or(options.format == Format::png ? PlotThemeName::dark : PlotThemeName::light);
  d.width = options.picture.size.width;
  d.height = options.picture.size.height;
  d.title = input.title();
  d.channels = channels;
  d.area = plotArea(d.width, d.height, d.title, d.channels);
  d.clock = timePlace.clock != nullptr;
  d.offset = timePlace.offset;
  const size_t columnCount = d.area.columnCount();
  std::optional<double> lowest, highest;
  if (d.clock) {
    // The last record's clock time is not known before a pass: the first one finds the span.
    if (firstClock) lowest = highest = static_cast<double>(firstClock->utcNanos) / 1e9 + d.offset;
  } else if (first) {
    lowest = static_cast<double>(last ? std::min(*first, *last) : *first);
    highest = static_cast<double>(last ? std::max(*first, *last) : *first);
  }
  // --from and --to pick records by their elapsed time; on a clock axis the span is theirs.
  const bool fixedSpan = !d.clock && options.from && options.to;
  for (int pass = 0;; ++pass) {
    if (d.clock) {
      d.unit = TimeUnit{"s", 1};
      d.time =
          fittedTimeAxis(d, [&](int most) { return clockAxis(lowest.value_or(0), highest.value_or(0), most, true); });
    } else {
      const double low = options.from ? static_cast<double>(*options.from) : lowest.value_or(0);
      const double high = options.to ? static_cast<double>(*options.to) : highest.value_or(0);
      d.unit = timeUnitFor(high - low);
      d.time = fittedTimeAxis(d, [&](int most) {
        return niceAxis(low / d.unit.seconds, high / d.unit.seconds, most, !options.from && !options.to);
      });
    }
    d.columns.assign(channels.size(), std::vector<Column>(columnCount));
    const ColumnPlace place{d.unit.seconds, d.time.low, static_cast<double>(columnCount) / (d.time.high - d.time.low),
                            columnCount};
    std::optional<double> seenLowest, seenHighest;
    uint64_t linesRead = 0;
    const std::string error = scanDataFile(
        source, settings, [&](const FileStart&) { return PlotPart(options, channels, place, timePlace, linesRead); },
        [&](PlotPart&& part, const PartEnd& end) {
          linesRead = end.linesBefore + end.lines;
          part.throwNotRecord(name, end.linesBefore);
          part.flush();
          if (pass == 0) part.tellCut(err, "plot", name, end.linesBefore, "drawn");
          if (!part.seen()) return;
          seenLowest = std::min(seenLowest.value_or(part.seenLowest), part.seenLowest);
          seenHighest = std::max(seenHighest.value_or(part.seenHighest), part.seenHighest);
          for (size_t i = 0; i < channels.size(); ++i)
            for (size_t c = 0; c < part.columns[i].size(); ++c) d.columns[i][part.low + c].merge(part.columns[i][c]);
        });
    if (!error.empty()) throw FileError(name + ": " + error);
    if (!seenLowest)
      throw FileError(name + ": no records to draw" + (options.from || options.to ? " in that time" : ""));
    // Both ends given: the span is theirs, and a second pass would draw the same.
    if (fixedSpan) break;
    if (*seenLowest >= lowest.value_or(*seenLowest) && *seenHighest <= highest.value_or(*seenHighest)) break;
    lowest = seenLowest;
    highest = seenHighest;
  }
  std::optional<double> smallest, largest;
  for (const auto& channel : d.columns)
    for (const Column& col : channel)
      if (col.used) {
        smallest = std::min(smallest.value_or(col.minimum), col.minimum);
        largest = std::max(largest.value_or(col.maximum), col.maximum);
      }
  d.millivolts = fittedMillivoltAxis(
      d.area, [&](int most) { return niceAxis(smallest.value_or(0), largest.value_or(0), most, true); });

  writePlot(d, options.format, target);
  return 0;
}

}  // namespace veltor::data
