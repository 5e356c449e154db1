#pragma once
// The chart's own sinks of a set. The trace, the readout and the record are the design's steps:
// each hook ends with the event point that follows its step. The status line stands beside them
// and has none.
#include "run/Run.h"
#include "run/SetSink.h"

namespace veltor {

// Each channel's point in the set's sweep column (plotChannelPoint).
class Trace final : public SetSink {
 public:
  explicit Trace(Run& run) : run_(run) {}
  void channelTaken(const SetValues& set, const ChannelValue& value) override;

 private:
  Run& run_;
};

// Each channel's readout beside the chart (printReadout).
class Readout final : public SetSink {
 public:
  explicit Readout(Run& run) : run_(run) {}
  void channelTaken(const SetValues& set, const ChannelValue& value) override;

 private:
  Run& run_;
};

// The set's data-file record in its three pieces: time stamp, values, line end.
class Record final : public SetSink {
 public:
  explicit Record(Run& run) : run_(run) {}
  void setStarted(const SetValues& set) override;
  void channelTaken(const SetValues& set, const ChannelValue& value) override;
  void setTaken(const SetValues& set) override;

 private:
  Run& run_;
};

// The terminal's status line, where the terminal shows one.
class StatusLine final : public SetSink {
 public:
  explicit StatusLine(Run& run) : run_(run) {}
  void setTaken(const SetValues& set) override;

 private:
  Run& run_;
};

}  // namespace veltor
