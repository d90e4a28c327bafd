// The movie screen's shots, drawn by the real movie mode: its window and
// controller over a frame of their own, and an ffmpeg-made movie on the card
// playing through the real player into the key-colour hole.
#include "movie_shots.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "audio/waveout.h"
#include "framework/skin.h"
#include "gdi/screen.h"
#include "kernel/devroot.h"
#include "mfc/app.h"
#include "playback/movie.h"
#include "shell/general_config.h"
#include "shell/records.h"
#include "shell/scenario.h"
#include "shell/shell_manager.h"
#include "shell/storage.h"
#include "user/screen.h"
#include "user/windows.h"

namespace {

namespace fs = std::filesystem;

HWND s_frame = nullptr;

// The frame's share of the shell: its timers and messages go to the controller.
void Pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.hwnd != s_frame || m.message == WM_PAINT) {
      DispatchMessageW(&m);
    } else if (m.message == WM_TIMER) {
      g_MovieController.OnTimer(m.wParam);
    } else {
      g_MovieController.OnMessage(m.message, m.wParam, m.lParam);
    }
  }
}

// Pumps until the condition holds, for at most `ms` of real time.
bool PumpFor(int ms, const std::function<bool()>& until = nullptr) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    Pump();
    if (until && until()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return !until;
}

void Press(UINT button) {
  g_MovieController.OnMessage(WM_MOVIE_BUTTON_DOWN, button, 0);
  g_MovieController.OnMessage(WM_MOVIE_BUTTON_UP, button, 0);
  PumpFor(300);
}

// A frame that paints nothing itself, as the shell's does.
LRESULT CALLBACK FrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_ERASEBKGND) return 1;
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

bool Shoot(const fs::path& file, bool redraw = true) {
  if (redraw) {
    g_MovieView.Redraw();
    PumpFor(200);
  }
  auto screen = platform::gdi::ComposeScreen(platform::user::ScreenLayers());
  if (!platform::gdi::WritePng(*screen, file.string())) {
    std::fprintf(stderr, "screens: cannot write %s\n", file.c_str());
    return false;
  }
  std::fprintf(stdout, "%s\n", file.c_str());
  return true;
}

bool MakeCard(const fs::path& movies) {
  std::error_code ec;
  fs::create_directories(movies / "Drama", ec);
  fs::create_directories(fs::path(platform::DeviceRoot()) / "device" / "DataStorage", ec);
  const std::string made = (movies / "Han River Timelapse.avi").string();
  const std::string cmd =
      "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=370x260:rate=25:duration=60 "
      "-f lavfi -i sine=frequency=440:duration=60 -c:v mpeg4 -vtag XVID -q:v 3 -c:a libmp3lame -shortest '" +
      made + "'";
  if (std::system(cmd.c_str()) != 0) {
    std::fprintf(stderr, "screens: ffmpeg could not make the movie\n");
    return false;
  }
  for (const char* other : {"서울 야경.avi", "Coastal Drive.avi", "Rainy Tuesday.avi"})
    fs::copy_file(made, movies / other, fs::copy_options::overwrite_existing, ec);
  return !ec;
}

}  // namespace

bool ShootMovieScreens(const fs::path& out) {
  const fs::path movies = fs::path(platform::DeviceRoot()) / "device" / "SDMMC DISK" / "Movies";
  if (!MakeCard(movies)) return false;
  if (g_Skin.LoadImages(1) != 1) return false;
  platform::audio::ForceOutput(platform::audio::Output::Null);  // a screenshot makes no sound
  platform::mfc::RunStartupWork();

  // Beside the half layout the screen stays dark, where the navigation program would be.
  HWND others = FindWindowW(nullptr, u"main");
  if (others) ShowWindow(others, SW_HIDE);
  WNDCLASSW wc{};
  wc.lpfnWndProc = FrameProc;
  wc.lpszClassName = u"ScreensMovieFrame";
  RegisterClassW(&wc);
  s_frame = CreateWindowExW(0, u"ScreensMovieFrame", u"TrkProcMgr", WS_POPUP | WS_VISIBLE, 0, 0, 800, 480, nullptr,
                            nullptr, nullptr, nullptr);
  UL2DSetMainWindow(s_frame);
  g_ShellManager.m_hwndFrame = s_frame;
  g_ShellManager.SetKeyColorMode(1);
  g_MainThemeConfig.SetTheme(1);
  g_GeneralMovieConfig.SetDefaults();
  g_GeneralMovieConfig.SetVolume(7);
  g_GeneralMovieConfig.SetLastFile(u"\\SDMMC DISK\\Movies\\Han River Timelapse.avi");
  g_MovieTime = MovieTime();
  g_MovieTime.SetPosition(12);
  g_StorageStatus.SetSDCardPresent(1);
  g_GeneralConfigData.SetCurrentMode(8);
  g_MoviePlayCtl.Create(s_frame, 8192);
  g_MovieView.Init(s_frame);
  ShowWindow(g_MovieWnd.m_hWnd, SW_SHOW);
  Pump();

  // Coming back to movie mode: the loading picture over the screen while the
  // card is scanned (shown here as the scan shows it, since a short scan
  // takes it away before a shot could catch it), then the last file resumed
  // at its kept position.
  g_ScenarioController.MovieShowMainView();
  g_MovieView.ShowLoading();
  PumpFor(300);
  bool ok = Shoot(out / "movie-loading.png", false);
  g_MovieData.SetNeedsRescan(1);
  g_ScenarioController.MovieDisableMainScreen();
  g_ScenarioController.MovieSetRenderHide();
  g_ScenarioController.MovieShowMainView();
  g_ScenarioController.MovieLoadCheckPlay();
  g_MovieController.m_nState = 4;
  ok = ok && PumpFor(60000, [] {
         return g_MoviePlayCtl.GetPlayState() == 1 && g_MovieController.m_bVideoHidden == 0 &&
                g_MovieWnd.m_animation.GetMode() == ANIM_MODE_VIDEO;
       });
  if (!ok) std::fprintf(stderr, "screens: the movie did not start\n");
  ok = ok && PumpFor(1500) && Shoot(out / "movie-main.png");
  if (ok) {
    Press(5);
    ok = Shoot(out / "movie-option.png");
    Press(16);
    Press(4);
    ok = ok && Shoot(out / "movie-delete.png");
    Press(24);
  }
  if (ok) {
    g_ScenarioController.MovieShowPipView();
    g_ScenarioController.MovieSetRenderPip();
    ok = PumpFor(700) && Shoot(out / "movie-half.png");
    g_ScenarioController.MovieShowFullView();
    g_ScenarioController.MovieSetRenderFull();
    ok = ok && PumpFor(700) && Shoot(out / "movie-full.png");
  }
  g_MovieController.StopWorkers();
  g_MoviePlayCtl.Stop();
  g_MoviePlayCtl.DestroyWindow();
  g_MovieWnd.DestroyWindow();
  g_MovieView.m_hWnd = nullptr;
  UL2DSetMainWindow(nullptr);
  g_ShellManager.m_hwndFrame = nullptr;
  DestroyWindow(s_frame);
  g_Skin.FreeImages();
  if (others) ShowWindow(others, SW_SHOW);
  return ok;
}
