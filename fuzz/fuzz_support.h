// Shared pieces of the fuzz targets: a property check that aborts (so libFuzzer keeps
// the input that broke it) and a reader that splits the input into parameters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace fuzz {

// A violated property is a finding: report it and abort.
inline void Require(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "property violated: %s\n", property);
  std::abort();
}

// Takes parameters from the front of the input; what is left is the text under test.
class InputReader {
 public:
  InputReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t Byte() {
    if (size_ == 0) return 0;
    --size_;
    return *data_++;
  }

  // The next `count` bytes (fewer when the input ends), each widened to one UTF-16
  // unit: markup and switches are ASCII at heart, so the fuzzer reaches them sooner.
  std::u16string WidenedText(std::size_t count) {
    count = count < size_ ? count : size_;
    std::u16string text(data_, data_ + count);
    data_ += count;
    size_ -= count;
    return text;
  }

  // The rest of the input: widened bytes, or little-endian UTF-16 units (any unit,
  // lone surrogates included) when `utf16` is set.
  std::u16string RestAsText(bool utf16) {
    if (!utf16) return WidenedText(size_);
    std::u16string text;
    for (; size_ >= 2; data_ += 2, size_ -= 2) {
      text.push_back(static_cast<char16_t>(data_[0] | (data_[1] << 8)));
    }
    return text;
  }

  std::string RestAsBytes() {
    std::string bytes(reinterpret_cast<const char*>(data_), size_);
    data_ += size_;
    size_ = 0;
    return bytes;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

// A heap copy of exactly the text's length, so AddressSanitizer catches any read
// beyond its end (std::u16string keeps a terminator and spare capacity there).
template <class Char>
class ExactCopy {
 public:
  explicit ExactCopy(std::basic_string_view<Char> text)
      : chars_(std::make_unique<Char[]>(text.size())), size_(text.size()) {
    text.copy(chars_.get(), text.size());
  }
  std::basic_string_view<Char> View() const { return {chars_.get(), size_}; }

 private:
  std::unique_ptr<Char[]> chars_;
  std::size_t size_;
};

}  // namespace fuzz
