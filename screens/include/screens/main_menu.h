// The main menu: what the shell's frame and scenarios call of it.
#pragma once

#include "framework/window.h"
#include "kernel/types.h"

class MainMenuController {
 public:
  // Each acts only on the main menu's own numbers and ids.
  void OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {}
  void OnTimer(UINT_PTR id) {}

  UINT m_nState = 0;  // 4 while the main menu (mode 1) is shown and active
};

class MainMenuView {
 public:
  // The main-menu window, child id 1 at 0,0,800,480.
  void Init(HWND parent);
  // Builds the main menu's own date and time texts and sets its labels.
  void SetClockText();
  const CString& GetClockText() const { return m_clock; }
  // The storage and sound icons from the storage status and the record, then a redraw.
  void UpdateStatus();

 private:
  CString m_clock;
};

extern MainMenuController g_MainMenuController;
extern CUL2DWindow g_MainMenuWnd;
extern MainMenuView g_MainMenuView;
