/*
 * Models the board as a state machine driven by port writes: each byte is compared with the
 * previous one, and the edges of select, clock and strobe move a frame, or the replays, forward. A
 * frame shifts a command in while it shifts out the byte that next_ chose before the frame began,
 * so an answer is read one frame after it is asked for. Conversions have no timer; settle()
 * completes them when a later access finds their time has passed.
 */
#include "platform/sim/SimulatedBoard.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/sim/Replay.h"
#include "platform/sim/VcdTrace.h"

namespace veltor {

namespace {

// The board's side of the cable: data register bits it watches, status bits it drives.
constexpr uint8_t clockLine = 0x04;
constexpr uint8_t dataInLine = 0x08;   // from the PC
constexpr uint8_t selectLine = 0x10;   // active low
constexpr uint8_t strobeLine = 0x20;   // pulsed once per set
constexpr uint8_t dataOutLine = 0x08;  // to the PC
constexpr uint8_t completeLine = 0x10;
constexpr uint8_t mainsLine = 0x20;

// Command bits.
constexpr uint8_t channelCommand = 0x01;
constexpr uint8_t startBit = 0x80;
constexpr uint8_t zeroBit = 0x10;
constexpr uint8_t mainsBit = 0x40;

// The range of a signed 17-bit result: at 64 counts per millivolt, -1024 mV up to just under +1024
// mV.
constexpr int32_t lowestCounts = -65536;
constexpr int32_t highestCounts = 65535;
constexpr double countsPerMillivolt = 64.0;

uint64_t splitMix(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// The fraction of the period reached at `seconds`, 0 up to 1.
double phase(double seconds, double period) {
  // fmod keeps the sign of the time: -15 s in a 60 s period gives -0.25, which becomes 0.75.
  double p = std::fmod(seconds / period, 1.0);
  return p < 0 ? p + 1.0 : p;
}

}  // namespace

std::array<Waveform, 4> defaultWaveforms() {
  return {Waveform::sine(500, 60), Waveform::square(300, 40), Waveform::ramp(-450, 450, 90), Waveform::noise(80)};
}

SimulatedBoard::SimulatedBoard(SimulatedBoardSettings settings, Clock clock)
    : settings_(std::move(settings)), clock_(std::move(clock)) {
  if (!clock_) {
    // Both clocks are read together, so that switchedOn_ is the wall time of the board's zero; the
    // steady clock then keeps running evenly if the wall clock is set.
    const auto on = std::chrono::steady_clock::now();
    switchedOn_ = std::chrono::system_clock::now();
    clock_ = [on] {
      return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - on);
    };
  }
  // Seed 1 gives the states 4 to 7 and seed 2 gives 8 to 11, so neighbouring seeds share no
  // starting state.
  for (size_t i = 0; i < noiseState_.size(); ++i) noiseState_[i] = settings_.noiseSeed * 4 + i;
  for (size_t i = 0; i < replays_.size(); ++i) {
    const Waveform& w = settings_.channels[i];
    if (w.kind == Waveform::Kind::file) replays_[i] = std::make_unique<Replay>(w.file, w.column);
  }
}

// Defined here, where Replay is a complete type, as the unique_ptr members need for deletion.
SimulatedBoard::~SimulatedBoard() = default;

void SimulatedBoard::attachTrace(VcdTrace* trace) {
  if (trace_ && trace_ != trace) trace_->endAt(clock_());
  trace_ = trace;
  // A new trace begins with the present levels, since later records come only from accesses.
  if (trace_) trace_->record(clock_(), data_, statusLines());
}

// frameCount_ and framingErrors_ run on; only the kept lists are emptied.
void SimulatedBoard::clearLogs() {
  frames_.clear();
  accesses_.clear();
  conversions_.clear();
}

void SimulatedBoard::portWrite(int32_t address, uint8_t byte) {
  if (keepLogs_) accesses_.push_back({true, address, byte});
  const uint8_t before = data_;
  data_ = byte;
  std::chrono::nanoseconds now{0};
  bool timed = false;
  // Reads the clock at most once, so all that happens in one write carries the same time.
  auto time = [&] {
    if (!timed) now = clock_(), timed = true;
    return now;
  };

  if (!(before & strobeLine) && (byte & strobeLine))
    for (auto& replay : replays_)
      if (replay) replay->advance();
  const bool selectFalls = (before & selectLine) && !(byte & selectLine);
  const bool selectRises = !(before & selectLine) && (byte & selectLine);
  // A conversion that has finished by now finished before this write: its end is stamped first.
  if (converting_) settle(time());
  // Select falls before the clock edges are looked at, and rises after them, so a clock edge in
  // the same write as either still belongs to the frame.
  if (selectFalls) selectFell();
  if (selected_) {
    if (!(before & clockLine) && (byte & clockLine)) clockRose();
    if ((before & clockLine) && !(byte & clockLine)) clockFell();
  }
  if (selectRises && selected_) selectRose(time());
  if (trace_) trace_->record(time(), data_, statusLines());
}

uint8_t SimulatedBoard::portRead(int32_t address) {
  if (converting_) settle(clock_());
  const uint8_t value = statusLines();
  if (keepLogs_) accesses_.push_back({false, address, value});
  return value;
}

uint8_t SimulatedBoard::status() {
  if (converting_) settle(clock_());
  return statusLines();
}

// An idle board with the mains jumper set and a low data bit reads 0x30.
uint8_t SimulatedBoard::statusLines() const {
  if (settings_.absent) return 0xFF;
  uint8_t value = 0;
  if (dataOut_) value |= dataOutLine;
  if (!converting_ && !settings_.stuck) value |= completeLine;
  if (settings_.mains50Hz) value |= mainsLine;
  return value;
}

void SimulatedBoard::selectFell() {
  selected_ = true;
  shiftIn_ = 0;
  clocks_ = 0;
  // The reply is latched for the whole frame; a conversion that ends meanwhile does not change it.
  shiftOut_ = readOutByte(next_);
  // The first reply bit is on the line before the first clock rises.
  dataOut_ = (shiftOut_ & 0x80) != 0;
}

void SimulatedBoard::clockRose() {
  shiftIn_ = static_cast<uint8_t>((shiftIn_ << 1) | ((data_ & dataInLine) ? 1 : 0));
  ++clocks_;
}

// After the first rise clocks_ is 1, so bit 6 follows the bit 7 that selectFell() put out; after
// the eighth the line goes low.
void SimulatedBoard::clockFell() {
  // The next reply bit goes out while the clock is low, ready for the next rise.
  dataOut_ = clocks_ < 8 && ((shiftOut_ >> (7 - clocks_)) & 1) != 0;
}

void SimulatedBoard::selectRose(std::chrono::nanoseconds now) {
  selected_ = false;
  dataOut_ = false;
  ++frameCount_;
  // Seven or nine clocks count as a framing error, and the command is dropped without touching
  // channel or conversion.
  const bool framed = clocks_ == 8;
  if (keepLogs_) frames_.push_back({shiftIn_, shiftOut_, clocks_, framed});
  if (framed) {
    takeCommand(shiftIn_, now);
  } else {
    ++framingErrors_;
  }
}

void SimulatedBoard::takeCommand(uint8_t command, std::chrono::nanoseconds now) {
  if (command & channelCommand) {
    // Bits 4 and 5 hold the input less one: 0x21 selects input 3. The read-out address and a
    // running conversion stay as they are.
    channel_ = ((command >> 4) & 3) + 1;
    return;
  }
  // The read-out address names the byte that the next frame shifts out.
  switch ((command >> 1) & 3) {
    case 0: next_ = ReadOut::low; break;
    // The address bits are not in byte order: command 0x04 asks for the middle byte, 0x02 for the
    // high one.
    case 2: next_ = ReadOut::middle; break;
    case 1: next_ = ReadOut::high; break;
    default: next_ = ReadOut::none; break;
  }
  if (command & startBit) {
    const bool zero = (command & zeroBit) != 0;
    // A start during a conversion replaces it: time and pending result begin anew, while counts_
    // still holds the last completed result.
    converting_ = true;
    conversionStart_ = now;
    // The signal is sampled at the start, not at the end; this also draws noise just once per
    // conversion.
    pendingCounts_ = countsAt(zero ? 0 : channel_, now);
    if (keepLogs_) conversions_.push_back({zero, channel_, (command & mainsBit) != 0, pendingCounts_, now});
  }
}

void SimulatedBoard::settle(std::chrono::nanoseconds now) {
  // With a conversion time of 1 ms and a start at 10 ms, an access at 10.3 ms changes nothing; one
  // at 11.4 ms completes it, traced at 11 ms.
  if (!converting_ || settings_.stuck || now - conversionStart_ < settings_.conversionTime) return;
  converting_ = false;
  counts_ = pendingCounts_;
  // Completion points the read-out back at the low byte, whatever address was set before.
  next_ = ReadOut::low;
  if (trace_) trace_->record(conversionStart_ + settings_.conversionTime, data_, statusLines());
}

// For -300 counts the bytes are 0xD4 (low), 0xFE (middle) and 0xFF (high).
uint8_t SimulatedBoard::readOutByte(ReadOut which) const {
  // A 17-bit two's-complement result; the third byte carries the sign, extended over all of it.
  const auto bits = static_cast<uint32_t>(counts_);
  switch (which) {
    case ReadOut::low: return static_cast<uint8_t>(bits & 0xFF);
    case ReadOut::middle: return static_cast<uint8_t>((bits >> 8) & 0xFF);
    case ReadOut::high: return counts_ < 0 ? 0xFF : 0x00;
    case ReadOut::none: break;
  }
  return 0x00;
}

double SimulatedBoard::noiseSample(int channel) {
  uint64_t& state = noiseState_[static_cast<size_t>(channel - 1)];
  // Box-Muller on a counter-based generator: the same sequence on every machine and run.
  const double u1 = (static_cast<double>(splitMix(state) >> 11) + 1.0) / 9007199254740992.0;  // (0, 1]
  const double u2 = static_cast<double>(splitMix(state) >> 11) / 9007199254740992.0;          // [0, 1)
  return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
}

// Not const, because asking for a noise input advances its generator. A replayed input ignores
// `at` and gives its current record.
int32_t SimulatedBoard::countsAt(int channel, std::chrono::nanoseconds at) {
  double millivolts = 0;
  if (channel >= 1 && channel <= 4) {
    const Waveform& w = settings_.channels[static_cast<size_t>(channel - 1)];
    const double seconds = std::chrono::duration<double>(at).count();
    switch (w.kind) {
      case Waveform::Kind::dc: millivolts = w.level; break;
      case Waveform::Kind::sine:
        millivolts = w.level * std::sin(2.0 * std::numbers::pi * phase(seconds, w.periodSeconds));
        break;
      case Waveform::Kind::square: millivolts = phase(seconds, w.periodSeconds) < 0.5 ? w.level : -w.level; break;
      case Waveform::Kind::ramp: millivolts = w.level + (w.to - w.level) * phase(seconds, w.periodSeconds); break;
      case Waveform::Kind::noise: millivolts = w.level * noiseSample(channel); break;
      case Waveform::Kind::file: millivolts = replays_[static_cast<size_t>(channel - 1)]->millivolts(); break;
    }
  }
  // A NaN would pass through the clamp and make the integer cast undefined.
  if (!std::isfinite(millivolts)) millivolts = 0;
  // Rounded half to even, as the default rounding mode does.
  const double counts = std::nearbyint(millivolts * countsPerMillivolt) + settings_.zeroCounts;
  // Clamped as a double, before the cast can overflow: 1100 mV is 70400 counts and yields 65535.
  return static_cast<int32_t>(std::clamp(counts, double{lowestCounts}, double{highestCounts}));
}

}  // namespace veltor
