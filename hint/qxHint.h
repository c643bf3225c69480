// The hint component: owns a hint window and a timer that hides the window once its
// display time has run out. GlobalHint is the program's one instance.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "framework/forms.h"
#include "hint/qxHintWindowU.h"

class TQxHint : public framework::TComponent {
 public:
  // Milliseconds, wrapping at 2^32 (GetTickCount by default).
  using TTickSource = std::function<std::uint32_t()>;

  explicit TQxHint(framework::TComponent* owner);
  ~TQxHint() override;

  // Shows text (plain or markup) for duration milliseconds with its top-left corner at
  // the screen position, kept on the screen, sized to the text, without activating it.
  void ShowHint(std::u16string_view text, bool useMarkup, plat::TPoint position,
                std::uint32_t duration);
  // The timer's handler: hides the hint once more than its duration has passed.
  void TimerTick(framework::TObject* sender);

  const std::u16string& HintText() const { return FHintText; }
  std::uint32_t ShownAt() const { return FShownAt; }
  std::uint32_t Duration() const { return FDuration; }
  framework::TTimer* Timer() const { return FTimer; }
  TQxHintWindowU* HintWindow() const { return FHint; }

  void SetTickSource(TTickSource source) { FTickSource = std::move(source); }

 private:
  std::uint32_t Now() const { return FTickSource(); }

  // Owned by this component (none in design mode): freed by its destructor, or with it
  // by the base class if its constructor fails half way.
  framework::TTimer* FTimer = nullptr;
  TQxHintWindowU* FHint = nullptr;
  std::u16string FHintText;     // empty when no hint is shown
  std::uint32_t FShownAt = 0;   // tick count when shown; 0: no hint shown
  std::uint32_t FDuration = 0;  // milliseconds
  TTickSource FTickSource;
};

// Exists between InitializeQxHint and FinalizeQxHint.
extern TQxHint* GlobalHint;
void InitializeQxHint();
void FinalizeQxHint();
