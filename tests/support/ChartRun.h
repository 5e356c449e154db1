#pragma once
// A whole run from the chart start on, on the scripted host and a recording port, with a view of
// every set as the strobe pulse marks it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "run/Run.h"
#include "app/RunControl.h"
#include "support/RecordingPort.h"
#include "support/ScriptedHost.h"

namespace veltor::testing {

// What the run looked like at one set pulse.
struct SetSeen {
  int32_t clock;  // the clock reading the set was taken at
  std::string elapsedText;
  float column;
  uintptr_t stackDepth;  // an address on the stack at the pulse
  size_t portWrites;     // writes so far
};

// Command bytes of the complete transfers in a run of data-register writes: select low (bit 4
// falling) opens a frame, each clock rise carries a data bit, select high after eight bits
// closes it.
inline std::vector<int> commandBytes(const std::vector<uint8_t>& writes) {
  std::vector<int> bytes;
  int byte = 0, bits = 0;
  uint8_t last = 0x13;
  for (uint8_t w : writes) {
    if ((last & 0x10) && !(w & 0x10)) byte = bits = 0;
    if (!(last & 0x04) && (w & 0x04)) {
      byte = byte << 1 | ((w & 0x08) ? 1 : 0);
      ++bits;
    }
    if (!(last & 0x10) && (w & 0x10) && bits == 8) bytes.push_back(byte);
    last = w;
  }
  return bytes;
}

// Logging to the in-memory file `fileName`, created and trapped as the dialogue leaves it.
inline void logRunTo(Run& run, const std::string& fileName) {
  run.settings.logging = true;
  run.settings.fileName = fileName;
  run.services.armErrorTrap([&run] { reportDiskError(run); });
  createDataFile(run);
}

// The lines at rest and F1 armed, as the dialogue's last acts leave them, then the chart;
// returns the exit status.
inline int runFromChart(Run& run) {
  if (!run.board.driven()) run.board.writeLatch(0x13);
  return runLogger(run, [&run] {
    run.services.armFunctionKey(FunctionKey::F1, [&run] { terminateRun(run); });
    startChart(run);
  });
}

class ChartRun : public PortAccess {
 public:
  ChartRun() { host.clockStep = 0.25f; }

  void logTo(const std::string& fileName) { logRunTo(run, fileName); }
  int start() { return runFromChart(run); }

  // Port: recorded, with a note at every set pulse and an optional hook per access.
  void portWrite(int32_t address, uint8_t byte) override {
    port.portWrite(address, byte);
    ++writes;
    if (byte & 0x20) {
      int local = 0;
      sets.push_back({run.chart.clockReading, run.chart.elapsedText, run.chart.sweepColumn,
                      reinterpret_cast<uintptr_t>(&local), writes});
      if (onSet) onSet(sets.size());
    }
    if (onAccess) onAccess();
  }
  uint8_t portRead(int32_t address) override {
    uint8_t value = port.portRead(address);
    if (onAccess) onAccess();
    return value;
  }

  void pressF1AfterSets(size_t count) { stopAfter(count, FunctionKey::F1); }
  // Presses `key` at the pulse of set `count` (the press is acted on at the next event point).
  void stopAfter(size_t count, FunctionKey key) {
    onSet = [this, count, key](size_t n) {
      if (n == count) run.services.keys().press(key);
    };
  }

  RecordingPort port;
  ScriptedHost host{*this};
  Run run{host};
  std::vector<SetSeen> sets;
  size_t writes = 0;
  std::function<void(size_t)> onSet;
  std::function<void()> onAccess;
};

}  // namespace veltor::testing
