// The settings screen: what the shell core calls of its controller and view.
#pragma once

#include "kernel/types.h"
#include "mfc/cstring.h"

class SettingController {
 public:
  // Sets the panel brightness from the settings: 10 while the rear camera is
  // on; else the day or night level by the hour with automatic brightness, or
  // the manual level. Unchanged levels are not sent again.
  void ApplyBrightness();
  // Clamps the step to 0..10, stores it as the system volume with mute off,
  // saves the general record, sets the wave output and shows the volume.
  void SetVolume(int step);

  UINT m_nState = 0;  // 4 while the settings screen (mode 2) is active
  UINT m_nPage = 0;   // 0..4, the tab shown
};

class SettingView {
 public:
  // Selects the sound-output button of the value (0..3) and clears the other
  // three; any other value clears all four.
  void SetSoundOutput(UINT value);
  // The volume labels: the step, or "0" while muted.
  void SetVolumeText(int step, BYTE mute);
  void RedrawVolume();
  void Redraw();

  // The button that is set, -1 for none; the window draws from it.
  int GetSelectedSoundOutput() const { return m_nSoundOutput; }
  const CString& GetVolumeText() const { return m_volumeText; }

  HWND m_hWnd = nullptr;  // the settings window, once built

 private:
  int m_nSoundOutput = -1;
  CString m_volumeText;
};

extern SettingController g_SettingController;
extern SettingView g_SettingView;
