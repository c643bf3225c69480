// mytool: the utility routines that several parts of the program share.
//
// One file per concern, each section below naming its file. Every declaration here is
// the unit's public surface and stays, also where nothing outside the unit calls it
// (RightText, ReplaceTextIgnoreCase, SetBusyCursor, WriteFileOnce, DigitsOnly,
// HexDigitValue).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/color.h"
#include "platform/failure.h"
#include "platform/sync.h"

// --- mytool.cpp: the unit's lifetime, created before the program entry and finalised
// after it ---
// Creates FileWriteLock and empties the default-font caches.
void InitializeMytool();
// Frees FileWriteLock and releases the cached font name.
void FinalizeMytool();

// --- switches.cpp: command-line switches ---
// The program's own path and the values of the value switches (kValueSwitches) are
// never searched; `programPath` is the program's path as the platform reports it
// (Application.ExeName), which an unquoted line may begin with (see SearchableCharacters
// in switches.cpp). The caller passes it, taken once for the run: what is shielded
// depends on it.
//
// Removes every form of the switch ("-name ", "/name ", then " /name" and " -name" at
// the end); true when any was found.
bool HasSwitch(std::u16string& commandLine, std::u16string_view name,
               std::u16string_view programPath);
// The first occurrence's double-quoted value, or empty; when a complete value was
// found, the name and the quoted value are cut out and the line is trimmed.
void ExtractSwitchValue(std::u16string& commandLine, std::u16string_view name,
                        std::u16string& value, std::u16string_view programPath);

// --- paths.cpp: paths ---
// Appends the platform's path delimiter unless the path already ends in it.
std::u16string AddTrailingBackslash(std::u16string_view path);
bool FileOrMaskExists(std::u16string_view pathOrMask);

// --- info_boxes.cpp: information boxes and the screen cursor ---
void ShowInfo(std::u16string_view text);
void ShowInfoSystemModal(std::u16string_view text);
void SetBusyCursor(int code);

// --- scramble.cpp: credential scrambling ---
// The generator's fixed start value. Not a secret: a host unscrambles with it.
inline constexpr std::uint32_t kScrambleSeed = 0x5241565Au;
// XOR with a key stream of a 32-bit LCG restarted from kScrambleSeed; its own inverse.
std::string ScrambleText(std::string_view text);

// --- text_edits.cpp: edits of a text ---
std::u16string RightText(std::u16string_view text, int count);
std::u16string RemoveChar(std::u16string_view text, char16_t ch);
// Every match, A to Z folded, from left to right; replaced text is not searched again.
std::string ReplaceTextIgnoreCase(std::string_view text, std::string_view pattern,
                                  std::string_view replacement);

// --- file_writing.cpp: result file writing ---
// Up to four attempts within about a second; true when an attempt wrote every byte.
// The file is whole or absent: an attempt that fails leaves no file behind.
bool WriteFileWithRetry(std::u16string_view fileName, std::string_view text);
// One attempt under FileWriteLock; tests as a boolean, and says why it failed: the
// failure of the file call, kNotFound for an empty path, kOther (code 0) for a write
// that came up short or an attempt outside the unit's life.
plat::Status WriteFileOnce(std::u16string_view fileName, std::string_view text);
// Serialises single write attempts; exists between InitializeMytool and FinalizeMytool.
extern plat::TCriticalSection* FileWriteLock;

// --- numbers.cpp: numbers and colours read from text ---
std::u16string DigitsOnly(std::u16string_view text);
std::int32_t IntFromText(std::u16string_view text, std::int32_t defaultValue);
// Throws framework::EConvertError for a character that is neither 0-9 nor A-F.
int HexDigitValue(char16_t ch);
// Throws framework::EConvertError for a character that is not a hexadecimal digit.
std::int32_t HexToInt(std::u16string_view text);
std::int32_t MaxOf(std::int32_t a, std::int32_t b);
std::u16string BoolToDigit(bool value);
// RRGGBB (no '#') as a canvas colour; black when a character is not a hexadecimal digit.
plat::TColor HtmlColorToColor(std::u16string_view text);

// --- default_font.cpp: the default interface font ---
bool IsVistaOrLater();
std::u16string DefaultFontName();
std::int32_t DefaultFontSize();
// Empties both default-font caches (InitializeMytool and FinalizeMytool call it).
void ResetDefaultFontCaches();
