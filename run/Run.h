#pragma once
// The state of one run, shared by every routine of the logger. Nothing else is mutable, so a
// test can make as many runs in one process as it likes.
#include <memory>
#include <string>
#include <vector>

#include "run/RunSettings.h"
#include "board/BoardLink.h"
#include "run/ChartState.h"
#include "run/SetSink.h"
#include "platform/Host.h"
#include "platform/ScreenServices.h"

namespace veltor {

struct Run {
  explicit Run(Host& host) : services(host), board(host.port(), services.keys()) {}

  ScreenServices services;                      // console, screen, keys, clock, file, error trap
  RunSettings settings;                         // from the dialogue on
  BoardLink board;                              // port latch, command table, readings
  ChartState chart;                             // styles, trace memory, sweep, schedule
  bool reporting = false;                       // the error trap's handler has been entered
  std::string trapCause;                        // what the run-time error caught by the trap was ("run1.dat: cause")
  std::vector<std::unique_ptr<SetSink>> sinks;  // told of every chart start, set and end, in order
};

}  // namespace veltor
