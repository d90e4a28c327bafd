// Music playback: what the shell core calls of its controller and view.
#pragma once

#include "kernel/types.h"
#include "mfc/cstring.h"

class MusicController {
 public:
  UINT m_nState = 0;  // 0 idle, 4 active in mode 16, 6 while stopping
};

class MusicView {
 public:
  // The volume labels: the volume, or "0" while muted.
  void SetVolumeText(BYTE mute, int volume);
  void Redraw();
  const CString& GetVolumeText() const { return m_volumeText; }

  HWND m_hWnd = nullptr;  // the music window, once built

 private:
  CString m_volumeText;
};

extern MusicController g_MusicController;
extern MusicView g_MusicView;
