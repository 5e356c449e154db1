#pragma once
// A whole run from the chart start on, on the scripted host and a recording port, with a view of
// every set as the strobe pulse marks it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/Run.h"
#include "app/RunControl.h"
#include "support/RecordingPort.h"
#include "support/ScriptedHost.h"

namespace veltor::testing {

// What the run looked like at one set pulse.
struct SetSeen {
  int32_t clock;             // the clock reading the set was taken at
  std::string elapsedText;
  float column;
  uintptr_t stackDepth;      // an address on the stack at the pulse
  size_t portWrites;         // writes so far
};

class ChartRun : public PortAccess {
 public:
  ChartRun() { host.clockStep = 0.25f; }

  // Arms F1 as the dialogue's last act does, then enters the chart; returns the exit status.
  int start() {
    return runLogger(run, [this] {
      run.services.armFunctionKey(FunctionKey::F1, [this] { terminateRun(run); });
      startChart(run);
    });
  }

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
