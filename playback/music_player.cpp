// The music playback module file: the player, the equaliser record and the graph control.
#include "mfc/app.h"
#include "playback/music.h"
#include "player_window.h"
#include "shell/messages.h"
#include "shell/volume_file.h"

MusicPlayCtl g_MusicPlayCtl;
CFilterControl g_FilterControl;
int g_MusicVolumeTable[11] = {-10000, -8978, -7956, -6934, -5512, -4500, -3868, -3200, -2700, -2200, -1800};

namespace {
void ConstructMusicPlayback() { g_FilterControl.Construct(); }
platform::mfc::StartupRegistration s_row(kRowMusicPlayback, "music playback", &ConstructMusicPlayback);
}  // namespace

void CFilterControl::Construct() { LoadOrWriteVolumeFile("ResidentFlash\\System\\MusicVolume.cfg", g_MusicVolumeTable); }

BOOL MusicPlayCtl::Create(HWND parent, UINT id) {
  m_hWnd = CreatePlayerWindow(parent, id, u"MusicPlayer");
  return m_hWnd != nullptr;
}
