// Text encodings for saving and loading 8-bit text: the ANSI code page, UTF-8 and
// UTF-16 little-endian, each with its preamble (byte-order mark) where it has one.
// Backends implement: nothing; neutral (platform/encoding.cpp, over platform/text.h).
#pragma once

#include <string>
#include <string_view>

namespace plat {

class TEncoding {
 public:
  virtual ~TEncoding() = default;
  // The byte-order mark written before the text; empty for the ANSI code page.
  virtual std::string_view Preamble() const = 0;
  virtual std::string GetBytes(std::u16string_view text) const = 0;
  virtual std::u16string GetString(std::string_view bytes) const = 0;

  // Shared instances, alive for the whole program.
  static const TEncoding& Ansi();
  static const TEncoding& UTF8();     // preamble EF BB BF
  static const TEncoding& Unicode();  // UTF-16LE, preamble FF FE
};

}  // namespace plat
