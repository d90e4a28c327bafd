// The rear-camera preview player: what the shell core calls of it.
#pragma once

#include "kernel/types.h"

class AviPlayCtl {
 public:
  // The camera player's window, a hidden child of the parent with that id.
  BOOL Create(HWND parent, UINT id);
  UINT GetPlayState() const { return m_nPlayState; }
  // Gives the camera renderer its key colour.
  void UpdateRenderer(BYTE red, BYTE green, BYTE blue);
  void SetVideoRect(RECT rect) { m_videoRect = rect; }
  // The camera preview graph started / stopped (decoder mode 0).
  void Start();
  void Stop();
  // The video decoder's mode (1 for the camera input).
  void SetDecoderMode(UINT mode) { m_nDecoderMode = mode; }
  UINT m_nDecoderMode = 0;

  HWND m_hWnd = nullptr;
  UINT m_nPlayState = 0;  // 0 stopped, 1 running, 2 paused
  COLORREF m_keyColor = 0;
  RECT m_videoRect{};
};

// The camera graph's control. Omnideck and Trackmark exclude each other by
// the named mutex "QVCAMERAMANAGER": it is taken at start-up, waiting as long
// as another program holds it, and given back only when the process ends
// (the platform hands a dead owner's mutex to the next waiter).
class CAviFilterControl {
 public:
  void Construct();
  HANDLE m_hCameraMutex = nullptr;
};

extern AviPlayCtl g_AviPlayCtl;
extern CAviFilterControl g_AviFilterControl;
