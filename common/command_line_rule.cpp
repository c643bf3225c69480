/*
 * Turns an argument list into one command line in a single left-to-right pass, where the form of
 * an argument depends on whether the one before it was a value switch. Both line builders share
 * that pass; the one given all the arguments writes the program's path first. They reserve room
 * from the arguments' sizes and append each piece straight into the result.
 */
#include "common/command_line_rule.h"

#include <algorithm>

#include "platform/ascii.h"

namespace {

constexpr char kQuote = '"';

// '/' or '-' followed by one or more ASCII letters and nothing else.
bool IsSwitchWord(std::string_view argument) {
  // The length test comes first: it keeps the index valid for an empty argument and rejects a lone
  // slash, for which all_of would be true over no letters.
  return argument.size() >= 2 && (argument[0] == '/' || argument[0] == '-') &&
         std::all_of(argument.begin() + 1, argument.end(), plat::IsAsciiLetter<char>);
}

bool IsValueSwitch(std::string_view argument) {
  return std::any_of(kValueSwitches.begin(), kValueSwitches.end(), [&](std::string_view name) {
    return plat::EqualsIgnoreAsciiCase(argument, name);
  });
}

bool IsQuoted(std::string_view argument) {
  return argument.size() >= 2 && argument.front() == kQuote && argument.back() == kQuote;
}

bool HoldsAQuote(std::string_view text) {
  return text.find(kQuote) != std::string_view::npos;
}

// The value as the line carries it; see CommandLineParameters for the pre-quoted result
// path and the refusals.
std::string_view CarriedValue(std::string_view valueSwitch, std::string_view value) {
  constexpr std::string_view kNoPath = "";
  constexpr std::string_view kNoCodePageHoldsIt = "\xFF";
  if (!HoldsAQuote(value)) return value;
  if (!plat::EqualsIgnoreAsciiCase(valueSwitch, kResultPathSwitch)) return kNoCodePageHoldsIt;
  // A value holding a quote has at least one character, so position 1 is valid. A lone quote gives
  // an empty middle and fails IsQuoted, so it ends as no path.
  const std::string_view between = value.substr(1, value.size() >= 2 ? value.size() - 2 : 0);
  return IsQuoted(value) && !HoldsAQuote(between) ? between : kNoPath;
}

void AppendQuoted(std::string& line, std::string_view text) {
  line += kQuote;
  line += text;
  line += kQuote;
}

// Room for every argument, quoted, with its blank: never less than the line needs.
std::size_t RoomFor(std::span<const std::string_view> arguments) {
  std::size_t size = 0;
  // The 3 covers two quotes and a blank: /NAME and x reserve 8 + 4 = 12 bytes for the 9 of /NAME
  // "x".
  for (std::string_view argument : arguments) size += argument.size() + 3;
  return size;
}

void AppendParameters(std::string& line, std::span<const std::string_view> arguments) {
  // For example /NAME, /USER, /GETLIST become /NAME "/USER" /GETLIST: /USER is taken as the value,
  // which clears the flag for the next argument.
  bool valueExpected = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (i > 0) line += ' ';
    if (valueExpected) {
      AppendQuoted(line, CarriedValue(arguments[i - 1], argument));  // never longer
    } else if (IsQuoted(argument) || IsSwitchWord(argument)) {
      line += argument;
    } else {
      AppendQuoted(line, argument);
    }
    // A value switch that is itself a value does not make the next argument one.
    valueExpected = !valueExpected && IsValueSwitch(argument);
  }
}

void AppendProgramPath(std::string& line, std::string_view path) {
  line += kQuote;
  std::copy_if(path.begin(), path.end(), std::back_inserter(line),
               [](char ch) { return ch != kQuote; });
  line += kQuote;
}

}  // namespace

std::string QuotedProgramPath(std::string_view path) {
  std::string quoted;
  AppendProgramPath(quoted, path);
  return quoted;
}

std::string CommandLineParameters(std::span<const std::string_view> arguments) {
  std::string line;
  line.reserve(RoomFor(arguments));
  AppendParameters(line, arguments);
  return line;
}

std::string CommandLineFromArguments(std::span<const std::string_view> arguments) {
  std::string line;
  if (arguments.empty()) return line;
  line.reserve(RoomFor(arguments));
  AppendProgramPath(line, arguments.front());
  if (arguments.size() > 1) {
    line += ' ';
    // The program's path is left out here, so it is never taken for a value switch.
    AppendParameters(line, arguments.subspan(1));
  }
  return line;
}
