/*
 * Pins down three decoders for HTML character references and the tables behind them.
 * DecodeEntities handles named and numeric references but leaves those for markup characters
 * alone, DecodeMarkupEntities handles just those, and DecodeNamedEntity decodes a single name at a
 * given position. Most cases are input and output pairs run through parameterised tests; the name
 * table is compared with a list built independently here. Many inputs are malformed on purpose,
 * since text that is not a valid reference must usually come out unchanged.
 */
#include "hint/entities.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace {

struct DecodeCase {
  std::u16string input;
  std::u16string expected;
};

// Used by GoogleTest to describe a parameter; it gives the length in UTF-16 units instead of the
// text.
void PrintTo(const DecodeCase& c, std::ostream* os) {
  *os << "input of " << c.input.size() << " units";
}

class DecodeEntitiesBothOn : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeEntitiesBothOn, Decodes) {
  EXPECT_EQ(DecodeEntities(GetParam().input, kEveryEntityForm), GetParam().expected);
}

// Numbers from 128 to 159 go through the Windows-1252 mapping, so both &#150; and &#x96; give
// U+2013. 65279 is the byte order mark and disappears. Control codes such as 31 and the markup
// characters 34, 38 and 60 stay encoded. In "&#0000065xyz" the seven digits give 65, an "A", and
// the x is consumed in place of the semicolon, which leaves "Ayz".
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeEntitiesBothOn,
    testing::Values(
        // Named references: exact, case-sensitive, with their ";".
        DecodeCase{u"caf&eacute;", u"caf\u00E9"}, DecodeCase{u"&Eacute;", u"\u00C9"},
        DecodeCase{u"&EACUTE;", u"&EACUTE;"}, DecodeCase{u"&eacute", u"&eacute"},
        DecodeCase{u"&thinsp;", u" "}, DecodeCase{u"&euro;", u"\u20AC"},
        DecodeCase{u"&Yuml;", u"\u0178"}, DecodeCase{u"&yuml;", u"\u00FF"},
        DecodeCase{u"a&apos;b&bull;", u"a'b\u2022"}, DecodeCase{u"&nbsp;", u" "},
        // The four markup references are left for DecodeMarkupEntities.
        DecodeCase{u"&amp;&lt;&gt;&quot;", u"&amp;&lt;&gt;&quot;"},
        // Numeric references.
        DecodeCase{u"&#233;tudes", u"\u00E9tudes"}, DecodeCase{u"&#x00E9;tudes", u"\u00E9tudes"},
        DecodeCase{u"&#X00e9;tudes", u"\u00E9tudes"}, DecodeCase{u"&#150;abcde", u"\u2013abcde"},
        DecodeCase{u"&#x96;abcde", u"\u2013abcde"}, DecodeCase{u"&#160;abcde", u" abcde"},
        DecodeCase{u"&#65279;abcd", u"abcd"}, DecodeCase{u"&#31;abcdef", u"&#31;abcdef"},
        DecodeCase{u"&#60;abcdef", u"&#60;abcdef"}, DecodeCase{u"&#x26;abcdef", u"&#x26;abcdef"},
        DecodeCase{u"&#34;abcdef", u"&#34;abcdef"}, DecodeCase{u"&#12a4;bcdef", u"&#12a4;bcdef"},
        DecodeCase{u"&#0000065;xyz", u"Axyz"}, DecodeCase{u"&#0000065xyz", u"Ayz"},
        DecodeCase{u"&#x;abcdefg", u"&#x;abcdefg"}, DecodeCase{u"&#;abcdefgh", u"&#;abcdefgh"},
        // Above U+FFFF: a surrogate pair; beyond Unicode: the replacement character.
        DecodeCase{u"&#x1F600;", u"\U0001F600"}, DecodeCase{u"&#128512;", u"\U0001F600"},
        DecodeCase{u"&#xFFFFFF;", u"\uFFFD"}, DecodeCase{u"&#9999999;", u"\uFFFD"},
        // Near the end of the text: decoded when complete, copied when cut off.
        DecodeCase{u"caf&#233;", u"caf\u00E9"}, DecodeCase{u"&#65", u"&#65"},
        DecodeCase{u"&#x4", u"&#x4"}, DecodeCase{u"&#", u"&#"},
        // Bare and unterminated ampersands, empty text.
        DecodeCase{u"", u""}, DecodeCase{u"plain words", u"plain words"}, DecodeCase{u"&", u"&"},
        DecodeCase{u"a & b &&", u"a & b &&"},
        // Characters that hold the byte 0x26 without being an ampersand.
        DecodeCase{u"\u2626\u0126\u26FF", u"\u2626\u0126\u26FF"},
        DecodeCase{u"\u2626&eacute;\u0126&#233;xxxx", u"\u2626\u00E9\u0126\u00E9xxxx"},
        DecodeCase{u"&zzz;&eacute;", u"&zzz;\u00E9"}, DecodeCase{u"&&eacute;", u"&\u00E9"},
        DecodeCase{u"&eacu", u"&eacu"},
        // Seven digits fill the window; the eighth character is skipped like a ";".
        DecodeCase{u"&#99999999999999999999;", u"\uFFFD999999999999;"}));

TEST(DecodeEntities, OptionsOffLeaveTheirReferences) {
  EXPECT_EQ(DecodeEntities(u"&nbsp;x", {.Nbsp = false, .Numeric = true}), u"&nbsp;x");
  EXPECT_EQ(DecodeEntities(u"&#233;tudes", {.Nbsp = true, .Numeric = false}), u"&#233;tudes");
  // Other named references are decoded whatever the options say: with both off, &eacute; still
  // becomes one character while &#233; stays.
  EXPECT_EQ(DecodeEntities(u"&eacute;&#233;tudes", {.Nbsp = false, .Numeric = false}),
            u"\u00E9&#233;tudes");
}

TEST(Cp1252ToUnicode, MapsOnlyTheDefinedHighControls) {
  // Codes such as 150 and 159 move to their Unicode characters, 0x2013 and 0x178. Others in the
  // same range, among them 128, 142 and 158, come back as they are, as do values outside it such
  // as 0, 160 and 200.
  const std::map<std::uint32_t, std::uint32_t> cases{
      {130, 8218}, {142, 142}, {158, 158}, {128, 128},   {200, 200},  {150, 8211},
      {153, 8482}, {159, 376}, {141, 141}, {143, 143},   {144, 144},  {157, 157},
      {129, 129},  {160, 160}, {0, 0},     {131, 0x192}, {156, 0x153}};
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(Cp1252ToUnicode(value), expected) << value;
  }
}

// The HTML 4 Latin-1 entity names in code point order, U+00A1 to U+00FF.
const char* const kLatin1Names[] = {
    "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",
    "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",
    "sup3",   "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",
    "frac14", "frac12", "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",
    "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute",
    "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",
    "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",
    "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil", "egrave",
    "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",   "eth",    "ntilde",
    "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave", "uacute",
    "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};

std::map<std::u16string, char16_t> ExpectedTable() {
  std::map<std::u16string, char16_t> expected;
  // Counts up with each name, so the order of kLatin1Names decides the expected values; a missing
  // or swapped name would shift or exchange them.
  char16_t code = 0xA1;
  for (const char* name : kLatin1Names) {
    // Widens the name character by character, which is enough because the names are plain ASCII.
    expected[std::u16string(name, name + std::char_traits<char>::length(name))] = code++;
  }
  // Keys are case-sensitive, so Yuml at 0x178 stands beside the Latin-1 yuml at 0xFF. insert would
  // not replace an existing name, and such a clash would show up as a total below 106.
  expected.insert({{u"apos", 0x27},
                   {u"bull", 0x2022},
                   {u"euro", 0x20AC},
                   {u"ndash", 0x2013},
                   {u"mdash", 0x2014},
                   {u"OElig", 0x152},
                   {u"oelig", 0x153},
                   {u"Yuml", 0x178},
                   {u"trade", 0x2122},
                   {u"rsquo", 0x2019},
                   {u"thinsp", 0x20}});
  return expected;
}

TEST(NamedEntityTable, IsTheLatin1SetWithoutNbspPlusElevenNames) {
  const std::map<std::u16string, char16_t> expected = ExpectedTable();
  // Checks the list in this file before it is used as a yardstick: U+00A1 to U+00FF is 95
  // characters, and the eleven extra names bring the total to 106.
  ASSERT_EQ(std::size(kLatin1Names), 95u);
  ASSERT_EQ(expected.size(), 106u);
  std::map<std::u16string, char16_t> actual;
  for (const TNamedEntity& entry : NamedEntityTable()) {
    // emplace reports false for a name already present; without this check a map would silently
    // hide duplicates in the table.
    EXPECT_TRUE(actual.emplace(entry.Name(), entry.Character).second) << "duplicate name";
  }
  EXPECT_EQ(actual, expected);
}

TEST(DecodeNamedEntity, DecodesEveryNameAndMovesPastIt) {
  for (const auto& [name, character] : ExpectedTable()) {
    const std::u16string text = u"x&" + name + u";y";
    // The index of the ampersand, after the leading x.
    std::size_t position = 1;
    std::u16string decoded;
    ASSERT_TRUE(DecodeNamedEntity(text, position, decoded));
    EXPECT_EQ(decoded, std::u16string(1, character));
    // The last index is that of the trailing y, so the semicolon has been consumed and nothing
    // beyond it.
    EXPECT_EQ(position, text.size() - 1);
  }
}

// Each text fails for a reason of its own, such as a name outside the table (nbsp, lt), a missing
// semicolon, a space before it, an empty name or extra letters after a valid one. A caller can
// therefore copy the ampersand and carry on from the same position.
TEST(DecodeNamedEntity, FailureLeavesPositionAndResult) {
  for (std::u16string text :
       {u"&nbsp;", u"&eacute", u"&Eacute ;", u"&", u"&;", u"&frac14x;", u"&lt;"}) {
    std::size_t position = 0;
    std::u16string decoded = u"unchanged";
    EXPECT_FALSE(DecodeNamedEntity(text, position, decoded));
    EXPECT_EQ(position, 0u);
    EXPECT_EQ(decoded, u"unchanged");
  }
}

class DecodeMarkupEntitiesCases : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeMarkupEntitiesCases, Decodes) {
  EXPECT_EQ(DecodeMarkupEntities(GetParam().input), GetParam().expected);
}

// Unlike the other named references, these four ignore case but still need their semicolon.
// Numbers may have up to five digits, so &#00060; is decoded and &#000060; is not. A number may
// also end with the text, or have another character consumed in place of the semicolon, as in
// "&#00060x". Decoding is a single pass: "&amp;lt;" becomes "&lt;" and is not decoded again to
// "<".
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeMarkupEntitiesCases,
    testing::Values(DecodeCase{u"&lt;b&gt; &amp; &quot;", u"<b> & \""},
                    DecodeCase{u"&LT;&Amp;&QuOt;&gT;", u"<&\">"},
                    DecodeCase{u"&#60;b&#62;", u"<b>"}, DecodeCase{u"&#00060;", u"<"},
                    DecodeCase{u"&#000060;", u"&#000060;"}, DecodeCase{u"&#65;", u"&#65;"},
                    DecodeCase{u"x&#60", u"x<"}, DecodeCase{u"&#38;&#34;", u"&\""},
                    DecodeCase{u"&#00060x", u"<"}, DecodeCase{u"&#6a;", u"&#6a;"},
                    DecodeCase{u"&#", u"&#"}, DecodeCase{u"&#;", u"&#;"},
                    DecodeCase{u"&eacute;", u"&eacute;"}, DecodeCase{u"&lt", u"&lt"},
                    DecodeCase{u"&amp", u"&amp"}, DecodeCase{u"&quot", u"&quot"},
                    DecodeCase{u"", u""}, DecodeCase{u"no references", u"no references"},
                    DecodeCase{u"&&", u"&&"}, DecodeCase{u"\u2626\u0126", u"\u2626\u0126"},
                    DecodeCase{u"\u2626&lt;\u0126", u"\u2626<\u0126"},
                    DecodeCase{u"&amp;lt;", u"&lt;"}));

}  // namespace
