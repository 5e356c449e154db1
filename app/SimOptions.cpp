/*
 * Turns the command line of veltor-sim into settings for the simulated board, the run and the
 * exports, and writes the texts that describe them. parseSimOptions takes the items in order and
 * stops at the first fault, or at a request for help or the version. A channel's value goes
 * through parseWaveform, which finds the form, then checks the number of fields, the numbers and
 * their ranges before it builds a Waveform. waveformText goes the other way, for simBoardSummary
 * and for the defaults in simHelp, which therefore follow defaultWaveforms.
 */
#include "app/SimOptions.h"

#include "app/CommandLine.h"

#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>

namespace veltor {

namespace {

// Bounds that keep every signal and time finite and meaningful.
constexpr double largestMillivolts = 1e6;
// Above zero, so that no periodic waveform can be given a period of 0.
constexpr double shortestPeriod = 0.001;
constexpr double longestPeriod = 1e9;
// Reaches far past 2000 ms, so that a conversion slow enough for the logger to give up on can be
// asked for.
constexpr double longestConversionMs = 60000;

// The whole text must be the number. from_chars takes no leading space or plus sign, "5x" leaves
// ptr short of the end, and "inf" and "nan", which from_chars does accept, fail the isfinite test.
std::optional<double> parseNumber(std::string_view text) {
  double value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc{} || ptr != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

// As strict as parseNumber: "+2", "2.0", an empty text and a value too large for long all give
// nothing.
std::optional<long> parseInteger(std::string_view text) {
  long value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc{} || ptr != end) return std::nullopt;
  return value;
}

// Empty fields are kept: "sine::2" gives "sine", "" and "2", and the empty one is refused later as
// not a number. Even an empty text gives one field, so the caller may read the first without a
// check. The fields are views into `text` and must not outlive it.
std::vector<std::string_view> splitFields(std::string_view text) {
  std::vector<std::string_view> fields;
  for (;;) {
    size_t colon = text.find(':');
    fields.push_back(text.substr(0, colon));
    if (colon == std::string_view::npos) return fields;
    text.remove_prefix(colon + 1);
  }
}

// to_chars writes the shortest text that reads back as the same value, 0.5 as "0.5" and a million
// as "1e+06"; 32 characters hold any double in this form.
std::string numberText(double value) {
  char buffer[32];
  auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, ptr);
}

// file:FILE[:COLUMN], the column `channel` unless given. The file name may hold colons; a
// last field of digits is the column.
std::optional<Waveform> parseReplay(std::string_view text, long channel, std::string& error) {
  std::string_view path = text.substr(5);
  long column = channel;
  // Only what follows the last colon can be a column: "a:b.dat:3" is column 3 of "a:b.dat", while
  // "a:b.dat" is a name as it stands. "run:12" is refused, not taken as a file name, since its
  // last field is all digits.
  if (size_t colon = path.rfind(':'); colon != std::string_view::npos) {
    const std::string_view last = path.substr(colon + 1);
    if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) {
      std::optional<long> number = parseInteger(last);
      if (!number || *number < 1 || *number > 4) {
        error = "the column in waveform '" + std::string(text) + "' must be 1 to 4";
        return std::nullopt;
      }
      column = *number;
      path = path.substr(0, colon);
    }
  }
  // Both "file:" and "file::2" end here, the second after its column was taken off.
  if (path.empty()) {
    error = "waveform '" + std::string(text) + "' is not file:FILE[:COLUMN]";
    return std::nullopt;
  }
  return Waveform::replay(std::string(path), static_cast<int>(column));
}

// Parses WAVE for input `channel`; on a fault sets `error` and returns nothing.
std::optional<Waveform> parseWaveform(std::string_view text, long channel, std::string& error) {
  // Taken before the split, because the colons a file name may hold would be counted as fields.
  if (text.starts_with("file:")) return parseReplay(text, channel, error);
  std::vector<std::string_view> f = splitFields(text);
  const std::string_view kind = f[0];
  struct Form {
    std::string_view kind;
    // The kind itself is counted: sine:100:5 has 3 fields.
    size_t fields;
    const char* shape;
  };
  static constexpr Form forms[] = {
      {"dc", 2, "dc:MV"},
      {"sine", 3, "sine:AMPLITUDE_MV:PERIOD_S"},
      {"square", 3, "square:AMPLITUDE_MV:PERIOD_S"},
      {"ramp", 4, "ramp:FROM_MV:TO_MV:PERIOD_S"},
      {"noise", 2, "noise:RMS_MV"},
  };
  const Form* form = nullptr;
  for (const Form& candidate : forms)
    if (candidate.kind == kind) form = &candidate;
  if (!form) {
    error = "unknown waveform '" + std::string(kind) + "' (dc, sine, square, ramp, noise or file)";
    return std::nullopt;
  }
  if (f.size() != form->fields) {
    error = "waveform '" + std::string(text) + "' is not " + form->shape;
    return std::nullopt;
  }
  // Holds the fields after the kind, {0, 100, 60} for ramp:0:100:60. The field count was checked
  // above, so the indexes used for each kind below exist.
  std::vector<double> v;
  for (size_t i = 1; i < f.size(); ++i) {
    std::optional<double> n = parseNumber(f[i]);
    if (!n) {
      error = "'" + std::string(f[i]) + "' in waveform '" + std::string(text) + "' is not a number";
      return std::nullopt;
    }
    v.push_back(*n);
  }
  // The last field of the periodic forms is the period; every other field is in millivolts.
  const bool periodic = kind == "sine" || kind == "square" || kind == "ramp";
  for (size_t i = 0; i < v.size(); ++i) {
    if (periodic && i + 1 == v.size()) {
      if (v[i] < shortestPeriod || v[i] > longestPeriod) {
        error = "the period in waveform '" + std::string(text) + "' must be 0.001 to 1e9 seconds";
        return std::nullopt;
      }
    } else if (std::fabs(v[i]) > largestMillivolts) {
      error = "millivolts in waveform '" + std::string(text) + "' must lie within -1e6 to 1e6";
      return std::nullopt;
    }
  }
  if (kind == "dc") return Waveform::dc(v[0]);
  if (kind == "sine") return Waveform::sine(v[0], v[1]);
  if (kind == "square") return Waveform::square(v[0], v[1]);
  if (kind == "ramp") return Waveform::ramp(v[0], v[1], v[2]);
  // Only noise is left at this point. The amplitude of a sine or square may be negative, an rms
  // may not.
  if (v[0] < 0) {
    error = "the rms in waveform '" + std::string(text) + "' must not be negative";
    return std::nullopt;
  }
  return Waveform::noise(v[0]);
}

// Starts from a fresh result, so none of the options read before the fault reach the caller.
SimCommandLine fault(std::string message) {
  SimCommandLine result;
  result.action = SimCommandLine::Action::error;
  result.message = std::move(message);
  return result;
}

}  // namespace

// Writes a waveform in the form that parseWaveform reads. The column of a file is always written,
// even the default one: the file "a:2" with column 1 gives "file:a:2:1", which reads back
// correctly, whereas "file:a:2" would mean column 2 of "a".
std::string waveformText(const Waveform& w) {
  switch (w.kind) {
    case Waveform::Kind::dc: return "dc:" + numberText(w.level);
    case Waveform::Kind::sine: return "sine:" + numberText(w.level) + ":" + numberText(w.periodSeconds);
    case Waveform::Kind::square: return "square:" + numberText(w.level) + ":" + numberText(w.periodSeconds);
    case Waveform::Kind::ramp:
      return "ramp:" + numberText(w.level) + ":" + numberText(w.to) + ":" + numberText(w.periodSeconds);
    case Waveform::Kind::noise: return "noise:" + numberText(w.level);
    case Waveform::Kind::file: return "file:" + w.file + ":" + std::to_string(w.column);
  }
  // Reached only by a value outside the enumeration. The switch has no default, so a compiler can
  // warn when a kind is added without its text.
  return {};
}

SimCommandLine parseSimOptions(const std::vector<std::string>& arguments) {
  // These names are indexes into own[] and must keep its order. noWindow and backup stay last,
  // because every own option from noWindow on is handed to applyRunOption.
  enum Option : size_t { channel, zero, mains, conversionMs, absent, stuck, trace, help, version, noWindow, backup };
  using Value = OptionSpec::Value;
  static constexpr OptionSpec own[] = {
      {"channel", 0, Value::required},
      {"zero", 0, Value::required},
      {"mains", 0, Value::required},
      {"conversion-ms", 0, Value::required},
      {"absent", 0, Value::none},
      {"stuck", 0, Value::none},
      {"trace", 0, Value::required},
      {"help", 'h', Value::none},
      {"version", 'V', Value::none},
      noWindowSpec,
      backupSpec,
  };
  // The export options come after the own ones, so an option's index tells whose it is.
  const std::vector<OptionSpec> specs = withExportOptions(own);
  SimCommandLine result;
  SimOptions& options = result.options;
  for (const CommandLineItem& item : readCommandLine(specs, arguments)) {
    if (item.kind == CommandLineItem::Kind::error) return fault(item.text);
    if (item.kind == CommandLineItem::Kind::operand) return fault("unexpected argument '" + item.text + "'");
    // A missing value and an empty one look the same in text. applyRunOption is therefore given
    // item.value itself, since --backup without a value has a meaning of its own.
    const std::string text = item.value.value_or("");
    // With 11 own options, index 11 is export option 0. This test has to come before the one for
    // noWindow, which such an index would pass too.
    if (item.option >= std::size(own)) {
      if (std::string error = readExportOption(item.option - std::size(own), text, options.exports); !error.empty())
        return fault(std::move(error));
      continue;
    }
    if (item.option >= noWindow) {
      if (std::string error = applyRunOption(specs[item.option], item.value, options.run); !error.empty())
        return fault(error);
      continue;
    }
    switch (item.option) {
      case help:
      // Returns at once: a bad value after --help goes unreported, while one before it is reported
      // instead of the help.
      case version:
        result.action = item.option == help ? SimCommandLine::Action::help : SimCommandLine::Action::version;
        return result;
      case absent: options.board.absent = true; break;
      case stuck: options.board.stuck = true; break;
      case channel: {
        // The first '=' ends the number, so a file name after it may hold others. Without any,
        // equals is npos, the whole text is tried as the number, and the test below refuses it
        // before equals + 1 is used.
        size_t equals = text.find('=');
        std::optional<long> number = parseInteger(std::string_view(text).substr(0, equals));
        if (equals == std::string::npos || !number || *number < 1 || *number > 4)
          return fault("--channel takes N=WAVE with N from 1 to 4, not '" + text + "'");
        std::string error;
        std::optional<Waveform> wave = parseWaveform(std::string_view(text).substr(equals + 1), *number, error);
        if (!wave) return fault("--channel " + text + ": " + error);
        // Inputs count from 1 and the array from 0: "2=dc:100" sets channels[1]. A channel given
        // twice keeps the last waveform.
        options.board.channels[static_cast<size_t>(*number - 1)] = *wave;
        break;
      }
      case zero: {
        std::optional<long> counts = parseInteger(text);
        if (!counts || *counts < -65536 || *counts > 65535)
          return fault("--zero takes counts from -65536 to 65535, not '" + text + "'");
        // The range check above makes the narrowing lossless.
        options.board.zeroCounts = static_cast<int32_t>(*counts);
        break;
      }
      case mains:
        if (text != "50" && text != "60") return fault("--mains takes 50 or 60, not '" + text + "'");
        options.board.mains50Hz = text == "50";
        break;
      case conversionMs: {
        std::optional<double> ms = parseNumber(text);
        if (!ms || *ms < 0 || *ms > longestConversionMs)
          return fault("--conversion-ms takes milliseconds from 0 to 60000, not '" + text + "'");
        // 1.5 ms becomes 1500000 ns, and a fraction of a nanosecond is dropped. The largest value
        // allowed, 60000 ms, is 6e10 ns and fits easily.
        options.board.conversionTime =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double, std::milli>(*ms));
        break;
      }
      case trace:
        if (text.empty()) return fault("--trace needs a file name");
        options.traceFile = text;
        break;
    }
  }
  return result;
}

std::string simBoardSummary(const SimOptions& options) {
  const SimulatedBoardSettings& b = options.board;
  std::string line = "simulated board, no port:";
  for (size_t i = 0; i < b.channels.size(); ++i)
    line += " " + std::to_string(i + 1) + "=" + waveformText(b.channels[i]);
  // The stored nanoseconds are turned back into milliseconds as a double, so 1500000 ns shows as
  // "1.5 ms" and not as a whole number.
  line += ", zero " + std::to_string(b.zeroCounts) + ", mains " + (b.mains50Hz ? "50" : "60") + " Hz, conversion " +
          numberText(std::chrono::duration<double, std::milli>(b.conversionTime).count()) + " ms";
  if (b.absent) line += ", absent (every status line rests high)";
  if (b.stuck) line += ", stuck (no conversion finishes)";
  if (!options.traceFile.empty()) line += ", trace to " + options.traceFile;
  return line;
}

// simHelp begins with this text, so a new option needs its place here as well as its description
// there.
std::string simUsage() {
  return "usage: veltor-sim [--channel N=WAVE]... [--zero COUNTS] [--mains 50|60] [--conversion-ms MS]\n"
         "                  [--absent] [--stuck] [--trace FILE]\n"
         "                  [--no-window] [--backup[=CONTROL]] " +
         exportUsage("                  ") +
         "\n"
         "       veltor-sim -h | --help | -V | --version\n";
}

std::string simHelp() {
  const std::array<Waveform, 4> defaults = defaultWaveforms();
  std::string defaultsText;
  for (size_t i = 0; i < defaults.size(); ++i)
    defaultsText += (i ? " " : "") + std::to_string(i + 1) + "=" + waveformText(defaults[i]);
  // The descriptions typed out below start at column 22, the column to which runOptionsHelp pads
  // its own; a change to one needs the same change to the other.
  return simUsage() +
         "\n"
         "The VELTOR data logger, run on a simulated board. The logger asks its questions on the\n"
         "terminal and shows its chart as usual; these options set up the board, and the run as\n"
         "veltor's do. A long option may be shortened while it stays unambiguous (--conv 0), its\n"
         "value may follow after '=' or as the next argument, and -- ends the options.\n"
         "\n"
         "  --channel N=WAVE    the signal on input N (1 to 4), in millivolts; WAVE is one of\n"
         "                        dc:MV                         a steady level\n"
         "                        sine:AMPLITUDE_MV:PERIOD_S    a sine wave\n"
         "                        square:AMPLITUDE_MV:PERIOD_S  +AMPLITUDE, then -AMPLITUDE, half a period each\n"
         "                        ramp:FROM_MV:TO_MV:PERIOD_S   FROM to TO over one period, then jumps back to FROM\n"
         "                        noise:RMS_MV                  Gaussian noise, the same on every run\n"
         "                        file:FILE[:COLUMN]            the values of column COLUMN (default N) of a\n"
         "                                                      data file, the next record at each set, looping\n"
         "                      defaults: " +
         defaultsText +
         "\n"
         "  --zero COUNTS       what a reference conversion yields, -65536 to 65535 (default 0);\n"
         "                      an input conversion yields 64 counts per millivolt plus this\n"
         "  --mains 50|60       the board's mains jumper (default 50)\n"
         "  --conversion-ms MS  how long a conversion takes, 0 allowed (default 1); above 2000 the\n"
         "                      logger gives up on it as on a board that does not respond\n"
         "  --absent            no board on the cable: every status line rests high\n"
         "  --stuck             the board never signals a finished conversion; the logger gives up\n"
         "                      after 2 seconds\n"
         "  --trace FILE        write a VCD trace of every port line to FILE (for PulseView, GTKWave\n"
         "                      or sigrok-cli). It grows by about 14 kB per set of four channels,\n"
         "                      some 1.2 GB a day at a 1 second interval: a days-long trace is large\n" +
         runOptionsHelp("  ") + exportHelp() +
         "  -h, --help          show this text\n"
         "  -V, --version       show the version\n";
}

}  // namespace veltor
