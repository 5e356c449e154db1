#pragma once
// The clock time of every chart start, said once on stderr: the chart itself shows only the time
// elapsed since then.
#include "platform/Host.h"
#include "run/SetSink.h"

namespace veltor {

class StartClockReport : public SetSink {
 public:
  explicit StartClockReport(Host& host) : host_(host) {}
  void chartStarted(const ChartStart& start) override;

 private:
  Host& host_;
  bool started_ = false;  // a chart has started before: this one is an F2
};

}  // namespace veltor
