// The POSIX front end: the program's ANSI code page is its locale's (platform/text.h),
// and a dial runs on a thread of the core's own, which may call the notifier.
#include "nmras/dial.h"
#include "nmras/face.h"
#include "platform/memory.h"
#include "platform/text.h"

namespace nmras {
namespace {

class PosixFace final : public Face {
 public:
  std::string ToAnsi(std::string_view utf8) const override {
    return plat::UnicodeToAnsi(plat::Utf8ToUtf16(utf8));
  }

  // The text may be a password: its UTF-16 form is wiped.
  bool TryToAnsi(std::string_view utf8, std::string& ansi) const override {
    const plat::Wiped<std::u16string> text(plat::Utf8ToUtf16(utf8));
    return plat::TryUnicodeToAnsi(*text, ansi);
  }

  std::string ToUtf8(std::string_view ansi) const override {
    const plat::Wiped<std::u16string> text(plat::AnsiToUnicode(ansi));
    return plat::Utf16ToUtf8(*text);
  }

  bool StartDial(const DialOrder& order) const override { return nmras::StartDial(order); }
};

}  // namespace

const Face& ProcessFace() {
  static const PosixFace face;
  return face;
}

}  // namespace nmras
