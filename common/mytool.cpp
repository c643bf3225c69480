// mytool: command-line switches, file helpers, credential scrambling, text replacement
// and the writing of result files.
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "common/mytool.h"
#include "platform/files.h"
#include "platform/process.h"

plat::TCriticalSection* FileWriteLock = nullptr;

namespace {

std::unique_ptr<plat::TCriticalSection> fileWriteLockOwner;

// --- Switch grammar ---

constexpr char16_t kQuote = u'"';
constexpr char16_t kSlash = u'/';
constexpr char16_t kDash = u'-';

bool IsBlank(char16_t ch) {
  return ch <= u' ';
}

// Switch names compare without regard to case for A to Z only.
char16_t FoldAsciiLetter(char16_t ch) {
  return ch >= u'A' && ch <= u'Z' ? ch + (u'a' - u'A') : ch;
}

bool SameFolded(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAsciiLetter(a[i]) != FoldAsciiLetter(b[i])) return false;
  }
  return true;
}

// Which characters a switch search may look at. Shielded are the program's own path
// (the first token: a quoted string, or the text up to the first blank) and every
// double-quoted value, quotes included; a quote without a closing partner shields the
// rest of the line. Otherwise a value such as a password or an entry name holding
// "/GETLIST " or "-HANGUP " would be taken for a command and cut apart.
std::vector<bool> SearchableCharacters(std::u16string_view line) {
  std::vector<bool> searchable(line.size(), true);
  std::size_t i = 0;
  if (!line.empty() && line[0] == kQuote) {
    std::size_t close = line.find(kQuote, 1);
    i = close == std::u16string_view::npos ? line.size() : close + 1;
  } else {
    while (i < line.size() && !IsBlank(line[i])) ++i;
  }
  std::fill(searchable.begin(), searchable.begin() + i, false);
  while (i < line.size()) {
    if (line[i] != kQuote) {
      ++i;
      continue;
    }
    std::size_t close = line.find(kQuote, i + 1);
    std::size_t end = close == std::u16string_view::npos ? line.size() : close + 1;
    std::fill(searchable.begin() + i, searchable.begin() + end, false);
    i = end;
  }
  return searchable;
}

bool AllSearchable(const std::vector<bool>& searchable, std::size_t pos, std::size_t count) {
  return std::all_of(searchable.begin() + pos, searchable.begin() + pos + count,
                     [](bool b) { return b; });
}

// The first place where `form` occurs in searchable text, or npos.
std::size_t FindSwitchText(std::u16string_view line, std::u16string_view form) {
  if (form.empty() || form.size() > line.size()) return std::u16string_view::npos;
  std::vector<bool> searchable = SearchableCharacters(line);
  for (std::size_t pos = 0; pos + form.size() <= line.size(); ++pos) {
    if (SameFolded(line.substr(pos, form.size()), form) &&
        AllSearchable(searchable, pos, form.size())) {
      return pos;
    }
  }
  return std::u16string_view::npos;
}

// Cuts every occurrence of an inner form, searching afresh from the start each time.
bool RemoveInnerForms(std::u16string& line, std::u16string_view form) {
  bool found = false;
  for (std::size_t pos; (pos = FindSwitchText(line, form)) != std::u16string::npos;) {
    line.erase(pos, form.size());
    found = true;
  }
  return found;
}

// Cuts the end form once when the line ends with it.
bool RemoveEndForm(std::u16string& line, std::u16string_view form) {
  if (form.size() > line.size()) return false;
  std::size_t pos = line.size() - form.size();
  if (!SameFolded(std::u16string_view(line).substr(pos), form) ||
      !AllSearchable(SearchableCharacters(line), pos, form.size())) {
    return false;
  }
  line.erase(pos);
  return true;
}

std::u16string_view TrimBlanks(std::u16string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// --- Credential scrambling ---

constexpr std::uint32_t kScrambleMultiplier = 134775813u;
constexpr std::uint32_t kScrambleKeyRange = 128;
constexpr unsigned char kScrambleKeyHighBit = 0x80;

// --- Result file writing ---

// Pauses after attempts 1, 2 and 3; the attributes are cleared after the first.
constexpr std::array<std::uint32_t, 3> kRetryPausesMs = {250, 500, 250};
constexpr std::array<std::uint32_t, 3> kAttributesCleared = {plat::kAttrReadOnly, plat::kAttrHidden,
                                                             plat::kAttrSystem};

// Only a regular file is changed: a folder or anything else named as the result path
// is never written, so its attributes stay as they are.
void ClearBlockingAttributes(std::u16string_view fileName) {
  for (std::uint32_t attribute : kAttributesCleared) plat::ClearFileAttribute(fileName, attribute);
}

}  // namespace

// --- Unit lifetime ---

void InitializeMytool() {
  fileWriteLockOwner = std::make_unique<plat::TCriticalSection>();
  FileWriteLock = fileWriteLockOwner.get();
  ResetDefaultFontCaches();
}

void FinalizeMytool() {
  FileWriteLock = nullptr;
  fileWriteLockOwner.reset();
  ResetDefaultFontCaches();
}

// --- Command-line switches ---

bool HasSwitch(std::u16string& commandLine, std::u16string_view name) {
  if (name.starts_with(kSlash)) name.remove_prefix(1);
  if (name.starts_with(kDash)) name.remove_prefix(1);
  const std::u16string bare(name);
  // A cut can join the text around it into a new form ("-/x x " loses "/x " and leaves
  // "-x "), so both inner forms are cut again until neither is left: a second search
  // then finds nothing more.
  bool found = false;
  for (bool cut = true; cut; found = found || cut) {
    cut = RemoveInnerForms(commandLine, kDash + bare + u' ');
    cut = RemoveInnerForms(commandLine, kSlash + bare + u' ') || cut;
  }
  found = RemoveEndForm(commandLine, u" /" + bare) || found;
  found = RemoveEndForm(commandLine, u" -" + bare) || found;
  return found;
}

void ExtractSwitchValue(std::u16string& commandLine, std::u16string_view name,
                        std::u16string& value) {
  value.clear();
  std::size_t at = FindSwitchText(commandLine, name);
  if (at == std::u16string::npos) return;  // an empty name is never found
  std::u16string work = commandLine;
  work.erase(at, name.size());
  // Text between the name and the opening quote is passed over and stays.
  std::size_t open = work.find(kQuote, at);
  if (open == std::u16string::npos) return;
  std::size_t close = work.find(kQuote, open + 1);
  if (close == std::u16string::npos) return;
  value = work.substr(open + 1, close - open - 1);
  work.erase(open, close - open + 1);
  commandLine = TrimBlanks(work);
}

std::u16string RightText(std::u16string_view text, int count) {
  if (count <= 0) return {};
  if (static_cast<std::size_t>(count) >= text.size()) return std::u16string(text);
  return std::u16string(text.substr(text.size() - static_cast<std::size_t>(count)));
}

std::u16string BoolToDigit(bool value) {
  return value ? u"1" : u"0";
}

// The delimiter is the platform's: '\' on Windows as the host expects, '/' on POSIX
// where a backslash is an ordinary file-name character.
std::u16string AddTrailingBackslash(std::u16string_view path) {
  const char16_t delimiter = plat::PathDelimiter();
  std::u16string result(path);
  if (result.empty() || result.back() != delimiter) result += delimiter;
  return result;
}

bool FileOrMaskExists(std::u16string_view pathOrMask) {
  if (pathOrMask.empty()) return false;
  if (pathOrMask.find(u'*') == std::u16string_view::npos) return plat::FileExists(pathOrMask);
  plat::DirectorySearch search(pathOrMask);
  while (auto entry = search.Next()) {
    if (entry->name != u"." && entry->name != u".." &&
        (entry->attributes & plat::kAttrDirectory) == 0) {
      return true;
    }
  }
  return false;
}

// --- Credential scrambling ---

std::string ScrambleText(std::string_view text) {
  std::uint32_t state = kScrambleSeed;
  std::string out(text);
  for (char& byte : out) {
    state = state * kScrambleMultiplier + 1;
    auto draw = static_cast<std::uint32_t>((std::uint64_t{kScrambleKeyRange} * state) >> 32);
    byte = static_cast<char>(static_cast<unsigned char>(byte) ^ (draw | kScrambleKeyHighBit));
  }
  return out;
}

// --- Text replacement ---

namespace {

char FoldToUpper(char ch) {
  return ch >= 'a' && ch <= 'z' ? ch - ('a' - 'A') : ch;
}

bool MatchesIgnoringCase(std::string_view text, std::size_t pos, std::string_view pattern) {
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (FoldToUpper(text[pos + i]) != FoldToUpper(pattern[i])) return false;
  }
  return true;
}

// The next place at or after `from` where the pattern matches, or npos. Candidates are
// found by their first byte (both cases of a letter), so plain runs are skipped fast.
std::size_t FindIgnoringCase(std::string_view text, std::size_t from, std::string_view pattern) {
  const char upper = FoldToUpper(pattern[0]);
  const char firstBytes[] = {upper,
                             upper >= 'A' && upper <= 'Z' ? char(upper + ('a' - 'A')) : upper};
  const std::string_view candidates(firstBytes, firstBytes[0] == firstBytes[1] ? 1 : 2);
  for (std::size_t pos = from; pos + pattern.size() <= text.size(); ++pos) {
    pos = candidates.size() == 1 ? text.find(candidates[0], pos)
                                 : text.find_first_of(candidates, pos);
    if (pos == std::string_view::npos || pos + pattern.size() > text.size()) break;
    if (MatchesIgnoringCase(text, pos, pattern)) return pos;
  }
  return std::string_view::npos;
}

}  // namespace

// Matches are taken from left to right, each scan resuming behind the last match, so
// replaced text is never scanned again. The result is measured first and filled once.
std::string ReplaceTextIgnoreCase(std::string_view text, std::string_view pattern,
                                  std::string_view replacement) {
  if (pattern.empty()) return std::string(text);
  std::size_t matches = 0;
  for (std::size_t pos = 0; (pos = FindIgnoringCase(text, pos, pattern)) != std::string_view::npos;
       pos += pattern.size()) {
    ++matches;
  }
  if (matches == 0) return std::string(text);
  std::string result;
  result.reserve(text.size() - matches * pattern.size() + matches * replacement.size());
  std::size_t copied = 0;
  for (std::size_t pos = 0; (pos = FindIgnoringCase(text, pos, pattern)) != std::string_view::npos;
       pos += pattern.size()) {
    result.append(text, copied, pos - copied);
    result += replacement;
    copied = pos + pattern.size();
  }
  result.append(text, copied);
  return result;
}

// --- Result file writing ---

// The whole path is used, however long: a shortened path would leave the host without
// its result and could overwrite another file. A path the platform refuses fails like
// any other attempt.
bool WriteFileWithRetry(std::u16string_view fileName, std::string_view text) {
  if (WriteFileOnce(fileName, text)) return true;
  for (std::size_t pause = 0; pause < kRetryPausesMs.size(); ++pause) {
    plat::Sleep(kRetryPausesMs[pause]);
    if (pause == 0) ClearBlockingAttributes(fileName);
    if (WriteFileOnce(fileName, text)) return true;
  }
  return false;
}

bool WriteFileOnce(std::u16string_view fileName, std::string_view text) {
  // Without the unit's lock (before InitializeMytool or after FinalizeMytool) no attempt
  // may run unserialised; it fails instead.
  if (fileName.empty() || FileWriteLock == nullptr) return false;
  std::lock_guard guard(*FileWriteLock);
  try {
    auto file = plat::ExclusiveFile::CreateAlways(fileName);
    if (!file) return false;
    // A file that Close does not complete is given up: no torn file is left behind.
    if (!text.empty() && file->Write(text) != text.size()) return false;
    return file->Close();
  } catch (...) {
    return false;  // a failed attempt is an answer, never an exception
  }
}
