// The data-file record reader's parse rate, on a day of four-channel records in memory.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "chart/Chart.h"
#include "platform/datafile/RecordReader.h"

namespace {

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
    std::FILE* file = fmemopen(text.data(), text.size(), "rb");
    veltor::RecordReader reader(file);
    while (reader.next() == veltor::RecordReader::Result::record) sum += reader.record().millivolts[3];
    std::fclose(file);
  }
  benchmark::DoNotOptimize(sum);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["records_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 86400, benchmark::Counter::kIsRate);
}
BENCHMARK(recordReaderParse)->Unit(benchmark::kMillisecond);

}  // namespace
