/*
 * Stands in for the machine in tests: typed answers come from a queue, time from fields or
 * callbacks, and files are strings in a map. timeOfDay stores what it returns in lastReading_, and
 * both the default wall clock and the pauses count from that value. The sinks refer to entries of
 * the files map, so what they write can be read there at once.
 */
#include "support/ScriptedHost.h"

#include <string_view>
#include <utility>
#include <vector>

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
  // The reading is taken before the step: clock 10 and step 0.5 give 10, 10.5, 11.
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
  // Counts from the last reading because clock has already moved on by clockStep: reading 10, step
  // 0.5 and a 0.25 s pause give 10.25, not 10.75.
  if (clockFollowsPauses) clock = lastReading_ + std::chrono::duration<float>(offset).count();
  if (onPause) onPause(offset);
}

namespace {

class MemorySink : public FileSink {
 public:
  explicit MemorySink(MemoryFile& file) : file_(file) {}
  void write(std::string_view bytes) override {
    // A write over the limit stores nothing at all: with limit 200 and 190 bytes held, 10 more fit
    // and 11 throw.
    if (file_.failAfterBytes && file_.contents.size() + bytes.size() > *file_.failAfterBytes) {
      throw RunTimeError("write failed: no space left on device");
    }
    file_.contents += bytes;
  }
  void discard() noexcept override { file_.contents.clear(); }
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

void ScriptedHost::keepBackup(const std::string& name, const BackupPolicy& policy) {
  auto found = files.find(name);
  if (policy.control == BackupControl::none || found == files.end() || found->second.contents.empty()) return;
  // Every name counts as in one folder: the tests give plain names.
  std::vector<std::string> folder;
  for (const auto& [file, unused] : files) folder.push_back(file);
  const std::string backup = backupName(name, policy, folder);
  std::vector<std::pair<std::string, std::string>> moves{{name, backup}};
  for (std::string_view ending : keptBeside)
    if (files.count(name + std::string(ending)))
      moves.push_back({name + std::string(ending), backup + std::string(ending)});
  // All names are checked before the first move, so a refusal leaves every file as it was.
  for (const auto& [from, to] : moves)
    if (refuseRename.count(from)) throw RunTimeError(from + ": cannot keep it as " + to + ": Permission denied");
  // The name stays in the map, emptied, so that a sink still open on it stays valid.
  for (const auto& [from, to] : moves) {
    files[to] = files[from];
    files[from].contents.clear();
  }
}

}  // namespace veltor::testing
