#pragma once
// --metrics FILE: after every set, the readings in the Prometheus text format, the whole file
// replaced at once, for node_exporter's text-file collector.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "chart/ExportValues.h"
#include "platform/Host.h"
#include "platform/export/ExportThread.h"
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
  // The file is written on `thread`; the last text is written before the program ends.
  MetricsSink(MetricsFile file, LoggerName name, Host& host, std::shared_ptr<ExportThread> thread);
  void chartStarting(const ChartStart& start) override;
  void setTaken(const SetValues& set) override;
  void runEnding(RunEnd end) override;

 private:
  void write();
  void report();

  MetricsFile file_;                      // where the text goes
  LoggerName name_;                       // the label, settled at the first chart start
  Host& host_;                            // for what the thread has to say, on stderr
  std::shared_ptr<ExportThread> thread_;  // writes the file
  MetricsState state_;                    // what the file says
  bool started_ = false;                  // a chart has started: the name and the interval are known
};

}  // namespace veltor
