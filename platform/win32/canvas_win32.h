// Binding a canvas to a Windows device context (the framework's Canvas.Handle). A canvas
// that is bound to nothing draws into a memory device context of its own, so it can
// measure text before any window exists.
#pragma once

#include "platform/canvas.h"
#include "platform/win32/windows_win32.h"

namespace plat::win32 {

// For its lifetime, the canvas draws into the device context given (a bitmap's, say).
class CanvasBinding {
 public:
  CanvasBinding(TCanvas& canvas, HDC dc);
  ~CanvasBinding();
  CanvasBinding(const CanvasBinding&) = delete;
  CanvasBinding& operator=(const CanvasBinding&) = delete;

 private:
  TCanvas& canvas_;
  HDC previous_;
};

// For its lifetime, the canvases of the calling thread that are bound to nothing draw
// into the device context of a WM_PAINT being handled (BeginPaint to EndPaint): the
// window being painted draws with its own canvas in its Paint.
class PaintScope {
 public:
  explicit PaintScope(::HWND window);
  ~PaintScope();
  PaintScope(const PaintScope&) = delete;
  PaintScope& operator=(const PaintScope&) = delete;

 private:
  ::HWND window_;
  PAINTSTRUCT paint_;
  HDC outer_;
};

// Whether the colour names a system colour, and which (a COLOR_* index).
bool IsSystemColor(TColor color);
int SystemColorIndex(TColor color);

// Colour of a canvas colour value: explicit colours as they are, system colours through
// GetSysColor.
COLORREF ColorRef(TColor color);

}  // namespace plat::win32
