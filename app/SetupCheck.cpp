/*
 * Tests one parallel port in steps and writes a verdict for each. runSetupCheck has a backend
 * chosen for the port and reports the modules, the device file, the claim and direct I/O from what
 * that choice found. It then lets the port go and opens it afresh for checkBoard, which samples
 * the status lines at rest and runs one zero conversion. A failed step does not stop the later
 * ones, except that a locked port ends the check before anything is read from it. The status of
 * checkBoard, or hostError where there was no way to the port, becomes the exit status and picks
 * the closing line.
 */
#include "app/SetupCheck.h"

#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "board/BoardLink.h"
#include "platform/KeyEvents.h"
#include "platform/Unwind.h"
#include "platform/port/HardwarePort.h"
#include "platform/port/HexText.h"
#include "platform/port/LptBase.h"
#include "platform/port/PortBackend.h"
#include "platform/port/PortSetup.h"

namespace veltor {

namespace {

constexpr int statusReads = 8;  // enough to catch a line that flickers at rest
// Eight reads with this pause after each spread the sampling over some 80 ms.
constexpr auto betweenReads = std::chrono::milliseconds(10);

// The lines the check writes.
class Report {
 public:
  explicit Report(std::FILE* out) : out_(out) {}
  void ok(const std::string& text) { line("ok", text); }
  void warn(const std::string& text) { line("warn", text); }
  void fail(const std::string& text) { line("FAIL", text); }
  void skip(const std::string& text) { line("skip", text); }
  // The verdict is padded to five columns, so the texts line up whether it is "ok" or "skip".
  void line(const char* verdict, const std::string& text) {
    std::fprintf(out_, "%-5s %s\n", verdict, text.c_str());
    std::fflush(out_);  // a line as soon as its step is done: the conversion may take 2 s
  }
  void text(const std::string& text) {
    std::fprintf(out_, "%s\n", text.c_str());
    std::fflush(out_);
  }

 private:
  std::FILE* out_;
};

// A missing module is a failure only on a machine that has a parallel port; elsewhere it is
// skipped, because loading it would bring no port.
void checkModules(Report& report, const PortPaths& paths, bool noPortOnMachine) {
  std::vector<std::string> missing;
  for (const char* name : {"parport", "parport_pc", "ppdev"}) {
    if (!kernelModuleLoaded(paths, name)) missing.emplace_back(name);
  }
  if (missing.empty()) {
    report.ok("kernel modules: parport, parport_pc and ppdev are loaded");
    return;
  }
  std::string names;
  // Joins the names as a sentence does: two give "parport and ppdev", three give "parport,
  // parport_pc and ppdev".
  for (size_t i = 0; i < missing.size(); ++i)
    names += (i == 0 ? "" : i + 1 == missing.size() ? " and " : ", ") + missing[i];
  const std::string state = names + (missing.size() == 1 ? " is" : " are") + " not loaded";
  if (noPortOnMachine)
    report.skip("kernel modules: " + state + ": nothing to load for a machine without a parallel port (below)");
  else
    report.fail("kernel modules: " + state + "; fix: sudo modprobe parport_pc ppdev");
}

// The device file: who may use it, and the fix when this user may not.
void checkDeviceFile(Report& report, const std::string& device) {
  const DeviceFile file = inspectDeviceFile(device);
  // Only a node that does not exist gets the advice to load ppdev; any other error is shown by its
  // own text alone.
  if (file.error != 0) {
    report.fail(device + ": " + std::strerror(file.error) + (file.error == ENOENT ? "; fix: sudo modprobe ppdev" : ""));
    return;
  }
  const std::string seen = device + ": owner " + file.owner + ", group " + file.group + ", mode " + file.mode;
  if (!file.characterDevice) {
    report.fail(seen + ": not a device node; fix: remove it and load ppdev (sudo modprobe ppdev)");
    return;
  }
  // Being listed in a group and having it are told apart: a user added to the group since logging
  // in is listed already, but gets its rights only from the next login.
  const std::string member = file.inGroup ? "you (" + file.user + ") are in group " + file.group
                             : file.listedInGroup
                                 ? "you (" + file.user + ") are in group " + file.group + " from your next login on"
                                 : "you (" + file.user + ") are not in group " + file.group;
  if (file.accessError == 0) {
    report.ok(seen + "; " + member + "; you may read and write it");
    return;
  }
  // Characters 4 and 5 of a mode written as ls writes it are the group's read and write:
  // "crw-rw----" passes, "crw-------" does not. Where the group has no such access, joining it
  // would not help, so the udev rule is the fix instead. Group root is ruled out so that nobody is
  // told to join it.
  const bool groupMayUse = file.mode.compare(4, 2, "rw") == 0 && file.group != "root";
  const std::string fix = !groupMayUse         ? "install the udev rule 60-veltor-parport.rules (see the README)"
                          : file.listedInGroup ? "log in again (or run: newgrp " + file.group + ")"
                                               : "sudo usermod -aG " + file.group + " $USER, then log in again";
  report.fail(seen + "; " + member + "; you may not read and write it (" + std::strerror(file.accessError) +
              "); fix: " + fix);
}

// What the reads of one status line say.
void checkStatusLine(Report& report, const std::array<int32_t, statusReads>& reads, int32_t bit, bool everyLineHigh) {
  int high = 0;
  for (int32_t status : reads) high += (status & bit) ? 1 : 0;
  // A line that is never high reads "low in 8 of 8 reads"; any other is counted by its highs, so a
  // flickering one may read "high in 3 of 8 reads".
  const std::string counted =
      (high == 0 ? "low in " + std::to_string(statusReads) : "high in " + std::to_string(high)) + " of " +
      std::to_string(statusReads) + " reads";
  const bool steady = high == 0 || high == statusReads;
  // Neither level of the jumper is wrong, as each stands for a mains frequency; only a change
  // between reads earns a warning.
  if (bit == line::mains) {
    const std::string name = "mains jumper (status bit 5, pin 12): " + counted;
    if (!steady) return report.warn(name + ": it changes at rest: a loose cable or jumper");
    return report.ok(name + (high ? ": the board is set for 50 Hz" : ": the board is set for 60 Hz"));
  }
  // Here the level matters as well as its steadiness: a line that is low in all the reads is a
  // warning, not a board that is ready.
  if (bit == line::complete) {
    const std::string name = "conversion complete (status bit 4, pin 13): " + counted;
    if (!steady) return report.warn(name + ": it changes at rest: a loose cable");
    if (high == 0)
      return report.warn(name + ": a board at rest holds it high: no power, or a board that never finishes");
    return report.ok(name + ": the board is ready");
  }
  const std::string name = "data line (status bit 3, pin 15): " + counted;
  if (!steady) return report.warn(name + ": it changes at rest: a loose cable");
  // A high data line alone says nothing. It is suspect only when the mains and complete lines were
  // high too, in every read.
  if (everyLineHigh) return report.warn(name + ": every line reads high, as a port with nothing on it does");
  report.ok(name + ": the board's serial data, which means something only in a transfer");
}

// The lines at rest and one zero conversion, as the chart start takes it. Returns the exit status.
int checkBoard(Report& report, BoardLink& link) {
  // The idle frame goes out before the first read, so that the samples show the lines at rest and
  // not what an earlier program left on them.
  link.writeLatch(line::idle);
  std::array<int32_t, statusReads> reads{};
  bool everyLineHigh = true;
  for (int32_t& status : reads) {
    status = link.readStatus();
    const int32_t lines = line::mains | line::complete | line::dataIn;
    // Stays true only while all three lines are high in each read; one low bit in one read clears
    // it for good.
    everyLineHigh = everyLineHigh && (status & lines) == lines;
    std::this_thread::sleep_for(betweenReads);
  }
  for (int32_t bit : {line::mains, line::complete, line::dataIn}) checkStatusLine(report, reads, bit, everyLineHigh);

  // As the dialogue does: the conversions carry the jumper as it was read.
  link.commandTable.conversionWord[cell::mains] = (reads[0] & line::mains) ? 1 : 0;
  // Called ahead of the conversion, because the verdict below asks whether the data line rested at
  // one level through it.
  link.watchDataLine();
  const auto started = std::chrono::steady_clock::now();
  int32_t zero = 0;
  // The exception is turned into a status here, so that runSetupCheck goes on to set the lines to
  // 0 and write its closing line.
  try {
    zero = link.readZero();
  } catch (const BoardNotResponding&) {
    report.fail(
        "zero conversion: the complete line did not rise within the limit of 2 s; the board does not answer; "
        "fix: check the cable and the board's power");
    return exitStatus::boardNotResponding;
  }
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  std::string bytes;
  for (int32_t byte : link.readOutBytes) bytes += (bytes.empty() ? "" : " ") + hexText(byte, 2);
  // A board that converts drops its complete line first; one that was high all along, with every
  // byte at one level, is a line nothing drives.
  const bool resting = link.dataLineRestedHigh() || link.dataLineRestedLow();
  // Both signs must hold. A conversion that was seen to run passes even when its bytes are all
  // alike, and one complete at the first read passes if its bytes differ. The failure returns the
  // same status as a conversion that timed out, although readZero gave a value.
  if (link.completeAtFirstRead && resting) {
    const bool high = link.dataLineRestedHigh();
    report.fail(std::string("zero conversion: complete at the first read, read-out bytes ") + bytes + ", every byte " +
                (high ? "0xff: the data line rests high: no board on the cable, or one without power"
                      : "0x00: the data line rests low: a board without power, or a broken cable") +
                "; fix: connect the board and switch it on");
    return exitStatus::boardNotResponding;
  }
  report.ok("zero conversion: complete after " + std::to_string(took.count()) + " ms (limit 2 s), read-out bytes " +
            bytes + ": zero reading " + std::to_string(zero) + " counts");
  return exitStatus::ok;
}

}  // namespace

int runSetupCheck(int lpt, const PortPaths& paths, std::FILE* out) {
  Report report(out);
  const int32_t base = lptBase(lpt);
  const std::string name = "LPT" + std::to_string(lpt);
  report.text("veltor: the set-up for " + name + " (port " + hexText(base) + ")");

  // The way to the port is looked for once; the device, claim and direct I/O steps below only
  // report what came of it.
  PortBackendChoice backend = choosePortBackend(paths, base);
  checkModules(report, paths, backend.noPortOnMachine);
  if (backend.directIo == DirectIo::locked) {
    // Another logger drives the port: the check claims nothing and reads nothing of it.
    report.fail("port: " + backend.failure);
    report.text(name + " cannot be used: fix the first failure above and check again");
    return exitStatus::hostError;
  }
  // The check only looks; the port is had again below, as the logger has it.
  const bool served = backend.port != nullptr;
  // The port is let go before makeHardwarePort asks for it below, since a claim still held here
  // could make that one fail as in use. The pointer is null from here on, which is why served is
  // noted first.
  backend.port.reset();
  const PpdevChoice& choice = backend.ppdev;
  // Without a device for this address there is no file to inspect and no claim to report, but the
  // direct I/O step still follows.
  if (!choice.port) {
    report.fail("device: " + choice.failure);
  } else {
    report.ok("device: " + name + " is " + choice.device + ", the kernel's parport" +
              std::to_string(choice.port->number) + " at " + hexText(choice.port->base));
    checkDeviceFile(report, choice.device);
    // No error means the claim succeeded. For a port in use the lp module is asked about first,
    // because fuser lists processes and would not show a kernel driver as the holder.
    if (!backend.ppdevError) {
      report.ok("claim: " + choice.device + " claimed for this program alone, and released");
    } else if (backend.ppdevError->inUse && kernelModuleLoaded(paths, "lp")) {
      report.fail("claim: " + choice.device +
                  ": the port is in use by the printer driver lp; fix: sudo modprobe -r lp");
    } else if (backend.ppdevError->inUse) {
      report.fail("claim: " + choice.device + ": the port is in use by another program; fix: end it (fuser -v " +
                  choice.device + " names it)");
    } else {
      report.fail("claim: " + backend.ppdevError->message);
    }
  }

  const std::string portBase = hexText(backend.base);
  // Direct I/O is skipped, not failed, where ppdev serves the port or has refused it: the refusal
  // is already reported above, and a second fix for the same trouble would mislead.
  switch (backend.directIo) {
    case DirectIo::notNeeded: report.skip("direct port I/O: not needed, ppdev serves the port"); break;
    case DirectIo::ppdevRefused:
      report.skip("direct port I/O: not used on a port that ppdev refused: the fix above is the one");
      break;
    case DirectIo::notListed:
      if (backend.noPortOnMachine) {
        report.skip("direct port I/O: no parallel port to drive");
        break;
      }
      report.fail("direct port I/O: " + paths.proc + "/ioports lists no parallel port at " + portBase +
                  " (or hides the addresses from this user); fix: " +
                  (kernelModuleLoaded(paths, "parport_pc") ? "the one above" : "sudo modprobe parport_pc ppdev"));
      break;
    case DirectIo::turnedOff: report.skip("direct port I/O: turned off"); break;
    case DirectIo::refused: report.fail(backend.directError->message + "; or load ppdev (sudo modprobe ppdev)"); break;
    case DirectIo::locked: report.fail("direct port I/O: " + backend.failure); break;
    case DirectIo::serves:
      report.ok("direct port I/O at " + portBase + ": allowed; the logger drives the port this way");
      break;
  }

  // Holds unless checkBoard returns something else, so a port that could not be had ends with
  // hostError.
  int status = exitStatus::hostError;
  if (!served) {
    report.skip("status lines and conversion: no way to the port");
  } else {
    // The port as the logger gets it, at the address the logger uses.
    std::unique_ptr<PortAccess> port = makeHardwarePort(paths);
    // The port and the keys are declared before the link built on them, so both outlive it.
    KeyEvents keys;
    BoardLink link(*port, keys);
    link.setPortBase(base);
    try {
      status = checkBoard(report, link);
      link.writeLatch(0);  // as the logger leaves the lines at its end
    } catch (const FatalError& e) {
      // Covers the final writeLatch as well: if that throws, checkBoard may already have returned
      // ok, so the status is set back to hostError.
      report.fail(std::string("port access: ") + e.what());
      status = exitStatus::hostError;
    }
  }

  switch (status) {
    case exitStatus::ok:
      report.text("the board answered on " + name + ": answer " + std::to_string(lpt) +
                  " to the logger's port question");
      break;
    case exitStatus::boardNotResponding: report.text("the board did not answer on " + name); break;
    // A machine without a port is sent to veltor-sim, because none of the fixes above could give
    // it one.
    default:
      report.text(backend.noPortOnMachine
                      ? name +
                            " cannot be used: this machine has no parallel port; veltor-sim runs the logger on a "
                            "simulated board without one"
                      : name + " cannot be used: fix the first failure above and check again");
      break;
  }
  return status;
}

}  // namespace veltor
