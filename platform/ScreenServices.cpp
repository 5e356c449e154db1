/*
 * Sends console output to the terminal until graphics_ is set, then to the screen's text grid;
 * nothing clears graphics_, so the switch is one way. File text gathers in pending_ until a line
 * end makes it one record. Routines that end the run throw through their callers instead of
 * returning, and endProgram closes the data file first.
 */
#include "platform/ScreenServices.h"

#include "platform/Unwind.h"

namespace veltor {

std::string numberText(int64_t value) {
  // The magnitude is taken unsigned so that the most negative value has one too.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  return (value < 0 ? "-" : " ") + std::to_string(magnitude) + " ";
}

ScreenServices::ScreenServices(Host& host) : host_(host) { host_.connectKeys(keys_); }

void ScreenServices::consoleWrite(std::string_view text, bool endLine) {
  if (graphics_) {
    screen_.write(text, endLine);
    return;
  }
  if (endLine) {
    std::string line(text);
    line += '\n';
    host_.terminalWrite(line);
  } else {
    host_.terminalWrite(text);
  }
}

void ScreenServices::consoleWriteNumber(int64_t value, bool endLine) { consoleWrite(numberText(value), endLine); }

// The prompt and the reading stay on the terminal even in graphics mode.
std::string ScreenServices::consoleReadLine() {
  host_.terminalWrite("? ");
  LineInput input = host_.terminalReadLine();
  switch (input.kind) {
    case LineInput::Kind::line: return input.text;
    case LineInput::Kind::interrupted:
      // Break: the program ends after one more key; the port keeps what was last written to it.
      host_.terminalWrite("*Break*\nPress any key to return to system");
      host_.terminalWaitKey();
      host_.terminalWrite("\n");
      endProgram(exitStatus::interrupted);
    case LineInput::Kind::endOfInput:
      throw FatalError("input ended while the dialogue was waiting for an answer" +
                           (question_.empty() ? std::string() : " to: " + question_),
                       exitStatus::hostError);
    // Should serviceKeyEvents return here, the FatalError below still keeps the caller from going
    // on without an answer.
    case LineInput::Kind::terminate:
      keys_.requestTerminate();
      keys_.serviceKeyEvents();
      break;
  }
  throw FatalError("the terminal gave no answer", exitStatus::hostError);
}

void ScreenServices::setCursor(int row, int column) {
  if (graphics_) {
    screen_.setCursor(row, column);
  } else {
    host_.terminalWrite("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
  }
}

void ScreenServices::setTextColour(int colour) { screen_.setTextColour(colour); }

void ScreenServices::clearScreen() {
  if (graphics_) {
    screen_.clear();
  } else {
    host_.terminalWrite("\x1b[2J\x1b[H");
  }
}

void ScreenServices::enterGraphicsMode() {
  screen_.clear();
  // Only the first entry shows the framebuffer; a later one just clears it.
  if (!graphics_) host_.showScreen(screen_.framebuffer());
  graphics_ = true;
}

void ScreenServices::armFunctionKey(FunctionKey key, KeyEvents::Handler handler) {
  // Armed first: a press already waiting in the input counts as soon as the terminal is read.
  keys_.armFunctionKey(key, std::move(handler));
  if (!keyReading_) {
    host_.startKeyReading();
    keyReading_ = true;
  }
}

void ScreenServices::createTextFile(const std::string& name) {
  // Must come before createFile, which empties an existing file and with it what the backup is to
  // hold.
  if (backup_) host_.keepBackup(name, *backup_);
  pending_.clear();
  records_ = 0;
  file_ = host_.createFile(name);
}

void ScreenServices::fileWrite(std::string_view text, bool endLine) {
  if (!file_) throw RunTimeError("no data file is open");
  pending_ += text;
  if (!endLine) return;
  pending_ += "\r\n";
  std::string record;
  // The swap empties pending_ before the write, so a throw leaves no text behind for the next
  // record. "1," without a line end, then "2" with one, reach the file as the single record
  // "1,2\r\n".
  record.swap(pending_);
  file_->write(record);
  ++records_;
}

void ScreenServices::closeFile() {
  if (!file_) return;
  // Taken out of file_ first: if the write or the close throws, fileOpen() is already false and
  // endProgram does not try again.
  std::unique_ptr<FileSink> file = std::move(file_);
  std::string rest;
  rest.swap(pending_);
  if (!rest.empty()) file->write(rest);
  file->close();
}

void ScreenServices::endProgram(int status) {
  if (file_) {
    // Closing here is best effort: a failure has nobody left to report it to.
    try {
      closeFile();
    } catch (const RunTimeError&) {
    }
  }
  throw ProgramEnd{status};
}

}  // namespace veltor
