#pragma once
// --metrics FILE: after every set, the readings in the Prometheus text format, the whole file
// replaced at once, for node_exporter's text-file collector.
#include <array>
#include <cstdint>
#include <string>

#include "chart/ExportValues.h"
#include "platform/Host.h"
#include "platform/export/MetricsFile.h"
#include "run/SetSink.h"

namespace veltor {

// What the file says: the last set and the run so far.
struct MetricsState {
  std::string logger;           // the logger label
  int32_t intervalSeconds = 0;  // the dialogue's interval
  uint64_t sets = 0;            // sets taken since the program started, F2 or not
  bool boardResponding = true;  // false once a conversion never completed
  SetValues last;               // the last set, when `sets` is not 0
};

// The text of the metrics file: HELP and TYPE, then the samples, of each series that has one.
std::string metricsText(const MetricsState& state);

class MetricsSink : public SetSink {
 public:
  MetricsSink(MetricsFile file, LoggerName name, Host& host);
  void chartStarting(const ChartStart& start) override;
  void setTaken(const SetValues& set) override;
  void runEnding(RunEnd end) override;

 private:
  void write();

  MetricsFile file_;      // where the text goes
  LoggerName name_;       // the label, settled at the first chart start
  Host& host_;            // for the one line on stderr when writing fails, and one when it works again
  MetricsState state_;    // what the file says
  bool started_ = false;  // a chart has started: the name and the interval are known
  bool failing_ = false;  // the last write failed, and that was said
};

}  // namespace veltor
