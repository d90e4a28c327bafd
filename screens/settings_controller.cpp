// The settings screen's logic: its button table, spin repeats, sliders,
// switches, page resets, theme change and the service entries.
#include <cstdio>

#include "board/halport.h"
#include "kernel/debug.h"
#include "kernel/files.h"
#include "neighbours.h"
#include "playback/movie.h"
#include "playback/music.h"
#include "screens/avin.h"
#include "screens/avout.h"
#include "screens/main_menu.h"
#include "screens/popups.h"
#include "screens/service_access.h"
#include "screens/settings.h"
#include "screens_private.h"
#include "shell/click_sound.h"
#include "shell/device_control.h"
#include "shell/drive_recorder.h"
#include "shell/general_config.h"
#include "shell/messages.h"
#include "shell/navigation.h"
#include "shell/records.h"
#include "shell/scenario.h"
#include "shell/shell_manager.h"
#include "shell/storage.h"
#include "tdmb/dmb.h"
#include "tdmb/playctl.h"
#include "user/messages.h"
#include "user/windows.h"

namespace {

// These kinds travel as the parameter of SCENARIO_POPUP and select which popup is run.
constexpr int kPopupResetSetting = 1;
constexpr int kPopupUpgradeConfirm = 2;
constexpr int kPopupDmbWarning = 7;
constexpr int kPopupMovieWarning = 9;
constexpr int kPopupThemeChange = 22;

void Popup(int kind) { g_ScenarioController.RunScenario(SCENARIO_POPUP, kind); }
void Run(UINT scenario, int parameter = 0) { g_ScenarioController.RunScenario(scenario, parameter); }


// One auto-repeating button: its index in the view's button table, the timer that repeats it while
// held, and the method that makes one step.
struct Spin {
  UINT button;
  UINT timer;
  void (SettingController::*step)();
};
// Button indexes and timer ids must both be unique, since the table is searched by either. The
// timer ids do not follow the button order (25 has 5057, 26 has 5056), so one cannot be computed
// from the other.
constexpr Spin kSpins[12] = {
    {25, 5057, &SettingController::BrightnessUp},      {26, 5056, &SettingController::BrightnessDown},
    {27, 5065, &SettingController::DayStartHourUp},    {28, 5064, &SettingController::DayStartHourDown},
    {29, 5067, &SettingController::NightStartHourUp},  {30, 5066, &SettingController::NightStartHourDown},
    {31, 5058, &SettingController::DayBrightnessUp},   {32, 5059, &SettingController::DayBrightnessDown},
    {33, 5060, &SettingController::NightBrightnessUp}, {34, 5061, &SettingController::NightBrightnessDown},
    {37, 5062, &SettingController::VolumeUp},          {38, 5063, &SettingController::VolumeDown},
};
// Returns a pointer into the static table, or null when the button does not repeat. Callers use
// the null result to tell plain buttons from spin buttons.
const Spin* SpinOfButton(UINT button) {
  for (const Spin& s : kSpins)
    if (s.button == button) return &s;
  return nullptr;
}
const Spin* SpinOfTimer(UINT_PTR timer) {
  for (const Spin& s : kSpins)
    if (s.timer == timer) return &s;
  return nullptr;
}

// The level of a release on a bar: k for strictly inside cell k, 0 on a border or outside.
UINT SliderLevel(int x) {
  // Cells are 24 pixels wide, starting at x 434. For x = 500 the third cell matches, since 482 <
  // 500 < 506; x = 482 lies on a border and gives 0. Level 0 therefore cannot be chosen on a bar,
  // only with the down button.
  for (int k = 1; k <= 10; ++k)
    if (x > 434 + 24 * (k - 1) && x < 434 + 24 * k) return UINT(k);
  return 0;
}

void SaveGeneral() { g_ShellManager.SaveGeneralConfig(); }

const WCHAR* const kParking = u"\\DataStorage\\parking.dat";
const WCHAR* const kParkingKept = u"\\ResidentFlash\\System\\parking1.dat";

}  // namespace

SettingController::SettingController() : m_versionText(u"LT900 0.0.0.0") {}

void SettingController::ReadVersionText() {
  CString text;
  // If the version line cannot be read, the text from the constructor or from an earlier read
  // stays.
  if (ReadInstalledVersionLine(&text)) m_versionText = text;
}

// --- messages and timers ---

void SettingController::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // Button messages carry the button index in wParam; touch messages carry x in wParam and y in
  // lParam.
  switch (message) {
    case WM_SETTING_BUTTON_UP: OnCommand(UINT(wParam)); break;
    case WM_SETTING_BUTTON_DOWN: OnButtonDown(UINT(wParam)); break;
    case WM_SETTING_BUTTON_LEAVE: OnButtonLeave(UINT(wParam)); break;
    case WM_SETTING_TOUCH_UP: OnTouchUp(int(wParam), int(lParam)); break;
    case WM_SETTING_TOUCH_DOWN: OnTouchDown(int(wParam), int(lParam)); break;
    case WM_SD_INSERTED:
    case WM_SD_REMOVED:
    case WM_USB_CHANGED:
      // State 4 is set by Activate, which refreshes everything itself, so a card or USB change
      // that arrives while the screen is inactive needs no work here.
      if (m_nState == 4) {
        RefreshAll();
        g_SettingView.Redraw();
      }
      break;
    default: break;
  }
}

void SettingController::OnTimer(UINT_PTR id) {
  // Windows timers repeat until killed, so the unlock timer is stopped on its first tick. Any
  // other id is looked up as a spin timer, and unknown ids do nothing.
  if (id == TID_SETTING_UNLOCK) {
    ::KillTimer(ScreensFrame(), TID_SETTING_UNLOCK);
    g_SettingWnd.SetInputDisabled(0);
    return;
  }
  if (const Spin* s = SpinOfTimer(id)) (this->*(s->step))();
}

// Disables input for the given time. Setting a timer with the same window and id replaces the old
// one, so a second call restarts the wait with its own length.
void SettingController::LockInput(UINT ms) {
  g_SettingWnd.SetInputDisabled(1);
  ::SetTimer(ScreensFrame(), TID_SETTING_UNLOCK, ms, nullptr);
}

// Makes a single step without the click sound or the repeat timer; a button that is not a spin
// button is ignored.
void SettingController::RunSpin(UINT button) {
  if (const Spin* s = SpinOfButton(button)) (this->*(s->step))();
}

void SettingController::OnButtonDown(UINT button) {
  g_ClickSound.Play();
  // The first step comes on the press, and the timer then adds one every 330 ms. Held for one
  // second, a button steps at about 0, 330, 660 and 990 ms, four times in all. OnCommand or
  // OnButtonLeave must kill the timer, or the value would run on to its limit.
  if (const Spin* s = SpinOfButton(button)) {
    (this->*(s->step))();
    ::SetTimer(ScreensFrame(), s->timer, 330, nullptr);
  }
}

// Covers a finger that slides off the button. Unlike a release, it does not lock the input.
void SettingController::OnButtonLeave(UINT button) {
  if (const Spin* s = SpinOfButton(button)) ::KillTimer(ScreensFrame(), s->timer);
}

// --- the button table ---

void SettingController::OnCommand(UINT button) {
  // Used when leaving for another screen, so that the first tab is laid out for the next visit. It
  // does not repaint.
  auto pageZero = [this] {
    m_nPage = 0;
    g_SettingView.ShowTab1();
  };
  // The press has already made the step, so a release only stops the repeat and locks input
  // briefly. This check comes before the switch, which therefore has no cases for spin buttons.
  if (const Spin* s = SpinOfButton(button)) {
    LockInput(300);
    ::KillTimer(ScreensFrame(), s->timer);
    return;
  }
  switch (button) {
    case 0: m_nPage = 0, g_SettingView.ShowTab1(), g_SettingView.Redraw(); break;
    case 1:
      if (m_nPage == 1) break;
      m_nPage = 1;
      if (g_GeneralConfigData.IsAutoBrightness()) g_SettingView.ShowTab2Auto();
      else g_SettingView.ShowTab2Manual();
      g_SettingView.Redraw();
      break;
    case 2: m_nPage = 2, g_SettingView.ShowTab3(), g_SettingView.Redraw(); break;
    case 3: m_nPage = 3, g_SettingView.ShowTab4(), g_SettingView.Redraw(); break;
    case 4: m_nPage = 4, g_SettingView.ShowTab5(), g_SettingView.Redraw(); break;
    case 5: LockInput(1000), pageZero(), Run(SCENARIO_MAINMENU); break;
    case 6:
      LockInput(1000);
      // A result of 0 or more is a popup kind and takes precedence over starting navigation; a
      // negative one means no popup. Otherwise the first controller found in state 4 picks the
      // scenario, in the order DMB, movie, music. The settings page is left as it was.
      if (int popup = g_NavoController.NavigationStartPopup(); popup >= 0) Popup(popup);
      else if (g_DMBController.m_nState == 4) Run(SCENARIO_DMB_PIP);
      else if (g_MovieController.m_nState == 4) Run(SCENARIO_MOVIE_PIP);
      else if (g_MusicController.m_nState == 4) Run(SCENARIO_MUSIC_PIP);
      else Run(SCENARIO_NAVO);
      break;
    case 7:
      // A busy DMB makes the tap do nothing: this is tested before the lock and before the page is
      // changed.
      if (neighbours::IsDmbBusy()) break;
      LockInput(1000), pageZero(), Run(SCENARIO_MUSIC);
      break;
    case 8:
      if (neighbours::IsDmbBusy()) break;
      LockInput(1000), pageZero();
      if (g_GeneralConfigData.IsWarningOn()) Popup(kPopupMovieWarning);
      else Run(SCENARIO_MOVIE);
      break;
    case 9:
      LockInput(1000), pageZero();
      if (g_GeneralConfigData.IsWarningOn()) Popup(kPopupDmbWarning);
      else Run(SCENARIO_DMB);
      break;
    case 10: {
      LockInput(1000), pageZero();
      // The flag works once: the first back press after it was set goes to the main menu, whatever
      // the previous mode was.
      if (m_nAfterReset) {
        m_nAfterReset = 0;
        Run(SCENARIO_MAINMENU);
        break;
      }
      UINT prev = g_GeneralConfigData.GetPrevMode();
      // This flag overrides the previous mode: with a movie view stored and the flag at 1, back
      // still leads to the main menu.
      bool toMain = m_bReturnToMainMenu == 1;
      if (prev == ID_DMB_VIEW && !toMain) Run(SCENARIO_DMB);
      else if (prev == ID_MOVIE_VIEW && !toMain) Run(SCENARIO_MOVIE);
      else if (prev == ID_MUSIC_VIEW && !toMain) Run(SCENARIO_MUSIC);
      else Run(SCENARIO_MAINMENU);
      break;
    }
    case 11:
      // Page 3 has no reset, and ShowTab4 does not show this button.
      switch (m_nPage) {
        case 0: ResetScreenPage(); break;
        case 1: ResetBrightnessPage(); break;
        case 2: ResetSoundPage(); break;
        case 4: ResetOtherPage(); break;
        default: break;
      }
      break;
    // The mode values must match the cases in SettingView::SetBootMode, or none of the four
    // circles is filled.
    case 12: SetBootMode(512); break;
    case 13: SetBootMode(1); break;
    case 14: SetBootMode(4); break;
    case 15: SetBootMode(16); break;
    // The stored state is compared first, so tapping the choice already made causes no file work
    // and no save.
    case 16: if (!g_GeneralConfigData.IsParkingLineOn()) SetParkingLineOn(1); break;
    case 17: if (g_GeneralConfigData.IsParkingLineOn()) SetParkingLineOn(0); break;
    case 18: Run(SCENARIO_AVIN_ADJUST); break;
    case 19: SetVoyraOn(1, 0); break;
    case 20: SetVoyraOn(0, 0); break;
    case 21: g_CDControlManager.CalibrateTouch(); break;
    case 22:
      if (g_AVOutWnd.m_hWnd) ::SetWindowPos(g_AVOutWnd.m_hWnd, HWND_TOP, 110, 85, 576, 305, SWP_SHOWWINDOW);
      // No unlock timer is started here, unlike in LockInput, so input stays off until some code
      // calls SetInputDisabled(0).
      g_SettingWnd.SetInputDisabled(1);
      break;
    case 23: neighbours::StartVoyraSetup(); break;
    case 24:
      NKDbgPrintfW(u"\n\n MAINMENU___ID_MAIN_BTN_QR up");
      if (g_NoticeWnd.m_hWnd) ::SetWindowPos(g_NoticeWnd.m_hWnd, HWND_TOP, 70, 109, 660, 263, SWP_SHOWWINDOW);
      g_SettingWnd.SetInputDisabled(1);
      break;
    case 35: SetAutoBrightness(1); break;
    case 36: SetAutoBrightness(0); break;
    case 39: SetSpeedVolumeOn(1); break;
    case 40: SetSpeedVolumeOn(0); break;
    // The button order does not always follow the value: 41 is off and 42 on, 45 gives output 1
    // and 46 gives 0, 53 is off and 54 on. SettingView fills the circles by the same mapping, so
    // both must be changed together.
    case 41: SetGuidanceMixOn(0); break;
    case 42: SetGuidanceMixOn(1); break;
    case 45: NKDbgPrintfW(u"\nID_RDB_FMTSOUND_CAR\n"), SetSoundOutput(1); break;
    case 46: NKDbgPrintfW(u"\nID_RDB_FMTSOUND_TERMINALCAR\n"), SetSoundOutput(0); break;
    case 47: NKDbgPrintfW(u"\nID_SETTING_RDB_DUAL_SOUND\n"), SetSoundOutput(2); break;
    case 48: NKDbgPrintfW(u"\nID_SETTING_RDB_AUTO_SOUND\n"), SetSoundOutput(3); break;
    case 49: Popup(kPopupUpgradeConfirm); break;
    case 50: Popup(kPopupResetSetting); break;
    case 51: SetWarningOn(1); break;
    case 52: SetWarningOn(0); break;
    case 53: SetScreenSaverOn(0); break;
    case 54: SetScreenSaverOn(1); break;
    case 55:
    case 56:
    case 57: {
      // Buttons 55 to 57 give themes 1 to 3. The choice is only noted as pending here; ApplyTheme
      // stores it and restarts the device.
      UINT theme = button - 54;
      if (theme != g_MainThemeConfig.GetTheme()) {
        Popup(kPopupThemeChange);
        m_nPendingTheme = theme;
      }
      break;
    }
    default: break;  // 43, 44 and beyond: nothing
  }
}

// --- sliders and the service entries ---

void SettingController::OnVolumeSlider(UINT level) {
  // Same floor as in VolumeUp: a touch in cell 2 stores user volume 3 and volume 2.
  g_ShellManager.SetUserVolume(int(level < 3 ? 3 : level));
  SetVolume(int(level));
}

void SettingController::OnTouchUp(int x, int y) {
  const GeneralConfigData& c = g_GeneralConfigData;
  if (m_nPage == 1 || m_nPage == 2) {
    UINT k = SliderLevel(x);
    if (k == 0) return;
    if (m_nPage == 1) {
      // The stored mode decides which bars react, matching the rows that EnableBrightnessRows
      // enables: a bar of the other mode ignores touches.
      if (!c.IsAutoBrightness() && y > 132 && y < 159) OnBrightnessSlider(k);
      else if (c.IsAutoBrightness() && y > 293 && y < 320) OnDayBrightnessSlider(k);
      else if (c.IsAutoBrightness() && y > 344 && y < 371) OnNightBrightnessSlider(k);
    } else if (y > 140 && y < 167) {
      OnVolumeSlider(k);
    }
    return;
  }
  if (m_nPage == 3) FollowSequences(x, y);
}

// Follows two touch sequences at once, each with its own step counter. A touch outside every zone
// restarts both.
void SettingController::FollowSequences(int x, int y) {
  int zone = ServiceAccessSetting::ZoneAt(x, y);
  if (zone < 0) {
    m_nFactorySequenceStep = m_nStampSequenceStep = 0;
    return;
  }
  auto follow = [zone](UINT& step, const BYTE* seq) {
    // After a wrong zone the touch may still count as a new beginning. For a sequence starting A,
    // B, the touches A, A, B leave the step at 1, 1 and 2.
    if (seq[step] == zone) ++step;
    else step = seq[0] == zone ? 1 : 0;
  };
  follow(m_nFactorySequenceStep, g_ServiceAccess.factorySequence);
  follow(m_nStampSequenceStep, g_ServiceAccess.stampSequence);
  // Resetting a completed sequence also keeps the index used by follow within range, so the 4 here
  // and the 6 below must agree with the sequence lengths.
  if (m_nStampSequenceStep == 4) {
    m_nStampSequenceStep = 0;
    g_FBTView.ShowRecord();
  }
  if (m_nFactorySequenceStep == 6) {
    m_nFactorySequenceStep = 0;
    g_ShellManager.CloseAlertPane();
    g_ShellManager.CloseSatlink();
    g_ShellManager.StartFactoryProgram();
    g_ShellManager.UnloadDisplayControlLibrary();
    ::PostMessageW(ScreensFrame(), WM_DESTROY, 0, 0);
  }
}

void SettingController::OnTouchDown(int x, int y) {
  if (!ServiceAccessSetting::InTitleArea(x, y)) return;
  CString marker = g_ServiceAccess.FactoryMarkerPath();
  // An empty path and a missing file both end here, so a touch on the title has no effect unless
  // the marker exists.
  if (marker.IsEmpty() || !FileExists(marker)) return;
  LeaveForFactory(true);
}

// The movie is stopped and its time saved, and TDMB is shut down, before anything else starts. The
// suppress marker only prevents the factory program from starting; WM_DESTROY is posted in either
// case, and posting lets this call return first.
void SettingController::LeaveForFactory(bool checkSuppressMarker) {
  if (g_MovieController.m_nState == 4) g_ScenarioController.MovieStopAndSaveTime();
  g_DTDMBPlayCtl.DeInitTDMB();
  CString suppress = g_ServiceAccess.FactorySuppressMarkerPath();
  if (!checkSuppressMarker || suppress.IsEmpty() || !FileExists(suppress)) g_ShellManager.StartFactoryProgram();
  ::PostMessageW(ScreensFrame(), WM_DESTROY, 0, 0);
}

// --- switches ---

void SettingController::SetBootMode(UINT mode) {
  g_GeneralConfigData.SetBootMode(mode);
  SaveGeneral();
  g_SettingView.SetBootMode(mode);
  g_SettingView.RedrawBootMode();
}

void SettingController::SetWarningOn(int on) {
  g_GeneralConfigData.SetWarningOn(on);
  SaveGeneral();
  g_SettingView.SetWarning(on);
  g_SettingView.RedrawWarning();
}

void SettingController::SetScreenSaverOn(int on) {
  g_GeneralConfigData.SetScreenSaverOn(on);
  SaveGeneral();
  g_SettingView.SetScreenSaver(on);
  g_SettingView.RedrawScreenSaver();
}

void SettingController::SetParkingLineOn(int on) {
  g_GeneralConfigData.SetParkingLineOn(on);
  // File results are not used: the switch is stored in any case.
  if (!on && GetFileAttributesW(kParking) != INVALID_FILE_ATTRIBUTES) {
    // MoveFileW fails when the target exists, so an older kept file has to go first.
    DeleteFileW(kParkingKept);
    MoveFileW(kParking, kParkingKept);
  } else if (on && GetFileAttributesW(kParking) == INVALID_FILE_ATTRIBUTES) {
    if (GetFileAttributesW(kParkingKept) != INVALID_FILE_ATTRIBUTES) {
      // Switching on prefers the kept file, so its contents survive an off and on. Only when there
      // is none is an empty file created. If the file is already in place, neither branch touches
      // it.
      MoveFileW(kParkingKept, kParking);
    } else {
      HANDLE made = CreateFileW(kParking, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (made != INVALID_HANDLE_VALUE) CloseHandle(made);
    }
  }
  SaveGeneral();
  g_SettingView.SetParkingLine(on);
  g_SettingView.RedrawParkingLine();
}

void SettingController::SetVoyraOn(int on, int showPopups) {
  g_GeneralConfigData.SetVoyraOn(on);
  SaveGeneral();
  g_SettingView.SetVoyra(on);
  g_SettingView.RedrawVoyra();
  if (on) {
    // The window title tells whether it is already running; if so, nothing is started a second
    // time.
    if (!FindWindowW(nullptr, u"VOYRA")) {
      g_VOYRAController.m_nType = IsVoyraTypeB() ? 1 : 0;
      g_VOYRAController.StartVoyra(0, BYTE(showPopups));
    }
  } else {
    neighbours::CloseVoyra();
  }
}

void SettingController::SetAutoBrightness(int on) {
  g_GeneralConfigData.SetAutoBrightness(on);
  SaveGeneral();
  // Needs the new mode in the config, so it comes after the store. The full redraw at the end is
  // needed because Paint fades the rows of the mode that is not in use.
  ApplyBrightness();
  g_SettingView.SetAutoBrightness(on);
  g_SettingView.RedrawAutoBrightness();
  g_SettingView.EnableBrightnessRows(on);
  g_SettingView.Redraw();
}

void SettingController::SetGuidanceMixOn(int on) {
  g_GeneralConfigData.SetGuidanceMixOn(on);
  g_SettingView.SetGuidanceMix(on);
  g_SettingView.RedrawGuidanceMix();
  SaveGeneral();
  neighbours::UpdateMediaVolume();
}

void SettingController::SetSoundOutput(UINT mode) {
  g_GeneralConfigData.SetSoundOutput(mode);
  g_SettingView.SetSoundOutput(mode);
  g_SettingView.RedrawSoundOutput();
  g_CDControlManager.SetSoundOutput(mode);
  SaveGeneral();
}

void SettingController::SetSpeedVolumeOn(int on) {
  if (on) {
    // Read before SetUserVolume and written back after it, so the stored volume ends up unchanged.
    // With volume 1, the user volume becomes 3 and the volume stays 1.
    UINT v = g_GeneralConfigData.GetVolume();
    g_ShellManager.SetUserVolume(int(v < 3 ? 3 : v));
    g_GeneralConfigData.SetVolume(v);  // the floor moves; the volume stays
  }
  g_GeneralConfigData.SetSpeedVolumeOn(on ? 1 : 0);
  SaveGeneral();
  g_SettingView.SetSpeedVolume(on ? 1 : 0);
  g_SettingView.RedrawSpeedVolume();
}

// --- page resets and the theme ---

void SettingController::ResetScreenPage() {
  g_AvinController.ResetGuideLine();
  g_AVOutController.ResetToDefaults();
  g_GeneralConfigData.ResetGeneralSettings();
  RefreshAll();
  g_SettingView.Redraw();
  SaveGeneral();
  // The results are ignored, so a calibration file that does not exist is no error.
  DeleteFileW(u"\\DataStorage\\CalibrationDataNormal.txt");
  DeleteFileW(u"\\DataStorage\\CalibrationDataUpset.txt");
}

void SettingController::ResetBrightnessPage() {
  g_GeneralConfigData.ResetBrightness();
  RefreshAll();
  // RefreshAll does not touch the enabled state of the rows. The 0 selects manual mode without
  // asking the config, so it relies on ResetBrightness leaving automatic mode off.
  g_SettingView.EnableBrightnessRows(0);
  g_SettingView.Redraw();
  ApplyBrightness();
  SaveGeneral();
}

void SettingController::ResetSoundPage() {
  neighbours::ResetDmbVolume();
  g_GeneralMovieConfig.ResetVolume();
  g_GeneralMovieConfig.ResetMute();
  g_MovieView.RefreshStatus();
  g_ShellManager.SaveGeneralMovieConfig();
  g_GeneralMusicConfig.ResetVolume();
  g_GeneralMusicConfig.ResetMute();
  g_MusicView.RefreshStatus();
  g_ShellManager.SaveGeneralMusicConfig();
  // Only the first source found in state 4 gets the new volume at once; the resets above have
  // already changed the stored values of all three.
  if (g_DMBController.m_nState == 4) neighbours::ApplyDmbVolume(8);
  else if (g_MovieController.m_nState == 4) neighbours::SetMoviePlayerVolume(8);
  else if (g_MusicController.m_nState == 4) neighbours::SetMusicPlayerVolume(8);
  g_GeneralConfigData.ResetSoundOutput();
  g_GeneralConfigData.ResetVolumeSettings();
  RefreshAll();
  g_SettingView.Redraw();
  // Read back from the config after its resets, so the device gets the same values that the view
  // shows and that are saved next.
  g_CDControlManager.SetSoundOutput(g_GeneralConfigData.GetSoundOutput());
  g_CDControlManager.SetVolume(int(g_GeneralConfigData.GetVolume()));
  SaveGeneral();
}

void SettingController::ResetOtherPage() {
  g_GeneralConfigData.ResetScreenSettings();
  SaveGeneral();
  bool changed = false;
  if (g_MainThemeConfig.GetTheme() != 1) {
    g_MainThemeConfig.SetDefault();
    g_ShellManager.SaveMainThemeConfig();
    changed = true;
  }
  RefreshAll();
  g_SettingView.Redraw();
  // Only a changed theme needs the restart. Config and theme are saved before it, and Redraw
  // paints before it returns, so the reset page is visible during the pause.
  if (changed) {
    Sleep(1000);
    ::ResetSystem();
  }
}

void SettingController::ApplyTheme(UINT theme) {
  // Choosing the current theme must not restart the device.
  if (theme == g_MainThemeConfig.GetTheme()) return;
  g_MainThemeConfig.SetTheme(theme);
  g_SettingView.SetTheme(theme);
  g_SettingView.RedrawTheme();
  g_ShellManager.SaveMainThemeConfig();
  Sleep(1000);
  ::ResetSystem();
}

// --- refresh and the operations without a caller ---

void SettingController::RefreshAll() {
  // Copies the stored settings and the current status into the view's widgets. It neither calls
  // Redraw nor enables brightness rows, so callers that need these do them afterwards.
  const GeneralConfigData& c = g_GeneralConfigData;
  SettingView& v = g_SettingView;
  v.SetBootMode(c.GetBootMode());
  v.SetWarning(c.IsWarningOn());
  v.SetScreenSaver(c.IsScreenSaverOn());
  v.SetTheme(g_MainThemeConfig.GetTheme());
  v.SetParkingLine(c.IsParkingLineOn());
  v.SetBrightnessText(c.GetBrightness());
  v.SetDayBrightnessText(c.GetDayBrightness());
  v.SetNightBrightnessText(c.GetNightBrightness());
  v.SetAutoBrightness(c.IsAutoBrightness());
  v.SetDayHourText(c.GetDayStartHour());
  v.SetNightHourText(c.GetNightStartHour());
  v.SetVolumeText(int(c.GetVolume()), BYTE(c.IsMute()));
  v.SetGuidanceMix(c.IsGuidanceMixOn());
  v.SetSoundOutput(c.GetSoundOutput());
  v.SetVersionText();
  v.SetSDIcon(g_StorageStatus.IsSDCardPresent());
  bool usb = false;
  // One port with status 1 is enough to show USB as present.
  for (int port = 1; port <= 3; ++port) usb = usb || g_StorageStatus.GetUSBStatus(port) == 1;
  v.SetUSBIcon(usb ? 1 : 0);
  v.SetClockText(g_ShellManager.GetDateText(), g_ShellManager.GetTimeText());
  v.SetPercentText();
  v.SetVoyra(c.IsVoyraOn());
  v.SetSpeedVolume(c.IsSpeedVolumeOn());
}

void SettingController::Activate() {
  // Only state 0 can be activated, so a repeated call does not throw the user back to the first
  // page.
  if (m_nState != 0) return;
  g_GeneralConfigData.SetLastSource(1);
  m_nPage = 0;
  g_SettingView.ShowTab1();
  m_nState = 4;
  RefreshAll();
}

void SettingController::ReturnToPreviousScreen() {
  // Read first, because the last line overwrites it with this screen. For any mode other than the
  // main menu and music, the method returns with nothing changed.
  UINT prev = g_GeneralConfigData.GetPrevMode();
  if (prev != ID_MAINMENU_VIEW && prev != ID_MUSIC_VIEW) return;
  g_ShellManager.ShowViewOnTop(int(prev));
  g_ShellManager.HideView(ID_SETTING_VIEW);
  if (prev == ID_MUSIC_VIEW) g_MusicController.m_nState = 4;
  g_GeneralConfigData.SetLastSource(0);
  m_nState = 0;
  g_GeneralConfigData.SetPrevMode(ID_SETTING_VIEW);
}
