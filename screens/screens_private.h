// Helpers the screens' source files share.
#pragma once

#include "framework/progress.h"  // UL2DGetMainWindow
#include "shell/shell_manager.h"

// The main frame, on which every screen timer is set.
inline HWND ScreensFrame() {
  if (HWND w = UL2DGetMainWindow()) return w;
  return g_ShellManager.m_hwndFrame;
}

// Line 3 of the installed "ResidentFlash\System\INFO.txt" (its first 28
// characters); false when the file is missing or ends before it.
bool ReadInstalledVersionLine(CString* out);
