#pragma once
// A port that records every access and answers reads from a script (or a fixed value).
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "platform/port/PortAccess.h"

namespace veltor::testing {

struct PortAccessRecord {
  enum class Kind { write, read } kind;
  int32_t address;
  uint8_t value;  // written, or returned
  bool operator==(const PortAccessRecord&) const = default;
};

class RecordingPort : public PortAccess {
 public:
  void portWrite(int32_t address, uint8_t byte) override {
    log.push_back({PortAccessRecord::Kind::write, address, byte});
  }
  uint8_t portRead(int32_t address) override {
    uint8_t value = status;
    if (!reads.empty()) {
      value = reads.front();
      reads.pop_front();
    } else if (readSource) {
      value = readSource();
    }
    log.push_back({PortAccessRecord::Kind::read, address, value});
    return value;
  }

  std::vector<uint8_t> writes() const {
    std::vector<uint8_t> out;
    for (const auto& r : log)
      if (r.kind == PortAccessRecord::Kind::write) out.push_back(r.value);
    return out;
  }
  size_t readCount() const {
    size_t n = 0;
    for (const auto& r : log) n += r.kind == PortAccessRecord::Kind::read;
    return n;
  }

  std::vector<PortAccessRecord> log;
  std::deque<uint8_t> reads;            // answers for the next reads, in order
  std::function<uint8_t()> readSource;  // then this, if set
  uint8_t status = 0x10;                // then this: conversion complete, data line low
};

}  // namespace veltor::testing
