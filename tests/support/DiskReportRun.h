#pragma once
// The whole program logging one channel to run.dat on the scripted host, with the disk failing
// it: the file refused in the dialogue, or the disk full from the second record on, on the chart.
#include "app/Program.h"
#include "support/ScriptedHost.h"

namespace veltor::testing {

// Returns the program's exit status; the host keeps what the terminal and stderr got.
inline int runWithDiskReport(ScriptedHost& host, bool refuseCreate) {
  for (const char* answer : {"1", "1", "1", "Y", "run.dat", "Y"}) host.answer(answer);
  host.clockStep = 0.25f;
  if (refuseCreate) host.refuseCreate["run.dat"] = true;
  host.files["run.dat"].failAfterBytes = 20;
  return runProgram(host);
}

}  // namespace veltor::testing
