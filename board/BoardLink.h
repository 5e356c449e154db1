#pragma once
// The link to the VELTOR board: the output lines kept as the PortLatch, the two command words,
// the bit-serial byte transfer and the conversions built from it. It speaks only to PortAccess.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>

#include "platform/KeyEvents.h"
#include "platform/port/LptBase.h"
#include "platform/port/PortAccess.h"

namespace veltor {

// Output lines, bits of the data register.
namespace line {
inline constexpr int32_t idle = 0x13;     // bits 0, 1 high, select high, clock and data low
inline constexpr int32_t clock = 0x04;    // serial clock to the board
inline constexpr int32_t dataOut = 0x08;  // serial data to the board
inline constexpr int32_t select = 0x10;   // select, active low
inline constexpr int32_t strobe = 0x20;   // one high pulse per set
// The mask that lowers `lines`: an AND with it keeps the other output lines, and clears what lies
// above the eight.
constexpr int32_t lowering(int32_t lines) { return 0xFF & ~lines; }
// Input lines, bits of the status register.
inline constexpr int32_t dataIn = 0x08;    // serial data from the board
inline constexpr int32_t complete = 0x10;  // conversion complete when 1
inline constexpr int32_t mains = 0x20;     // 0x20: board set for 50 Hz, 0: 60 Hz
}  // namespace line

// One command word as eight cells of 0 or 1; cell i is bit i of the byte sent.
using CommandWord = std::array<int16_t, 8>;

struct CommandTable {
  CommandWord conversionWord{0, 0, 0, 0, 1, 0, 1, 0};  // the byte 0x50: zero and mains cells set
  CommandWord channelWord{1, 0, 0, 0, 0, 0, 0, 0};     // the byte 0x01
};

// Cells of the conversion word.
namespace cell {
inline constexpr int readOutLow = 1;   // read-out address
inline constexpr int readOutHigh = 2;  // read-out address
inline constexpr int zero = 4;         // 1 for a zero (reference) conversion
inline constexpr int mains = 6;        // 1 when the board is set for 50 Hz
inline constexpr int start = 7;        // 1 in the first transfer of a conversion
inline constexpr int channelLow = 4;   // of the channel word
inline constexpr int channelHigh = 5;  // of the channel word
}  // namespace cell

// The two conversions of a pair, in the order taken; the set uses the second.
struct ReadingPair {
  int32_t first = 0;
  int32_t second = 0;
};

// Where the conversion limit is measured: the steady clock, or a scripted one in tests.
using LimitClock = std::function<std::chrono::steady_clock::time_point()>;

class BoardLink {
 public:
  // `events` is serviced after every port access but those of the conversion-complete wait.
  BoardLink(PortAccess& port, KeyEvents& events) : port_(port), events_(events) {}

  void setPortBase(int32_t base) { portBase_ = base; }
  int32_t portBase() const { return portBase_; }
  bool driven() const { return driven_; }  // the lines have been written since the start

  // Stores `value` as the PortLatch and writes it to the data register: one port write.
  void writeLatch(int32_t value);
  int32_t portLatch() const { return portLatch_; }
  // Reads the status register: one port read.
  int32_t readStatus();

  // Sends `word`, cell 7 first, and returns the byte the board sent back meanwhile.
  int32_t transferByte(const CommandWord& word);

  // The strobe pulse of a set: the line high, then low again; two writes, no other line changes.
  void pulseStrobe();

  // Conversions: each returns its RawReading, a ZeroReading or an InputReading.
  int32_t readZero();
  int32_t readInput();
  ReadingPair readZeroPair();   // readZero twice
  ReadingPair readInputPair();  // readInput twice, of the channel selected last
  void selectChannel(int16_t channel);
  int32_t convert();

  CommandTable commandTable;

  // How long the conversion-complete wait holds on before the board counts as not responding,
  // on `limitClock`.
  std::chrono::steady_clock::duration conversionLimit = std::chrono::seconds(2);
  LimitClock limitClock = [] { return std::chrono::steady_clock::now(); };

  // What the board sent back: B0, B1 and B2 of the last conversion, and whether its complete
  // line read 1 already at the first read of the wait (a board that converts drops it first).
  std::array<int32_t, 3> readOutBytes{};
  bool completeAtFirstRead = false;

  // The data line over the transfers since watchDataLine(): every byte received 0xFF (it rested
  // high) or every one 0x00 (it rested low). Watching costs two operations per transfer.
  void watchDataLine() {
    receivedAnyBit_ = 0;
    receivedEveryBit_ = 0xFF;
  }
  bool dataLineRestedHigh() const { return receivedEveryBit_ == 0xFF; }
  bool dataLineRestedLow() const { return receivedAnyBit_ == 0; }

 private:
  void waitForCompletion();

  PortAccess& port_;
  KeyEvents& events_;
  int32_t portBase_ = lptBase(1);
  int32_t portLatch_ = 0;
  bool driven_ = false;
  int32_t receivedAnyBit_ = 0;       // OR of the bytes received since watchDataLine
  int32_t receivedEveryBit_ = 0xFF;  // AND of them
};

}  // namespace veltor
