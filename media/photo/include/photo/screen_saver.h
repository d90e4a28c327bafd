// The screen saver: what the shell's frame calls of it so far.
#pragma once

#include "framework/window.h"
#include "kernel/types.h"

class ScreenSaverController {
 public:
  // Acts only on the screen saver's own numbers.
  void OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {}
  // The idle timer killed, the slide show started; state 4.
  void Start();
  // The slide show stopped; state 0.
  void Stop();
  UINT m_nState = 0;  // 4 while the slide show runs
};

class ScreenSaverView {
 public:
  // The screen-saver window, child id 128 at 0,0,800,480.
  void Init(HWND parent);
};

extern ScreenSaverController g_ScreenSaverController;
extern CUL2DWindow g_ScreenSaverWnd;
extern ScreenSaverView g_ScreenSaverView;
