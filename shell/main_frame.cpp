/*
 * Builds the shell's main window at start-up and then routes its messages and timers to the global
 * controllers. OnCreate loads the records and the skin, makes the players and the hidden screens,
 * and posts the boot scenario, which runs once the message loop turns. WindowProc offers a message
 * to a fixed table of handlers before the MFC message map sees it, and the map leads WM_TIMER to
 * OnTimer, which serves the frame's own timers and then a second table. A worker thread watches
 * the storage roots and only broadcasts a registered message; OnDeviceBroadcast compares the roots
 * with g_StorageStatus and posts the changes. The registered message numbers must be fetched
 * before the frame receives messages.
 */
#include "shell/main_frame.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "board/halport.h"
#include "com/com.h"
#include "dshow/dshow.h"
#include "framework/skin.h"
#include "gdi/text.h"
#include "kernel/clock.h"
#include "kernel/debug.h"
#include "kernel/files.h"
#include "kernel/sync.h"
#include "kernel/threads.h"
#include "mfc/app.h"
#include "photo/photo.h"
#include "photo/screen_saver.h"
#include "playback/camera.h"
#include "playback/movie.h"
#include "playback/music.h"
#include "screens/avin.h"
#include "screens/avout.h"
#include "screens/main_menu.h"
#include "screens/popups.h"
#include "screens/rearguide.h"
#include "screens/settings.h"
#include "shell/chromakey.h"
#include "shell/click_sound.h"
#include "shell/device_control.h"
#include "shell/drive_recorder.h"
#include "shell/general_config.h"
#include "shell/messages.h"
#include "shell/navigation.h"
#include "shell/navigation_bar.h"
#include "shell/rear_camera.h"
#include "shell/records.h"
#include "shell/remote_keys.h"
#include "shell/scenario.h"
#include "shell/shell_manager.h"
#include "shell/storage.h"
#include "tdmb/dmb.h"
#include "tdmb/playctl.h"
#include "user/messages.h"
#include "user/timers.h"
#include "user/windows.h"

// Follows the fix flag of the speed reports, so that OnSpeedReport logs a change of the fix once
// and not every report.
BYTE g_bGpsValid = 0;
// Stays 1 from start-up until TID_CAMEVENT_GUARD fires, 3000 ms after the end of OnCreate.
BYTE g_bIgnoreCamEvents = 1;

namespace {

StandardMessageSet s_messages;
UINT s_testingGpsSpeed = 0;
UINT s_deviceBroadcast = 0;
UINT s_satlink = 0;
UINT s_qvxTdmb = 0;  // the map's copy of "QVX_TDMB_MSG"

// Fetches the numbers into variables because ON_REGISTERED_MESSAGE in the map below takes a UINT
// variable, not a constant. RegisterWindowMessageW gives the same number for the same text in
// every program, which lets other programs address the frame by name.
void ConstructMainFrame() {
  s_messages.Register();
  s_qvxTdmb = s_messages.qvxTdmb;
  s_testingGpsSpeed = RegisterWindowMessageW(u"TESTING_GPS_SPEED");
  s_deviceBroadcast = RegisterWindowMessageW(u"DEVICE_BROADCAST");
  s_satlink = RegisterWindowMessageW(u"Satlink");
  g_bGpsValid = 0;
  g_bIgnoreCamEvents = 1;
}
platform::mfc::StartupRegistration s_row(kRowMainFrame, "main frame", &ConstructMainFrame);

// BroadcastDeviceChange sends this code in wParam and OnDeviceBroadcast ignores any other, so both
// ends must change together.
constexpr WPARAM kDeviceBroadcastCode = 9033;

// The folder watch's handles: made before the worker starts, then only the worker's.
HANDLE s_hChange = INVALID_HANDLE_VALUE;
// Manual-reset, so once set it stays signalled and the worker sees it in whichever wait it reaches
// next.
HANDLE s_hStopEvent = nullptr;
std::u16string s_watchedFolder = u"\\";

omnideck::FanOutTrace s_trace = nullptr;

// _Exit runs no destructors and no atexit handlers, so threads still at work do not lose the
// global objects under them; it need not flush streams either, hence the fflush first.
[[noreturn]] void EndProgram(UINT code) {
  std::fflush(nullptr);
  std::_Exit(int(code));
}
// When set, WindowProc calls this on WM_DESTROY and returns, instead of ending the whole process.
omnideck::UiThreadEnd s_uiThreadEnd = nullptr;

// The controllers need no common base class: each row holds a plain function pointer made from a
// lambda without captures. The name serves only the trace.
struct MessageHandler {
  const char* name;
  void (*call)(UINT, WPARAM, LPARAM);
};

// The object must be a global, since the lambda captures nothing. A handler with another method
// name, such as OnCamInEvent, is written out by hand in the table.
#define MESSAGE_HANDLER(name, object)                                                  \
  MessageHandler {                                                                     \
    name, [](UINT m, WPARAM w, LPARAM l) { object.OnMessage(m, w, l); }                \
  }

// The fan-out order; the remote keys' place is kept apart (it sees only its own number).
constexpr int kRemoteKeyPlace = 13;
// Handlers return nothing, so none can stop a message from reaching the later ones. Inserting a
// row before the remote keys means raising kRemoteKeyPlace as well, and a change of size also
// means changing the loop bound in WindowProc.
const MessageHandler kMessageHandlers[20] = {
    MESSAGE_HANDLER("CDTDMBPlayCtl::OnMessage", g_DTDMBPlayCtl),
    MESSAGE_HANDLER("MovieController::OnMessage", g_MovieController),
    MESSAGE_HANDLER("PhotoController::OnMessage", g_PhotoController),
    MESSAGE_HANDLER("CCommandRelay::OnMessage", g_CommandRelay),
    MESSAGE_HANDLER("SettingController::OnMessage", g_SettingController),
    {"RearCamEventHandler::OnCamInEvent",
     [](UINT m, WPARAM w, LPARAM l) { g_RearCamEventHandler.OnCamInEvent(m, w, l); }},
    MESSAGE_HANDLER("MusicController::OnMessage", g_MusicController),
    MESSAGE_HANDLER("MainMenuController::OnMessage", g_MainMenuController),
    MESSAGE_HANDLER("PopupController::OnMessage", g_PopupController),
    MESSAGE_HANDLER("TextPopupController::OnMessage", g_TextPopupController),
    MESSAGE_HANDLER("AVOutController::OnMessage", g_AVOutController),
    MESSAGE_HANDLER("NoticeView::OnMessage", g_NoticeView),
    MESSAGE_HANDLER("FBTView::OnMessage", g_FBTView),
    MESSAGE_HANDLER("RemoteKeyController::OnMessage", g_RemoteKeyController),
    MESSAGE_HANDLER("DMBController::OnMessage", g_DMBController),
    MESSAGE_HANDLER("NavoController::OnMessage", g_NavoController),
    MESSAGE_HANDLER("AvinController::OnMessage", g_AvinController),
    MESSAGE_HANDLER("ScreenSaverController::OnMessage", g_ScreenSaverController),
    MESSAGE_HANDLER("NaviBarController::OnMessage", g_NaviBarController),
    MESSAGE_HANDLER("VOYRAController::OnMessage", g_VOYRAController),
};

struct TimerHandler {
  const char* name;
  void (*call)(UINT_PTR);
};
#define TIMER_HANDLER(name, object) \
  TimerHandler { name, [](UINT_PTR id) { object.OnTimer(id); } }

// Each row is called for every timer id, including the frame's own, so the ids must be unique
// across all controllers and each OnTimer must ignore ids that are not its own.
const TimerHandler kTimerHandlers[13] = {
    TIMER_HANDLER("MainMenuController::OnTimer", g_MainMenuController),
    TIMER_HANDLER("PhotoController::OnTimer", g_PhotoController),
    TIMER_HANDLER("MovieController::OnTimer", g_MovieController),
    TIMER_HANDLER("MusicController::OnTimer", g_MusicController),
    TIMER_HANDLER("AvinController::OnTimer", g_AvinController),
    TIMER_HANDLER("SettingController::OnTimer", g_SettingController),
    TIMER_HANDLER("RemoteKeyController::OnTimer", g_RemoteKeyController),
    TIMER_HANDLER("PopupController::OnTimer", g_PopupController),
    TIMER_HANDLER("DMBController::OnTimer", g_DMBController),
    TIMER_HANDLER("ScenarioController::OnTimer", g_ScenarioController),
    TIMER_HANDLER("VOYRAController::OnTimer", g_VOYRAController),
    TIMER_HANDLER("NavoController::OnTimer", g_NavoController),
    TIMER_HANDLER("TextPopupController::OnTimer", g_TextPopupController),
};

// Except for the clock, the timers listed here are one-shot: OnTimer kills them when they fire. A
// timer missing from the list keeps repeating until its own handler kills it.
bool IsOwnTimer(UINT_PTR id) {
  switch (id) {
    case TID_AVIN_START:
    case TID_NAVO_FOREGROUND:
    case TID_NAVIBAR_RESET:
    case TID_CLOCK:
    case TID_IDLE_SCREENSAVER:
    case TID_CAMEVENT_GUARD:
    case TID_GPS_SPEED_TIMEOUT:
      return true;
    default:
      return false;
  }
}

// Presence of the four storage roots, one bit each.
unsigned StoragePresence() {
  // Bit 0 is the card and bits 1 to 3 are the USB ports: the card with port 2 gives 1 | 4 = 5. The
  // polling loop needs just one comparison to notice any change.
  unsigned bits = g_CDControlManager.IsSDCardPresent() ? 1u : 0u;
  for (int port = 1; port <= 3; ++port)
    if (g_CDControlManager.IsUsbPortPresent(port)) bits |= 1u << port;
  return bits;
}

void BroadcastDeviceChange() {
  // Called on the worker thread, this does not wait for the windows that receive it, so a busy UI
  // thread cannot hold up the watch. The frame handles the message on its own thread, which keeps
  // the worker away from g_StorageStatus.
  SendNotifyMessageW(HWND_BROADCAST, s_deviceBroadcast, kDeviceBroadcastCode, 0);
}

// A step of the frame's creation done, for the start-up benchmark's trace.
void Step(const char* name) { platform::clock::MarkPhase(name); }

// A program's start holds its thread until the program's exec, some milliseconds,
// and no later step needs the program: it starts on a thread of its own, which
// the frame's creation waits for at its end (or here, without a thread).
HANDLE StartBeside(LPTHREAD_START_ROUTINE start) {
  // A null result means the start has already run on this thread; Join accepts that null, so
  // callers need not tell the two cases apart.
  HANDLE thread = CreateThread(nullptr, 0, start, nullptr, 0, nullptr);
  if (!thread) start(nullptr);
  return thread;
}

void Join(HANDLE& thread) {
  if (!thread) return;
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  thread = nullptr;
}

}  // namespace

namespace omnideck {
UINT TestingGpsSpeedMessage() { return s_testingGpsSpeed; }
UINT DeviceBroadcastMessage() { return s_deviceBroadcast; }
UINT SatlinkMessage() { return s_satlink; }
void SetFanOutTrace(FanOutTrace trace) { s_trace = trace; }
void SetUiThreadEnd(UiThreadEnd end) { s_uiThreadEnd = end; }
// Null brings back the root. OnCreate reads the folder once when it opens the watch, so a later
// call has no effect on a running worker.
void SetWatchedFolder(const WCHAR* folder) { s_watchedFolder = folder ? folder : u"\\"; }
// Sets the event, waits for the worker to leave and only then closes the event, because the worker
// may still be waiting on it. A second call finds null and does nothing. The thread handle stays
// the caller's to close.
void StopFolderWatch(HANDLE thread) {
  if (!s_hStopEvent) return;
  SetEvent(s_hStopEvent);
  if (thread) WaitForSingleObject(thread, INFINITE);
  CloseHandle(s_hStopEvent);
  s_hStopEvent = nullptr;
}
}  // namespace omnideck

IMPLEMENT_DYNAMIC(CMainFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
ON_WM_CREATE()
ON_WM_SETFOCUS()
ON_WM_TIMER()
ON_WM_PAINT()
ON_WM_COPYDATA()
ON_WM_ACTIVATE()
ON_REGISTERED_MESSAGE(s_deviceBroadcast, OnDeviceBroadcast)
ON_REGISTERED_MESSAGE(s_qvxTdmb, OnQvxTdmbMsg)
END_MESSAGE_MAP()

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs) {
  if (!CFrameWnd::PreCreateWindow(cs)) return FALSE;
  // A class registered with style 0 and no other arguments has no background brush, so Windows
  // does not erase the window before it is painted.
  cs.lpszClass = AfxRegisterWndClass(0);
  return TRUE;
}

// The order matters: records before what reads them, each screen's Init before its HideView, and
// the boot scenario after the screens it will show. Returning -1 makes the window's creation fail.
int CMainFrame::OnCreate(LPCREATESTRUCT lpCreateStruct) {
  if (CFrameWnd::OnCreate(lpCreateStruct) == -1) return -1;
  Step("1 base creation");
  SetWindowText(u"TrkProcMgr");
  Step("2 window text");
  // A missing theme record is written first, so the load below finds a file even on a first start;
  // the skin images then depend on the theme it holds.
  if (GetFileAttributesW(u"\\DataStorage\\MainThemeConfig.cfg") == INVALID_FILE_ATTRIBUTES)
    g_ShellManager.SaveMainThemeConfig();
  Step("3 theme record made");
  if (GetFileAttributesW(u"\\DataStorage\\EnableLog") != INVALID_FILE_ATTRIBUTES) g_ShellManager.m_bEnableLog = 1;
  Step("4 log flag");
  g_ShellManager.LoadMainThemeConfig();
  Step("5 theme record read");
  HANDLE satlinkStart = StartBeside([](LPVOID) -> DWORD {
    g_ShellManager.StartSatlink();
    return 0;
  });
  Step("6 Satlink started");
  AddFontResourceW(u"\\ResidentFlash\\System\\VNR.ttf");
  Step("7 font added");
  g_Skin.LoadImages(int(g_MainThemeConfig.GetTheme()));
  Step("8 skin images");
  g_ShellManager.LoadAllConfigs();
  Step("9 record files");
  g_ShellManager.FindMainFrameWindow();
  Step("10 frame window found");
  HANDLE alertPaneStart = StartBeside([](LPVOID) -> DWORD {
    g_ShellManager.StartAlertPane();
    return 0;
  });
  Step("11 AlertPane started");
  g_ShellManager.FindAlertPaneWindow();
  Step("12 AlertPane window looked up");
  g_CDControlManager.SetBootingDone();
  Step("13 booting done told");
  g_ChromakeyView.Create();
  Step("14 chroma-key window");
  g_MoviePlayCtl.Create(m_hWnd, 8192);
  g_MusicPlayCtl.Create(m_hWnd, 16384);
  g_AviPlayCtl.Create(m_hWnd, 32768);
  Step("15 player windows");
  g_DTDMBPlayCtl.InitTDMB(6, 1, 1, g_ShellManager.m_hwndFrame, 0);
  Step("16 T-DMB back end");
  g_DTDMBPlayCtl.SetOnlyTpegMode(1);
  Step("17 TPEG-only mode");

  // Watches folder names directly in the watched folder, without its subfolders; a storage volume
  // that comes or goes shows up as such a name. Both handles must exist before CreateThread, since
  // the worker copies them as its first act.
  s_hChange = FindFirstChangeNotificationW(s_watchedFolder.c_str(), FALSE, FILE_NOTIFY_CHANGE_DIR_NAME);
  s_hStopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  m_hFolderWatchThread = CreateThread(nullptr, 0, &CMainFrame::FolderWatchThread, nullptr, 0, nullptr);
  Step("18 folder watch");
  // Called directly to take in what is already plugged in, as the worker reports only later
  // changes. It must precede the direct writes to g_StorageStatus below: with the card already
  // marked present there, no difference would be seen and WM_SD_INSERTED not posted.
  OnDeviceBroadcast(kDeviceBroadcastCode, 0);
  Step("19 storage state");

  if (g_GeneralConfigData.IsVoyraOn()) {
    // The type is set before StartVoyra so that it is in place when the start runs.
    g_VOYRAController.m_nType = IsVoyraTypeB() ? 1 : 0;
    g_VOYRAController.StartVoyra(0, 0);
  }
  Step("20 drive recorder");

  g_StorageStatus.m_bSDPresent = g_CDControlManager.IsSDCardPresent() ? 1 : 0;
  if (g_StorageStatus.m_bSDPresent) g_StorageStatus.m_bSDWriteProtected = g_CDControlManager.IsSDWriteProtected() ? 1 : 0;
  g_StorageStatus.SetUSBStatus(1, g_CDControlManager.IsUsbPortPresent(1) ? 1 : 0);
  Step("21 storage status");

  SetTimer(TID_CLOCK, 1000);
  Step("22 clock timer");
  g_ShellManager.SetKeyColorMode(1);
  Step("23 key colour");

  // HideView looks a screen up by its child id, so each call must follow the Init that creates
  // that child. All screens start hidden; the boot scenario decides which one appears first.
  g_MainMenuView.Init(m_hWnd);
  g_ShellManager.HideView(1);
  g_SettingView.Init(m_hWnd);
  g_ShellManager.HideView(2);
  g_DMBView.Init(m_hWnd);
  g_ShellManager.HideView(4);
  g_MovieView.Init(m_hWnd);
  g_ShellManager.HideView(8);
  g_MusicView.Init(m_hWnd);
  g_ShellManager.HideView(16);
  g_PhotoView.Init(m_hWnd);
  g_ShellManager.HideView(32);
  g_PopupView.Init(m_hWnd);
  g_ShellManager.HideView(256);
  g_ScreenSaverView.Init(m_hWnd);
  g_ShellManager.HideView(128);
  g_AvinView.Init(m_hWnd);
  g_ShellManager.HideView(64);
  g_RearguideView.Init(m_hWnd);
  g_ShellManager.HideView(1024);
  g_NaviBar.Init(m_hWnd);
  g_ShellManager.HideView(4096);
  g_AVOutController.Init(m_hWnd);
  g_ShellManager.HideView(32770);
  g_NoticeView.Init(m_hWnd);
  g_ShellManager.HideView(32771);
  g_FBTView.Init(m_hWnd);
  g_ShellManager.HideView(32772);
  Step("24 screens");

  if (g_GeneralConfigData.IsParkingLineOn()) {
    // The file exists exactly while the setting is on. CREATE_NEW fails when it is already there,
    // which leaves its contents untouched and gives no handle to close.
    HANDLE made = CreateFileW(u"\\DataStorage\\parking.dat", GENERIC_READ, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (made != INVALID_HANDLE_VALUE) CloseHandle(made);
  } else if (GetFileAttributesW(u"\\DataStorage\\parking.dat") != INVALID_FILE_ATTRIBUTES) {
    DeleteFileW(u"\\DataStorage\\parking.dat");
  }
  Step("25 guide-line picture");

  // A boot into a player loads GStreamer beside the rest of the start-up; any
  // other leaves it to the music player's warm-up, after the first screen is shown.
  switch (g_GeneralConfigData.GetBootMode()) {
    case 4:
      platform::dshow::StartGstreamer();
      g_GeneralConfigData.SetCurrentMode(1);
      g_ScenarioController.RunScenario(SCENARIO_DMB, 0);
      break;
    case 16:
      platform::dshow::StartGstreamer();
      g_GeneralConfigData.SetCurrentMode(1);
      g_ScenarioController.RunScenario(SCENARIO_MUSIC, 0);
      break;
    case 512:
      g_GeneralConfigData.SetCurrentMode(1);
      g_ScenarioController.RunScenario(SCENARIO_NAVO, 0);
      break;
    default:
      g_GeneralConfigData.SetCurrentMode(0);
      g_ScenarioController.RunScenario(SCENARIO_MAINMENU, 0);
      break;
  }
  Step("26 boot scenario posted");
  g_ShellManager.WriteEventLog(0);
  // Event 10 is also what OnSpeedReport writes when the fix is lost; the log thus begins in the
  // state g_bGpsValid starts with.
  g_ShellManager.WriteEventLog(10);
  Step("27 event log");
  SetTimer(TID_CAMEVENT_GUARD, 3000);
  // Both helper threads end before OnCreate returns, so none of them is still using g_ShellManager
  // when the first messages are handled.
  Join(satlinkStart);
  Join(alertPaneStart);
  Step("28 camera guard");
  return 0;
}

// Sees a message ahead of the message map, in this order: end of program, click sound, speed
// reports, the handler table, the scenario controller, then the base class, which calls the map's
// functions such as OnTimer and OnDeviceBroadcast.
LRESULT CMainFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) {
    // The movie is stopped while COM is still initialised on this thread; CoUninitialize must come
    // after it.
    g_MoviePlayCtl.Stop();
    CoUninitialize();
    if (s_uiThreadEnd) {
      s_uiThreadEnd(1);
      return 0;
    }
    EndProgram(1);
  }
  // The sound messages are not used up here: they go on through the handler table as well.
  if (message == MM_WOM_OPEN) g_ClickSound.OnOpen(wParam, lParam);
  else if (message == MM_WOM_CLOSE) g_ClickSound.OnClose(wParam, lParam);
  else if (message == MM_WOM_DONE) g_ClickSound.OnDone(wParam, lParam);

  // A registered number is 0 when registration failed, and 0 is also WM_NULL; without the last
  // test such a null message would count as a speed report. Real reports skip the handler table.
  if ((message == s_satlink || message == s_testingGpsSpeed) && message != 0) {
    OnSpeedReport(wParam, lParam);
    return CFrameWnd::WindowProc(message, wParam, lParam);
  }
  // Registering the same text again just returns the same number, so this lookup is repeatable and
  // needs no stored variable.
  UINT remoteKey = RegisterWindowMessageW(u"WM_REMOKEYEVENT");
  for (int i = 0; i < 20; ++i) {
    if (i == kRemoteKeyPlace && message != remoteKey) continue;
    if (s_trace) s_trace(kMessageHandlers[i].name, message, wParam, lParam);
    kMessageHandlers[i].call(message, wParam, lParam);
  }
  if (message == WM_SCENARIO) g_ScenarioController.OnScenarioMessage(UINT(wParam), int(lParam));
  return CFrameWnd::WindowProc(message, wParam, lParam);
}

// Keeps the log flag, the fix state and the speed average up to date, then drives the speed
// volume. Reports without a fix also enter the average; the fix flag affects only the logging.
void CMainFrame::OnSpeedReport(WPARAM kmh, LPARAM fix) {
  if (fix == 1) {
    if (g_ShellManager.m_bEnableLog == 0) {
      // Set even if the marker cannot be created, so logging works for this run. The marker
      // carries it over to later starts, where OnCreate looks for the file.
      g_ShellManager.m_bEnableLog = 1;
      HANDLE marker = CreateFileW(u"\\DataStorage\\EnableLog", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
      if (marker != INVALID_HANDLE_VALUE) CloseHandle(marker);
    }
    if (g_bGpsValid == 0) {
      g_bGpsValid = 1;
      g_ShellManager.WriteEventLog(9);
    }
  } else if (g_bGpsValid == 1) {
    g_bGpsValid = 0;
    g_ShellManager.WriteEventLog(10);
  }
  double* history = g_ShellManager.m_dSpeedHistory;
  // Runs from the oldest entry down so that no value is overwritten before it is moved: {50, 40,
  // 30, 20, 10} with a report of 60 becomes {60, 50, 40, 30, 20}, mean 40.
  for (int i = 4; i > 0; --i) history[i] = history[i - 1];
  history[0] = double(UINT(kmh));
  double sum = 0;
  for (int i = 0; i < 5; ++i) sum += history[i];
  // Divides by five even when fewer reports have come in, so the zeros count: the first report of
  // 50 after a start gives a mean of 10, and the volume rises gradually.
  g_ShellManager.m_dSpeedMean = sum / 5.0;
  if (g_GeneralConfigData.IsSpeedVolumeOn()) g_ShellManager.ApplySpeedVolume(g_ShellManager.m_dSpeedMean);
  // Setting the same id again restarts its countdown, so the timeout fires only after 3 seconds
  // without a report.
  SetTimer(TID_GPS_SPEED_TIMEOUT, 3000);
}

void CMainFrame::OnTimer(UINT_PTR id) {
  // Killed before the switch and the handlers run, so a timer that one of them starts again with
  // the same id survives.
  if (IsOwnTimer(id) && id != TID_CLOCK) KillTimer(id);
  switch (id) {
    case TID_GPS_SPEED_TIMEOUT:
      // Without reports the car counts as standing: the history is emptied and a mean of 0 lets
      // the raised volume come down.
      for (double& v : g_ShellManager.m_dSpeedHistory) v = 0.0;
      if (g_GeneralConfigData.IsSpeedVolumeOn()) g_ShellManager.ApplySpeedVolume(0.0);
      break;
    case TID_CAMEVENT_GUARD:
      g_bIgnoreCamEvents = 0;
      // A camera already on at power-on sent its event inside the guard.
      if (GetRearCamStatus()) g_RearCamEventHandler.CameraOn();
      break;
    case TID_CLOCK: {
      // Runs every second whatever the screen, so brightness that depends on the hour changes
      // without a timer of its own.
      g_SettingController.ApplyBrightness();
      CString date = g_ShellManager.GetDateText();
      CString time = g_ShellManager.GetTimeText();
      // Only the screen of the current mode gets the new time. Modes without a case here, such as
      // 64 and 512, show no clock from this timer.
      switch (g_GeneralConfigData.GetCurrentMode()) {
        case 1:
          g_MainMenuView.SetClockText();
          break;
        case 2:
          g_SettingView.SetClockText(date, time);
          g_SettingView.RedrawClock();
          break;
        case 4:
          g_DMBView.SetClockText(date, time);
          g_DMBView.Redraw();
          break;
        case 8:
          g_MovieView.SetClockText(date, time);
          if (g_MovieWnd.m_hWnd) {
            ::InvalidateRect(g_MovieWnd.m_hWnd, nullptr, TRUE);
            ::UpdateWindow(g_MovieWnd.m_hWnd);
          }
          break;
        case 16:
          g_MusicView.SetClockText(date, time);
          g_MusicView.RedrawClock();
          break;
        case 32:
          g_PhotoView.SetClockText(date, time);
          break;
        default:
          break;
      }
      break;
    }
    case TID_IDLE_SCREENSAVER:
      // The conditions are tested when the timer fires, because the screen or the setting may have
      // changed since it was started. If one fails, the saver stays away until the timer is
      // started again.
      if (g_GeneralConfigData.GetCurrentMode() == 1 && g_GeneralConfigData.m_bScreenSaver == 1 &&
          !g_VOYRAController.m_bShown)
        g_ScenarioController.RunScenario(SCENARIO_SCREENSAVER, 0);
      break;
    case TID_NAVO_FOREGROUND:
      // The mode may have changed during the delay; without the test the navigation would be
      // pulled in front of another screen.
      if (g_GeneralConfigData.GetCurrentMode() == 512)
        if (HWND navo = g_NavoController.FindNavoWindow()) ::SetForegroundWindow(navo);
      break;
    case TID_NAVIBAR_RESET:
      g_NaviBarController.m_nState = 0;
      break;
    case TID_AVIN_START:
      g_AvinWnd.SetBackgroundColor(g_ShellManager.GetKeyColor());
      g_AviPlayCtl.SetVideoRect(RECT{0, 0, 800, 480});
      g_CDControlManager.SetAVINVolume(7);
      g_CDControlManager.SetAVIN(1);
      if (g_AvinWnd.m_hWnd) ::InvalidateRect(g_AvinWnd.m_hWnd, nullptr, TRUE);
      break;
    default:
      break;
  }
  for (const TimerHandler& h : kTimerHandlers) {
    if (s_trace) s_trace(h.name, WM_TIMER, id, 0);
    h.call(id);
  }
}

BOOL CMainFrame::OnCopyData(CWnd* pWnd, COPYDATASTRUCT* pCopyDataStruct) {
  return CFrameWnd::OnCopyData(pWnd, pCopyDataStruct);
}

// Acts only when the frame loses activation. It reads the window order to learn whether the
// navigation has come to the front by itself, without a scenario, and then brings the shell's mode
// into line.
void CMainFrame::OnActivate(UINT nState, CWnd*, BOOL) {
  if (nState != WA_INACTIVE) return;
  KillTimer(TID_NAVO_FOREGROUND);
  if (g_NaviBarController.m_nState == 4) g_NaviBarController.StartHideTimer();
  // Looks at two neighbours on each side, so the navigation is still found with one other window
  // between it and the frame. A null neighbour never matches, as navo is known to be non-null
  // below.
  HWND above1 = ::GetWindow(m_hWnd, GW_HWNDPREV);
  HWND above2 = above1 ? ::GetWindow(above1, GW_HWNDPREV) : nullptr;
  HWND below1 = ::GetWindow(m_hWnd, GW_HWNDNEXT);
  HWND below2 = below1 ? ::GetWindow(below1, GW_HWNDNEXT) : nullptr;
  HWND navo = g_NavoController.FindNavoWindow();  // only the program the shell started
  if (!navo) return;
  if (navo == above1 || navo == above2) {
    platform::DebugPrintf("\nNavo is over Main\n");
    // The window is hidden at once here, so its pending delayed hide is cancelled.
    KillTimer(TID_HIDE_CHROMAKEYVIEW);
    g_ChromakeyView.ShowWindow(SW_HIDE);
    // State 4 is the value a finished scenario gives its target, so only a player whose screen was
    // up has its video hidden. T-DMB is tested first, and at most one of the two is handled.
    if (g_DMBController.m_nState == 4) {
      g_ScenarioController.DmbSetRenderHide();
    } else if (g_MovieController.m_nState == 4) {
      g_MovieController.HideVideo();
      g_MovieWnd.m_animation.SetMode(0, 1);
    }
    // From here the clock stops updating the former screen, and the delayed foreground call
    // accepts the navigation as current.
    g_GeneralConfigData.SetCurrentMode(512);
    g_NavoController.RequestUpdate(0);
  } else if (navo == below1 || navo == below2) {
    platform::DebugPrintf("\nNavo is behind Main\n");
  }
}

// Serves both the worker's broadcast and the direct call from OnCreate. Results go out as posted
// messages, so receivers run after the stored state is complete.
LRESULT CMainFrame::OnDeviceBroadcast(WPARAM wParam, LPARAM) {
  if (wParam != kDeviceBroadcastCode) return 0;
  BOOL present = g_CDControlManager.IsSDCardPresent() ? 1 : 0;
  BOOL protectedCard = g_CDControlManager.IsSDWriteProtected() ? 1 : 0;
  // During OnCreate the application may not have its main window set yet; the frame's own handle
  // then takes its place.
  HWND main = AfxGetMainWnd() ? AfxGetMainWnd()->m_hWnd : m_hWnd;
  if (present != g_StorageStatus.IsSDCardPresent()) {
    g_StorageStatus.SetSDCardPresent(present);
    g_StorageStatus.SetSDWriteProtected(protectedCard);
    if (present) {
      // Measured before the message is posted, so whoever handles WM_SD_INSERTED finds the figure
      // for the new card.
      g_StorageStatus.SetSDUsedPercent(GetSDCardUsedPercent());
      ::PostMessageW(main, WM_SD_INSERTED, 1, 0);
    } else {
      g_StorageStatus.SetSDUsedPercent(0);
      ::PostMessageW(main, WM_SD_REMOVED, 0, 0);
    }
  }
  // Every port that changed is reported, in port order.
  for (int port = 1; port <= 3; ++port) {
    int stored = g_StorageStatus.GetUSBStatus(port);
    // The old value is kept as the last status before the new one replaces it. With port 2 stored
    // as 1 and the disk pulled, last becomes 1, the status 0, and WM_USB_CHANGED goes out with (2,
    // 0).
    g_StorageStatus.SetLastUSBStatus(port, stored);
    platform::DebugPrintf("\nSetLastUSBStatus(%d, %d)", port, stored);
    int now = g_CDControlManager.IsUsbPortPresent(port) ? 1 : 0;
    g_StorageStatus.SetUSBStatus(port, now);
    platform::DebugPrintf("\nSetUSBStatus(%d, %d)\n", port, now);
    if (now != stored) ::PostMessageW(main, WM_USB_CHANGED, WPARAM(port), LPARAM(now));
  }
  return 0;
}

LRESULT CMainFrame::OnQvxTdmbMsg(WPARAM wParam, LPARAM lParam) {
  g_DMBController.OnPlayerNotify(wParam, lParam);
  return 0;
}

// Waits on the change notification and falls back to polling when there is none or the wait fails.
// It touches no shell state itself; a result of 1 means it was asked to stop.
DWORD WINAPI CMainFrame::FolderWatchThread(LPVOID) {
  HANDLE change = s_hChange;
  HANDLE stop = s_hStopEvent;
  if (change != INVALID_HANDLE_VALUE && change != nullptr) {
    HANDLE handles[2] = {change, stop};
    for (;;) {
      DWORD r = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
      if (r == WAIT_OBJECT_0) {
        // Armed again before the broadcast, so a change that arrives while the message goes out
        // signals the handle once more.
        FindNextChangeNotification(change);
        BroadcastDeviceChange();
      } else if (r == WAIT_OBJECT_0 + 1) {
        FindCloseChangeNotification(change);
        return 1;
      } else if (r == WAIT_FAILED) {
        break;  // polled from here on
      }
    }
  }
  // No notification: the roots are looked at once a second.
  platform::DebugPrintf("folder watch: no change notification, polling the storage roots\n");
  // The first reading is only the base for comparison and is not broadcast, since OnCreate reports
  // the initial state itself.
  unsigned last = StoragePresence();
  for (;;) {
    // The wait doubles as the one-second pause, so a stop request ends the thread at once. Without
    // a stop event, Sleep gives the same pace and the loop runs until the process ends.
    if (stop && WaitForSingleObject(stop, 1000) == WAIT_OBJECT_0) return 1;
    if (!stop) Sleep(1000);
    unsigned now = StoragePresence();
    if (now != last) {
      last = now;
      BroadcastDeviceChange();
    }
  }
}
