/*
 * Dispatches the program's command line and holds the parsing and messages its subcommands share.
 * runDataTool splits the arguments at the command's name, answers the options before it and passes
 * the rest to the matching row of commands. Helpers such as readArguments, parseSize and show
 * report trouble by throwing UsageError or FileError, which runDataTool turns into a message and
 * an exit status around the command's run. PartLines keeps line numbers within a part and adds the
 * lines before it when it reports.
 */
#include "tools/veltor-data/DataTool.h"

#include <algorithm>
#include <charconv>

#include "platform/WriteOut.h"
#include "tools/veltor-data/ShownText.h"

namespace veltor::data {

namespace {

void say(std::FILE* stream, const std::string& text) { std::fputs(text.c_str(), stream); }
// A message line about what the user typed: whatever that holds, the terminal sees printable text.
void complain(std::FILE* stream, const std::string& text) { say(stream, escapedForTerminal(text) + "\n"); }

// The name is matched exactly, and usage is printed when run throws UsageError. dataUsage,
// dataHelp and the unknown-command message list the commands separately, so a new row needs its
// words there too.
struct Command {
  const char* name;
  int (*run)(const std::vector<std::string>&, std::FILE*, std::FILE*, const ScanSettings&);
  std::string (*usage)();
};
constexpr Command commands[] = {
    {"plot", plotCommand, plotUsage},
    {"csv", csvCommand, csvUsage},
    {"stats", statsCommand, statsUsage},
    {"view", viewCommand, viewUsage},
};

}  // namespace

std::string dataUsage() {
  return plotUsage() + csvUsage() + statsUsage() + viewUsage() + "usage: veltor-data -h | --help | -V | --version\n";
}

std::string dataHelp() {
  return dataUsage() +
         "\n"
         "Looks at the data files the VELTOR data logger writes.\n"
         "\n"
         "  plot   millivolts over elapsed time, one line per channel, as PNG, SVG or PDF\n"
         "  csv    the records as comma-separated values with a header row\n"
         "  stats  records, time span and per-channel figures; names anything irregular\n"
         "  view   browses the file in a window or the terminal: zoom, pan, the values at the cursor\n"
         "\n"
         "FILE may be - (standard input), a pipe or a named pipe: each is read once.\n"
         "\n"
         "  -h, --help     show this text (veltor-data COMMAND --help: that command's options)\n"
         "  -V, --version  show the version\n"
         "\n"
         "Exit status: 0 done, 1 a file could not be read or written or holds a line that is not\n"
         "a record, 2 a wrong command line.\n";
}

int runDataTool(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err, const ScanSettings& tuning) {
  // The program's own options stand before the command; the command's options follow it.
  size_t commandAt = 0;
  // For -V plot --help commandAt stops at 1, so --help stays with plot.
  while (commandAt < arguments.size() && arguments[commandAt].starts_with("-") && arguments[commandAt] != "-" &&
         arguments[commandAt] != "--")
    ++commandAt;
  // The word after -- is taken as the command even if it starts with a dash.
  if (commandAt < arguments.size() && arguments[commandAt] == "--") ++commandAt;
  enum Option : size_t { help, version };
  static constexpr OptionSpec specs[] = {{"help", 'h'}, {"version", 'V'}};
  const std::vector<std::string> own(arguments.begin(), arguments.begin() + static_cast<std::ptrdiff_t>(commandAt));
  // The first option or error settles the outcome: -h -V shows the help.
  for (const CommandLineItem& item : readCommandLine(specs, own)) {
    if (item.kind == CommandLineItem::Kind::error) {
      complain(err, "veltor-data: " + item.text);
      say(err, dataUsage());
      return commandLineProblem;
    }
    if (item.kind == CommandLineItem::Kind::option) {
      // writeOut's result is empty on success; otherwise it says what went wrong, and the status
      // is 1 though the command line was right.
      if (const std::string failure =
              writeOut(out, item.option == help ? dataHelp() : "veltor-data " VELTOR_VERSION "\n");
          !failure.empty()) {
        say(err, "veltor-data: standard output: " + failure + "\n");
        return fileProblem;
      }
      return 0;
    }
  }
  if (commandAt == arguments.size()) {
    say(err, "veltor-data: no command given\n" + dataUsage());
    return commandLineProblem;
  }
  const std::string& name = arguments[commandAt];
  for (const Command& command : commands) {
    if (name != command.name) continue;
    const std::vector<std::string> rest(arguments.begin() + static_cast<std::ptrdiff_t>(commandAt) + 1,
                                        arguments.end());
    // Exceptions of other types pass through to the caller.
    try {
      return command.run(rest, out, err, tuning);
    } catch (const UsageError& e) {
      complain(err, "veltor-data " + name + ": " + e.what());
      say(err, command.usage());
      return commandLineProblem;
    } catch (const FileError& e) {
      complain(err, "veltor-data " + name + ": " + e.what());
      return fileProblem;
    }
  }
  complain(err, "veltor-data: unknown command '" + name + "' (plot, csv, stats or view)");
  say(err, dataUsage());
  return commandLineProblem;
}

// Throws at the first error item, so a caller gets options and operands from a line that parsed as
// a whole. Items are taken by non-const reference to move their text out.
CommandArguments readArguments(std::span<const OptionSpec> specs, const std::vector<std::string>& arguments) {
  CommandArguments result;
  for (CommandLineItem& item : readCommandLine(specs, arguments)) {
    if (item.kind == CommandLineItem::Kind::error) throw UsageError(item.text);
    if (item.kind == CommandLineItem::Kind::operand) {
      result.operands.push_back(std::move(item.text));
    } else {
      result.options.push_back(std::move(item));
    }
  }
  return result;
}

const std::string& CommandArguments::file() const {
  if (operands.size() != 1) throw UsageError("give one data file");
  return operands[0];
}

void show(std::FILE* out, const std::string& text) {
  if (const std::string failure = writeOut(out, text); !failure.empty()) throw FileError("standard output: " + failure);
}

// Tries a plain number first, then a time stamp. In 1:30:00 from_chars stops at the colon, short
// of the end, which leaves the text to parseTimeStamp.
int64_t parseElapsedOption(const std::string& option, const std::string& text) {
  int64_t seconds = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, seconds);
  // Digits too many for 64 bits still count as a number: from_chars passes over them and leaves
  // seconds at 0. The range check below refuses them by ec, so the message speaks of the range,
  // not the spelling.
  const bool number = !text.empty() && ptr == end && ec != std::errc::invalid_argument;
  if (!number && !parseTimeStamp(text, seconds))
    throw UsageError(option + " takes an elapsed time in seconds or as HH:MM:SS, not '" + text + "'");
  if (ec == std::errc::result_out_of_range || seconds > largestStampSeconds || seconds < -largestStampSeconds)
    throw UsageError(option + " " + text + " lies beyond every time stamp a data file can hold (" +
                     std::to_string(largestStampSeconds) + " s either side of 0)");
  return seconds;
}

// The whole text must be the number: 8x leaves ptr short of the end, -1 does not parse as
// unsigned, and a value too large sets ec. These end in the UsageError, as do 0 and 4097.
unsigned parseJobs(const std::string& text) {
  unsigned jobs = 0;
  const char* end = text.data() + text.size();
  if (auto [ptr, ec] = std::from_chars(text.data(), end, jobs);
      !text.empty() && ec == std::errc{} && ptr == end && jobs >= 1 && jobs <= 4096)
    return jobs;
  throw UsageError("--jobs takes a number of threads, 1 to 4096, not '" + text + "'");
}

std::vector<int> parseChannels(const std::string& text) {
  std::vector<int> channels;
  bool good = !text.empty();
  // The <= gives a trailing comma one more turn: "1," has its second part at 2, empty, and is
  // refused. For "1,3" the parts start at 0 and 2, and the loop ends with at = 4.
  for (size_t at = 0; good && at <= text.size();) {
    const size_t comma = std::min(text.find(',', at), text.size());
    const std::string part = text.substr(at, comma - at);
    good = part.size() == 1 && part[0] >= '1' && part[0] <= '4' &&
           std::find(channels.begin(), channels.end(), part[0] - '0') == channels.end();
    if (good) channels.push_back(part[0] - '0');
    at = comma + 1;
  }
  if (!good) throw UsageError("--channels takes channels 1 to 4 separated by commas, e.g. 1,3, not '" + text + "'");
  return channels;
}

PictureSize parseSize(const std::string& text, int smallest, int largest) {
  PictureSize size;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, size.width);
  // For 800x600 the first number stops at the x and the second must reach the end. With nothing
  // after the x, from_chars gets an empty range and fails. Negative numbers parse and are left to
  // the check against smallest.
  bool good = ec == std::errc{} && p != end && (*p == 'x' || *p == 'X');
  if (good) {
    auto [q, ec2] = std::from_chars(p + 1, end, size.height);
    good = ec2 == std::errc{} && q == end;
  }
  if (!good || size.width < smallest || size.height < smallest || size.width > largest || size.height > largest)
    throw UsageError("--size takes WIDTHxHEIGHT, each " + std::to_string(smallest) + " to " + std::to_string(largest) +
                     ", not '" + text + "'");
  return size;
}

bool PictureOptions::read(const CommandLineItem& item, const PictureOptionSpecs& specs) {
  // A missing value becomes an empty text, which parseJobs and parseSize refuse. An option given
  // twice keeps its last value.
  const std::string& text = item.value ? *item.value : std::string();
  if (item.option == specs.help)
    helpAsked = true;
  else if (item.option == specs.jobs)
    jobs = parseJobs(text);
  else if (item.option == specs.size)
    size = parseSize(text, specs.smallestSize, specs.largestSize);
  else
    return false;
  return true;
}

ScanSettings PictureOptions::settings(const ScanSettings& tuning) const {
  ScanSettings settings = tuning;
  if (jobs) settings.jobs = *jobs;
  return settings;
}

std::string notRecordMessage(const std::string& path, uint64_t line, std::string_view why) {
  return path + ":" + std::to_string(line) + ": not a record (" + std::string(why) + ")";
}

void PartLines::throwNotRecord(const std::string& path, uint64_t linesBefore) const {
  if (notRecordLine) throw FileError(notRecordMessage(path, linesBefore + *notRecordLine, notRecordWhy));
}

void PartLines::tellCut(std::FILE* err, const char* command, const std::string& path, uint64_t linesBefore,
                        const char* kept) const {
  if (cutLine)
    std::fprintf(err, "veltor-data %s: %s:%llu: the last record is cut %s; its whole values are %s\n", command,
                 path.c_str(), static_cast<unsigned long long>(linesBefore + *cutLine), cutNote.c_str(), kept);
}

// The stamp is tested first, since a record cut inside it has no values to count.
std::string cutDescription(const ScannedRecord& record, int channelCount) {
  if (!record.stamped) return "inside its time stamp";
  if (record.valueCount == 0) return "after its time stamp";
  return "after " + std::to_string(record.valueCount) + " of " + std::to_string(channelCount) + " values";
}

}  // namespace veltor::data
