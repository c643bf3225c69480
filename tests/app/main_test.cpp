#include "app/main.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/program.h"
#include "common/mytool.h"
#include "platform/posix/testing.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "ras/dialup.h"
#include "tests/support/files.h"
#include "tests/support/printers.h"
#include "tests/support/temp_folder.h"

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
    SetSystemMetricForTesting(SM_XVIRTUALSCREEN, 0);
    SetSystemMetricForTesting(SM_CXVIRTUALSCREEN, 1920);
    TMsg leftover;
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
    SetSystemMetricForTesting(SM_XVIRTUALSCREEN, screen.left);
    SetSystemMetricForTesting(SM_CXVIRTUALSCREEN, screen.width);
    TForm1* form = CreateForm1();
    const TCreateParams params = QueryWindow(form->Handle()).params;
    EXPECT_EQ(params.X, screen.width + 10);
    EXPECT_EQ(params.Y, 0);
    EXPECT_GT(params.X, screen.left + screen.width);
    TComponent::Free(form);
  }
}

TEST_F(HiddenFormTest, ShowingRunsTheCommandAndThenAsksToClose) {
  // Beside the test program stands no "krvmain.exe": the command ends in the fallback.
  const char* argv[] = {"raviriz32", "/GETLIST", "/INIFILE", "never-written.ini"};
  CaptureArguments(4, argv);
  SetProcessCommandLineFromArguments();
  TForm1* form = CreateForm1();
  ShowWindow(Application->Handle(), SW_SHOWNA);

  ::testing::internal::CaptureStderr();
  form->Show();
  const std::string errorOutput = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(errorOutput == "raviriz32: RasInstalled=0\n" ||
              errorOutput == "raviriz32: RasInstalled=1\n")
      << errorOutput;
  // The fallback shows the application window, and the box is owned by it.
  EXPECT_EQ(LastMessageBox().flags, MB_SYSTEMMODAL | MB_ICONINFORMATION);
  EXPECT_EQ(LastMessageBox().owner, Application->Handle());
  EXPECT_TRUE(IsWindowVisible(Application->Handle()));
  EXPECT_FALSE(std::filesystem::exists("never-written.ini"));

  EXPECT_FALSE(Application->Terminated());
  Application->ProcessMessages();  // the posted close request
  EXPECT_TRUE(Application->Terminated());
}

// A run of the dispatcher on a line of its own, in a folder that holds the program and,
// as the case says, the host. The commands answer from whatever Remote Access library
// the form bound; "/RASINSTALLED" says which.
struct DispatchCase {
  const char* what;
  bool host;
  std::string arguments;  // after the program's path; {ini} is the result file's path
  bool runs;              // "/RASINSTALLED" runs; else the fallback box, no file
};

using test_support::PrintTo;

class DispatchTest : public HiddenFormTest, public ::testing::WithParamInterface<DispatchCase> {};

TEST_P(DispatchTest, RunsTheFirstCommandOfTheTableOnlyWithHostAndResultPath) {
  const DispatchCase& c = GetParam();
  const test_support::TempFolder temp("raviriz-dispatch");
  const std::filesystem::path resultPath = temp.Path() / "r.ini";
  if (c.host) test_support::WriteFile(temp.Path() / "krvmain.exe", "");
  const std::string arguments = test_support::Replaced(c.arguments, "{ini}", resultPath.string());
  TRunContext run(Utf8ToUtf16("\"raviriz32\" " + arguments),
                  Utf8ToUtf16((temp.Path() / "raviriz32").string()));
  TForm1* form = CreateForm1();
  const std::string installed = RasApiLoaded() ? "1" : "0";

  ::testing::internal::CaptureStderr();
  form->RunCommand(run);
  const std::string errorOutput = ::testing::internal::GetCapturedStderr();
  if (c.runs) {
    EXPECT_EQ(errorOutput, "");
    EXPECT_EQ(test_support::ReadFile(resultPath), "RasInstalled=" + installed + "\r\n");
  } else {
    EXPECT_EQ(errorOutput, "raviriz32: RasInstalled=" + installed + "\n");
    EXPECT_FALSE(std::filesystem::exists(resultPath));
  }
}

const DispatchCase kDispatchCases[] = {
    {"command and result path", true, R"(/RASINSTALLED /INIFILE "{ini}")", true},
    {"no host beside the program", false, R"(/RASINSTALLED /INIFILE "{ini}")", false},
    {"no result path", true, "/RASINSTALLED", false},
    {"result path without its closing quote", true, R"(/RASINSTALLED /INIFILE "{ini})", false},
    {"empty result path", true, R"(/RASINSTALLED /INIFILE "")", false},
    {"no command", true, R"(/INIFILE "{ini}")", false},
    {"misspelt command", true, R"(/RASINSTALED /INIFILE "{ini}")", false},
    // "/HANGUP" and "/GETUSERPASS" come later in the table; a hang-up would write no file.
    {"the table's order, not the line's", true,
     R"(/HANGUP /GETUSERPASS /RASINSTALLED /INIFILE "{ini}")", true},
    {"a later command after it", true, R"(/RASINSTALLED /DIALUP /INIFILE "{ini}")", true},
};

INSTANTIATE_TEST_SUITE_P(Cases, DispatchTest, ::testing::ValuesIn(kDispatchCases));

}  // namespace
