// The T-DMB screen: what the shell core calls of its controller and view.
#pragma once

#include "framework/window.h"
#include "kernel/types.h"
#include "mfc/cstring.h"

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

  UINT m_nState = 0;  // 0 idle, 4 active in mode 4, 5, 6 while stopping
  COLORREF m_keyColor = 0;
  UINT m_nScreenStatus = 0;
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
  const CString& GetVolumeText() const { return m_volumeText; }

  HWND m_hWnd = nullptr;  // the T-DMB window, once built

 private:
  CString m_volumeText;
  CString m_clockText;
};

extern DMBController g_DMBController;
extern CUL2DWindow g_DMBWnd;
extern DMBView g_DMBView;
