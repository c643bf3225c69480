/*
 * Checks the pop-up hint from being shown to being hidden, along with its painting and its
 * ownership. ShowHint stores text, start tick and duration, sizes and shows the window and
 * switches the timer on; TimerTick compares the clock with the start and later undoes all this.
 * The fixture replaces the clock by its own now member, so tests choose the elapsed time and
 * mostly call TimerTick themselves. A start tick of 0 means idle.
 */
#include "hint/qxHint.h"

#include <gtest/gtest.h>

#include <memory>

#include "common/mytool.h"
#include "hint/myDrawHtm.h"
#include "platform/posix/canvas_posix.h"
#include "platform/posix/testing.h"
#include "platform/process.h"
#include "platform/ui.h"

namespace {

using HintPtr = std::unique_ptr<TQxHint, framework::TComponentDeleter>;

class HintComponent : public testing::Test {
 protected:
  void SetUp() override {
    plat::ResetSystemInfoStandIn();
    ResetDefaultFontCaches();
    framework::InitializeForms();
    hint.reset(new TQxHint(nullptr));
    // Reads now afresh at each call, so a test moves time by assigning it.
    hint->SetTickSource([this] { return now; });
  }
  void TearDown() override {
    // Freed while the framework is still there; as it has no owner, nothing else frees it.
    hint.reset();
    framework::FinalizeForms();
    ResetDefaultFontCaches();
  }

  TQxHintWindowU& Window() { return *hint->HintWindow(); }
  bool WindowVisible() { return plat::IsWindowVisible(Window().Handle()); }

  // Clears the record and has WM_PAINT handled at once, so the list holds the words of this one
  // painting. It belongs to the canvas, and the next call replaces its contents.
  const std::vector<plat::TDrawnText>& Paint() {
    Window().Canvas().Handle().Drawn.clear();
    plat::DispatchMessageW(plat::TMsg{Window().Handle(), plat::WM_PAINT, 0, 0});
    return Window().Canvas().Handle().Drawn;
  }

  // Hint text is drawn in the default font, coloured as the screen's hint font.
  static void ExpectHintFont(const plat::TDrawnText& drawn) {
    EXPECT_EQ(drawn.Font.Name(), DefaultFontName());
    EXPECT_EQ(drawn.Font.Size(), DefaultFontSize());
    EXPECT_EQ(drawn.Font.Color(), framework::Screen->HintFont().Color());
  }

  std::uint32_t now = 1000;
  HintPtr hint;
};

TEST_F(HintComponent, StartsIdleWithoutAWindowOnScreen) {
  EXPECT_TRUE(hint->HintText().empty());
  EXPECT_EQ(hint->ShownAt(), 0u);
  EXPECT_EQ(hint->Duration(), 0u);
  ASSERT_NE(hint->Timer(), nullptr);
  EXPECT_FALSE(hint->Timer()->Enabled());
  EXPECT_EQ(hint->Timer()->Interval(), 10u);
  EXPECT_FALSE(Window().UseMarkup());
  EXPECT_FALSE(Window().HandleAllocated());
  EXPECT_EQ(hint->Owner(), nullptr);
}

// An idle hint has start and duration 0, so at tick 1 its time would already seem to be over. The
// tick has to see that nothing is shown and not create a window just to hide it.
TEST_F(HintComponent, TickWhileIdleChangesNothing) {
  for (std::uint32_t time : {0u, 1u, 1000u, 0xFFFFFFFFu}) {
    now = time;
    hint->TimerTick(nullptr);
    EXPECT_EQ(hint->ShownAt(), 0u);
    EXPECT_FALSE(hint->Timer()->Enabled());
    EXPECT_FALSE(Window().HandleAllocated());
  }
}

TEST_F(HintComponent, ShowingSetsTheStateAndShowsWithoutActivating) {
  hint->ShowHint(u"Some <b>text</b>", true, {100, 200}, 500);
  EXPECT_EQ(hint->HintText(), u"Some <b>text</b>");
  EXPECT_EQ(hint->ShownAt(), 1000u);
  EXPECT_EQ(hint->Duration(), 500u);
  EXPECT_TRUE(hint->Timer()->Enabled());
  EXPECT_EQ(Window().Text(), u"Some <b>text</b>");
  EXPECT_TRUE(Window().UseMarkup());
  EXPECT_TRUE(WindowVisible());
  EXPECT_FALSE(plat::QueryWindow(Window().Handle()).activated);
  EXPECT_EQ(Window().Left(), 100);
  EXPECT_EQ(Window().Top(), 200);
}

// At tick 0 the start has to be stored as another value, or the visible hint would look idle and
// no tick would hide it.
TEST_F(HintComponent, ShownAtIsNeverZero) {
  now = 0;
  hint->ShowHint(u"x", false, {0, 0}, 0);
  EXPECT_NE(hint->ShownAt(), 0u);
}

// The text begins with a tag and is measured in the canvas's own font, so the reference needs the
// default font. The second line is the wider one, 11 letters of 5, making the window 2 + 55 + 2 =
// 59 wide. Nothing is added below, as the measured height includes space there.
TEST_F(HintComponent, MarkupIsSizedByMeasuring) {
  const std::u16string text = u"<font size=20>big</font><br>second line";
  plat::TCanvas reference;
  reference.Font().SetName(DefaultFontName());
  reference.Font().SetSize(DefaultFontSize());
  TMyDrawHtmlInfo extent;
  DrawMarkupText(
      reference, {}, text,
      {.Mode = TMarkupMode::Measure, .Wrap = TMarkupWrap::None, .Margin = 0, .TestPoint = {-1, -1}},
      extent);
  hint->ShowHint(text, true, {0, 0}, 100);
  EXPECT_EQ(Window().Width(), 2 + extent.Width + 2);
  EXPECT_EQ(Window().Height(), 2 + extent.Height);
}

// The open tag would leave the canvas bold after measuring, so sizing has to put the font back.
TEST_F(HintComponent, SizingLeavesTheCanvasAsItWas) {
  const plat::TFont font = Window().Canvas().Font();
  hint->ShowHint(u"<b>unbalanced", true, {0, 0}, 100);
  EXPECT_EQ(Window().Canvas().Font(), font);
  EXPECT_EQ(Window().Canvas().Brush().Style(), plat::TBrushStyle::bsClear);
}

TEST_F(HintComponent, StaysOnTheScreen) {
  hint->ShowHint(u"a long hint text", false, {100000, 100000}, 100);
  EXPECT_EQ(Window().Left() + Window().Width(), plat::GetSystemMetrics(plat::SM_CXVIRTUALSCREEN));
  EXPECT_EQ(Window().Top() + Window().Height(), plat::GetSystemMetrics(plat::SM_CYVIRTUALSCREEN));
  hint->ShowHint(u"x", false, {-50, -50}, 100);
  EXPECT_EQ(Window().Left(), 0);
  EXPECT_EQ(Window().Top(), 0);
}

struct TickCase {
  std::uint32_t shownAt;
  std::uint32_t duration;
  std::uint32_t tick;
  bool hidden;
};

// The hint goes once tick minus start, modulo 2^32, exceeds the duration: 500 of 500 still shows,
// 501 hides. From 0xFFFFFF00 to 0x100 is 0x200, just the duration, and 0x101 is one more.
// Comparing the tick with start plus duration would fail across the wrap.
TEST_F(HintComponent, HidesAtTheFirstTickAfterTheDuration) {
  const TickCase cases[] = {
      {1000, 500, 1000, false},
      {1000, 500, 1500, false},
      {1000, 500, 1501, true},
      {1000, 0, 1000, false},
      {1000, 0, 1001, true},
      // Across the wrap of the tick count the elapsed time still counts.
      {0xFFFFFF00, 0x200, 0xFFFFFF10, false},
      {0xFFFFFF00, 0x200, 0x100, false},
      {0xFFFFFF00, 0x200, 0x101, true},
  };
  for (const TickCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.shownAt << " + " << c.duration << " at " << c.tick);
    now = c.shownAt;
    hint->ShowHint(u"hint", false, {10, 10}, c.duration);
    now = c.tick;
    hint->TimerTick(hint->Timer());
    EXPECT_EQ(hint->ShownAt() == 0, c.hidden);
    EXPECT_EQ(hint->HintText().empty(), c.hidden);
    EXPECT_EQ(hint->Timer()->Enabled(), !c.hidden);
    EXPECT_EQ(WindowVisible(), !c.hidden);
  }
}

// The clock jumps past the duration once, and the real timer must notice. The limit of 5000 turns
// makes a timer that does not fire fail the test instead of hanging it.
TEST_F(HintComponent, TheTimerHidesTheHintThroughTheMessageLoop) {
  hint->ShowHint(u"hint", false, {10, 10}, 50);
  now += 51;
  for (int turn = 0; turn < 5000 && hint->ShownAt() != 0; ++turn) {
    framework::Application->ProcessMessages();
    plat::Sleep(1);
  }
  EXPECT_EQ(hint->ShownAt(), 0u);
  EXPECT_FALSE(WindowVisible());
  EXPECT_FALSE(hint->Timer()->Enabled());
}

// DrawText by default takes an ampersand for the mark of an access key, so it must be kept as text
// here. The inset of 2 applies at the left and top, not at the right and bottom.
TEST_F(HintComponent, PlainTextIsDrawnUnchangedWithoutPrefixes) {
  hint->ShowHint(u"a&b", false, {10, 10}, 100);
  const auto& drawn = Paint();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].Output, plat::TTextOutput::DrawText);
  EXPECT_EQ(drawn[0].Text, u"a&b");
  EXPECT_EQ(drawn[0].Format, 0x810u);
  EXPECT_EQ(drawn[0].Rect.Left, 2);
  EXPECT_EQ(drawn[0].Rect.Top, 2);
  EXPECT_EQ(drawn[0].Rect.Right, Window().ClientWidth());
  EXPECT_EQ(drawn[0].Rect.Bottom, Window().ClientHeight());
  EXPECT_EQ(drawn[0].BrushColor, plat::clInfoBk);
  ExpectHintFont(drawn[0]);
}

TEST_F(HintComponent, RightToLeftReadingAddsItsFlag) {
  Window().SetBiDiMode(framework::TBiDiMode::bdRightToLeft);
  hint->ShowHint(u"text", false, {10, 10}, 100);
  const auto& drawn = Paint();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].Format, 0x810u | plat::DT_RTLREADING);
}

TEST_F(HintComponent, MarkupIsDrawnTwoPixelsInInTheDefaultFont) {
  hint->ShowHint(u"Hello <b>you</b>", true, {10, 10}, 100);
  const auto& drawn = Paint();
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0].Output, plat::TTextOutput::ExtTextOut);
  EXPECT_EQ(drawn[0].Text, u"Hello ");
  EXPECT_EQ(drawn[0].X, 2);
  EXPECT_EQ(drawn[0].Y, 2);
  ExpectHintFont(drawn[0]);
  EXPECT_TRUE(drawn[1].Font.Style().Contains(plat::TFontStyle::fsBold));
}

// Set before a handle exists, so the colour seen afterwards comes from creating the handle.
TEST_F(HintComponent, WindowTakesTheTooltipColourWhenItsHandleIsCreated) {
  Window().SetColor(plat::clBtnFace);
  Window().HandleNeeded();
  EXPECT_EQ(Window().Color(), plat::clInfoBk);
}

TEST_F(HintComponent, HideHintCreatesTheHandleAndHides) {
  Window().HideHint();
  EXPECT_TRUE(Window().HandleAllocated());
  EXPECT_FALSE(WindowVisible());
}

TEST(GlobalHint, LivesFromUnitInitialisationToFinalisation) {
  framework::InitializeForms();
  InitializeQxHint();
  ASSERT_NE(GlobalHint, nullptr);
  EXPECT_EQ(GlobalHint->ShownAt(), 0u);
  EXPECT_FALSE(GlobalHint->HintWindow()->HandleAllocated());
  FinalizeQxHint();
  EXPECT_EQ(GlobalHint, nullptr);
  framework::FinalizeForms();
}

// The owner counts one component because the timer belongs to the hint. Freeing the owner reaches
// the parts through the hint, and the raw pointer is dead afterwards.
TEST(HintOwnership, AnOwnerFreesTheComponentWithItsTimerAndWindowOnce) {
  auto owner = std::make_unique<framework::TComponent>(nullptr);
  auto* hint = new TQxHint(owner.get());
  EXPECT_EQ(owner->ComponentCount(), 1);
  EXPECT_EQ(hint->Timer()->Owner(), hint);
  owner.reset();  // ASan reports a double free if the parts were freed twice
}

}  // namespace
