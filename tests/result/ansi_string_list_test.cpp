/*
 * Checks a list of byte strings with optional objects through its public calls, and the abstract
 * base class apart from it. Entries turns a list into a vector for comparison, ExpectListError
 * pins the exact message of a refused call, EventLog turns notifications into a string and Tracked
 * shows when objects are freed. VectorStrings fills the abstract slots with a plain vector, so
 * what it shows beyond them is the base's own work. The stream and file tests pin the ANSI code
 * page first, because their expected bytes depend on it.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "framework/exceptions.h"
#include "platform/files.h"
#include "platform/text.h"
#include "result/QxAnsiClasses.h"
#include "tests/support/code_page.h"
#include "tests/support/failures.h"
#include "tests/support/files.h"
#include "tests/support/printers.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

std::vector<std::string> Entries(const TAnsiStrings& list) {
  std::vector<std::string> entries;
  for (int i = 0; i < list.Count(); ++i) entries.push_back(list.Get(i));
  return entries;
}

void AddAll(TAnsiStrings& list, const std::vector<std::string>& entries) {
  for (const auto& entry : entries) list.Add(entry);
}

// Expects the call to raise EStringListError with exactly this message.
template <class Call>
void ExpectListError(Call call, const std::string& message) {
  try {
    call();
    ADD_FAILURE() << "no EStringListError, expected: " << message;
  } catch (const framework::EStringListError& error) {
    EXPECT_EQ(std::string(error.what()), message);
  }
}

// Records the notifications of a list as a string: '<' for OnChanging, '>' for OnChange.
struct EventLog {
  // The handlers keep this, so a log must not be copied or moved, and must live as long as the
  // list can still change. The tests declare it after the list, which works because destroying a
  // list notifies nobody.
  explicit EventLog(TAnsiStringList& list) {
    list.SetOnChanging([this](framework::TObject*) { events += '<'; });
    list.SetOnChange([this](framework::TObject*) { events += '>'; });
  }
  std::string Take() { return std::exchange(events, ""); }
  std::string events;
};

// An object that reports its destruction, to follow ownership.
struct Tracked : framework::TObject {
  Tracked(std::string name, std::vector<std::string>& freed)
      : name(std::move(name)), freed(freed) {}
  ~Tracked() override { freed.push_back(name); }
  std::string name;
  // Held by reference: the vector must outlive the object, whose destructor writes to it.
  std::vector<std::string>& freed;
};

// The abstract class's own algorithms on a plain vector, to test them apart from the list.
class VectorStrings : public TAnsiStrings {
 public:
  // A bad index throws std::out_of_range here, not the list's EStringListError. Delete and Insert
  // below do not check at all, so tests must pass valid positions.
  std::string Get(int index) const override { return items_.at(static_cast<std::size_t>(index)); }
  int GetCount() const override { return static_cast<int>(items_.size()); }
  void Clear() override { items_.clear(); }
  void Delete(int index) override { items_.erase(items_.begin() + index); }
  // Copies the text before the vector shifts its entries, so a view into one of them would still
  // be read whole.
  void Insert(int index, std::string_view s) override {
    items_.insert(items_.begin() + index, std::string(s));
  }
  int Compare(std::string_view a, std::string_view b) const { return CompareEntries(a, b); }

 private:
  std::vector<std::string> items_;
};

class ExposedList : public TAnsiStringList {
 public:
  int Compare(std::string_view a, std::string_view b) const { return CompareEntries(a, b); }
};

TEST(AnsiStringList, EmptyList) {
  TAnsiStringList list;
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Capacity(), 0);
  EXPECT_EQ(list.Text(), "");
  ExpectListError([&] { list.Get(0); }, "List index out of bounds (0)");
  ExpectListError([&] { list.Get(-1); }, "List index out of bounds (-1)");
  ExpectListError([&] { list.GetObject(0); }, "List index out of bounds (0)");
  ExpectListError([&] { list.PutObject(0, nullptr); }, "List index out of bounds (0)");
  ExpectListError([&] { list.Delete(0); }, "List index out of bounds (0)");
}

TEST(AnsiStringList, TextFollowsEveryEntryWithTheLineBreak) {
  struct Case {
    std::vector<std::string> entries;
    std::string text;
  };
  // The last entry gets its break too, which keeps a list of one empty entry apart from an empty
  // list. The s suffix lets the literals carry a NUL, which must pass through unchanged.
  const Case cases[] = {
      {{"a", "b"}, "a\r\nb\r\n"},
      {{""}, "\r\n"},
      {{"x\0y"s, "\xFF"}, "x\0y\r\n\xFF\r\n"s},
  };
  for (const auto& c : cases) {
    TAnsiStringList list;
    AddAll(list, c.entries);
    EXPECT_EQ(list.Text(), c.text);
  }
}

TEST(AnsiStringList, TextSetterSplitsAtEachLineBreak) {
  struct Case {
    std::string text;
    std::vector<std::string> entries;
  };
  // CR LF, a lone CR and a lone LF each count as one break, so LF CR is two and leaves an empty
  // entry between them. A break at the very end adds no entry.
  const Case cases[] = {
      {"a\r\nb", {"a", "b"}},
      {"a\rb\n", {"a", "b"}},
      {"a\n\rb", {"a", "", "b"}},
      {"a\r\n", {"a"}},
      {"", {}},
      {"\r\n\r\n", {"", ""}},
      {"a\0b\r\nc"s, {"a"}},  // a NUL ends the text
  };
  for (const auto& c : cases) {
    TAnsiStringList list;
    list.Add("stale");
    list.SetTextStr(c.text);
    EXPECT_EQ(Entries(list), c.entries) << c.text;
  }
}

TEST(AnsiStringList, OtherLineBreaksSplitAndJoin) {
  struct Case {
    std::string lineBreak, text;
    std::vector<std::string> entries;
  };
  // With a break of its own the list looks for exactly that string: a single | does not split when
  // the break is ||, and with LF alone the CR stays at the end of the entry.
  const Case cases[] = {
      {"||", "a||b||", {"a", "b"}},   {"||", "a|b", {"a|b"}},     {"||", "||", {""}},
      {"\n", "a\r\nb", {"a\r", "b"}}, {"", "a\r\nb", {"a\r\nb"}},  // an empty line break splits
                                                                   // nothing
  };
  for (const auto& c : cases) {
    TAnsiStringList list;
    list.SetLineBreak(c.lineBreak);
    list.SetTextStr(c.text);
    EXPECT_EQ(Entries(list), c.entries) << c.text;
  }
  TAnsiStringList joined;
  joined.SetLineBreak("||");
  AddAll(joined, {"a", "b"});
  EXPECT_EQ(joined.Text(), "a||b||");
}

TEST(AnsiStringList, SettingsReadTheirDefaults) {
  TAnsiStringList list;
  EXPECT_EQ(list.LineBreak(), "\r\n");
  EXPECT_EQ(list.NameValueSeparator(), '=');
  EXPECT_EQ(list.Delimiter(), ',');
  EXPECT_EQ(list.QuoteChar(), '"');
  EXPECT_FALSE(list.StrictDelimiter());
}

// The capacity grows in steps of 4 up to 12, then of 16 up to 76, then by a quarter of itself
// rounded down: 76 + 19 = 95 and 95 + 23 = 118.
TEST(AnsiStringList, GrowsByTheRule) {
  // The capacity after the append that needed more room.
  const std::pair<int, int> steps[] = {{1, 4},   {5, 8},   {9, 12},  {13, 28}, {29, 44},
                                       {45, 60}, {61, 76}, {77, 95}, {96, 118}};
  TAnsiStringList list;
  // Carries on from step to step. Each count is one more than the capacity before it, so the
  // append that is checked is the one that had to grow.
  int appended = 0;
  for (auto [count, capacity] : steps) {
    while (appended < count) list.Add(std::to_string(appended++));
    EXPECT_EQ(list.Capacity(), capacity) << "after " << count;
  }
}

TEST(AnsiStringList, CapacityBelowCountIsRefused) {
  TAnsiStringList list;
  AddAll(list, {"a", "b", "c"});
  ExpectListError([&] { list.SetCapacity(2); }, "List capacity out of bounds (2)");
  // A refused capacity leaves the old one, 4 from the first append; a capacity equal to the count
  // is the smallest allowed.
  EXPECT_EQ(list.Capacity(), 4);
  list.SetCapacity(3);
  EXPECT_EQ(list.Capacity(), 3);
  list.SetCapacity(10);
  EXPECT_EQ(Entries(list), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(AnsiStringList, PutReplacesTextKeepingObjectAndPosition) {
  TAnsiStringList list;
  framework::TObject object;
  list.Add("a");
  list.AddObject("b", &object);
  list.Put(1, "B");
  EXPECT_EQ(Entries(list), (std::vector<std::string>{"a", "B"}));
  EXPECT_EQ(list.GetObject(1), &object);
  ExpectListError([&] { list.Put(2, "x"); }, "List index out of bounds (2)");
  ExpectListError([&] { list.Put(-1, "x"); }, "List index out of bounds (-1)");
  list.Put(0, list.Get(0) + list.Get(0));  // a text built from the entry itself
  EXPECT_EQ(list.Get(0), "aa");
}

TEST(AnsiStringList, InsertDeleteAndExchange) {
  TAnsiStringList list;
  AddAll(list, {"a", "b"});
  list.Insert(0, "first");
  list.Insert(3, "last");
  EXPECT_EQ(Entries(list), (std::vector<std::string>{"first", "a", "b", "last"}));
  ExpectListError([&] { list.Insert(5, "x"); }, "List index out of bounds (5)");
  ExpectListError([&] { list.Insert(-1, "x"); }, "List index out of bounds (-1)");
  list.Delete(1);
  EXPECT_EQ(Entries(list), (std::vector<std::string>{"first", "b", "last"}));
  list.Exchange(0, 2);
  EXPECT_EQ(Entries(list), (std::vector<std::string>{"last", "b", "first"}));
  // The second index counts in the list after the entry is taken out: that leaves b and first, and
  // last comes in again at 2, the end.
  list.Move(0, 2);
  EXPECT_EQ(Entries(list), (std::vector<std::string>{"b", "first", "last"}));
}

TEST(AnsiStringList, ExchangeTestsTheFirstIndexThenTheSecond) {
  TAnsiStringList list;
  AddAll(list, {"a", "b"});
  ExpectListError([&] { list.Exchange(0, 5); }, "List index out of bounds (5)");
  // Both indexes are bad, and the first is the one reported.
  ExpectListError([&] { list.Exchange(7, 5); }, "List index out of bounds (7)");
  ExpectListError([&] { list.Exchange(-1, 0); }, "List index out of bounds (-1)");
  EXPECT_EQ(Entries(list), (std::vector<std::string>{"a", "b"}));
}

TEST(AnsiStringList, ClearReleasesTheArrayOnlyWhenThereAreEntries) {
  TAnsiStringList list;
  EventLog log(list);
  list.Add("a");
  list.Delete(0);
  // Deleting the only entry keeps the array, so Clear finds a count of 0 and does nothing: no
  // release, no notification.
  EXPECT_EQ(list.Capacity(), 4);
  log.Take();
  list.Clear();
  EXPECT_EQ(list.Capacity(), 4);
  EXPECT_EQ(log.Take(), "");
  AddAll(list, {"a", "b"});
  log.Take();
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Capacity(), 0);
  EXPECT_EQ(log.Take(), "<>");
}

TEST(AnsiStringList, NotificationsSurroundEachChangeOrBatch) {
  TAnsiStringList list;
  EventLog log(list);
  list.Add("a");
  EXPECT_EQ(log.Take(), "<>");
  list.Put(0, "b");
  EXPECT_EQ(log.Take(), "<>");
  list.BeginUpdate();
  list.BeginUpdate();
  AddAll(list, {"c", "d"});
  list.EndUpdate();
  // The outer BeginUpdate fired the opening one; the two adds and the inner EndUpdate are silent,
  // and only the last EndUpdate closes.
  EXPECT_EQ(log.Take(), "<");
  list.EndUpdate();
  EXPECT_EQ(log.Take(), ">");
  list.SetTextStr("x\r\ny\r\nz");
  EXPECT_EQ(log.Take(), "<>");
  TAnsiStringList other;
  AddAll(other, {"1", "2"});
  list.AddStrings(other);
  EXPECT_EQ(log.Take(), "<>");
}

TEST(AnsiStringList, FailedBatchEndsItsUpdate) {
  TAnsiStringList list;
  list.SetSorted(true);
  list.SetDuplicates(TDuplicates::dupError);
  list.Add("a");
  TAnsiStringList source;
  // b goes in, A equals a because case is ignored, and c is never reached. What was added before
  // the error stays, hence a, b, d at the end.
  AddAll(source, {"b", "A", "c"});
  EventLog log(list);
  ExpectListError([&] { list.AddStrings(source); }, "String list does not allow duplicates");
  EXPECT_EQ(log.Take(), "<>");  // the batch closed on the error
  list.Add("d");
  EXPECT_EQ(log.Take(), "<>");  // and per-change notifications work again
  EXPECT_EQ(Entries(list), (std::vector<std::string>{"a", "b", "d"}));
}

TEST(AnsiStringList, ComparisonOfTheBaseRespectsCaseAndThatOfTheListNot) {
  VectorStrings base;
  ExposedList list;
  EXPECT_NE(base.Compare("A", "a"), 0);
  EXPECT_EQ(list.Compare("A", "a"), 0);
  EXPECT_EQ(base.Compare("a\0x"s, "a\0y"s), 0);  // the base reads up to a NUL
  EXPECT_LT(list.Compare("a\0x"s, "a\0y"s), 0);  // the list compares every byte
  list.SetCaseSensitive(true);
  EXPECT_NE(list.Compare("A", "a"), 0);
}

TEST(AnsiStringList, SearchesByTextNameAndObject) {
  TAnsiStringList list;
  framework::TObject first, second;
  list.AddObject("Key=1", &first);
  list.AddObject("other", &second);
  // Shares its name with entry 0, so a search by name must return the first. It also has no
  // object, which makes it the answer for nullptr.
  list.Add("KEY=2");
  EXPECT_EQ(list.IndexOf("OTHER"), 1);
  EXPECT_EQ(list.IndexOf("missing"), -1);
  EXPECT_EQ(list.IndexOfName("key"), 0);
  EXPECT_EQ(list.IndexOfName("other"), -1);  // no separator
  EXPECT_EQ(list.IndexOfObject(&second), 1);
  EXPECT_EQ(list.IndexOfObject(nullptr), 2);
  EXPECT_EQ(list.Names(0), "Key");
  EXPECT_EQ(list.ValueFromIndex(2), "2");
  EXPECT_EQ(list.Values("kEy"), "1");
  EXPECT_EQ(list.Values("none"), "");
}

TEST(AnsiStringList, SortedListKeepsOrderAndHandlesDuplicates) {
  struct Case {
    TDuplicates duplicates;
    std::vector<std::string> entries;
  };
  const Case cases[] = {
      {TDuplicates::dupIgnore, {"a", "B", "c"}},
      {TDuplicates::dupAccept, {"a", "b", "B", "c"}},
  };
  for (const auto& c : cases) {
    TAnsiStringList list;
    list.SetDuplicates(c.duplicates);
    AddAll(list, {"c", "a", "B"});
    list.SetSorted(true);
    // b equals B here. With dupIgnore the call returns the place of the B already there and adds
    // nothing; with dupAccept it inserts before the equal entry. Both give 1.
    int index = list.Add("b");
    EXPECT_EQ(index, 1);
    EXPECT_EQ(Entries(list), c.entries);
  }
  TAnsiStringList list;
  list.SetSorted(true);
  AddAll(list, {"b", "a"});
  ExpectListError([&] { list.Put(0, "z"); }, "Operation not allowed on sorted list");
  ExpectListError([&] { list.Insert(0, "z"); }, "Operation not allowed on sorted list");
  list.Exchange(0, 1);  // allowed, even though it breaks the order
  EXPECT_EQ(Entries(list), (std::vector<std::string>{"b", "a"}));
}

TEST(AnsiStringList, FindGivesTheFirstOfEqualEntriesWithDuplicatesAccepted) {
  TAnsiStringList list;
  list.SetDuplicates(TDuplicates::dupAccept);
  list.SetSorted(true);
  // Sorted, this is a, b, b, b, b, c, so the first b is at 1. When Find fails, index is where the
  // text would go: bb after the last b at 5, 0 at the front.
  AddAll(list, {"b", "a", "b", "c", "b", "b"});
  int index = -1;
  EXPECT_TRUE(list.Find("B", index));
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(list.Find("bb", index));
  EXPECT_EQ(index, 5);
  EXPECT_FALSE(list.Find("0", index));
  EXPECT_EQ(index, 0);
  EXPECT_EQ(list.IndexOf("C"), 5);
  EXPECT_EQ(list.IndexOf("d"), -1);
}

TEST(AnsiStringList, SortOrdersLargeListsByTheComparison) {
  std::mt19937 random(7);
  std::vector<std::string> entries;
  for (int i = 0; i < 2000; ++i) {
    std::string entry;
    // One to four characters out of six give at most 6 + 36 + 216 + 1296 = 1554 different texts,
    // so 2000 entries must repeat some and the sort has to cope with equal ones.
    for (int n = random() % 4; n >= 0; --n) entry += "aAbB\xE4\xC4"[random() % 6];
    entries.push_back(entry);
  }
  ExposedList list;
  AddAll(list, entries);
  list.Sort();
  std::vector<std::string> sorted = Entries(list);
  // Nothing may be lost or doubled. The order is then judged pair by pair with the list's own
  // comparison, so equal entries may lie either way round.
  EXPECT_TRUE(std::is_permutation(sorted.begin(), sorted.end(), entries.begin()));
  for (std::size_t i = 1; i < sorted.size(); ++i) {
    ASSERT_LE(list.Compare(sorted[i - 1], sorted[i]), 0) << i;
  }
}

TEST(AnsiStringList, CustomSortUsesTheGivenComparison) {
  TAnsiStringList list;
  AddAll(list, {"1", "3", "2", "5", "4"});
  // The function gets positions, not texts, and reads the entries from the list while the sort is
  // under way. Swapping b and a reverses the order.
  list.CustomSort([](TAnsiStringList& l, int a, int b) {
    return plat::CompareAnsi(l.Get(b), l.Get(a), false);  // descending
  });
  EXPECT_EQ(Entries(list), (std::vector<std::string>{"5", "4", "3", "2", "1"}));
}

TEST(AnsiStringList, SortedListIsSortedAgainWhenCaseSensitivityChanges) {
  TAnsiStringList list;
  AddAll(list, {"b", "B", "a", "A"});
  // Case is ignored at first, so A and a tie. Turning sensitivity on must sort again at once,
  // which puts 0x41 and 0x42 before 0x61 and 0x62.
  list.SetSorted(true);
  list.SetCaseSensitive(true);
  EXPECT_EQ(Entries(list), (std::vector<std::string>{"A", "B", "a", "b"}));  // byte order
}

TEST(AnsiStringList, OwnedObjectsAreFreedWithTheirEntries) {
  std::vector<std::string> freed;
  {
    TAnsiStringList list;
    list.SetOwnsObjects(true);
    for (const char* name : {"a", "b", "c", "d", "e"})
      list.AddObject(name, new Tracked(name, freed));
    list.Delete(1);
    EXPECT_EQ(freed, (std::vector<std::string>{"b"}));
    // The list goes from a, c, d, e to c, d, a, e, so position 0 below holds c.
    list.Move(0, 2);  // a moved object stays alive
    EXPECT_EQ(freed, (std::vector<std::string>{"b"}));
    Tracked replaced("replaced", freed);
    framework::TObject* old = list.GetObject(0);
    list.PutObject(0, &replaced);  // the old object is not freed
    EXPECT_EQ(freed, (std::vector<std::string>{"b"}));
    delete old;
    // replaced is a local: it must leave the owning list before the list frees what it holds.
    list.PutObject(0, nullptr);
    freed.clear();
  }
  // The local goes first; then the list frees its entries first to last: d, a, e.
  EXPECT_EQ(freed, (std::vector<std::string>{"replaced", "d", "a", "e"}));
}

TEST(AnsiStringList, ObjectsFollowTheirTextsThroughEveryChange) {
  framework::TObject c, a, e;
  TAnsiStringList list;
  // The order is a, x, d, b, c, e after the inserts and e, d, b, c, a after Delete and Exchange,
  // then sorted. Objects must travel with their texts, and entries without one must keep null.
  AddAll(list, {"d", "b"});  // entries without objects first
  list.AddObject("c", &c);
  list.InsertObject(0, "a", &a);
  list.Insert(1, "x");
  list.AddObject("e", &e);
  list.Delete(1);
  list.Exchange(0, 4);
  list.Sort();
  EXPECT_EQ(Entries(list), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  const framework::TObject* expected[] = {&a, nullptr, &c, nullptr, &e};
  for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(list.GetObject(i), expected[i]) << i;
  list.Clear();
  list.Add("plain");
  EXPECT_EQ(list.GetObject(0), nullptr);
}

TEST(AnsiStringList, ObjectsNotOwnedStayAlive) {
  std::vector<std::string> freed;
  Tracked kept("kept", freed);
  {
    // Ownership is off unless asked for. kept is a local, so a list that freed it would destroy it
    // twice.
    TAnsiStringList list;
    list.AddObject("a", &kept);
    list.Clear();
    list.AddObject("a", &kept);
  }
  EXPECT_TRUE(freed.empty());
}

TEST(AnsiStringList, DestructionFiresNoNotification) {
  std::string events;
  {
    TAnsiStringList list;
    list.Add("a");
    list.SetOnChanging([&](framework::TObject*) { events += '<'; });
    list.SetOnChange([&](framework::TObject*) { events += '>'; });
  }
  EXPECT_EQ(events, "");
}

TEST(AnsiStringList, AssignCopiesEntriesObjectsAndSettings) {
  framework::TObject object;
  TAnsiStringList source;
  source.SetLineBreak("|");
  source.SetNameValueSeparator(':');
  source.SetCaseSensitive(true);
  source.SetDuplicates(TDuplicates::dupAccept);
  source.AddObject("b", &object);
  source.Add("a");
  source.SetSorted(true);

  TAnsiStringList target;
  target.Add("old");
  target.Assign(&source);
  EXPECT_EQ(Entries(target), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(target.GetObject(1), &object);
  EXPECT_EQ(target.Text(), "a|b|");
  EXPECT_EQ(target.NameValueSeparator(), ':');
  EXPECT_TRUE(target.CaseSensitive());
  EXPECT_EQ(target.Duplicates(), TDuplicates::dupAccept);
  EXPECT_TRUE(target.Sorted());

  VectorStrings base;
  base.Assign(&source);  // the base copies entries and settings only
  EXPECT_EQ(base.Text(), "a|b|");
}

TEST(AnsiStringList, AssignFromItselfKeepsTheEntries) {
  TAnsiStringList list;
  AddAll(list, {"a", "b"});
  // Clearing the target before reading the source would lose everything here.
  list.Assign(&list);
  EXPECT_EQ(Entries(list), (std::vector<std::string>{"a", "b"}));
  // The source grows as it is read, so only the two entries there at the start may be added, or
  // the copying would never end.
  list.AddStrings(list);
  EXPECT_EQ(Entries(list), (std::vector<std::string>{"a", "b", "a", "b"}));
}

TEST(AnsiStringList, AssignFromSomethingElseIsAConversionError) {
  struct Other : framework::TPersistent {
    std::string ClassName() const override { return "TOther"; }
  } other;
  TAnsiStringList list;
  try {
    list.Assign(&other);
    ADD_FAILURE();
  } catch (const framework::EConvertError& error) {
    EXPECT_EQ(std::string(error.what()), "Cannot assign a TOther to a TAnsiStringList");
  }
  EXPECT_THROW(list.Assign(nullptr), framework::EConvertError);
}

TEST(AnsiStringList, BaseOperationsWorkThroughTheAbstractSlots) {
  VectorStrings list;
  AddAll(list, {"a", "b", "c"});
  // VectorStrings overrides neither Put nor Exchange, so the base has to work them out through the
  // slots it was given. Capacity is not overridden either and simply equals the count.
  list.Put(1, "B");
  list.Exchange(0, 2);
  EXPECT_EQ(Entries(list), (std::vector<std::string>{"c", "B", "a"}));
  EXPECT_EQ(list.IndexOf("b"), -1);  // the base compares with case
  EXPECT_EQ(list.IndexOf("B"), 1);
  EXPECT_EQ(list.Capacity(), 3);
  list.SetTextStr("x\ny");
  EXPECT_EQ(list.Text(), "x\r\ny\r\n");
}

TEST(AnsiStringList, GetTextIsCutAtTheFirstNul) {
  TAnsiStringList list;
  AddAll(list, {"ab", "c\0d"s, "e"});
  // The full text is ab, then c NUL d, then e, each with its break. A C string reaches only to the
  // NUL, so the rest is dropped.
  auto text = list.GetText();
  EXPECT_STREQ(text.get(), "ab\r\nc");
  list.SetText("x\r\ny");
  EXPECT_EQ(Entries(list), (std::vector<std::string>{"x", "y"}));
  list.SetText(nullptr);
  EXPECT_EQ(list.Count(), 0);
}

TEST(AnsiStringListStreams, SaveWritesTheBytesOrTheEncodedText) {
  const test_support::PinnedAnsiCodePage windows1252(plat::kCodePageWindows1252);
  struct Case {
    const plat::TEncoding* encoding;
    std::string bytes;
  };
  // 0xE4 is U+00E4 and takes C3 A4 in UTF-8. 0x81 has no character in Windows-1252 and travels as
  // U+0081, so it survives the round trip. The UTF-8 and UTF-16 forms begin with a byte order
  // mark.
  const Case cases[] = {
      {nullptr, "\xE4\x81\r\n"},
      {&plat::TEncoding::Ansi(), "\xE4\x81\r\n"},
      {&plat::TEncoding::UTF8(), "\xEF\xBB\xBF\xC3\xA4\xC2\x81\r\n"},
      {&plat::TEncoding::Unicode(), "\xFF\xFE\xE4\x00\x81\x00\r\x00\n\x00"s},
  };
  for (const auto& c : cases) {
    TAnsiStringList list;
    list.Add("\xE4\x81");
    framework::TMemoryStream stream;
    list.SaveToStream(stream, c.encoding);
    EXPECT_EQ(stream.Bytes(), c.bytes);

    TAnsiStringList loaded;
    // Saving leaves the position at the end, and loading starts from the position.
    stream.SetPosition(0);
    loaded.LoadFromStream(stream, c.encoding);  // loading with it undoes the saving
    EXPECT_EQ(Entries(loaded), Entries(list));
  }
  TAnsiStringList list;
  list.Add("\xE4");
  framework::TMemoryStream raw;
  list.SaveToStream(raw);
  EXPECT_EQ(raw.Bytes(), "\xE4\r\n");
}

TEST(AnsiStringListStreams, LoadReadsFromThePositionToTheEnd) {
  framework::TMemoryStream stream;
  stream.WriteBuffer("skip|a\r\nb");
  stream.SetPosition(5);
  TAnsiStringList list;
  list.LoadFromStream(stream);
  EXPECT_EQ(Entries(list), (std::vector<std::string>{"a", "b"}));
}

class AnsiStringListFileTest : public testing::Test {
 protected:
  std::u16string Path(const char* name) { return plat::Utf8ToUtf16((dir_ / name).string()); }
  const test_support::PinnedAnsiCodePage windows1252_{plat::kCodePageWindows1252};
  const test_support::TempFolder temp_{"rz_list"};
  const fs::path dir_ = temp_.Path();
};

TEST_F(AnsiStringListFileTest, SavedFileLoadsBack) {
  TAnsiStringList list;
  // The last entry is empty: it is saved as a bare line break and must come back as a third entry.
  AddAll(list, {"a=1", "\xE4", ""});
  list.SaveToFile(Path("list.txt"));
  EXPECT_EQ(test_support::ReadFile(dir_ / "list.txt"), "a=1\r\n\xE4\r\n\r\n");
  TAnsiStringList loaded;
  loaded.LoadFromFile(Path("list.txt"));
  EXPECT_EQ(Entries(loaded), Entries(list));
  list.SaveToFile(Path("utf8.txt"), &plat::TEncoding::UTF8());
  loaded.LoadFromFile(Path("utf8.txt"), &plat::TEncoding::UTF8());
  EXPECT_EQ(Entries(loaded), Entries(list));
}

TEST_F(AnsiStringListFileTest, FilesThatCannotBeOpenedRaiseStreamErrors) {
  using plat::FailureKind;
  using test_support::RaisedKind;
  TAnsiStringList list;
  list.Add("keep");
  auto load = [&](const char* name) {
    // The path is copied into the returned call, which runs after this lambda has ended; the list
    // is taken by reference and must still exist then.
    return [&list, path = Path(name)] { list.LoadFromFile(path); };
  };
  auto save = [&](const char* name) {
    return [&list, path = Path(name)] { list.SaveToFile(path); };
  };
  EXPECT_EQ(RaisedKind<framework::EFOpenError>(load("missing.txt")), FailureKind::kNotFound);
  // A load that cannot open its file must fail before it clears the list.
  EXPECT_EQ(list.Count(), 1);  // unchanged
  EXPECT_EQ(RaisedKind<framework::EFCreateError>(save("missing/x.txt")), FailureKind::kNotFound);
  test_support::WriteFile(dir_ / "held.txt", "held");
  // Held until the end of the test, so both the save and the load meet an open file.
  auto holder = plat::ExclusiveFile::CreateAlways(Path("held.txt"));
  ASSERT_TRUE(holder.has_value());
  EXPECT_EQ(RaisedKind<framework::EFCreateError>(save("held.txt")), FailureKind::kInUse);
  // A writer holds it.
  EXPECT_EQ(RaisedKind<framework::EFOpenError>(load("held.txt")), FailureKind::kInUse);
}

}  // namespace
