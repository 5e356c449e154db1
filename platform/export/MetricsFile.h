#pragma once
// The metrics file: its whole text replaced at once, so that a reader (node_exporter's text-file
// collector) finds the old text or the new one, never a part of either.
#include <string>
#include <string_view>

namespace veltor {

class MetricsFile {
 public:
  explicit MetricsFile(std::string path);

  // Writes `text` to a new hidden file beside it, then exchanges the two (renames it over the
  // file where they cannot be exchanged); the hidden file then holds the text before. Returns
  // what failed and why ("PATH: cause"), or nothing.
  std::string replace(std::string_view text) const;
  // Whether the file could be written where it is named, found by trying; leaves nothing behind.
  std::string problem() const;

  const std::string& path() const { return path_; }

 private:
  std::string path_;       // as given
  std::string temporary_;  // ".NAME.tmp" in the same folder, so the exchange stays on one file system
};

}  // namespace veltor
