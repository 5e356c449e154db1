#include "tools/veltor-data/ViewRecords.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string_view>

namespace veltor::data {

namespace {

constexpr size_t bufferSize = size_t{1} << 20;
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

}  // namespace

int32_t hundredthsOf(double millivolts) {
  const double h = std::nearbyint(millivolts * 100);
  if (!(h > -2147483647.0)) return -2147483647;
  if (!(h < 2147483647.0)) return 2147483647;
  return static_cast<int32_t>(h);
}

ViewRecordSpan::ViewRecordSpan(int descriptor, uint64_t from, uint64_t to, uint64_t line, int channelCount)
    : descriptor_(descriptor),
      offset_(from),
      to_(to),
      buffer_(new char[bufferSize]),
      ended_(from >= to),
      line_(line - 1),
      channelCount_(channelCount) {
  if (from == 0) {
    while (end_ < byteOrderMark.size() && fill()) {
    }
    if (std::string_view(buffer_.get(), end_).starts_with(byteOrderMark)) start_ = byteOrderMark.size();
  }
}

bool ViewRecordSpan::fill() {
  if (ended_) return false;
  if (start_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + start_, end_ - start_);
    end_ -= start_;
    offset_ += start_;
    start_ = 0;
  }
  const uint64_t at = offset_ + end_;
  const auto room = static_cast<size_t>(std::min<uint64_t>(bufferSize - end_, to_ - at));
  ssize_t got = 0;
  do {
    got = room == 0 ? 0 : ::pread(descriptor_, buffer_.get() + end_, room, static_cast<off_t>(at));
  } while (got < 0 && errno == EINTR);
  if (got <= 0) {
    ended_ = true;
    if (got < 0) readError_ = std::strerror(errno);
    return false;
  }
  end_ += static_cast<size_t>(got);
  return true;
}

ViewRecordSpan::Result ViewRecordSpan::next() {
  size_t searched = 0;  // bytes of the pending line known to hold no line end
  bool tooLong = false, cut = false;
  std::string_view line;
  uint64_t lineOffset = offset_ + start_;
  for (;;) {
    const char* from = buffer_.get() + start_;
    const size_t pending = end_ - start_;
    const auto* feed = static_cast<const char*>(std::memchr(from + searched, '\n', pending - searched));
    const size_t before = feed ? static_cast<size_t>(feed - from) : pending;
    if (const void* found = std::memchr(from + searched, '\r', before - searched)) {
      // CR LF, or a CR alone; a CR that ends what has been read waits for the next byte.
      const auto length = static_cast<size_t>(static_cast<const char*>(found) - from);
      if (length + 1 == pending && fill()) {
        searched = length;
        continue;
      }
      line = std::string_view(buffer_.get() + start_, length);
      start_ += length + 1;
      if (start_ < end_ && buffer_[start_] == '\n') ++start_;
      break;
    }
    if (feed) {
      line = std::string_view(from, before);
      start_ += before + 1;
      break;
    }
    searched = pending;
    if (searched > RecordReader::longestLine) {
      tooLong = true;  // dropped; the line end is looked for in what follows
      offset_ += end_;
      start_ = end_ = 0;
      searched = 0;
    }
    if (!fill()) {
      if (end_ == start_ && !tooLong) return Result::end;
      line = std::string_view(buffer_.get() + start_, end_ - start_);
      start_ = end_;
      cut = true;
      break;
    }
  }
  record_.line = parsed_.line = ++line_;
  record_.offset = lineOffset;
  if (tooLong || line.size() > RecordReader::longestLine) {
    why_ = "the line is longer than " + std::to_string(RecordReader::longestLine) + " bytes";
    return Result::notRecord;
  }
  if (parseRecordLine(line, cut, parsed_, why_) == LineKind::notRecord) return Result::notRecord;
  if (channelCount_ == 0) channelCount_ = parsed_.valueCount;
  if (cut ? parsed_.valueCount > channelCount_ : parsed_.valueCount != channelCount_) {
    why_ =
        "it holds " + std::to_string(parsed_.valueCount) + " values, the first record " + std::to_string(channelCount_);
    return Result::notRecord;
  }
  record_.stamped = parsed_.stamped;
  record_.stamp = parsed_.elapsedSeconds;
  record_.valueCount = parsed_.valueCount;
  for (size_t i = 0; i < largestChannelCount; ++i)
    record_.hundredths[i] = i < static_cast<size_t>(parsed_.valueCount) ? hundredthsOf(parsed_.millivolts[i]) : 0;
  record_.cut = cut;
  return Result::record;
}

}  // namespace veltor::data
