// The chroma-key window: a plain top-level window painted with the key
// colour RGB(248,0,248), raised while the screen changes hands with the
// navigation program or the movie changes title in its half layout.
#pragma once

#include "kernel/types.h"

#define CHROMAKEY_COLOR RGB(248, 0, 248)

class ChromakeyView {
 public:
  // A "static" window "ChromakeyView", visible, at 0,0 size 0 by 0, whose
  // procedure is replaced by ChromakeyViewWndProc.
  void Create();
  // Shows (5) and brings it to the foreground, or hides it.
  void ShowWindow(int command);
  // Moves and sizes it in its z-order place and shows it.
  void SetWindowPos(int x, int y, int width, int height);
  // Paints the whole client area with the colour at once.
  void FillColor(COLORREF colour);

  HWND m_hwnd = nullptr;
};

// Paints the whole client area with the key colour on WM_PAINT; every
// message is swallowed with 0.
LRESULT CALLBACK ChromakeyViewWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

extern ChromakeyView g_ChromakeyView;
