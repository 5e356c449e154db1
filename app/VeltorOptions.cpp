/*
 * Turns veltor's arguments into a VeltorCommandLine and builds the usage and help texts. The
 * parser joins its own options with the export options in one table, so the index of an item read
 * back tells which group handles it. The first error, --help or --version returns at once, while
 * the other options add to the result until the arguments run out. If none of these nor --check
 * turns up, the action stays at run.
 */
#include "app/VeltorOptions.h"

#include "app/CommandLine.h"

namespace veltor {

VeltorCommandLine parseVeltorOptions(const std::vector<std::string>& arguments) {
  // The enumerators are indexes into `own`, so both lists must keep the same order, with noWindow
  // and backup last: the test for run options below takes every own option from noWindow on.
  enum Option : size_t { help, version, check, noWindow, backup };
  static constexpr OptionSpec own[] = {
      {"help", 'h', OptionSpec::Value::none},
      {"version", 'V', OptionSpec::Value::none},
      {"check", 0, OptionSpec::Value::optional},
      noWindowSpec,
      backupSpec,
  };
  const std::vector<OptionSpec> specs = withExportOptions(own);
  VeltorCommandLine result;
  for (const CommandLineItem& item : readCommandLine(specs, arguments)) {
    if (item.kind != CommandLineItem::Kind::option) {
      result.action = VeltorCommandLine::Action::error;
      result.message =
          item.kind == CommandLineItem::Kind::error ? item.text : "unexpected argument '" + item.text + "'";
      return result;
    }
    // The own options hold indexes 0 to 4, so index 5 becomes 0 for readExportOption. This test
    // has to come before the one for noWindow, which the export indexes would pass too.
    if (item.option >= std::size(own)) {
      result.message = readExportOption(item.option - std::size(own), item.value.value_or(""), result.exports);
      if (!result.message.empty()) {
        result.action = VeltorCommandLine::Action::error;
        return result;
      }
      continue;
    }
    if (item.option >= noWindow) {
      if (std::string error = applyRunOption(specs[item.option], item.value, result.run); !error.empty()) {
        result.action = VeltorCommandLine::Action::error;
        result.message = error;
        return result;
      }
      continue;
    }
    if (item.option == check) {
      if (item.value && *item.value != "1" && *item.value != "2") {
        result.action = VeltorCommandLine::Action::error;
        result.message = "--check takes 1 (LPT1) or 2 (LPT2), not '" + *item.value + "'";
        return result;
      }
      result.action = VeltorCommandLine::Action::check;
      // A bare --check carries no value, which compares unequal to "2" and so gives 1. When
      // --check is repeated the last one decides.
      result.lpt = item.value == "2" ? 2 : 1;
      continue;  // an argument after it is refused as any other
    }
    result.action = item.option == help ? VeltorCommandLine::Action::help : VeltorCommandLine::Action::version;
    return result;
  }
  return result;
}

std::string veltorUsage() {
  // The indent of fourteen spaces is as wide as "usage: veltor ".
  return "usage: veltor [--no-window] [--backup[=CONTROL]] " + exportUsage("              ") +
         "\n"
         "                            (the logger asks its questions on the terminal)\n"
         "       veltor --check [1|2]  (checks the set-up for LPT1 or LPT2, without a run)\n"
         "       veltor -h | --help | -V | --version\n";
}

std::string veltorHelp() {
  return veltorUsage() +
         "\n"
         "The VELTOR data logger, on the board at this machine's parallel port (LPT1 or LPT2).\n"
         "It asks for the port, the interval, the channels and the data file on the terminal,\n"
         "then shows a sweeping chart in a window and writes every set of samples to the file.\n"
         "F1 ends the run, F2 restarts the chart. veltor-sim runs it on a simulated board.\n"
         "The readings can go to monitoring as well: a metrics file for Prometheus.\n"
         "\n"
         "      --check [1|2]   check the set-up for LPT1 (the default) or LPT2 step by step:\n"
         "                      kernel modules, device, permissions, claim, status lines and\n"
         "                      one conversion; status 0 when the board answered, 3 when it\n"
         "                      did not, 2 when the port cannot be had\n" +
         runOptionsHelp("      ") + exportHelp() +
         "  -h, --help          show this text\n"
         "  -V, --version       show the version\n";
}

}  // namespace veltor
