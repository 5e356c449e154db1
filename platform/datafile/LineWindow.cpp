#include "platform/datafile/LineWindow.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/datafile/RecordReader.h"
#include "platform/datafile/RecordScan.h"

namespace veltor {

namespace {
// Room for a block, or what is wanted, and a line that did not fit before it.
size_t capacityFor(uint64_t wanted) {
  return static_cast<size_t>(std::min<uint64_t>(wanted, LineWindow::blockBytes)) + 4 * RecordReader::longestLine;
}
}  // namespace

LineWindow::LineWindow(const DataSource& source, uint64_t offset, uint64_t wanted)
    : source_(source),
      capacity_(capacityFor(wanted)),
      data_(new char[capacity_ + 1 + scan::readAhead]()),
      base_(offset) {
  data_[0] = '\n';
}

bool LineWindow::fill() {
  if (ended_) return false;
  if (cursor_ > 0) {
    std::memmove(data_.get(), data_.get() + cursor_, end_ - cursor_);
    base_ += cursor_;
    end_ -= cursor_;
    cursor_ = 0;
  }
  const size_t room = capacity_ - end_;
  const long got = source_.regular() ? source_.readAt(data_.get() + end_, room, base_ + end_)
                                     : source_.readNext(data_.get() + end_, room);
  if (got <= 0) {
    ended_ = true;
    if (got < 0) readError_ = std::strerror(errno);
  } else {
    end_ += static_cast<size_t>(got);
  }
  data_[end_] = '\n';
  return got > 0;
}

size_t LineWindow::skipByteOrderMark() {
  constexpr std::string_view mark = "\xEF\xBB\xBF";
  while (pending() < mark.size() && fill()) {
  }
  if (!std::string_view(cursor(), pending()).starts_with(mark)) return 0;
  advance(cursor() + mark.size());
  return mark.size();
}

bool LineWindow::nextLine(std::string_view& line, bool& cut, bool& tooLong) {
  size_t searched = 0;  // bytes from the cursor known to hold no line end
  cut = tooLong = false;
  for (;;) {
    const char* from = cursor();
    const auto* feed = static_cast<const char*>(std::memchr(from + searched, '\n', pending() - searched));
    const size_t before = feed ? static_cast<size_t>(feed - from) : pending();
    if (const void* found = std::memchr(from + searched, '\r', before - searched)) {
      // CR LF, or a CR alone; a CR that ends what has been read waits for the next byte.
      const auto length = static_cast<size_t>(static_cast<const char*>(found) - from);
      if (length + 1 == pending() && fill()) {
        searched = length;
        continue;
      }
      line = std::string_view(cursor(), length);
      advance(cursor() + length + 1);
      if (pending() > 0 && *cursor() == '\n') advance(cursor() + 1);
      return true;
    }
    if (feed) {
      line = std::string_view(from, before);
      advance(feed + 1);
      return true;
    }
    searched = pending();
    if (searched > RecordReader::longestLine) {
      // Drop what is there and look for the line end in what follows.
      tooLong = true;
      advance(end());
      searched = 0;
    }
    if (!fill()) {
      if (pending() == 0 && !tooLong) return false;
      line = std::string_view(cursor(), pending());
      advance(end());
      cut = true;
      return true;
    }
  }
}

}  // namespace veltor
