#pragma once
// A set's values as the exports write them for other programs: plain numbers, UTC times and the
// logger's name, the same in the metrics file and on the broker.
#include <cstdint>
#include <string>

#include "run/SetSink.h"

namespace veltor {

// The millivolts as the data file holds them, without its blanks, '%' and '+': "12.50", "-300.00".
std::string plainMillivolts(float millivolts);

// The wall clock in seconds since 1970 with milliseconds ("1766705432.125"), and in ISO 8601,
// UTC, with milliseconds ("2026-12-25T23:30:32.125Z").
std::string epochSecondsText(WallClock time);
std::string isoTimeText(WallClock time);

// What the logger is called in the exports: the name given, or the machine's name and what
// the logger runs on ("labpc-lpt1" on LPT1, "labpc-sim" on the simulated board).
struct LoggerName {
  std::string given;     // --name, empty for the default
  std::string hostName;  // the machine's name, without its domain
  bool simulated = false;
  // The name for a run on the port at `portBase` (0x378 is LPT1, 0x278 LPT2).
  std::string forPort(int32_t portBase) const;
};

// Why `name` cannot name a logger in a topic or a label, or nothing.
std::string loggerNameProblem(const std::string& name);

}  // namespace veltor
