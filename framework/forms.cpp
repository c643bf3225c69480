/*
 * Components form an ownership tree in which an owner frees what it owns, and window controls add
 * to it a window that is made when Handle() is first called. CreateParams, extended from base to
 * derived class, describes that window, and its messages come back through WndProc, where a class
 * handles some and passes the rest to its base. TApplication pumps the message queue and hands
 * exceptions thrown during dispatch to HandleException. InitializeForms must run before code that
 * needs Application or Screen, and FinalizeForms takes both down again.
 */
#include "framework/forms.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "framework/exceptions.h"
#include "platform/process.h"
#include "platform/text.h"

namespace framework {

// Both are null before InitializeForms and after FinalizeForms, which is why constructors,
// destructors and handlers here test them first.
TApplication* Application = nullptr;
TScreen* Screen = nullptr;

namespace {

// Without its window a control cannot go on: a close posted to a missing window would
// never end the message loop, so the failure is raised instead.
plat::HWND CreateWindowOrRaise(const plat::TCreateParams& params, plat::WindowProcedure procedure) {
  const plat::HWND handle = plat::CreateWindowFromParams(params, std::move(procedure));
  if (!handle) throw EOSError("Error creating window");
  return handle;
}

}  // namespace

// --- TComponent ---

TComponent::TComponent(TComponent* owner) : owner_(owner) {
  if (owner_) {
    owner_->components_.push_back(this);
    // The design state is copied once, at construction; later changes reach this component through
    // the owner's SetDesigning.
    designing_ = owner_->designing_;
  }
}

// By now the derived parts of this object are gone. A class whose owned components still need its
// members must call DestroyComponents in its own destructor, as TApplication does.
TComponent::~TComponent() {
  DestroyComponents();
  if (owner_) std::erase(owner_->components_, this);
}

// BeforeDestruction has to run ahead of delete, while the object is still whole: a form raises
// OnDestroy there, and a plain delete would skip it.
void TComponent::Free(TComponent* component) {
  if (!component) return;
  component->BeforeDestruction();
  delete component;
}

void TComponent::DestroyComponents() {
  // The newest component goes first: A, B, C are freed as C, B, A. The list is read afresh on each
  // round, so a component that removes itself or others meanwhile does no harm to the loop.
  while (!components_.empty()) {
    TComponent* last = components_.back();
    components_.pop_back();
    // Already taken off the list, the component must also forget its owner, or its destructor
    // would search the list again.
    last->owner_ = nullptr;
    Free(last);
  }
}

void TComponent::SetDesigning(bool value) {
  designing_ = value;
  for (TComponent* component : components_) component->SetDesigning(value);
}

// --- TControl, TWinControl, TCustomControl ---

TControl::TControl(TComponent* owner) : TComponent(owner) {}

void TControl::SetBounds(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
}

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

TWinControl::~TWinControl() {
  // The handle is null when no window was ever made or when WM_DESTROY has already cleared it, so
  // a window is not destroyed twice.
  if (handle_) plat::DestroyWindow(handle_);
}

// Asking for the handle creates the window, so code that only wants to act on an existing one
// tests handle_ or HandleAllocated() first. After WM_DESTROY the next call makes a new window from
// the stored properties.
plat::HWND TWinControl::Handle() {
  if (!handle_) {
    plat::TCreateParams params;
    CreateParams(params);
    // The procedure captures this, so the control must stay at its address for as long as the
    // window lives.
    handle_ = CreateWindowOrRaise(
        params, [this](plat::HWND, std::uint32_t message, plat::WPARAM wParam,
                       plat::LPARAM lParam) { return WndProc(message, wParam, lParam); });
  }
  return handle_;
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
  TControl::SetBounds(left, top, width, height);
  if (!handle_) return;
  // The styles are read from the live window because a form's WindowSize needs them to work out
  // its frame.
  const plat::TCreateParams params = plat::QueryWindow(handle_).params;
  int outerWidth = 0;
  int outerHeight = 0;
  WindowSize(params, outerWidth, outerHeight);
  plat::MoveWindow(handle_, left, top, outerWidth, outerHeight);
}

void TWinControl::SetCaption(std::u16string_view caption) {
  TControl::SetCaption(caption);
  if (handle_) plat::SetWindowTextW(handle_, caption);
}

// Derived classes call this first and then add to or replace what it set.
void TWinControl::CreateParams(plat::TCreateParams& params) {
  params.Caption = Caption();
  params.Style = plat::WS_CLIPCHILDREN | plat::WS_CLIPSIBLINGS;
  if (Parent()) {
    params.Style |= plat::WS_CHILD;
    // This creates the parent's window if need be, and through it the whole chain of ancestors,
    // since a child window cannot exist without its parent.
    params.WndParent = Parent()->Handle();
  }
  params.X = Left();
  params.Y = Top();
  WindowSize(params, params.Width, params.Height);
  params.ClassStyle = plat::CS_VREDRAW | plat::CS_HREDRAW | plat::CS_DBLCLKS;
  params.Background = Color();
  if (UseRightToLeftReading()) params.ExStyle |= plat::WS_EX_RTLREADING;
}

plat::LRESULT TWinControl::WndProc(std::uint32_t message, plat::WPARAM wParam,
                                   plat::LPARAM lParam) {
  // The handle is copied because the next line may clear it while the default procedure still
  // needs it.
  const plat::HWND window = handle_;
  if (message == plat::WM_DESTROY) handle_ = nullptr;  // the window is going, whoever ends it
  return plat::DefWindowProcW(window, message, wParam, lParam);
}

void TWinControl::WindowSize(const plat::TCreateParams&, int& width, int& height) const {
  width = Width();
  height = Height();
}

TCustomControl::TCustomControl(TComponent* owner) : TWinControl(owner) {}

plat::LRESULT TCustomControl::WndProc(std::uint32_t message, plat::WPARAM wParam,
                                      plat::LPARAM lParam) {
  if (message == plat::WM_PAINT) {
    Paint();
    return 0;
  }
  return TWinControl::WndProc(message, wParam, lParam);
}

// --- THintWindow, TLabel ---

THintWindow::THintWindow(TComponent* owner) : TCustomControl(owner) {
  SetColor(plat::clInfoBk);
  if (Screen) Canvas().Font() = Screen->HintFont();
  Canvas().Brush().SetStyle(plat::TBrushStyle::bsClear);
}

void THintWindow::CreateParams(plat::TCreateParams& params) {
  TCustomControl::CreateParams(params);
  // Assigned, not added: this drops WS_CHILD, so a hint with a parent can still reach beyond the
  // parent's area.
  params.Style = plat::WS_POPUP | plat::WS_BORDER;
  // Every supported system draws shadows and tool windows.
  params.ClassStyle |= plat::CS_SAVEBITS | plat::CS_DROPSHADOW;
  params.ExStyle |= plat::WS_EX_TOOLWINDOW;
  params.WinClassName = u"THintWindow";
}

plat::LRESULT THintWindow::WndProc(std::uint32_t message, plat::WPARAM wParam,
                                   plat::LPARAM lParam) {
  if (message == plat::WM_NCHITTEST) return plat::HTTRANSPARENT;  // clicks pass through the hint
  return TCustomControl::WndProc(message, wParam, lParam);
}

TLabel::TLabel(TComponent* owner) : TControl(owner) {}

// --- TForm ---

TForm::TForm(TComponent* owner) : TWinControl(owner) {
  // ActiveForm searches this list, so a form built while Screen is null is not found by it.
  if (Screen) Screen->AddForm(this);
}

TForm::~TForm() {
  if (Screen) Screen->RemoveForm(this);
  // Clearing the pointer keeps Close, CreateParams and the application window from using a freed
  // main form.
  if (Application && Application->mainForm_ == this) Application->mainForm_ = nullptr;
}

void TForm::AfterConstruction() {
  if (OnCreate) OnCreate(this);
}

void TForm::BeforeDestruction() {
  if (OnDestroy) OnDestroy(this);
}

void TForm::Show() {
  if (visible_) return;
  // Set before the handler runs, so a Show called from within OnShow returns at once instead of
  // raising the event again.
  visible_ = true;
  // As the framework does: an exception from the show handler goes to the
  // application's exception handling and the form is shown all the same.
  if (OnShow) {
    try {
      OnShow(this);
    } catch (...) {
      if (Application) Application->HandleException(this, std::current_exception());
    }
  }
  // A window that is already on screen (shown without activation) is left as it is.
  if (!plat::IsWindowVisible(Handle())) plat::ShowWindow(Handle(), plat::SW_SHOWNORMAL);
}

void TForm::Close() {
  // The handler gets the action by reference and may change it; without a handler the form hides.
  // Setting caNone refuses the close, also for the main form.
  TCloseAction action = TCloseAction::caHide;
  if (OnClose) OnClose(this, action);
  if (action == TCloseAction::caNone) return;
  if (Application && Application->MainForm() == this) {
    Application->Terminate();
  } else {
    visible_ = false;
    // The test keeps Handle() from creating a window merely to hide it.
    if (HandleAllocated()) plat::ShowWindow(Handle(), plat::SW_HIDE);
  }
}

void TForm::CreateParams(plat::TCreateParams& params) {
  TWinControl::CreateParams(params);
  // The base's style is replaced, so a form is a top-level window even when it has a parent.
  params.Style = plat::WS_OVERLAPPED | plat::WS_CAPTION | plat::WS_THICKFRAME |
                 plat::WS_CLIPCHILDREN | plat::WS_CLIPSIBLINGS;
  // The minimize and maximize boxes count only together with the system menu; without biSystemMenu
  // both are left out.
  if (borderIcons_ & biSystemMenu) {
    params.Style |= plat::WS_SYSMENU;
    if (borderIcons_ & biMinimize) params.Style |= plat::WS_MINIMIZEBOX;
    if (borderIcons_ & biMaximize) params.Style |= plat::WS_MAXIMIZEBOX;
  }
  params.ExStyle |= plat::WS_EX_WINDOWEDGE;
  // The base measured with its own styles. The frame depends on the final ones, so the size is
  // worked out again after they are set.
  WindowSize(params, params.Width, params.Height);
  params.WinClassName = u"TForm";
  if (!Application) return;
  // The main form stands for the program on the taskbar only when asked to; otherwise
  // the application window does, and owns every form.
  const bool isMainForm = !Application->MainForm() || Application->MainForm() == this;
  // While no main form is set, a form whose window is being made counts as the main one.
  if (Application->MainFormOnTaskBar() && isMainForm) {
    params.ExStyle |= plat::WS_EX_APPWINDOW;
  } else {
    params.WndParent = Application->Handle();
  }
}

void TForm::WindowSize(const plat::TCreateParams& params, int& width, int& height) const {
  // The client size is what a form keeps; the frame and caption for the given styles are added to
  // get the outer size.
  width = clientWidth_;
  height = clientHeight_;
  plat::AdjustWindowSize(width, height, params.Style, params.ExStyle);
}

plat::LRESULT TForm::WndProc(std::uint32_t message, plat::WPARAM wParam, plat::LPARAM lParam) {
  // The message stops here because the default procedure would destroy the window, leaving OnClose
  // no way to refuse or merely hide.
  if (message == plat::WM_CLOSE) {
    Close();
    return 0;
  }
  return TWinControl::WndProc(message, wParam, lParam);
}

// --- TApplication ---

TApplication::TApplication() : TComponent(nullptr) {
  plat::TCreateParams params;
  params.Style = plat::WS_POPUP | plat::WS_CAPTION | plat::WS_CLIPSIBLINGS | plat::WS_SYSMENU |
                 plat::WS_MINIMIZEBOX;
  params.WinClassName = u"TApplication";
  // Messages can arrive during this call, when the global Application is still null;
  // WindowProcedure therefore tests it.
  handle_ = CreateWindowOrRaise(params, &TApplication::WindowProcedure);
}

TApplication::~TApplication() {
  DestroyComponents();  // forms first: their handlers may still use the application
  // Last, since forms may have this window as their owner window.
  plat::DestroyWindow(handle_);
}

plat::LRESULT TApplication::WindowProcedure(plat::HWND window, std::uint32_t message,
                                            plat::WPARAM wParam, plat::LPARAM lParam) {
  if (message == plat::WM_CLOSE) {  // closing the application window ends the program
    // Going through the form's Close lets its OnClose refuse. With no main form the message is
    // swallowed and nothing ends.
    if (Application && Application->MainForm()) Application->MainForm()->Close();
    return 0;
  }
  return plat::DefWindowProcW(window, message, wParam, lParam);
}

void TApplication::SetTitle(std::u16string_view title) {
  title_ = title;
  plat::SetWindowTextW(handle_, title);
}

std::u16string TApplication::ExeName() const {
  return plat::ProgramPath();
}

void TApplication::Run() {
  if (mainForm_) mainForm_->Show();
  while (!terminated_) HandleMessage();
}

// True means a message was taken, WM_QUIT included; false means the queue was empty.
bool TApplication::ProcessMessage() {
  plat::TMsg message;
  if (!plat::PeekMessageW(message)) return false;
  if (message.message == plat::WM_QUIT) {
    terminated_ = true;
    return true;
  }
  try {
    plat::DispatchMessageW(message);
  } catch (...) {
    // Caught for each message, so one failing handler does not end the message loop.
    HandleException(this, std::current_exception());
  }
  return true;
}

void TApplication::ProcessMessages() {
  // Handlers run inside this call, so a caller must expect forms to have been closed or state
  // changed when it returns.
  while (ProcessMessage()) {
  }
}

void TApplication::HandleMessage() {
  // Waiting only on an empty queue lets the program sleep when idle instead of spinning.
  if (!ProcessMessage()) plat::WaitMessage();
}

bool TApplication::HelpCommand(std::uint16_t command, std::intptr_t data) {
  bool callHelp = true;
  return OnHelp ? OnHelp(command, data, callHelp) : false;
}

void TApplication::HandleException(TObject* sender, std::exception_ptr error) {
  try {
    // Rethrowing recovers the exception's type; the pointer must not be null.
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    if (OnException) {
      OnException(sender, e);
    } else {
      plat::MessageBoxW(nullptr, plat::Utf8ToUtf16(e.what()), title_, plat::MB_ICONSTOP);
    }
  } catch (...) {
    // An exception of another type is wrapped as a std::exception and sent round once more, so the
    // recursion stops at the second pass.
    HandleException(sender, std::make_exception_ptr(std::runtime_error("unknown error")));
  }
}

// --- TScreen ---

TScreen::TScreen() : TComponent(nullptr) {
  hintFont_.SetColor(plat::clInfoText);
}

void TScreen::SetCursor(TCursor cursor) {
  cursor_ = cursor;
  plat::SetScreenCursor(cursor);
}

TForm* TScreen::ActiveForm() const {
  const plat::HWND active = plat::GetActiveWindow();
  if (!active) return nullptr;
  auto it = std::ranges::find_if(forms_, [active](TForm* form) {
    // HandleAllocated comes first, or the search would create a window for every form it passes.
    return form->HandleAllocated() && form->Handle() == active;
  });
  return it == forms_.end() ? nullptr : *it;
}

void TScreen::RemoveForm(TForm* form) {
  std::erase(forms_, form);
}

void InitializeForms() {
  Application = new TApplication();
  Screen = new TScreen();
}

void FinalizeForms() {
  // Screen is freed and nulled before Application, whose destructor frees the forms it owns; their
  // destructors then skip RemoveForm. Application stays set meanwhile, so they can still clear
  // mainForm_.
  TComponent::Free(Screen);
  Screen = nullptr;
  TComponent::Free(Application);
  Application = nullptr;
}

// --- TUtilityWindow, TTimer ---

TUtilityWindow::TUtilityWindow(plat::WindowProcedure procedure) {
  plat::TCreateParams params;
  params.Style = plat::WS_POPUP;
  params.WinClassName = u"TPUtilWindow";
  handle_ = CreateWindowOrRaise(params, std::move(procedure));
}

TUtilityWindow::~TUtilityWindow() {
  plat::DestroyWindow(handle_);
}

TTimer::TTimer(TComponent* owner) : TComponent(owner) {}

TTimer::~TTimer() {
  // The timer is stopped while its window still exists; window_ is released only after this body.
  if (window_) plat::KillTimer(window_->Handle(), kTimerId);
}

void TTimer::SetEnabled(bool enabled) {
  enabled_ = enabled;
  UpdateTimer();
}

void TTimer::SetInterval(std::uint32_t milliseconds) {
  interval_ = milliseconds;
  UpdateTimer();
}

void TTimer::SetOnTimer(TNotifyEvent handler) {
  onTimer_ = std::move(handler);
  UpdateTimer();
}

// Every setter ends here, so they may be called in any order. A running timer is stopped and
// started anew, which means that changing a property begins a full interval again. It runs only
// when enabled, with a handler and a nonzero interval.
void TTimer::UpdateTimer() {
  if (window_) plat::KillTimer(window_->Handle(), kTimerId);
  if (!enabled_ || interval_ == 0 || !onTimer_) return;
  // Made at the first start and then kept, so stopping and restarting reuse the same window.
  if (!window_) {
    window_ = std::make_unique<TUtilityWindow>(
        [this](plat::HWND window, std::uint32_t message, plat::WPARAM wParam, plat::LPARAM lParam) {
          return Receive(window, message, wParam, lParam);
        });
  }
  plat::SetTimer(window_->Handle(), kTimerId, interval_);
}

// The window's own handle comes with each message: the first ones arrive while it is
// being made, before window_ holds it.
plat::LRESULT TTimer::Receive(plat::HWND window, std::uint32_t message, plat::WPARAM wParam,
                              plat::LPARAM lParam) {
  if (message != plat::WM_TIMER) return plat::DefWindowProcW(window, message, wParam, lParam);
  // A WM_TIMER queued before the timer was stopped can still arrive, by which time the handler may
  // have been cleared.
  if (onTimer_) onTimer_(this);
  return 0;
}

}  // namespace framework
