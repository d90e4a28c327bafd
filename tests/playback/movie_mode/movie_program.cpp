// Movie mode as a process of its own, for the tests that end it hard.
//   movie_program --root DIR play DEVICE_PATH SECONDS
//     the unit comes back to movie mode with DEVICE_PATH as its last file at
//     0 s, plays it for SECONDS of (virtual) playing, writes "<root>/reached"
//     with the position and then waits to be killed, saving nothing more;
//   movie_program --root DIR resume
//     the unit comes back with the records it finds, resumes the last file
//     and writes "<root>/resumed" with the file and the position it plays at.
// The movie mode is entered as the shell's frame does it: its records loaded,
// the movie scenario's show, load and state steps, the frame's timers and
// messages handed to the controller.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "audio/waveout.h"
#include "board/board.h"
#include "com/com.h"
#include "framework/window.h"
#include "kernel/clock.h"
#include "kernel/devroot.h"
#include "kernel/process.h"
#include "mfc/app.h"
#include "playback/movie.h"
#include "shell/general_config.h"
#include "shell/messages.h"
#include "shell/records.h"
#include "shell/scenario.h"
#include "shell/shell_manager.h"
#include "shell/storage.h"
#include "user/windows.h"

namespace {

HWND s_main = nullptr;

void Pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.hwnd != s_main || m.message == WM_PAINT) {
      DispatchMessageW(&m);
      continue;
    }
    if (m.message == WM_TIMER) {
      g_MovieController.OnTimer(m.wParam);
      continue;
    }
    g_MovieController.OnMessage(m.message, m.wParam, m.lParam);
  }
}

// Virtual time on (Advance stops at every deadline on the way), letting the
// storage workers run between the steps.
void Step(uint64_t ms = 10) {
  platform::clock::Advance(ms);
  Pump();
  std::this_thread::sleep_for(std::chrono::microseconds(200));
}

// A host file beside the device folder (program fopen takes device paths).
bool WriteResult(const char* name, const std::string& text) {
  std::string path = platform::DeviceRoot() + "/" + name;
  std::string tmp = path + ".part";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
  ::close(fd);
  return ok && ::rename(tmp.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  platform::InitProcess(argc, argv, "movie-program");
  alarm(300);  // never outlives a test that failed to end it
  if (argc < 2) return 2;
  const std::string mode = argv[1];
  platform::clock::UseVirtualTime();
  platform::audio::ForceOutput(platform::audio::Output::Null);
  platform::board::RegisterBoard();
  CoInitializeEx(nullptr, 0);
  platform::mfc::RunStartupWork();

  g_ShellManager.LoadAllConfigs();
  if (mode == "play") {
    if (argc < 4) return 2;
    g_GeneralMovieConfig.SetLastFile(platform::FromUtf8(argv[2]).c_str());
    g_MovieTime = MovieTime();
  }
  g_StorageStatus.SetSDCardPresent(1);
  g_GeneralConfigData.SetCurrentMode(8);

  s_main = CreateWindowExW(0, u"static", u"TrkProcMgr", WS_POPUP | WS_VISIBLE, 0, 0, 800, 480, nullptr, nullptr, nullptr,
                           nullptr);
  UL2DSetMainWindow(s_main);
  g_ShellManager.m_hwndFrame = s_main;
  g_MoviePlayCtl.Create(s_main, 8192);
  g_MovieView.Init(s_main);
  ShowWindow(g_MovieWnd.m_hWnd, SW_SHOW);
  Pump();

  g_MovieData.SetNeedsRescan(1);
  g_ScenarioController.MovieDisableMainScreen();
  g_ScenarioController.MovieSetRenderHide();
  g_ScenarioController.MovieShowMainView();
  g_ScenarioController.MovieLoadCheckPlay();
  g_MovieController.m_nState = 4;

  // Until the movie plays (the scan, the loading picture's 3 s, the start).
  for (int i = 0; i < 3000 && !(g_MoviePlayCtl.GetPlayState() == 1 && g_MoviePlayCtl.GetDuration() > 0); ++i) Step();
  if (g_MoviePlayCtl.GetPlayState() != 1) return 3;

  if (mode == "play") {
    const int seconds = std::atoi(argv[3]);
    for (int i = 0; i < 20 * (seconds + 30) && g_MoviePlayCtl.GetPosition() < seconds; ++i) {
      Step(50);
      if (i % 100 == 0) std::fprintf(stderr, "movie-program: playing at %d s\n", g_MoviePlayCtl.GetPosition());
    }
    const int at = g_MoviePlayCtl.GetPosition();
    if (at < seconds) return 4;
    WriteResult("reached", std::to_string(at));
    // Held here, playing on in no time, until the test kills the process.
    for (;;) pause();
  }
  for (int i = 0; i < 50; ++i) Step();
  std::u16string last = g_GeneralMovieConfig.GetLastFile();
  WriteResult("resumed", platform::ToUtf8(last) + "\n" + std::to_string(g_MoviePlayCtl.GetPosition()) + "\n");
  g_MovieController.StopWorkers();
  g_MoviePlayCtl.Stop();
  return 0;
}
