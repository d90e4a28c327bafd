// The drive-recorder hand-off: the recorder heard only from the process the
// shell started (or found running), and commanded only through its own window.
#include "shell/drive_recorder.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "kernel/debug.h"
#include "kernel/files.h"
#include "kernel/process.h"
#include "kernel/text.h"
#include "mfc/app.h"
#include "shell/click_sound.h"
#include "shell/main_frame.h"
#include "shell/messages.h"
#include "shell/peer_calls.h"
#include "shell/rear_camera.h"
#include "shell/remote_keys.h"
#include "shell/records.h"
#include "shell/storage.h"
#include "tdmb/playctl.h"
#include "tdmb/tdmb_base.h"

#include "module_common.h"

using namespace omnideck::modules;

VOYRAController g_VOYRAController;

namespace {
StandardMessageSet s_voyraMessages;
platform::mfc::StartupRegistration s_voyra(kRowVoyra, "drive-recorder hand-off", [] { s_voyraMessages.Register(); });


// OnTimer accepts 5150 to 5162 as a range and names 5189, 5190 and 5209 one by one; a new id
// outside these must be added to its test.
constexpr UINT TID_VOYRA_VOLUME_UP = 5150, TID_VOYRA_VOLUME_DOWN = 5151, TID_VOYRA_PREVIOUS = 5152,
               TID_VOYRA_NEXT = 5153, TID_VOYRA_NAVI = 5155, TID_VOYRA_MAINMENU = 5156, TID_VOYRA_DMB = 5157,
               TID_VOYRA_MUSIC = 5158, TID_VOYRA_MOVIE = 5159, TID_VOYRA_AVIN = 5161, TID_VOYRA_SHOW = 5189,
               TID_VOYRA_RECT_WATCH = 5190, TID_VOYRA_VIDEO = 5209;

// A name taken from the card's configuration: a plain file name of the recorder's
// folder, nothing that leaves it or names a device.
bool IsPlainFileName(const std::string& name) {
  // Two dots are refused anywhere in the name, so "a..b" fails as well as "..".
  if (name.empty() || name == "." || name.find("..") != std::string::npos) return false;
  // The unsigned type matters: bytes from 0x80 up, used by non-ASCII names, would be negative in a
  // signed char and fail the control-character test.
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F || c == '\\' || c == '/' || c == ':') return false;
  return true;
}

// The file named by the first line of "voyra.cfg" copied into "\TEMP".
void CopyConfiguredFile() {
  if (!PathExists(u"\\SDMMC DISK\\Voyra\\voyra.cfg")) return;
  FILE* f = std::fopen("\\SDMMC DISK\\Voyra\\voyra.cfg", "r");
  if (!f) return;
  // fgets stores at most 259 characters and the terminator; a longer first line is cut there.
  char line[260] = {};
  bool got = std::fgets(line, sizeof line, f) != nullptr;
  std::fclose(f);
  if (!got) return;
  // Cuts at the first CR or LF, and does nothing harmful if there is none. A blank first line
  // becomes an empty name, which is refused below.
  line[std::strcspn(line, "\r\n")] = 0;
  std::string name(line);
  if (!IsPlainFileName(name)) {
    platform::DebugPrintf("voyra.cfg: \"%s\" is not a plain file name; nothing copied\r\n", line);
    return;
  }
  // The file is read as bytes in the system's ANSI code page, while CopyFileW needs UTF-16.
  std::u16string wide = platform::AcpToWide(name);
  std::u16string from = u"\\SDMMC DISK\\Voyra\\" + wide;
  std::u16string to = u"\\TEMP\\" + wide;
  CopyFileW(from.c_str(), to.c_str(), FALSE);  // a failed copy does not stop the start
}

// Starts the program; the process is kept among peers when given.
BOOL StartProgram(const WCHAR* path, PeerProcesses* peers) {
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write into its command line, so it gets a writable buffer and not a
  // literal.
  WCHAR cmd[1] = {0};
  if (!CreateProcessW(path, cmd, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi)) return FALSE;
  CloseHandle(pi.hThread);
  // With peers given, the open process handle is left to them; otherwise it is closed here, which
  // does not end the program.
  if (peers)
    peers->Add(pi.hProcess, pi.dwProcessId);
  else
    CloseHandle(pi.hProcess);
  return TRUE;
}
}  // namespace

// Looks only among the known peer processes, so a foreign window titled "VOYRA" is not found.
// Callers must expect null when no recorder window is up.
HWND VOYRAController::FindRecorderWindow() { return m_peers.FindTitled(u"VOYRA"); }

// Nothing is handled while the recorder is switched off in the settings or an alert pane is in
// front, card messages included. Recorder messages also need a known sender, and m_nType picks the
// handler; the card messages have no sender check.
void VOYRAController::OnMessage(UINT message, WPARAM wParam, LPARAM) {
  if (!g_GeneralConfigData.IsVoyraOn() || AlertPaneInFront()) return;
  const bool recorderMessage = message == WM_START_VOYRA_WINDOW || message == WM_HIDE_VOYRA_WINDOW ||
                               message == WM_DIC_KEY_PRESSED || message == WM_VOYRA_VIDEO_REQUEST;
  // Only the recorder we know may hand the screen over or press its keys.
  if (recorderMessage && m_peers.Has(GetMessageSenderProcessId())) {
    if (m_nType == 1)
      OnMessageB(message, wParam);
    else
      OnMessageAC(message, wParam);
  }
  if (message == WM_SD_INSERTED) {
    // The type is settled before StartVoyra, which already depends on it.
    m_nType = IsVoyraTypeB() ? 1 : 0;
    if (g_GeneralConfigData.IsVoyraOn()) StartVoyra(0, 0);
  } else if (message == WM_SD_REMOVED) {
    CloseVoyra();
  }
}

// Shared by both types on the recorder's show message. AC passes TRUE for repaintOnZero, so a
// wParam of 0 repaints the map; B never does so here.
void VOYRAController::OnShown(BOOL repaintOnZero, WPARAM wParam) {
  m_bShown = 1;
  // This rectangle is the base that the watch timer compares with later.
  if (HWND recorder = FindRecorderWindow()) ::GetWindowRect(recorder, &m_rcVoyra);
  // The first tick comes after a second; OnTimer then shortens the interval to 100 ms.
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
      // The watch ends with the window, and the pending mark lets the next OnShown arm it again.
      Stop(TID_VOYRA_RECT_WATCH);
      m_bWatchPending = 1;
      m_bShown = 0;
      bool anyOff = false;
      // One permission of 0 is enough to send command 12 with 0 again, as SetPermission does when
      // not all are 1.
      for (BYTE p : m_bPermission) anyOff = anyOff || p == 0;
      if (anyOff)
        if (HWND recorder = FindRecorderWindow()) ::PostMessageW(recorder, WM_VOYRA_COMMAND, 12, 0);
      Sleep(50);
      g_NavoController.UpdateMapScreen();
      // 300000 ms is five minutes, counted from the moment the recorder hides.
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
      // Without this a pending video timer could still send status 1 after the recorder has
      // hidden.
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
      if (wParam == 2) {
        // A video request (2) starts a fresh one-second wait, after which OnTimer sends status 1
        // if the rear camera is off. With the camera on, status 0 goes out at once.
        Stop(TID_VOYRA_VIDEO);
        Arm(TID_VOYRA_VIDEO, 1000);
        HWND recorder = FindRecorderWindow();
        if (g_RearCamEventHandler.m_bCameraOn && recorder) {
          platform::DebugPrintf("SEND WM_VOYRA_VIDEO_STATUS 1 0!!\r\n");
          ::SendNotifyMessageW(recorder, WM_VOYRA_VIDEO_STATUS, 0, 0);
        }
        g_CDControlManager.SetVideoInput(1);
      } else if (wParam == 0) {
        // Request 0 undoes this: the wait is cancelled so status 1 cannot follow, the recorder
        // counts as hidden, and video input returns to 0.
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

// Ends in one of three ways: a recorder already running is told to show, a missing program gives
// at most a popup, or the program is started and kept among the peers.
void VOYRAController::StartVoyra(BYTE armShowTimer, BYTE showPopups) {
  if (m_nType == 1 && Frame()) ::SetWindowTextW(Frame(), u"TrkProcMgr");
  // This search covers windows of any process, unlike FindRecorderWindow, because a recorder may
  // be running that is not yet a peer. The selector window also counts as running, so no second
  // copy is started.
  HWND titled = ::FindWindowW(nullptr, u"VOYRA");
  if (titled || ::FindWindowW(nullptr, u"DP_VOYRA_SELECTOR")) {
    platform::DebugPrintf("Voyra exist....\r\n");
    // A recorder already running is the one we speak with from now on.
    if (titled && m_peers.IsEmpty()) {
      DWORD owner = 0;
      ::GetWindowThreadProcessId(titled, &owner);
      m_peers.Adopt(owner);
    }
    if (HWND recorder = FindRecorderWindow()) ::PostMessageW(recorder, WM_VOYRA_COMMAND, 11, 1);
    return;
  }
  if (!PathExists(u"\\SDMMC DISK\\Voyra\\voyra.exe")) {
    // Card insertion passes 0 and stays silent. Otherwise the popup tells a missing program from a
    // missing card.
    if (showPopups == 1)
      Run(SCENARIO_POPUP, PathExists(u"\\SDMMC DISK") ? kPopupVoyraNotFound : kPopupVoyraNoSdcard);
    return;
  }
  // Copied before the launch so that the file is already in "\TEMP" when the recorder starts.
  CopyConfiguredFile();
  if (!StartProgram(u"\\SDMMC DISK\\Voyra\\voyra.exe", &m_peers)) return;
  // After 500 ms OnTimer calls SendShowState(0), which posts command 11 with 0.
  if (armShowTimer == 1) Arm(TID_VOYRA_SHOW, 500);
}

void VOYRAController::StartVoyraSetup() {
  if (!PathExists(u"\\SDMMC DISK\\Voyra\\voyrasetup.exe")) {
    Run(SCENARIO_POPUP, kPopupVoyraSetupNotFound);
    return;
  }
  // Passing no peers closes the handle and keeps the setup program out of the processes whose
  // messages OnMessage accepts.
  if (StartProgram(u"\\SDMMC DISK\\Voyra\\voyrasetup.exe", nullptr)) Sleep(50);
}

void VOYRAController::CloseVoyra() {
  m_bShown = 0;
  if (HWND recorder = FindRecorderWindow()) {
    // The process to end is found through its window, so the id is right for an adopted recorder
    // as well as for one started here.
    DWORD owner = 0;
    ::GetWindowThreadProcessId(recorder, &owner);
    m_peers.End(owner);
  }
}

void VOYRAController::Leave() {
  HWND recorder = FindRecorderWindow();
  // Does nothing unless the recorder is on screen. m_bShown is not cleared here; that is left to
  // the hide message or CloseVoyra.
  if (!recorder || !m_bShown) return;
  if (m_nType == 1) {
    ::SendNotifyMessageW(recorder, WM_VOYRA_VIDEO_STATUS, 0, 0);
    // SendNotifyMessageW does not wait for a window of another process, so the pause gives the
    // recorder time to act on status 0 before the video is handed over.
    Sleep(300);
    g_CDControlManager.VideoHandoff();
  }
  ::PostMessageW(recorder, WM_VOYRA_COMMAND, 10, 0);
}

// Flags count from 1 while the array counts from 0: flag 3 sets entry 2. The recorder hears only
// the combined result, so {1,1,0,1,1} sends 0 and five ones send 1. The value is stored even when
// no recorder window exists.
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
  g_NavoController.UpdateMapScreen();
}

// Keys that change mode, track or volume only arm a 100 ms timer, so their work runs later from
// OnTimer and not inside the recorder's message. Screen, reset, sound and mute keys act at once.
// All are ignored while input is disabled.
void VOYRAController::OnDicKey(WPARAM wParam) {
  const DWORD key = DWORD(wParam);
  platform::DebugPrintf("[VOYRA - %s] wParam - %d \r\n", "VOYRAController::OnDicKey", int(key));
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
      // The choice is always remembered, but the output is switched, with a click, only if the
      // configured sound output is 3. Otherwise SetSoundOutput can use it later.
      g_nAutoSoundSelector = 1;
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
    // The click starts before muting, and in the next case after unmuting, so that it is not
    // started at volume 0.
    case 141: click(); SetMute(1); break;
    case 142: SetMute(0); click(); break;
    case 143: click(); g_RemoteKeyController.ToggleMute(); break;
    // These keys give the click and nothing else.
    case 512: case 513: case 514: case 515: click(); break;
    default: break;
  }
}

void VOYRAController::OnTimer(UINT_PTR id) {
  if (id < TID_VOYRA_VOLUME_UP || (id > 5162 && id != TID_VOYRA_SHOW && id != TID_VOYRA_RECT_WATCH &&
                                   id != TID_VOYRA_VIDEO))
    return;
  // The timers are single-shot and stopped before their work, except the rectangle watch, which
  // must keep ticking.
  if (id != TID_VOYRA_RECT_WATCH) Stop(UINT(id));
  const UINT mode = Mode();
  switch (id) {
    case TID_VOYRA_VOLUME_UP: g_RemoteKeyController.VolumeUp(); break;
    case TID_VOYRA_VOLUME_DOWN: g_RemoteKeyController.VolumeDown(); break;
    case TID_VOYRA_PREVIOUS:
      // Previous and next follow the current mode: 16 goes to music, 8 to the movie, 4 to the DMB
      // channel. Other modes ignore them.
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
    // Music, movie and AV input are not started during a channel scan; the key is then dropped,
    // not postponed.
    case TID_VOYRA_MUSIC: if (!g_DTDMBPlayCtl.IsScanning()) Run(SCENARIO_MUSIC); break;
    case TID_VOYRA_MOVIE: if (!g_DTDMBPlayCtl.IsScanning()) StartMovieChecked(); break;
    case TID_VOYRA_AVIN: if (!g_DTDMBPlayCtl.IsScanning()) Run(SCENARIO_AVIN); break;
    case TID_VOYRA_SHOW: SendShowState(0); break;
    case TID_VOYRA_RECT_WATCH: {
      // Only the first tick after a show gets here: it changes the one-second wait into 100 ms
      // ticks and clears the mark so that later ticks do not arm again.
      if (m_bWatchPending) {
        Arm(TID_VOYRA_RECT_WATCH, 100);
        m_bWatchPending = 0;
      }
      RECT now{};
      HWND recorder = FindRecorderWindow();
      if (recorder && ::GetWindowRect(recorder, &now) &&
          (now.left != m_rcVoyra.left || now.top != m_rcVoyra.top || now.right != m_rcVoyra.right ||
           now.bottom != m_rcVoyra.bottom)) {
        // Storing the new rectangle limits the map repaint to one for each move or size change,
        // not one for each tick.
        m_rcVoyra = now;
        g_NavoController.UpdateMapScreen();
      }
      break;
    }
    case TID_VOYRA_VIDEO:
      // The camera is checked again here because it may have come on during the one-second wait.
      if (!g_RearCamEventHandler.m_bCameraOn)
        if (HWND recorder = FindRecorderWindow()) ::SendNotifyMessageW(recorder, WM_VOYRA_VIDEO_STATUS, 1, 0);
      break;
    default:
      break;
  }
}

// Only 1 mutes; other values unmute. Muting applies level 0, while unmuting takes the level from
// the configuration, so the volume from before comes back.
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

