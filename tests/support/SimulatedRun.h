#pragma once
// A whole run from the chart start on, on the scripted host and the simulated board, watched
// only from outside: the port log, the clock readings handed out, the files and the picture.
#include <array>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "platform/sim/SimulatedBoard.h"
#include "run/Run.h"
#include "support/ChartRun.h"
#include "support/RecordingPort.h"
#include "support/ScriptedHost.h"

namespace veltor::testing {

// The scripted host, telling the test when a file is created.
struct WatchedHost : ScriptedHost {
  using ScriptedHost::ScriptedHost;
  std::unique_ptr<FileSink> createFile(const std::string& name) override {
    if (onCreate) onCreate(name);
    return ScriptedHost::createFile(name);
  }
  std::function<void(const std::string&)> onCreate;
};

class SimulatedRun : public PortAccess {
 public:
  // The four inputs carry these millivolts; the board converts at once and its zero is 0 counts.
  explicit SimulatedRun(int16_t channels, std::array<double, 4> millivolts = {100, -200, 300, -400}) {
    run.settings.channelCount = channels;
    setInputs(millivolts);
    host.clockSource = [this] {
      float reading = next < readings.size() ? readings[next]
                                             : readings.back() + 0.25f * static_cast<float>(next - readings.size() + 1);
      ++next;
      lastReading = reading;
      if (onReading) onReading();
      return reading;
    };
  }

  // What the inputs carry from the next conversion on; only between transfers (at a set pulse).
  void setInputs(std::array<double, 4> millivolts) {
    SimulatedBoardSettings s;
    s.conversionTime = std::chrono::nanoseconds(0);
    for (size_t i = 0; i < 4; ++i) s.channels[i] = Waveform::dc(millivolts[i]);
    board = std::make_unique<SimulatedBoard>(s);
  }

  void logTo(const std::string& fileName) { logRunTo(run, fileName); }
  int start() { return runFromChart(run); }

  void portWrite(int32_t address, uint8_t byte) override {
    board->portWrite(address, byte);
    log.push_back({PortAccessRecord::Kind::write, address, byte});
    if (byte & line::strobe) {
      pulseReadings.push_back(lastReading);
      if (onPulse) onPulse(pulseReadings.size());
    }
    if (onAccess) onAccess();
  }
  uint8_t portRead(int32_t address) override {
    uint8_t value = board->portRead(address);
    log.push_back({PortAccessRecord::Kind::read, address, value});
    if (onAccess) onAccess();
    return value;
  }

  const Framebuffer& picture() { return run.services.screen().framebuffer(); }
  KeyEvents& keys() { return run.services.keys(); }
  size_t pulses() const { return pulseReadings.size(); }

  std::unique_ptr<SimulatedBoard> board;
  WatchedHost host{*this};
  Run run{host};
  // The clock: these readings in turn, then on in quarter seconds from the last.
  std::vector<float> readings{0};
  size_t next = 0;
  float lastReading = 0;                // the last reading handed out
  std::vector<PortAccessRecord> log;    // every port access
  std::vector<float> pulseReadings;     // the last clock reading before each set pulse
  std::function<void(size_t)> onPulse;  // at the pulse of set n (1, 2, ... over the run)
  std::function<void()> onReading;      // after each clock reading
  std::function<void()> onAccess;       // after each port access
};

// Runs the logger, logging `channels` channels to "data.txt", once for every event point from the
// pulse of set `first` to that of set `last`, ended there by F1, and hands each ended run to
// `look` with the event point it was cut at. `prepare` sets each run up before its data file is
// made (its sinks, its clock).
inline void cutAtEveryEventPoint(int16_t channels, size_t first, size_t last,
                                 const std::function<void(SimulatedRun&)>& prepare,
                                 const std::function<void(SimulatedRun&, uint64_t)>& look) {
  uint64_t from = 0, to = 0;
  {
    SimulatedRun probe(channels);
    if (prepare) prepare(probe);
    probe.logTo("data.txt");
    probe.onPulse = [&](size_t n) {
      if (n == first) from = probe.keys().eventPoints();
      if (n == last) to = probe.keys().eventPoints(), probe.keys().press(FunctionKey::F1);
    };
    ASSERT_EQ(probe.start(), 0);
    ASSERT_GT(to, from);
  }
  for (uint64_t at = from; at <= to; ++at) {
    SimulatedRun r(channels);
    if (prepare) prepare(r);
    r.logTo("data.txt");
    r.keys().pressAt(at, FunctionKey::F1);
    ASSERT_EQ(r.start(), 0) << "F1 at event point " << at;
    look(r, at);
  }
}

inline void cutAtEveryEventPoint(int16_t channels, size_t first, size_t last,
                                 const std::function<void(SimulatedRun&, uint64_t)>& look) {
  cutAtEveryEventPoint(channels, first, last, nullptr, look);
}

}  // namespace veltor::testing
