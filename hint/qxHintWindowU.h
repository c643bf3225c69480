// The hint window: the framework's hint window painting plain text or markup.
#pragma once

#include <string>
#include <string_view>

#include "framework/forms.h"

class TQxHintWindowU : public framework::THintWindow {
 public:
  // The text starts this far from the client area's left and top edges.
  static constexpr int kTextInset = 2;

  explicit TQxHintWindowU(framework::TComponent* owner);

  const std::u16string& Text() const { return FText; }
  void SetText(std::u16string_view text) { FText = text; }
  bool UseMarkup() const { return FUseMarkup; }
  void SetUseMarkup(bool useMarkup) { FUseMarkup = useMarkup; }

  // Hides the window, creating its handle first if it has none yet.
  void HideHint();

 protected:
  void CreateParams(plat::TCreateParams& params) override;
  void Paint() override;

 private:
  std::u16string FText;
  bool FUseMarkup = false;  // paint FText through DrawMarkupText
};
