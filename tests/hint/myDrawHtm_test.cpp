/*
 * Checks how tagged hint text is split into words, laid out, drawn and measured. Text goes through
 * Draw or Measure into DrawMarkupText; drawing leaves one record per word on a recording canvas,
 * while the extent and the link target come back in TMyDrawHtmlInfo. The canvas is shared within a
 * test: its records pile up and unbalanced tags leave their font behind, so tests that draw again
 * clear the records or put callerFont back where it matters. The last tests drive the lexer and
 * its name helpers directly, without a canvas.
 */
#include "hint/myDrawHtm.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/mytool.h"
#include "hint/markup_lexer.h"
#include "platform/posix/canvas_posix.h"
#include "platform/posix/testing.h"

namespace {

using plat::TBrushStyle;
using plat::TColor;
using plat::TFontStyle;
using plat::TFontStyles;

constexpr TColor kCallerColor = 0x123456;
// Smaller than the default font, so the empty word measured before the first tag
// (in the caller's font) does not set the first line's height.
constexpr std::int32_t kCallerSize = 8;
// TColor has red in the low byte and blue in the high one, the reverse of markup: #FF0000 is
// expected back as 0x0000FF and #FFFF00 as 0x00FFFF.
constexpr TColor kRed = 0x0000FF;
constexpr TColor kYellow = 0x00FFFF;
constexpr TColor kPureBlue = 0xFF0000;

// The recording canvas's metrics (platform/canvas.h).
std::int32_t CharWidth(std::int32_t size, bool bold = false) {
  // Half the size rounded up: 4 for size 8, 5 for size 9. As these differ, an X position shows
  // whether a word was measured in the caller's font or the default one.
  return (size + 1) / 2 + (bold ? 1 : 0);
}
std::int32_t LineHeightOf(std::int32_t size) {
  // Gives 14 for size 8, 15 for 9, 20 for 12 and 32 for 20; halving drops the remainder, so 9
  // gives 9 + 4 + 2.
  return size + size / 2 + 2;
}

TMarkupWrap WrapOf(bool wordWrap) {
  return wordWrap ? TMarkupWrap::Words : TMarkupWrap::None;
}

class MarkupCanvas : public testing::Test {
 protected:
  void SetUp() override {
    plat::ResetSystemInfoStandIn();  // Segoe UI, 9 points
    // Emptied after the system values are set back, so the next lookup of the default font reads
    // these and not what an earlier test left.
    ResetDefaultFontCaches();
    canvas.Font().SetName(u"Arial");
    canvas.Font().SetSize(kCallerSize);
    canvas.Font().SetColor(kCallerColor);
    callerFont = canvas.Font();
  }
  void TearDown() override { ResetDefaultFontCaches(); }

  TMyDrawHtmlInfo Draw(std::u16string_view text, plat::TRect rect = {10, 20, 1000, 500},
                       std::int32_t margin = 2, bool wordWrap = false) {
    TMyDrawHtmlInfo info;
    // Filled beforehand so that a test can see the call empty it; a leftover target would
    // otherwise pass for a found link.
    info.Href = u"stale";
    DrawMarkupText(
        canvas, rect, text,
        {.Mode = TMarkupMode::Draw, .Wrap = WrapOf(wordWrap), .Margin = margin, .TestPoint = {}},
        info);
    return info;
  }

  // Lays out from the origin with no margin, so the point counts from the first letter and the top
  // of the first line. A small right edge forces wrapping.
  TMyDrawHtmlInfo Measure(std::u16string_view text, plat::TPoint point, bool wordWrap = false,
                          std::int32_t right = 1000) {
    TMyDrawHtmlInfo info;
    DrawMarkupText(
        canvas, {0, 0, right, 500}, text,
        {.Mode = TMarkupMode::Measure, .Wrap = WrapOf(wordWrap), .Margin = 0, .TestPoint = point},
        info);
    return info;
  }

  // Refers to the canvas's own list, which grows with each drawing call, so indexes count from the
  // last time it was cleared.
  const std::vector<plat::TDrawnText>& Drawn() { return canvas.Handle().Drawn; }

  std::vector<std::u16string> DrawnWords() {
    std::vector<std::u16string> words;
    for (const plat::TDrawnText& drawn : Drawn()) words.push_back(drawn.Text);
    return words;
  }

  plat::TCanvas canvas;
  plat::TFont callerFont;
};

// Text that does not begin with a tag gets the default font but keeps the caller's colour. With
// left 10, margin 2 and letters 5 wide, the words start at 12 and 12 + 6 * 5 = 42. The width is
// the right edge counted from zero, 67, while the height, 14 + 2 + 4 = 20, leaves out the
// rectangle's top.
TEST_F(MarkupCanvas, PlainTextIsSetInTheDefaultFontFromTheMargin) {
  const TMyDrawHtmlInfo info = Draw(u"Hello world");
  ASSERT_EQ(DrawnWords(), (std::vector<std::u16string>{u"Hello ", u"world"}));
  const std::int32_t w = CharWidth(9);
  for (const plat::TDrawnText& drawn : Drawn()) {
    EXPECT_EQ(drawn.Font.Name(), u"Segoe UI");
    EXPECT_EQ(drawn.Font.Size(), 9);
    EXPECT_EQ(drawn.Font.Color(), kCallerColor);
    EXPECT_TRUE(drawn.Font.Style().Empty());
    EXPECT_EQ(drawn.BrushStyle, TBrushStyle::bsClear);
    EXPECT_EQ(drawn.Y, 22);
  }
  EXPECT_EQ(Drawn()[0].X, 12);
  EXPECT_EQ(Drawn()[1].X, 12 + 6 * w);
  EXPECT_EQ(info.Width, 12 + 11 * w);
  EXPECT_EQ(info.Height, LineHeightOf(kCallerSize) + 2 + 4);  // restored font, margin, bottom
  EXPECT_TRUE(info.Href.empty());
  EXPECT_EQ(canvas.Font(), callerFont);
  EXPECT_EQ(canvas.Brush().Style(), TBrushStyle::bsSolid);
}

TEST_F(MarkupCanvas, LineBreakStartsAtTheMarginOneLineLower) {
  Draw(u"Line one<br>Line two");
  ASSERT_EQ(DrawnWords(), (std::vector<std::u16string>{u"Line ", u"one", u"Line ", u"two"}));
  EXPECT_EQ(Drawn()[2].X, 12);
  EXPECT_EQ(Drawn()[2].Y, 22 + LineHeightOf(9));
}

// No word is set before the break, so the line has the height of the caller's font: 22 + 14 = 36,
// not 22 + 15.
TEST_F(MarkupCanvas, LineBreakOnAnEmptyLineAdvancesByTheHeightOfPp) {
  Draw(u"<br>x");
  ASSERT_EQ(Drawn().size(), 1u);
  EXPECT_EQ(Drawn()[0].Y, 22 + LineHeightOf(kCallerSize));
}

// When the text begins with a tag the default font is not put in: face and size stay the caller's,
// and the tag just adds bold until it is closed.
TEST_F(MarkupCanvas, LeadingTagUsesTheCallersFontAndRestoresIt) {
  Draw(u"<b>bold</b>");
  ASSERT_EQ(Drawn().size(), 1u);
  EXPECT_EQ(Drawn()[0].Font.Name(), u"Arial");
  EXPECT_EQ(Drawn()[0].Font.Size(), kCallerSize);
  EXPECT_EQ(Drawn()[0].Font.Style(), TFontStyles{TFontStyle::fsBold});
  EXPECT_EQ(canvas.Font(), callerFont);
}

struct StyledCase {
  const char16_t* text;
  std::u16string name;
  std::int32_t size;
  TColor color;
  TFontStyles style;
};

// Each row begins with a tag, so what it does not set keeps the caller's value. Unusable values
// are replaced, not ignored: a size that is no number gives the default 9 instead of the caller's
// 8, and a colour given by name gives black.
TEST_F(MarkupCanvas, TagsAndAttributesSetTheWordsFont) {
  const StyledCase cases[] = {
      {u"<font color=#FF0000 size=12 face=Arial>x</font>", u"Arial", 12, kRed, {}},
      {u"<font color=\"#FF0000\" size=\"12\" face=\"Courier New\">x</font>",
       u"Courier New",
       12,
       kRed,
       {}},
      {u"<FONT COLOR=FF0000 SIZE=12>x</FONT>", u"Arial", 12, kRed, {}},
      {u"<font size=abc>x</font>", u"Arial", 9, kCallerColor, {}},
      {u"<font color=red>x</font>", u"Arial", kCallerSize, plat::clBlack, {}},
      {u"<i>x</i>", u"Arial", kCallerSize, kCallerColor, {TFontStyle::fsItalic}},
      {u"<u>x</u>", u"Arial", kCallerSize, kCallerColor, {TFontStyle::fsUnderline}},
      {u"<b><i>x</i></b>",
       u"Arial",
       kCallerSize,
       kCallerColor,
       {TFontStyle::fsBold, TFontStyle::fsItalic}},
      {u"<a href=target>x</a>", u"Arial", kCallerSize, kPureBlue, {TFontStyle::fsUnderline}},
      {u"<unknown attr=1>x</unknown>", u"Arial", kCallerSize, kCallerColor, {}},
      {u"<b/>x", u"Arial", kCallerSize, kCallerColor, {}},  // a slash after the name closes too
  };
  for (const StyledCase& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    // Reset for each row, so index 0 below is this row's word and no font carries over from the
    // row before.
    canvas.Handle().Drawn.clear();
    canvas.Font() = callerFont;
    Draw(c.text);
    ASSERT_EQ(Drawn().size(), 1u);
    EXPECT_EQ(Drawn()[0].Text, u"x");
    EXPECT_EQ(Drawn()[0].Font.Name(), c.name);
    EXPECT_EQ(Drawn()[0].Font.Size(), c.size);
    EXPECT_EQ(Drawn()[0].Font.Color(), c.color);
    EXPECT_EQ(Drawn()[0].Font.Style(), c.style);
    EXPECT_EQ(canvas.Font(), callerFont);
  }
}

// The closing tag ends the word before it, so the blank behind it becomes a word of its own and is
// already drawn with the clear brush.
TEST_F(MarkupCanvas, BackgroundColoursOnlyTheWordsInsideIt) {
  Draw(u"<background color=#FFFF00>hi</background> there");
  ASSERT_EQ(DrawnWords(), (std::vector<std::u16string>{u"hi", u" ", u"there"}));
  EXPECT_EQ(Drawn()[0].BrushStyle, TBrushStyle::bsSolid);
  EXPECT_EQ(Drawn()[0].BrushColor, kYellow);
  EXPECT_EQ(Drawn()[1].BrushStyle, TBrushStyle::bsClear);
  EXPECT_EQ(Drawn()[2].BrushStyle, TBrushStyle::bsClear);
  EXPECT_EQ(canvas.Brush().Style(), TBrushStyle::bsSolid);
}

// Tags are found before references are decoded, so the decoded brackets are drawn as text and the
// words after them are not bold.
TEST_F(MarkupCanvas, ReferencesAreDecodedInWordsButNeverReadAsTags) {
  Draw(u"&lt;b&gt; &amp; &eacute;");
  EXPECT_EQ(DrawnWords(), (std::vector<std::u16string>{u"<b> ", u"& ", u"\u00E9"}));
  EXPECT_TRUE(Drawn()[2].Font.Style().Empty());
}

TEST_F(MarkupCanvas, LineEndsJoinWords) {
  Draw(u"a\r\nb");
  EXPECT_EQ(DrawnWords(), std::vector<std::u16string>{u"ab"});
}

// Words already placed do not move when a taller one follows. The tallest is 20 high and the last
// 14, so the last starts at 22 + 20 - 14 = 28 to share its bottom.
TEST_F(MarkupCanvas, SmallerWordsSitOnTheTallestEarlierWordsBottom) {
  Draw(u"<font size=8>a <font size=12>B </font>c</font>");
  ASSERT_EQ(DrawnWords(), (std::vector<std::u16string>{u"a ", u"B ", u"c"}));
  EXPECT_EQ(Drawn()[0].Y, 22);
  EXPECT_EQ(Drawn()[1].Y, 22);  // taller: the top of the line
  EXPECT_EQ(Drawn()[2].Y, 22 + LineHeightOf(12) - LineHeightOf(8));
}

// With letters 5 wide the line holds 30. The first word ends at 20 and the next would reach 35, so
// it moves whole to the line at Y 15.
TEST_F(MarkupCanvas, WordWrapMovesWholeWordsAndDropsBlankWords) {
  const std::int32_t w = CharWidth(9);
  // "aaa " fits, "bbb" does not.
  Draw(u"aaa bbb", {0, 0, 6 * w, 500}, 0, true);
  ASSERT_EQ(DrawnWords(), (std::vector<std::u16string>{u"aaa ", u"bbb"}));
  EXPECT_EQ(Drawn()[1].X, 0);
  EXPECT_EQ(Drawn()[1].Y, LineHeightOf(9));

  // Cleared so that the list covers the next call alone. Six characters reach exactly 30 and still
  // fit; the dropped blank costs no line, as the last word is at 15 and not 30.
  canvas.Handle().Drawn.clear();
  // "aaaaa " fills the line exactly; the blank word after it is dropped.
  Draw(u"aaaaa  bbb", {0, 0, 6 * w, 500}, 0, true);
  ASSERT_EQ(DrawnWords(), (std::vector<std::u16string>{u"aaaaa ", u"bbb"}));
  EXPECT_EQ(Drawn()[1].X, 0);
  EXPECT_EQ(Drawn()[1].Y, LineHeightOf(9));

  // Lines start at 5 + 1 = 6 and the right edge is 25. Ten letters run from 6 to 56, and the
  // reported width follows them, not the rectangle.
  canvas.Handle().Drawn.clear();
  // Too wide for any line: it still moves to a new line and overflows it.
  const TMyDrawHtmlInfo info = Draw(u"a bbbbbbbbbb", {5, 0, 5 + 4 * w, 500}, 1, true);
  ASSERT_EQ(DrawnWords(), (std::vector<std::u16string>{u"a ", u"bbbbbbbbbb"}));
  EXPECT_EQ(Drawn()[1].X, 6);
  EXPECT_EQ(info.Width, 6 + 10 * w);
}

TEST_F(MarkupCanvas, WithoutWordWrapEverythingStaysOnOneLine) {
  Draw(u"aaa bbb ccc", {0, 0, 10, 500}, 0, false);
  for (const plat::TDrawnText& drawn : Drawn()) EXPECT_EQ(drawn.Y, 0);
}

// A closing tag puts back the font from before its opening tag, so an unclosed one leaves its font
// on the canvas for the caller to restore. A closing tag with nothing to close changes nothing.
TEST_F(MarkupCanvas, UnbalancedTagsLeaveTheFontAsTheTextLeftIt) {
  Draw(u"<b>open");
  EXPECT_TRUE(canvas.Font().Style().Contains(TFontStyle::fsBold));

  canvas.Font() = callerFont;
  Draw(u"</b>x");
  EXPECT_EQ(canvas.Font(), callerFont);

  Draw(u"<font size=30><b><i><u>deep");
  EXPECT_EQ(canvas.Font().Size(), 30);
}

// Ending a background that was never begun turns the brush clear for the words that follow, while
// its colour stays as the caller set it.
TEST_F(MarkupCanvas, ClosingBackgroundOnAnEmptyStackClearsTheBrush) {
  canvas.Brush().SetColor(kYellow);
  Draw(u"</background>x");
  ASSERT_EQ(Drawn().size(), 1u);
  EXPECT_EQ(Drawn()[0].BrushStyle, TBrushStyle::bsClear);
  EXPECT_EQ(Drawn()[0].BrushColor, kYellow);
}

// A tag counted both at the blank and at the closing bracket would need two closing tags, leaving
// the second letter bold, and the break below would go further down than 22 + 15 = 37.
TEST_F(MarkupCanvas, TagWithASeparatingBlankTakesEffectOnce) {
  Draw(u"<b >x</b>y");
  ASSERT_EQ(DrawnWords(), (std::vector<std::u16string>{u"x", u"y"}));
  EXPECT_TRUE(Drawn()[0].Font.Style().Contains(TFontStyle::fsBold));
  EXPECT_FALSE(Drawn()[1].Font.Style().Contains(TFontStyle::fsBold));
  EXPECT_EQ(canvas.Font(), callerFont);

  canvas.Handle().Drawn.clear();
  Draw(u"a<br />b");
  ASSERT_EQ(Drawn().size(), 2u);
  EXPECT_EQ(Drawn()[1].Y, 22 + LineHeightOf(9));

  canvas.Handle().Drawn.clear();
  Draw(u"<font color>x</font>y");
  EXPECT_EQ(canvas.Font(), callerFont);
}

// The last line counts with the font the canvas is left in. The space below is 4 for margin 0 but
// 6 for margin 6: 14 + 4 = 18, then 6 + 14 + 6 = 26. An unclosed size 20 counts for both lines: 32
// + 32 + 4 = 68.
TEST_F(MarkupCanvas, HeightCountsTheLastFontsLineAndTheMargin) {
  TMyDrawHtmlInfo info = Draw(u"one line", {0, 0, 1000, 500}, 0);
  EXPECT_EQ(info.Height, LineHeightOf(kCallerSize) + 4);
  info = Draw(u"one line", {0, 0, 1000, 500}, 6);
  EXPECT_EQ(info.Height, 6 + LineHeightOf(kCallerSize) + 6);
  info = Draw(u"<font size=20>x<br>y", {0, 0, 1000, 500}, 0);
  EXPECT_EQ(info.Height, LineHeightOf(20) + LineHeightOf(20) + 4);
}

TEST_F(MarkupCanvas, MeasuringDrawsNothingAndReportsTheSameExtent) {
  const std::u16string text = u"Some <b>bold</b> text<br>and a <font size=14>big</font> word";
  const TMyDrawHtmlInfo drawn = Draw(text, {0, 0, 1000, 500}, 0);
  canvas.Handle().Drawn.clear();
  canvas.Font() = callerFont;
  const TMyDrawHtmlInfo measured = Measure(text, {-1, -1});
  EXPECT_TRUE(Drawn().empty());
  EXPECT_EQ(measured.Width, drawn.Width);
  EXPECT_EQ(measured.Height, drawn.Height);
  EXPECT_EQ(canvas.Brush().Style(), TBrushStyle::bsSolid);
}

struct LinkCase {
  const char* label;
  const char16_t* text;
  plat::TPoint point;
  bool wordWrap;
  std::u16string href;
};

TEST_F(MarkupCanvas, MeasuringFindsTheLinkUnderThePoint) {
  const std::int32_t w = CharWidth(kCallerSize);
  const std::int32_t h = LineHeightOf(kCallerSize);
  const std::int32_t defaultWidth = CharWidth(9);  // texts that do not start with a tag
  const LinkCase cases[] = {
      {"inside", u"<a href=target>link</a>", {w, h / 2}, false, u"target"},
      {"quoted", u"<a href=\"target\">link</a>", {0, 0}, false, u"target"},
      {"right of it", u"<a href=target>link</a> more", {4 * w + 1, 1}, false, u""},
      {"bottom edge excluded", u"<a href=target>link</a>", {1, h}, false, u""},
      {"after other text", u"go <a href=t>here</a>", {3 * defaultWidth, 1}, false, u"t"},
      {"before the link", u"go <a href=t>here</a>", {3 * defaultWidth - 1, 1}, false, u""},
      // The link keeps its own target when tags with attributes stand inside it.
      {"font inside", u"<a href=\"t1\"><font color=#00FF00>x</font></a>", {1, 1}, false, u"t1"},
      {"no href", u"<font color=#00FF00>a</font><a>link</a>", {2 * w, 1}, false, u""},
      // Word wrap: the part on the first line is tested when the link wraps.
      {"wrapped, first line", u"<a href=w>aaa bbb</a>", {1, 1}, true, u"w"},
      {"wrapped, second line", u"<a href=w>aaa bbb</a>", {1, h + 1}, true, u"w"},
      // After the link's end, wrapping words test no link area.
      {"after the link", u"<a href=w>aa</a> bbb ccc", {3 * w - 1, 1}, true, u""},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.label);
    canvas.Font() = callerFont;
    const TMyDrawHtmlInfo info = Measure(c.text, c.point, c.wordWrap, 5 * w);
    EXPECT_EQ(info.Href, c.href);
  }
}

// The point lies inside the link, so a target would be reported if drawing looked for one.
TEST_F(MarkupCanvas, DrawingNeverReportsALink) {
  TMyDrawHtmlInfo info;
  info.Href = u"stale";
  DrawMarkupText(
      canvas, {0, 0, 100, 100}, u"<a href=target>link</a>",
      {.Mode = TMarkupMode::Draw, .Wrap = TMarkupWrap::None, .Margin = 0, .TestPoint = {1, 1}},
      info);
  EXPECT_TRUE(info.Href.empty());
}

// Checks what must hold for arbitrary text: the call returns, the brush is solid again, and the
// extent is no smaller than the margin of 3 and the 4 below the text.
TEST_F(MarkupCanvas, MalformedMarkupIsLaidOutWithoutFailing) {
  const std::u16string texts[] = {
      u"",
      u"<",
      u">",
      u"<<<>>>",
      u"</>",
      u"<b",
      u"text <font face=\"Arial>never closed",
      u"<font face=\"Arial\"\">x</font>",
      u"<font size=99999999999999999999>x</font>",
      u"<font size=2000000000>xxxxxxxx yyyyyyyy</font>",
      u"<font size=-2000000000>x</font>",
      u"<font color=#GGHHII>x</font><background color=\"\">y</background>",
      u"<a href=\"unterminated>x</a><a href=>y</a>",
      u"</a></a></background></font></b>x",
      u"<a><a><a>x",
      u"& &# &#x &#999999999; &eacute &zz;",
      u"<=> <==> <a =b c= =>x",
      u"\"quoted\" <\"> x",
      std::u16string(20000, u'<') + u"b>",
      std::u16string(1000, u' '),
  };
  for (const std::u16string& text : texts) {
    for (bool draw : {true, false}) {
      for (bool wrap : {true, false}) {
        // Several texts leave tags open, and without this the next run would start in the font
        // they left.
        canvas.Font() = callerFont;
        TMyDrawHtmlInfo info;
        DrawMarkupText(canvas, {0, 0, 50, 50}, text,
                       {.Mode = draw ? TMarkupMode::Draw : TMarkupMode::Measure,
                        .Wrap = WrapOf(wrap),
                        .Margin = 3,
                        .TestPoint = {1, 1}},
                       info);
        EXPECT_EQ(canvas.Brush().Style(), TBrushStyle::bsSolid);
        EXPECT_GE(info.Width, 3);
        EXPECT_GE(info.Height, 4);
      }
    }
  }
}

// All 200000 tags are still open when the text ends. Releasing them by one nested call per tag
// could use up the call stack, which a short text would not show.
TEST_F(MarkupCanvas, ManyUnclosedTagsAreReleased) {
  std::u16string text;
  for (int i = 0; i < 200000; ++i) text += u"<b>";
  text += u"x";
  Draw(text);
  ASSERT_EQ(Drawn().size(), 1u);
  EXPECT_TRUE(Drawn()[0].Font.Style().Contains(TFontStyle::fsBold));
}

// Counts the tag ends the lexer hands over.
class TagEndCounter : public TMarkupSink {
 public:
  void Word(std::u16string_view) override {}
  void Tag(TTagKind, bool) override {}
  void Attribute(TTagKind, TAttributeKind, std::u16string_view) override {}
  void TagEnd(TTagKind, bool) override { ++tagEnds; }

  int tagEnds = 0;
};

// Each place reads the characters that stop a run on its own; one it stops at but does
// not read would be refused, and a ">" ends a tag whatever came before it.
TEST(MarkupLexer, EveryCharacterIsReadInTextInATagAndInQuotes) {
  const std::u16string_view places[] = {u"", u"<a ", u"<a \""};
  std::u16string characters;
  for (char16_t ch = 1; ch < 0x80; ++ch) characters.push_back(ch);
  characters += {u'\u00A0', u'\u2028', char16_t{0xD800}, char16_t{0xDC00}, u'\uFFFF'};
  for (const std::u16string_view place : places) {
    for (const char16_t ch : characters) {
      TagEndCounter sink;
      TMarkupLexer lexer(sink);
      std::u16string markup(place);
      markup += ch;
      markup += u">";
      ASSERT_NO_THROW(lexer.Read(markup)) << "place " << place.size() << ", character " << +ch;
      lexer.Finish();
      // In plain text a closing bracket ends nothing unless the character before it opened a tag.
      // Inside a tag one end is expected for each character; if that is a closing bracket itself,
      // the second bracket is plain text.
      const int tagEnds = !place.empty() || ch == u'<' ? 1 : 0;
      EXPECT_EQ(sink.tagEnds, tagEnds) << "place " << place.size() << ", character " << +ch;
    }
  }
}

// A name and the kind the classifier gives it.
template <typename Kind>
using KindCase = std::pair<std::u16string_view, Kind>;

TEST(TagKind, NamesIgnoreLetterCase) {
  const KindCase<TTagKind> cases[] = {
      {u"A", TTagKind::A},
      {u"b", TTagKind::B},
      {u"bR", TTagKind::Br},
      {u"FONT", TTagKind::Font},
      {u"i", TTagKind::I},
      {u"U", TTagKind::U},
      {u"BackGround", TTagKind::Background},
      {u"", TTagKind::Other},
      {u"bb", TTagKind::Other},
      {u"fon", TTagKind::Other},
      {u"/b", TTagKind::Other},
      {u"\"b\"", TTagKind::Other},
      {u"\u00E0", TTagKind::Other},
  };
  for (const auto& [name, kind] : cases) EXPECT_EQ(TagKind(name), kind);
}

TEST(AttributeKind, NamesIgnoreLetterCase) {
  const KindCase<TAttributeKind> cases[] = {
      {u"COLOR", TAttributeKind::Color},  {u"name", TAttributeKind::Name},
      {u"Href", TAttributeKind::Href},    {u"size", TAttributeKind::Size},
      {u"fAcE", TAttributeKind::Face},    {u"", TAttributeKind::Other},
      {u"colour", TAttributeKind::Other},
  };
  for (const auto& [name, kind] : cases) EXPECT_EQ(AttributeKind(name), kind);
}

// Each end is looked at by itself, so an unpaired quote goes too. A lone quote is first and last
// character at once and must be taken off just once.
TEST(StripQuotes, RemovesOneQuoteAtEachEnd) {
  EXPECT_EQ(StripQuotes(u"\"x\""), u"x");
  EXPECT_EQ(StripQuotes(u"\"\"x\"\""), u"\"x\"");
  EXPECT_EQ(StripQuotes(u"\"x"), u"x");
  EXPECT_EQ(StripQuotes(u"x\""), u"x");
  EXPECT_EQ(StripQuotes(u"\""), u"");
  EXPECT_EQ(StripQuotes(u""), u"");
  EXPECT_EQ(StripQuotes(u"a\"b"), u"a\"b");
}

}  // namespace
