/*
 * Lists of ANSI strings, each entry with an optional object pointer, that convert to and from
 * line-broken text, streams and files. TAnsiStrings builds lookup, moving, loading and saving on
 * basic calls such as Get, Insert and Delete, which TAnsiStringList carries out on the parallel
 * arrays FList and FObjects. The list's edits run between NotifyChanging and NotifyChange, which
 * stay silent while FUpdateCount is above zero. A sorted list accepts new entries only through Add
 * and AddObject, which place them by binary search, so the order must agree with CompareEntries at
 * that time.
 */
#include "result/QxAnsiClasses.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

#include "framework/exceptions.h"
#include "platform/text.h"

namespace {

// Formats for the numbered ListError, which replaces the first %d with the offending value.
constexpr char kListIndexError[] = "List index out of bounds (%d)";
constexpr char kListCapacityError[] = "List capacity out of bounds (%d)";
constexpr char kSortedListError[] = "Operation not allowed on sorted list";
constexpr char kDuplicateStringError[] = "String list does not allow duplicates";

// Defaults that a getter stores in the list when its setting is read before it has been set.
constexpr char kDefaultLineBreak[] = "\r\n";
constexpr char kDefaultNameValueSeparator = '=';
constexpr char kDefaultDelimiter = ',';
constexpr char kDefaultQuoteChar = '"';

[[noreturn]] void ListError(const char* message) {
  throw framework::EStringListError(message);
}

// The format must contain %d, because the result of find goes straight to replace. Index 7 gives
// "List index out of bounds (7)".
[[noreturn]] void ListError(std::string_view format, int number) {
  std::string message(format);
  message.replace(message.find("%d"), 2, std::to_string(number));
  throw framework::EStringListError(message);
}

// Refuses an index outside 0 to end - 1.
void CheckIndex(int index, int end) {
  // Callers pass the count for an existing entry and the count plus one for an insertion position.
  // With three entries, index 3 is refused by Get but accepted by InsertObject.
  if (index < 0 || index >= end) ListError(kListIndexError, index);
}

// Stores the value and marks its bit in one place, so a setting is not left changed but still
// counted as unset, which would let the next read overwrite it with the default.
template <typename Setting, typename Value>
void DefineSetting(Setting& setting, std::uint8_t& defined, std::uint8_t flag, const Value& value) {
  setting = value;
  defined |= flag;
}

// A setting's getter stores the default the first time the setting is read unset, and
// from then on it counts as defined, as a set one does.
template <typename Setting, typename Default>
const Setting& SettingOrDefault(Setting& setting, std::uint8_t& defined, std::uint8_t flag,
                                const Default& fallback) {
  if ((defined & flag) == 0) DefineSetting(setting, defined, flag, fallback);
  return setting;
}

// The part of a text before its first NUL byte, as a NUL-terminated string reads.
std::string_view UpToNul(std::string_view text) {
  // Without a NUL, find returns npos and substr keeps the whole text.
  return text.substr(0, text.find('\0'));
}

}  // namespace

// ===== TAnsiStrings =====

void TAnsiStrings::Assign(const framework::TPersistent* source) {
  // A null source also fails the cast, so it goes to the base class along with sources of other
  // types.
  auto strings = dynamic_cast<const TAnsiStrings*>(source);
  if (strings == nullptr) {
    framework::TPersistent::Assign(source);
    return;
  }
  // Assigning a list to itself would clear it before copying: nothing to do.
  if (strings == this) return;
  InUpdate([&] {
    Clear();
    // The flags are copied with the values, so a setting that was unset in the source still takes
    // its default here on first read.
    FDefined = strings->FDefined;
    FNameValueSeparator = strings->FNameValueSeparator;
    FQuoteChar = strings->FQuoteChar;
    FDelimiter = strings->FDelimiter;
    FLineBreak = strings->FLineBreak;
    FStrictDelimiter = strings->FStrictDelimiter;
    AddStrings(*strings);
  });
}

// This class keeps no storage of its own: capacity is simply the count, objects read as null, and
// the setters for both do nothing until a derived class replaces them.
int TAnsiStrings::GetCapacity() const {
  return GetCount();
}

framework::TObject* TAnsiStrings::GetObject(int) const {
  return nullptr;
}

std::string TAnsiStrings::GetTextStr() const {
  const std::string lineBreak = LineBreak();
  const int count = GetCount();
  // The entries are fetched once and kept, so that the exact length is known before the text is
  // built in a single allocation. The last entry gets a line break too: a and b become
  // "a\r\nb\r\n" with the default break.
  std::vector<std::string> entries;
  entries.reserve(static_cast<std::size_t>(count));
  std::size_t length = 0;
  for (int i = 0; i < count; ++i) {
    entries.push_back(Get(i));
    length += entries.back().size() + lineBreak.size();
  }
  std::string text;
  text.reserve(length);
  for (const auto& entry : entries) {
    text += entry;
    text += lineBreak;
  }
  return text;
}

void TAnsiStrings::Put(int index, std::string_view s) {
  // The object is read before Delete, since afterwards the same index means the next entry or
  // none.
  framework::TObject* object = GetObject(index);
  Delete(index);
  InsertObject(index, s, object);
}

void TAnsiStrings::PutObject(int, framework::TObject*) {}

void TAnsiStrings::SetCapacity(int) {}

// Replaces all entries with the lines of the text, which ends at its first NUL. A break at the
// very end adds no empty entry after it, so the output of GetTextStr reads back to the same number
// of entries when no entry contains a break or a NUL.
void TAnsiStrings::SetTextStr(std::string_view text) {
  InUpdate([&] {
    Clear();
    const std::string_view t = UpToNul(text);
    const std::string lineBreak = LineBreak();
    std::size_t p = 0;
    if (lineBreak == kDefaultLineBreak) {
      // CR LF, a lone CR and a lone LF each end one line.
      while (p < t.size()) {
        std::size_t start = p;
        while (p < t.size() && t[p] != '\r' && t[p] != '\n') ++p;
        // Adds empty lines as well: "a\r\n\r\nb" gives a, an empty entry and b, while "a\r\n"
        // gives only a.
        Add(t.substr(start, p - start));
        // CR is tested before LF, so the pair counts as one break; LF followed by CR counts as
        // two.
        if (p < t.size() && t[p] == '\r') ++p;
        if (p < t.size() && t[p] == '\n') ++p;
      }
    } else if (lineBreak.empty()) {
      // An empty line break would match everywhere: the text is one line.
      if (!t.empty()) Add(t);
    } else {
      while (p < t.size()) {
        std::size_t start = p;
        while (p < t.size() &&
               plat::CompareAnsi(t.substr(p, lineBreak.size()), lineBreak, false) != 0) {
          // A double-byte character is stepped over whole, so that its second byte is not taken
          // for the start of a line break. The length test keeps a lead byte at the very end from
          // moving p past the text.
          p += plat::IsAnsiLeadByte(t[p]) && p + 1 < t.size() ? 2 : 1;
        }
        Add(t.substr(start, p - start));
        // Stopping short of the end means a break was found at p; it is skipped and does not
        // become part of an entry.
        if (p < t.size()) p += lineBreak.size();
      }
    }
  });
}

// Called when the outermost update begins and ends; a derived class turns it into its
// notifications.
void TAnsiStrings::SetUpdating(bool) {}

// Case-sensitive, each text read up to its first NUL.
int TAnsiStrings::CompareEntries(std::string_view s1, std::string_view s2) const {
  return plat::CompareAnsi(UpToNul(s1), UpToNul(s2), false);
}

int TAnsiStrings::Add(std::string_view s) {
  // The count before the insertion is the index of the new last entry.
  int index = GetCount();
  Insert(index, s);
  return index;
}

int TAnsiStrings::AddObject(std::string_view s, framework::TObject* object) {
  int index = Add(s);
  PutObject(index, object);
  return index;
}

void TAnsiStrings::AddStrings(const TAnsiStrings& strings) {
  InUpdate([&] {
    // A list added to itself adds each of its original entries once.
    const int count = strings.GetCount();
    // Going through AddObject lets the receiving list apply its own sorting and duplicate rules.
    // Only the object pointers are passed on; the objects themselves are not copied.
    for (int i = 0; i < count; ++i) AddObject(strings.Get(i), strings.GetObject(i));
  });
}

void TAnsiStrings::Exchange(int index1, int index2) {
  InUpdate([&] {
    // The first text and object are saved because the next two steps overwrite them at index1.
    std::string text1 = Get(index1);
    framework::TObject* object1 = GetObject(index1);
    Put(index1, Get(index2));
    PutObject(index1, GetObject(index2));
    Put(index2, text1);
    PutObject(index2, object1);
  });
}

// Returns a copy the caller owns, cut at the first NUL and terminated. An empty list gives an
// array holding just the terminator.
std::unique_ptr<char[]> TAnsiStrings::GetText() const {
  const std::string text = GetTextStr();
  const std::string_view cut = UpToNul(text);
  auto copy = std::make_unique<char[]>(cut.size() + 1);
  std::memcpy(copy.get(), cut.data(), cut.size());
  copy[cut.size()] = '\0';
  return copy;
}

int TAnsiStrings::IndexOf(std::string_view s) const {
  const int count = GetCount();
  for (int i = 0; i < count; ++i) {
    // The comparison is the list's own, so a derived class that ignores case also finds entries
    // regardless of case here and in IndexOfName.
    if (CompareEntries(Get(i), s) == 0) return i;
  }
  return -1;
}

int TAnsiStrings::IndexOfName(std::string_view name) const {
  const char separator = NameValueSeparator();
  const int count = GetCount();
  for (int i = 0; i < count; ++i) {
    std::string entry = Get(i);
    // The first separator ends the name: "a=b=c" has the name a. An entry without a separator has
    // no name and is skipped, even if its whole text equals the one sought.
    std::size_t at = entry.find(separator);
    if (at != std::string::npos &&
        CompareEntries(std::string_view(entry).substr(0, at), name) == 0) {
      return i;
    }
  }
  return -1;
}

int TAnsiStrings::IndexOfObject(const framework::TObject* object) const {
  const int count = GetCount();
  for (int i = 0; i < count; ++i) {
    // Compares addresses, not contents; searching for null finds the first entry without an
    // object.
    if (GetObject(i) == object) return i;
  }
  return -1;
}

void TAnsiStrings::InsertObject(int index, std::string_view s, framework::TObject* object) {
  Insert(index, s);
  PutObject(index, object);
}

void TAnsiStrings::LoadFromFile(std::u16string_view fileName) {
  LoadFromFile(fileName, nullptr);
}

void TAnsiStrings::LoadFromFile(std::u16string_view fileName, const plat::TEncoding* encoding) {
  framework::TFileStream stream(fileName, framework::TFileMode::fmOpenReadShareDenyWrite);
  LoadFromStream(stream, encoding);
}

void TAnsiStrings::LoadFromStream(framework::TStream& stream) {
  LoadFromStream(stream, nullptr);
}

// Without an encoding the bytes are taken as they are. With one, the inverse of saving
// with it: a leading preamble of that encoding is skipped and the text is converted to
// the ANSI code page.
void TAnsiStrings::LoadFromStream(framework::TStream& stream, const plat::TEncoding* encoding) {
  InUpdate([&] {
    std::string bytes = stream.ReadToEnd();
    if (encoding != nullptr) {
      std::string_view view = bytes;
      // The preamble is removed before decoding, as it would otherwise become part of the first
      // entry. An empty preamble matches any input and removes nothing.
      if (view.starts_with(encoding->Preamble())) view.remove_prefix(encoding->Preamble().size());
      bytes = plat::UnicodeToAnsi(encoding->GetString(view));
    }
    SetTextStr(bytes);
  });
}

// The new index counts positions after the entry has been taken out: moving 0 to 2 in A, B, C
// leaves B, C and then inserts A at 2, giving B, C, A.
void TAnsiStrings::Move(int curIndex, int newIndex) {
  if (curIndex == newIndex) return;
  InUpdate([&] {
    std::string text = Get(curIndex);
    framework::TObject* object = GetObject(curIndex);
    // The entry is emptied first, so that an owning list does not free the moved object.
    PutObject(curIndex, nullptr);
    Delete(curIndex);
    InsertObject(newIndex, text, object);
  });
}

void TAnsiStrings::SaveToFile(std::u16string_view fileName) {
  SaveToFile(fileName, nullptr);
}

void TAnsiStrings::SaveToFile(std::u16string_view fileName, const plat::TEncoding* encoding) {
  framework::TFileStream stream(fileName, framework::TFileMode::fmCreate);
  SaveToStream(stream, encoding);
  stream.Close();  // a failed close is a failed save
}

void TAnsiStrings::SaveToStream(framework::TStream& stream) {
  stream.WriteBuffer(GetTextStr());
}

void TAnsiStrings::SaveToStream(framework::TStream& stream, const plat::TEncoding* encoding) {
  // A null encoding means ANSI here, and the text still passes through Unicode and back. The
  // overload without an encoding writes the bytes of GetTextStr unchanged.
  const plat::TEncoding& chosen = encoding != nullptr ? *encoding : plat::TEncoding::Ansi();
  // Converted before anything is written, so a conversion that throws leaves the stream without a
  // stray preamble.
  std::string bytes = chosen.GetBytes(plat::AnsiToUnicode(GetTextStr()));
  stream.WriteBuffer(chosen.Preamble());
  stream.WriteBuffer(bytes);
}

void TAnsiStrings::SetText(const char* text) {
  // A null pointer is treated as empty text, which clears the list.
  SetTextStr(text != nullptr ? std::string_view(text) : std::string_view());
}

void TAnsiStrings::BeginUpdate() {
  // SetUpdating runs while the count is still zero, because the list's NotifyChanging fires only
  // then. Nested calls just raise the count.
  if (FUpdateCount == 0) SetUpdating(true);
  ++FUpdateCount;
}

void TAnsiStrings::EndUpdate() {
  // The count drops first, so that the change notification sent by SetUpdating(false) is not
  // suppressed. Each call must match an earlier BeginUpdate.
  --FUpdateCount;
  if (FUpdateCount == 0) SetUpdating(false);
}

std::string TAnsiStrings::LineBreak() const {
  return SettingOrDefault(FLineBreak, FDefined, kDefinedLineBreak, kDefaultLineBreak);
}

void TAnsiStrings::SetLineBreak(std::string_view lineBreak) {
  DefineSetting(FLineBreak, FDefined, kDefinedLineBreak, lineBreak);
}

char TAnsiStrings::NameValueSeparator() const {
  return SettingOrDefault(FNameValueSeparator, FDefined, kDefinedNameValueSeparator,
                          kDefaultNameValueSeparator);
}

void TAnsiStrings::SetNameValueSeparator(char separator) {
  DefineSetting(FNameValueSeparator, FDefined, kDefinedNameValueSeparator, separator);
}

char TAnsiStrings::Delimiter() const {
  return SettingOrDefault(FDelimiter, FDefined, kDefinedDelimiter, kDefaultDelimiter);
}

void TAnsiStrings::SetDelimiter(char delimiter) {
  DefineSetting(FDelimiter, FDefined, kDefinedDelimiter, delimiter);
}

char TAnsiStrings::QuoteChar() const {
  return SettingOrDefault(FQuoteChar, FDefined, kDefinedQuoteChar, kDefaultQuoteChar);
}

void TAnsiStrings::SetQuoteChar(char quoteChar) {
  DefineSetting(FQuoteChar, FDefined, kDefinedQuoteChar, quoteChar);
}

void TAnsiStrings::SetStrictDelimiter(bool strict) {
  DefineSetting(FStrictDelimiter, FDefined, kDefinedStrictDelimiter, strict);
}

std::string TAnsiStrings::Names(int index) const {
  std::string entry = Get(index);
  std::size_t at = entry.find(NameValueSeparator());
  // The text before the first separator, or an empty string if there is none: "key=a=b" gives key
  // here and a=b from ValueFromIndex.
  return at == std::string::npos ? std::string() : entry.substr(0, at);
}

std::string TAnsiStrings::ValueFromIndex(int index) const {
  std::string entry = Get(index);
  std::size_t at = entry.find(NameValueSeparator());
  return at == std::string::npos ? std::string() : entry.substr(at + 1);
}

std::string TAnsiStrings::Values(std::string_view name) const {
  int index = IndexOfName(name);
  // An absent name and a name with an empty value both give an empty string; IndexOfName tells
  // them apart.
  return index < 0 ? std::string() : ValueFromIndex(index);
}

// ===== TAnsiStringList =====

TAnsiStringList::~TAnsiStringList() {
  // No notification fires while the list is destroyed.
  FOnChange = nullptr;
  FOnChanging = nullptr;
  // The owned objects are taken out first and destroyed last, when the arrays and counts are
  // already empty, so no entry still refers to an object being destroyed.
  auto owned = TakeOwnedObjects();
  std::vector<std::string>().swap(FList);
  std::vector<framework::TObject*>().swap(FObjects);
  FCount = 0;
  FCapacity = 0;
  for (auto& object : owned) object.reset();  // first to last
}

void TAnsiStringList::Assign(const framework::TPersistent* source) {
  TAnsiStrings::Assign(source);
  if (auto list = dynamic_cast<const TAnsiStringList*>(source); list != nullptr && list != this) {
    FCaseSensitive = list->FCaseSensitive;
    FDuplicates = list->FDuplicates;
    FSorted = list->FSorted;
  }
}

// The same text form as the base builds, read straight from the entries instead of
// through a copy of each.
std::string TAnsiStringList::GetTextStr() const {
  const std::string lineBreak = LineBreak();
  // The exact total is needed up front: the copies below write into the string by pointer and do
  // not grow it.
  std::size_t length = lineBreak.size() * FList.size();
  for (const auto& entry : FList) length += entry.size();
  std::string text(length, '\0');
  char* out = text.data();
  for (const auto& entry : FList) {
    out = std::copy(entry.begin(), entry.end(), out);
    out = std::copy(lineBreak.begin(), lineBreak.end(), out);
  }
  return text;
}

std::string TAnsiStringList::Get(int index) const {
  CheckIndex(index, FCount);
  return FList[static_cast<std::size_t>(index)];
}

framework::TObject* TAnsiStringList::GetObject(int index) const {
  CheckIndex(index, FCount);
  // FObjects stays empty until a non-null object is stored; until then every entry's object reads
  // as null.
  return FObjects.empty() ? nullptr : FObjects[static_cast<std::size_t>(index)];
}

void TAnsiStringList::Put(int index, std::string_view s) {
  // New text could break the order that Find relies on, so a sorted list refuses it.
  if (FSorted) ListError(kSortedListError);
  CheckIndex(index, FCount);
  NotifyChanging();
  // Only the text changes; the object at this index stays in place.
  FList[static_cast<std::size_t>(index)].assign(s);
  NotifyChange();
}

void TAnsiStringList::PutObject(int index, framework::TObject* object) {
  CheckIndex(index, FCount);
  NotifyChanging();
  // Storing null in a list without objects needs no array, so none is created.
  if (object != nullptr) MaterializeObjects();
  if (!FObjects.empty()) FObjects[static_cast<std::size_t>(index)] = object;  // old one not freed
  NotifyChange();
}

void TAnsiStringList::SetCapacity(int newCapacity) {
  // A capacity below the count would drop entries. It also means that zero gets past this check
  // only when FCount is already zero.
  if (newCapacity < FCount) ListError(kListCapacityError, newCapacity);
  if (newCapacity == FCapacity) return;
  // A larger capacity reserves nothing: the storage grows with the entries themselves,
  // doubling as a vector does. Reserving whenever the rule's figure passes the storage
  // doubles it ahead of the entries (a million appends then touched 64 MB, not 32) and
  // made appends nearly twice as slow as a vector's.
  const auto wanted = static_cast<std::size_t>(newCapacity);
  if (wanted == 0) {
    std::vector<std::string>().swap(FList);  // the arrays are released
    std::vector<framework::TObject*>().swap(FObjects);
  } else if (wanted < FList.capacity() / 2) {
    // Storage shrinks only when less than half of it is wanted. With room for 100 strings, a
    // capacity of 40 moves the entries to a smaller array, while 60 is merely recorded.
    std::vector<std::string> smaller;
    smaller.reserve(wanted);
    std::move(FList.begin(), FList.end(), std::back_inserter(smaller));
    FList.swap(smaller);
  }
  // This figure steers Grow and is reported separately from the vector's real storage, which may
  // be larger or smaller.
  FCapacity = newCapacity;
}

void TAnsiStringList::SetUpdating(bool updating) {
  if (updating) {
    NotifyChanging();
  } else {
    NotifyChange();
  }
}

int TAnsiStringList::CompareEntries(std::string_view s1, std::string_view s2) const {
  // Compares the full texts, unlike the base, which stops at a NUL. Sort and Find both depend on
  // this rule, so changing it for a sorted list requires sorting again.
  return plat::CompareAnsi(s1, s2, !FCaseSensitive);
}

int TAnsiStringList::Add(std::string_view s) {
  return AddObject(s, nullptr);
}

int TAnsiStringList::AddObject(std::string_view s, framework::TObject* object) {
  int index = FCount;
  // On an unsorted list Find is not called and the index stays at the end. On a sorted one Find
  // sets it to the match or to the place where the text belongs.
  if (FSorted && Find(s, index)) {
    switch (FDuplicates) {
      case TDuplicates::dupIgnore:
        // The existing entry's index is returned, and the object passed in is not stored.
        return index;
      case TDuplicates::dupError:
        // ListError does not return, so control cannot run on into the next case.
        ListError(kDuplicateStringError);
      case TDuplicates::dupAccept:
        break;
    }
  }
  // InsertObject would refuse a sorted list; the position from Find keeps the order, so the entry
  // goes in directly.
  InsertEntry(index, s, object);
  return index;
}

void TAnsiStringList::Clear() {
  // Clearing an empty list sends no notifications.
  if (FCount == 0) return;
  NotifyChanging();
  auto owned = TakeOwnedObjects();
  // Must come before SetCapacity(0), which refuses a capacity below the count.
  FCount = 0;
  SetCapacity(0);
  for (auto& object : owned) object.reset();
  NotifyChange();
}

void TAnsiStringList::Delete(int index) {
  CheckIndex(index, FCount);
  NotifyChanging();
  // Takes over the object only if the list owns it. It is destroyed after both arrays and the
  // count have been updated, but before the change is announced.
  std::unique_ptr<framework::TObject> owned(FOwnsObject ? GetObject(index) : nullptr);
  // The later entries move down as one block.
  FList.erase(FList.begin() + index);
  if (!FObjects.empty()) FObjects.erase(FObjects.begin() + index);
  --FCount;
  owned.reset();
  NotifyChange();
}

void TAnsiStringList::Exchange(int index1, int index2) {
  CheckIndex(index1, FCount);
  CheckIndex(index2, FCount);
  NotifyChanging();
  ExchangeItems(index1, index2);
  NotifyChange();
}

int TAnsiStringList::IndexOf(std::string_view s) const {
  if (!FSorted) return TAnsiStrings::IndexOf(s);
  // Left unset because Find assigns it on every path; it is returned only on a match.
  int index;
  return Find(s, index) ? index : -1;
}

void TAnsiStringList::Insert(int index, std::string_view s) {
  InsertObject(index, s, nullptr);
}

void TAnsiStringList::InsertObject(int index, std::string_view s, framework::TObject* object) {
  if (FSorted) ListError(kSortedListError);
  CheckIndex(index, FCount + 1);  // an entry may also go after the last
  InsertEntry(index, s, object);
}

void TAnsiStringList::NotifyChange() {
  if (FUpdateCount == 0 && FOnChange) FOnChange(this);
}

void TAnsiStringList::NotifyChanging() {
  if (FUpdateCount == 0 && FOnChanging) FOnChanging(this);
}

void TAnsiStringList::InsertEntry(int index, std::string_view s, framework::TObject* object) {
  NotifyChanging();
  // The recorded capacity is raised before the entry goes in, so the count never passes it.
  if (FCount == FCapacity) Grow();
  // The later entries move up as one block.
  const bool withObjects = object != nullptr || !FObjects.empty();
  // The object goes in first and is taken out again if storing the string throws, which keeps the
  // two arrays the same length. MaterializeObjects must run before the insertion, as it fills one
  // null for each entry counted so far.
  if (withObjects) {
    MaterializeObjects();
    FObjects.insert(FObjects.begin() + index, object);
  }
  try {
    if (index == FCount) {
      FList.emplace_back(s);
    } else {
      FList.emplace(FList.begin() + index, s);
    }
  } catch (...) {
    if (withObjects) FObjects.erase(FObjects.begin() + index);  // the list stays unchanged
    throw;
  }
  ++FCount;
  NotifyChange();
}

// Binary search over a list ordered by CompareEntries. Without a match, index is the insertion
// position: b in a, c gives 1. For b in b, b, b, the middle entry matches first; dupAccept
// searches on to the left and gives 0, while the other modes stop at once with 1.
bool TAnsiStringList::Find(std::string_view s, int& index) const {
  bool found = false;
  int low = 0;
  int high = FCount - 1;
  while (low <= high) {
    int i = (low + high) / 2;
    int c = CompareEntries(FList[static_cast<std::size_t>(i)], s);
    if (c < 0) {
      low = i + 1;
    } else {
      high = i - 1;
      if (c == 0) {
        found = true;
        // With high now i - 1, this ends the loop and leaves the match in low.
        if (FDuplicates != TDuplicates::dupAccept) low = i;
      }
    }
  }
  index = low;
  return found;
}

void TAnsiStringList::Sort() {
  CustomSort([](TAnsiStringList& list, int index1, int index2) {
    // Reads the strings in place, avoiding the copy that Get makes for each comparison.
    return list.CompareEntries(list.FList[static_cast<std::size_t>(index1)],
                               list.FList[static_cast<std::size_t>(index2)]);
  });
}

void TAnsiStringList::CustomSort(const TAnsiStringListSortCompare& compare) {
  // A sorted list is left alone, so a custom order cannot replace the one Find needs.
  if (FSorted || FCount < 2) return;
  NotifyChanging();
  QuickSort(0, FCount - 1, compare);
  NotifyChange();
}

void TAnsiStringList::SetSorted(bool sorted) {
  if (sorted == FSorted) return;
  // Sorting comes before the flag is set, since CustomSort returns at once on a sorted list.
  // Turning sorting off leaves the entries as they are.
  if (sorted) Sort();
  FSorted = sorted;
}

void TAnsiStringList::SetCaseSensitive(bool caseSensitive) {
  if (caseSensitive == FCaseSensitive) return;
  // Set before the list is sorted again, so that the new order follows the new rule.
  FCaseSensitive = caseSensitive;
  if (FSorted) {
    // Sort does nothing on a sorted list: leave the sorted state and enter it again.
    SetSorted(false);
    SetSorted(true);
  }
}

// Grows by a quarter above 64 entries, by 16 above 8, else by 4.
void TAnsiStringList::Grow() {
  // From empty, the capacity goes 4, 8, 12, 28, 44, 60, 76, 95: exactly 8 still adds 4, and 76
  // adds a quarter, 19.
  int delta = FCapacity > 64 ? FCapacity / 4 : FCapacity > 8 ? 16 : 4;
  SetCapacity(FCapacity + delta);
}

// Sorts the range by swapping entries, and equal entries may change their relative order. The
// comparison receives indexes, so it must read the entries at their current places in the list.
void TAnsiStringList::QuickSort(int left, int right, const TAnsiStringListSortCompare& compare) {
  int i;
  do {
    i = left;
    int j = right;
    int pivot = (left + right) / 2;
    do {
      while (compare(*this, i, pivot) < 0) ++i;
      while (compare(*this, j, pivot) > 0) --j;
      if (i <= j) {
        if (i != j) ExchangeItems(i, j);
        // The pivot is followed by index through the swaps.
        if (pivot == i) {
          // The pivot entry has just moved in the swap. If it was at i it is now at j, and keeping
          // the old index would compare against a different entry.
          pivot = j;
        } else if (pivot == j) {
          pivot = i;
        }
        ++i;
        --j;
      }
    } while (i <= j);
    // Only the left part recurses; the outer loop goes on with the right part from i.
    if (left < j) QuickSort(left, j, compare);
    left = i;
  } while (i < right);
}

void TAnsiStringList::ExchangeItems(int index1, int index2) {
  // Text and object move together. Indexes are not checked and no notification is sent, as
  // Exchange and CustomSort see to both around it.
  std::swap(FList[static_cast<std::size_t>(index1)], FList[static_cast<std::size_t>(index2)]);
  if (!FObjects.empty()) {
    std::swap(FObjects[static_cast<std::size_t>(index1)],
              FObjects[static_cast<std::size_t>(index2)]);
  }
}

void TAnsiStringList::MaterializeObjects() {
  // Keeps the rule that FObjects is either empty or has one element per entry, null where there is
  // no object.
  if (FObjects.empty()) FObjects.assign(static_cast<std::size_t>(FCount), nullptr);
}

std::vector<std::unique_ptr<framework::TObject>> TAnsiStringList::TakeOwnedObjects() {
  std::vector<std::unique_ptr<framework::TObject>> owned;
  if (!FOwnsObject) return owned;
  for (auto& object : FObjects) {
    // Nulls each slot as its object is handed over, so the array keeps no pointer to an object the
    // caller is about to destroy. The result follows list order; a list that does not own its
    // objects gives an empty result and keeps its pointers.
    if (object != nullptr) owned.emplace_back(std::exchange(object, nullptr));
  }
  return owned;
}
