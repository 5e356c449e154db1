#pragma once
// The bytes of a data file for the scan: a regular file is read by position, up to the size it
// had when it was opened, so that several threads can read parts of it at once; anything else (a
// pipe, a terminal, a device) is a stream, read once from where it stands.
#include <cstddef>
#include <cstdint>
#include <string>

namespace veltor {

class DataSource {
 public:
  // Opens `path` for reading; opened() tells whether that worked, openError() why not.
  explicit DataSource(const std::string& path);
  // Reads the open descriptor `fd` (not closed here) from where it stands.
  explicit DataSource(int fd);
  // Reads `fd` (not closed here): by position from its start up to `size` bytes (`byPosition`, a
  // plain file), or as a stream.
  DataSource(int fd, bool byPosition, uint64_t size);
  ~DataSource();
  DataSource(const DataSource&) = delete;
  DataSource& operator=(const DataSource&) = delete;

  bool opened() const { return fd_ >= 0; }
  const std::string& openError() const { return openError_; }
  bool regular() const { return regular_; }
  uint64_t size() const { return size_; }  // a regular file's bytes from where it was opened

  // Up to `count` bytes from `offset` (regular files); 0 at the end, -1 on an error (errno set).
  long readAt(char* into, size_t count, uint64_t offset) const;
  // The next bytes of a stream; 0 at the end, -1 on an error (errno set).
  long readNext(char* into, size_t count) const;

 private:
  void describe();

  int fd_ = -1;
  bool owned_ = false;
  bool regular_ = false;
  uint64_t start_ = 0;  // where a regular file stood when it was handed in
  uint64_t size_ = 0;
  std::string openError_;
};

}  // namespace veltor
