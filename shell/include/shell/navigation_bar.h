// The navigation bar: four buttons over the navigation program, in the
// frame shrunk to 245x55, each leading back to one of the shell's screens.
#pragma once

#include "framework/window.h"
#include "kernel/types.h"

// Frame timers of the bar (the frame handles both).
#define TID_NAVO_FOREGROUND 5102
#define TID_NAVIBAR_RESET 5103

class NaviBarController {
 public:
  // 9737 the button up, 9741 the bar redrawn.
  void OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void OnButton(UINT button);
  // Arms the frame's TID_NAVIBAR_RESET for 1000 ms.
  void StartHideTimer();
  // When not yet shown: the frame to 0,0 245x55, state 4, timer 5102 in 5000 ms.
  void Show();
  void PlayClick();
  void SetState5() { m_nState = 5; }
  UINT m_nState = 0;  // 4 while the bar is shown
};

class NaviBar {
 public:
  // The navigation-bar window, child id 4096, with its four buttons.
  void Init(HWND parent);
};

extern NaviBarController g_NaviBarController;
extern NaviBar g_NaviBar;
extern CUL2DWindow g_NaviBarWnd;
