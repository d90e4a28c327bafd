// What every screen's Init does first: its window as a child of the frame,
// with the screen's mode id as child id, drawn with the skin.
#pragma once

#include "framework/skin.h"
#include "framework/window.h"

inline BOOL CreateScreenWindow(CUL2DWindow& window, HWND parent, int x, int y, int w, int h, UINT id) {
  if (!window.Create(parent, x, y, w, h, id)) return FALSE;
  window.SetDrawer(&g_Skin);
  return TRUE;
}
