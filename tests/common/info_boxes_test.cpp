/*
 * Shows information boxes and sets busy cursors, then reads back what reached the platform layer.
 * The layer records the last box and echoes its text on standard error, so nobody has to close a
 * window. The owner of a box depends on which window is active at the call, so the tests change
 * the activation step by step.
 */
#include <gtest/gtest.h>

#include <memory>

#include "common/mytool.h"
#include "framework/forms.h"
#include "platform/posix/testing.h"

namespace {

using namespace framework;
using namespace plat;

class InfoBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeForms();
    Application->SetTitle(u"raviriz32");
  }
  void TearDown() override { FinalizeForms(); }
};

struct InfoBoxCase {
  const char* name;
  void (*show)(std::u16string_view);
  std::uint32_t flags;
};

class InfoBoxKindTest : public InfoBoxTest, public ::testing::WithParamInterface<InfoBoxCase> {};

TEST_P(InfoBoxKindTest, ShowsTheTextUnderTheTitleWithTheDefaultCursor) {
  // Starts from the hourglass, so the default cursor found below must have been set by the call
  // that shows the box.
  SetBusyCursor(1);
  ::testing::internal::CaptureStderr();
  GetParam().show(u"RasInstalled=0");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "raviriz32: RasInstalled=0\n");
  const MessageBoxCall box = LastMessageBox();
  EXPECT_EQ(box.text, u"RasInstalled=0");
  EXPECT_EQ(box.caption, u"raviriz32");
  EXPECT_EQ(box.flags, GetParam().flags);
  EXPECT_EQ(Screen->Cursor(), crDefault);
  EXPECT_EQ(ShownScreenCursor(), crDefault);
}

// 0x40 is MB_ICONINFORMATION, and 0x1040 adds MB_SYSTEMMODAL, 0x1000. Written as numbers, they
// also check the values of the constants.
INSTANTIATE_TEST_SUITE_P(Boxes, InfoBoxKindTest,
                         ::testing::Values(InfoBoxCase{"ShowInfo", &ShowInfo, 0x40},
                                           InfoBoxCase{"SystemModal", &ShowInfoSystemModal,
                                                       0x1040}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InfoBoxTest, OwnerIsTheActiveFormElseTheActiveWindowElseNone) {
  // The form has no owner that would free it, so the pointer does, at the end of the test body and
  // thus before TearDown finalizes the forms.
  std::unique_ptr<TForm, TComponentDeleter> form(new TForm(nullptr));
  // SW_SHOWNA shows a window without activating it, so the form is visible but does not become the
  // owner.
  ShowWindow(form->Handle(), SW_SHOWNA);
  ShowInfo(u"no active window");
  EXPECT_EQ(LastMessageBox().owner, nullptr);

  ShowWindow(Application->Handle(), SW_SHOWNORMAL);  // active, but not a form
  ShowInfo(u"application window");
  EXPECT_EQ(LastMessageBox().owner, Application->Handle());

  // Activating the form takes the place of the application window, which is still visible; being
  // shown is not enough to own the box.
  ShowWindow(form->Handle(), SW_SHOWNORMAL);
  ShowInfo(u"active form");
  EXPECT_EQ(LastMessageBox().owner, form->Handle());
  ShowWindow(Application->Handle(), SW_HIDE);
}

TEST_F(InfoBoxTest, BusyCursorCodes) {
  const struct {
    int code;
    TCursor cursor;
  } cases[] = {{1, crHourGlass}, {2, crAppStart}, {0, crDefault}, {3, crDefault}, {-1, crDefault}};
  for (const auto& c : cases) {
    // Code 1 starts from code 2, the app-start cursor, and every other code from the hourglass.
    // Without this, a call that did nothing could pass.
    SetBusyCursor(1 + (c.code == 1));  // start from a cursor other than the expected one
    SetBusyCursor(c.code);
    EXPECT_EQ(Screen->Cursor(), c.cursor) << c.code;
    EXPECT_EQ(ShownScreenCursor(), c.cursor) << c.code;
  }
}

}  // namespace
