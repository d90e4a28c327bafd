// The shell's remote keys, drive-recorder hand-off, navigation supervision
// and navigation bar. Each handler acts only on its own numbers and ids.
#pragma once

#include "framework/window.h"
#include "kernel/types.h"
#include "user/windows.h"

// Frame timers of the remote keys' deferred actions.
#define TID_KEY_VOLUME_UP 5135
#define TID_KEY_VOLUME_DOWN 5136
#define TID_KEY_MUTE 5137
#define TID_KEY_NAVI 5138
#define TID_KEY_MAINMENU 5139
#define TID_KEY_DMB 5140
#define TID_KEY_MUSIC 5141
#define TID_KEY_MOVIE 5142
#define TID_KEY_PHOTO 5143
#define TID_KEY_BACK 5146
#define TID_KEY_OK 5147
#define TID_KEY_NAVI_INDEX0 5148
#define TID_KEY_NAVI_INDEX1 5149

// The key code reserved for service: the current alert to AlertPane as a test,
// only while "\SDMMC DISK\kavo.mirt" exists.
#define REMOTE_KEY_SERVICE_ALERT 200

class RemoteKeyController {
 public:
  // Called only with the number "WM_REMOKEYEVENT" registers to.
  void OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void OnTimer(UINT_PTR id);
  void VolumeUp();
  void VolumeDown();
  void ToggleMute();
  void LayoutKeyA();
  void LayoutKeyB();
  void BackKey();
  // The volume of the current screen shown again; after a mute change the
  // settings screen refreshes its whole page.
  void RefreshVolumeDisplay(BOOL muteChanged);

 private:
  void NavigationKey(UINT timer, int index);
  void BrightnessKey(BOOL up);
};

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
  // The "VOYRA" window while it belongs to the recorder process we know; else null.
  HWND FindRecorderWindow();
  // The process the shell started, or found owning "VOYRA"; 0 for none.
  DWORD GetPeerProcessId() const { return m_peerProcessId; }

  UINT m_nType = 0;  // 1 type B, else 0
  RECT m_rcVoyra{};
  BYTE m_bWatchPending = 0;
  BYTE m_bShown = 0;  // 1 while the recorder holds the screen
  BYTE m_bPermission[5] = {1, 1, 1, 1, 1};
  DWORD m_peerProcessId = 0;

 private:
  void OnMessageAC(UINT message, WPARAM wParam);
  void OnMessageB(UINT message, WPARAM wParam);
  void OnShown(BOOL repaintOnZero, WPARAM wParam);
};

class NavoController {
 public:
  void OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void OnTimer(UINT_PTR id);
  // The navigation program's window, titled "Navo", while it belongs to the
  // navigation process the shell started; else null.
  HWND FindNavoWindow();
  // Starts "\SDMMC DISK\KPL\Bin\KPLNaviApp_KR.exe" "1"; on success waits
  // 1000 ms and looks the window up. True when the process was made.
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
  DWORD GetPeerProcessId() const { return m_peerProcessId; }

  BYTE m_bGuidance = 0;
  HWND m_hWnd = nullptr;
  UINT m_nState = 0;
  UINT m_nLayout = 0;  // 0 full, 1 half, 2 third
  UINT m_nChromakeyHideDelay = 3000;
  UINT m_nSkipRestore = 0;
  UINT m_nZOrderTries = 0;
  DWORD m_peerProcessId = 0;
  UINT m_nUpdateRequests = 0;  // updates asked for, sent or not

 private:
  void OnPartnerBroadcast(WPARAM code, LPARAM lParam);
  void RestoreActiveSource();
  BOOL FromPeer() const;
};

#define TID_NAVO_FOREGROUND 5102
#define TID_NAVIBAR_RESET 5103
#define TID_NAVO_RESUME 5196
#define TID_NAVO_CHECK_TO_HIDEVIDEOSCREEN 5206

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

extern RemoteKeyController g_RemoteKeyController;
extern VOYRAController g_VOYRAController;
extern NavoController g_NavoController;
extern NaviBarController g_NaviBarController;
extern NaviBar g_NaviBar;
extern CUL2DWindow g_NaviBarWnd;
