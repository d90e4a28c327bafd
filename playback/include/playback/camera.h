// The rear-camera preview player: what the shell core calls of it.
#pragma once

#include "kernel/types.h"

class AviPlayCtl {
 public:
  UINT GetPlayState() const { return m_nPlayState; }
  // Gives the camera renderer its key colour.
  void UpdateRenderer(BYTE red, BYTE green, BYTE blue);

  UINT m_nPlayState = 0;  // 0 stopped, 1 running, 2 paused
  COLORREF m_keyColor = 0;
};

extern AviPlayCtl g_AviPlayCtl;
