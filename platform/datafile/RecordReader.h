#pragma once
// Reads the data file the logger writes, one record at a time, in bounded memory: a time stamp
// (HH:MM:SS, more hour digits from 100 hours on, "0-1:59:55" for a negative time), then one to
// four values in millivolts, each after blanks (the "%" before a long value is skipped), then
// CR LF, LF or CR alone. A UTF-8 byte-order mark before the first line is skipped. A last line
// without its line end is a cut record: the values written whole are kept. Needs nothing beyond
// the standard library and POSIX pread.
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace veltor {

inline constexpr int largestChannelCount = 4;
// The latest time stamp a record can hold (twelve hour digits); the earliest is its negative.
inline constexpr int64_t largestStampSeconds = int64_t{999'999'999'999} * 3600 + 59 * 60 + 59;

// One record as the file holds it. The texts point into the reader's buffer and are valid until
// its next call.
struct DataRecord {
  uint64_t line = 0;                                           // 1 for the first line of the file
  bool stamped = false;                                        // false only for a record cut inside its time stamp
  int64_t elapsedSeconds = 0;                                  // the time stamp
  std::string_view stampText;                                  // the time stamp as written
  int valueCount = 0;                                          // values held, 0 to 4
  std::array<double, largestChannelCount> millivolts{};        // nearest double to each value
  std::array<std::string_view, largestChannelCount> values{};  // each value as written, no "%" or "+"
  bool cut = false;                                            // the last line, without its line end
};

// What one line of the file is.
enum class LineKind : uint8_t { record, notRecord };

// Parses one line, its line end removed; `cut` tells that the line had none (the end of the
// file), so that a piece cut short at its end is dropped instead of refused. On notRecord,
// `why` says what is wrong.
LineKind parseRecordLine(std::string_view line, bool cut, DataRecord& record, std::string& why);

// A time stamp alone ("00:01:40", "0-1:59:55") as seconds; false when it is not one.
bool parseTimeStamp(std::string_view text, int64_t& seconds);

// The nearest count of the board (1/64 mV) to a value. The logger's values are whole counts
// shown to two decimals, so their count comes back exactly.
int64_t nearestCounts(double millivolts);

class RecordReader {
 public:
  enum class Result : uint8_t { record, notRecord, end };

  // Reads `file` (not closed here) from where it stands, no more than `byteLimit` bytes of it
  // (a file that grows while it is read ends where it ended when the limit was taken).
  explicit RecordReader(std::FILE* file, uint64_t byteLimit = UINT64_MAX);
  // Opens `path`; opened() tells whether that worked, openError() why not.
  explicit RecordReader(const std::string& path);
  // Bytes `from` (a line's start: the file's start, or just after a line end) to `to` of the
  // open file `descriptor` (not closed here), read with pread so that many stretches of one
  // file can be read at once and in any order. `firstLine` is the number of the first line;
  // `channelCount` the first record's count when the stretch is not the file's start (0: taken
  // from its first record). A byte-order mark is looked for only at the file's start.
  RecordReader(int descriptor, uint64_t from, uint64_t to, uint64_t firstLine, int channelCount);
  ~RecordReader();
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;

  bool opened() const { return file_ != nullptr; }
  const std::string& openError() const { return openError_; }

  // The next line: a record (in record()), a line that is not one (its number in record().line,
  // the reason in why()), or the end of the file. The first record sets the channel count; a
  // later whole record with another count is not a record. A read error ends the file and sets
  // readError().
  Result next();
  const DataRecord& record() const { return record_; }
  const std::string& why() const { return why_; }
  int channelCount() const { return channelCount_; }  // 0 before the first record
  uint64_t bytesRead() const { return bytesRead_; }
  // In bytes of the file (for a FILE*, from where the reader began): the start of the last line
  // handed out, and the first byte not yet handed out.
  uint64_t lineOffset() const { return lineOffset_; }
  uint64_t offset() const { return base_ + bytesRead_ - (end_ - start_); }
  const std::string& readError() const { return readError_; }

  // Goes back to the start of the file (it must be seekable), as if newly made.
  bool rewind();

  // Lines longer than this are not records; it bounds the memory the reader needs.
  static constexpr size_t longestLine = 4096;

 private:
  bool fill();

  std::FILE* file_ = nullptr;
  int descriptor_ = -1;  // read with pread instead of file_, from base_ on
  uint64_t base_ = 0;
  bool owned_ = false;
  std::string openError_;
  std::unique_ptr<char[]> buffer_;
  size_t start_ = 0;  // first byte not yet handed out
  size_t end_ = 0;    // one past the last byte read
  bool eof_ = false;
  bool atStart_ = true;  // nothing handed out yet: a byte-order mark may stand first
  uint64_t byteLimit_ = UINT64_MAX;
  uint64_t line_ = 0;
  uint64_t bytesRead_ = 0;
  uint64_t lineOffset_ = 0;
  int channelCount_ = 0;
  DataRecord record_;
  std::string why_;
  std::string readError_;
};

}  // namespace veltor
