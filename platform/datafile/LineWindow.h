#pragma once
// A window on a data file's bytes for the scan: a large block in memory with a line feed after
// its last byte, so that a line in the logger's layout is read to its end without a separate
// search for it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/datafile/DataSource.h"

namespace veltor {

class LineWindow {
 public:
  // A window from `offset` of a regular file, or on a stream from where it stands; `wanted` is
  // about how much of the file it is for (a small part needs no large block).
  LineWindow(const DataSource& source, uint64_t offset, uint64_t wanted = blockBytes);

  const char* cursor() const { return data_.get() + cursor_; }
  const char* end() const { return data_.get() + end_; }
  size_t pending() const { return end_ - cursor_; }
  uint64_t offset() const { return base_ + cursor_; }  // of the cursor, in the file
  bool ended() const { return ended_; }                // nothing more to read
  const std::string& readError() const { return readError_; }

  void advance(const char* to) { cursor_ = static_cast<size_t>(to - data_.get()); }
  // Keeps the bytes from the cursor on and reads more after them; false when nothing came (the
  // end, or a read error). Views into the window end here.
  bool fill();

  // A UTF-8 byte-order mark at the cursor (the file's start) is passed over; its bytes, or 0.
  size_t skipByteOrderMark();

  // The next line through the general path, as the reader finds lines: up to its line end (CR
  // LF, LF or CR alone; not included), or a last line without one (`cut`); `tooLong` when it had
  // more than RecordReader::longestLine bytes, whose text is then dropped. False at the end of
  // the file.
  bool nextLine(std::string_view& line, bool& cut, bool& tooLong);

  static constexpr size_t blockBytes = size_t{1} << 20;

 private:
  const DataSource& source_;
  size_t capacity_;  // bytes the window holds, the line feed after them not counted
  std::unique_ptr<char[]> data_;
  size_t cursor_ = 0;
  size_t end_ = 0;
  uint64_t base_;  // the file's offset of data_[0]
  bool ended_ = false;
  std::string readError_;
};

}  // namespace veltor
