/*
 * Plays a data file as a looping series of input values: advance() reads on to the next usable
 * record and keeps its value as counts, while replayProblem() tries the file with a separate
 * reader, leaving no playback state behind.
 */
#include "platform/sim/Replay.h"

namespace veltor {

Replay::Replay(std::string path, int column) : path_(std::move(path)), column_(column) {}

void Replay::advance() {
  if (!reader_) reader_ = std::make_unique<RecordReader>(path_);
  // The reader is kept after a failed open, so a later pulse does not create another one.
  if (!reader_->opened()) return;
  // Round the file once at most: a file without a record to play keeps the last value.
  bool rewound = false;
  for (;;) {
    switch (reader_->next()) {
      case RecordReader::Result::record: {
        const DataRecord& r = reader_->record();
        // This break leaves only the switch, so the loop reads on: with column 3, a record of two
        // values is skipped.
        if (r.cut || r.valueCount < column_) break;
        counts_ = nearestCounts(r.millivolts[static_cast<size_t>(column_ - 1)]);
        return;
      }
      case RecordReader::Result::notRecord: break;
      case RecordReader::Result::end:
        if (rewound || !reader_->rewind()) return;
        rewound = true;
        break;
    }
  }
}

std::string replayProblem(const std::string& path, int column) {
  RecordReader reader(path);
  if (!reader.opened()) return path + ": " + reader.openError();
  for (;;) {
    switch (reader.next()) {
      case RecordReader::Result::record:
        if (reader.record().cut) break;
        if (reader.record().valueCount < column)
          return path + " holds " + std::to_string(reader.record().valueCount) + " channels; there is no column " +
                 std::to_string(column);
        return {};
      case RecordReader::Result::notRecord:
        // Stricter than advance(), which skips such a line and plays on.
        return path + ":" + std::to_string(reader.record().line) + ": not a record (" + reader.why() + ")";
      case RecordReader::Result::end:
        if (!reader.readError().empty()) return path + ": " + reader.readError();
        return path + " holds no whole record";
    }
  }
}

}  // namespace veltor
