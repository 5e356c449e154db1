#include "support/ScriptedHost.h"

#include "platform/Unwind.h"

namespace veltor::testing {

LineInput ScriptedHost::terminalReadLine() {
  if (answers.empty()) return {LineInput::Kind::endOfInput, {}};
  LineInput input = answers.front();
  answers.pop_front();
  // Echo as a terminal would show it.
  terminal += input.text;
  if (input.kind == LineInput::Kind::line) terminal += "\n";
  return input;
}

float ScriptedHost::timeOfDay() {
  ++clockReadings;
  if (clockSource) return lastReading_ = clockSource();
  float reading = clock;
  clock += clockStep;
  return lastReading_ = reading;
}

std::chrono::system_clock::time_point ScriptedHost::wallClock() {
  if (wallSource) return wallSource();
  return std::chrono::system_clock::time_point{} +
         std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(lastReading_));
}

void ScriptedHost::pauseAfterReading(std::chrono::nanoseconds offset) {
  pauses.push_back(offset);
  if (clockFollowsPauses) clock = lastReading_ + std::chrono::duration<float>(offset).count();
  if (onPause) onPause(offset);
}

namespace {

class MemorySink : public FileSink {
 public:
  explicit MemorySink(MemoryFile& file) : file_(file) {}
  void write(std::string_view bytes) override {
    if (file_.failAfterBytes && file_.contents.size() + bytes.size() > *file_.failAfterBytes) {
      throw RunTimeError("write failed: no space left on device");
    }
    file_.contents += bytes;
  }
  void close() override {
    file_.closed = true;
    if (file_.failOnClose) throw RunTimeError("close failed");
  }

 private:
  MemoryFile& file_;
};

}  // namespace

std::unique_ptr<FileSink> ScriptedHost::createFile(const std::string& name) {
  if (refuseCreate.count(name)) throw RunTimeError(name + ": cannot create");
  MemoryFile& file = files[name];
  // Failure settings survive re-creation; the contents do not.
  file.contents.clear();
  file.closed = false;
  ++file.creations;
  return std::make_unique<MemorySink>(file);
}

}  // namespace veltor::testing
