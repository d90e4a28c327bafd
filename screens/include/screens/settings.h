// The settings screen (mode 2): five pages of switches, levels and service
// entries over the general settings record, saved after every change.
#pragma once

#include "framework/window.h"
#include "kernel/types.h"
#include "mfc/cstring.h"

// Messages of the settings window and its frame timers.
enum : UINT {
  WM_SETTING_BUTTON_UP = 9655,
  WM_SETTING_BUTTON_DOWN = 9656,
  WM_SETTING_TOUCH_UP = 9657,
  WM_SETTING_TOUCH_DOWN = 9658,
  WM_SETTING_BUTTON_LEAVE = 9659,
};
#define TID_SETTING_SPIN_FIRST 5056
#define TID_SETTING_SPIN_LAST 5067
#define TID_SETTING_UNLOCK 5073

class SettingController {
 public:
  SettingController();

  BYTE m_bReturnToMainMenu = 0;  // set when a scenario leaves the guide adjustment; the back key reads it
  UINT m_nState = 0;             // 4 once the settings screen has been shown
  UINT m_nFactorySequenceStep = 0;  // releases of the six-touch service sequence so far
  UINT m_nStampSequenceStep = 0;    // releases of the four-touch sequence so far
  UINT m_nPage = 0;                 // 0..4, the tab shown
  UINT m_nAfterReset = 0;           // set by the reset confirmation; cleared by scenarios leaving the settings
  UINT m_nPendingTheme = 1;         // the theme asked for while the theme popup waits
  CString m_versionText;            // installed version, read once at start-up

  UINT GetState() const { return m_nState; }
  void OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void OnTimer(UINT_PTR id);
  // The action of a released button (also the remote back key's 10).
  void OnCommand(UINT button);
  void OnButtonDown(UINT button);
  void OnButtonLeave(UINT button);
  void OnTouchUp(int x, int y);
  void OnTouchDown(int x, int y);

  // Sets the panel brightness from the settings: 10 while the rear camera is
  // on; else the day or night level by the hour with automatic brightness, or
  // the manual level. Unchanged levels are not sent again.
  void ApplyBrightness();
  // Whether the hour (0..23) is in the day: from the day start (1..12, 12 being
  // midnight) up to the night start + 12.
  static bool IsDayHour(UINT hour, UINT dayStart, UINT nightStart);
  // Every settings control from the records, without a redraw.
  void RefreshAll();
  // Input of the settings window off for that long (timer 5073).
  void LockInput(UINT ms);

  // Levels (0..10), each stored, saved, shown and applied.
  void SetBrightness(UINT level);
  void BrightnessUp();
  void BrightnessDown();
  void SetDayBrightness(UINT level);
  void DayBrightnessUp();
  void DayBrightnessDown();
  void SetNightBrightness(UINT level);
  void NightBrightnessUp();
  void NightBrightnessDown();
  // Start hours wrap within 1..12.
  void DayStartHourUp();
  void DayStartHourDown();
  void NightStartHourUp();
  void NightStartHourDown();
  // Clamps the step to 0..10, stores it as the system volume with mute off,
  // saves the general record, sets the wave output and shows the volume.
  void SetVolume(int step);
  void VolumeUp();
  void VolumeDown();
  void OnBrightnessSlider(UINT level) { SetBrightness(level); }
  void OnDayBrightnessSlider(UINT level) { SetDayBrightness(level); }
  void OnNightBrightnessSlider(UINT level) { SetNightBrightness(level); }
  void OnVolumeSlider(UINT level);

  // Switches, each stored and saved, its radio buttons updated.
  void SetBootMode(UINT mode);
  void SetWarningOn(int on);
  void SetScreenSaverOn(int on);
  void SetParkingLineOn(int on);
  void SetVoyraOn(int on, int showPopups);
  void SetAutoBrightness(int on);
  void SetGuidanceMixOn(int on);
  void SetSoundOutput(UINT mode);
  void SetSpeedVolumeOn(int on);

  void ResetScreenPage();
  void ResetBrightnessPage();
  void ResetSoundPage();
  void ResetOtherPage();
  // The confirmed theme change: stored, saved, the unit restarted a second later.
  void ApplyTheme(UINT theme);

  // Operations that nothing in the shell calls.
  void Activate();
  void Deactivate() { m_nState = 0; }
  void MarkStopping() { m_nState = 5; }
  void ReturnToPreviousScreen();

  // Line 3 of "ResidentFlash\System\INFO.txt", read at start-up.
  void ReadVersionText();
  const CString& GetVersionText() const { return m_versionText; }

 private:
  void RunSpin(UINT button);
  void FollowSequences(int x, int y);
  void LeaveForFactory(bool checkSuppressMarker);
};

class SettingView {
 public:
  // The settings window, child id 2 at 0,0,800,480.
  void Init(HWND parent);

  // Page layouts (no redraw).
  void ShowTab1();
  void ShowTab2Auto();
  void ShowTab2Manual();
  void ShowTab3();
  void ShowTab4();
  void ShowTab5();

  // Value setters; the matching redraw repaints only their elements.
  void SetBootMode(UINT mode);
  void RedrawBootMode();
  void SetParkingLine(int on);
  void RedrawParkingLine();
  void SetVoyra(int on);
  void RedrawVoyra();
  void SetAutoBrightness(int on);
  void RedrawAutoBrightness();
  void EnableBrightnessRows(int autoOn);
  void SetBrightnessText(UINT level);
  void RedrawBrightnessText();
  void SetDayBrightnessText(UINT level);
  void RedrawDayBrightnessText();
  void SetNightBrightnessText(UINT level);
  void RedrawNightBrightnessText();
  void SetDayHourText(UINT hour);
  void RedrawDayHourText();
  void SetNightHourText(UINT hour);
  void RedrawNightHourText();
  // The volume labels and the sound icon: the step, or "0" while muted.
  void SetVolumeText(int step, BYTE mute);
  void RedrawVolume();
  void SetGuidanceMix(int on);
  void RedrawGuidanceMix();
  // Selects the sound-output button of the value (0..3) and clears the other
  // three; any other value clears all four.
  void SetSoundOutput(UINT value);
  void RedrawSoundOutput();
  void SetSpeedVolume(int on);
  void RedrawSpeedVolume();
  void SetWarning(int on);
  void RedrawWarning();
  void SetScreenSaver(int on);
  void RedrawScreenSaver();
  void SetTheme(UINT theme);
  void RedrawTheme();
  void SetVersionText();
  void RedrawVersionText();
  void SetPercentText();
  void SetSDIcon(int present);
  void RedrawSDIcon();
  void SetUSBIcon(int any);
  void RedrawUSBIcon();
  void SetClockText(const CString& date, const CString& time);
  void RedrawClock();
  void SetAntennaFrame(int frame);
  void DisableQuickButtons();
  void EnableQuickButtons();
  // Invalidates and updates the whole window.
  void Redraw();

  // The third line of the installed "INFO.txt", empty when there is none;
  // a longer line keeps its first 28 characters.
  static CString ReadVersionText();
  // The paint callback: level bars, dimmed rows, the percentage bar.
  int Paint(CDC& dc);
  void DrawLevelBar(CDC& dc, UINT level, int x, int y);
  void DrawPercentBar(CDC& dc, UINT percent);

  // The button that is set, -1 for none.
  int GetSelectedSoundOutput() const { return m_nSoundOutput; }
  const CString& GetVolumeText() const { return m_volumeText; }
  const CString& GetClockText() const { return m_clockText; }

  HWND m_hWnd = nullptr;  // the settings window, once built

 private:
  int m_nSoundOutput = -1;
  CString m_volumeText;
  CString m_clockText;
};

extern SettingController g_SettingController;
extern CUL2DWindow g_SettingWnd;
extern SettingView g_SettingView;
