// Four module files of the shell, each with its own registrations: the remote
// keys, the drive-recorder hand-off, the navigation supervision and its bar.
#include "shell/companions.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "board/halport.h"
#include "gdi/dc.h"
#include "kernel/debug.h"
#include "kernel/files.h"
#include "kernel/library.h"
#include "kernel/process.h"
#include "kernel/strings.h"
#include "kernel/text.h"
#include "kernel/time.h"
#include "mfc/app.h"
#include "photo/photo.h"
#include "playback/movie.h"
#include "playback/music.h"
#include "screens/avin.h"
#include "screens/main_menu.h"
#include "screens/popups.h"
#include "screens/service_access.h"
#include "screens/settings.h"
#include "shell/chromakey.h"
#include "shell/click_sound.h"
#include "shell/device_control.h"
#include "shell/general_config.h"
#include "shell/main_frame.h"
#include "shell/messages.h"
#include "shell/peer_calls.h"
#include "shell/records.h"
#include "shell/rear_camera.h"
#include "shell/scenario.h"
#include "shell/shell_manager.h"
#include "shell/storage.h"
#include "shell/views.h"
#include "tdmb/dmb.h"
#include "tdmb/playctl.h"
#include "tdmb/tdmb_base.h"
#include "user/messages.h"
#include "user/timers.h"
#include "user/windows.h"

NaviBarController g_NaviBarController;
NaviBar g_NaviBar;
CUL2DWindow g_NaviBarWnd;
RemoteKeyController g_RemoteKeyController;
VOYRAController g_VOYRAController;
NavoController g_NavoController;

namespace {
StandardMessageSet s_naviBarMessages, s_voyraMessages, s_navoMessages;
// Three of the four modules register a standard message set at start-up; the remote keys have none
// and pass nullptr.
platform::mfc::StartupRegistration s_naviBar(kRowNaviBar, "navigation bar", [] { s_naviBarMessages.Register(); });
platform::mfc::StartupRegistration s_remote(kRowRemoteKeys, "remote keys", nullptr);
platform::mfc::StartupRegistration s_voyra(kRowVoyra, "drive-recorder hand-off", [] { s_voyraMessages.Register(); });
platform::mfc::StartupRegistration s_navo(kRowNavo, "navigation supervision", [] { s_navoMessages.Register(); });

// Popup kinds the keys and the hand-off open.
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

// Red and blue at 0xF8 with no green: one magenta shared by the navigation window's fill, the
// chroma-key window and the bar's background.
constexpr COLORREF kKeyFill = 0xF800F8;
#ifndef PROCESS_SET_INFORMATION
constexpr DWORD PROCESS_SET_INFORMATION = 0x0200;
#endif

HWND Frame() { return g_ShellManager.m_hwndFrame; }
// Setting an id that is already running restarts it, so the same key pressed again within the
// delay leads to one action, not two.
void Arm(UINT id, UINT ms) { ::SetTimer(Frame(), id, ms, nullptr); }
void Stop(UINT id) { ::KillTimer(Frame(), id); }
void Run(UINT scenario, int parameter = 0) { g_ScenarioController.RunScenario(scenario, parameter); }
UINT Mode() { return g_GeneralConfigData.GetCurrentMode(); }

// The window with the title, while the given process owns it; a title alone
// says nothing of who holds it.
HWND FindOwnedWindow(const WCHAR* title, DWORD owner) {
  // Id 0 means that no partner program is known yet, so no window can belong to it.
  if (owner == 0) return nullptr;
  HWND window = ::FindWindowW(nullptr, title);
  if (!window) return nullptr;
  DWORD pid = 0;
  ::GetWindowThreadProcessId(window, &pid);
  return pid == owner ? window : nullptr;
}

BOOL EndProcess(DWORD processId) {
  if (processId == 0) return FALSE;
  return TerminateProcessById(processId);
}

// The remote keys pass true and are held back by the text popup's lock as well; the recorder's
// keys pass false and are not.
BOOL AnyInputDisabled(bool withTextPopup) {
  return g_MusicWnd.IsInputDisabled() || g_MovieWnd.IsInputDisabled() || g_DMBWnd.IsInputDisabled() ||
         (withTextPopup && g_TextPopupWnd.IsInputDisabled());
}

BOOL AlertPaneInFront() {
  HWND pane = g_ShellManager.m_hwndAlertPane;
  return pane && ::GetForegroundWindow() == pane;
}

// The navigation start shared by the remote key and the recorder's key.
void StartNavigationChecked() {
  // Popup kind 0 is a real refusal, so the go-ahead is -1 and the test has to be >= 0.
  const int popup = g_NavoController.NavigationStartPopup();
  if (popup >= 0)
    Run(SCENARIO_POPUP, popup);
  else
    Run(SCENARIO_NAVO);
}

// The warning comes up on entering DMB from another mode, if it is switched on. With mode 4
// already current the scenario runs without asking; StartMovieChecked does the same with mode 8.
void StartDmbChecked() {
  if (Mode() == 4)
    Run(SCENARIO_DMB);
  else if (g_GeneralConfigData.IsWarningOn())
    Run(SCENARIO_POPUP, kPopupDmbWarning);
  else
    Run(SCENARIO_DMB);
}

void StartMovieChecked() {
  if (Mode() == 8)
    Run(SCENARIO_MOVIE);
  else if (g_GeneralConfigData.IsWarningOn())
    Run(SCENARIO_POPUP, kPopupMovieWarning);
  else
    Run(SCENARIO_MOVIE);
}

// The step goes to the hardware only and is not stored here. ToggleMute can therefore send 0 and
// later find the old volume still in the configuration.
void ApplyVolumeAndSave(UINT step) {
  g_ShellManager.SaveGeneralConfig();
  g_CDControlManager.SetVolume(int(step));
}
}  // namespace

// ---------------------------------------------------------------- remote keys

void RemoteKeyController::OnMessage(UINT, WPARAM wParam, LPARAM) {
  // State 4 is the main menu being active; any key then starts the five-minute idle wait afresh.
  if (g_MainMenuController.m_nState == 4) Arm(TID_IDLE_SCREENSAVER, 300000);
  ::GetForegroundWindow();
  // The click comes before the lock test, so a key that is refused below still sounds.
  g_ClickSound.Play();
  if (AnyInputDisabled(true) || AlertPaneInFront()) return;

  // Codes 128..135 come sign-extended from 8 bits.
  const DWORD key = DWORD(wParam);
  const UINT mode = Mode();
  // Most keys only arm a timer, and OnTimer does the work once the delay is over: 100 ms for
  // volume and mute, 600 ms for the screen keys. The cast to DWORD drops the upper half of a
  // 64-bit wParam, so 0x80 sign-extended matches 0xFFFFFF80.
  switch (key) {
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
      // 126 and 128 form a pair, previous and next, and the current mode decides which player gets
      // them. In DMB they change the channel just as 38 and 40 do.
      if (mode == 16) omnideck::peer::MusicCommand(5);
      else if (mode == 8) omnideck::peer::MoviePlayPrevious();
      else if (mode == 4) omnideck::peer::DmbChannelDown();
      break;
    case 127:
      if (mode == 16) omnideck::peer::MusicCommand(6);
      else if (mode == 8) omnideck::peer::MovieCommand(1);
      break;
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
  // Without a navigation window these keys do nothing; they do not start the program.
  if (!g_NavoController.RefreshWindow()) return;
  if (Mode() == 512) {
    g_NavoController.SendIndexedCommand(1);
    return;
  }
  // Navigation is not in front yet, so its scenario runs first and the timer sends the command
  // afterwards: index 0 after 1000 ms, index 1 after 300 ms.
  Run(SCENARIO_NAVO);
  Arm(timer, timer == TID_KEY_NAVI_INDEX0 ? 1000 : 300);
}

void RemoteKeyController::BrightnessKey(BOOL up) {
  SettingController& s = g_SettingController;
  if (!g_GeneralConfigData.IsAutoBrightness()) {
    up ? s.BrightnessUp() : s.BrightnessDown();
    return;
  }
  SYSTEMTIME now;
  GetLocalTime(&now);
  // Automatic brightness keeps one level for day and one for night. The key changes the one in
  // force at the present hour, so the effect can be seen at once.
  if (SettingController::IsDayHour(now.wHour, g_GeneralConfigData.GetDayStartHour(),
                                   g_GeneralConfigData.GetNightStartHour()))
    up ? s.DayBrightnessUp() : s.DayBrightnessDown();
  else
    up ? s.NightBrightnessUp() : s.NightBrightnessDown();
}

void RemoteKeyController::OnTimer(UINT_PTR id) {
  // The test relies on the numeric order of the ids: VOLUME_UP to PHOTO and BACK to NAVI_INDEX1
  // belong here, and those between the two groups do not. A new key timer must lie inside one of
  // the groups.
  if (id < TID_KEY_VOLUME_UP || id > TID_KEY_NAVI_INDEX1 || (id > TID_KEY_PHOTO && id < TID_KEY_BACK)) return;
  // Windows timers repeat, so each is killed on its first tick to make it fire once.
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

// Turning the volume up also ends a mute. The step stays within 10: 9 becomes 10, 10 stays, and a
// stored 14 comes down to 10.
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
  // Going down from 1 gives 0 without the mute flag; one more press at 0 sets the flag instead of
  // going below zero.
  if (step == 0)
    g_GeneralConfigData.SetMute(1);
  else
    --step;
  // SetUserVolume also sets the floor of the speed volume, which must not drop below 3, and it
  // stores the step it is given. SetVolume therefore has to follow with the real one: at step 1
  // the floor becomes 3, while 1 is stored and sent to the hardware.
  g_ShellManager.SetUserVolume(int(step < 3 ? 3 : step));
  g_GeneralConfigData.SetVolume(step);
  g_CDControlManager.SetVolume(int(step));
  g_ShellManager.SaveGeneralConfig();
  RefreshVolumeDisplay(FALSE);
}

// Muting sends 0 but leaves the stored volume alone, so unmuting has something to go back to.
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

void RemoteKeyController::RefreshVolumeDisplay(BOOL muteChanged) {
  // The settings screen draws volume and mute separately: a mere change of step redraws just the
  // volume, a mute toggle the whole page.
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
  // Only the view of the current mode is updated; modes not listed here show no volume.
  switch (Mode()) {
    case 4: g_DMBView.SetVolumeText(mute, volume); g_DMBView.Redraw(); break;
    case 8: g_MovieView.SetVolumeText(mute, volume); g_MovieView.Redraw(); break;
    case 16: g_MusicView.SetVolumeText(mute, volume); g_MusicView.Redraw(); break;
    case 32: g_PhotoView.SetVolumeText(mute, volume); g_PhotoView.Redraw(); break;
    default: break;
  }
}

// LayoutKeyA and LayoutKeyB work against each other on two timers per player. Each stops the
// other's timer before arming its own, so of two quick presses the last one wins. The player must
// be in state 4; for DMB this also works from modes 1 and 2.
void RemoteKeyController::LayoutKeyA() {
  UINT mode = Mode();
  if (mode == 1 || mode == 2 || mode == 4) {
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

// Each screen has its own command number for going back, and a second one for its small layout
// beside navigation: DMB in layout 2 gets 13, otherwise 11.
void RemoteKeyController::BackKey() {
  switch (Mode()) {
    case 2: omnideck::peer::SettingCommand(10); break;
    case 4: omnideck::peer::DmbCommand(g_DMBController.m_nLayout == 2 ? 13 : 11); break;
    case 8: omnideck::peer::MovieCommand(g_MovieData.m_nScreenMode == 4 ? 27 : 14); break;
    case 16: omnideck::peer::MusicCommand(g_MusicData.m_nLayout == 1 ? 18 : 13); break;
    case 32: g_PhotoController.OnCommand(11); break;
    case 64: omnideck::peer::AvinCommand(0); break;
    case 512:
      // Navigation is closed only while no scenario is under way, as a scenario may still be
      // waiting for its window.
      if (g_ScenarioController.GetState() == SCSTATE_IDLE) g_NavoController.CloseNavi(nullptr);
      break;
    default: break;
  }
}

// ------------------------------------------------------ drive-recorder hand-off

namespace {
// OnTimer takes 5150 to 5162 as a range and the last three ids by name. They all run on the frame
// window, which the other modules' timers share, so a number must not be used twice.
constexpr UINT TID_VOYRA_VOLUME_UP = 5150, TID_VOYRA_VOLUME_DOWN = 5151, TID_VOYRA_PREVIOUS = 5152,
               TID_VOYRA_NEXT = 5153, TID_VOYRA_NAVI = 5155, TID_VOYRA_MAINMENU = 5156, TID_VOYRA_DMB = 5157,
               TID_VOYRA_MUSIC = 5158, TID_VOYRA_MOVIE = 5159, TID_VOYRA_AVIN = 5161, TID_VOYRA_SHOW = 5189,
               TID_VOYRA_RECT_WATCH = 5190, TID_VOYRA_VIDEO = 5209;

// A name taken from the card's configuration: a plain file name of the recorder's
// folder, nothing that leaves it or names a device.
bool IsPlainFileName(const std::string& name) {
  // An empty name or "." would stand for the folder itself. Two dots are refused anywhere in the
  // name, even in "a..b".
  if (name.empty() || name == "." || name.find("..") != std::string::npos) return false;
  // Read as unsigned, bytes from 0x80 up count as text; as signed values they would be negative
  // and fail the test for control characters.
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F || c == '\\' || c == '/' || c == ':') return false;
  return true;
}

// The file named by the first line of "voyra.cfg" copied into "\TEMP".
void CopyConfiguredFile() {
  if (!PathExists(u"\\SDMMC DISK\\Voyra\\voyra.cfg")) return;
  FILE* f = std::fopen("\\SDMMC DISK\\Voyra\\voyra.cfg", "r");
  if (!f) return;
  char line[260] = {};
  bool got = std::fgets(line, sizeof line, f) != nullptr;
  std::fclose(f);
  if (!got) return;
  // fgets keeps the line end. strcspn gives the place of the first CR or LF, or of the closing
  // zero if there is none, so "map.dat\r\n" becomes "map.dat".
  line[std::strcspn(line, "\r\n")] = 0;
  std::string name(line);
  if (!IsPlainFileName(name)) {
    platform::DebugPrintf("voyra.cfg: \"%s\" is not a plain file name; nothing copied\r\n", line);
    return;
  }
  std::u16string wide = platform::AcpToWide(name);
  std::u16string from = u"\\SDMMC DISK\\Voyra\\" + wide;
  std::u16string to = u"\\TEMP\\" + wide;
  CopyFileW(from.c_str(), to.c_str(), FALSE);  // a failed copy does not stop the start
}

BOOL StartProgram(const WCHAR* path, DWORD* processId) {
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write into the command line, so it gets an array of its own instead of a
  // literal.
  WCHAR cmd[1] = {0};
  if (!CreateProcessW(path, cmd, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi)) return FALSE;
  if (processId) *processId = pi.dwProcessId;
  // Closing the handles does not end the program; from here on it is known by its process id
  // alone.
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return TRUE;
}
}  // namespace

HWND VOYRAController::FindRecorderWindow() { return FindOwnedWindow(u"VOYRA", m_peerProcessId); }

void VOYRAController::OnMessage(UINT message, WPARAM wParam, LPARAM) {
  if (!g_GeneralConfigData.IsVoyraOn() || AlertPaneInFront()) return;
  const bool recorderMessage = message == WM_START_VOYRA_WINDOW || message == WM_HIDE_VOYRA_WINDOW ||
                               message == WM_DIC_KEY_PRESSED || message == WM_VOYRA_VIDEO_REQUEST;
  // Only the recorder we know may hand the screen over or press its keys.
  if (recorderMessage && m_peerProcessId != 0 && GetMessageSenderProcessId() == m_peerProcessId) {
    if (m_nType == 1)
      OnMessageB(message, wParam);
    else
      OnMessageAC(message, wParam);
  }
  if (message == WM_SD_INSERTED) {
    // The type has to be settled before the start, because StartVoyra and the choice of message
    // handler depend on it. The two zeros make this a quiet start, without popups and without the
    // show timer.
    m_nType = IsVoyraTypeB() ? 1 : 0;
    if (g_GeneralConfigData.IsVoyraOn()) StartVoyra(0, 0);
  } else if (message == WM_SD_REMOVED) {
    // The recorder program runs from the card, so it is ended when the card goes.
    CloseVoyra();
  }
}

// Common to both recorder types when the recorder's window comes up. The rectangle stored here is
// what the watch timer compares with later.
void VOYRAController::OnShown(BOOL repaintOnZero, WPARAM wParam) {
  m_bShown = 1;
  if (HWND recorder = FindRecorderWindow()) ::GetWindowRect(recorder, &m_rcVoyra);
  if (m_bWatchPending) Arm(TID_VOYRA_RECT_WATCH, 1000);
  if (repaintOnZero && wParam == 0) g_NavoController.UpdateMapScreen();
  if (Mode() == 128) Run(SCENARIO_MAINMENU);
}

void VOYRAController::OnMessageAC(UINT message, WPARAM wParam) {
  switch (message) {
    case WM_START_VOYRA_WINDOW:
      DbgPrintColor(2, u"WM_START_VOYRA_WINDOW_AC\r\n");
      OnShown(TRUE, wParam);
      break;
    case WM_HIDE_VOYRA_WINDOW: {
      DbgPrintColor(2, u"WM_HIDE_VOYRA_WINDOW_AC\r\n");
      // With the window gone there is nothing to watch. Setting m_bWatchPending makes the next
      // OnShown arm the watch again, starting with the slow first tick.
      Stop(TID_VOYRA_RECT_WATCH);
      m_bWatchPending = 1;
      m_bShown = 0;
      bool anyOff = false;
      // One permission at 0 is enough to tell the recorder 12 with 0, the same message
      // SetPermission sends.
      for (BYTE p : m_bPermission) anyOff = anyOff || p == 0;
      if (anyOff)
        if (HWND recorder = FindRecorderWindow()) ::PostMessageW(recorder, WM_VOYRA_COMMAND, 12, 0);
      // Holds this thread for 50 ms before the map area is filled again, which leaves the recorder
      // time to take its window away.
      Sleep(50);
      g_NavoController.UpdateMapScreen();
      if (Mode() == 1) Arm(TID_IDLE_SCREENSAVER, 300000);
      break;
    }
    case WM_DIC_KEY_PRESSED:
      DbgPrintColor(2, u"WM_DIC_KEY_PRESSED_AC\r\n");
      OnDicKey(wParam);
      break;
    default:
      break;
  }
}

void VOYRAController::OnMessageB(UINT message, WPARAM wParam) {
  switch (message) {
    case WM_START_VOYRA_WINDOW:
      DbgPrintColor(2, u"WM_START_VOYRA_WINDOW_B\r\n");
      OnShown(FALSE, wParam);
      break;
    case WM_HIDE_VOYRA_WINDOW:
      Stop(TID_VOYRA_VIDEO);
      Sleep(50);
      g_NavoController.UpdateMapScreen();
      m_bShown = 0;
      if (Mode() == 1) Arm(TID_IDLE_SCREENSAVER, 300000);
      break;
    case WM_DIC_KEY_PRESSED:
      DbgPrintColor(2, u"WM_DIC_KEY_PRESSED_B\r\n");
      OnDicKey(wParam);
      break;
    case WM_VOYRA_VIDEO_REQUEST:
      // Request 2 asks for the video input. It is switched over now, and the recorder hears status
      // 1 from the timer a second later. While the rear camera is on it gets status 0 instead, and
      // the timer then stays silent too.
      if (wParam == 2) {
        Stop(TID_VOYRA_VIDEO);
        Arm(TID_VOYRA_VIDEO, 1000);
        HWND recorder = FindRecorderWindow();
        if (g_RearCamEventHandler.m_bCameraOn && recorder) {
          platform::DebugPrintf("SEND WM_VOYRA_VIDEO_STATUS 1 0!!\r\n");
          ::SendNotifyMessageW(recorder, WM_VOYRA_VIDEO_STATUS, 0, 0);
        }
        g_CDControlManager.SetVideoInput(1);
      } else if (wParam == 0) {
        Stop(TID_VOYRA_VIDEO);
        m_bShown = 0;
        if (HWND recorder = FindRecorderWindow()) ::SendNotifyMessageW(recorder, WM_VOYRA_VIDEO_STATUS, 0, 0);
        g_CDControlManager.SetVideoInput(0);
      }
      break;
    default:
      break;
  }
}

void VOYRAController::StartVoyra(BYTE armShowTimer, BYTE showPopups) {
  // Done before the test for a running recorder, so the frame has this title on both paths.
  if (m_nType == 1 && Frame()) ::SetWindowTextW(Frame(), u"TrkProcMgr");
  HWND titled = ::FindWindowW(nullptr, u"VOYRA");
  // Either window shows that the recorder is already up, so no second copy is started. Only the
  // one titled "VOYRA" can supply the process id.
  if (titled || ::FindWindowW(nullptr, u"DP_VOYRA_SELECTOR")) {
    platform::DebugPrintf("Voyra exist....\r\n");
    // A recorder already running is the one we speak with from now on.
    if (titled && m_peerProcessId == 0) ::GetWindowThreadProcessId(titled, &m_peerProcessId);
    if (HWND recorder = FindRecorderWindow()) ::PostMessageW(recorder, WM_VOYRA_COMMAND, 11, 1);
    return;
  }
  if (!PathExists(u"\\SDMMC DISK\\Voyra\\voyra.exe")) {
    // Tells apart a missing card and a card without the program. A start that was not asked for by
    // the user leaves showPopups at 0 and fails silently.
    if (showPopups == 1)
      Run(SCENARIO_POPUP, PathExists(u"\\SDMMC DISK") ? kPopupVoyraNotFound : kPopupVoyraNoSdcard);
    return;
  }
  CopyConfiguredFile();
  DWORD pid = 0;
  if (!StartProgram(u"\\SDMMC DISK\\Voyra\\voyra.exe", &pid)) return;
  // OnMessage accepts recorder messages from this id only, and FindRecorderWindow looks for its
  // window alone.
  m_peerProcessId = pid;
  // The new program needs time to make its window, so the show command follows 500 ms later from
  // OnTimer.
  if (armShowTimer == 1) Arm(TID_VOYRA_SHOW, 500);
}

void VOYRAController::StartVoyraSetup() {
  if (!PathExists(u"\\SDMMC DISK\\Voyra\\voyrasetup.exe")) {
    Run(SCENARIO_POPUP, kPopupVoyraSetupNotFound);
    return;
  }
  // The setup program's id is not kept, so its messages are not taken for the recorder's.
  if (StartProgram(u"\\SDMMC DISK\\Voyra\\voyrasetup.exe", nullptr)) Sleep(50);
}

void VOYRAController::CloseVoyra() {
  m_bShown = 0;
  // The process is ended only if a recorder window with this id exists, since Windows may give the
  // number of an ended process to another one. If ending it fails, the id is kept and a later call
  // can try again.
  if (FindRecorderWindow() && EndProcess(m_peerProcessId)) m_peerProcessId = 0;
}

void VOYRAController::Leave() {
  HWND recorder = FindRecorderWindow();
  // Without a shown recorder window there is no screen to take back, and no command is sent.
  if (!recorder || !m_bShown) return;
  // Type 1 also holds the video input: it is told to let go, given 300 ms for that, and only then
  // is the input handed over. Both types get command 10 at the end.
  if (m_nType == 1) {
    ::SendNotifyMessageW(recorder, WM_VOYRA_VIDEO_STATUS, 0, 0);
    Sleep(300);
    g_CDControlManager.VideoHandoff();
  }
  ::PostMessageW(recorder, WM_VOYRA_COMMAND, 10, 0);
}

// Flags count from 1 and the array from 0, so flag 5 is entry 4. The recorder gets a single answer
// for all of them: values 1, 1, 0, 1, 1 give 0.
void VOYRAController::SetPermission(BYTE value, int flag) {
  if (flag < 1 || flag > 5) return;
  m_bPermission[flag - 1] = value;
  if (HWND recorder = FindRecorderWindow()) {
    BOOL all = TRUE;
    for (BYTE p : m_bPermission) all = all && p == 1;
    ::PostMessageW(recorder, WM_VOYRA_COMMAND, 12, all ? 1 : 0);
  }
}

void VOYRAController::SendShowState(int state) {
  HWND recorder = FindRecorderWindow();
  if (!recorder) return;
  ::PostMessageW(recorder, WM_VOYRA_COMMAND, 11, state);
  // The recorder's window is about to appear or go, so the map area is filled anew with the key
  // colour.
  g_NavoController.UpdateMapScreen();
}

void VOYRAController::OnDicKey(WPARAM wParam) {
  const DWORD key = DWORD(wParam);
  platform::DebugPrintf("[VOYRA - %s] wParam - %d \r\n", "VOYRAController::OnDicKey", int(key));
  // The click comes after this test and inside the known cases, so a locked screen or an unknown
  // key makes no sound.
  if (AnyInputDisabled(false)) return;
  auto click = [] { g_ClickSound.Play(); };
  switch (key) {
    case 112: click(); Arm(TID_VOYRA_NAVI, 100); break;
    case 113: click(); Arm(TID_VOYRA_DMB, 100); break;
    case 114: click(); Arm(TID_VOYRA_MUSIC, 100); break;
    case 115: click(); Arm(TID_VOYRA_MOVIE, 100); break;
    case 117: click(); Arm(TID_VOYRA_AVIN, 100); break;
    case 118: click(); Arm(TID_VOYRA_PREVIOUS, 100); break;
    case 119: click(); Arm(TID_VOYRA_NEXT, 100); break;
    case 120: click(); Arm(TID_VOYRA_VOLUME_UP, 100); break;
    case 121: click(); Arm(TID_VOYRA_VOLUME_DOWN, 100); break;
    case 124: click(); g_CDControlManager.ToggleLCD(); break;
    case 125: click(); g_CDControlManager.LCDOn(); break;
    case 126: click(); g_CDControlManager.LCDOff(); break;
    case 127: click(); Arm(TID_VOYRA_MAINMENU, 100); break;
    case 131: click(); g_CDControlManager.ResetSystem(); break;
    case 139:
      g_nAutoSoundSelector = 1;
      // The selector is noted in any case, but the output is switched only if the sound setting is
      // 3. The click comes after the switch and so plays through the output just chosen.
      if (g_GeneralConfigData.GetSoundOutput() == 3) {
        g_CDControlManager.SetAudioOutput(4);
        click();
      }
      break;
    case 140:
      g_nAutoSoundSelector = 0;
      if (g_GeneralConfigData.GetSoundOutput() == 3) {
        g_CDControlManager.SetAudioOutput(3);
        click();
      }
      break;
    case 141: click(); SetMute(1); break;
    // Unmuting comes before the click so that the click can be heard; with 141 the order is
    // reversed for the same reason.
    case 142: SetMute(0); click(); break;
    case 143: click(); g_RemoteKeyController.ToggleMute(); break;
    case 512: case 513: case 514: case 515: click(); break;
    default: break;
  }
}

void VOYRAController::OnTimer(UINT_PTR id) {
  if (id < TID_VOYRA_VOLUME_UP || (id > 5162 && id != TID_VOYRA_SHOW && id != TID_VOYRA_RECT_WATCH &&
                                   id != TID_VOYRA_VIDEO))
    return;
  // The rectangle watch is the one timer here that keeps running; the others fire once.
  if (id != TID_VOYRA_RECT_WATCH) Stop(UINT(id));
  const UINT mode = Mode();
  switch (id) {
    case TID_VOYRA_VOLUME_UP: g_RemoteKeyController.VolumeUp(); break;
    case TID_VOYRA_VOLUME_DOWN: g_RemoteKeyController.VolumeDown(); break;
    case TID_VOYRA_PREVIOUS:
      if (mode == 16) omnideck::peer::MusicCommand(5);
      else if (mode == 8) omnideck::peer::MoviePlayPreviousLater();
      else if (mode == 4) omnideck::peer::DmbChannelDown();
      break;
    case TID_VOYRA_NEXT:
      if (mode == 16) omnideck::peer::MusicCommand(8);
      else if (mode == 8) omnideck::peer::MoviePlayNextLater();
      else if (mode == 4) omnideck::peer::DmbChannelUp();
      break;
    case TID_VOYRA_NAVI: StartNavigationChecked(); break;
    case TID_VOYRA_MAINMENU: Run(SCENARIO_MAINMENU); break;
    case TID_VOYRA_DMB: StartDmbChecked(); break;
    // Music, movie and AV input are refused while a channel scan runs, so that it is not cut
    // short.
    case TID_VOYRA_MUSIC: if (!g_DTDMBPlayCtl.IsScanning()) Run(SCENARIO_MUSIC); break;
    case TID_VOYRA_MOVIE: if (!g_DTDMBPlayCtl.IsScanning()) StartMovieChecked(); break;
    case TID_VOYRA_AVIN: if (!g_DTDMBPlayCtl.IsScanning()) Run(SCENARIO_AVIN); break;
    case TID_VOYRA_SHOW: SendShowState(0); break;
    case TID_VOYRA_RECT_WATCH: {
      // The first tick comes a second after the window appeared. Arming the same id again replaces
      // its interval, and from then on the rectangle is checked every 100 ms.
      if (m_bWatchPending) {
        Arm(TID_VOYRA_RECT_WATCH, 100);
        m_bWatchPending = 0;
      }
      RECT now{};
      HWND recorder = FindRecorderWindow();
      // The map is filled again only if at least one edge has moved; otherwise it would be
      // repainted ten times a second.
      if (recorder && ::GetWindowRect(recorder, &now) &&
          (now.left != m_rcVoyra.left || now.top != m_rcVoyra.top || now.right != m_rcVoyra.right ||
           now.bottom != m_rcVoyra.bottom)) {
        m_rcVoyra = now;
        g_NavoController.UpdateMapScreen();
      }
      break;
    }
    case TID_VOYRA_VIDEO:
      // The camera may have come on during the second of waiting, so it is checked again before
      // the recorder is told to show video.
      if (!g_RearCamEventHandler.m_bCameraOn)
        if (HWND recorder = FindRecorderWindow()) ::SendNotifyMessageW(recorder, WM_VOYRA_VIDEO_STATUS, 1, 0);
      break;
    default:
      break;
  }
}

// The stored volume is not touched: muting sends level 0, and unmuting reads the stored one and
// sends that.
void VOYRAController::SetMute(BYTE on) {
  UINT level = 0;
  if (on == 1) {
    g_GeneralConfigData.SetMute(1);
  } else {
    g_GeneralConfigData.SetMute(0);
    level = g_GeneralConfigData.GetVolume();
  }
  ApplyVolumeAndSave(level);
  g_RemoteKeyController.RefreshVolumeDisplay(FALSE);
}

// ------------------------------------------------------ navigation supervision

namespace {
// The record the navigation program reads from WM_COPYDATA: dwData the code,
// cbData 0 or 4, lpData the little-endian value.
using NAVO_COMMAND = COPYDATASTRUCT;
}  // namespace

HWND NavoController::FindNavoWindow() { return FindOwnedWindow(u"Navo", m_peerProcessId); }

BOOL NavoController::FromPeer() const {
  return m_peerProcessId != 0 && GetMessageSenderProcessId() == m_peerProcessId;
}

BOOL NavoController::IsNaviInstalled() { return PathExists(u"\\SDMMC DISK\\KPL\\Bin\\KPLNaviApp_KR.exe"); }

// Returns the popup that explains why navigation cannot start, or -1 if it can. A card that is
// present but locked is tested first, so it gets its own message instead of the general notice.
int NavoController::NavigationStartPopup() {
  if (g_StorageStatus.IsSDCardPresent() && g_StorageStatus.IsSDWriteProtected()) return kPopupSdcardLocked;
  if (!g_StorageStatus.IsSDCardPresent() || !IsNaviInstalled()) return kPopupNavoNotice;
  return -1;
}

BOOL NavoController::StartNavi() {
  PROCESS_INFORMATION pi{};
  WCHAR cmd[2] = {u'1', 0};
  if (!CreateProcessW(u"\\SDMMC DISK\\KPL\\Bin\\KPLNaviApp_KR.exe", cmd, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      nullptr, &pi))
    return FALSE;
  // FromPeer and FindNavoWindow rely on this id; while it is 0 the program's messages are ignored
  // and its window is not found.
  m_peerProcessId = pi.dwProcessId;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  // Gives the program a second to make its window and blocks the caller meanwhile. TRUE says that
  // the process was started, not that the window was found.
  Sleep(1000);
  RefreshWindow();
  return TRUE;
}

// With keepHandle the stored m_hWnd is used as it is; otherwise it is looked up first. The zeros
// for place and size are ignored because of the flags.
BOOL NavoController::BringToFront(BOOL keepHandle) {
  if (!keepHandle) RefreshWindow();
  if (!m_hWnd) return FALSE;
  ::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOOWNERZORDER);
  ::SetForegroundWindow(m_hWnd);
  return TRUE;
}

// The navigation window itself is not hidden: the frame is raised over it at full size. State 0
// also makes UpdateMapScreen do nothing.
void NavoController::HideNavi() {
  if (HWND frame = Frame()) {
    g_ShellManager.ShowAndRaiseWindow(frame);
    ::MoveWindow(frame, 0, 0, 800, 480, TRUE);
  }
  m_nState = 0;
}

// Paints straight into the other program's window, so the fill lasts only until that program draws
// there again. State 4, set by the resume timer, means navigation is up.
void NavoController::UpdateMapScreen() {
  if (m_nState != 4) return;
  HWND navo = FindOwnedWindow(u"NAVO", m_peerProcessId);
  if (!navo) return;
  if (HDC dc = ::GetDC(navo)) {
    RECT all{0, 0, 800, 480};
    HBRUSH fill = CreateSolidBrush(kKeyFill);
    FillRect(dc, &all, fill);
    DeleteObject(fill);
    ::ReleaseDC(navo, dc);
  }
}

void NavoController::PaintWindow(COLORREF colour) {
  HWND navo = FindNavoWindow();
  if (!navo) return;
  if (HDC dc = ::GetDC(navo)) {
    RECT area{0, 0, 512, 600};
    HBRUSH fill = CreateSolidBrush(colour);
    FillRect(dc, &area, fill);
    DeleteObject(fill);
    ::ReleaseDC(navo, dc);
  }
}

// SendMessageW returns only after the receiver has handled the command, so both the record and the
// data may live on the caller's stack. The window is looked up on each call, so a handle from an
// earlier run of the program is not used.
LRESULT NavoController::SendCommand(UINT code, UINT byteCount, const void* data) {
  NAVO_COMMAND command{};
  command.dwData = code;
  command.cbData = byteCount;
  command.lpData = const_cast<void*>(data);
  return ::SendMessageW(FindNavoWindow(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&command));
}

// The handle passed in decides only whether a lookup is needed; SendCommand finds its target
// itself. SetLayout2 works in the same way.
BOOL NavoController::SetHalf(HWND window) {
  if (!window) window = FindNavoWindow();
  if (!window) return FALSE;
  m_nLayout = 1;
  SendCommand(1134, 0, nullptr);
  return TRUE;
}

BOOL NavoController::SetLayout2(HWND window) {
  if (!window) window = FindNavoWindow();
  if (!window) return FALSE;
  m_nLayout = 2;
  SendCommand(1135, 0, nullptr);
  return TRUE;
}

BOOL NavoController::SetFull(HWND window) {
  if (!window) window = RefreshWindow();
  // The test is on the stored handle, not on the parameter: a caller that passes a window must
  // have had m_hWnd filled before, because it is the one raised below.
  if (!m_hWnd) return FALSE;
  m_nLayout = 0;
  SendCommand(1136, 0, nullptr);
  g_ShellManager.RaiseWindowAndFocusShell(m_hWnd);
  return TRUE;
}

void NavoController::SendCommand1156(HWND window) {
  if (!window) RefreshWindow();
  if (!m_hWnd) return;
  m_nLayout = 0;
  SendCommand(1156, 0, nullptr);
}

void NavoController::CloseNavi(HWND window) {
  if (!window) RefreshWindow();
  SendCommand(1224, 0, nullptr);
  // The state drops without looking at the reply, so a card removed after this no longer counts as
  // pulling it from under running navigation.
  m_nState = 0;
}

BOOL NavoController::RequestUpdate(HWND window) {
  // Counts the requests made, including those that find no window.
  ++m_nUpdateRequests;
  if (!window) RefreshWindow();
  if (!m_hWnd) return FALSE;
  SendCommand(1326, 0, nullptr);
  return TRUE;
}

// The index selects the code and is also sent as the value: index 1 goes out as code 1132 with the
// bytes 01 00 00 00. An index outside 0..3 gets code 0.
void NavoController::SendIndexedCommand(int index) {
  static const UINT kCodes[4] = {1131, 1132, 1159, 1164};
  if (!FindNavoWindow()) return;
  // The value on the wire is little-endian whatever the host.
  uint8_t value[4] = {uint8_t(index), uint8_t(index >> 8), uint8_t(index >> 16), uint8_t(index >> 24)};
  SendCommand(index >= 0 && index < 4 ? kCodes[index] : 0, 4, value);
}

void NavoController::SendTpegState() {
  UINT code = g_DTDMBPlayCtl.GetTpegState() ? 1127 : 1128;
  SendCommand(code, 0, nullptr);
  // The same code goes out a second time as a plain posted message, which does not wait for an
  // answer.
  if (HWND navo = FindNavoWindow()) ::PostMessageW(navo, code, 0, 0);
}

void NavoController::UpdateMediaVolume() {
  const bool mix = g_GeneralConfigData.IsGuidanceMixOn();
  // Spoken guidance silences the active player unless mixing is on. Nothing stored changes, so
  // once guidance ends the code below can bring the player's own volume back, or 0 if that player
  // is muted.
  if (!mix && m_bGuidance == 1) {
    if (g_MusicController.m_nState == 4)
      omnideck::peer::MusicSetVolume(0);
    else if (g_MovieController.m_nState == 4)
      omnideck::peer::MovieSetVolume(0);
    else if (g_DMBController.m_nState == 4)
      omnideck::peer::DmbApplyVolume(0);
    return;
  }
  if (g_MovieController.m_nState == 4) {
    omnideck::peer::MovieSetVolume(g_GeneralMovieConfig.m_bMute ? 0 : int(g_GeneralMovieConfig.m_nVolume));
  } else if (g_MusicController.m_nState == 4) {
    omnideck::peer::MusicSetVolume(g_GeneralMusicConfig.m_bMute ? 0 : int(g_GeneralMusicConfig.m_nVolume));
  } else if (g_DMBController.m_nState == 4) {
    omnideck::peer::DmbApplyVolume(g_GeneralConfigData.m_bDmbMute ? 0 : int(g_GeneralConfigData.m_nDmbVolume));
  } else if (g_AvinController.GetState() == 4) {
    // AV input takes its level in tens, so step 7 becomes 70.
    g_CDControlManager.SetAVINVolume(int(g_GeneralConfigData.GetVolume() * 10));
  }
}

void NavoController::AbortForCardRemoval() {
  // The running scenario may be waiting for navigation, which is gone with the card, so it is
  // dropped before the popup's scenario starts.
  g_ScenarioController.Abort();
  Run(SCENARIO_POPUP, kPopupNavoRemoved);
}

void NavoController::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // Windows gives the same number for the same string in every process of the session, so the
  // navigation program has to register exactly this text.
  if (message == RegisterWindowMessageW(u"SOLVANGTREKON_MSG_BROADCAST")) {
    // Only the navigation program we started speaks for the navigation side.
    if (FromPeer()) OnPartnerBroadcast(wParam, lParam);
    return;
  }
  // In other states navigation is not in use, and losing the card needs no popup from here.
  if (message == WM_SD_REMOVED && (m_nState == 4 || m_nState == 1)) AbortForCardRemoval();
}

void NavoController::OnPartnerBroadcast(WPARAM code, LPARAM lParam) {
  switch (code) {
    case 1000:
      // The DMB picture is hidden first so that it does not lie over the navigation window once
      // that comes forward.
      if (g_DMBController.m_nState == 4) g_ScenarioController.DmbSetRenderHide();
      BringToFront(FALSE);
      g_ShellManager.SetKeyColorMode(0);
      break;
    case 1011: {
      HWND navo = FindNavoWindow();
      // Only if navigation is really in front is the screen covered with the key colour; the timer
      // takes the cover away after 3 seconds.
      if (navo && ::GetForegroundWindow() == navo) {
        g_ChromakeyView.SetWindowPos(0, 0, 800, 480);
        g_ChromakeyView.FillColor(kKeyFill);
        Arm(TID_HIDE_CHROMAKEYVIEW, 3000);
      }
      // Half a second later OnTimer resumes the suspended scenario and sets state 4.
      Arm(TID_NAVO_RESUME, 500);
      SendTpegState();
      if (!navo) platform::DebugPrintf("\nhWnd == NULL\n");
      DWORD pid = 0;
      if (navo) ::GetWindowThreadProcessId(navo, &pid);
      // Only the right the call needs, not all access.
      HANDLE process = pid ? OpenProcess(PROCESS_SET_INFORMATION, FALSE, pid) : nullptr;
      if (HMODULE core = LoadLibraryW(u"coredll.dll")) {
        using Ordinal2527 = BOOL (*)(HANDLE, DWORD);
        if (auto call = reinterpret_cast<Ordinal2527>(GetProcAddressW(core, MAKEINTRESOURCEW(2527))))
          call(process, 1);
        FreeLibrary(core);
      }
      if (process) CloseHandle(process);
      break;
    }
    case 1014:
      // The bar is not opened twice, nor while a scenario is still running its steps.
      if (g_NaviBarController.m_nState != 4 && g_ScenarioController.GetState() != SCSTATE_RUNNING)
        Run(SCENARIO_NAVO_LAYOUT);
      break;
    case 1015:
      g_ShellManager.WriteEventLog(2);
      if (g_NaviBarController.m_nState == 4) g_NaviBarController.StartHideTimer();
      HideNavi();
      // Scenarios stay blocked until code 1016 arrives or the text popup is closed, both of which
      // unblock.
      g_ScenarioController.Block();
      break;
    case 1016:
      g_ShellManager.SetKeyColorMode(1);
      if (g_NaviBarController.m_nState == 4) g_NaviBarController.StartHideTimer();
      HideNavi();
      g_ScenarioController.Unblock();
      // Good for one time: the mark is cleared as it is used, so the next 1016 restores the source
      // again.
      if (m_nSkipRestore == 1) {
        m_nSkipRestore = 0;
        break;
      }
      RestoreActiveSource();
      if (HWND frame = Frame()) ::SetWindowPos(frame, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
      break;
    case 1100:
      if (lParam == 0) {
        g_ChromakeyView.SetWindowPos(0, 0, 800, 480);
        g_ChromakeyView.FillColor(kKeyFill);
        RequestUpdate(nullptr);
        Arm(TID_HIDE_CHROMAKEYVIEW, m_nChromakeyHideDelay);
        // A different delay set beforehand counts for one change only; after that the usual 3
        // seconds are back.
        m_nChromakeyHideDelay = 3000;
        // The mode follows the player that is still active beside navigation. If none is in state
        // 4, target and current mode stay as they were.
        if (g_DMBController.m_nState == 4) {
          g_ScenarioController.SetTargetMode(4);
          g_GeneralConfigData.SetCurrentMode(4);
        } else if (g_MovieController.m_nState == 4) {
          g_ScenarioController.SetTargetMode(8);
          g_GeneralConfigData.SetCurrentMode(8);
        } else if (g_MusicController.m_nState == 4) {
          g_ScenarioController.SetTargetMode(16);
          g_GeneralConfigData.SetCurrentMode(16);
        }
      } else if (lParam == 1) {
        RequestUpdate(nullptr);
        g_GeneralConfigData.SetCurrentMode(4);
      } else if (lParam == 2) {
        platform::DebugPrintf("\n----------------------BM_RESIZE_FULL-------------------\n");
        // Going to full size takes the window manager a moment, so OnTimer checks the window order
        // every 10 ms before it hides any video.
        Arm(TID_NAVO_CHECK_TO_HIDEVIDEOSCREEN, 10);
      }
      break;
    case 1200:
      // The flag has to be set before the call, because UpdateMediaVolume reads it to choose
      // between silence and the player's own volume.
      m_bGuidance = 1;
      UpdateMediaVolume();
      break;
    case 1201:
      m_bGuidance = 0;
      UpdateMediaVolume();
      break;
    case 1400:
      g_DTDMBPlayCtl.SetTunerOption(0);
      SetTouch(0);
      break;
    case 1401:
      g_DTDMBPlayCtl.SetTunerOption(1);
      SetTouch(1);
      break;
    default:
      break;  // 1204 among them
  }
}

// Puts back the main view of the first player found in state 4, asking movie, DMB and music in
// that order. With none active it shows the main menu and starts the idle wait.
void NavoController::RestoreActiveSource() {
  if (g_MovieController.m_nState == 4) {
    // The video rectangle, 370 by 260, is set before the layer is enabled, so the picture does not
    // appear in its old place. A movie that is not playing needs neither.
    if (g_MoviePlayCtl.GetPlayState()) {
      g_MoviePlayCtl.SetVideoRect(RECT{94, 73, 464, 333});
      g_ShellManager.EnableLayer();
      Arm(5180, 300);
    }
    g_MovieController.RestoreMainView();
    g_ShellManager.ShowViewOnTop(8);
    g_GeneralConfigData.SetCurrentMode(8);
  } else if (g_DMBController.m_nState == 4) {
    // The layout goes back to 0 and the video is hidden before the view is rebuilt; drawing starts
    // again only when the main view is in place.
    g_DMBController.m_nLayout = 0;
    g_DMBView.ShowStatusPicture(0);
    g_DMBController.HideVideo();
    g_DMBController.ApplyKeyColor();
    g_ScenarioController.DmbShowMainView();
    g_ScenarioController.DmbSetRenderMain();
    if (g_DMBController.IsVideoShown()) g_DMBView.UpdateGUIForPlayingMode();
    g_ShellManager.ShowViewOnTop(4);
    g_GeneralConfigData.SetCurrentMode(4);
  } else if (g_MusicController.m_nState == 4) {
    g_MusicView.ShowMainLayout();
    g_ShellManager.ShowViewOnTop(16);
    g_GeneralConfigData.SetCurrentMode(16);
  } else {
    Arm(TID_IDLE_SCREENSAVER, 300000);
    g_ShellManager.ShowViewOnTop(1);
    g_GeneralConfigData.SetCurrentMode(1);
  }
}

void NavoController::OnTimer(UINT_PTR id) {
  if (id == TID_NAVO_RESUME) {
    Stop(TID_NAVO_RESUME);
    g_ScenarioController.Resume();
    m_nState = 4;
    return;
  }
  if (id != TID_NAVO_CHECK_TO_HIDEVIDEOSCREEN) return;
  platform::DebugPrintf("\nTID_NAVO_CHECK_TO_HIDEVIDEOSCREEN\n");
  HWND frame = Frame();
  // GW_HWNDNEXT goes down the window order and GW_HWNDPREV up. Each step is taken only from a
  // window that exists, so the chain may end in nulls.
  HWND below1 = frame ? ::GetWindow(frame, GW_HWNDNEXT) : nullptr;
  HWND below2 = below1 ? ::GetWindow(below1, GW_HWNDNEXT) : nullptr;
  HWND above1 = frame ? ::GetWindow(frame, GW_HWNDPREV) : nullptr;
  HWND above2 = above1 ? ::GetWindow(above1, GW_HWNDPREV) : nullptr;
  HWND above3 = above2 ? ::GetWindow(above2, GW_HWNDPREV) : nullptr;
  HWND navo = FindOwnedWindow(u"NAVO", m_peerProcessId);
  if (!navo) {
    platform::DebugPrintf("\nCAN NOT FIND NAVO WINDOW\n");
    Stop(TID_NAVO_CHECK_TO_HIDEVIDEOSCREEN);
    return;  // a missing window is in no place of the z-order
  }
  platform::DebugPrintf("\nFOUND NAVO WINDOW\n");
  // Navigation has come over the frame, so the change is complete: the cover goes, the video
  // beneath is hidden and mode 512 becomes current. Three windows above are looked at, since
  // others may lie in between.
  if (navo == above1 || navo == above2 || navo == above3) {
    platform::DebugPrintf("\nNavo is over Main\n");
    platform::DebugPrintf("\n***Kill TID_HIDE_CHROMAKEYVIEW\n");
    Stop(TID_HIDE_CHROMAKEYVIEW);
    Stop(TID_NAVO_CHECK_TO_HIDEVIDEOSCREEN);
    m_nZOrderTries = 0;
    g_ChromakeyView.ShowWindow(SW_HIDE);
    if (g_DMBController.m_nState == 4) {
      g_ScenarioController.DmbSetRenderHide();
    } else if (g_MovieController.m_nState == 4) {
      g_MovieController.HideVideo();
      g_MovieWnd.m_animation.SetMode(0, 1);
    }
    g_GeneralConfigData.SetCurrentMode(512);
    RequestUpdate(nullptr);
  } else if (navo == below1 || navo == below2) {
    platform::DebugPrintf("\nNavo is behind Main\n");
    // The tenth tick that still finds navigation behind the frame ends the wait, after about 100
    // ms; the mode is left as it was.
    if (++m_nZOrderTries >= 10) {
      Stop(TID_NAVO_CHECK_TO_HIDEVIDEOSCREEN);
      m_nZOrderTries = 0;
    }
  }
}

// ----------------------------------------------------------- navigation bar

namespace {
constexpr UINT WM_NAVIBAR_BUTTON_UP = 9737, WM_NAVIBAR_BUTTON_DOWN = 9738, WM_NAVIBAR_TOUCH_UP = 9739,
               WM_NAVIBAR_TOUCH_DOWN = 9740, WM_NAVIBAR_LEAVE = 9741;
struct BarButton {
  int x, normal, pressed, selected;
};
// Four buttons of 60 pixels side by side, 240 in all. Their index is the number OnButton switches
// on.
constexpr BarButton kBarButtons[4] = {{0, 67, 68, 67}, {60, 65, 66, 65}, {120, 69, 70, 69}, {180, 71, 72, 71}};
}  // namespace

void NaviBar::Init(HWND parent) {
  CUL2DWindow& w = g_NaviBarWnd;
  w.SetButtonDownMsg(WM_NAVIBAR_BUTTON_DOWN);
  w.SetButtonUpMsg(WM_NAVIBAR_BUTTON_UP);
  w.SetDownMsg(WM_NAVIBAR_TOUCH_DOWN);
  w.SetUpMsg(WM_NAVIBAR_TOUCH_UP);
  w.SetButtonLeaveMsg(WM_NAVIBAR_LEAVE);
  w.SetBackgroundColor(kKeyFill);
  // Buttons are set up only if the window was made. It has full screen size although the bar needs
  // 240 by 51; Show makes the main window small instead.
  if (!CreateScreenWindow(w, parent, 0, 0, 800, 480, 4096)) return;
  w.SetButtonCount(4);
  for (int i = 0; i < 4; ++i) {
    const BarButton& r = kBarButtons[i];
    CUL2DButton& b = w.m_buttons[i];
    b.SetRect(r.x, 0, 60, 51);
    b.SetTouchPos(r.x, 0);
    b.SetTouchSize(60, 51);
    b.SetImageSetCount(1);
    b.SetImageSet(0, r.normal, r.pressed, r.selected);
    b.SetDisabledImage(r.normal);
    b.SetKeyColor(SKIN_KEY_COLOUR);
    b.SetTransparent(1);
    b.SetVisible(1);
  }
}

void NaviBarController::StartHideTimer() { Arm(TID_NAVIBAR_RESET, 1000); }

// A bar that is already up is left alone, so its 5-second timer does not start over. The main
// window shrinks to 245 by 55, just larger than the buttons.
void NaviBarController::Show() {
  if (m_nState == 4) return;
  if (CWnd* main = AfxGetMainWnd()) ::MoveWindow(main->m_hWnd, 0, 0, 245, 55, TRUE);
  m_nState = 4;
  Arm(TID_NAVO_FOREGROUND, 5000);
}

void NaviBarController::OnMessage(UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_NAVIBAR_BUTTON_UP) {
    OnButton(UINT(wParam));
  } else if (message == WM_NAVIBAR_LEAVE && g_NaviBarWnd.m_hWnd) {
    ::InvalidateRect(g_NaviBarWnd.m_hWnd, nullptr, TRUE);
    ::UpdateWindow(g_NaviBarWnd.m_hWnd);
  }
}

void NaviBarController::OnButton(UINT button) {
  // The choice has been made, so the timer armed by Show must not bring navigation forward in the
  // middle of the change.
  Stop(TID_NAVO_FOREGROUND);
  // x = 800 is just beyond the right edge, so the small bar is out of sight. The cover then fills
  // the screen for a second while the chosen scenario sets up its screen.
  if (CWnd* main = AfxGetMainWnd()) ::MoveWindow(main->m_hWnd, 800, 0, 245, 55, TRUE);
  g_ChromakeyView.SetWindowPos(0, 0, 800, 480);
  g_ChromakeyView.FillColor(kKeyFill);
  Arm(TID_HIDE_CHROMAKEYVIEW, 1000);
  switch (button) {
    case 0: Run(SCENARIO_MAINMENU); break;
    case 1:
      // The warning is shown only when DMB has yet to be started; if it is already active, the
      // small layout opens without asking. Movie follows the same rule.
      if (g_GeneralConfigData.IsWarningOn() == 1 && g_DMBController.m_nState == 0)
        Run(SCENARIO_POPUP, kPopupDmbPipWarning);
      else
        Run(SCENARIO_DMB_PIP);
      break;
    case 2: Run(SCENARIO_MUSIC_PIP); break;
    case 3:
      if (g_GeneralConfigData.IsWarningOn() == 1 && g_MovieController.m_nState == 0)
        Run(SCENARIO_POPUP, kPopupMoviePipWarning);
      else
        Run(SCENARIO_MOVIE_PIP);
      break;
    default: break;
  }
}

void NaviBarController::PlayClick() { g_ClickSound.Play(); }
