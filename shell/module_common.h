// What the remote keys, the drive-recorder hand-off, the navigation supervision
// and its bar share inside the shell library: timers and scenarios on the
// frame, the popup kinds they open, and the checks before a start.
#pragma once

#include "playback/movie.h"
#include "playback/music.h"
#include "screens/popups.h"
#include "shell/device_control.h"
#include "shell/general_config.h"
#include "shell/navigation.h"
#include "shell/scenario.h"
#include "shell/shell_manager.h"
#include "tdmb/dmb.h"
#include "user/timers.h"
#include "user/windows.h"

namespace omnideck::modules {

// Popup kinds the keys, the hand-off, the navigation and its bar open.
constexpr int kPopupNavoNotice = 0;
constexpr int kPopupDmbWarning = 7;
constexpr int kPopupDmbPipWarning = 8;
constexpr int kPopupMovieWarning = 9;
constexpr int kPopupMoviePipWarning = 10;
constexpr int kPopupNavoRemoved = 11;
constexpr int kPopupSdcardLocked = 12;
constexpr int kPopupVoyraNoSdcard = 19;
constexpr int kPopupVoyraNotFound = 20;
constexpr int kPopupVoyraSetupNotFound = 21;

constexpr COLORREF kKeyFill = 0xF800F8;

inline HWND Frame() { return g_ShellManager.m_hwndFrame; }
inline void Arm(UINT id, UINT ms) { ::SetTimer(Frame(), id, ms, nullptr); }
inline void Stop(UINT id) { ::KillTimer(Frame(), id); }
inline void Run(UINT scenario, int parameter = 0) { g_ScenarioController.RunScenario(scenario, parameter); }
inline UINT Mode() { return g_GeneralConfigData.GetCurrentMode(); }

inline BOOL AnyInputDisabled(bool withTextPopup) {
  return g_MusicWnd.IsInputDisabled() || g_MovieWnd.IsInputDisabled() || g_DMBWnd.IsInputDisabled() ||
         (withTextPopup && g_TextPopupWnd.IsInputDisabled());
}

inline BOOL AlertPaneInFront() {
  HWND pane = g_ShellManager.m_hwndAlertPane;
  return pane && ::GetForegroundWindow() == pane;
}

// The navigation start shared by the remote key and the recorder's key.
inline void StartNavigationChecked() {
  const int popup = g_NavoController.NavigationStartPopup();
  if (popup >= 0)
    Run(SCENARIO_POPUP, popup);
  else
    Run(SCENARIO_NAVO);
}

inline void StartDmbChecked() {
  if (Mode() == 4)
    Run(SCENARIO_DMB);
  else if (g_GeneralConfigData.IsWarningOn())
    Run(SCENARIO_POPUP, kPopupDmbWarning);
  else
    Run(SCENARIO_DMB);
}

inline void StartMovieChecked() {
  if (Mode() == 8)
    Run(SCENARIO_MOVIE);
  else if (g_GeneralConfigData.IsWarningOn())
    Run(SCENARIO_POPUP, kPopupMovieWarning);
  else
    Run(SCENARIO_MOVIE);
}

inline void ApplyVolumeAndSave(UINT step) {
  g_ShellManager.SaveGeneralConfig();
  g_CDControlManager.SetVolume(int(step));
}

}  // namespace omnideck::modules
