#pragma once
// systemd's notify protocol as a sink of the set: READY=1 once the first set is written, its
// state (STATUS=) at most once a second, WATCHDOG=1 after each set and within every half watchdog
// period of a long wait, STOPPING=1 at the end.
#include <chrono>
#include <functional>
#include <string>

#include "run/SetSink.h"

namespace veltor {

// What STATUS= says of a set: its elapsed time, the clock time of its pulse, each channel's value
// as the readout shows it, and the data file's records.
std::string serviceStatusText(const SetValues& set, const ChartStart& start);

class NotifySink : public SetSink {
 public:
  using Send = std::function<void(const std::string&)>;
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // `watchdog` zero: no watchdog.
  NotifySink(Send send, std::chrono::microseconds watchdog, Clock now = std::chrono::steady_clock::now);

  void chartStarted(const ChartStart& start) override { start_ = start; }
  void setTaken(const SetValues& set) override;
  void waiting(std::chrono::nanoseconds& sleep) override;
  void runEnding(RunEnd end) override;

 private:
  Send send_;
  std::chrono::nanoseconds pingEvery_;                      // half the watchdog's period; zero for none
  Clock now_;                                               // the monotonic clock
  ChartStart start_;                                        // the chart the sets belong to
  bool ready_ = false;                                      // READY=1 was sent
  std::chrono::system_clock::time_point lastStatusSecond_;  // the wall-clock second of the last STATUS=
  std::chrono::steady_clock::time_point lastPing_;          // of the last WATCHDOG=1
};

}  // namespace veltor
