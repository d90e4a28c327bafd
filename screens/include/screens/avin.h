// The AV-in and guide-line screen: what the shell core reads and calls of it.
#pragma once

#include "framework/window.h"
#include "kernel/types.h"

class AvinController {
 public:
  UINT GetState() const { return m_nState; }
  UINT GetSubState() const { return m_nSubState; }
  // Each acts only on the AV-in screen's own numbers and ids.
  void OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {}
  void OnTimer(UINT_PTR id) {}

  // The camera layout: only the adjust button, for 10 seconds.
  void ShowCameraView();
  // The saved guide-line position back into the view.
  void RestoreGuideLine();
  // The adjustment layout: eight adjust buttons and one picture.
  void ShowAdjustView();
  // Enters (1) or leaves (0) the guide-line adjustment; entering switches the
  // board's parking-line mode on.
  void SetAdjustMode(UINT mode);
  // The factory guide lines: shape 0 at 67 and 473 saved, the factory picture
  // copied to "\DataStorage\parking.dat" and the board told to reload it.
  void ResetGuideLine();

  UINT m_nState = 0;     // 4 while the AV-in screen (mode 64) is active, 0 idle
  UINT m_nSubState = 0;  // 0 camera view, 1 guide-line adjustment
};

class AvinView {
 public:
  // The AV-in window, child id 64 at 0,0,800,480.
  void Init(HWND parent);
  BYTE m_bKeyColor = 0;  // set: the window paints the shell's key colour, else black
  BYTE m_bCloseShown = 0;
  int m_nLeftX = 67;
  int m_nRightX = 473;
  int m_nShape = 0;  // 0..4
};

extern AvinController g_AvinController;
extern CUL2DWindow g_AvinWnd;
extern AvinView g_AvinView;
