/*
 * Turns a time journal into text and back. The line writers build one entry each, without its
 * newline, and parseJournal walks a whole text line by line, cuts each line into words and picks
 * the entry kind by first word, word count and fixed keywords. Writers and parser share no table
 * of the layout, so a word added or moved in one has to be changed in the other as well. Numbers
 * go through one strict helper, and the first bad line ends the parse with its line number in the
 * message.
 */
#include "platform/datafile/TimeJournalFormat.h"

#include <charconv>
#include <cstdio>

namespace veltor {

namespace {

constexpr int64_t nanosPerSecond = 1'000'000'000;

// The line's words, split at single blanks.
std::vector<std::string_view> wordsOf(std::string_view line) {
  // Blanks are not merged: two in a row give an empty word between them, and an empty line gives
  // one empty word, so callers may read the first word unchecked.
  std::vector<std::string_view> words;
  for (size_t at = 0; at <= line.size();) {
    size_t blank = line.find(' ', at);
    if (blank == std::string_view::npos) blank = line.size();
    words.push_back(line.substr(at, blank - at));
    at = blank + 1;
  }
  return words;
}

// Accepts the text only when the number uses all of it: "12x", "+5" and " 5" are refused.
template <typename Number>
bool number(std::string_view text, Number& value, int base = 10) {
  if (text.empty()) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return error == std::errc() && end == text.data() + text.size();
}

// "5.000000000": whole seconds and up to nine decimals, as nanoseconds; a minus sign allowed.
bool parseSeconds(std::string_view text, int64_t& nanos) {
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  const size_t point = text.find('.');
  int64_t whole = 0;
  // The limit keeps whole * nanosPerSecond plus a fraction below one second inside int64_t, which
  // ends near 9.22e18.
  if (!number(text.substr(0, point), whole) || whole > 9'000'000'000) return false;
  int64_t fraction = 0;
  if (point != std::string_view::npos) {
    std::string_view decimals = text.substr(point + 1);
    if (decimals.empty() || decimals.size() > 9 || !number(decimals, fraction)) return false;
    // Pads to nine decimals: "5.25" gives 25, padded seven times to 250000000, so 5250000000 ns in
    // all.
    for (size_t i = decimals.size(); i < 9; ++i) fraction *= 10;
  }
  nanos = whole * nanosPerSecond + fraction;
  if (negative) nanos = -nanos;
  return true;
}

std::string secondsText(int64_t nanos) {
  char text[40];
  // Negated as unsigned, since the lowest int64_t has no positive counterpart. Taking the sign out
  // first also keeps it for -0.5 s, whose whole part is zero: "-0.500000000".
  const uint64_t magnitude = nanos < 0 ? 0 - static_cast<uint64_t>(nanos) : static_cast<uint64_t>(nanos);
  std::snprintf(text, sizeof text, "%s%llu.%09llu", nanos < 0 ? "-" : "",
                static_cast<unsigned long long>(magnitude / nanosPerSecond),
                static_cast<unsigned long long>(magnitude % nanosPerSecond));
  return text;
}

std::string hashText(uint32_t hash) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", hash);
  return text;
}

// Insists on the zero-padded width hashText writes, so a shortened hash is refused.
bool parseHash(std::string_view text, uint32_t& hash) { return text.size() == 8 && number(text, hash, 16); }

}  // namespace

std::string journalName(const std::string& dataFile) { return dataFile + ".times"; }

uint32_t recordHash(std::string_view record) {
  uint32_t hash = 2166136261u;
  for (char c : record) {
    // The cast keeps bytes above 0x7F from being sign-extended into the upper bits where char is
    // signed.
    hash ^= static_cast<uint8_t>(c);
    hash *= 16777619u;
  }
  return hash;
}

std::string startLine(const JournalStart& start) {
  return "start " + clockText(start.clock, 6) + " interval " + std::to_string(start.intervalSeconds) + " channels " +
         std::to_string(start.channelCount);
}

// The stamp goes in as it is and has to be free of blanks: one blank would make eight words, and
// parseJournal takes exactly seven.
std::string anchorLine(const JournalAnchor& anchor) {
  return "set " + std::to_string(anchor.record) + " " + anchor.stamp + " " + hashText(anchor.hash) + " " +
         clockText(anchor.pulse, 6) + " step " + secondsText(anchor.stepNanos);
}

std::string endLine(const JournalEnd& end) { return "end " + std::to_string(end.records) + " " + hashText(end.hash); }

bool parseJournal(std::string_view text, Journal& journal, std::string& why) {
  // Cleared first, then filled as lines are read; after a failure it still holds the entries
  // before the bad line.
  journal = {};
  uint64_t lineNumber = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t newline = text.find('\n', at);
    if (newline == std::string_view::npos) break;  // cut in the middle of its write
    const std::string_view line = text.substr(at, newline - at);
    at = newline + 1;
    ++lineNumber;
    auto wrong = [&](const std::string& what) {
      why = "line " + std::to_string(lineNumber) + ": " + what;
      return false;
    };
    if (lineNumber == 1) {
      if (line != journalFormatLine)
        return wrong("not a time journal of this format (\"" + std::string(journalFormatLine) + "\" expected)");
      continue;
    }
    // An end entry closes the journal: whatever complete line follows is refused, even a second
    // end.
    if (journal.end) return wrong("a line after the end");
    const std::vector<std::string_view> w = wordsOf(line);
    if (w[0] == "start" && w.size() == 6 && w[2] == "interval" && w[4] == "channels") {
      JournalStart start;
      if (!parseClockText(w[1], start.clock) || !number(w[3], start.intervalSeconds) ||
          !number(w[5], start.channelCount)) {
        return wrong("a start line that cannot be read");
      }
      journal.starts.push_back(start);
    } else if (w[0] == "set" && w.size() == 7 && w[5] == "step") {
      JournalAnchor anchor;
      anchor.stamp = std::string(w[2]);
      if (!number(w[1], anchor.record) || anchor.record == 0 || !parseHash(w[3], anchor.hash) ||
          !parseClockText(w[4], anchor.pulse) || !parseSeconds(w[6], anchor.stepNanos)) {
        return wrong("a set line that cannot be read");
      }
      // Comparing with the last anchor is enough, because the list stays strictly ascending: after
      // record 10, a 9 is refused and another 10 takes the place of the first.
      if (!journal.anchors.empty() && anchor.record < journal.anchors.back().record) {
        return wrong("record " + std::to_string(anchor.record) + " does not follow record " +
                     std::to_string(journal.anchors.back().record));
      }
      // A second line for the same record puts its anchor right.
      if (!journal.anchors.empty() && anchor.record == journal.anchors.back().record) journal.anchors.pop_back();
      journal.anchors.push_back(std::move(anchor));
    } else if (w[0] == "end" && w.size() == 3) {
      JournalEnd end;
      if (!number(w[1], end.records) || !parseHash(w[2], end.hash)) return wrong("an end line that cannot be read");
      journal.end = end;
    } else {
      return wrong("not a journal entry");
    }
  }
  // Also reached when the text holds only a first line without its newline.
  if (lineNumber == 0) {
    why = "empty";
    return false;
  }
  return true;
}

}  // namespace veltor
