#include "platform/sim/VcdTrace.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#ifndef VELTOR_VERSION
#define VELTOR_VERSION "unknown"
#endif

namespace veltor {

namespace {

struct Signal {
  const char* name;
  char id;
  bool status;   // a line of the status register, else of the data register
  uint8_t mask;
};

// The wiring of the link, as the board sees it.
constexpr Signal signals[] = {
    {"clk", 'a', false, 0x04},     {"mosi", 'b', false, 0x08},     {"cs", 'c', false, 0x10},
    {"strobe", 'd', false, 0x20},  {"d0", 'e', false, 0x01},       {"d1", 'f', false, 0x02},
    {"miso", 'g', true, 0x08},     {"complete", 'h', true, 0x10},  {"mains", 'i', true, 0x20},
};

constexpr size_t blockSize = 1 << 16;
constexpr int64_t flushEveryMicroseconds = 1'000'000;  // a killed run loses at most this much

}  // namespace

VcdTrace::VcdTrace(const std::string& path) : path_(path) {
  file_ = std::fopen(path.c_str(), "w");
  if (!file_) throw std::runtime_error(path + ": " + std::strerror(errno));
  std::string header;
  header += "$version veltor-sim " VELTOR_VERSION " $end\n";
  header +=
      "$comment VELTOR board port lines. Data register: clk mosi cs strobe d0 d1 (cs is the select "
      "line, low while selected). Status register: miso complete mains. $end\n";
  header += "$timescale 1 us $end\n";
  header += "$scope module veltor $end\n";
  for (const Signal& s : signals) header += std::string("$var wire 1 ") + s.id + " " + s.name + " $end\n";
  header += "$upscope $end\n";
  header += "$enddefinitions $end\n";
  buffer_ = std::move(header);
  buffer_.reserve(blockSize * 2);
}

VcdTrace::~VcdTrace() { close(); }

void VcdTrace::record(std::chrono::nanoseconds at, uint8_t data, uint8_t status) {
  if (!file_) return;
  int64_t time = at.count() / 1000;
  if (!started_) {
    if (time < 0) time = 0;
    buffer_ += '#';
    buffer_ += std::to_string(time);
    buffer_ += "\n$dumpvars\n";
    for (const Signal& s : signals) {
      buffer_ += (((s.status ? status : data) & s.mask) ? '1' : '0');
      buffer_ += s.id;
      buffer_ += '\n';
    }
    buffer_ += "$end\n";
    started_ = true;
    last_ = lastFlush_ = time;
    data_ = data;
    status_ = status;
    return;
  }
  const uint8_t changedData = (data ^ data_);
  const uint8_t changedStatus = (status ^ status_);
  bool any = false;
  for (const Signal& s : signals) {
    if (((s.status ? changedStatus : changedData) & s.mask) == 0) continue;
    if (!any) {
      if (time <= last_) time = last_ + 1;
      buffer_ += '#';
      buffer_ += std::to_string(time);
      buffer_ += '\n';
      last_ = time;
      any = true;
    }
    buffer_ += (((s.status ? status : data) & s.mask) ? '1' : '0');
    buffer_ += s.id;
    buffer_ += '\n';
  }
  data_ = data;
  status_ = status;
  if (buffer_.size() >= blockSize || (any && last_ - lastFlush_ >= flushEveryMicroseconds)) {
    flush();
    lastFlush_ = last_;
  }
}

void VcdTrace::writeOut(const std::string& text) {
  // After a failed write the rest would not join up with what is in the file: drop it.
  if (!file_ || text.empty() || !error_.empty()) return;
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() && error_.empty())
    error_ = path_ + ": " + std::strerror(errno);
}

void VcdTrace::flush() {
  writeOut(buffer_);
  buffer_.clear();
  if (file_ && std::fflush(file_) != 0 && error_.empty()) error_ = path_ + ": " + std::strerror(errno);
}

bool VcdTrace::close() {
  if (!file_) return error_.empty();
  // A last timestamp gives the final levels a length in a viewer.
  if (started_) buffer_ += '#' + std::to_string(last_ + 1) + '\n';
  flush();
  if (std::fclose(file_) != 0 && error_.empty()) error_ = path_ + ": " + std::strerror(errno);
  file_ = nullptr;
  return error_.empty();
}

}  // namespace veltor
