/*
 * Creates the program's main form after the same start-up steps as the program and checks the
 * window's styles, its position and what showing it sets off. Show runs the command from the
 * captured command line and then posts a close request, which ends the application once messages
 * are processed. Application, Screen, the screen metrics and the message queue are shared by the
 * whole process, so the fixture puts them back after each test.
 */
#include "app/main.h"

#include <gtest/gtest.h>

#include "app/program.h"
#include "common/mytool.h"
#include "platform/posix/testing.h"
#include "platform/process.h"
#include "platform/ui.h"

namespace {

using namespace framework;
using namespace plat;

// The start-up as the program runs it, up to the creation of the form.
class HiddenFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeForms();
    InitializeMytool();
    Application->SetMainFormOnTaskBar(false);
    Application->SetTitle(u"raviriz32");
  }
  void TearDown() override {
    Application->DestroyComponents();
    FinalizeMytool();
    FinalizeForms();
    FinalizeMain();
    // The metrics outlive the form, so a test that moved the screen would otherwise shift the
    // window in the next one.
    SetSystemMetricForTesting(SM_XVIRTUALSCREEN, 0);
    SetSystemMetricForTesting(SM_CXVIRTUALSCREEN, 1920);
    TMsg leftover;
    // Empties the queue, so that a close request left by one test cannot terminate the application
    // in another.
    while (PeekMessageW(leftover)) {
    }
  }
  TForm1* CreateForm1() {
    Application->CreateForm(Form1);
    return Form1;
  }
};

TEST_F(HiddenFormTest, WindowHasNoTaskbarButtonAndNeverTakesTheFocus) {
  TForm1* form = CreateForm1();
  const WindowFacts facts = QueryWindow(form->Handle());
  // WS_EX_APPWINDOW would force a taskbar button, and an owned window without it gets none.
  // WS_EX_NOACTIVATE keeps a click from activating the window.
  EXPECT_EQ(facts.params.ExStyle & WS_EX_APPWINDOW, 0u);
  EXPECT_NE(facts.params.ExStyle & WS_EX_NOACTIVATE, 0u);
  EXPECT_EQ(facts.params.WndParent, Application->Handle());  // owned by the application window
  EXPECT_TRUE(facts.visible);
  EXPECT_FALSE(facts.activated);
  EXPECT_EQ(Screen->ActiveForm(), nullptr);
}

TEST_F(HiddenFormTest, LiesRightOfEveryMonitor) {
  const struct {
    int left;
    int width;
  } screens[] = {{0, 1920}, {-1280, 3200}, {0, 1}, {-3840, 5760}};
  for (const auto& screen : screens) {
    // Set before the form is created, because the position is taken from the metrics at creation.
    // Each round therefore frees its form and makes a new one.
    SetSystemMetricForTesting(SM_XVIRTUALSCREEN, screen.left);
    SetSystemMetricForTesting(SM_CXVIRTUALSCREEN, screen.width);
    TForm1* form = CreateForm1();
    const TCreateParams params = QueryWindow(form->Handle()).params;
    // The left edge does not enter the position: for {-1280, 3200} the window lies at 3210, while
    // the rightmost monitor ends at -1280 + 3200 = 1920. This clears the screens as long as the
    // left edge is not above zero.
    EXPECT_EQ(params.X, screen.width + 10);
    EXPECT_EQ(params.Y, 0);
    EXPECT_GT(params.X, screen.left + screen.width);
    TComponent::Free(form);
  }
}

TEST_F(HiddenFormTest, ShowingRunsTheCommandAndThenAsksToClose) {
  // Beside the test program stands no "krvmain.exe": the command ends in the fallback.
  const char* argv[] = {"raviriz32", "/GETLIST", "/INIFILE", "never-written.ini"};
  // The arguments have to be captured first, since the process command line is then built from
  // them; the count of 4 includes the program name.
  CaptureArguments(4, argv);
  SetProcessCommandLineFromArguments();
  TForm1* form = CreateForm1();
  ShowWindow(Application->Handle(), SW_SHOWNA);

  ::testing::internal::CaptureStderr();
  form->Show();
  const std::string errorOutput = ::testing::internal::GetCapturedStderr();
  // Either digit passes, so the test does not depend on whether RAS is found.
  EXPECT_TRUE(errorOutput == "raviriz32: RasInstalled=0\n" ||
              errorOutput == "raviriz32: RasInstalled=1\n")
      << errorOutput;
  // The fallback shows the application window, and the box is owned by it.
  EXPECT_EQ(LastMessageBox().flags, MB_SYSTEMMODAL | MB_ICONINFORMATION);
  EXPECT_EQ(LastMessageBox().owner, Application->Handle());
  EXPECT_TRUE(IsWindowVisible(Application->Handle()));
  EXPECT_EQ(ResultIni, nullptr);  // released
  EXPECT_EQ(ResultFilePath, u"");

  // Show returns with the application still running, because the close is a message in the queue
  // and not a direct call.
  EXPECT_FALSE(Application->Terminated());
  Application->ProcessMessages();  // the posted close request
  EXPECT_TRUE(Application->Terminated());
}

}  // namespace
