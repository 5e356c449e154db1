#pragma once
// The data file a command reads: a file by name, or standard input for "-". A plain file is read
// up to the size it had when it was opened, so a file that grows meanwhile ends at the same place
// for every pass over it; anything else (a pipe, a named pipe, a terminal, a device) is a stream,
// opened once and read once.
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/datafile/DataSource.h"

namespace veltor::data {

class DataInput {
 public:
  // Opens `name` ("-": `standardInput`); a file that cannot be opened, or a folder, is a FileError.
  DataInput(const std::string& name, std::FILE* standardInput);

  // The name as messages show it: the file's name (control bytes escaped), or "standard input".
  const std::string& shownName() const { return shownName_; }
  // The name as a picture's title shows it: UTF-8, with replacement characters where it was not.
  const std::string& title() const { return title_; }
  std::FILE* file() const { return file_; }
  // A plain file, which can be read again from its start.
  bool seekable() const { return seekable_; }
  // The bytes to read: the size of a plain file when it was opened; no limit for a stream.
  uint64_t byteLimit() const { return byteLimit_; }
  // The scan's view of it: read by position when it is a plain file, else as a stream.
  DataSource source() const { return DataSource(::fileno(file_), seekable_, byteLimit_); }
  dev_t device() const { return device_; }
  ino_t inode() const { return inode_; }

  // A stream is read once into a temporary file of its own (in TMPDIR, or /tmp), unnamed, which
  // is read from then on as a plain file: for a command that needs more than one pass.
  void keepCopy();

 private:
  std::FILE* file_ = nullptr;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> owned_{nullptr, std::fclose};  // file_ when opened here
  bool seekable_ = false;
  uint64_t byteLimit_ = UINT64_MAX;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  std::string shownName_;
  std::string title_;
};

}  // namespace veltor::data
