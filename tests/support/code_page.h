// The ANSI code page a test means, pinned for its scope: the POSIX backend takes it from
// the locale, and the suite runs under UTF-8 locales and under "C" alike.
#pragma once

#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix/testing.h"
#include "platform/text.h"

namespace test_support {

// The locales that give the POSIX build's two ANSI code pages.
inline constexpr char kUtf8Locale[] = "C.UTF-8";
inline constexpr char kWindows1252Locale[] = "C";

// This process's code page (its own copy of the platform layer) pinned.
class PinnedAnsiCodePage {
 public:
  explicit PinnedAnsiCodePage(unsigned codePage) { plat::SetAnsiCodePageForTests(codePage); }
  ~PinnedAnsiCodePage() { plat::SetAnsiCodePageForTests(0); }
  PinnedAnsiCodePage(const PinnedAnsiCodePage&) = delete;
  PinnedAnsiCodePage& operator=(const PinnedAnsiCodePage&) = delete;
};

// The locale variables of the environment, cleared for the scope and then restored.
class SavedLocaleEnvironment {
 public:
  static constexpr const char* kNames[] = {"LC_ALL", "LC_CTYPE", "LANG", "LC_MESSAGES"};

  SavedLocaleEnvironment() {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
      ::unsetenv(name);
    }
  }
  ~SavedLocaleEnvironment() {
    for (std::size_t i = 0; i < std::size(kNames); ++i) {
      if (saved_[i]) {
        ::setenv(kNames[i], saved_[i]->c_str(), 1);
      } else {
        ::unsetenv(kNames[i]);
      }
    }
  }
  SavedLocaleEnvironment(const SavedLocaleEnvironment&) = delete;
  SavedLocaleEnvironment& operator=(const SavedLocaleEnvironment&) = delete;

 private:
  std::vector<std::optional<std::string>> saved_;
};

// The code page pinned in this process and, through LANG, in every library it loads in
// the scope (each reads the locale itself, with a platform layer of its own).
class PinnedLocale {
 public:
  explicit PinnedLocale(unsigned codePage) : pin_(codePage) {
    ::setenv("LANG", codePage == plat::kCodePageUtf8 ? kUtf8Locale : kWindows1252Locale, 1);
  }

 private:
  const SavedLocaleEnvironment saved_;
  const PinnedAnsiCodePage pin_;
};

}  // namespace test_support
