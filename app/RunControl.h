#pragma once
// Starting, restarting and ending the run, and the run loop that every handler unwinds to.
#include <functional>

#include "run/Run.h"

namespace veltor {

// Runs the logger from the dialogue to its end and returns the exit status. Key handlers,
// run-time errors and program end all unwind to here, so the stack does not grow with restarts.
int runLogger(Run& run);
// The same from another entry than the dialogue, for tests that start further on.
int runLogger(Run& run, std::function<void()> entry);

// Creates (or empties) the data file of the settings and tells the sinks; throws RunTimeError.
void createDataFile(Run& run);

// None of these returns to its caller.
[[noreturn]] void startChart(Run& run);
[[noreturn]] void terminateRun(Run& run);
[[noreturn]] void resetChart(Run& run);
[[noreturn]] void reportDiskError(Run& run);

}  // namespace veltor
