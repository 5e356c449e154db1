/*
 * Shifts a command byte out and the reply byte in over single port lines. Changes start from
 * portLatch_, so the other output lines keep their levels.
 */
#include "board/BoardLink.h"

namespace veltor {

void BoardLink::writeLatch(int32_t value) {
  portLatch_ = value;
  driven_ = true;
  port_.portWrite(portBase_, static_cast<uint8_t>(value & 0xFF));
  events_.serviceKeyEvents();
}

int32_t BoardLink::readStatus() {
  int32_t status = port_.portRead(portBase_ + 1);
  events_.serviceKeyEvents();
  return status;
}

void BoardLink::pulseStrobe() {
  writeLatch(portLatch_ | line::strobe);
  writeLatch(portLatch_ & line::lowering(line::strobe));
}

int32_t BoardLink::transferByte(const CommandWord& word) {
  int32_t received = 0;
  writeLatch(portLatch_ & line::lowering(line::select));
  for (int bit = 7; bit >= 0; --bit) {
    // The board's bit is sampled while the clock is low, before this bit's rising edge.
    if (readStatus() & line::dataIn) received += 1 << bit;
    // The OR can only raise the data line, so a 0 cell needs it low already; the write that ends
    // the previous bit lowers it together with the clock.
    writeLatch(portLatch_ | (word[static_cast<size_t>(bit)] * line::dataOut));
    writeLatch(portLatch_ | line::clock);
    writeLatch(portLatch_ & line::lowering(line::clock | line::dataOut));  // in one write
  }
  writeLatch(portLatch_ | line::select);
  receivedAnyBit_ |= received;
  receivedEveryBit_ &= received;
  return received;
}

}  // namespace veltor
