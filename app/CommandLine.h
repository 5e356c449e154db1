#pragma once
// Reading a command line the way Linux tools do (getopt_long): -h and --help, --opt=value and
// --opt value, unambiguous abbreviations of the long names, `--` to end the options.
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace veltor {

struct OptionSpec {
  enum class Value { none, required, optional };
  const char* name;  // the long name, without "--"
  char shortName;    // 0 for none
  Value value = Value::none;
};

// One element of a command line, in the order given.
struct CommandLineItem {
  enum class Kind { option, operand, error };
  Kind kind = Kind::option;
  size_t option = 0;                 // for option: the index into the specs
  std::optional<std::string> value;  // for option: its value, if it has one
  std::string text;                  // for operand: the argument; for error: what is wrong
};

// `arguments` leaves out the program name. The items come in the order of the arguments; the
// last is an error when one was found, and nothing after it is read. An optional value is taken
// after '=' or, when the next argument does not start with '-', as the next argument.
std::vector<CommandLineItem> readCommandLine(std::span<const OptionSpec> specs,
                                             const std::vector<std::string>& arguments);

// "--name" of a spec, for messages.
std::string optionName(const OptionSpec& spec);

}  // namespace veltor
