#pragma once
// What the logger takes from the machine it runs on. The real host (platform/RealHost) is the
// terminal, an SDL window, the local clock, ordinary files and a port backend; the scripted host
// (tests/support) answers from a script and keeps everything in memory.
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Backup.h"
#include "platform/screen/Framebuffer.h"
#include "platform/KeyEvents.h"
#include "platform/port/PortAccess.h"
#include "platform/terminal/LineInput.h"

namespace veltor {

// An open output file. Every call either succeeds whole or throws RunTimeError.
class FileSink {
 public:
  virtual ~FileSink() = default;
  virtual void write(std::string_view bytes) = 0;  // hands the bytes to the operating system
  virtual void close() = 0;
  // An ordinary file, as opposed to a device such as /dev/null.
  virtual bool ordinary() const { return true; }
  // Empties the file as far as it can, so that nothing half written stays; never throws.
  virtual void discard() noexcept {}
};

class Host {
 public:
  virtual ~Host() = default;

  // Called once, before anything else: presses and terminate requests go to `keys`.
  virtual void connectKeys(KeyEvents& keys) = 0;

  // Text console: output at the cursor, the terminal scrolling at the bottom.
  virtual void terminalWrite(std::string_view text) = 0;
  // One answer, echoed as typed and ended with a line end on Enter; function-key sequences
  // typed into it are dropped.
  virtual LineInput terminalReadLine() = 0;
  // Waits for any one key on the terminal.
  virtual void terminalWaitKey() = 0;
  // The dialogue is over: the terminal delivers F1 and F2 to the keys from now on.
  virtual void startKeyReading() = 0;
  // One status line on the terminal, each call rewriting it in place; nothing where the output is
  // not a terminal. Host reports and the program's end leave it standing.
  virtual void terminalStatus(std::string_view line) = 0;
  // Whether a status line would be shown, so that a set does not build one for nobody.
  virtual bool showsTerminalStatus() const = 0;

  // Graphics screen: shows `screen` from now on (a window, or nothing at all).
  virtual void showScreen(Framebuffer& screen) = 0;

  // Seconds since local midnight, with hundredths.
  virtual float timeOfDay() = 0;
  // The wall clock (UTC), for what is kept beside the data: when a set was taken.
  virtual std::chrono::system_clock::time_point wallClock() = 0;
  // Called between clock readings while the logger waits for the next set: sleeps until `offset`
  // after the start of the hundredth that the last timeOfDay() showed. A key press, a signal or
  // the window ends the sleep at once; a scripted host returns.
  virtual void pauseAfterReading(std::chrono::nanoseconds offset) = 0;

  // Creates `name` for writing, emptying an existing file; throws RunTimeError.
  virtual std::unique_ptr<FileSink> createFile(const std::string& name) = 0;
  // The same for a file kept beside the data file (`role`: "the time journal"), by the data
  // file's rules but never locked across F2 as the data file is.
  virtual std::unique_ptr<FileSink> createFileBeside(const std::string& name, const std::string& role) = 0;
  // Before `name` is emptied: keeps what it holds under its backup name (platform/Backup.h);
  // throws RunTimeError, having renamed nothing.
  virtual void keepBackup(const std::string& name, const BackupPolicy& policy) = 0;

  // The parallel port's registers; the first access of an address opens its backend.
  virtual PortAccess& port() = 0;

  // A report of the host's own, on stderr.
  virtual void hostReport(std::string_view text) = 0;

  // The program ends: the window closes and the terminal is given back as it was found.
  virtual void shutdown() = 0;
  // Why the host asked the run to end, when it was a fault of its own (the display connection
  // broke); empty otherwise.
  virtual std::string endingFault() const { return {}; }
};

}  // namespace veltor
