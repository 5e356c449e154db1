#pragma once
// Where a command's output goes, and the one place that decides how it is written. Standard
// output, and a device, named pipe or a name under /dev or /proc, are written as they are. A plain
// file, new or existing (through a symbolic link: its target), is written to a temporary file in
// the same folder, which replaces it by a rename only once all of it is written: a failure
// leaves the old file as it was, and all that is removed is the temporary file. A write beyond
// the file size limit (SIGXFSZ, ignored from here on) fails as any other.
#include <sys/types.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace veltor::data {

class DataInput;

class OutputFile {
 public:
  // `name` "-" or empty: `standardOutput`. The output may not be the data file `input` itself
  // (the same device and inode): refused, as is anything that cannot be opened, with a FileError.
  OutputFile(const std::string& name, std::FILE* standardOutput, const DataInput& input);
  // Without commit(), the temporary file is removed and the output left as it was.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // The output as messages show it: its name, or "standard output".
  const std::string& shownName() const { return shownName_; }
  // Writes `bytes`; a FileError "NAME: cause" when that fails.
  void write(std::string_view bytes);
  // The same without throwing, for writers called from C: false once a write has failed.
  bool tryWrite(std::string_view bytes) noexcept;
  // A write has failed: what the FileError of commit() will say.
  bool failed() const { return !failure_.empty(); }
  const std::string& failure() const { return failure_; }
  // Everything is written: flushed, on the disk, and renamed into place. A FileError otherwise.
  void commit();

 private:
  void fail(int error) noexcept;

  std::FILE* stream_ = nullptr;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> owned_{nullptr, std::fclose};  // stream_ when opened here
  std::string target_;     // the plain file the temporary one replaces; empty when written as it is
  std::string temporary_;  // the temporary file while it exists
  std::string shownName_;
  std::string failure_;
};

}  // namespace veltor::data
