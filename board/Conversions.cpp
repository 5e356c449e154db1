#include "board/BoardLink.h"

#include "platform/Unwind.h"

namespace veltor {

int32_t BoardLink::readZero() {
  commandTable.conversionWord[cell::zero] = 1;
  return convert();
}

int32_t BoardLink::readInput() {
  commandTable.conversionWord[cell::zero] = 0;
  return convert();
}

ReadingPair BoardLink::readZeroPair() {
  ReadingPair pair;
  pair.first = readZero();
  pair.second = readZero();
  return pair;
}

ReadingPair BoardLink::readInputPair() {
  ReadingPair pair;
  pair.first = readInput();
  pair.second = readInput();
  return pair;
}

void BoardLink::selectChannel(int16_t channel) {
  CommandWord& word = commandTable.channelWord;
  word[cell::channelLow] = (channel == 2 || channel == 4) ? 1 : 0;
  word[cell::channelHigh] = (channel == 3 || channel == 4) ? 1 : 0;
  transferByte(word);  // the reply means nothing
}

void BoardLink::waitForCompletion() {
  // A tight poll with no event point; the clock is looked at only every so many reads, so a
  // board that answers at once costs one read.
  const int32_t status = portBase_ + 1;
  completeAtFirstRead = (port_.portRead(status) & line::complete) != 0;
  if (completeAtFirstRead) return;
  const auto deadline = limitClock() + conversionLimit;
  for (;;) {
    for (int i = 0; i < 256; ++i) {
      if (port_.portRead(status) & line::complete) return;
    }
    if (limitClock() >= deadline) throw BoardNotResponding{};
  }
}

int32_t BoardLink::convert() {
  CommandWord& word = commandTable.conversionWord;
  word[cell::readOutLow] = 0;
  word[cell::readOutHigh] = 0;
  word[cell::start] = 1;
  transferByte(word);
  word[cell::start] = 0;
  waitForCompletion();
  // The wait is one step: a press made during it is acted on here, before the read-out.
  events_.serviceKeyEvents();
  word[cell::readOutLow] = 0;
  word[cell::readOutHigh] = 1;
  int32_t low = transferByte(word);
  word[cell::readOutLow] = 1;
  word[cell::readOutHigh] = 0;
  int32_t middle = transferByte(word);
  int32_t high = transferByte(word);
  readOutBytes = {low, middle, high};
  // A 17-bit two's-complement number whose sign is bit 3 of the third byte.
  int32_t reading = middle * 256 + low;
  if ((high & 0x08) == 0x08) reading -= 65536;
  return reading;
}

}  // namespace veltor
