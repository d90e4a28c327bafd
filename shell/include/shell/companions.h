// The shell's remote keys, drive-recorder hand-off, navigation supervision
// and navigation bar: what the main frame and the rear-camera module use of
// them so far; each handler acts only on its own numbers and ids.
#pragma once

#include "framework/window.h"
#include "kernel/types.h"

class RemoteKeyController {
 public:
  // Called only with the number "WM_REMOKEYEVENT" registers to.
  void OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {}
  void OnTimer(UINT_PTR id) {}
};

class VOYRAController {
 public:
  void OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {}
  void OnTimer(UINT_PTR id) {}
  // The recorder's window shows its state when it runs; else the recorder
  // is started from the card when it is there.
  void StartVoyra(BYTE armShowTimer, BYTE showPopups);

  UINT m_nType = 0;   // 1 type B, else 0
  BYTE m_bShown = 0;  // 1 while the recorder holds the screen
};

class NavoController {
 public:
  void OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {}
  void OnTimer(UINT_PTR id) {}
  // The navigation program's window, titled "Navo".
  HWND FindNavoWindow();
  void RequestUpdate(int what) { ++m_nUpdateRequests; }

  UINT m_nState = 0;
  UINT m_nUpdateRequests = 0;
};

#define TID_NAVO_FOREGROUND 5102
#define TID_NAVIBAR_RESET 5103

class NaviBarController {
 public:
  void OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {}
  // Arms the frame's TID_NAVIBAR_RESET for 1000 ms.
  void StartHideTimer();
  UINT m_nState = 0;  // 4 while the bar is shown
};

class NaviBar {
 public:
  // The navigation-bar window, child id 4096.
  void Init(HWND parent);
};

extern RemoteKeyController g_RemoteKeyController;
extern VOYRAController g_VOYRAController;
extern NavoController g_NavoController;
extern NaviBarController g_NaviBarController;
extern NaviBar g_NaviBar;
extern CUL2DWindow g_NaviBarWnd;
