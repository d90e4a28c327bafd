// The popup message box, the paged-text popup, the notice window and the
// first-boot-time window: what the shell's frame calls of them.
#pragma once

#include "framework/window.h"
#include "kernel/types.h"

class PopupController {
 public:
  // Each acts only on the popup's own numbers and ids.
  void OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {}
  void OnTimer(UINT_PTR id) {}
  // Shows the layout of that popup kind.
  void Show(UINT kind);
  // Input of the popup window off for that long.
  void LockInput(UINT ms);
  UINT m_nState = 0;  // 4 while the popup (mode 256) is shown
  UINT m_nKind = 0;   // the kind shown last
};

class PopupView {
 public:
  // The popup window, child id 256 at 0,0,800,480.
  void Init(HWND parent);
};

class TextPopupController {
 public:
  void OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {}
  void OnTimer(UINT_PTR id) {}
};

class NoticeView {
 public:
  // The notice window, child id 32771 at 70,109, 660 by 263: one picture over the settings.
  void Init(HWND parent);
  // 9756 (a touch-down on it) hides it and gives the settings their input back.
  void OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // Timer 5204 closes it as a touch does; nothing arms or passes on that timer.
  void OnTimer(UINT_PTR id);
};

class FBTView {
 public:
  // The first-boot-time window, child id 32772 at 0,0,800,480.
  void Init(HWND parent);
  void OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {}
  // Reads the date-stamp record and shows it (the settings' four-touch entry).
  void ShowRecord();
};

extern CUL2DWindow g_TextPopupWnd;
extern TextPopupController g_TextPopupController;
extern CUL2DWindow g_FBTWnd;
extern FBTView g_FBTView;
extern PopupController g_PopupController;
extern CUL2DWindow g_PopupWnd;
extern PopupView g_PopupView;
extern CUL2DWindow g_NoticeWnd;
extern NoticeView g_NoticeView;
