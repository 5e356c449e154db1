#include "app/Dialogue.h"

#include "app/AnswerReaders.h"
#include "app/RunControl.h"
#include "platform/port/LptBase.h"

namespace veltor {

namespace {

constexpr const char* wrongAnswer = "WRONG!!!!!! PLEASE TRY AGAIN";

// A console line followed by its event point.
void writeLine(ScreenServices& s, std::string_view text) {
  s.consoleWrite(text, true);
  s.serviceKeyEvents();
}

// Letters a to z become A to Z; nothing else changes.
std::string upperCase(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// A question's line; the answer that follows is the answer to it, as a report of the input
// ending before it says.
void ask(ScreenServices& s, std::string_view question) {
  writeLine(s, question);
  s.awaitAnswerTo(question);
}

// Asks until the answer, upper-cased, is exactly Y or N; true for Y.
bool askYesOrNo(ScreenServices& s, std::string_view question) {
  for (;;) {
    ask(s, question);
    std::string answer = upperCase(readTextAnswer(s));
    if (answer == "Y") return true;
    if (answer == "N") return false;
    writeLine(s, wrongAnswer);
  }
}

const char* channelConfirmation(int16_t channelCount) {
  switch (channelCount) {
    case 1: return "CHANNEL 1 SELECTED";
    case 2: return "CHANNELS 1 AND 2 SELECTED";
    case 3: return "CHANNELS 1, 2 AND 3 SELECTED";
    default: return "CHANNELS 1, 2, 3 AND 4 SELECTED";
  }
}

}  // namespace

void runSetupDialogue(Run& run) {
  ScreenServices& s = run.services;
  RunSettings& settings = run.settings;
  BoardLink& board = run.board;

  board.commandTable = CommandTable{};  // the starting cells
  s.serviceKeyEvents();

  writeLine(s, "WELCOME TO THE VELTOR DATA LOGGER");
  writeLine(s, "");

  for (;;) {
    ask(s, "WHERE IS THE VELTOR CONNECTED? ENTER 1 FOR LPT1 OR 2 FOR LPT2");
    int16_t port = readIntegerAnswer(s);
    if (port == 1 || port == 2) {
      settings.portBase = lptBase(port);
      break;
    }
    writeLine(s, wrongAnswer);
  }
  board.setPortBase(settings.portBase);
  board.writeLatch(line::idle);

  writeLine(s, "");
  ask(s, "ENTER INTERVAL BETWEEN SETS OF SAMPLES IN WHOLE SECONDS");
  // The reader refuses an answer whose floor has no 32-bit value, as an overflow.
  settings.intervalSeconds = readIntervalAnswer(s);
  if (settings.intervalSeconds == 0) settings.intervalSeconds = 1;

  writeLine(s, "");
  s.consoleWrite("TIME INTERVAL IS", false);
  s.serviceKeyEvents();
  s.consoleWriteNumber(settings.intervalSeconds, false);
  s.serviceKeyEvents();
  writeLine(s, settings.intervalSeconds == 1 ? "SECOND" : "SECONDS");
  writeLine(s, "");

  for (;;) {
    ask(s, "HOW MANY CHANNELS DO YOU WANT TO SAMPLE? ENTER 1-->4");
    writeLine(s, "");
    writeLine(s, "IF 1 SELECTED CHANNEL 1 MUST BE USED, 2 SELECTED CHANNELS 1 AND 2 ETC");
    settings.channelCount = readIntegerAnswer(s);
    if (settings.channelCount >= 1 && settings.channelCount <= 4) break;
    writeLine(s, wrongAnswer);
  }
  writeLine(s, "");
  writeLine(s, channelConfirmation(settings.channelCount));
  writeLine(s, "");

  settings.logging = askYesOrNo(s, "DO YOU WANT TO WRITE DATA TO DISK? (Y/N)");

  if (settings.logging) {
    writeLine(s, "");
    ask(s, "ENTER DRIVE, PATH AND FILE NAME. EG C:\\TEMP\\DATA.DAT");
    settings.fileName = readTextAnswer(s);
    s.armErrorTrap([&run] { reportDiskError(run); });
    s.serviceKeyEvents();
    createDataFile(run);
    s.serviceKeyEvents();
  }

  writeLine(s, "");
  // The jumper is read this once.
  const int32_t mainsStatus = board.readStatus() & line::mains;
  const bool fiftyHertz = mainsStatus == line::mains;
  s.consoleWrite("BOARD IS SET FOR", false);
  s.serviceKeyEvents();
  s.consoleWrite(fiftyHertz ? " 50Hz" : " 60Hz", false);
  s.serviceKeyEvents();
  writeLine(s, " MAINS FREQUENCY REJECTION");
  board.commandTable.conversionWord[cell::mains] = fiftyHertz ? 1 : 0;

  settings.scale = millivoltScale;
  writeLine(s, "");

  if (!askYesOrNo(s, "PRESS Y TO START N TO ABORT ")) terminateRun(run);
  // F1 is armed as the dialogue's last act; the chart start's first event point serves it.
  s.armFunctionKey(FunctionKey::F1, [&run] { terminateRun(run); });
  startChart(run);
}

}  // namespace veltor
