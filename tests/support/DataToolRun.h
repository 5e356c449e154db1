#pragma once
// Runs veltor-data's commands in the test process and keeps what they write.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/veltor-data/DataTool.h"

namespace veltor::testing {

struct DataToolOutcome {
  int status = -1;
  std::string out, err;
  // The note that a file without its time journal has elapsed times only, taken out of `err`:
  // the tests of the journal look at it, the others at what they are about.
  std::string elapsedOnly;
};

// With `standardOutput`, the commands write there instead, and `out` stays empty; `tuning` is how
// they read files unless their command line says otherwise.
inline DataToolOutcome runDataTool(const std::vector<std::string>& arguments, std::FILE* standardOutput = nullptr,
                                   const ScanSettings& tuning = {}) {
  char* outText = nullptr;
  char* errText = nullptr;
  size_t outSize = 0, errSize = 0;
  std::FILE* out = open_memstream(&outText, &outSize);
  std::FILE* err = open_memstream(&errText, &errSize);
  DataToolOutcome outcome;
  outcome.status = data::runDataTool(arguments, standardOutput ? standardOutput : out, err, tuning);
  std::fclose(out);
  std::fclose(err);
  outcome.out.assign(outText, outSize);
  outcome.err.assign(errText, errSize);
  std::free(outText);
  std::free(errText);
  const std::string note = ": times are elapsed only\n";
  if (const size_t at = outcome.err.find(note); at != std::string::npos) {
    const size_t end = at + note.size();
    outcome.elapsedOnly = outcome.err.substr(0, end);
    outcome.err.erase(0, end);
  }
  return outcome;
}

inline DataToolOutcome runDataTool(const std::vector<std::string>& arguments, const ScanSettings& tuning) {
  return runDataTool(arguments, nullptr, tuning);
}

}  // namespace veltor::testing
