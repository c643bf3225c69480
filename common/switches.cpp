// mytool: the command-line switch grammar, HasSwitch and ExtractSwitchValue.
#include <algorithm>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/command_line_rule.h"
#include "common/mytool.h"
#include "platform/ascii.h"
#include "platform/files.h"

namespace {

constexpr char16_t kQuote = u'"';
constexpr char16_t kSlash = u'/';
constexpr char16_t kDash = u'-';

bool IsBlank(char16_t ch) {
  return ch <= u' ';
}

// Whether the name stands at `pos`, A to Z folded; the name is UTF-16 or, for the value
// switches, ASCII.
template <typename Name>
bool NameAt(std::u16string_view line, std::size_t pos, Name name) {
  if (pos > line.size() || line.size() - pos < name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto ch = static_cast<char16_t>(
        static_cast<std::make_unsigned_t<typename Name::value_type>>(name[i]));
    if (!plat::SameIgnoreAsciiCase(line[pos + i], ch)) return false;
  }
  return true;
}

// How many characters at the start of the line are the program's own path: a quoted
// first token; else the path the platform reports, when the line begins with it
// followed by a blank or the end (an unquoted path may hold blanks); else an unquoted
// first token up to the first blank, unless it begins with '/' or '-': then the line
// holds parameters only (CreateProcessW with an application name) and it is a switch.
std::size_t ProgramPathLength(std::u16string_view line, std::u16string_view programPath) {
  if (line.empty()) return 0;
  if (line[0] == kQuote) {
    const std::size_t close = line.find(kQuote, 1);
    return close == std::u16string_view::npos ? line.size() : close + 1;
  }
  const std::size_t length = programPath.size();
  if (length > 0 && line.size() >= length &&
      plat::SameFileName(line.substr(0, length), programPath) &&
      (line.size() == length || IsBlank(line[length]))) {
    return length;
  }
  if (line[0] == kSlash || line[0] == kDash) return 0;
  std::size_t end = 0;
  while (end < line.size() && !IsBlank(line[end])) ++end;
  return end;
}

// The place and length of the first value switch's name at or after `from`.
std::optional<std::pair<std::size_t, std::size_t>> NextValueSwitch(std::u16string_view line,
                                                                   std::size_t from) {
  for (std::size_t pos = from; pos < line.size(); ++pos) {
    for (std::string_view name : kValueSwitches) {
      if (NameAt(line, pos, name)) return std::pair{pos, name.size()};
    }
  }
  return std::nullopt;
}

// Which characters a switch search may look at. Shielded are the program's own path,
// the values of the value switches, found as ExtractSwitchValue finds them (from each
// such name, scanning left to right, the next double-quoted text, quotes included), and
// every double quote: a quote is never switch text. Otherwise a password or an entry
// name holding "/GETLIST " or "-HANGUP " would be taken for a command and cut apart. A
// quote that belongs to no value shields nothing else, so a password holding a quote
// ends its value early but hides nothing after it.
std::vector<bool> SearchableCharacters(std::u16string_view line, std::u16string_view programPath) {
  std::vector<bool> searchable(line.size(), true);
  const std::size_t pathLength = ProgramPathLength(line, programPath);
  std::fill(searchable.begin(), searchable.begin() + pathLength, false);
  for (std::size_t i = pathLength; i < line.size(); ++i) {
    if (line[i] == kQuote) searchable[i] = false;
  }
  for (std::size_t from = pathLength; auto valueSwitch = NextValueSwitch(line, from);) {
    const std::size_t open = line.find(kQuote, valueSwitch->first + valueSwitch->second);
    if (open == std::u16string_view::npos) break;
    const std::size_t close = line.find(kQuote, open + 1);
    if (close == std::u16string_view::npos) break;
    std::fill(searchable.begin() + open, searchable.begin() + close + 1, false);
    from = close + 1;
  }
  return searchable;
}

// Whether the text `form` ends at `end` with every character open to the search.
bool FormEndsAt(std::u16string_view line, const std::vector<bool>& searchable, std::size_t end,
                std::u16string_view form) {
  if (end < form.size()) return false;
  const std::size_t pos = end - form.size();
  return NameAt(line, pos, form) &&
         std::all_of(searchable.begin() + pos, searchable.begin() + end, [](bool b) { return b; });
}

// Cuts every inner form, also those that a cut joins from the text around it ("-/x x "
// loses "/x " and leaves "-x "). Kept characters are moved down in place; whenever the
// kept text ends with a form, the form is dropped again, so a joined form is found as
// soon as it exists and the line is read once. Forms of a name without blanks cannot
// overlap, so the outcome is that of cutting the first form found from the start, again
// and again.
bool CutInnerForms(std::u16string& line, std::vector<bool>& searchable,
                   std::u16string_view dashForm, std::u16string_view slashForm) {
  bool found = false;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < line.size(); ++i, ++kept) {
    line[kept] = line[i];
    searchable[kept] = searchable[i];
    for (std::u16string_view form : {dashForm, slashForm}) {
      if (FormEndsAt(line, searchable, kept + 1, form)) {
        kept -= form.size();
        found = true;
        break;
      }
    }
  }
  line.resize(kept);
  searchable.resize(kept);
  return found;
}

// Cuts the end form (" /name") once when the line ends with it. The start of the line
// stands for the blank: a line of parameters only that has lost its result path is the
// command alone ("/GETLIST"), with nothing before it.
bool CutEndForm(std::u16string& line, std::vector<bool>& searchable, std::u16string_view form) {
  const std::u16string_view alone = form.substr(1);
  std::size_t cut = 0;
  if (FormEndsAt(line, searchable, line.size(), form)) {
    cut = form.size();
  } else if (line.size() == alone.size() && FormEndsAt(line, searchable, line.size(), alone)) {
    cut = alone.size();
  } else {
    return false;
  }
  line.resize(line.size() - cut);
  searchable.resize(line.size());
  return true;
}

// The first place where the name stands open to the search, or npos.
std::size_t FindSearchable(std::u16string_view line, const std::vector<bool>& searchable,
                           std::u16string_view name) {
  if (name.empty()) return std::u16string_view::npos;
  for (std::size_t end = name.size(); end <= line.size(); ++end) {
    if (FormEndsAt(line, searchable, end, name)) return end - name.size();
  }
  return std::u16string_view::npos;
}

void TrimBlanks(std::u16string& text) {
  std::size_t end = text.size();
  while (end > 0 && IsBlank(text[end - 1])) --end;
  text.resize(end);
  std::size_t start = 0;
  while (start < text.size() && IsBlank(text[start])) ++start;
  text.erase(0, start);
}

}  // namespace

bool HasSwitch(std::u16string& commandLine, std::u16string_view name,
               std::u16string_view programPath) {
  if (name.starts_with(kSlash)) name.remove_prefix(1);
  if (name.starts_with(kDash)) name.remove_prefix(1);
  const std::u16string bare(name);
  // What is shielded is decided on the line as it was given: cuts take out searchable
  // characters only, and the shield of each kept character moves with it.
  std::vector<bool> searchable = SearchableCharacters(commandLine, programPath);
  bool found = CutInnerForms(commandLine, searchable, kDash + bare + u' ', kSlash + bare + u' ');
  found = CutEndForm(commandLine, searchable, u" /" + bare) || found;
  found = CutEndForm(commandLine, searchable, u" -" + bare) || found;
  return found;
}

void ExtractSwitchValue(std::u16string& commandLine, std::u16string_view name,
                        std::u16string& value, std::u16string_view programPath) {
  value.clear();
  const std::size_t at =
      FindSearchable(commandLine, SearchableCharacters(commandLine, programPath), name);
  if (at == std::u16string::npos) return;
  // Text between the name and the opening quote is passed over and stays.
  const std::size_t open = commandLine.find(kQuote, at + name.size());
  if (open == std::u16string::npos) return;
  const std::size_t close = commandLine.find(kQuote, open + 1);
  if (close == std::u16string::npos) return;
  value.assign(commandLine, open + 1, close - open - 1);
  // Cut in place: a working copy would hold the line, a password among it, unwiped.
  commandLine.erase(open, close - open + 1);
  commandLine.erase(at, name.size());
  TrimBlanks(commandLine);
}
