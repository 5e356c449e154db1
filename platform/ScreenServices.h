#pragma once
// The host services the logger's routines call: console, graphics screen, function keys, clock,
// the one data file, the error trap and program end. Text goes to the terminal until the
// graphics screen is entered, and to the graphics screen's text grid from then on.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/screen/GraphicsScreen.h"
#include "platform/Host.h"
#include "platform/KeyEvents.h"

namespace veltor {

// A number as the console writes it: a blank or the minus sign, the digits, one trailing blank.
std::string numberText(int64_t value);

class ScreenServices {
 public:
  explicit ScreenServices(Host& host);

  Host& host() { return host_; }

  // Console.
  void consoleWrite(std::string_view text, bool endLine);
  void consoleWriteNumber(int64_t value, bool endLine);
  // Writes "? " and returns the typed line. Ctrl+C ends the program here (the Break path), end of
  // input is a FatalError, and a terminate request from the host is acted on as at an event point.
  std::string consoleReadLine();
  // The question the next answers are for, named when the input ends before one.
  void awaitAnswerTo(std::string_view question) { question_ = question; }
  void setCursor(int row, int column);
  void setTextColour(int colour);
  void clearScreen();

  // Graphics screen.
  void enterGraphicsMode();
  bool inGraphicsMode() const { return graphics_; }
  void setWorldWindow(double x1, double y1, double x2, double y2) { screen_.setWorldWindow(x1, y1, x2, y2); }
  void drawLine(double x1, double y1, double x2, double y2, int colour) { screen_.drawLine(x1, y1, x2, y2, colour); }
  void setPixel(double x, double y, int colour) { screen_.setPixel(x, y, colour); }
  GraphicsScreen& screen() { return screen_; }

  // Function keys.
  void armFunctionKey(FunctionKey key, KeyEvents::Handler handler);
  void serviceKeyEvents() { keys_.serviceKeyEvents(); }
  KeyEvents& keys() { return keys_; }

  // Clock: seconds since midnight, hundredths included.
  float timeOfDay() { return host_.timeOfDay(); }

  // The data file. Each line end hands the record to the operating system; a failure is a
  // RunTimeError, and what failed is dropped, never written again. Creating it keeps what it
  // held first, under the policy given to keepBackups.
  void createTextFile(const std::string& name);
  void keepBackups(BackupPolicy policy) { backup_ = std::move(policy); }
  void fileWrite(std::string_view text, bool endLine);
  void closeFile();
  bool fileOpen() const { return file_ != nullptr; }
  // The data file is an ordinary file, not a device.
  bool fileOrdinary() const { return file_ != nullptr && file_->ordinary(); }
  // Records (lines) handed to the operating system since the file was created.
  uint64_t fileRecords() const { return records_; }

  // The error trap: armed, the run loop hands the first run-time error to `handler`.
  void armErrorTrap(std::function<void()> handler) { errorTrap_ = std::move(handler); }
  const std::function<void()>& errorTrap() const { return errorTrap_; }

  // Ends the run with `status`: open files are closed and the display given back.
  [[noreturn]] void endProgram(int status);

  // A text to repeat on the terminal once the graphics screen is gone, so it can still be read.
  void repeatOnTerminal(std::string text) { afterScreen_ += std::move(text); }
  const std::string& repeatedOnTerminal() const { return afterScreen_; }

 private:
  Host& host_;
  KeyEvents keys_;
  GraphicsScreen screen_;
  bool graphics_ = false;
  bool keyReading_ = false;
  std::optional<BackupPolicy> backup_;  // what a data file is kept as before it is emptied; none: emptied
  std::unique_ptr<FileSink> file_;
  std::string pending_;   // file text waiting for its line end
  uint64_t records_ = 0;  // lines written whole since the file was created
  std::function<void()> errorTrap_;
  std::string afterScreen_;
  std::string question_;  // the question the dialogue waits for an answer to
};

}  // namespace veltor
