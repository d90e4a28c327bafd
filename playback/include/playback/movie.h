// Movie playback: what the shell core calls of its controller, player and view.
#pragma once

#include "kernel/types.h"
#include "mfc/cstring.h"

class MovieController {
 public:
  UINT m_nState = 0;  // 0 idle, 4 active in mode 8, 6 while stopping
};

class MoviePlayCtl {
 public:
  UINT GetPlayState() const { return m_nPlayState; }
  // The renderer's key-colour mode; while playing also its key colour, 16
  // (mode 1) or 248 (other modes) in red and blue.
  void SetChromakeyMode(int mode);

  UINT m_nPlayState = 0;  // 0 stopped, 1 playing, 2 paused
  int m_nChromakeyMode = 1;
  COLORREF m_keyColor = 0x100010;
};

class MovieView {
 public:
  // The volume labels: the volume, or "0" while muted.
  void SetVolumeText(BYTE mute, int volume);
  void Redraw();
  void RedrawVolume() { Redraw(); }
  const CString& GetVolumeText() const { return m_volumeText; }

  HWND m_hWnd = nullptr;  // the movie window, once built

 private:
  CString m_volumeText;
};

extern MovieController g_MovieController;
extern MoviePlayCtl g_MoviePlayCtl;
extern MovieView g_MovieView;
