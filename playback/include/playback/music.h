// Music playback: what the shell core calls of its controller and view.
#pragma once

#include "framework/window.h"
#include "kernel/types.h"
#include "mfc/cstring.h"

class MusicController {
 public:
  // Each acts only on the music screen's own numbers and ids.
  void OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {}
  void OnTimer(UINT_PTR id) {}
  UINT m_nState = 0;  // 0 idle, 4 active in mode 16, 6 while stopping
};

// The album-art reader inside the music lists; it takes COM on the thread
// that builds it (multithreaded).
class CAlbumArt {
 public:
  void Construct();
};

class MusicData {
 public:
  CAlbumArt m_albumArt;
};

class MusicPlayCtl {
 public:
  // The music player's window, a hidden child of the parent with that id.
  BOOL Create(HWND parent, UINT id);
  HWND m_hWnd = nullptr;
};

// The audio graph's control: its volume table comes from "MusicVolume.cfg".
class CFilterControl {
 public:
  void Construct();
};

class MusicView {
 public:
  // The music window, child id 16 at 0,0,800,480.
  void Init(HWND parent);
  void SetClockText(const CString& date, const CString& time) { m_clockText = date + CString(u" ") + time; }
  void RedrawClock() { Redraw(); }
  const CString& GetClockText() const { return m_clockText; }
  // The volume labels: the volume, or "0" while muted.
  void SetVolumeText(BYTE mute, int volume);
  void Redraw();
  const CString& GetVolumeText() const { return m_volumeText; }

  HWND m_hWnd = nullptr;  // the music window, once built

 private:
  CString m_volumeText;
  CString m_clockText;
};

extern MusicController g_MusicController;
extern MusicData g_MusicData;
extern CUL2DWindow g_MusicWnd;
extern MusicView g_MusicView;
extern MusicPlayCtl g_MusicPlayCtl;
extern CFilterControl g_FilterControl;
extern int g_MusicVolumeTable[11];
