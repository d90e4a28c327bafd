// The settings screen: what the shell core calls of its controller and view.
#pragma once

#include "framework/window.h"
#include "kernel/types.h"
#include "mfc/cstring.h"

class SettingController {
 public:
  // Sets the panel brightness from the settings: 10 while the rear camera is
  // on; else the day or night level by the hour with automatic brightness, or
  // the manual level. Unchanged levels are not sent again.
  void ApplyBrightness();
  // Each stores its level (0..10), saves the general record, redraws the
  // window and applies the brightness; a step past 0 or 10 does nothing.
  void SetBrightness(UINT level);
  void BrightnessUp();
  void BrightnessDown();
  void SetDayBrightness(UINT level);
  void DayBrightnessUp();
  void DayBrightnessDown();
  void SetNightBrightness(UINT level);
  void NightBrightnessUp();
  void NightBrightnessDown();
  // Whether the hour (0..23) is in the day: from the day start (1..12, 12 being
  // midnight) up to the night start + 12.
  static bool IsDayHour(UINT hour, UINT dayStart, UINT nightStart);
  // Clamps the step to 0..10, stores it as the system volume with mute off,
  // saves the general record, sets the wave output and shows the volume.
  void SetVolume(int step);
  // Each acts only on the settings screen's own numbers and ids.
  void OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {}
  void OnTimer(UINT_PTR id) {}
  // Line 3 of "ResidentFlash\System\INFO.txt", read at start-up.
  void ReadVersionText();
  const CString& GetVersionText() const { return m_versionText; }

  CString m_versionText = CString(u"LT900 0.0.0.0");
  // Input of the settings window off for that long.
  void LockInput(UINT ms);
  // Every settings control from the general record.
  void RefreshAll();

  BYTE m_bReturnToMainMenu = 0;  // set when a scenario leaves the guide adjustment; the back key reads it
  UINT m_nAfterReset = 0;        // set by the reset confirmation; cleared by scenarios leaving the settings
  UINT m_nState = 0;  // 4 while the settings screen (mode 2) is active
  UINT m_nPage = 0;   // 0..4, the tab shown
};

class SettingView {
 public:
  // The settings window, child id 2 at 0,0,800,480.
  void Init(HWND parent);
  void SetClockText(const CString& date, const CString& time) { m_clockText = date + CString(u" ") + time; }
  void RedrawClock() { Redraw(); }
  const CString& GetClockText() const { return m_clockText; }
  // Selects the sound-output button of the value (0..3) and clears the other
  // three; any other value clears all four.
  void SetSoundOutput(UINT value);
  // The volume labels: the step, or "0" while muted.
  void SetVolumeText(int step, BYTE mute);
  void RedrawVolume();
  void Redraw();
  // The layouts of the five pages (page 2 with automatic or manual brightness).
  void ShowTab1();
  void ShowTab2Auto();
  void ShowTab2Manual();
  void ShowTab3();
  void ShowTab4();
  void ShowTab5();

  // The button that is set, -1 for none; the window draws from it.
  int GetSelectedSoundOutput() const { return m_nSoundOutput; }
  const CString& GetVolumeText() const { return m_volumeText; }

  HWND m_hWnd = nullptr;  // the settings window, once built

 private:
  int m_nSoundOutput = -1;
  CString m_volumeText;
  CString m_clockText;
};

extern SettingController g_SettingController;
extern CUL2DWindow g_SettingWnd;
extern SettingView g_SettingView;
