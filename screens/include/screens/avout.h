// The AV-out settings popup: what the shell core calls of it.
#pragma once

#include "kernel/library.h"  // LoadLibrary is the platform's macro, here as everywhere
#include "framework/window.h"
#include "kernel/types.h"
#include "shell/records.h"

class AVOutController {
 public:
  // Loads the display-control library "\ResidentFlash\SYSTEM\Tallow.dll".
  BOOL LoadLibrary();
  // Releases it; nothing when it is not loaded.
  void UnloadLibrary();
  BOOL IsLibraryLoaded() const { return m_hTallow != nullptr; }
  // The AV-out popup window, child id 32770 at 110,85, 576 by 305.
  void Init(HWND parent);
  // Acts only on the popup's own numbers.
  void OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {}
  // The AV-out settings back to their defaults, saved and applied (the settings' page-0 reset).
  void ResetToDefaults();

  HMODULE m_hTallow = nullptr;
};

extern CUL2DWindow g_AVOutWnd;
extern AVOutController g_AVOutController;
