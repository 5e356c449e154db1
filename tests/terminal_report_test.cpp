// What the terminal holds once the whole program has ended: a disk report once, whether it was
// made in the dialogue or on the chart (written again after the window has gone), and a Break
// that is not turned into a disk report by the file closed on the way out.
#include <gtest/gtest.h>

#include <string>

#include "app/Program.h"
#include "support/DiskReportRun.h"
#include "support/Occurrences.h"
#include "support/RecordingPort.h"
#include "support/ScriptedHost.h"

namespace veltor {
namespace {

TEST(TerminalReport, ADiskReportIsOnTheTerminalOnceWhereverItWasMade) {
  struct Case {
    const char* what;
    bool refuseCreate;  // else the disk is full from the second record on
  };
  for (const Case c : {Case{"in the dialogue", true}, Case{"on the chart", false}}) {
    testing::RecordingPort port;
    testing::ScriptedHost host(port);
    EXPECT_EQ(testing::runWithDiskReport(host, c.refuseCreate), 1) << c.what;
    EXPECT_EQ(testing::occurrences(host.terminal, "ERROR ASSOSIATED WITH:\n"), 1u) << c.what << ":\n" << host.terminal;
    EXPECT_EQ(testing::occurrences(host.terminal, " PROGRAM ABORTED. FIND PROBLEM AND RESTART\n"), 1u) << c.what;
    EXPECT_EQ(host.terminal.find("PRESS Y TO START") != std::string::npos, !c.refuseCreate) << c.what;
  }
}

TEST(TerminalReport, BreakAtTheStartQuestionEndsWithItsOwnStatusWhateverTheFileDoes) {
  testing::RecordingPort port;
  testing::ScriptedHost host(port);
  for (const char* answer : {"1", "1", "1", "Y", "run.dat"}) host.answer(answer);
  host.answers.push_back({LineInput::Kind::interrupted, ""});
  host.files["run.dat"].failOnClose = true;  // the program's end closes it, and that fails
  EXPECT_EQ(runProgram(host), 130);
  EXPECT_TRUE(host.terminal.ends_with("*Break*\nPress any key to return to system\n")) << host.terminal;
  EXPECT_EQ(host.terminal.find("ERROR ASSOSIATED WITH:"), std::string::npos);
}

}  // namespace
}  // namespace veltor
