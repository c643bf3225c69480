// What a front end of the library gives the NetworkManager core, which speaks UTF-8 (the
// encoding of NetworkManager's names) and knows no code page: the conversions between
// UTF-8 and the ANSI code page of the program that loaded it, and how a dial that
// reports to a notifier runs. One front end per way the program loads the library: the
// POSIX librasapi32.so, and the Wine module rasapi32.dll.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nmras {

struct DialOrder;

class Face {
 public:
  virtual ~Face() = default;

  // UTF-8 to the ANSI code page; a character the code page lacks becomes '?'.
  virtual std::string ToAnsi(std::string_view utf8) const = 0;
  // The same into `ansi`; false when the code page cannot hold the text exactly.
  virtual bool TryToAnsi(std::string_view utf8, std::string& ansi) const = 0;
  // The ANSI code page to UTF-8.
  virtual std::string ToUtf8(std::string_view ansi) const = 0;
  // Starts a dial that reports every state through its notifier, on a thread the
  // notifier may be called from; false when none could be started.
  virtual bool StartDial(const DialOrder& order) const = 0;
};

// The front end of this build of the library; each one defines it.
const Face& ProcessFace();

// A profile's name (UTF-8) as an entry name in the ANSI code page; a character the code
// page lacks becomes '?'. Nothing when it would not fit a record's name field.
std::optional<std::string> ListedName(const Face& face, std::string_view utf8Name);
// The same, but only when the code page holds every character: only such a name can be
// asked for by name, so a '?' never stands for some other profile.
std::optional<std::string> DialableName(const Face& face, std::string_view utf8Name);

}  // namespace nmras
