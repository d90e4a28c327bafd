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
  // The recorder's window, when present and shown, is told to leave.
  void Leave();
  // Stores permission flag 1..5; the recorder's window is told whether all five are 1.
  void SetPermission(BYTE value, int flag);

  UINT m_nType = 0;   // 1 type B, else 0
  BYTE m_bPermission[5] = {1, 1, 1, 1, 1};
  BYTE m_bShown = 0;  // 1 while the recorder holds the screen
};

class NavoController {
 public:
  void OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {}
  void OnTimer(UINT_PTR id) {}
  // The navigation program's window, titled "Navo".
  HWND FindNavoWindow();
  void RequestUpdate(int what) { ++m_nUpdateRequests; }
  // Starts "\SDMMC DISK\KPL\Bin\KPLNaviApp_KR.exe" "1"; on success waits
  // 1000 ms and looks the window up. True when the process was made.
  BOOL StartNavi();
  HWND RefreshWindow() { return m_hWnd = FindNavoWindow(); }
  // The known window to the top and the foreground; true when one was known.
  BOOL BringToFront(BOOL keepHandle);
  // While active: the navigation window's area filled with the key fill.
  void UpdateMapScreen();
  // NAVO_COMMAND (code, bytes, data) to the window found by title now.
  LRESULT SendCommand(UINT code, UINT byteCount, const void* data);
  BOOL SetHalf(HWND window);
  BOOL SetFull(HWND window);
  void SendCommand1156(HWND window);
  // 1131, 1132, 1159, 1164 for index 0..3 with the index as its value.
  void SendIndexedCommand(int index);
  // 1127 while TPEG data is on, else 1128.
  void SendTpegState();

  UINT m_nState = 0;
  UINT m_nUpdateRequests = 0;
  HWND m_hWnd = nullptr;
  UINT m_nLayout = 0;  // 0 full, 1 half
  UINT m_nChromakeyHideDelay = 3000;
};

#define TID_NAVO_FOREGROUND 5102
#define TID_NAVIBAR_RESET 5103

class NaviBarController {
 public:
  void OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {}
  // Arms the frame's TID_NAVIBAR_RESET for 1000 ms.
  void StartHideTimer();
  // When not yet shown: the frame to 0,0 245x55, state 4, timer 5102 in 5000 ms.
  void Show();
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
