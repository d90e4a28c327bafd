/*
 * Puts the global movie objects into a known state around a test, routes their messages by hand
 * and offers helpers to make media and read back what is shown. SetUp resets the shared globals
 * and builds the windows, and TearDown takes them apart in an order that leaves no global pointing
 * at a dead window. Pump is the heart of it: Tap, Press, Advance and PumpUntil run through it, so
 * messages and timers reach the controller only when a test pumps. Scenario requests seen on the
 * way collect in m_scenarios.
 */
#include "movie_mode_fixture.h"

#include <unistd.h>

#include "audio/waveout.h"
#include "board/board.h"
#include "com/com.h"
#include "kernel/devroot.h"
#include "../player_opening.h"

namespace movietest {

// The length and name form the cache key, so MadeMovie("movie.avi", 3) yields "3-xvid-movie.avi"
// and a later call for the same pair returns at once. The name needs a dot, because its extension
// is cut out for the temporary file.
std::string MadeMovie(const std::string& name, int seconds) {
  std::string dir = hutest::BinaryDir() + "/tests/movie-media";
  std::string path = dir + "/" + std::to_string(seconds) + "-xvid-" + name;
  if (access(path.c_str(), R_OK) == 0) return path;
  hutest::RunCommand("mkdir -p '" + dir + "'");
  // Made beside and renamed, so parallel tests never see half a file.
  std::string ext = name.substr(name.rfind('.'));
  // The process id keeps two encoders apart, and the extension stays last because ffmpeg picks the
  // container by it. The mv follows &&, so a failed encode never takes the final name.
  std::string tmp = dir + "/." + std::to_string(getpid()) + "." + std::to_string(seconds) + ext;
  std::string s = std::to_string(seconds);
  hutest::RunCommand("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=25:duration=" + s +
                     " -f lavfi -i sine=frequency=500:duration=" + s +
                     " -c:v mpeg4 -vtag XVID -c:a libmp3lame -shortest '" + tmp + "' && mv '" + tmp + "' '" + path +
                     "'");
  return path;
}

void MovieTest::SetUp() {
  DeviceTest::SetUp();
  platform::audio::ForceOutput(platform::audio::Output::Null);
  platform::board::RegisterBoard();
  CoInitializeEx(nullptr, 0);
  WriteHostFile("DataStorage/.keep", "");
  g_GeneralMovieConfig.SetDefaults();
  g_MovieTime = MovieTime();
  g_MovieData.Reset();
  g_MovieData.m_bNeedsRescan = 0;
  g_MovieData.m_playList.Clear();
  g_MovieData.m_folderList.Clear();
  g_MovieData.m_subtitle = CString();
  g_StorageStatus = StorageStatus();
  g_GeneralConfigData.ResetVolumeSettings();
  g_GeneralConfigData.SetCurrentMode(8);
  g_ScenarioController.SetState(SCSTATE_IDLE);
  g_NavoController.m_nState = 0;
  g_MainThemeConfig.SetTheme(1);
  g_ShellManager.SetKeyColorMode(1);
  g_MovieController = MovieController();
  // Created before the player and the movie view, which both take it as their parent. Route tells
  // the controller's messages from the rest by this handle.
  m_main = CreateWindowExW(0, u"static", u"TrkProcMgr", WS_POPUP | WS_VISIBLE, 0, 0, 800, 480, nullptr, nullptr,
                           nullptr, nullptr);
  UL2DSetMainWindow(m_main);
  g_ShellManager.m_hwndFrame = m_main;
  // The window object outlives a test: what a previous one left is cleared.
  g_MovieWnd.SetInputDisabled(0);
  g_MovieWnd.SetWholeWindowMode(0);
  g_MovieWnd.m_animation.SetMode(ANIM_MODE_IMAGE, 0);
  g_MovieWnd.m_list.ResetScroll();
  g_MoviePlayCtl.Create(m_main, 8192);
  g_MovieView.Init(m_main);
  ShowWindow(g_MovieWnd.m_hWnd, SW_SHOW);
  g_MovieWnd.BringToTop();
  Pump();
}

// Workers stop first and the queue is drained while the windows still exist. The globals that hold
// the main window are cleared before it is destroyed.
void MovieTest::TearDown() {
  g_MovieController.StopWorkers();
  Pump();
  g_MoviePlayCtl.Stop();
  if (g_MoviePlayCtl.m_hWnd) g_MoviePlayCtl.DestroyWindow();
  if (g_MovieWnd.m_hWnd) g_MovieWnd.DestroyWindow();
  g_MovieView.m_hWnd = nullptr;
  UL2DSetMainWindow(nullptr);
  g_ShellManager.m_hwndFrame = nullptr;
  if (m_main) DestroyWindow(m_main);
  CoUninitialize();
  DeviceTest::TearDown();
}

// A file the player opens meanwhile has its outcome handled too: its build
// counts as done at once in virtual time, as a synchronous start would.
void MovieTest::Pump() {
  Route();
  if (g_MoviePlayCtl.IsOpening()) playertest::WaitOpened(g_MoviePlayCtl, [this] { Route(); });
}

void MovieTest::Route() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    // Paint messages are dispatched even for the main window: WM_PAINT comes back until the window
    // is validated, so handing it to the controller could keep this loop from ending.
    if (m.hwnd != m_main || m.message == WM_PAINT) {
      DispatchMessageW(&m);
      continue;
    }
    if (m.message == WM_TIMER) {
      g_MovieController.OnTimer(m.wParam);
      continue;
    }
    // Recorded and still passed on below, so the controller sees the request as well.
    if (m.message == WM_SCENARIO) m_scenarios.push_back({UINT(m.wParam), int(m.lParam)});
    g_MovieController.OnMessage(m.message, m.wParam, m.lParam);
  }
}

void MovieTest::Advance(uint64_t ms) {
  const uint64_t step = 10;
  for (uint64_t done = 0; done < ms; done += step) {
    // The last step is cut to what remains: 25 ms runs as 10, 10 and 5.
    platform::clock::Advance(std::min(step, ms - done));
    Pump();
  }
}

void MovieTest::Tap(int x, int y) {
  InjectTouch(TouchKind::Down, x, y);
  Pump();
  InjectTouch(TouchKind::Up, x, y);
  Pump();
}

// Calls the controller directly, so the button's visibility and any input lock in the window play
// no part. Pump then handles what the press posted.
void MovieTest::Press(UINT button) {
  g_MovieController.OnMessage(WM_MOVIE_BUTTON_DOWN, button, 0);
  g_MovieController.OnMessage(WM_MOVIE_BUTTON_UP, button, 0);
  Pump();
}

// Turns "SDMMC DISK/a.avi" into "\SDMMC DISK\a.avi".
CString MovieTest::Device(const std::string& rel) {
  std::string path = "\\" + rel;
  for (char& c : path)
    if (c == '/') c = '\\';
  return CString(platform::FromUtf8(path).c_str());
}

CString MovieTest::PutMovie(const std::string& rel, int seconds) {
  std::string host = HostPath(rel);
  hutest::RunCommand("mkdir -p \"$(dirname '" + host + "')\" && cp '" + MadeMovie("movie.avi", seconds) + "' '" +
                     host + "'");
  return Device(rel);
}

CString MovieTest::PutBroken(const std::string& rel) {
  WriteHostFile(rel, "");
  return Device(rel);
}

void MovieTest::InsertCard() {
  WriteHostFile("SDMMC DISK/.keep", "");
  g_StorageStatus.SetSDCardPresent(1);
}

void MovieTest::Browse(const CString& folder) {
  g_MovieData.SetCurrentFolder(folder);
  g_MovieController.ResetFolderList();
  g_MovieController.BrowseFolder(folder);
}

void MovieTest::EnterMovieMode() {
  g_ScenarioController.MovieDisableMainScreen();
  g_ScenarioController.MovieSetRenderHide();
  g_ScenarioController.MovieShowMainView();
  g_ScenarioController.MovieLoadCheckPlay();
  g_GeneralConfigData.SetCurrentMode(8);
  g_MovieController.m_nState = 4;
  Pump();
}

void MovieTest::LeaveMovieMode() {
  g_ScenarioController.MovieStopAndSaveTime();
  Pump();
}

bool MovieTest::PlayerPlays() {
  // Static, so the probe runs once per process: -1 means not asked yet, 0 and 1 are the answer. A
  // successful Play is not enough, as the state must still be nonzero after the queue has run.
  static int plays = -1;
  if (plays < 0) {
    CString probe = PutMovie("probe/p.avi", 3);
    plays = g_MoviePlayCtl.Play(probe) ? 1 : 0;
    Pump();
    plays = plays && g_MoviePlayCtl.GetPlayState() != 0;
    g_MoviePlayCtl.Stop();
    hutest::RunCommand("rm -rf '" + HostPath("probe") + "'");
  }
  return plays == 1;
}

bool MovieTest::WaitPlaying() {
  return PumpUntil([] { return g_MoviePlayCtl.GetPlayState() == 1 && g_MovieTime.GetDuration() > 0; });
}

std::vector<std::string> MovieTest::Texts(const CMediaList& list) {
  std::vector<std::string> out;
  CMediaListLock hold(list);
  for (int i = 0; i < list.GetCount(); ++i) {
    const CMediaItem* e = list.GetAt(i);
    // A path without a backslash gives npos, and npos + 1 wraps to 0, so the whole path is kept.
    std::u16string name = e->m_path.substr(e->m_path.rfind(u'\\') + 1);
    out.push_back(WideToUtf8(name.c_str()));
  }
  return out;
}

std::vector<int> MovieTest::Marked(const CMediaList& list) {
  std::vector<int> out;
  CMediaListLock hold(list);
  for (int i = 0; i < list.GetCount(); ++i)
    if (list.GetAt(i)->m_selected) out.push_back(i);
  return out;
}

std::string MovieTest::Label(int i) {
  CString t;
  g_MovieWnd.m_labels[i].GetText(t);
  return WideToUtf8(t.GetString());
}

COLORREF MovieTest::ScreenPixel(int x, int y) {
  auto screen = platform::gdi::ComposeScreen(platform::user::ScreenLayers());
  // Rows are 800 pixels wide, and the mask drops the top byte before the conversion. The point is
  // not checked against the screen's bounds.
  return platform::gdi::ColorFromPixel(screen->pixels[size_t(y) * 800 + size_t(x)] & 0xFFFFFF);
}

}  // namespace movietest
