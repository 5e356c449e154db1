// The parse rate of the data-file record reader and of the scan of a whole file (one thread),
// on a day of four-channel records in memory.
#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "chart/Chart.h"
#include "platform/datafile/DataFileScan.h"
#include "platform/datafile/RecordReader.h"

namespace {

// Builds one record for each second from 0 to 86399, with four values and a CR LF end. The
// multipliers 3 to 6 make the columns move at different rates, and the modulus keeps the values
// within 65535 / 64 of zero, in steps of 1/64. At t = 1 the first column is (3 - 65535) / 64 =
// -1023.9375.
std::string dayOfRecords() {
  std::string text;
  for (int t = 0; t < 86400; ++t) {
    text += veltor::formatElapsed(t);
    for (int c = 0; c < 4; ++c)
      text += " " + veltor::formatMillivolts(static_cast<float>((t * (c + 3)) % 131071 - 65535) / 64.0f);
    text += "\r\n";
  }
  return text;
}

void recordReaderParse(benchmark::State& state) {
  std::string text = dayOfRecords();
  double sum = 0;
  for (auto _ : state) {
    // One pass uses the stream up, so each iteration opens a new one over the same text; opening
    // and closing it count in the time.
    std::FILE* file = fmemopen(text.data(), text.size(), "rb");
    veltor::RecordReader reader(file);
    while (reader.next() == veltor::RecordReader::Result::record) sum += reader.record().millivolts[3];
    std::fclose(file);
  }
  benchmark::DoNotOptimize(sum);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  // The 86400 is the record count of dayOfRecords, not counted here, so the two must change
  // together.
  state.counters["records_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 86400, benchmark::Counter::kIsRate);
}
BENCHMARK(recordReaderParse)->Unit(benchmark::kMillisecond);

// What stats does with each value, so that the scan is measured with a sink that uses it all.
struct SumSink {
  int64_t sum = 0;
  void record(const veltor::ScannedRecord& r, const veltor::FileStart&) {
    // The elapsed time is added once per value, so four times for a four-channel record.
    for (int c = 0; c < r.valueCount; ++c) sum += r.hundredths[static_cast<size_t>(c)] + r.elapsedSeconds;
  }
  void notRecord(uint64_t, std::string_view) {}
  void keep() {}
};

void dataFileScan(benchmark::State& state) {
  const std::string text = dayOfRecords();
  const int file = memfd_create("day.dat", 0);
  // A short write counts as a failure too, since the source below is given the full text size.
  if (file < 0 || write(file, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    state.SkipWithError("no file in memory");
    return;
  }
  int64_t sum = 0;
  for (auto _ : state) {
    veltor::DataSource source(file, true, text.size());
    // The first callback makes the SumSink for a part, the second adds that part's sum to the
    // total.
    veltor::scanDataFile(
        source, veltor::ScanSettings{1}, [](const veltor::FileStart&) { return SumSink{}; },
        [&](SumSink&& part, const veltor::PartEnd&) { sum += part.sum; });
  }
  close(file);
  benchmark::DoNotOptimize(sum);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["records_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 86400, benchmark::Counter::kIsRate);
}
BENCHMARK(dataFileScan)->Unit(benchmark::kMillisecond);

}  // namespace
