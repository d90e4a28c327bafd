// The music screen as the unit shows it: the real music window and controller playing an
// MP3 with Korean tags and a cover (made by ffmpeg), in virtual time at the null audio device.
#include "music_shots.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "audio/waveout.h"
#include "com/com.h"
#include "framework/skin.h"
#include "kernel/clock.h"
#include "kernel/devroot.h"
#include "playback/music.h"
#include "shell/general_config.h"
#include "shell/records.h"
#include "shell/shell_manager.h"
#include "user/messages.h"

namespace screens {

namespace {

namespace fs = std::filesystem;

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // The frame's timers and messages go to the controller, as the main frame's fan-out does.
    if (msg.hwnd && msg.hwnd == g_ShellManager.m_hwndFrame && msg.message == WM_TIMER)
      g_MusicController.OnTimer(msg.wParam);
    else if (msg.hwnd && msg.hwnd == g_ShellManager.m_hwndFrame && msg.message >= WM_USER)
      g_MusicController.OnMessage(msg.message, msg.wParam, msg.lParam);
    else
      DispatchMessageW(&msg);
  }
}

void Seconds(int n) {
  for (int i = 0; i < n * 10; ++i) {
    platform::clock::Advance(100);
    Pump();
  }
}

// Three songs on the card, each with the tags and the cover; false when ffmpeg cannot make them.
bool WriteSongs(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  const fs::path cover = folder.parent_path() / "cover.jpg";
  const fs::path song = folder.parent_path() / "song.mp3";
  const std::string make =
      "ffmpeg -nostdin -loglevel error -y -f lavfi -i mandelbrot=size=300x300 -frames:v 1 -q:v 3 '" +
      cover.string() +
      "' && ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=frequency=600:duration=200 -i '" + cover.string() +
      "' -map 0 -map 1 -c:a libmp3lame -b:a 64k -c:v copy -id3v2_version 3 -metadata title='서울의 밤' "
      "-metadata artist='한강 밴드' -metadata:s:v comment='Cover (front)' -disposition:v attached_pic -f mp3 '" +
      song.string() + "'";
  if (std::system(make.c_str()) != 0) return false;
  for (const char* name : {"01 서울의 밤.mp3", "02 Han River.mp3", "03 봄날.mp3"}) fs::copy_file(song, folder / name, ec);
  fs::remove(song, ec);
  fs::remove(cover, ec);
  return !ec;
}

}  // namespace

bool MusicScreen::Start(HWND main, const fs::path& out) {
  m_out = out;
  const fs::path root = fs::path(platform::DeviceRoot()) / "device";
  if (!WriteSongs(root / "SDMMC DISK" / "Songs")) {
    std::fprintf(stderr, "screens: ffmpeg could not make the music screen's songs\n");
    return false;
  }
  std::error_code ec;
  fs::create_directories(root / "DataStorage", ec);
  platform::audio::ForceOutput(platform::audio::Output::Null);
  platform::clock::UseVirtualTime(platform::clock::NowMs());
  CoInitializeEx(nullptr, 0);
  // g_Skin draws from the shared image table, which the caller's skin has loaded.
  if (g_Skin.GetImageInfo(191).bmWidth == 0) return false;
  g_GeneralMusicConfig.SetDefaults();
  g_StorageStatus.SetSDCardPresent(1);
  if (!g_MusicData.m_pAlbumArt) g_MusicData.m_pAlbumArt = new CAlbumArt;
  g_MusicPlayCtl.Create(main, 16384);
  g_ShellManager.m_hwndFrame = main;
  UL2DSetMainWindow(main);
  g_MusicView.Init(main);
  if (!g_MusicView.m_hWnd) return false;
  ShowWindow(g_MusicView.m_hWnd, SW_SHOW);  // as the scenario shows view 16
  g_MusicController.m_nState = 4;

  g_MusicData.m_currentFolder = CString(u"\\SDMMC DISK\\Songs");
  g_MusicController.ResetFolderList();
  g_MusicController.BrowseFolder(g_MusicData.m_currentFolder);
  g_MusicView.ShowMainLayout();
  g_MusicView.RefreshStatus();
  g_MusicController.PlayIndex(0);
  // The song's graph is built on a thread of its own; its outcome comes to the window as a message.
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       g_MusicPlayCtl.GetPlayState() != 1 && std::chrono::steady_clock::now() < end;) {
    Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (g_MusicPlayCtl.GetPlayState() != 1) {
    std::fprintf(stderr, "screens: the music screen's song does not play\n");
    return false;
  }
  Seconds(3);
  // Held where it is while the other screens are drawn in real time.
  g_MusicPlayCtl.Pause();
  platform::clock::UseRealTime();
  Pump();
  g_MusicView.Redraw();
  return g_MusicData.m_bHasAlbumArt == 1;
}

CUL2DWindow& MusicScreen::Window() { return g_MusicWnd; }

bool MusicScreen::ShootLayouts(const std::function<bool(const fs::path&)>& shoot) {
  g_MusicView.ShowMainLayout();
  g_MusicView.Redraw();
  bool ok = shoot(m_out / "music-full.png");
  // The half layout at the right, the frame sized as the scenario step sizes it.
  g_MusicView.ShowPipLayout();
  MoveWindow(g_ShellManager.m_hwndFrame, 400, 0, 400, 480, TRUE);
  g_MusicView.Redraw();
  ok = shoot(m_out / "music-half.png") && ok;
  g_MusicView.ShowMainLayout();
  g_MusicView.Redraw();
  g_MusicView.ShowBusy();
  ok = shoot(m_out / "music-busy.png") && ok;
  g_MusicView.HideBusy();
  g_MusicView.Redraw();
  return ok;
}

void MusicScreen::Stop() {
  g_MusicController.m_nState = 0;
  g_MusicController.StopWorkers();
  g_MusicPlayCtl.Stop();
  g_MusicWnd.DestroyWindow();
  g_MusicView.m_hWnd = nullptr;
  g_MusicPlayCtl.DestroyWindow();
  UL2DSetMainWindow(nullptr);
  g_ShellManager.m_hwndFrame = nullptr;
  CoUninitialize();
}

}  // namespace screens
