#pragma once
// veltor-data: looks at the data files the logger writes. Each subcommand reads its own command
// line (the arguments after its name) and writes to `out`; messages go to `err`.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "platform/datafile/DataFileScan.h"

namespace veltor::data {

// Exit statuses: a problem with a file (one that cannot be read or written, a line that is not a
// record), and anything wrong with the command line.
inline constexpr int fileProblem = 1;
inline constexpr int commandLineProblem = 2;

// A wrong command line: said with the subcommand's usage, status 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// A problem with a file: said as it stands, status 1.
struct FileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The whole program: global options, then COMMAND and its arguments. `tuning` is how files are
// read unless the command line says otherwise (the tests cut small files into small parts).
int runDataTool(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err,
                const ScanSettings& tuning = {});
std::string dataUsage();
std::string dataHelp();

// The subcommands; each returns its exit status or throws one of the errors above.
int plotCommand(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err, const ScanSettings& tuning);
int csvCommand(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err, const ScanSettings& tuning);
int statsCommand(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err, const ScanSettings& tuning);
int viewCommand(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err, const ScanSettings& tuning);
std::string plotUsage();
std::string csvUsage();
std::string statsUsage();
std::string viewUsage();
// What COMMAND --help shows: the usage, what the command does and its options.
std::string plotHelp();
std::string csvHelp();
std::string statsHelp();
std::string viewHelp();

// A subcommand's command line read against `specs`: the options in order and the operands.
struct CommandArguments {
  std::vector<CommandLineItem> options;
  std::vector<std::string> operands;
  // The one data file every command reads; a UsageError for none or more.
  const std::string& file() const;
};
CommandArguments readArguments(std::span<const OptionSpec> specs, const std::vector<std::string>& arguments);

// Writes what the user asked for (a command's help) to `out`; a FileError when it does not get there.
void show(std::FILE* out, const std::string& text);

// An elapsed time as --from and --to take it: seconds ("90", "-5") or a time stamp ("1:30:00").
int64_t parseElapsedOption(const std::string& option, const std::string& text);

// --jobs N: the threads that read a file, 1 or more.
unsigned parseJobs(const std::string& text);

// --channels N,...: channels 1 to 4, each once, in the order given.
std::vector<int> parseChannels(const std::string& text);

// --size WIDTHxHEIGHT: a picture's size in pixels, each from `smallest` to `largest`.
struct PictureSize {
  int width = 0;
  int height = 0;
};
PictureSize parseSize(const std::string& text, int smallest, int largest);

// Where the options plot and view share stand in a command's specs, and the sizes it draws.
struct PictureOptionSpecs {
  size_t help, jobs, size;
  int smallestSize, largestSize;
};
// What plot and view read alike: --help, --jobs and --size.
struct PictureOptions {
  bool helpAsked = false;        // --help: the command shows its help and does nothing else
  std::optional<unsigned> jobs;  // --jobs: threads that read the file
  PictureSize size;              // --size; the command's own default before it
  // Takes `item` when it is one of these options (false for any other).
  bool read(const CommandLineItem& item, const PictureOptionSpecs& specs);
  // How the file is read: `tuning`, with --jobs when it was given.
  ScanSettings settings(const ScanSettings& tuning) const;
};

// "FILE:LINE: not a record (why)" for a line the scan refused.
std::string notRecordMessage(const std::string& path, uint64_t line, std::string_view why);
// What a cut last record holds, for the note about it: "after 2 of 4 values".
std::string cutDescription(const ScannedRecord& record, int channelCount);

// What a part of a scan tells of its lines besides its records, for csv, plot and view: the first
// line that is not a record (nothing after it counts) and a cut last record, numbered within the
// part. A part's sink derives from it, which gives the sink its notRecord.
struct PartLines {
  std::optional<uint64_t> notRecordLine;
  std::string notRecordWhy;
  std::optional<uint64_t> cutLine;
  std::string cutNote;

  void notRecord(uint64_t line, std::string_view why) {
    if (notRecordLine) return;
    notRecordLine = line;
    notRecordWhy = why;
  }
  void noteCut(const ScannedRecord& record, int channelCount) {
    cutLine = record.line;
    cutNote = cutDescription(record, channelCount);
  }
  // At the part's end, `linesBefore` lines into `path`: the line that is not a record as a
  // FileError.
  void throwNotRecord(const std::string& path, uint64_t linesBefore) const;
  // The note of a cut last record on `err`: "veltor-data COMMAND: PATH:LINE: the last record is
  // cut ...; its whole values are KEPT".
  void tellCut(std::FILE* err, const char* command, const std::string& path, uint64_t linesBefore,
               const char* kept) const;
};

}  // namespace veltor::data
