#include "app/CommandLine.h"

#include <getopt.h>

#include <cstring>
#include <string_view>

namespace veltor {

namespace {

// getopt_long reports a long option by this value plus its index, so that a long option without
// a short name and a short option never share a value.
constexpr int longValue = 256;

CommandLineItem error(std::string text) {
  CommandLineItem item;
  item.kind = CommandLineItem::Kind::error;
  item.text = std::move(text);
  return item;
}

// The long options whose names begin with what was typed (before any '=').
std::vector<std::string> candidates(std::span<const OptionSpec> specs, std::string_view typed) {
  typed.remove_prefix(2);
  typed = typed.substr(0, typed.find('='));
  std::vector<std::string> found;
  for (const OptionSpec& spec : specs)
    if (std::string_view(spec.name).starts_with(typed)) found.push_back(optionName(spec));
  return found;
}

}  // namespace

std::string optionName(const OptionSpec& spec) { return std::string("--") + spec.name; }

std::vector<CommandLineItem> readCommandLine(std::span<const OptionSpec> specs,
                                             const std::vector<std::string>& arguments) {
  // '-': operands come back in their place instead of being moved to the end; ':': a missing
  // value is told apart from an unknown option. Messages are ours (opterr off).
  std::string shortOptions = "-:";
  std::vector<option> longOptions;
  for (size_t i = 0; i < specs.size(); ++i) {
    const OptionSpec& spec = specs[i];
    const int hasArg = spec.value == OptionSpec::Value::none       ? no_argument
                       : spec.value == OptionSpec::Value::required ? required_argument
                                                                   : optional_argument;
    longOptions.push_back({spec.name, hasArg, nullptr, longValue + static_cast<int>(i)});
    if (spec.shortName != 0) {
      shortOptions += spec.shortName;
      if (spec.value == OptionSpec::Value::required) shortOptions += ':';
      if (spec.value == OptionSpec::Value::optional) shortOptions += "::";
    }
  }
  longOptions.push_back({nullptr, 0, nullptr, 0});
  auto specOf = [&](int value) -> const OptionSpec* {
    if (value >= longValue && value < longValue + static_cast<int>(specs.size()))
      return &specs[static_cast<size_t>(value - longValue)];
    for (const OptionSpec& spec : specs)
      if (spec.shortName != 0 && spec.shortName == value) return &spec;
    return nullptr;
  };

  // getopt wants a writable argv with the program name first; NUL bytes end an argument there.
  std::vector<std::string> storage;
  storage.reserve(arguments.size() + 1);
  storage.emplace_back("veltor");
  storage.insert(storage.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(storage.size());

  std::vector<CommandLineItem> items;
  optind = 0;  // start afresh (glibc), whatever an earlier reading left
  opterr = 0;
  for (;;) {
    const int c = getopt_long(argc, argv.data(), shortOptions.c_str(), longOptions.data(), nullptr);
    if (c == -1) break;
    if (c == 1) {
      CommandLineItem item;
      item.kind = CommandLineItem::Kind::operand;
      item.text = optarg;
      items.push_back(std::move(item));
      continue;
    }
    if (c == ':') {
      const OptionSpec* spec = specOf(optopt);
      items.push_back(error((spec ? optionName(*spec) : std::string("an option")) + " needs a value"));
      return items;
    }
    if (c == '?') {
      if (const OptionSpec* spec = specOf(optopt)) {
        items.push_back(error(optionName(*spec) + " takes no value"));
      } else if (optopt != 0) {
        items.push_back(error("unknown option '-" + std::string(1, static_cast<char>(optopt)) + "'"));
      } else {
        // A long option that is unknown or ambiguous; getopt has stepped past it.
        const std::string typed = argv[static_cast<size_t>(optind - 1)];
        const std::vector<std::string> found = candidates(specs, typed);
        const std::string shown = typed.substr(0, typed.find('='));
        if (found.size() > 1) {
          std::string list;
          for (size_t i = 0; i < found.size(); ++i)
            list += (i == 0 ? "" : i + 1 == found.size() ? " or " : ", ") + found[i];
          items.push_back(error("option '" + shown + "' is ambiguous: " + list));
        } else {
          items.push_back(error("unknown option '" + shown + "'"));
        }
      }
      return items;
    }
    const OptionSpec* spec = specOf(c);
    if (spec == nullptr) {
      items.push_back(error("unknown option"));
      return items;
    }
    CommandLineItem item;
    item.option = static_cast<size_t>(spec - specs.data());
    if (optarg != nullptr) {
      item.value = optarg;
    } else if (spec->value == OptionSpec::Value::optional && optind < argc &&
               argv[static_cast<size_t>(optind)][0] != '-') {
      item.value = argv[static_cast<size_t>(optind++)];
    }
    items.push_back(std::move(item));
  }
  for (int i = optind; i < argc; ++i) {
    CommandLineItem item;
    item.kind = CommandLineItem::Kind::operand;
    item.text = argv[static_cast<size_t>(i)];
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace veltor
