// The T-DMB screen: what the shell core calls of its controller and view.
#pragma once

#include "kernel/types.h"
#include "mfc/cstring.h"

class DMBController {
 public:
  // Gives the T-DMB renderer the shell's key colour.
  void ApplyKeyColor();

  UINT m_nState = 0;  // 0 idle, 4 active in mode 4, 5, 6 while stopping
  COLORREF m_keyColor = 0;
};

class DMBView {
 public:
  // The volume labels: the volume, or "0" while muted.
  void SetVolumeText(BYTE mute, int volume);
  // Invalidates and updates the T-DMB window.
  void Redraw();
  const CString& GetVolumeText() const { return m_volumeText; }

  HWND m_hWnd = nullptr;  // the T-DMB window, once built

 private:
  CString m_volumeText;
};

extern DMBController g_DMBController;
extern DMBView g_DMBView;
