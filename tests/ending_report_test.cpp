// The lines on stderr after the run: the file and the cause behind a disk report, whose text
// names neither, and a fault of the host's own that ended the run, which then ends with status 2
// instead of 0.
#include <gtest/gtest.h>

#include <string>

#include "app/Program.h"
#include "support/DiskReportRun.h"
#include "support/RecordingPort.h"
#include "support/ScriptedHost.h"

namespace veltor {
namespace {

TEST(EndingReport, TheFileAndTheCauseFollowADiskReport) {
  struct Case {
    const char* what;
    bool refuseCreate;  // else the disk is full from the second record on
    const char* line;
  };
  for (const Case c : {Case{"in the dialogue", true, "veltor: run.dat: cannot create\n"},
                       Case{"on the chart", false, "veltor: write failed: no space left on device\n"}}) {
    testing::RecordingPort port;
    testing::ScriptedHost host(port);
    EXPECT_EQ(testing::runWithDiskReport(host, c.refuseCreate), 1) << c.what;
    EXPECT_TRUE(host.reports.ends_with(c.line)) << c.what << ": " << host.reports;
  }
}

TEST(EndingReport, AHostFaultThatEndedTheRunIsSaidAndGivesStatusTwo) {
  struct Case {
    const char* what;
    const char* fileName;  // refused when not empty: a disk report, whose status stays
    int status;
  };
  for (const Case c : {Case{"a normal end", "", 2}, Case{"after a disk report", "run.dat", 1}}) {
    testing::RecordingPort port;
    testing::ScriptedHost host(port);
    host.fault = "the display connection was lost";
    const bool logging = *c.fileName != '\0';
    for (const char* answer : {"1", "1", "1", logging ? "Y" : "N"}) host.answer(answer);
    if (logging) {
      host.answer(c.fileName);
      host.refuseCreate[c.fileName] = true;
    }
    host.answer("N");
    EXPECT_EQ(runProgram(host), c.status) << c.what;
    EXPECT_TRUE(host.reports.ends_with("veltor: the display connection was lost\n")) << c.what << ": " << host.reports;
  }
  testing::RecordingPort port;
  testing::ScriptedHost host(port);
  for (const char* answer : {"1", "1", "1", "N", "N"}) host.answer(answer);
  EXPECT_EQ(runProgram(host), 0) << "no fault, no change";
  EXPECT_EQ(host.reports, "");
}

}  // namespace
}  // namespace veltor
