// Navigation supervision: the navigation program started, placed full or half
// screen and commanded by its copy-data records; its partner broadcast heard.
#pragma once

#include "kernel/types.h"
#include "shell/peer_processes.h"
#include "user/windows.h"

// Frame timers of the navigation supervision.
#define TID_NAVO_RESUME 5196
#define TID_NAVO_CHECK_TO_HIDEVIDEOSCREEN 5206

class NavoController {
 public:
  void OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void OnTimer(UINT_PTR id);
  // The navigation program's window, titled "Navo", of a navigation process
  // the shell started that still runs (the topmost such); else null.
  HWND FindNavoWindow();
  // Starts "\SDMMC DISK\KPL\Bin\KPLNaviApp_KR.exe" "1"; on success waits
  // 1000 ms and looks the window up. True when the process was made. Every
  // process so started counts while it runs: a program that keeps one
  // instance answers from the first.
  BOOL StartNavi();
  HWND RefreshWindow() { return m_hWnd = FindNavoWindow(); }
  // The known window to the top and the foreground; true when one was known.
  BOOL BringToFront(BOOL keepHandle);
  // The shell's frame back on top at 0,0 800x480; state 0.
  void HideNavi();
  // While active: the navigation window's area filled with the key fill.
  void UpdateMapScreen();
  // NAVO_COMMAND (code, bytes, data) to the window found by title now.
  LRESULT SendCommand(UINT code, UINT byteCount, const void* data);
  // The same without waiting for the navigation program: the record's bytes
  // are taken at the call (a posted record would point into a stack that is gone).
  BOOL PostCommand(UINT code, UINT byteCount, const void* data);
  BOOL SetHalf(HWND window);
  BOOL SetLayout2(HWND window);
  BOOL SetFull(HWND window);
  void SendCommand1156(HWND window);
  // 1224 even without a window; state 0.
  void CloseNavi(HWND window);
  // What the screens call for the close.
  void SendKeyCommand(HWND window) { CloseNavi(window); }
  // The navigation program keeps its own volume.
  void SetNaviVolume() {}
  BOOL RequestUpdate(HWND window = nullptr);
  // 1131, 1132, 1159, 1164 for index 0..3 with the index as its value.
  void SendIndexedCommand(int index);
  // 1127 while TPEG data is on, else 1128.
  void SendTpegState();
  void UpdateMediaVolume();
  BOOL IsNaviInstalled();
  // The popup that stands before a navigation start: 12 for a locked card, 0 without
  // a card or the navigation program; -1 when the navigation may start.
  int NavigationStartPopup();
  void AbortForCardRemoval();
  void SetGuidance(BYTE on) { m_bGuidance = on; }
  BYTE IsGuidance() const { return m_bGuidance; }
  void SetState5() { m_nState = 5; }
  void PaintWindow(COLORREF colour);
  // Request 0 full screen (the shell's frame to the bottom), 1 half, 2 the third
  // layout; while active the navigation window is told and comes on top. State 4 after.
  void ApplyLayout(UINT request);

  BYTE m_bGuidance = 0;
  HWND m_hWnd = nullptr;
  UINT m_nState = 0;
  UINT m_nLayout = 0;  // 0 full, 1 half, 2 third
  UINT m_nChromakeyHideDelay = 3000;
  UINT m_nSkipRestore = 0;
  UINT m_nZOrderTries = 0;
  PeerProcesses m_peers;  // the navigation processes the shell started

 private:
  void OnPartnerBroadcast(WPARAM code, LPARAM lParam);
  void RestoreActiveSource();
  BOOL FromPeer();
};

extern NavoController g_NavoController;
