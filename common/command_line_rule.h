// The program's value switches, which the switch grammar (switches.cpp) shields, and the
// rule by which the POSIX program rebuilds its command line from its arguments, so that
// it reads the line a Windows starter would have written. Bytes in, bytes out, and no
// other part of the program: the Windows tests compile this file alone to start the
// Windows build with the line the POSIX build reads.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

// The switches that take a double-quoted value. Only these values are shielded from
// the switch search, and on POSIX the argument after one of them is always a value.
inline constexpr std::string_view kResultPathSwitch = "/INIFILE";
inline constexpr std::array<std::string_view, 4> kValueSwitches = {kResultPathSwitch, "/NAME",
                                                                   "/USER", "/PASS"};

// The program's own path as the rebuilt line begins: in double quotes, with every
// double quote inside it dropped (the program's path for any other use comes from the
// system, never from this text).
std::string QuotedProgramPath(std::string_view path);

// The arguments after the program's own, joined by single blanks. An argument right
// after a value switch (an argument of its own, in any case of A to Z) is a value and is
// put in double quotes. A result path wholly in double quotes, one at each end and none
// between (as a host that writes a Windows command line passes it), is the path between
// them: it has one reading. Any other value holding a double quote cannot be carried
// (the quote would end it, and the rest would name another file or entry or be read as
// switches): it is refused, the result path as if none were given (an empty value), any
// other value (a name, a user name, a password, quoted whole or not: a credential is
// never silently changed) as one the ANSI code page cannot hold (the byte 0xFF, which
// is not UTF-8). Any
// other argument is left bare when it is a switch word ('/' or '-' followed by ASCII
// letters only) or already begins and ends with a double quote, and is put in double
// quotes otherwise.
std::string CommandLineParameters(std::span<const std::string_view> arguments);

// The whole line from all the arguments, the program's own first: QuotedProgramPath of
// it, then a blank and CommandLineParameters of the rest when there are any; empty for
// no arguments. Built in one buffer sized once: the line may hold a password, and a
// grown or intermediate buffer would be given back unwiped.
std::string CommandLineFromArguments(std::span<const std::string_view> arguments);
