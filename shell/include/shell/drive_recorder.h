// The drive-recorder hand-off: the screen handed to the recorder and taken
// back, its keys answered, its program started with its file copied first.
#pragma once

#include "kernel/types.h"
#include "shell/peer_processes.h"
#include "user/windows.h"

// Messages between the shell and the drive recorder's window.
#define WM_START_VOYRA_WINDOW 1524
#define WM_HIDE_VOYRA_WINDOW 1525
#define WM_VOYRA_COMMAND 1527
#define WM_DIC_KEY_PRESSED 1528
#define WM_VOYRA_VIDEO_REQUEST 1533

class VOYRAController {
 public:
  void OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void OnTimer(UINT_PTR id);
  // The recorder's window shows its state when it runs; else the recorder
  // is started from the card when it is there.
  void StartVoyra(BYTE armShowTimer, BYTE showPopups);
  void StartVoyraSetup();
  // Shown off; the recorder we started (its own "VOYRA" window) is ended.
  void CloseVoyra();
  // The recorder's window, when present and shown, is told to leave.
  void Leave();
  // Stores permission flag 1..5; the recorder's window is told whether all five are 1.
  void SetPermission(BYTE value, int flag);
  void SendShowState(int state);
  void OnDicKey(WPARAM key);
  void SetMute(BYTE on);
  // The topmost "VOYRA" window of a recorder process we know; else null.
  HWND FindRecorderWindow();

  UINT m_nType = 0;  // 1 type B, else 0
  RECT m_rcVoyra{};
  BYTE m_bWatchPending = 0;
  BYTE m_bShown = 0;  // 1 while the recorder holds the screen
  BYTE m_bPermission[5] = {1, 1, 1, 1, 1};
  // The recorder processes the shell started, or the one it found owning "VOYRA".
  PeerProcesses m_peers;

 private:
  void OnMessageAC(UINT message, WPARAM wParam);
  void OnMessageB(UINT message, WPARAM wParam);
  void OnShown(BOOL repaintOnZero, WPARAM wParam);
};

extern VOYRAController g_VOYRAController;
