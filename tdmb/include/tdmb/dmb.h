// The T-DMB screen: what the shell core calls of its controller and view.
#pragma once

#include "framework/window.h"
#include "kernel/types.h"
#include "mfc/cstring.h"

enum : UINT { DMB_HALF_VIEW = 2 };

class DMBController {
 public:
  // Gives the T-DMB renderer the shell's key colour.
  void ApplyKeyColor();
  // Each acts only on the T-DMB screen's own numbers and ids.
  void OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {}
  void OnTimer(UINT_PTR id) {}
  // The T-DMB player's notification ("QVX_TDMB_MSG": code, value).
  void OnPlayerNotify(WPARAM code, LPARAM value);
  // 1 when the screen status is 6 (first video frame drawn).
  BOOL IsVideoShown() const { return m_nScreenStatus == 6; }
  // Input of the T-DMB window off for that long.
  void LockInput(UINT ms);
  // The T-DMB window's main and half-screen layouts.
  void ShowMainLayout();
  void ShowHalfLayout();
  // Stops a running channel scan unless the player is TPEG-only.
  void StopScanning();
  // Player stopped, displays cleared; state 6.
  void StopAndSave();
  // TPEG decoding goes on without picture or sound; and back.
  void EnterTpegOnlyMode();
  void LeaveTpegOnlyMode();
  // The T-DMB video hidden and its graph stopped.
  void HideVideo();
  void SetRenderRect(int x, int y, int w, int h);
  // The video into the layout (1 full screen, else main or half window).
  void SetVideoScreen(UINT layout);
  // 1 DAB radio, 2 DMB television.
  void SetPlayMode(UINT mode) { m_nPlayMode = mode; }
  // The saved lists; the selected band's count and its last channel index.
  void LoadChannelList();
  // Status 2 (searching), lists cleared, a channel scan started.
  void StartScan();
  void ChangeChannel(int index);
  // The T-DMB mute stored and applied.
  void SetMute(BYTE mute);

  UINT m_nState = 0;  // 0 idle, 4 active in mode 4, 5, 6 while stopping
  UINT m_nLayout = 0;  // 0 main, 1 full screen, 2 half screen (DMB_HALF_VIEW)
  UINT m_nDmbChannelCount = 0;
  UINT m_nDabChannelCount = 0;
  UINT m_nPlayMode = 0;
  RECT m_renderRect{};  // x, y, width, height
  COLORREF m_keyColor = 0;
  UINT m_nScreenStatus = 0;
  BYTE m_bScanRunning = 0;        // a channel scan started in the active T-DMB screen runs
  BYTE m_bWaitingFirstFrame = 0;  // the screen waits for its first video frame
  UINT m_nNotifyCount = 0;
  WPARAM m_lastNotifyCode = 0;
  LPARAM m_lastNotifyValue = 0;
};

class DMBView {
 public:
  // The T-DMB window, child id 4 at 0,0,800,480.
  void Init(HWND parent);
  void SetClockText(const CString& date, const CString& time) { m_clockText = date + CString(u" ") + time; }
  const CString& GetClockText() const { return m_clockText; }
  // The volume labels: the volume, or "0" while muted.
  void SetVolumeText(BYTE mute, int volume);
  // Invalidates and updates the T-DMB window.
  void Redraw();
  void RefreshStatus();
  // The full-screen layout (layout 1).
  void ShowFullLayout();
  // The status line (2 searching).
  void SetStatusText(UINT status);
  // The mode of the T-DMB window's animated picture.
  void ShowStatusPicture(int mode);
  // The playing-mode controls and a redraw.
  void UpdateGUIForPlayingMode();
  const CString& GetVolumeText() const { return m_volumeText; }

  HWND m_hWnd = nullptr;  // the T-DMB window, once built

 private:
  CString m_volumeText;
  CString m_clockText;
};

// The T-DMB screen's state: the channel shown and the TPEG request.
class DMBScreenState {
 public:
  int m_nCurrentChannel = 0;
  // 1: the next scenario leaving the T-DMB screen stops its picture, TPEG running.
  BYTE m_bStopToTpegOnly = 0;
};

extern DMBController g_DMBController;
extern DMBScreenState g_DMBScreenState;
extern CUL2DWindow g_DMBWnd;
extern DMBView g_DMBView;
