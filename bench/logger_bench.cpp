// The logger's own costs, each against the cheapest stand-in for the world around it: a port
// that does nothing, a key queue with nothing in it, a board that converts at once.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "run/Run.h"
#include "app/Exports.h"
#include "app/RunControl.h"
#include "chart/Chart.h"
#include "chart/MetricsSink.h"
#include "chart/MqttSink.h"
#include "platform/KeyEvents.h"
#include "platform/PosixFile.h"
#include "platform/sim/SimulatedBoard.h"
#include "platform/Unwind.h"
#include "support/ScriptedHost.h"

namespace {

using namespace veltor;

// Takes every write, answers every read with conversion complete; nothing else.
class IdlePort : public PortAccess {
 public:
  void portWrite(int32_t, uint8_t byte) override { benchmark::DoNotOptimize(byte); }
  uint8_t portRead(int32_t) override { return line::complete; }
};

// One transfer is a select write, eight rounds of a read and three writes, and a deselect write.
constexpr int accessesPerTransfer = 1 + 8 * 4 + 1;

void portAccessInTransfer(benchmark::State& state) {
  IdlePort port;
  KeyEvents keys;
  BoardLink board(port, keys);
  board.writeLatch(line::idle);
  CommandWord word{1, 0, 1, 0, 1, 0, 1, 0};
  for (auto _ : state) {
    benchmark::DoNotOptimize(board.transferByte(word));
  }
  state.counters["ns_per_access"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * accessesPerTransfer * 1e-9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(portAccessInTransfer);

void serviceKeyEventsIdle(benchmark::State& state) {
  KeyEvents keys;
  keys.armFunctionKey(FunctionKey::F1, [] {});
  for (auto _ : state) {
    keys.serviceKeyEvents();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(serviceKeyEventsIdle);

// The scripted host with its data file on disk.
class BenchHost : public testing::ScriptedHost {
 public:
  using ScriptedHost::ScriptedHost;
  std::unique_ptr<FileSink> createFile(const std::string& name) override { return createPosixFile(name); }
};

// Both exports, as --metrics and --mqtt make them: the metrics file in /tmp, the broker at
// VELTOR_BENCH_MQTT (bench/run-figures.sh starts one), else at a port where none listens.
void addExports(Run& run, Host& host, const std::string& metrics) {
  const char* url = std::getenv("VELTOR_BENCH_MQTT");
  std::string error;
  MqttExport mqtt;
  mqtt.broker = *parseBrokerUrl(url ? url : "mqtt://127.0.0.1:1", error);
  const LoggerName name{"bench", "", false};
  auto thread = std::make_shared<ExportThread>();
  run.sinks.push_back(std::make_unique<MetricsSink>(MetricsFile(metrics), name, host, thread));
  run.sinks.push_back(std::make_unique<MqttSink>(mqtt, name, host, thread));
  run.sinks.push_back(wakeAfterSet(thread));
}

enum class Timed {
  wholeRun,  // from the dialogue's end to the program's end
  sets,      // from the chart start to F1: without the end, where the broker gets up to 1 s
};

// Whole sets, `sets` of them in one run from the chart start: a negative interval, so no set
// waits for the clock, four channels on the simulated board converting at once, the chart drawn
// into the screen buffer and, if `logging`, every record written to a file in /tmp.
void runSets(benchmark::State& state, bool logging, bool exports = false, Timed timed = Timed::wholeRun) {
  const int64_t sets = state.range(0);
  SimulatedBoardSettings settings;
  settings.conversionTime = std::chrono::nanoseconds(0);
  SimulatedBoard board(settings);
  const std::string path = "/tmp/veltor-bench-" + std::to_string(::getpid()) + ".dat";
  const std::string metrics = "/tmp/veltor-bench-" + std::to_string(::getpid()) + ".prom";
  int64_t total = 0;
  for (auto _ : state) {
    BenchHost host(board);
    Run run(host);
    run.settings.intervalSeconds = -1;
    run.settings.channelCount = 4;
    run.settings.logging = logging;
    run.settings.fileName = path;
    // With a negative interval every set reads the clock once: the reading after the last set
    // presses F1.
    int64_t readings = 0;
    std::chrono::steady_clock::time_point started, pressed;
    host.clockSource = [&] {
      if (++readings == sets + 1) {
        pressed = std::chrono::steady_clock::now();
        run.services.keys().press(FunctionKey::F1);
      }
      return 43200.0f;
    };
    if (exports) addExports(run, host, metrics);
    if (logging) {
      run.services.armErrorTrap([&run] { reportDiskError(run); });
      run.services.createTextFile(path);
    }
    run.board.writeLatch(line::idle);
    started = std::chrono::steady_clock::now();
    const int status = runLogger(run, [&run] {
      run.services.armFunctionKey(FunctionKey::F1, [&run] { terminateRun(run); });
      startChart(run);
    });
    if (status != exitStatus::ok) state.SkipWithError("the run did not end by F1");
    total += readings - 1;
    if (timed == Timed::sets) state.SetIterationTime(std::chrono::duration<double>(pressed - started).count());
  }
  std::remove(path.c_str());
  std::remove(metrics.c_str());
  state.SetItemsProcessed(total);
  state.counters["us_per_set"] =
      benchmark::Counter(static_cast<double>(total) * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void fourChannelSetLogged(benchmark::State& state) { runSets(state, true); }
void fourChannelSetNoLogging(benchmark::State& state) { runSets(state, false); }
BENCHMARK(fourChannelSetLogged)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(fourChannelSetNoLogging)->Arg(2000)->Unit(benchmark::kMillisecond);

// The set's own cost with both exports on against the same set without them, each timed from the
// chart start to F1 (the network's work is on its own thread, and the end is not a set's).
void fourChannelSetExportsOff(benchmark::State& state) { runSets(state, true, false, Timed::sets); }
void fourChannelSetExportsOn(benchmark::State& state) { runSets(state, true, true, Timed::sets); }
BENCHMARK(fourChannelSetExportsOff)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(fourChannelSetExportsOn)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond);

// The terminal's status line of a logged four-channel set, one channel in overrange: the text
// each set builds (the whole-set benchmarks include it, with the scripted host keeping it).
void statusLineFourChannels(benchmark::State& state) {
  RunSettings settings;
  settings.channelCount = 4;
  settings.logging = true;
  settings.fileName = "/home/user/measurements/run1.dat";
  SetValues set;
  set.elapsedText = "01:23:45";
  set.channelCount = 4;
  set.records = 5025;
  set.channels = {ChannelValue{1, 800, 0, 12.5f, false}, ChannelValue{2, -8, 0, -0.125f, false},
                  ChannelValue{3, 38400, 0, 600.0f, true}, ChannelValue{4, -192, 0, -3.0f, false}};
  for (auto _ : state) benchmark::DoNotOptimize(statusLineText(set, settings));
}
BENCHMARK(statusLineFourChannels);

}  // namespace
