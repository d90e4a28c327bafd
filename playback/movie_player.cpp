// The movie playback module file: the player and its graph control.
#include "kernel/debug.h"
#include "mfc/app.h"
#include "playback/movie.h"
#include "player_window.h"
#include "shell/messages.h"
#include "shell/volume_file.h"

MoviePlayCtl g_MoviePlayCtl;
CMovieFilterControl g_MovieFilterControl;
int g_MovieVolumeTable[11] = {-10000, -6200, -5300, -4800, -4000, -3400, -3000, -2500, -2100, -1800, -1000};

namespace {
void ConstructMoviePlayback() { g_MovieFilterControl.Construct(); }
platform::mfc::StartupRegistration s_row(kRowMoviePlayback, "movie playback", &ConstructMoviePlayback);
}  // namespace

void CMovieFilterControl::Construct() {
  LoadOrWriteVolumeFile("ResidentFlash\\System\\MovieVolume.cfg", g_MovieVolumeTable);
  m_nKeyColorMode = 1;
}

BOOL MoviePlayCtl::Create(HWND parent, UINT id) {
  m_hWnd = CreatePlayerWindow(parent, id, u"MoviePlayer");
  return m_hWnd != nullptr;
}

void MoviePlayCtl::Stop() {
  platform::DebugPrintf("[MOVIEMANAGER] Stop\n");
  if (!m_bGraph) return;
  m_bGraph = 0;
  m_nPlayState = 0;
}

void MoviePlayCtl::SetChromakeyMode(int mode) {
  m_nChromakeyMode = mode;
  if (m_nPlayState == 1) m_keyColor = mode == 1 ? RGB(16, 0, 16) : RGB(248, 0, 248);
}
