// The AV-out settings popup: the TV output's position, brightness and contrast,
// through the display-control library Tallow, kept in "\DataStorage\AVOutConfig.cfg".
#pragma once

#include "kernel/library.h"  // LoadLibrary is the platform's macro, here as everywhere
#include "framework/window.h"
#include "kernel/types.h"
#include "shell/records.h"

class AVOutController {
 public:
  // Loads "\ResidentFlash\SYSTEM\Tallow.dll" and binds its sixteen entry
  // points in order; at the first missing one the library is released again.
  BOOL LoadLibrary();
  // Releases it; nothing when it is not loaded.
  void UnloadLibrary();
  BOOL IsLibraryLoaded() const { return m_hTallow != nullptr; }
  // The AV-out popup window, child id 32770 at 110,85, 576 by 305; then the
  // stored values are loaded and applied to the TV output.
  void Init(HWND parent);
  // Button-up 9754 of the popup: 1 closes, 0 resets, 2-9 adjust.
  void OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // Reads the record; an unreadable one is replaced by the working values.
  void LoadConfig();
  // The record into the working values, then all four to the TV output.
  void Apply();
  void Adjust(UINT button);
  void SaveConfig();
  void ResetToDefaults();

  HMODULE m_hTallow = nullptr;
  int m_nBrightness = 5;
  int m_nContrast = 5;
  int m_nVerticalOffset = 1;
  int m_nHorizontalOffset = 0;

  using VoidFn = int (*)();
  using IntFn = int (*)(int);
  using PathFn = int (*)(const WCHAR*);
  VoidFn m_pInitializeDisp = nullptr;
  IntFn m_pSetDispInformaion = nullptr;
  IntFn m_pHDMIStopStart = nullptr;
  IntFn m_pSetRearCamAV = nullptr;
  IntFn m_pSetSubLCDOnOff = nullptr;
  VoidFn m_pSetTVoutScreenUp = nullptr;
  VoidFn m_pSetTVoutScreenDown = nullptr;
  VoidFn m_pSetTVoutScreenLeft = nullptr;
  VoidFn m_pSetTVoutScreenRight = nullptr;
  IntFn m_pSetHDMIResolutionForDMB = nullptr;
  IntFn m_pSetTVoutVOFFST = nullptr;
  IntFn m_pSetTVoutHOFFST = nullptr;
  IntFn m_pSetTVoutBright = nullptr;
  IntFn m_pSetTVoutColorContrast = nullptr;
  VoidFn m_pGetSDWriteProtectState = nullptr;
  PathFn m_pCheckExcuteFile = nullptr;

 private:
  void ClearEntryPoints();
  void ShowValue(UINT label, int value);
};

extern CUL2DWindow g_AVOutWnd;
extern AVOutController g_AVOutController;
