/*
 * Checks ScrambleText, which combines each byte with a key byte chosen by position, so that the
 * same call scrambles and restores. One test pins exact bytes against a key stream written out
 * here; the others check properties over wider input: inversion, unchanged length, dependence on
 * position and the high bit.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/mytool.h"

namespace {

using namespace std::string_literals;

// The key stream of kScrambleSeed, worked out independently of the code: a host that
// unscrambles must produce exactly these bytes.
const std::string kKeyStream = "\xE7\xEF\xCE\xE2\x89\xB5\xAE\xAB\xA1\xDE\xE3\xF7\x82\x91\xAD\xCF";

TEST(ScrambleText, KnownAnswers) {
  struct Case {
    const char* label;
    std::string text;
    std::string scrambled;
  };
  // Each byte is XORed with the stream: 'P' is 0x50, and 0x50 ^ 0xE7 gives 0xB7, the first byte
  // expected for Password.
  const Case cases[] = {
      {"NUL bytes reveal the key stream", std::string(kKeyStream.size(), '\0'), kKeyStream},
      {"a word", "Password", "\xB7\x8E\xBD\x91\xFE\xDA\xDC\xCF"},
      {"empty stays empty", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ScrambleText(c.text), c.scrambled) << c.label;
}

TEST(ScrambleText, IsItsOwnInverse) {
  std::string allBytes;
  for (int i = 0; i < 256; ++i) allBytes += static_cast<char>(i);
  const std::string inputs[] = {"a",      "user name",         "\0\0x\0"s,
                                allBytes, allBytes + allBytes, "\xE4\xF6\xFC\\\r\n"};
  for (const auto& input : inputs) {
    std::string scrambled = ScrambleText(input);
    EXPECT_EQ(scrambled.size(), input.size());
    EXPECT_EQ(ScrambleText(scrambled), input);
  }
}

TEST(ScrambleText, EachByteDependsOnlyOnItsInputAndPosition) {
  std::string user = ScrambleText("common-user");
  std::string pass = ScrambleText("common-pass!");
  // common- is seven bytes long; at index 7 the inputs first differ, u against p.
  EXPECT_EQ(user.substr(0, 7), pass.substr(0, 7));
  EXPECT_NE(user[7], pass[7]);
}

TEST(ScrambleText, FlipsTheHighBitOfEveryByte) {
  std::string ascii;
  for (int i = 0; i < 128; ++i) ascii += static_cast<char>(i);
  std::string high;
  for (int i = 128; i < 256; ++i) high += static_cast<char>(i);
  for (unsigned char byte : ScrambleText(ascii)) EXPECT_GE(byte, 0x80);
  for (unsigned char byte : ScrambleText(high)) EXPECT_LT(byte, 0x80);
}

}  // namespace
