/*
 * Converts profile names through a Face and gives nothing when the result is over RAS_MaxEntryName
 * bytes, so a long name is refused, never cut.
 */
#include "nmras/face.h"

#include "ras/rasapi.h"

namespace nmras {

std::optional<std::string> ListedName(const Face& face, std::string_view utf8Name) {
  std::string ansi = face.ToAnsi(utf8Name);
  if (ansi.size() > RAS_MaxEntryName) return {};
  return ansi;
}

std::optional<std::string> DialableName(const Face& face, std::string_view utf8Name) {
  std::string ansi;
  if (!face.TryToAnsi(utf8Name, ansi)) return {};
  if (ansi.size() > RAS_MaxEntryName) return {};
  return ansi;
}

}  // namespace nmras
