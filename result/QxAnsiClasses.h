// QxAnsiClasses: an ordered list of 8-bit strings, each with an associated object.
// TAnsiStrings is the abstract list with its text form, search, load and save;
// TAnsiStringList keeps the entries in a growable array and can stay sorted.
// Entries are bytes: the list never converts them, except when saving or loading with
// an explicit encoding.
//
// The result document uses only Add, Put, Get, Count and Text; everything else here is
// the unit's public surface, offered whole, and stays although the program never calls
// it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/persistent.h"
#include "framework/streams.h"
#include "platform/encoding.h"

class TAnsiStrings : public framework::TPersistent {
 public:
  TAnsiStrings() = default;
  TAnsiStrings(const TAnsiStrings&) = delete;
  TAnsiStrings& operator=(const TAnsiStrings&) = delete;
  ~TAnsiStrings() override = default;

  std::string ClassName() const override { return "TAnsiStrings"; }

  // Virtual operations, in the order of their slots.
  void Assign(const framework::TPersistent* source) override;
  virtual std::string Get(int index) const = 0;
  virtual int GetCapacity() const;
  virtual int GetCount() const = 0;
  virtual framework::TObject* GetObject(int index) const;
  virtual std::string GetTextStr() const;
  virtual void Put(int index, std::string_view s);
  virtual void PutObject(int index, framework::TObject* object);
  virtual void SetCapacity(int newCapacity);
  virtual void SetTextStr(std::string_view text);

 protected:
  virtual void SetUpdating(bool updating);
  virtual int CompareEntries(std::string_view s1, std::string_view s2) const;

 public:
  virtual int Add(std::string_view s);
  virtual int AddObject(std::string_view s, framework::TObject* object);
  virtual void AddStrings(const TAnsiStrings& strings);
  virtual void Clear() = 0;
  virtual void Delete(int index) = 0;
  virtual void Exchange(int index1, int index2);
  // A newly allocated NUL-terminated copy of the text form, cut at its first NUL.
  virtual std::unique_ptr<char[]> GetText() const;
  virtual int IndexOf(std::string_view s) const;
  virtual int IndexOfName(std::string_view name) const;
  virtual int IndexOfObject(const framework::TObject* object) const;
  virtual void Insert(int index, std::string_view s) = 0;
  virtual void InsertObject(int index, std::string_view s, framework::TObject* object);
  virtual void LoadFromFile(std::u16string_view fileName);
  virtual void LoadFromFile(std::u16string_view fileName, const plat::TEncoding* encoding);
  virtual void LoadFromStream(framework::TStream& stream);
  virtual void LoadFromStream(framework::TStream& stream, const plat::TEncoding* encoding);
  virtual void Move(int curIndex, int newIndex);
  virtual void SaveToFile(std::u16string_view fileName);
  virtual void SaveToFile(std::u16string_view fileName, const plat::TEncoding* encoding);
  virtual void SaveToStream(framework::TStream& stream);
  virtual void SaveToStream(framework::TStream& stream, const plat::TEncoding* encoding);
  // The text setter applied to a NUL-terminated text (a null pointer is empty).
  virtual void SetText(const char* text);

  // Batches of changes: one OnChanging at the start, one OnChange at the end.
  void BeginUpdate();
  void EndUpdate();

  // Properties.
  int Count() const { return GetCount(); }
  int Capacity() const { return GetCapacity(); }
  std::string operator[](int index) const { return Get(index); }
  std::string Text() const { return GetTextStr(); }
  std::string LineBreak() const;
  void SetLineBreak(std::string_view lineBreak);
  char NameValueSeparator() const;
  void SetNameValueSeparator(char separator);
  char Delimiter() const;
  void SetDelimiter(char delimiter);
  char QuoteChar() const;
  void SetQuoteChar(char quoteChar);
  bool StrictDelimiter() const { return FStrictDelimiter; }
  void SetStrictDelimiter(bool strict);
  // The part of entry `index` before the first name-value separator ("" without one),
  // the part after it, and the value of the first entry named `name`.
  std::string Names(int index) const;
  std::string ValueFromIndex(int index) const;
  std::string Values(std::string_view name) const;

 protected:
  // Flags of FDefined: which settings have been set.
  enum : std::uint8_t {
    kDefinedDelimiter = 1,
    kDefinedQuoteChar = 2,
    kDefinedNameValueSeparator = 4,
    kDefinedLineBreak = 8,
    kDefinedStrictDelimiter = 16,
  };

  // Runs `change` inside BeginUpdate/EndUpdate, ending the batch on every path.
  template <class Change>
  void InUpdate(Change&& change) {
    BeginUpdate();
    try {
      change();
    } catch (...) {
      EndUpdate();
      throw;
    }
    EndUpdate();
  }

  // The getters of the line break and the separator store their default the first time
  // they are read, so these settings are mutable.
  mutable std::uint8_t FDefined = 0;
  mutable char FDelimiter = 0;
  mutable std::string FLineBreak;
  mutable char FQuoteChar = 0;
  mutable char FNameValueSeparator = 0;
  bool FStrictDelimiter = false;
  int FUpdateCount = 0;
};

enum class TDuplicates : std::uint8_t { dupIgnore, dupAccept, dupError };

class TAnsiStringList;
using TAnsiStringListSortCompare =
    std::function<int(TAnsiStringList& list, int index1, int index2)>;

class TAnsiStringList : public TAnsiStrings {
 public:
  TAnsiStringList() = default;
  ~TAnsiStringList() override;

  std::string ClassName() const override { return "TAnsiStringList"; }

  void Assign(const framework::TPersistent* source) override;
  std::string Get(int index) const override;
  int GetCapacity() const override { return FCapacity; }
  int GetCount() const override { return FCount; }
  framework::TObject* GetObject(int index) const override;
  std::string GetTextStr() const override;
  void Put(int index, std::string_view s) override;
  void PutObject(int index, framework::TObject* object) override;
  void SetCapacity(int newCapacity) override;

 protected:
  void SetUpdating(bool updating) override;
  int CompareEntries(std::string_view s1, std::string_view s2) const override;

 public:
  int Add(std::string_view s) override;
  int AddObject(std::string_view s, framework::TObject* object) override;
  void Clear() override;
  void Delete(int index) override;
  void Exchange(int index1, int index2) override;
  int IndexOf(std::string_view s) const override;
  void Insert(int index, std::string_view s) override;
  void InsertObject(int index, std::string_view s, framework::TObject* object) override;

 protected:
  virtual void NotifyChange();
  virtual void NotifyChanging();
  virtual void InsertEntry(int index, std::string_view s, framework::TObject* object);

 public:
  // Bisection over a sorted list: true when an equal entry was met; index is that entry
  // (the first of the equal ones with dupAccept) or the place where s would go.
  virtual bool Find(std::string_view s, int& index) const;
  virtual void Sort();
  virtual void CustomSort(const TAnsiStringListSortCompare& compare);

  // Properties.
  bool Sorted() const { return FSorted; }
  // Making the list sorted sorts it first.
  void SetSorted(bool sorted);
  TDuplicates Duplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates duplicates) { FDuplicates = duplicates; }
  bool CaseSensitive() const { return FCaseSensitive; }
  // A sorted list is sorted again under the new comparison.
  void SetCaseSensitive(bool caseSensitive);
  bool OwnsObjects() const { return FOwnsObject; }
  void SetOwnsObjects(bool ownsObjects) { FOwnsObject = ownsObjects; }
  void SetOnChange(framework::TNotifyEvent handler) { FOnChange = std::move(handler); }
  void SetOnChanging(framework::TNotifyEvent handler) { FOnChanging = std::move(handler); }

 private:
  void Grow();
  void QuickSort(int left, int right, const TAnsiStringListSortCompare& compare);
  void ExchangeItems(int index1, int index2);
  // Gives every entry an object slot (null) before the first object is stored.
  void MaterializeObjects();
  // The objects this list owns, taken out of their entries, to be freed afterwards.
  std::vector<std::unique_ptr<framework::TObject>> TakeOwnedObjects();

  // The entries: their texts, Count of them (Capacity is the growth rule's figure; the
  // storage itself grows as a vector's does); and their objects, kept apart and only once
  // some entry has one, so that a list of plain texts (the result document's) is as lean
  // as a vector of strings.
  std::vector<std::string> FList;
  std::vector<framework::TObject*> FObjects;  // empty, or one per entry
  int FCount = 0;
  int FCapacity = 0;
  bool FSorted = false;
  TDuplicates FDuplicates = TDuplicates::dupIgnore;
  bool FCaseSensitive = false;
  framework::TNotifyEvent FOnChange;
  framework::TNotifyEvent FOnChanging;
  bool FOwnsObject = false;
};
