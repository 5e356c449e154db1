// The set-up dialogue on the scripted host: every line and prompt, the settings it leaves, what it
// does to the port and the data file, and how it ends (start, abort, Break, end of input).
#include "app/Dialogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/RunControl.h"
#include "platform/Unwind.h"
#include "support/RecordingPort.h"
#include "support/ScriptedHost.h"

namespace veltor {
namespace {

using testing::PortAccessRecord;

// Lines of the dialogue.
const std::string welcome = "WELCOME TO THE VELTOR DATA LOGGER\n\n";
const std::string portQuestion = "WHERE IS THE VELTOR CONNECTED? ENTER 1 FOR LPT1 OR 2 FOR LPT2\n";
const std::string intervalQuestion = "\nENTER INTERVAL BETWEEN SETS OF SAMPLES IN WHOLE SECONDS\n";
const std::string channelQuestion =
    "HOW MANY CHANNELS DO YOU WANT TO SAMPLE? ENTER 1-->4\n"
    "\n"
    "IF 1 SELECTED CHANNEL 1 MUST BE USED, 2 SELECTED CHANNELS 1 AND 2 ETC\n";
const std::string diskQuestion = "DO YOU WANT TO WRITE DATA TO DISK? (Y/N)\n";
const std::string fileQuestion = "\nENTER DRIVE, PATH AND FILE NAME. EG C:\\TEMP\\DATA.DAT\n";
const std::string mains60 = "\nBOARD IS SET FOR 60Hz MAINS FREQUENCY REJECTION\n\n";
const std::string startQuestion = "PRESS Y TO START N TO ABORT \n";
const std::string wrong = "WRONG!!!!!! PLEASE TRY AGAIN\n";
const std::string redo = "\nRedo from start\n";
const std::string overflowRedo = "\nOverflow\nRedo from start\n";

std::string typed(const std::string& answer) { return "? " + answer + "\n"; }

// A port that notes how much of the transcript stood written at each access.
class WatchedPort : public testing::RecordingPort {
 public:
  void portWrite(int32_t address, uint8_t byte) override {
    seenAt.push_back(host ? host->terminal.size() : 0);
    RecordingPort::portWrite(address, byte);
  }
  uint8_t portRead(int32_t address) override {
    seenAt.push_back(host ? host->terminal.size() : 0);
    return RecordingPort::portRead(address);
  }

  testing::ScriptedHost* host = nullptr;
  std::vector<size_t> seenAt;  // per entry of `log`
};

// One program run from the dialogue on, with its answers scripted.
struct DialogueRun {
  WatchedPort port;
  testing::ScriptedHost host{port};
  Run run{host};

  explicit DialogueRun(const std::vector<std::string>& answers) {
    port.host = &host;
    for (const std::string& a : answers) host.answer(a);
  }
  // Ends a run that starts the chart at the first event point after F1 is armed.
  void pressF1OnStart() {
    host.onKeyReading = [this] { host.keys->pressAt(host.keys->eventPoints() + 1, FunctionKey::F1); };
  }
  int start() { return runLogger(run); }
  // The transcript from the first appearance of `from` on.
  std::string from(const std::string& text) const {
    size_t at = host.terminal.find(text);
    return at == std::string::npos ? std::string() : host.terminal.substr(at);
  }
};

PortAccessRecord written(int32_t address, uint8_t value) { return {PortAccessRecord::Kind::write, address, value}; }
PortAccessRecord read(int32_t address, uint8_t value) { return {PortAccessRecord::Kind::read, address, value}; }

TEST(Dialogue, LoggingRunAbortedWithNLeavesTheFileEmptyAndTheLinesAtZero) {
  DialogueRun r({"1", "5", "2", "y", "Data.Dat", "N"});
  r.port.status = 0x30;  // 50 Hz jumper, conversion complete
  // The dialogue gives the command words their starting values, whatever they held.
  r.run.board.commandTable.conversionWord.fill(1);
  r.run.board.commandTable.channelWord.fill(1);

  EXPECT_EQ(r.start(), 0);
  EXPECT_EQ(r.host.terminal,
            "WELCOME TO THE VELTOR DATA LOGGER\n"
            "\n"
            "WHERE IS THE VELTOR CONNECTED? ENTER 1 FOR LPT1 OR 2 FOR LPT2\n"
            "? 1\n"
            "\n"
            "ENTER INTERVAL BETWEEN SETS OF SAMPLES IN WHOLE SECONDS\n"
            "? 5\n"
            "\n"
            "TIME INTERVAL IS 5 SECONDS\n"
            "\n"
            "HOW MANY CHANNELS DO YOU WANT TO SAMPLE? ENTER 1-->4\n"
            "\n"
            "IF 1 SELECTED CHANNEL 1 MUST BE USED, 2 SELECTED CHANNELS 1 AND 2 ETC\n"
            "? 2\n"
            "\n"
            "CHANNELS 1 AND 2 SELECTED\n"
            "\n"
            "DO YOU WANT TO WRITE DATA TO DISK? (Y/N)\n"
            "? y\n"
            "\n"
            "ENTER DRIVE, PATH AND FILE NAME. EG C:\\TEMP\\DATA.DAT\n"
            "? Data.Dat\n"
            "\n"
            "BOARD IS SET FOR 50Hz MAINS FREQUENCY REJECTION\n"
            "\n"
            "PRESS Y TO START N TO ABORT \n"
            "? N\n");
  EXPECT_EQ(r.host.reports, "");

  const RunSettings& s = r.run.settings;
  EXPECT_EQ(s.portBase, 0x378);
  EXPECT_EQ(s.intervalSeconds, 5);
  EXPECT_EQ(s.channelCount, 2);
  EXPECT_TRUE(s.logging);
  EXPECT_EQ(s.fileName, "Data.Dat");  // case kept
  EXPECT_EQ(s.scale, 512);
  EXPECT_EQ(r.run.board.commandTable.conversionWord, (CommandWord{0, 0, 0, 0, 1, 0, 1, 0}));
  EXPECT_EQ(r.run.board.commandTable.channelWord, (CommandWord{1, 0, 0, 0, 0, 0, 0, 0}));

  // The idle lines once the port is known, the jumper read once, and 0 at the end.
  EXPECT_EQ(r.port.log, (std::vector<PortAccessRecord>{written(0x378, 0x13), read(0x379, 0x30), written(0x378, 0)}));
  ASSERT_EQ(r.port.seenAt.size(), 3u);
  const std::string& t = r.host.terminal;
  EXPECT_TRUE(t.substr(0, r.port.seenAt[0]).ends_with(portQuestion + typed("1")));
  EXPECT_TRUE(t.substr(0, r.port.seenAt[1]).ends_with(typed("Data.Dat") + "\n"));
  EXPECT_TRUE(t.substr(0, r.port.seenAt[2]).ends_with(typed("N")));

  ASSERT_EQ(r.host.files.count("Data.Dat"), 1u);
  EXPECT_TRUE(r.host.files["Data.Dat"].closed);
  EXPECT_EQ(r.host.files["Data.Dat"].contents, "");
  EXPECT_TRUE(r.run.services.errorTrap());
  EXPECT_FALSE(r.host.keyReadingStarted);  // F1 was never armed
}

TEST(Dialogue, AnswerYArmsF1AndEntersTheChart) {
  DialogueRun r({"2", "1", "1", "n", "Y"});
  r.pressF1OnStart();
  EXPECT_EQ(r.start(), 0);
  EXPECT_TRUE(r.host.terminal.starts_with(welcome + portQuestion + typed("2") + intervalQuestion + typed("1") +
                                          "\nTIME INTERVAL IS 1 SECOND\n\n" + channelQuestion + typed("1") +
                                          "\nCHANNEL 1 SELECTED\n\n" + diskQuestion + typed("n") + mains60 +
                                          startQuestion + typed("Y")))
      << r.host.terminal;
  EXPECT_EQ(r.run.settings.portBase, 0x278);
  EXPECT_EQ(r.run.settings.intervalSeconds, 1);
  EXPECT_EQ(r.run.settings.channelCount, 1);
  EXPECT_FALSE(r.run.settings.logging);
  EXPECT_EQ(r.run.board.commandTable.conversionWord[cell::mains], 0);  // 60 Hz
  ASSERT_GE(r.port.log.size(), 2u);
  EXPECT_EQ(r.port.log[0], written(0x278, 0x13));
  EXPECT_EQ(r.port.log[1], read(0x279, 0x10));
  EXPECT_TRUE(r.host.keyReadingStarted);
  EXPECT_TRUE(r.run.services.keys().isArmed(FunctionKey::F1));
  EXPECT_TRUE(r.run.services.keys().isArmed(FunctionKey::F2));  // the chart start arms it
  EXPECT_FALSE(r.run.services.errorTrap());
  EXPECT_TRUE(r.host.files.empty());
  EXPECT_EQ(r.port.writes().back(), 0);
}

TEST(Dialogue, PortAnswers) {
  struct Case {
    std::string answer;
    int32_t portBase;
  };
  for (const Case& c : std::vector<Case>{{"1", 0x378},
                                         {"2", 0x278},
                                         {"1.5", 0x278},
                                         {"2.5", 0x278},
                                         {"&H1", 0x378},
                                         {"&h2", 0x278},
                                         {" 1 ", 0x378},
                                         {"&O1", 0x378}}) {
    SCOPED_TRACE("port answer \"" + c.answer + "\"");
    DialogueRun r({c.answer, "1", "1", "n", "n"});
    EXPECT_EQ(r.start(), 0);
    EXPECT_EQ(r.run.settings.portBase, c.portBase);
    EXPECT_EQ(r.from(portQuestion), portQuestion + typed(c.answer) + intervalQuestion + typed("1") +
                                        "\nTIME INTERVAL IS 1 SECOND\n\n" + channelQuestion + typed("1") +
                                        "\nCHANNEL 1 SELECTED\n\n" + diskQuestion + typed("n") + mains60 +
                                        startQuestion + typed("n"));
    EXPECT_EQ(r.port.log.front(), written(c.portBase, 0x13));
  }
}

TEST(Dialogue, WrongPortAnswersAskAgainAndMalformedOnesRedo) {
  DialogueRun r({"0.5", "", "1 2", "40000", "abc", "3", "&H1", "1", "1", "n", "n"});
  EXPECT_EQ(r.start(), 0);
  EXPECT_EQ(r.host.terminal.substr(0, r.host.terminal.find(intervalQuestion)),
            welcome + portQuestion + typed("0.5") + wrong + portQuestion + typed("") + wrong + portQuestion +
                typed("1 2") + wrong + portQuestion + typed("40000") + overflowRedo + typed("abc") + redo + typed("3") +
                wrong + portQuestion + typed("&H1"));
  EXPECT_EQ(r.run.settings.portBase, 0x378);
  // Nothing touched the port before the answer was right.
  EXPECT_EQ(r.port.log.front(), written(0x378, 0x13));
  EXPECT_TRUE(r.host.terminal.substr(0, r.port.seenAt.front()).ends_with(typed("&H1")));
}

TEST(Dialogue, IntervalAnswers) {
  struct Case {
    std::string answer;
    int32_t intervalSeconds;
    std::string line;
  };
  for (const Case& c : std::vector<Case>{
           {"0.9", 1, "TIME INTERVAL IS 1 SECOND"},
           {"", 1, "TIME INTERVAL IS 1 SECOND"},
           {"1.9", 1, "TIME INTERVAL IS 1 SECOND"},
           {"2.99999999", 3, "TIME INTERVAL IS 3 SECONDS"},
           {"3e2", 300, "TIME INTERVAL IS 300 SECONDS"},
           {"-0.5", -1, "TIME INTERVAL IS-1 SECONDS"},
           {"-3", -3, "TIME INTERVAL IS-3 SECONDS"},
           {"2147483520", 2147483520, "TIME INTERVAL IS 2147483520 SECONDS"},
           {"-2147483648", -2147483647 - 1, "TIME INTERVAL IS-2147483648 SECONDS"},
       }) {
    SCOPED_TRACE("interval answer \"" + c.answer + "\"");
    DialogueRun r({"1", c.answer, "1", "n", "n"});
    EXPECT_EQ(r.start(), 0);
    EXPECT_EQ(r.run.settings.intervalSeconds, c.intervalSeconds);
    std::string t = r.from(intervalQuestion);
    EXPECT_TRUE(t.starts_with(intervalQuestion + typed(c.answer) + "\n" + c.line + "\n\n" + channelQuestion)) << t;
  }
}

TEST(Dialogue, IntervalsWithoutAThirtyTwoBitFloorAreOverflows) {
  DialogueRun r({"1", "1e39", "3e9", "2147483647", "-3e9", "five", "7", "1", "n", "n"});
  EXPECT_EQ(r.start(), 0);
  EXPECT_TRUE(r.from(intervalQuestion)
                  .starts_with(intervalQuestion + typed("1e39") + overflowRedo + typed("3e9") + overflowRedo +
                               typed("2147483647") + overflowRedo + typed("-3e9") + overflowRedo + typed("five") +
                               redo + typed("7") + "\nTIME INTERVAL IS 7 SECONDS\n\n" + channelQuestion));
  EXPECT_EQ(r.run.settings.intervalSeconds, 7);
}

TEST(Dialogue, ChannelAnswers) {
  struct Case {
    std::string answer;
    int16_t channelCount;
    std::string confirmation;
  };
  for (const Case& c : std::vector<Case>{
           {"1", 1, "CHANNEL 1 SELECTED"},
           {"2", 2, "CHANNELS 1 AND 2 SELECTED"},
           {"3", 3, "CHANNELS 1, 2 AND 3 SELECTED"},
           {"4", 4, "CHANNELS 1, 2, 3 AND 4 SELECTED"},
           {"4.5", 4, "CHANNELS 1, 2, 3 AND 4 SELECTED"},
           {"0.6", 1, "CHANNEL 1 SELECTED"},
       }) {
    SCOPED_TRACE("channel answer \"" + c.answer + "\"");
    DialogueRun r({"1", "1", c.answer, "n", "n"});
    EXPECT_EQ(r.start(), 0);
    EXPECT_EQ(r.run.settings.channelCount, c.channelCount);
    EXPECT_TRUE(r.from(channelQuestion)
                    .starts_with(channelQuestion + typed(c.answer) + "\n" + c.confirmation + "\n\n" + diskQuestion));
  }
}

TEST(Dialogue, WrongChannelCountsAskAllThreeLinesAgain) {
  DialogueRun r({"1", "1", "0", "5", "-1", "40000", "x", "3", "n", "n"});
  EXPECT_EQ(r.start(), 0);
  EXPECT_TRUE(r.from("TIME INTERVAL IS")
                  .starts_with("TIME INTERVAL IS 1 SECOND\n\n" + channelQuestion + typed("0") + wrong +
                               channelQuestion + typed("5") + wrong + channelQuestion + typed("-1") + wrong +
                               channelQuestion + typed("40000") + overflowRedo + typed("x") + redo + typed("3") +
                               "\nCHANNELS 1, 2 AND 3 SELECTED\n\n" + diskQuestion));
  EXPECT_EQ(r.run.settings.channelCount, 3);
}

TEST(Dialogue, DiskAnswers) {
  // Taken as Y: the file name is asked.
  for (const std::string yes : {"y", "Y", "  y  ", "\"y\"", " \"Y\" "}) {
    SCOPED_TRACE("disk answer \"" + yes + "\"");
    DialogueRun r({"1", "1", "1", yes, "d.dat", "n"});
    EXPECT_EQ(r.start(), 0);
    EXPECT_TRUE(r.run.settings.logging);
    EXPECT_TRUE(r.from(diskQuestion).starts_with(diskQuestion + typed(yes) + fileQuestion + typed("d.dat") + mains60));
  }
  // Refused, then N.
  DialogueRun r({"1", "1", "1", "yes", "", "y\t", "y,n", "\"y\"n", "n", "n"});
  EXPECT_EQ(r.start(), 0);
  EXPECT_FALSE(r.run.settings.logging);
  EXPECT_EQ(r.from(diskQuestion), diskQuestion + typed("yes") + wrong + diskQuestion + typed("") + wrong +
                                      diskQuestion + typed("y\t") + wrong + diskQuestion + typed("y,n") + redo +
                                      typed("\"y\"n") + redo + typed("n") + mains60 + startQuestion + typed("n"));
}

TEST(Dialogue, WithoutLoggingTheMainsLineFollowsTheDiskAnswer) {
  DialogueRun r({"1", "1", "1", "N", "N"});
  r.port.status = 0x20;
  EXPECT_EQ(r.start(), 0);
  EXPECT_EQ(r.from(diskQuestion), diskQuestion + typed("N") + "\nBOARD IS SET FOR 50Hz MAINS FREQUENCY REJECTION\n\n" +
                                      startQuestion + typed("N"));
  EXPECT_EQ(r.run.board.commandTable.conversionWord[cell::mains], 1);
  EXPECT_TRUE(r.host.files.empty());
  EXPECT_FALSE(r.run.services.errorTrap());
  EXPECT_EQ(r.port.log, (std::vector<PortAccessRecord>{written(0x378, 0x13), read(0x379, 0x20), written(0x378, 0)}));
}

TEST(Dialogue, FileNameWithACommaMustBeQuoted) {
  DialogueRun r({"1", "1", "1", "y", "a,b.dat", "\"a,b.dat\"", "n"});
  EXPECT_EQ(r.start(), 0);
  EXPECT_EQ(r.from(fileQuestion),
            fileQuestion + typed("a,b.dat") + redo + typed("\"a,b.dat\"") + mains60 + startQuestion + typed("n"));
  EXPECT_EQ(r.run.settings.fileName, "a,b.dat");
  ASSERT_EQ(r.host.files.count("a,b.dat"), 1u);
  EXPECT_TRUE(r.host.files["a,b.dat"].closed);
}

TEST(Dialogue, FileThatCannotBeCreatedIsReportedAndEndsTheRun) {
  DialogueRun r({"1", "1", "1", "y", "A:\\DATA.DAT", "n"});
  r.host.refuseCreate["A:\\DATA.DAT"] = true;
  EXPECT_EQ(r.start(), 1);
  EXPECT_EQ(r.from(fileQuestion), fileQuestion + typed("A:\\DATA.DAT") +
                                      "\n"
                                      "ERROR ASSOSIATED WITH:\n"
                                      "\n"
                                      "1. NON EXISTANT DISK OR DISK NOT IN DRIVE\n"
                                      "2. BAD PATHNAME OR NON-EXISTANT PATH\n"
                                      "3. ILLEGAL FILENAME\n"
                                      "\n"
                                      " PROGRAM ABORTED. FIND PROBLEM AND RESTART\n");
  EXPECT_EQ(r.host.answers.size(), 1u);  // the start answer was never taken
  EXPECT_EQ(r.port.log, (std::vector<PortAccessRecord>{written(0x378, 0x13), written(0x378, 0)}));
}

TEST(Dialogue, StartAnswersOtherThanYOrNAskAgain) {
  DialogueRun r({"1", "1", "1", "n", "yes", "", "y,n", " n "});
  EXPECT_EQ(r.start(), 0);
  EXPECT_EQ(r.from(startQuestion), startQuestion + typed("yes") + wrong + startQuestion + typed("") + wrong +
                                       startQuestion + typed("y,n") + redo + typed(" n "));
  EXPECT_FALSE(r.host.keyReadingStarted);
}

TEST(Dialogue, BreakEndsTheProgramAtOnceLeavingThePortAsItWas) {
  DialogueRun r({"1", "1", "1", "y", "d.dat"});
  r.host.answers.push_back(LineInput{LineInput::Kind::interrupted, "ab"});
  EXPECT_EQ(r.start(), exitStatus::interrupted);
  EXPECT_EQ(r.from(startQuestion), startQuestion + "? ab*Break*\nPress any key to return to system\n");
  EXPECT_TRUE(r.host.files["d.dat"].closed);
  EXPECT_EQ(r.port.writes(), std::vector<uint8_t>{0x13});
  EXPECT_EQ(r.host.reports, "");

  // Before a port is chosen, none is touched.
  DialogueRun early({});
  early.host.answers.push_back(LineInput{LineInput::Kind::interrupted, ""});
  EXPECT_EQ(early.start(), exitStatus::interrupted);
  EXPECT_EQ(early.host.terminal, welcome + portQuestion + "? *Break*\nPress any key to return to system\n");
  EXPECT_TRUE(early.port.log.empty());
}

TEST(Dialogue, EndOfInputEndsWithStatusTwoAndClosesTheFile) {
  DialogueRun r({"1", "1", "1", "y", "d.dat"});
  EXPECT_EQ(r.start(), exitStatus::hostError);
  EXPECT_TRUE(r.host.terminal.ends_with(startQuestion + "? "));
  EXPECT_TRUE(r.host.files["d.dat"].closed);
  EXPECT_EQ(r.host.reports,
            "veltor: input ended while the dialogue was waiting for an answer to: PRESS Y TO START N TO ABORT \n");

  DialogueRun early({"abc"});
  EXPECT_EQ(early.start(), exitStatus::hostError);
  EXPECT_EQ(early.host.terminal, welcome + portQuestion + typed("abc") + redo + "? ");
  EXPECT_TRUE(early.port.log.empty());
}

TEST(Dialogue, EndOfInputNamesTheQuestionLeftUnanswered) {
  struct Case {
    std::vector<std::string> answers;
    std::string question;
  };
  const Case cases[] = {
      {{}, "WHERE IS THE VELTOR CONNECTED? ENTER 1 FOR LPT1 OR 2 FOR LPT2"},
      {{"3"}, "WHERE IS THE VELTOR CONNECTED? ENTER 1 FOR LPT1 OR 2 FOR LPT2"},
      {{"1"}, "ENTER INTERVAL BETWEEN SETS OF SAMPLES IN WHOLE SECONDS"},
      {{"1", "abc"}, "ENTER INTERVAL BETWEEN SETS OF SAMPLES IN WHOLE SECONDS"},
      {{"1", "1"}, "HOW MANY CHANNELS DO YOU WANT TO SAMPLE? ENTER 1-->4"},
      {{"1", "1", "1"}, "DO YOU WANT TO WRITE DATA TO DISK? (Y/N)"},
      {{"1", "1", "1", "y"}, "ENTER DRIVE, PATH AND FILE NAME. EG C:\\TEMP\\DATA.DAT"},
      {{"1", "1", "1", "n", "x"}, "PRESS Y TO START N TO ABORT "},
  };
  for (const Case& c : cases) {
    DialogueRun r(c.answers);
    EXPECT_EQ(r.start(), exitStatus::hostError);
    EXPECT_EQ(r.host.reports,
              "veltor: input ended while the dialogue was waiting for an answer to: " + c.question + "\n")
        << ::testing::PrintToString(c.answers);
  }
}

TEST(Dialogue, TerminateRequestWhileAnAnswerIsAwaitedEndsTheRun) {
  DialogueRun r({"1", "1", "1", "y", "d.dat"});
  r.host.answers.push_back(LineInput{LineInput::Kind::terminate, ""});
  EXPECT_EQ(r.start(), exitStatus::ok);
  EXPECT_TRUE(r.host.files["d.dat"].closed);
  EXPECT_EQ(r.port.writes(), (std::vector<uint8_t>{0x13, 0}));

  DialogueRun early({});
  early.host.answers.push_back(LineInput{LineInput::Kind::terminate, ""});
  EXPECT_EQ(early.start(), exitStatus::ok);
  EXPECT_TRUE(early.port.log.empty());
}

// A request the keys hold when the run starts (a signal before they were connected) is acted on
// at the dialogue's first event point: no line is written, the port is not touched.
TEST(Dialogue, TerminateRequestMadeBeforeTheStartEndsTheRunBeforeTheFirstLine) {
  DialogueRun r({"1", "1", "1", "N"});
  r.run.services.keys().requestTerminate();
  EXPECT_EQ(r.start(), exitStatus::ok);
  EXPECT_EQ(r.host.terminal, "");
  EXPECT_TRUE(r.port.log.empty());
}

// The scripted host with a terminate request that arrives between two lines: once the transcript
// stands at `before`, just before the next write.
struct TerminatingHost : testing::ScriptedHost {
  using ScriptedHost::ScriptedHost;
  void terminalWrite(std::string_view text) override {
    if (!requested && terminal == before) {
      requested = true;
      keys->requestTerminate();
    }
    ScriptedHost::terminalWrite(text);
  }
  std::string before;
  bool requested = false;
};

TEST(Dialogue, TerminateRequestBetweenTwoLinesEndsTheRunAtTheNextLinesEventPoint) {
  struct Case {
    std::string before, after;  // the transcript when the request arrives, and at the end
    std::vector<uint8_t> writes;
  };
  const std::string afterPort = welcome + portQuestion + typed("1");
  const Case cases[] = {
      {"", "WELCOME TO THE VELTOR DATA LOGGER\n", {}},
      {"WELCOME TO THE VELTOR DATA LOGGER\n", welcome, {}},
      {welcome, welcome + portQuestion, {}},
      {afterPort, afterPort + "\n", {0x13, 0}},
      {afterPort + "\n", afterPort + intervalQuestion, {0x13, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    testing::RecordingPort port;
    TerminatingHost host(port);
    host.before = c.before;
    for (const char* answer : {"1", "1", "1", "N"}) host.answer(answer);
    veltor::Run run(host);
    EXPECT_EQ(runLogger(run), exitStatus::ok);
    EXPECT_TRUE(host.requested);
    EXPECT_EQ(host.terminal, c.after);
    EXPECT_EQ(port.writes(), c.writes);
  }
}

}  // namespace
}  // namespace veltor
