// mytool: paths: the trailing delimiter, and whether a file or a mask's file exists.
#include "common/mytool.h"
#include "platform/files.h"
#include "platform/process.h"

// The delimiter is the platform's: '\' on Windows as the host expects, '/' on POSIX
// where a backslash is an ordinary file-name character.
std::u16string AddTrailingBackslash(std::u16string_view path) {
  const char16_t delimiter = plat::PathDelimiter();
  std::u16string result(path);
  if (result.empty() || result.back() != delimiter) result += delimiter;
  return result;
}

// Only the last component can be a mask: a folder whose name holds '*' (legal on POSIX)
// is a folder like any other.
bool FileOrMaskExists(std::u16string_view pathOrMask) {
  if (pathOrMask.empty()) return false;
  const std::size_t folderEnd = pathOrMask.rfind(plat::PathDelimiter());
  const std::u16string_view lastComponent =
      folderEnd == std::u16string_view::npos ? pathOrMask : pathOrMask.substr(folderEnd + 1);
  if (lastComponent.find(u'*') == std::u16string_view::npos) return plat::FileExists(pathOrMask);
  plat::DirectorySearch search(pathOrMask);
  while (auto entry = search.Next()) {
    if (entry->name != u"." && entry->name != u".." &&
        (entry->attributes & plat::kAttrDirectory) == 0) {
      return true;
    }
  }
  return false;
}
