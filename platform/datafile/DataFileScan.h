#pragma once
// The scan of a whole data file, the one reader of veltor-data's commands. The file is read in
// parts of about `partBytes`, each cut at a line's start; every part goes to a sink of its own,
// and the sinks are merged in the file's order, so that a command gives what one pass from the
// first line to the last gives. A regular file's parts are scanned by several threads at once,
// a stream's one after the other by one.
//
// A sink has
//   void record(const ScannedRecord&, const FileStart&);  // a record of the part
//   void notRecord(uint64_t line, std::string_view why);  // a line that is not one
//   void keep();                                           // views it holds into the window end now
//                                                          // (the window moves on, or the part ends)
// and line numbers count from 1 within the part (PartEnd::linesBefore places them in the file).
#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/datafile/DataSource.h"
#include "platform/datafile/LineWindow.h"
#include "platform/datafile/RecordScan.h"

namespace veltor {

struct ScanSettings {
  unsigned jobs = 0;                   // threads for a regular file; 0 for one per core this process may use
  size_t partBytes = size_t{2} << 20;  // of the file for each part; from 1 (tests cut files at every byte)
};

// The cores this process may run on (taskset, cgroups), at least 1.
unsigned coresAvailable();

// What the file's first lines tell every part.
struct FileStart {
  bool recordSeen = false;            // the first record has been read
  int channelCount = 0;               // the values of the first record
  std::optional<int64_t> firstStamp;  // the first stamped record's seconds
  std::optional<int64_t> interval;    // the second stamped record's seconds less the first's
  bool complete() const { return interval.has_value(); }
};

// How one part ended.
struct PartEnd {
  uint64_t linesBefore = 0;  // lines of the file before the part
  uint64_t lines = 0;        // lines in the part
  std::string readError;     // the part stopped at a read error
};

namespace scan {

inline std::string countMismatch(int held, int first) {
  return "it holds " + std::to_string(held) + " values, the first record " + std::to_string(first);
}

// The sink of the look at the file's start: keeps nothing, and ends the look once the start is known.
struct StartSink {
  static constexpr bool untilStart = true;
  void record(const ScannedRecord&, const FileStart&) {}
  void notRecord(uint64_t, std::string_view) {}
  void keep() {}
};

// Lines from the window's cursor to the end of the file or the first line starting at or after
// `limit` (an offset in the file); `lines` counts them. True when the part ended at `limit`.
template <typename Sink>
bool scanLines(LineWindow& window, FileStart& start, uint64_t& lines, uint64_t limit, Sink& sink) {
  // A line in the logger's layout is read at once when this much is in the window.
  constexpr size_t fastReach = 256;
  ScannedRecord r;
  std::string why;
  // Once the file's first two records are known, a line in the logger's layout with the first
  // record's count of values needs nothing more checked: such lines starting up to `last` (the
  // part's limit, or fastReach bytes before the window's end) go straight to the sink, the
  // cursor and the count of lines kept here meanwhile. They are set again before the line after
  // one read the long way, which is where the window moves.
  constexpr bool untilStart = requires { Sink::untilStart; };
  bool fast = false;
  const char *at = nullptr, *last = nullptr, *windowEnd = nullptr;
  uint64_t atOffset = 0, counted = 0;  // the file's offset of `at`; the lines before it
  const auto setLast = [&] {
    fast = !untilStart && start.complete() && window.pending() >= fastReach;
    if (!fast) return;
    at = window.cursor();
    atOffset = window.offset();
    counted = lines;
    windowEnd = window.end();
    last = windowEnd - fastReach;
    const uint64_t room = limit - std::min(limit, atOffset);
    if (room <= static_cast<uint64_t>(last - at)) last = at + room - 1;
    fast = room > 0;
  };
  for (;;) {
    if (!fast) setLast();
    const char* quick = nullptr;
    if (fast && at <= last) {
      r.line = counted + 1;
      r.offset = atOffset;
      quick = scanLoggerLine(at, r);
      if (quick != nullptr && (quick > windowEnd || r.valueCount != start.channelCount)) quick = nullptr;
    }
    if (quick != nullptr) [[likely]] {
      ++counted;
      atOffset += static_cast<uint64_t>(quick - at);
      at = quick;
    } else {
      if (fast) {
        window.advance(at);
        lines = counted;
        fast = false;
      }
      if (window.offset() >= limit) return true;
      if constexpr (untilStart)
        if (start.complete()) return true;
      if (window.pending() < fastReach && !window.ended()) {
        sink.keep();
        window.fill();
      }
      if (window.pending() == 0 && window.ended()) return false;
      r.line = ++lines;
      r.offset = window.offset();
      const char* next = scanLoggerLineCalled(window.cursor(), r);
      if (next != nullptr && next <= window.end()) {
        window.advance(next);
      } else {
        std::string_view line;
        bool cut = false, tooLong = false;
        sink.keep();
        if (!window.nextLine(line, cut, tooLong)) {
          --lines;
          return false;
        }
        if (tooLong || line.size() > RecordReader::longestLine) {
          sink.notRecord(r.line, "the line is longer than " + std::to_string(RecordReader::longestLine) + " bytes");
          continue;
        }
        if (scanGeneralLine(line, cut, r, why) == LineKind::notRecord) {
          sink.notRecord(r.line, why);
          continue;
        }
      }
      if (!start.recordSeen) {
        start.recordSeen = true;
        start.channelCount = r.valueCount;
      }
      if (r.cut ? r.valueCount > start.channelCount : r.valueCount != start.channelCount) {
        sink.notRecord(r.line, countMismatch(r.valueCount, start.channelCount));
        continue;
      }
      if (r.stamped && !start.interval) {
        if (start.firstStamp)
          start.interval = r.elapsedSeconds - *start.firstStamp;
        else
          start.firstStamp = r.elapsedSeconds;
      }
    }
    sink.record(r, start);
  }
}

// Scans the parts of the file in order with one window: a stream, or a file read by one thread.
template <typename MakeSink, typename Merge>
std::string scanInOrder(const DataSource& source, size_t partBytes, MakeSink& make, Merge& merge) {
  LineWindow window(source, 0);
  window.skipByteOrderMark();
  FileStart start;
  uint64_t before = 0;
  for (bool more = true; more;) {
    auto sink = make(start);
    PartEnd end{before, 0, {}};
    more = scanLines(window, start, end.lines, window.offset() + partBytes, sink);
    sink.keep();
    end.readError = window.readError();
    before += end.lines;
    merge(std::move(sink), end);
    if (!end.readError.empty()) return end.readError;
  }
  return {};
}

// The parts of a regular file in threads of their own, at most `inFlight` scanned ahead of the
// merge; each part begins at the first line starting at or after its share of the file.
template <typename MakeSink, typename Merge>
std::string scanInParallel(const DataSource& source, uint64_t partBytes, unsigned jobs, const FileStart& known,
                           MakeSink& make, Merge& merge) {
  using Sink = decltype(make(std::declval<FileStart&>()));
  struct Scanned {
    std::optional<Sink> sink;
    PartEnd end;
  };
  const uint64_t parts = (source.size() + partBytes - 1) / partBytes;
  const uint64_t inFlight = 2 * uint64_t{jobs};
  std::vector<Scanned> slots(inFlight);
  std::mutex lock;
  std::condition_variable changed;
  uint64_t claimed = 0, merged = 0;
  bool stop = false;

  auto work = [&] {
    for (;;) {
      uint64_t part = 0;
      {
        std::unique_lock held(lock);
        changed.wait(held, [&] { return stop || claimed >= parts || claimed < merged + inFlight; });
        if (stop || claimed >= parts) return;
        part = claimed++;
      }
      FileStart start = known;
      auto sink = make(start);
      PartEnd end;
      const uint64_t from = part * partBytes;
      LineWindow window(source, from == 0 ? 0 : from - 1, partBytes);
      bool owns = true;
      uint64_t limit = from + partBytes;
      if (from == 0) {
        // The first line is the first part's, wherever a byte-order mark makes it start.
        limit = std::max<uint64_t>(limit, window.skipByteOrderMark() + 1);
      } else {
        // The line running into the part belongs to the one before.
        std::string_view line;
        bool cut = false, tooLong = false;
        owns = window.nextLine(line, cut, tooLong) && !cut;
      }
      if (owns) scanLines(window, start, end.lines, limit, sink);
      sink.keep();
      end.readError = window.readError();
      std::lock_guard held(lock);
      Scanned& slot = slots[part % inFlight];
      slot.sink.emplace(std::move(sink));
      slot.end = std::move(end);
      changed.notify_all();
    }
  };
  std::vector<std::jthread> threads;
  struct Stopper {  // whatever the merge throws, the threads end before the scan's state goes
    std::mutex& lock;
    std::condition_variable& changed;
    bool& stop;
    std::vector<std::jthread>& threads;
    ~Stopper() {
      {
        std::lock_guard held(lock);
        stop = true;
      }
      changed.notify_all();
      threads.clear();
    }
  } stopper{lock, changed, stop, threads};
  for (unsigned i = 0; i < jobs && i < parts; ++i) threads.emplace_back(work);

  uint64_t before = 0;
  for (uint64_t part = 0; part < parts; ++part) {
    std::optional<Sink> sink;
    PartEnd end;
    {
      std::unique_lock held(lock);
      Scanned& slot = slots[part % inFlight];
      changed.wait(held, [&] { return slot.sink.has_value(); });
      sink.emplace(std::move(*slot.sink));
      end = std::move(slot.end);
      slot.sink.reset();
      merged = part + 1;
    }
    changed.notify_all();
    end.linesBefore = before;
    before += end.lines;
    merge(std::move(*sink), end);
    if (!end.readError.empty()) return end.readError;
  }
  return {};
}

}  // namespace scan

// Scans the whole file: `make(const FileStart&)` gives each part's sink, `merge(sink, PartEnd)`
// takes them in the file's order (it may throw to stop the scan). Returns the read error that
// ended the file early, or nothing.
template <typename MakeSink, typename Merge>
std::string scanDataFile(const DataSource& source, const ScanSettings& settings, MakeSink make, Merge merge) {
  const size_t partBytes = settings.partBytes > 0 ? settings.partBytes : 1;
  const unsigned jobs = settings.jobs > 0 ? settings.jobs : coresAvailable();
  if (source.regular() && jobs > 1 && source.size() > partBytes) {
    // Every part needs the first record's channel count and the interval of the first two
    // stamps: read them from the first part's lines. A file whose first part lacks them is
    // read in order.
    LineWindow window(source, 0);
    window.skipByteOrderMark();
    FileStart start;
    scan::StartSink none;
    uint64_t lines = 0;
    scan::scanLines(window, start, lines, partBytes, none);
    if (start.complete()) return scan::scanInParallel(source, partBytes, jobs, start, make, merge);
  }
  return scan::scanInOrder(source, partBytes, make, merge);
}

}  // namespace veltor
