#include "platform/sim/VcdTrace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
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
  bool status;  // a line of the status register, else of the data register
  uint8_t mask;
};

// The wiring of the link, as the board sees it.
constexpr Signal signals[] = {
    {"clk", 'a', false, 0x04},    {"mosi", 'b', false, 0x08},    {"cs", 'c', false, 0x10},
    {"strobe", 'd', false, 0x20}, {"d0", 'e', false, 0x01},      {"d1", 'f', false, 0x02},
    {"miso", 'g', true, 0x08},    {"complete", 'h', true, 0x10}, {"mains", 'i', true, 0x20},
};

constexpr size_t blockSize = 1 << 16;
constexpr uint8_t strobeLine = 0x20;
constexpr int64_t flushEveryNanoseconds = 1'000'000'000;  // a killed run loses about this much

// 2026-12-22T14:18:06.123456789Z
std::string isoTime(std::chrono::system_clock::time_point at) {
  const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch());
  const auto seconds = std::chrono::floor<std::chrono::seconds>(since);
  const std::time_t whole = static_cast<std::time_t>(seconds.count());
  std::tm utc{};
  gmtime_r(&whole, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%09lldZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<long long>((since - seconds).count()));
  return text;
}

}  // namespace

VcdTrace::VcdTrace(const std::string& path, std::optional<std::chrono::system_clock::time_point> zero,
                   LoggerFiles* files)
    : path_(path) {
  constexpr int flags = O_WRONLY | O_NOCTTY;
  const int fd = files ? files->openForWriting(path, flags, "the trace (--trace)") : openForLogger(path, flags);
  struct stat st {};
  // Emptied only once it is known to be the trace's own file.
  if (::fstat(fd, &st) != 0 || (S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) || !(file_ = ::fdopen(fd, "w"))) {
    const int error = errno;
    ::close(fd);
    throw std::runtime_error(path + ": " + std::strerror(error));
  }
  std::string header;
  if (zero) header += "$date " + isoTime(*zero) + " $end\n";
  header += "$version veltor-sim " VELTOR_VERSION " $end\n";
  header +=
      "$comment VELTOR board port lines. Data register: clk mosi cs strobe d0 d1 (cs is the select "
      "line, low while selected). Status register: miso complete mains. Each change is stamped with "
      "the time it happened on the board's steady clock";
  if (zero) header += ", 0 being the date above (UTC)";
  header += ". $end\n";
  header += "$timescale 1 ns $end\n";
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
  int64_t time = at.count();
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
      // A stamp never goes back: that would end the dump for a reader.
      if (time > last_) {
        buffer_ += '#';
        buffer_ += std::to_string(time);
        buffer_ += '\n';
        last_ = time;
      }
      any = true;
    }
    buffer_ += (((s.status ? status : data) & s.mask) ? '1' : '0');
    buffer_ += s.id;
    buffer_ += '\n';
  }
  data_ = data;
  status_ = status;
  // The time-based hand-over waits for a set's strobe pulse to rise, so that its write falls after
  // the set has started, not between the end of the wait and the start.
  const bool strobeRose = (changedData & data & strobeLine) != 0;
  if (buffer_.size() >= blockSize || (strobeRose && last_ - lastFlush_ >= flushEveryNanoseconds)) {
    flush();
    lastFlush_ = last_;
  }
}

void VcdTrace::writeOut(const std::string& text) {
  // After a failed write the rest would not join up with what is in the file: drop it.
  if (!file_ || text.empty() || !error_.empty()) return;
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) failed(errno);
}

void VcdTrace::failed(int error) {
  if (!error_.empty()) return;
  error_ = path_ + ": " + std::strerror(error);
  if (tell_) tell_(error_);
}

void VcdTrace::flush() {
  writeOut(buffer_);
  buffer_.clear();
  if (file_ && std::fflush(file_) != 0) failed(errno);
}

bool VcdTrace::close() {
  if (!file_) return error_.empty();
  // A last timestamp gives the final levels a length in a viewer.
  if (started_) buffer_ += '#' + std::to_string(std::max(last_ + 1, end_)) + '\n';
  flush();
  if (std::fclose(file_) != 0) failed(errno);
  file_ = nullptr;
  return error_.empty();
}

}  // namespace veltor
