/*
 * Exercises component ownership, forms, the application loop, hint windows, timers and unit
 * start-up on the POSIX platform layer. Most window tests go through a fixture that creates the
 * global Application and Screen objects and removes them again; the component and unit tests build
 * what they need themselves. A test provokes an event by posting a message or showing a window,
 * lets Run, ProcessMessages or HandleMessage deliver it where a loop is needed, and then compares
 * a log filled by handlers or destructors, or the window facts that QueryWindow returns.
 */
#include "framework/forms.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "framework/units.h"
#include "platform/posix/testing.h"

namespace {

using namespace framework;
using namespace plat;

// Every test gets fresh application and screen objects, as the program's start-up
// creates them.
class FrameworkTest : public ::testing::Test {
 protected:
  void SetUp() override { InitializeForms(); }
  void TearDown() override {
    FinalizeForms();
    TMsg leftover;
    // The message queue outlives the objects freed above, so a message left in it would turn up in
    // the next test's loop. Each successful peek removes one message, which is why an empty body
    // ends the loop.
    while (PeekMessageW(leftover)) {
    }
  }
};

// A component that records its destruction in a shared log.
class LoggedComponent : public TComponent {
 public:
  LoggedComponent(TComponent* owner, std::string name, std::vector<std::string>& log)
      : TComponent(owner), name_(std::move(name)), log_(log) {}
  ~LoggedComponent() override { log_.push_back(name_); }
  using TComponent::SetDesigning;

 private:
  std::string name_;
  // Written from the destructor, so the log must be declared before the component and outlive it.
  std::vector<std::string>& log_;
};

// Children are freed from the back of the owner's list, and a child takes its own subtree with it:
// third goes, then second followed at once by grandchild, and first comes last.
TEST(ComponentTest, OwnerDestroysItsComponentsLastCreatedFirst) {
  std::vector<std::string> log;
  auto* owner = new LoggedComponent(nullptr, "owner", log);
  new LoggedComponent(owner, "first", log);
  auto* second = new LoggedComponent(owner, "second", log);
  new LoggedComponent(second, "grandchild", log);
  new LoggedComponent(owner, "third", log);
  // The grandchild is not counted, since it belongs to second; the count covers direct children.
  EXPECT_EQ(owner->ComponentCount(), 3);

  TComponent::Free(owner);
  // Each component's own destructor runs before it destroys what it owns.
  EXPECT_EQ(log, (std::vector<std::string>{"owner", "third", "second", "grandchild", "first"}));
}

// If the child stayed on the list, destroying the owner would free it a second time.
TEST(ComponentTest, FreeingAnOwnedComponentTakesItOffItsOwnersList) {
  std::vector<std::string> log;
  std::unique_ptr<TComponent, TComponentDeleter> owner(new LoggedComponent(nullptr, "owner", log));
  auto* child = new LoggedComponent(owner.get(), "child", log);
  TComponent::Free(child);
  EXPECT_EQ(owner->ComponentCount(), 0);
  owner.reset();
  EXPECT_EQ(log, (std::vector<std::string>{"child", "owner"}));  // the child only once
}

TEST(ComponentTest, DesignModeIsTakenOverFromTheOwner) {
  std::vector<std::string> log;
  std::unique_ptr<LoggedComponent, TComponentDeleter> owner(
      new LoggedComponent(nullptr, "owner", log));
  // This temporary is created while the owner is not yet in design mode, and it is gone again at
  // the end of the statement.
  EXPECT_FALSE(TComponent(owner.get()).Designing());
  owner->SetDesigning(true);
  // Created after the switch, so the child picks the mode up from its owner without a SetDesigning
  // call of its own.
  auto* child = new LoggedComponent(owner.get(), "child", log);
  EXPECT_TRUE(child->Designing());
}

// A form that records the order of its events.
class EventForm : public TForm {
 public:
  // The handlers are installed in the constructor because CreateForm raises OnCreate before it
  // hands the form back, too early for a test to set them.
  explicit EventForm(TComponent* owner) : TForm(owner) {
    SetClientWidth(100);
    SetClientHeight(50);
    // The width in the entry shows that the client size was already in force when the event fired:
    // 100 gives "create:100".
    OnCreate = [this](TObject*) { events.push_back("create:" + std::to_string(ClientWidth())); };
    OnShow = [this](TObject*) {
      events.push_back("show");
      // Posted instead of closing directly, so the show completes first and the message loop
      // handles the close. This is what lets a test's call to Run return.
      PostMessageW(Handle(), WM_CLOSE, 0, 0);
    };
    OnClose = [this](TObject*, TCloseAction& action) {
      events.push_back("close");
      // Left alone, the action keeps the default that the form passed in, which hides the form or,
      // for the main form, ends the application.
      if (refuseClose) action = TCloseAction::caNone;
    };
    OnDestroy = [this](TObject*) {
      if (destroyLog) destroyLog->push_back("destroy");
    };
  }
  std::vector<std::string> events;
  // Points to a log outside the form, because events is a member and is destroyed along with it.
  // Null means that the destruction is not recorded.
  std::vector<std::string>* destroyLog = nullptr;
  bool refuseClose = false;
};

TEST_F(FrameworkTest, RunShowsTheMainFormAndEndsWhenItCloses) {
  std::vector<std::string> destroyLog;
  EventForm* form = nullptr;
  // The first form created becomes the main form, and its window exists before Run is called.
  Application->CreateForm(form);
  form->destroyLog = &destroyLog;
  ASSERT_EQ(Application->MainForm(), form);
  EXPECT_TRUE(form->HandleAllocated());

  Application->Run();
  EXPECT_TRUE(Application->Terminated());
  EXPECT_EQ(form->events, (std::vector<std::string>{"create:100", "show", "close"}));
  // Closing the main form ends the loop but does not destroy the form; the application owns it
  // until DestroyComponents.
  EXPECT_TRUE(destroyLog.empty());
  Application->DestroyComponents();
  EXPECT_EQ(destroyLog, std::vector<std::string>{"destroy"});
}

TEST_F(FrameworkTest, ACloseActionOfNoneKeepsTheApplicationRunning) {
  EventForm* form = nullptr;
  Application->CreateForm(form);
  form->refuseClose = true;
  // Run is not used here, so the form is never shown and the log goes from create straight to
  // close.
  PostMessageW(form->Handle(), WM_CLOSE, 0, 0);
  Application->ProcessMessages();
  EXPECT_EQ(form->events, (std::vector<std::string>{"create:100", "close"}));
  EXPECT_FALSE(Application->Terminated());
}

TEST_F(FrameworkTest, ClosingAFormThatIsNotTheMainFormHidesIt) {
  EventForm* mainForm = nullptr;
  EventForm* second = nullptr;
  Application->CreateForm(mainForm);
  Application->CreateForm(second);
  ShowWindow(second->Handle(), SW_SHOWNA);
  second->Close();
  // The handle is still usable after Close, as the window is hidden and not destroyed.
  EXPECT_FALSE(IsWindowVisible(second->Handle()));
  // Gives a termination request that the close might have queued the chance to take effect before
  // the check.
  Application->ProcessMessages();
  EXPECT_FALSE(Application->Terminated());
}

TEST_F(FrameworkTest, FormsAreOwnedByTheApplicationWindowUnlessTheMainFormIsOnTheTaskbar) {
  for (bool onTaskBar : {false, true}) {
    SCOPED_TRACE(onTaskBar);
    // Has to come before the first Handle() call below, which creates the window with the owner
    // and styles chosen from this setting.
    Application->SetMainFormOnTaskBar(onTaskBar);
    std::unique_ptr<TForm, TComponentDeleter> form(new TForm(nullptr));
    form->SetClientWidth(224);
    form->SetClientHeight(66);
    const TCreateParams params = QueryWindow(form->Handle()).params;
    EXPECT_EQ(params.WndParent, onTaskBar ? nullptr : Application->Handle());
    EXPECT_EQ((params.ExStyle & WS_EX_APPWINDOW) != 0, onTaskBar);
    // The outer size holds the client area plus the frame and caption.
    int width = 224;
    int height = 66;
    // Enlarges both values in place from client size to outer size, using the styles the window
    // really got.
    AdjustWindowSize(width, height, params.Style, params.ExStyle);
    EXPECT_EQ(params.Width, width);
    EXPECT_EQ(params.Height, height);
    // Guards the two comparisons above: they would also hold if neither side added a frame or
    // caption.
    EXPECT_GT(params.Height, 66);
  }
}

TEST_F(FrameworkTest, BorderIconsChooseTheCaptionBoxes) {
  std::unique_ptr<TForm, TComponentDeleter> form(new TForm(nullptr));
  form->SetBorderIcons(biSystemMenu);
  const std::uint32_t style = QueryWindow(form->Handle()).params.Style;
  // Masking with all three bits proves that the minimize and maximize boxes are absent as well as
  // that the system menu is present.
  EXPECT_EQ(style & (WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), WS_SYSMENU);
}

TEST_F(FrameworkTest, BoundsSetAfterTheWindowExistsMoveIt) {
  std::unique_ptr<TForm, TComponentDeleter> form(new TForm(nullptr));
  // Creates the window first, so the setters below have to move an existing window instead of just
  // supplying its creation parameters.
  form->HandleNeeded();
  form->SetLeft(1930);
  form->SetTop(0);
  EXPECT_EQ(QueryWindow(form->Handle()).params.X, 1930);
  EXPECT_EQ(QueryWindow(form->Handle()).params.Y, 0);
}

// The exception must not escape from Show: it is handed to OnException, Show returns normally and
// the form stays visible.
TEST_F(FrameworkTest, AnExceptionFromTheShowHandlerGoesToTheApplication) {
  std::unique_ptr<TForm, TComponentDeleter> form(new TForm(nullptr));
  form->OnShow = [](TObject*) { throw std::runtime_error("broken handler"); };
  std::string reported;
  Application->OnException = [&](TObject*, const std::exception& e) { reported = e.what(); };
  form->Show();
  EXPECT_EQ(reported, "broken handler");
  EXPECT_TRUE(form->Visible());
}

// Visibility alone does not make a form active. SW_SHOWNA leaves ActiveForm null, SW_SHOWNORMAL
// sets it, and hiding the window clears it again.
TEST_F(FrameworkTest, ActiveFormIsTheFormWhoseWindowWasActivated) {
  std::unique_ptr<TForm, TComponentDeleter> form(new TForm(nullptr));
  ShowWindow(form->Handle(), SW_SHOWNA);  // shown without activation
  EXPECT_EQ(Screen->ActiveForm(), nullptr);
  EXPECT_FALSE(QueryWindow(form->Handle()).activated);
  ShowWindow(form->Handle(), SW_SHOWNORMAL);
  EXPECT_EQ(Screen->ActiveForm(), form.get());
  EXPECT_EQ(GetActiveWindow(), form->Handle());
  ShowWindow(form->Handle(), SW_HIDE);
  EXPECT_EQ(Screen->ActiveForm(), nullptr);
}

TEST_F(FrameworkTest, ScreenWidthIsTheVirtualScreenWidth) {
  // Screen was created in SetUp, before this change, so the expected 3200 shows that the width is
  // not fixed at creation.
  SetSystemMetricForTesting(SM_CXVIRTUALSCREEN, 3200);
  EXPECT_EQ(Screen->DesktopWidth(), 3200);
  // The metric is not part of what the fixture recreates, so it is put back by hand for the tests
  // that follow.
  SetSystemMetricForTesting(SM_CXVIRTUALSCREEN, 1920);
}

TEST_F(FrameworkTest, TitleIsTheApplicationWindowsCaption) {
  Application->SetTitle(u"raviriz32");
  EXPECT_EQ(QueryWindow(Application->Handle()).params.Caption, u"raviriz32");
}

TEST_F(FrameworkTest, HelpCommandsGoToTheHelpHandler) {
  // With no handler installed the command counts as unhandled.
  EXPECT_FALSE(Application->HelpCommand(1, 42));
  std::vector<std::intptr_t> seen;
  Application->OnHelp = [&](std::uint16_t command, std::intptr_t data, bool& callHelp) {
    // The flag arrives as true, and the handler clears it to say that no further help call is
    // wanted.
    EXPECT_TRUE(callHelp);
    seen = {command, data};
    callHelp = false;
    return true;
  };
  EXPECT_TRUE(Application->HelpCommand(1, 42));
  EXPECT_EQ(seen, (std::vector<std::intptr_t>{1, 42}));
}

TEST_F(FrameworkTest, HintWindowIsATransparentPopupInTheTooltipColour) {
  // Set before the hint window is constructed, because the window takes its font colour from here
  // during construction.
  Screen->HintFont().SetColor(0x123456);
  std::unique_ptr<THintWindow, TComponentDeleter> hint(new THintWindow(nullptr));
  EXPECT_EQ(hint->Color(), clInfoBk);
  EXPECT_EQ(hint->Canvas().Font().Color(), 0x123456u);
  EXPECT_EQ(hint->Canvas().Brush().Style(), TBrushStyle::bsClear);
  // Colour, font and brush are ready without a window; the Handle() call below creates one, still
  // hidden.
  EXPECT_FALSE(hint->HandleAllocated());

  const WindowFacts facts = QueryWindow(hint->Handle());
  EXPECT_FALSE(facts.visible);
  EXPECT_EQ(facts.params.Style, WS_POPUP | WS_BORDER);
  EXPECT_EQ(facts.params.ClassStyle & (CS_SAVEBITS | CS_DROPSHADOW), CS_SAVEBITS | CS_DROPSHADOW);
  EXPECT_NE(facts.params.ExStyle & WS_EX_TOOLWINDOW, 0u);
  EXPECT_EQ(facts.params.Background, clInfoBk);
}

// Counts paints and gives the tests a direct way into the window procedure, so a message can be
// answered without a handle or a message loop.
class CountingHint : public THintWindow {
 public:
  using THintWindow::THintWindow;
  int paints = 0;
  LRESULT Send(std::uint32_t message) { return WndProc(message, 0, 0); }

 protected:
  void Paint() override { ++paints; }
};

TEST_F(FrameworkTest, HintWindowPaintsWhenShownAndLetsMouseHitsThrough) {
  std::unique_ptr<CountingHint, TComponentDeleter> hint(new CountingHint(nullptr));
  // HTTRANSPARENT passes the hit test on to the window underneath, so a hint does not take the
  // mouse away from the control it describes.
  EXPECT_EQ(hint->Send(WM_NCHITTEST), HTTRANSPARENT);
  ShowWindow(hint->Handle(), SW_SHOWNA);
  Application->ProcessMessages();
  EXPECT_EQ(hint->paints, 1);
}

TEST_F(FrameworkTest, TimerFiresThroughTheMessageLoopOnlyWhileEnabled) {
  std::unique_ptr<TTimer, TComponentDeleter> timer(new TTimer(nullptr));
  // Switched off before the interval and the handler are set, so nothing can tick during the
  // set-up.
  timer->SetEnabled(false);
  timer->SetInterval(5);
  int ticks = 0;
  const auto start = std::chrono::steady_clock::now();
  timer->SetOnTimer([&](TObject* sender) {
    EXPECT_EQ(sender, timer.get());
    // Disables the timer from inside its own callback, which must stop further ticks without
    // disturbing the one in progress.
    if (++ticks == 2) timer->SetEnabled(false);
  });
  Application->ProcessMessages();
  EXPECT_EQ(ticks, 0);

  timer->SetEnabled(true);
  while (ticks < 2) Application->HandleMessage();
  // Two intervals of 5 ms take at least 10 ms. There is no upper limit, since a busy machine may
  // deliver ticks late.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(10));
  Application->ProcessMessages();
  EXPECT_EQ(ticks, 2);
}

TEST_F(FrameworkTest, MessagesPostedFromAnotherThreadWakeTheLoop) {
  std::unique_ptr<TForm, TComponentDeleter> form(new TForm(nullptr));
  // The capture is evaluated on this thread, so the window is created here and the new thread
  // merely posts to it.
  std::thread poster([hwnd = form->Handle()] { PostMessageW(hwnd, WM_CLOSE, 0, 0); });
  std::atomic<int> closes = 0;
  // Setting the handler after the thread has started is early enough: the message waits in the
  // queue until this thread's loop below takes it out.
  form->OnClose = [&](TObject*, TCloseAction&) { ++closes; };
  while (closes == 0) Application->HandleMessage();
  poster.join();
  EXPECT_EQ(closes, 1);
}

// The message is queued while the window lives but never pumped. Destroying the window must
// discard it, so the final peek finds nothing, and later posts to the old handle are refused.
TEST_F(FrameworkTest, NoMessageReachesADestroyedWindow) {
  HWND window = nullptr;
  {
    std::unique_ptr<TForm, TComponentDeleter> form(new TForm(nullptr));
    window = form->Handle();
    EXPECT_TRUE(PostMessageW(window, WM_CLOSE, 0, 0));
  }
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(PostMessageW(window, WM_CLOSE, 0, 0));
  TMsg message;
  EXPECT_FALSE(PeekMessageW(message));
}

TEST(MessageBoxTest, IsOneLineOnStandardError) {
  ::testing::internal::CaptureStderr();
  // The call returns IDOK without waiting for input. The caption comes first, then the text
  // converted to UTF-8, where U+00E4 becomes the bytes C3 A4.
  EXPECT_EQ(MessageBoxW(nullptr, u"RasInstalled=1 \u00e4", u"raviriz32", MB_ICONINFORMATION), IDOK);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "raviriz32: RasInstalled=1 \xC3\xA4\n");
}

// --- Unit start and stop ---

std::vector<std::string>* UnitLog = nullptr;
// The number is a template argument because TUnit takes plain function pointers, which cannot
// carry captured state. For the same reason the log is reached through UnitLog, which a test must
// set before RunUnits.
template <int N>
void Init() {
  UnitLog->push_back("init" + std::to_string(N));
}
template <int N>
void Fini() {
  UnitLog->push_back("fini" + std::to_string(N));
}
void FailingInit() {
  throw std::runtime_error("unit failed");
}

TEST(UnitsTest, InitialisedInOrderFinalisedInReverseAfterTheApplicationsComponents) {
  std::vector<std::string> log;
  UnitLog = &log;
  // The forms unit stands first so that Application exists when the entry function runs. The third
  // unit has no initialiser, yet its finaliser is still called.
  const std::array units{TUnit{&InitializeForms, &FinalizeForms}, TUnit{&Init<1>, &Fini<1>},
                         TUnit{nullptr, &Fini<2>}};
  RunUnits(units, [&] {
    log.push_back("entry");
    EventForm* form = nullptr;
    Application->CreateForm(form);
    form->destroyLog = &log;
  });
  // "destroy" comes before "fini2" although the forms unit is finalised last, so RunUnits frees
  // the application's components before it calls any finaliser.
  EXPECT_EQ(log, (std::vector<std::string>{"init1", "entry", "destroy", "fini2", "fini1"}));
  EXPECT_EQ(Application, nullptr);
}

TEST(UnitsTest, AFailedInitialisationFinalisesOnlyTheUnitsBeforeIt) {
  std::vector<std::string> log;
  UnitLog = &log;
  const std::array units{TUnit{&Init<1>, &Fini<1>}, TUnit{&FailingInit, &Fini<2>},
                         TUnit{&Init<3>, &Fini<3>}};
  // The second unit throws, so its own finaliser, the whole third unit and the entry function are
  // skipped. The first unit is undone and the exception still reaches the caller.
  EXPECT_THROW(RunUnits(units, [&] { log.push_back("entry"); }), std::runtime_error);
  EXPECT_EQ(log, (std::vector<std::string>{"init1", "fini1"}));
}

}  // namespace
