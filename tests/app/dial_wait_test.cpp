// The dial's wait: the main thread keeps handling its messages until the dial ends.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "app/main.h"
#include "common/mytool.h"
#include "platform/module.h"
#include "platform/posix/testing.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "ras/dialup.h"
#include "result/mySimpleIni.h"
#include "tests/support/files.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace framework;
using namespace plat;

// Seven paced steps: the dial takes at least 7 x 40 ms.
constexpr char kPhoneBook[] =
    "[Slow]\nStepMs=40\n"
    "[SlowFailure]\nDial=error 678\nStepMs=40\n";

class DialWaitTest : public ::testing::Test {
 protected:
  // Creating the form binds the library, so the phone book, its folder variable and the module
  // search folder have to be in place before CreateForm. The assertion stops a test here if the
  // binding failed, since no dial could then run.
  void SetUp() override {
    test_support::WriteFile(folder_ / "rasphone.pbk", kPhoneBook);
    ::setenv("RASAPI32_DIR", folder_.c_str(), 1);
    SetModuleSearchFolderForTests(Utf8ToUtf16(RAVIRIZ_STANDIN_DIR));
    InitializeForms();
    InitializeMytool();
    Application->CreateForm(Form1);  // binds the library
    ASSERT_TRUE(RasApiLoaded());
  }
  void TearDown() override {
    // The form goes first, while the units it was created on are still initialized; the rest is
    // undone in the reverse order of SetUp.
    Application->DestroyComponents();
    FinalizeMytool();
    FinalizeForms();
    SetModuleSearchFolderForTests(u"");
    ::unsetenv("RASAPI32_DIR");
  }

  // Runs one dial from a command line and returns the text of the result file. It blocks until
  // RunDialUp returns, so whatever a test wants to happen during the dial must be set up before
  // the call.
  std::string Dial(const std::u16string& entry) {
    TRunContext run(u"\"raviriz32\" /NAME \"" + entry + u"\"", u"raviriz32");
    run.ResultFilePath = Utf8ToUtf16((folder_ / "r.ini").string());
    Form1->RunDialUp(run);
    return test_support::ReadFile(folder_ / "r.ini");
  }

  // Must stay above folder_, which is initialized from it: members are initialized in the order of
  // their declaration.
  const test_support::TempFolder temp_{"raviriz-dial"};
  const fs::path folder_ = temp_.Path();
};

TEST_F(DialWaitTest, TimerMessagesAreHandledWhileTheDialRuns) {
  TTimer timer(nullptr);
  int ticks = 0;
  timer.SetInterval(10);
  timer.SetOnTimer([&](TObject*) { ++ticks; });
  EXPECT_EQ(Dial(u"Slow"), "Result=1\r\nIsConnected=1\r\n");
  // At least 280 ms of dialling would allow some 28 ticks of 10 ms; asking for two leaves room for
  // a slow machine.
  EXPECT_GE(ticks, 2);  // the dial lasts far longer than two intervals
}

TEST_F(DialWaitTest, MessagesPostedFromAnotherThreadAreHandledWhileTheDialRuns) {
  for (const auto& [entry, expected] :
       {std::pair{u"Slow", "Result=1\r\nIsConnected=1\r\n"},
        std::pair{u"SlowFailure", "Result=1\r\nIsConnected=0\r\n"}}) {
    // The first round ends connected, so the line is hung up to start the next one from the same
    // state.
    HangUpAll();
    // A list and not a flag, so that each way to fail looks different: empty if the message was
    // never handled, false if it was handled outside the wait, two entries if it came twice.
    std::vector<bool> dialWaitingWhenHandled;
    TUtilityWindow window([&](HWND, std::uint32_t message, WPARAM, LPARAM) {
      if (message == WM_CLOSE) dialWaitingWhenHandled.push_back(DialWaiting.load());
      return LRESULT{0};
    });
    // Posts once the dial is under way; the dial then has most of its steps ahead.
    std::thread poster([hwnd = window.Handle()] {
      while (!DialWaiting.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      // Posting just queues the message, so the handler runs when the window's own thread takes it
      // from the queue.
      PostMessageW(hwnd, WM_CLOSE, 0, 0);
    });
    const std::string result = Dial(entry);
    // Joined before the window goes out of scope, because the thread posts to its handle.
    poster.join();
    EXPECT_EQ(result, expected);
    EXPECT_EQ(dialWaitingWhenHandled, std::vector<bool>{true});
  }
}

}  // namespace
