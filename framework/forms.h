// The form and application framework: components with owners, the application and
// screen objects, forms, labels, timers and the hint window, with only the behaviour the
// program uses. Windows and messages go through platform/ui.h, so the same classes run
// on both backends.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/canvas.h"
#include "platform/color.h"
#include "platform/ui.h"

namespace framework {

class TObject {
 public:
  virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* sender)>;

// A component belongs to its owner, which destroys it (last created first) when it is
// destroyed itself. Destroy a component through Free, so that BeforeDestruction runs
// while the whole object still exists (a form's OnDestroy handler needs that).
class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* owner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  static void Free(TComponent* component);

  TComponent* Owner() const { return owner_; }
  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int index) const { return components_.at(index); }
  void DestroyComponents();

  // csDesigning in the framework's component state: set while a designer edits the
  // component; taken over from the owner at creation. Never set in a running program.
  bool Designing() const { return designing_; }

 protected:
  virtual void BeforeDestruction() {}
  void SetDesigning(bool value);

 private:
  TComponent* owner_;
  std::vector<TComponent*> components_;
  bool designing_ = false;
};

// std::unique_ptr deleter for components that nobody else owns.
struct TComponentDeleter {
  void operator()(TComponent* component) const { TComponent::Free(component); }
};

enum class TBiDiMode : std::uint8_t { bdLeftToRight, bdRightToLeft };

class TWinControl;

// Position, size, caption and colour of a visual control.
class TControl : public TComponent {
 public:
  explicit TControl(TComponent* owner);

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetLeft(int left) { SetBounds(left, top_, width_, height_); }
  void SetTop(int top) { SetBounds(left_, top, width_, height_); }
  virtual void SetBounds(int left, int top, int width, int height);
  plat::TRect ClientRect() const { return plat::TRect{0, 0, ClientWidth(), ClientHeight()}; }
  virtual int ClientWidth() const { return width_; }
  virtual int ClientHeight() const { return height_; }

  const std::u16string& Caption() const { return caption_; }
  virtual void SetCaption(std::u16string_view caption) { caption_ = caption; }
  plat::TColor Color() const { return color_; }
  void SetColor(plat::TColor color) { color_ = color; }
  TBiDiMode BiDiMode() const { return biDiMode_; }
  void SetBiDiMode(TBiDiMode mode) { biDiMode_ = mode; }
  bool UseRightToLeftReading() const { return biDiMode_ != TBiDiMode::bdLeftToRight; }

  TWinControl* Parent() const { return parent_; }
  void SetParent(TWinControl* parent) { parent_ = parent; }

 private:
  int left_ = 0;
  int top_ = 0;
  int width_ = 0;
  int height_ = 0;
  std::u16string caption_;
  plat::TColor color_ = plat::clBtnFace;
  TBiDiMode biDiMode_ = TBiDiMode::bdLeftToRight;
  TWinControl* parent_ = nullptr;
};

// A control with a window of its own, created when its handle is first asked for.
class TWinControl : public TControl {
 public:
  explicit TWinControl(TComponent* owner);
  ~TWinControl() override;

  // Creates the window (through CreateParams) when it does not exist yet.
  plat::HWND Handle();
  bool HandleAllocated() const { return handle_ != nullptr; }
  void HandleNeeded() { Handle(); }

  void SetBounds(int left, int top, int width, int height) override;
  void SetCaption(std::u16string_view caption) override;

 protected:
  // Fills in the window-creation parameters just before the window is created.
  virtual void CreateParams(plat::TCreateParams& params);
  // The window's messages; the default hands them to DefWindowProcW.
  virtual plat::LRESULT WndProc(std::uint32_t message, plat::WPARAM wParam, plat::LPARAM lParam);
  // The outer window size for the control's bounds.
  virtual void WindowSize(const plat::TCreateParams& params, int& width, int& height) const;

 private:
  plat::HWND handle_ = nullptr;
};

// A windowed control that paints itself on its canvas.
class TCustomControl : public TWinControl {
 public:
  explicit TCustomControl(TComponent* owner);
  plat::TCanvas& Canvas() { return canvas_; }

 protected:
  virtual void Paint() {}
  plat::LRESULT WndProc(std::uint32_t message, plat::WPARAM wParam, plat::LPARAM lParam) override;

 private:
  plat::TCanvas canvas_;
};

// The framework's hint window: a popup with a thin border that saves the bits beneath
// it and casts a drop shadow, a tool window, transparent to mouse hits, in the tooltip
// background colour; hidden until shown. Its canvas starts with the screen's hint font
// and a clear brush.
class THintWindow : public TCustomControl {
 public:
  explicit THintWindow(TComponent* owner);

 protected:
  void CreateParams(plat::TCreateParams& params) override;
  plat::LRESULT WndProc(std::uint32_t message, plat::WPARAM wParam, plat::LPARAM lParam) override;
};

class TLabel : public TControl {
 public:
  explicit TLabel(TComponent* owner);
};

enum TBorderIcon : std::uint8_t {
  biSystemMenu = 0x1,
  biMinimize = 0x2,
  biMaximize = 0x4,
  biHelp = 0x8,
};
using TBorderIcons = std::uint8_t;

enum class TCloseAction : std::uint8_t { caNone, caHide, caFree, caMinimize };
using TCloseEvent = std::function<void(TObject* sender, TCloseAction& action)>;

class TForm : public TWinControl {
 public:
  explicit TForm(TComponent* owner);
  ~TForm() override;

  TNotifyEvent OnCreate;
  TNotifyEvent OnShow;
  TCloseEvent OnClose;
  TNotifyEvent OnDestroy;

  TBorderIcons BorderIcons() const { return borderIcons_; }
  void SetBorderIcons(TBorderIcons icons) { borderIcons_ = icons; }
  int ClientWidth() const override { return clientWidth_; }
  int ClientHeight() const override { return clientHeight_; }
  void SetClientWidth(int width) { clientWidth_ = width; }
  void SetClientHeight(int height) { clientHeight_ = height; }
  plat::TFont& Font() { return font_; }
  const plat::TFont& Font() const { return font_; }
  int PixelsPerInch() const { return pixelsPerInch_; }
  void SetPixelsPerInch(int value) { pixelsPerInch_ = value; }
  int TextHeight() const { return textHeight_; }
  void SetTextHeight(int value) { textHeight_ = value; }

  bool Visible() const { return visible_; }
  // Makes the form visible: OnShow runs first, then its window is shown.
  void Show();
  // Asks OnClose; unless it answers caNone, closing the main form terminates the
  // application, and any other form is hidden.
  void Close();

  // Runs OnCreate once the form and its design values are complete (CreateForm calls it).
  void AfterConstruction();

 protected:
  void CreateParams(plat::TCreateParams& params) override;
  plat::LRESULT WndProc(std::uint32_t message, plat::WPARAM wParam, plat::LPARAM lParam) override;
  void WindowSize(const plat::TCreateParams& params, int& width, int& height) const override;
  void BeforeDestruction() override;

 private:
  TBorderIcons borderIcons_ = biSystemMenu | biMinimize | biMaximize;
  int clientWidth_ = 0;
  int clientHeight_ = 0;
  plat::TFont font_;
  int pixelsPerInch_ = 96;
  int textHeight_ = 13;
  bool visible_ = false;
};

// CallHelp tells the framework whether to go on with its own help handling.
using THelpEvent = std::function<bool(std::uint16_t command, std::intptr_t data, bool& callHelp)>;
using TExceptionEvent = std::function<void(TObject* sender, const std::exception& error)>;

class TApplication : public TComponent {
 public:
  TApplication();
  ~TApplication() override;

  void Initialize() {}
  bool MainFormOnTaskBar() const { return mainFormOnTaskBar_; }
  void SetMainFormOnTaskBar(bool value) { mainFormOnTaskBar_ = value; }
  const std::u16string& Title() const { return title_; }
  void SetTitle(std::u16string_view title);

  // Creates a form owned by the application; the first form becomes the main form.
  template <class Form>
  void CreateForm(Form*& reference);
  TForm* MainForm() const { return mainForm_; }

  // Shows the main form and handles messages until the application is terminated.
  void Run();
  // Handles every pending message, then returns.
  void ProcessMessages();
  // Handles one message, waiting for one when none is pending.
  void HandleMessage();
  void Terminate() { plat::PostQuitMessage(0); }
  bool Terminated() const { return terminated_; }

  // Full path of the program as the starter named it (ProgramPath).
  std::u16string ExeName() const;
  // The application's own top-level window.
  plat::HWND Handle() const { return handle_; }

  std::u16string HelpFile;
  THelpEvent OnHelp;
  // Routes a help command to OnHelp; true when it was handled.
  bool HelpCommand(std::uint16_t command, std::intptr_t data);

  // An exception that escaped an event handler: OnException, else a message box.
  TExceptionEvent OnException;
  void HandleException(TObject* sender, std::exception_ptr error);

 private:
  friend class TForm;  // a destroyed main form takes itself off
  bool ProcessMessage();
  static plat::LRESULT WindowProcedure(plat::HWND window, std::uint32_t message, plat::WPARAM,
                                       plat::LPARAM);

  plat::HWND handle_ = nullptr;
  std::u16string title_;
  bool mainFormOnTaskBar_ = false;
  bool terminated_ = false;
  TForm* mainForm_ = nullptr;
};

// Framework cursors.
using TCursor = int;
inline constexpr TCursor crDefault = 0;
inline constexpr TCursor crHourGlass = -11;
inline constexpr TCursor crAppStart = -19;

class TScreen : public TComponent {
 public:
  TScreen();

  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor cursor);
  // The form whose window is the active window; nullptr when none of them is.
  TForm* ActiveForm() const;
  // Width of the virtual screen (all monitors).
  int DesktopWidth() const { return plat::GetSystemMetrics(plat::SM_CXVIRTUALSCREEN); }
  plat::TFont& HintFont() { return hintFont_; }

  // Every form registers itself for its lifetime.
  void AddForm(TForm* form) { forms_.push_back(form); }
  void RemoveForm(TForm* form);

 private:
  TCursor cursor_ = crDefault;
  std::vector<TForm*> forms_;
  plat::TFont hintFont_;
};

// Created by InitializeForms, destroyed by FinalizeForms.
extern TApplication* Application;
extern TScreen* Screen;
void InitializeForms();
void FinalizeForms();

// An utility window for a non-visual component (the framework's AllocateHWnd); owns it.
class TUtilityWindow {
 public:
  explicit TUtilityWindow(plat::WindowProcedure procedure);
  ~TUtilityWindow();
  TUtilityWindow(const TUtilityWindow&) = delete;
  TUtilityWindow& operator=(const TUtilityWindow&) = delete;
  plat::HWND Handle() const { return handle_; }

 private:
  plat::HWND handle_;
};

// Calls OnTimer every Interval milliseconds while Enabled; the calls come through the
// message loop of the thread that first ran the timer. Its utility window is made the
// first time the timer runs: a timer that never runs costs no window.
class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* owner);
  ~TTimer() override;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  std::uint32_t Interval() const { return interval_; }
  void SetInterval(std::uint32_t milliseconds);
  const TNotifyEvent& OnTimer() const { return onTimer_; }
  void SetOnTimer(TNotifyEvent handler);

 private:
  static constexpr std::uintptr_t kTimerId = 1;
  void UpdateTimer();
  plat::LRESULT Receive(plat::HWND window, std::uint32_t message, plat::WPARAM wParam,
                        plat::LPARAM lParam);

  bool enabled_ = true;
  std::uint32_t interval_ = 1000;
  TNotifyEvent onTimer_;
  std::unique_ptr<TUtilityWindow> window_;  // none until the timer first runs
};

template <class Form>
void TApplication::CreateForm(Form*& reference) {
  reference = new Form(this);  // owned by the application from here on
  try {
    reference->AfterConstruction();
  } catch (...) {
    Free(reference);
    reference = nullptr;
    throw;
  }
  if (!mainForm_) {
    reference->HandleNeeded();
    mainForm_ = reference;
  }
}

}  // namespace framework
