#pragma once
// A host for tests: answers come from a script, the terminal is a transcript, files live in
// memory, the clock is set by the test, and the port is whatever the test hands in.
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Host.h"

namespace veltor::testing {

// An in-memory file that can be told to fail.
struct MemoryFile {
  std::string contents;
  bool closed = false;
  std::optional<size_t> failAfterBytes;  // a write that would pass this size fails
  bool failOnClose = false;
  int creations = 0;  // how often it was created (or emptied by creating it again)
};

class ScriptedHost : public Host {
 public:
  explicit ScriptedHost(PortAccess& port) : port_(port) {}

  // Script.
  ScriptedHost& answer(std::string line) {
    answers.push_back({LineInput::Kind::line, std::move(line)});
    return *this;
  }
  std::deque<LineInput> answers;  // consumed by terminalReadLine; empty means end of input
  // Clock: the reading returned by each timeOfDay call; by default `clock` itself, which
  // `clockStep` then advances after every reading.
  float clock = 0;
  float clockStep = 0;
  std::function<float()> clockSource;
  // The wall clock: `wallSource` where set, else the Unix epoch plus the last time-of-day reading.
  std::function<std::chrono::system_clock::time_point()> wallSource;
  // The sleeps the wait asks for between readings, in order; with `clockFollowsPauses` each one
  // sets `clock` to the last reading plus the sleep, as a real clock would run on. `onPause`
  // runs inside each sleep (a key pressed there is pressed during it).
  std::vector<std::chrono::nanoseconds> pauses;
  bool clockFollowsPauses = false;
  std::function<void(std::chrono::nanoseconds)> onPause;
  // File names that cannot be created, and those that cannot be renamed to a backup.
  std::map<std::string, bool> refuseCreate;
  std::map<std::string, bool> refuseRename;
  // A fault of the host's own that had the run end (as a lost display does); empty for none.
  std::string fault;
  // Called when the dialogue is over and keys start to count (F1 is armed right after), for
  // example to schedule presses with keys->pressAt(keys->eventPoints() + n, ...).
  std::function<void()> onKeyReading;

  // What happened.
  std::string terminal;    // everything written to the text console, echoed answers included
  std::string reports;     // host reports (stderr)
  std::string statusLine;  // the terminal's status line as last written
  int statusWrites = 0;
  std::map<std::string, MemoryFile> files;
  Framebuffer* shownScreen = nullptr;
  int clockReadings = 0;
  bool keyReadingStarted = false;
  bool shutDown = false;
  KeyEvents* keys = nullptr;

  // Host.
  void connectKeys(KeyEvents& k) override { keys = &k; }
  void terminalWrite(std::string_view text) override { terminal += text; }
  LineInput terminalReadLine() override;
  void terminalWaitKey() override {}
  void startKeyReading() override {
    keyReadingStarted = true;
    if (onKeyReading) onKeyReading();
  }
  void terminalStatus(std::string_view line) override {
    statusLine = line;
    ++statusWrites;
  }
  bool showsTerminalStatus() const override { return true; }
  void showScreen(Framebuffer& screen) override { shownScreen = &screen; }
  float timeOfDay() override;
  std::chrono::system_clock::time_point wallClock() override;
  void pauseAfterReading(std::chrono::nanoseconds offset) override;
  std::unique_ptr<FileSink> createFile(const std::string& name) override;
  std::unique_ptr<FileSink> createFileBeside(const std::string& name, const std::string&) override {
    return createFile(name);
  }
  void keepBackup(const std::string& name, const BackupPolicy& policy) override;
  PortAccess& port() override { return port_; }
  void hostReport(std::string_view text) override { reports += text; }
  void shutdown() override { shutDown = true; }
  std::string endingFault() const override { return fault; }

 private:
  PortAccess& port_;
  float lastReading_ = 0;
};

}  // namespace veltor::testing
