// mySimpleIni: the result document, key=value lines in UTF-8 with escaped values, CR LF
// after every line, and an optional section header. Write-only: nothing is read back.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "result/QxAnsiClasses.h"

class TMySimpleIni {
 public:
  // The section name is kept in the ANSI code page. A name with ':' is reported in an
  // information box, only while a debugger is attached; the document is created anyway.
  explicit TMySimpleIni(std::u16string_view section);
  TMySimpleIni(const TMySimpleIni&) = delete;
  TMySimpleIni& operator=(const TMySimpleIni&) = delete;
  virtual ~TMySimpleIni();

  // Stores the value UTF-8 encoded and escaped under the key: the first line whose key
  // equals this one (A to Z folded) is replaced, else a line is appended.
  void WriteString(std::u16string_view key, std::u16string_view value);
  void WriteBool(std::u16string_view key, bool value);
  // As WriteString, with a value that is already UTF-8.
  void SetRawValue(std::u16string_view key, std::string_view value);
  // The whole file: the header (when there is a section not already named in the
  // lines), then every line followed by CR LF.
  std::string BuildText() const;
  // Writes BuildText() with WriteFileWithRetry; true when the file was written completely.
  bool SaveToFile(std::u16string_view fileName) const;

 private:
  std::string FSection;
  std::unique_ptr<TAnsiStringList> FLines;
};

// Backslash, LF and CR become "\92", "\10" and "\13"; every other byte stays.
std::string EscapeIniValue(std::string_view s);
