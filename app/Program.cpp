#include "app/Program.h"

#include "app/RunControl.h"
#include "chart/NotifySink.h"
#include "chart/StartClockReport.h"
#include "chart/TimeJournal.h"
#include "platform/ServiceManager.h"
#include "platform/Unwind.h"

namespace veltor {

int runProgram(Host& host, std::vector<std::unique_ptr<SetSink>> sinks, const RunOptions& options) {
  Run run(host);
  run.sinks.push_back(std::make_unique<StartClockReport>(host));
  auto journal = std::make_unique<TimeJournal>(host, [&run] { return run.services.fileRecords(); });
  const TimeJournal& times = *journal;
  run.sinks.push_back(std::move(journal));
  for (auto& sink : sinks) run.sinks.push_back(std::move(sink));
  // Started as a service: the service manager hears of the run as well.
  if (serviceManagerListens())
    run.sinks.push_back(std::make_unique<NotifySink>(notifyServiceManager, serviceWatchdogPeriod()));
  if (options.backup) run.services.keepBackups(*options.backup);
  int status = runLogger(run);
  host.shutdown();
  // What was reported on the chart screen is gone with the window: say it again on the terminal.
  if (!run.services.repeatedOnTerminal().empty()) host.terminalWrite(run.services.repeatedOnTerminal());
  // The report names no file and no cause, whatever failed: the line after it does.
  if (!run.trapCause.empty()) host.hostReport("veltor: " + run.trapCause + "\n");
  // The run ended through terminateRun all the same, but not because anybody asked it to.
  const std::string fault = host.endingFault();
  if (!fault.empty()) {
    host.hostReport("veltor: " + fault + "\n");
    if (status == exitStatus::ok) status = exitStatus::hostError;
  }
  // As for a trace: the data file is whole, but not all that was asked for was written.
  if (times.failed() && status == exitStatus::ok) status = exitStatus::hostError;
  return status;
}

}  // namespace veltor
