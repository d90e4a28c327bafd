// The remote keys: each key acts after its delay on a frame timer, or at once.
#include "shell/remote_keys.h"

#include "kernel/strings.h"
#include "kernel/time.h"
#include "mfc/app.h"
#include "photo/photo.h"
#include "screens/main_menu.h"
#include "screens/service_access.h"
#include "screens/settings.h"
#include "shell/click_sound.h"
#include "shell/main_frame.h"
#include "shell/messages.h"
#include "shell/peer_calls.h"
#include "shell/records.h"
#include "shell/storage.h"

#include "module_common.h"

using namespace omnideck::modules;

RemoteKeyController g_RemoteKeyController;

namespace {
platform::mfc::StartupRegistration s_remote(kRowRemoteKeys, "remote keys", nullptr);
}  // namespace

// Handles one key press: most keys only arm a timer and act in OnTimer, while the others act here
// at once, depending on the current mode.
void RemoteKeyController::OnMessage(UINT, WPARAM wParam, LPARAM) {
  // While the main menu is up, any key restarts the 300000 ms, or five minute, wait for the screen
  // saver. This and the click come before the input check, so a key that is then ignored still has
  // both effects.
  if (g_MainMenuController.m_nState == 4) Arm(TID_IDLE_SCREENSAVER, 300000);
  ::GetForegroundWindow();
  g_ClickSound.Play();
  if (AnyInputDisabled(true) || AlertPaneInFront()) return;

  // Codes 128..135 come sign-extended from 8 bits.
  const DWORD key = DWORD(wParam);
  // Read once, so that the key is judged by a single mode: 4 goes to DMB, 8 to movies and 16 to
  // music. In a mode without a branch the key does nothing.
  const UINT mode = Mode();
  switch (key) {
    // Volume and mute wait only 100 ms; the keys that change screens, go back or confirm wait 600
    // ms.
    case 37: Arm(TID_KEY_VOLUME_DOWN, 100); break;
    case 38: if (mode == 4) omnideck::peer::DmbChannelDown(); break;
    case 39: Arm(TID_KEY_VOLUME_UP, 100); break;
    case 40: if (mode == 4) omnideck::peer::DmbChannelUp(); break;
    case 41: Arm(TID_KEY_BACK, 600); break;
    case 47: NavigationKey(TID_KEY_NAVI_INDEX1, 1); break;
    case 113: Arm(TID_KEY_MUTE, 100); break;
    case 114: Arm(TID_KEY_OK, 600); break;
    case 115: BrightnessKey(FALSE); break;
    case 116: Arm(TID_KEY_MAINMENU, 600); break;
    case 117: BrightnessKey(TRUE); break;
    case 118: Arm(TID_KEY_NAVI, 600); break;
    case 119: Arm(TID_KEY_DMB, 600); break;
    case 120: Arm(TID_KEY_MUSIC, 600); break;
    case 121: Arm(TID_KEY_MOVIE, 600); break;
    case 123: Arm(TID_KEY_PHOTO, 600); break;
    case 124: LayoutKeyA(); break;
    case 125: LayoutKeyB(); break;
    case 126:
      if (mode == 16) omnideck::peer::MusicCommand(5);
      else if (mode == 8) omnideck::peer::MoviePlayPrevious();
      else if (mode == 4) omnideck::peer::DmbChannelDown();
      break;
    case 127:
      if (mode == 16) omnideck::peer::MusicCommand(6);
      else if (mode == 8) omnideck::peer::MovieCommand(1);
      break;
    // The byte 0x80 read as a signed number is -128, which becomes 0xFFFFFF80 as a DWORD, so a
    // plain case 128 would not match.
    case 0xFFFFFF80:  // 128
      if (mode == 16) omnideck::peer::MusicCommand(8);
      else if (mode == 8) omnideck::peer::MoviePlayNext();
      else if (mode == 4) omnideck::peer::DmbChannelUp();
      break;
    case 0xFFFFFF81:  // 129
      if (mode == 8) omnideck::peer::MovieCommand(0);
      else if (mode == 16) omnideck::peer::MusicSeekBackward();
      break;
    case 0xFFFFFF82:  // 130
      if (mode == 16) omnideck::peer::MusicCommand(7);
      else if (mode == 8) omnideck::peer::MovieCommand(2);
      break;
    case 0xFFFFFF83:  // 131
      if (mode == 8) omnideck::peer::MovieCommand(3);
      else if (mode == 16) omnideck::peer::MusicSeekForward();
      break;
    case 0xFFFFFF84:  // 132
      if (mode == 16) omnideck::peer::MusicCommand(9);
      else if (mode == 8) omnideck::peer::MovieCommand(17);
      break;
    case 0xFFFFFF86:  // 134
      if (mode == 16) omnideck::peer::MusicCommand(10);
      break;
    case 0xFFFFFF87:  // 135
      NavigationKey(TID_KEY_NAVI_INDEX0, 0);
      break;
    case REMOTE_KEY_SERVICE_ALERT:
      // The same card marker as the settings' service entry (the unit's service access setting).
      if (CString marker = g_ServiceAccess.FactoryMarkerPath(); !marker.IsEmpty() && PathExists(marker.GetString()))
        g_ScenarioController.ShowEwsAlert();
      break;
    default:
      break;  // 133 among them
  }
}

void RemoteKeyController::NavigationKey(UINT timer, int index) {
  (void)index;
  // Without a navigation window there is nothing to command, and the key is dropped.
  if (!g_NavoController.RefreshWindow()) return;
  // Mode 512 means navigation is already in front, so the command goes out immediately.
  if (Mode() == 512) {
    g_NavoController.SendIndexedCommand(1);
    return;
  }
  Run(SCENARIO_NAVO);
  // Otherwise navigation is started first and the command follows from OnTimer, after 1000 ms for
  // TID_KEY_NAVI_INDEX0 and 300 ms for the other.
  Arm(timer, timer == TID_KEY_NAVI_INDEX0 ? 1000 : 300);
}

// Changes one of three separate levels: the manual one when automatic brightness is off, otherwise
// the day or the night level, whichever applies at the current local hour.
void RemoteKeyController::BrightnessKey(BOOL up) {
  SettingController& s = g_SettingController;
  if (!g_GeneralConfigData.IsAutoBrightness()) {
    up ? s.BrightnessUp() : s.BrightnessDown();
    return;
  }
  SYSTEMTIME now;
  GetLocalTime(&now);
  if (SettingController::IsDayHour(now.wHour, g_GeneralConfigData.GetDayStartHour(),
                                   g_GeneralConfigData.GetNightStartHour()))
    up ? s.DayBrightnessUp() : s.DayBrightnessDown();
  else
    up ? s.NightBrightnessUp() : s.NightBrightnessDown();
}

void RemoteKeyController::OnTimer(UINT_PTR id) {
  // Accepts the two id ranges TID_KEY_VOLUME_UP to TID_KEY_PHOTO and TID_KEY_BACK to
  // TID_KEY_NAVI_INDEX1. Any other timer returns before Stop, because it belongs to someone else
  // and must keep running.
  if (id < TID_KEY_VOLUME_UP || id > TID_KEY_NAVI_INDEX1 || (id > TID_KEY_PHOTO && id < TID_KEY_BACK)) return;
  // Window timers repeat until stopped; stopping first makes each key act once.
  Stop(UINT(id));
  switch (id) {
    case TID_KEY_VOLUME_UP: VolumeUp(); break;
    case TID_KEY_VOLUME_DOWN: VolumeDown(); break;
    case TID_KEY_MUTE: ToggleMute(); break;
    case TID_KEY_NAVI: StartNavigationChecked(); break;
    case TID_KEY_MAINMENU: Run(SCENARIO_MAINMENU); break;
    case TID_KEY_DMB: StartDmbChecked(); break;
    case TID_KEY_MUSIC: Run(SCENARIO_MUSIC); break;
    case TID_KEY_MOVIE: StartMovieChecked(); break;
    case TID_KEY_PHOTO: Run(SCENARIO_PHOTO); break;
    case TID_KEY_BACK: BackKey(); break;
    case TID_KEY_OK: omnideck::peer::PopupOkKey(); break;
    case TID_KEY_NAVI_INDEX0: g_NavoController.SendIndexedCommand(0); break;
    case TID_KEY_NAVI_INDEX1: g_NavoController.SendIndexedCommand(1); break;
    default: break;
  }
}

// Raising the volume also ends mute. The step stays within 10: 9 becomes 10, 10 stays 10, and a
// stored value above 10 is brought back to 10.
void RemoteKeyController::VolumeUp() {
  g_GeneralConfigData.SetMute(0);
  UINT step = g_GeneralConfigData.GetVolume();
  if (step < 10) ++step;
  if (step > 10) step = 10;
  g_ShellManager.SetUserVolume(int(step));  // the speed volume's floor and the step
  g_CDControlManager.SetVolume(int(step));
  g_ShellManager.SaveGeneralConfig();
  RefreshVolumeDisplay(FALSE);
}

void RemoteKeyController::VolumeDown() {
  g_GeneralConfigData.SetMute(0);
  UINT step = g_GeneralConfigData.GetVolume();
  if (step > 10) step = 10;
  // At step 0 the key can go no lower, so it turns mute on instead, undoing the SetMute(0) above.
  if (step == 0)
    g_GeneralConfigData.SetMute(1);
  else
    --step;
  // The shell manager never gets less than 3 here, while the configuration and the device get the
  // true step. From step 2 the key gives 1: SetUserVolume receives 3, then SetVolume stores 1.
  // Keep this order, so that the true step is the last one written before the save.
  g_ShellManager.SetUserVolume(int(step < 3 ? 3 : step));
  g_GeneralConfigData.SetVolume(step);
  g_CDControlManager.SetVolume(int(step));
  g_ShellManager.SaveGeneralConfig();
  RefreshVolumeDisplay(FALSE);
}

// Muting passes 0 to ApplyVolumeAndSave, while unmuting passes the step held in the configuration,
// so no separate copy of the old level is kept here.
void RemoteKeyController::ToggleMute() {
  if (!g_GeneralConfigData.m_bMute) {
    g_GeneralConfigData.SetMute(1);
    ApplyVolumeAndSave(0);
  } else {
    g_GeneralConfigData.SetMute(0);
    ApplyVolumeAndSave(g_GeneralConfigData.GetVolume());
  }
  RefreshVolumeDisplay(TRUE);
}

// Updates only the screen of the current mode. The settings screen repaints just its volume part
// unless mute was toggled, when it is refreshed in full; the player and photo screens are always
// redrawn whole. Other modes show nothing.
void RemoteKeyController::RefreshVolumeDisplay(BOOL muteChanged) {
  if (Mode() == 2) {
    g_SettingView.SetVolumeText(int(g_GeneralConfigData.GetVolume()), g_GeneralConfigData.m_bMute);
    if (muteChanged) {
      g_SettingController.RefreshAll();
      g_SettingView.Redraw();
    } else {
      g_SettingView.RedrawVolume();
    }
    return;
  }
  BYTE mute = g_GeneralConfigData.m_bMute;
  int volume = int(g_GeneralConfigData.GetVolume());
  switch (Mode()) {
    case 4: g_DMBView.SetVolumeText(mute, volume); g_DMBView.Redraw(); break;
    case 8: g_MovieView.SetVolumeText(mute, volume); g_MovieView.Redraw(); break;
    case 16: g_MusicView.SetVolumeText(mute, volume); g_MusicView.Redraw(); break;
    case 32: g_PhotoView.SetVolumeText(mute, volume); g_PhotoView.Redraw(); break;
    default: break;
  }
}

// Works as a pair with LayoutKeyB: each key stops the other's timer before arming its own, so of
// two quick presses only the last takes effect. Timers 5197 and 5198 serve DMB, 5201 and 5202
// movies.
void RemoteKeyController::LayoutKeyA() {
  UINT mode = Mode();
  if (mode == 1 || mode == 2 || mode == 4) {
    // Modes 1 and 2 are accepted as well as 4, so the controller's own state decides whether DMB
    // is really up.
    if (g_DMBController.m_nState == 4) {
      Stop(5198);
      Arm(5197, 100);
    }
  } else if (mode == 8) {
    if (g_MovieController.m_nState == 4) {
      Stop(5202);
      Arm(5201, 500);
    }
  } else if (mode == 128) {
    Run(SCENARIO_MAINMENU);
  }
}

void RemoteKeyController::LayoutKeyB() {
  UINT mode = Mode();
  if (mode == 1 || mode == 2 || mode == 4) {
    if (g_DMBController.m_nState == 4) {
      Stop(5197);
      // The DMB delay is 50 ms here against 100 ms in LayoutKeyA; for movies both keys use 500 ms.
      Arm(5198, 50);
    }
  } else if (mode == 8) {
    if (g_MovieController.m_nState == 4) {
      Stop(5201);
      Arm(5202, 500);
    }
  } else if (mode == 128) {
    Run(SCENARIO_MAINMENU);
  }
}

// Sends the back command of the current screen. The number can depend on the layout: in DMB,
// layout 2 sends 13 and any other sends 11. Modes without a case ignore the key.
void RemoteKeyController::BackKey() {
  switch (Mode()) {
    case 2: omnideck::peer::SettingCommand(10); break;
    case 4: omnideck::peer::DmbCommand(g_DMBController.m_nLayout == 2 ? 13 : 11); break;
    case 8: omnideck::peer::MovieCommand(g_MovieData.m_nScreenMode == 4 ? 27 : 14); break;
    case 16: omnideck::peer::MusicCommand(g_MusicData.m_nLayout == 1 ? 18 : 13); break;
    case 32: g_PhotoController.OnCommand(11); break;
    case 64: omnideck::peer::AvinCommand(0); break;
    case 512:
      // Navigation is closed only while the scenario controller is idle, so a back key pressed
      // during a scenario change is dropped.
      if (g_ScenarioController.GetState() == SCSTATE_IDLE) g_NavoController.CloseNavi(nullptr);
      break;
    default: break;
  }
}

