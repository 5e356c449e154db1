/*
 * Reports the local clock time of each chart start through the host, wording every start after the
 * first as a restart.
 */
#include "chart/StartClockReport.h"

#include "platform/Clock.h"
#include "platform/ClockTime.h"

namespace veltor {

void StartClockReport::chartStarted(const ChartStart& start) {
  const std::string when = clockText(localClockTime(start.clock), 3);
  host_.hostReport(std::string("veltor: the chart ") + (started_ ? "started again (F2)" : "started") + " at " + when +
                   "\n");
  started_ = true;
}

}  // namespace veltor
