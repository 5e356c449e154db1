#pragma once
// The exports the command line asks for, made into the run's set sinks. Everything that can be
// wrong with them is found before the dialogue.
#include <memory>
#include <string>
#include <vector>

#include "app/ExportOptions.h"
#include "chart/MqttSink.h"
#include "platform/Host.h"
#include "platform/export/ExportThread.h"
#include "run/SetSink.h"

namespace veltor {

// The exports, checked: files that cannot be written or read, a bad address. Made before the
// host, so that a refusal opens no window.
// The last of the exports' sinks: wakes their thread once for all the work of a set.
std::unique_ptr<SetSink> wakeAfterSet(std::shared_ptr<ExportThread> thread);

class Exports {
 public:
  // `simulated`: the default name is the machine's name with "-sim" rather than the port's.
  // Check problem() before anything else.
  Exports(const ExportOptions& options, bool simulated);
  // What is wrong, for a message and status 2 before the dialogue; empty when nothing is.
  const std::string& problem() const { return problem_; }
  // The sinks for the run on `host`, in the order they are told of a set.
  std::vector<std::unique_ptr<SetSink>> makeSinks(Host& host);

 private:
  ExportOptions options_;  // as given
  bool simulated_;         // the logger runs on the simulated board
  MqttExport mqtt_;        // the broker, with the password read, when --mqtt is given
  std::string problem_;    // the first thing found wrong
};

}  // namespace veltor
