/*
 * Turns the bytes of a data file into checked records. next() looks for a line end in the block
 * that fill() tops up, then hands the line to parseRecordLine(), which reads the stamp and the
 * values, each by a quick path first and by a fuller one when that declines. The parsers report a
 * piece as whole, cut short or wrong, and only a line without its line end may keep what stood
 * before a piece cut short. The first record's value count then binds the later ones. Texts in a
 * record are views into the buffer, so they end when fill() moves or overwrites bytes.
 */
#include "platform/datafile/RecordReader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

namespace veltor {

namespace {

constexpr size_t bufferSize = size_t{1} << 20;
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
constexpr int longestHours = 12;   // digits; keeps the seconds far inside 64 bits
constexpr int exactDigits = 15;    // a mantissa this long is exact in a double
constexpr int longestNumber = 40;  // digits of a value, leading zeros included

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Indexed by the number of decimals, 0 to 15, so it must reach exactDigits. Each entry is exact in
// a double, which the division in the value parsers relies on.
constexpr double powersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// How a piece of the line parsed: whole, cut short by the end of the line, or wrong.
enum class Piece : uint8_t { whole, short_, wrong };

// Two digits 00 to 59 at `p`.
Piece twoDigits(const char*& p, const char* end, int64_t& value) {
  // `value` must come in as 0. Running out after one digit is short_, not wrong, so "00:01:4" can
  // still be accepted as a cut stamp.
  for (int i = 0; i < 2; ++i) {
    if (p == end) return Piece::short_;
    if (!isDigit(*p)) return Piece::wrong;
    value = value * 10 + (*p++ - '0');
  }
  return value <= 59 ? Piece::whole : Piece::wrong;
}

// The time stamp: hours (digits, or zeros, "-" and digits), ":", minutes, ":", seconds.
Piece parseStamp(const char*& p, const char* end, int64_t& seconds) {
  int64_t hours = 0;
  int digits = 0;
  bool zeros = true;
  bool negative = false;
  for (; p != end && isDigit(*p); ++p, ++digits) {
    zeros = zeros && *p == '0';
    hours = hours * 10 + (*p - '0');
    // `digits` counts those taken before this one, so twelve pass and the thirteenth is refused.
    if (digits >= longestHours) return Piece::wrong;
  }
  if (p != end && *p == '-') {
    // Only zeros may precede the minus: "0-1:59:55" passes, "1-1:59:55" does not. The digit count
    // restarts below, so hours must follow the minus as well.
    if (!zeros) return Piece::wrong;
    negative = true;
    ++p;
    hours = 0;
    digits = 0;
    for (; p != end && isDigit(*p); ++p, ++digits) {
      hours = hours * 10 + (*p - '0');
      if (digits >= longestHours) return Piece::wrong;
    }
  }
  if (p == end) return Piece::short_;
  if (digits == 0 || *p != ':') return Piece::wrong;
  ++p;
  int64_t minutes = 0;
  int64_t secs = 0;
  if (Piece m = twoDigits(p, end, minutes); m != Piece::whole) return m;
  if (p == end) return Piece::short_;
  if (*p++ != ':') return Piece::wrong;
  if (Piece s = twoDigits(p, end, secs); s != Piece::whole) return s;
  if (p != end && !isBlank(*p)) return Piece::wrong;
  // The sign belongs to the hours alone, and minutes and seconds count forward from them:
  // "0-1:59:55" is -3600 + 3540 + 55 = -5.
  seconds = (negative ? -hours : hours) * 3600 + minutes * 60 + secs;
  return Piece::whole;
}

// One value, "%" and sign optional, digits, optionally "." and digits; `token` ends at a blank
// or the end of the line.
Piece parseValue(std::string_view token, double& millivolts, std::string_view& text) {
  const char* p = token.data();
  const char* end = p + token.size();
  if (p != end && *p == '%') ++p;
  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  const char* number = p;
  uint64_t mantissa = 0;
  int significant = 0;
  int digits = 0;
  int decimals = 0;
  bool point = false;
  for (; p != end; ++p) {
    if (*p == '.' && !point) {
      point = true;
      continue;
    }
    if (!isDigit(*p)) return Piece::wrong;
    if (++digits > longestNumber) return Piece::wrong;
    if (point) ++decimals;
    // Zeros before the first other digit cost no precision: "000123.45" has five significant
    // digits. Past fifteen the mantissa stops growing and is not used; the text is converted
    // instead.
    if (significant || *p != '0') ++significant;
    if (significant <= exactDigits) mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
  }
  // Digits before the point, and after it if there is one; "%", a sign or "12." may be cut short.
  if (digits == 0) return point ? Piece::wrong : Piece::short_;
  // Every digit stood after the point, as in ".5"; the end of a line cannot explain that, so it is
  // wrong even when cut.
  if (digits == decimals) return Piece::wrong;
  if (point && decimals == 0) return Piece::short_;
  // Takes the minus back in but leaves "%" and "+" out, as from_chars accepts no plus sign.
  const char* first = negative ? number - 1 : number;
  text = std::string_view(first, static_cast<size_t>(end - first));
  if (significant <= exactDigits && decimals <= exactDigits) {
    // Both exact doubles: the quotient is the nearest double to the decimal value.
    millivolts = static_cast<double>(mantissa) / powersOfTen[decimals];
    if (negative) millivolts = -millivolts;
  } else {
    // Reached with more than fifteen significant digits or more than fifteen decimals; the second
    // can happen with a single significant digit, and would run past the table of powers.
    std::from_chars(first, end, millivolts);
  }
  return Piece::whole;
}

// The common value at once, in one pass: "%", a sign, digits, a point and decimals, 15 digits at
// most, then a blank or the end. Anything else is left to parseValue (answer: wrong).
Piece quickValue(const char*& p, const char* end, double& millivolts, std::string_view& text) {
  // Works on a copy: `p` moves only on success, so the caller can start again from the same place.
  const char* q = p;
  if (q != end && *q == '%') ++q;
  const char* first = q;
  bool negative = false;
  if (q != end && (*q == '+' || *q == '-')) negative = *q++ == '-';
  const char* number = q;
  // A long run of digits may wrap this unsigned value; the length test below then refuses it
  // before it is used.
  uint64_t mantissa = 0;
  while (q != end && isDigit(*q)) mantissa = mantissa * 10 + static_cast<uint64_t>(*q++ - '0');
  const auto whole = q - number;
  long decimals = 0;
  if (q != end && *q == '.') {
    const char* fraction = ++q;
    while (q != end && isDigit(*q)) mantissa = mantissa * 10 + static_cast<uint64_t>(*q++ - '0');
    decimals = q - fraction;
    if (decimals == 0) return Piece::wrong;
  }
  // Leading zeros count toward the fifteen here, unlike in parseValue, which takes over such
  // values.
  if (whole == 0 || whole + decimals > exactDigits || (q != end && !isBlank(*q))) return Piece::wrong;
  millivolts = static_cast<double>(mantissa) / powersOfTen[decimals];
  if (negative) millivolts = -millivolts;
  if (*first == '+') ++first;
  text = std::string_view(first, static_cast<size_t>(q - first));
  p = q;
  return Piece::whole;
}

}  // namespace

LineKind parseRecordLine(std::string_view line, bool cut, DataRecord& record, std::string& why) {
  // `line` is left alone, as next() sets it before the call. Entries of millivolts and values from
  // valueCount on may still be those of an earlier line.
  record.stamped = false;
  record.elapsedSeconds = 0;
  record.stampText = {};
  record.valueCount = 0;
  record.cut = cut;
  // next() already ends a line at its first CR, so this matters only for lines split in another
  // way.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const char* p = line.data();
  const char* end = p + line.size();

  switch (parseStamp(p, end, record.elapsedSeconds)) {
    case Piece::whole: break;
    case Piece::short_:
      // The file ended inside the stamp: still a record, but with stamped false and no values.
      if (cut) return LineKind::record;
      why = line.empty() ? "the line is empty" : "the time stamp is not HH:MM:SS";
      return LineKind::notRecord;
    case Piece::wrong: why = "the time stamp is not HH:MM:SS"; return LineKind::notRecord;
  }
  record.stamped = true;
  record.stampText = std::string_view(line.data(), static_cast<size_t>(p - line.data()));

  for (;;) {
    while (p != end && isBlank(*p)) ++p;
    if (p == end) break;
    const int index = record.valueCount;
    double millivolts = 0;
    std::string_view text;
    const char* tokenEnd = p;
    Piece piece = quickValue(tokenEnd, end, millivolts, text);
    if (piece != Piece::whole) {
      // quickValue left tokenEnd at `p`, so the token is measured here, up to the next blank.
      tokenEnd = p;
      while (tokenEnd != end && !isBlank(*tokenEnd)) ++tokenEnd;
      piece = parseValue(std::string_view(p, static_cast<size_t>(tokenEnd - p)), millivolts, text);
    }
    const std::string_view token(p, static_cast<size_t>(tokenEnd - p));
    const bool atEnd = tokenEnd == end;
    if (piece != Piece::whole) {
      // Only the last piece of a line without its line end may be dropped; the values before it
      // stay.
      if (piece == Piece::short_ && cut && atEnd) break;
      why = "value " + std::to_string(index + 1) + " is not a number of millivolts";
      return LineKind::notRecord;
    }
    // The logger writes each value whole with two decimals; a cut line's last value without
    // them may have been cut short.
    if (cut && atEnd && !(token.size() >= 3 && token[token.size() - 3] == '.')) break;
    // Refuses a fifth value before it would be stored past the arrays.
    if (index >= largestChannelCount) {
      why = "more than " + std::to_string(largestChannelCount) + " values";
      return LineKind::notRecord;
    }
    record.millivolts[static_cast<size_t>(index)] = millivolts;
    record.values[static_cast<size_t>(index)] = text;
    ++record.valueCount;
    p = tokenEnd;
  }
  // A cut line may stop right after its stamp, so only a whole line must hold a value.
  if (record.valueCount == 0 && !cut) {
    why = "a time stamp without values";
    return LineKind::notRecord;
  }
  return LineKind::record;
}

bool parseTimeStamp(std::string_view text, int64_t& seconds) {
  const char* p = text.data();
  const char* end = p + text.size();
  // parseStamp also stops at a blank, so "00:01:40 " is refused by the second test, though
  // `seconds` has been set by then.
  return parseStamp(p, end, seconds) == Piece::whole && p == end;
}

int64_t nearestCounts(double millivolts) {
  // Two decimals are off by at most 0.005 mV, or 0.32 counts, so rounding finds the count again: 3
  // counts are 0.046875 mV, shown as 0.05, and 0.05 * 64 = 3.2 gives 3.
  const double counts = std::nearbyint(millivolts * 64.0);
  constexpr double limit = 0x1p62;
  // Written as a negation so that NaN, which fails every ordering comparison, ends here and not in
  // the cast, where it would be undefined.
  if (!(counts > -limit)) return static_cast<int64_t>(-limit);
  if (!(counts < limit)) return static_cast<int64_t>(limit);
  return static_cast<int64_t>(counts);
}

RecordReader::RecordReader(std::FILE* file, uint64_t byteLimit)
    : file_(file), buffer_(new char[bufferSize]), byteLimit_(byteLimit) {}

RecordReader::RecordReader(const std::string& path) : buffer_(new char[bufferSize]) {
  file_ = std::fopen(path.c_str(), "rb");
  if (!file_) {
    openError_ = std::strerror(errno);
    return;
  }
  owned_ = true;
}

// line_ starts one below firstLine because next() counts up before it reports. When `to` is not
// past `from` the limit is 0, and the first fill() ends the reading.
RecordReader::RecordReader(int descriptor, uint64_t from, uint64_t to, uint64_t firstLine, int channelCount)
    : descriptor_(descriptor),
      base_(from),
      buffer_(new char[bufferSize]),
      atStart_(from == 0),
      byteLimit_(to > from ? to - from : 0),
      line_(firstLine - 1),
      channelCount_(channelCount) {}

RecordReader::~RecordReader() {
  if (owned_ && file_) std::fclose(file_);
}

bool RecordReader::rewind() {
  // A reader made on a descriptor has no file_, so it cannot be rewound.
  if (!file_ || std::fseek(file_, 0, SEEK_SET) != 0) return false;
  std::clearerr(file_);
  start_ = end_ = 0;
  eof_ = false;
  atStart_ = true;
  line_ = 0;
  bytesRead_ = 0;
  channelCount_ = 0;
  readError_.clear();
  return true;
}

bool RecordReader::fill() {
  if (eof_ || (!file_ && descriptor_ < 0)) return false;
  // Moves the unread bytes to the front to make room. Pointers into the buffer go stale, but
  // offset() stays the same, as it depends only on end_ - start_ and bytesRead_.
  if (start_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
  }
  const auto room = static_cast<size_t>(std::min<uint64_t>(bufferSize - end_, byteLimit_ - bytesRead_));
  size_t got = 0;
  if (room > 0 && descriptor_ >= 0) {
    ssize_t read = 0;
    do {
      // pread leaves the descriptor's own position alone, so readers sharing it do not disturb
      // each other; bytesRead_ serves as this reader's position.
      read = ::pread(descriptor_, buffer_.get() + end_, room, static_cast<off_t>(base_ + bytesRead_));
    } while (read < 0 && errno == EINTR);
    if (read < 0) readError_ = std::strerror(errno);
    got = read > 0 ? static_cast<size_t>(read) : 0;
  } else if (room > 0) {
    got = std::fread(buffer_.get() + end_, 1, room, file_);
    if (got == 0 && std::ferror(file_)) readError_ = std::strerror(errno);
  }
  end_ += got;
  bytesRead_ += got;
  // Reaching the byte limit, the file's end or an error all come here, and later calls return
  // false until rewind().
  if (got == 0) eof_ = true;
  return got > 0;
}

RecordReader::Result RecordReader::next() {
  if (atStart_) {
    atStart_ = false;
    // A read may bring fewer than three bytes, so it is repeated until the mark can be compared or
    // nothing more comes.
    while (end_ - start_ < byteOrderMark.size() && fill()) {
    }
    if (std::string_view(buffer_.get() + start_, end_ - start_).starts_with(byteOrderMark))
      start_ += byteOrderMark.size();
  }
  size_t searched = 0;  // bytes of the pending line known to hold no line end
  bool tooLong = false;
  bool cut = false;
  // Taken after the mark is passed, so the first line of a file with one starts at offset 3.
  lineOffset_ = offset();
  std::string_view line;
  for (;;) {
    const char* from = buffer_.get() + start_;
    const size_t pending = end_ - start_;
    const auto* feed = static_cast<const char*>(std::memchr(from + searched, '\n', pending - searched));
    // The CR search stops at the line feed, so a CR in a later line is not taken for this one's
    // end.
    const size_t before = feed ? static_cast<size_t>(feed - from) : pending;
    if (const void* found = std::memchr(from + searched, '\r', before - searched)) {
      // CR LF, or a CR alone; a CR that ends what has been read waits for the next byte.
      const auto length = static_cast<size_t>(static_cast<const char*>(found) - from);
      // After a successful fill() the pointers are stale, so the loop starts over; it finds the
      // same CR at `searched` and can now see whether LF follows.
      if (length + 1 == pending && fill()) {
        searched = length;
        continue;
      }
      // Built from start_, not `from`, because fill() may have moved the bytes even when it
      // brought none.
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
    if (searched > longestLine) {
      // Drop what is there and look for the line end in what follows.
      tooLong = true;
      start_ = end_;
      searched = 0;
    }
    if (!fill()) {
      // A line whose bytes were dropped must still be reported, even if nothing followed them.
      if (end_ == start_ && !tooLong) return Result::end;
      line = std::string_view(buffer_.get() + start_, end_ - start_);
      start_ = end_;
      cut = true;
      break;
    }
  }
  // Refused lines are counted too, so the number matches the line's place in the file.
  record_.line = ++line_;
  // Both tests are needed: after a drop the remaining tail may be short, and a long line with its
  // end in the same block never sets tooLong.
  if (tooLong || line.size() > longestLine) {
    why_ = "the line is longer than " + std::to_string(longestLine) + " bytes";
    return Result::notRecord;
  }
  if (parseRecordLine(line, cut, record_, why_) == LineKind::notRecord) return Result::notRecord;
  if (channelCount_ == 0) channelCount_ = record_.valueCount;
  // With three channels, a cut record may hold up to three values, while a whole one must hold
  // exactly three.
  if (cut ? record_.valueCount > channelCount_ : record_.valueCount != channelCount_) {
    why_ =
        "it holds " + std::to_string(record_.valueCount) + " values, the first record " + std::to_string(channelCount_);
    return Result::notRecord;
  }
  return Result::record;
}

}  // namespace veltor
