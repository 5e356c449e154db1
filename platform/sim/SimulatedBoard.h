#pragma once
// A VELTOR board in software, seen through the parallel port: a bit-level SPI mode-0 slave that
// watches the data register, answers on the status register, and converts test signals with
// the board's own command set. It backs veltor-sim, the tests and the ppdev stand-in.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/port/PortAccess.h"

namespace veltor {

class Replay;
class VcdTrace;

// A test signal on one input, in millivolts over time.
struct Waveform {
  enum class Kind : uint8_t { dc, sine, square, ramp, noise, file };

  static Waveform dc(double millivolts) { return {Kind::dc, millivolts, 0, 1, {}, 1}; }
  static Waveform sine(double amplitude, double periodSeconds) {
    return {Kind::sine, amplitude, 0, periodSeconds, {}, 1};
  }
  static Waveform square(double amplitude, double periodSeconds) {
    return {Kind::square, amplitude, 0, periodSeconds, {}, 1};
  }
  static Waveform ramp(double from, double to, double periodSeconds) {
    return {Kind::ramp, from, to, periodSeconds, {}, 1};
  }
  static Waveform noise(double rms) { return {Kind::noise, rms, 0, 1, {}, 1}; }
  static Waveform replay(std::string path, int column) { return {Kind::file, 0, 0, 1, std::move(path), column}; }

  Kind kind = Kind::dc;
  double level = 0;          // dc: the level; sine, square: the amplitude; ramp: the start; noise: the rms
  double to = 0;             // ramp: the end, reached as the period closes
  double periodSeconds = 1;  // sine, square, ramp: one period; above 0
  std::string file;          // file: the data file replayed, one record per set
  int column = 1;            // file: its column played, 1 to 4

  bool operator==(const Waveform&) const = default;
};

// The four signals veltor-sim shows when none is given: distinct, lively, all within +-600 mV.
std::array<Waveform, 4> defaultWaveforms();

// How the board is built and jumpered.
struct SimulatedBoardSettings {
  std::array<Waveform, 4> channels = defaultWaveforms();  // inputs 1 to 4
  int32_t zeroCounts = 0;                                 // what a reference conversion yields
  bool mains50Hz = true;                                  // the mains jumper, status bit 5
  std::chrono::nanoseconds conversionTime = std::chrono::milliseconds(1);
  bool absent = false;     // no board on the cable: every status line rests high
  bool stuck = false;      // the conversion-complete line never rises
  uint64_t noiseSeed = 1;  // the noise inputs are the same sequence for the same seed
};

// One select-low to select-high stretch as the board saw it.
struct BoardFrame {
  uint8_t command = 0;  // the bits clocked in, first bit highest
  uint8_t reply = 0;    // the byte the board shifted out
  int clocks = 0;       // clock rises while selected
  bool framed = false;  // exactly eight clocks: the command was taken
  bool operator==(const BoardFrame&) const = default;
};

// One port access, as the board saw it.
struct BoardAccess {
  bool write = false;
  int32_t address = 0;
  uint8_t value = 0;  // written, or returned
  bool operator==(const BoardAccess&) const = default;
};

// One conversion the board started.
struct BoardConversion {
  bool zero = false;      // a reference conversion
  int channel = 1;        // the input converted (for an input conversion)
  bool mains50Hz = true;  // the command's mains bit
  int32_t counts = 0;     // the result
  std::chrono::nanoseconds startedAt{0};
};

class SimulatedBoard : public PortAccess {
 public:
  // Time since the board was switched on; the conversion time and the signals run on it.
  using Clock = std::function<std::chrono::nanoseconds()>;

  explicit SimulatedBoard(SimulatedBoardSettings settings = {}, Clock clock = {});
  ~SimulatedBoard() override;

  // Every write is the data register, every read the status register, whichever base is used.
  void portWrite(int32_t address, uint8_t byte) override;
  uint8_t portRead(int32_t address) override;

  // From now on every line change goes to `trace` (nullptr: none); a trace let go of ends now.
  // The trace must outlive the board's use of it.
  void attachTrace(VcdTrace* trace);
  // The wall-clock time at which the board's own clock read 0; none for a clock given to it.
  std::optional<std::chrono::system_clock::time_point> switchedOn() const { return switchedOn_; }
  // Tests: keep every frame, access and conversion from now on (memory grows with the run).
  void keepLogs(bool on) { keepLogs_ = on; }

  const SimulatedBoardSettings& settings() const { return settings_; }
  const std::vector<BoardFrame>& frames() const { return frames_; }
  const std::vector<BoardAccess>& accesses() const { return accesses_; }
  const std::vector<BoardConversion>& conversions() const { return conversions_; }
  void clearLogs();
  uint64_t frameCount() const { return frameCount_; }        // framed or not, over the run
  uint64_t framingErrors() const { return framingErrors_; }  // frames of other than eight clocks
  int selectedChannel() const { return channel_; }
  uint8_t dataLines() const { return data_; }
  // The status register as the next read would see it.
  uint8_t status();

  // The counts a conversion of `channel` (1 to 4; 0 for the reference) yields at `at`.
  int32_t countsAt(int channel, std::chrono::nanoseconds at);

 private:
  enum class ReadOut : uint8_t { low, middle, high, none };

  void selectFell();
  void clockRose();
  void clockFell();
  void selectRose(std::chrono::nanoseconds now);
  void takeCommand(uint8_t command, std::chrono::nanoseconds now);
  // Finishes a running conversion whose time has passed by `now`.
  void settle(std::chrono::nanoseconds now);
  uint8_t readOutByte(ReadOut which) const;
  double noiseSample(int channel);
  uint8_t statusLines() const;

  SimulatedBoardSettings settings_;
  Clock clock_;
  std::optional<std::chrono::system_clock::time_point> switchedOn_;
  VcdTrace* trace_ = nullptr;
  bool keepLogs_ = false;

  uint8_t data_ = 0x10;    // the data register as last written; select high before the first write
  bool selected_ = false;  // a frame is under way
  uint8_t shiftIn_ = 0;    // command bits of the frame so far
  uint8_t shiftOut_ = 0;   // the reply of the frame
  int clocks_ = 0;         // clock rises in the frame so far
  bool dataOut_ = false;   // the level the board drives on status bit 3

  int channel_ = 1;          // the input a conversion converts
  bool converting_ = false;  // a conversion is under way
  std::chrono::nanoseconds conversionStart_{0};
  int32_t pendingCounts_ = 0;                       // the result of the conversion under way
  int32_t counts_ = 0;                              // the result of the last completed conversion
  ReadOut next_ = ReadOut::low;                     // the byte the next frame shifts out
  std::array<uint64_t, 4> noiseState_{};            // per input
  std::array<std::unique_ptr<Replay>, 4> replays_;  // per input replaying a file; the next record at each set pulse

  uint64_t frameCount_ = 0;
  uint64_t framingErrors_ = 0;
  std::vector<BoardFrame> frames_;
  std::vector<BoardAccess> accesses_;
  std::vector<BoardConversion> conversions_;
};

}  // namespace veltor
