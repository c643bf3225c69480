// Text put together in fixed storage, for code that may take neither the heap nor a lock
// (the crash reporter once a fault or a freeze has been seen).
// Backends implement: nothing; neutral, header only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace plat {

// Text appended into a fixed buffer, always NUL-terminated; what does not fit is cut.
class FixedText {
 public:
  FixedText(char* buffer, std::size_t size) : buffer_(buffer), size_(size) { buffer_[0] = '\0'; }
  FixedText& operator<<(std::string_view text) {
    for (char ch : text) {
      if (used_ + 1 >= size_) break;
      buffer_[used_++] = ch;
    }
    buffer_[used_] = '\0';
    return *this;
  }
  // Decimal digits, with leading zeros up to `width`.
  FixedText& Decimal(std::uintmax_t value, std::size_t width = 1) {
    return Digits(value, 10, width);
  }
  // "0x" and lower-case hexadecimal digits.
  FixedText& Hex(std::uintmax_t value) {
    *this << "0x";
    return Digits(value, 16, 1);
  }
  std::string_view View() const { return std::string_view(buffer_, used_); }

 private:
  FixedText& Digits(std::uintmax_t value, unsigned base, std::size_t width) {
    char digits[24];
    std::size_t count = 0;
    do {
      digits[count++] = "0123456789abcdef"[value % base];
      value /= base;
    } while (value != 0 || count < width);
    while (count > 0) *this << std::string_view(&digits[--count], 1);
    return *this;
  }

  char* buffer_;
  std::size_t size_;
  std::size_t used_ = 0;
};

}  // namespace plat
