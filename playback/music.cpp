#include "playback/music.h"

#include "com/com.h"
#include "kernel/text.h"
#include "mfc/app.h"
#include "shell/messages.h"
#include "shell/views.h"
#include "user/windows.h"

MusicController g_MusicController;
MusicData g_MusicData;
CUL2DWindow g_MusicWnd;
MusicView g_MusicView;

namespace {
void ConstructMusicScreen() { g_MusicData.m_albumArt.Construct(); }
platform::mfc::StartupRegistration s_row(kRowMusicScreen, "music screen", &ConstructMusicScreen);
}  // namespace

void CAlbumArt::Construct() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }

void MusicView::Init(HWND parent) { CreateScreenWindow(g_MusicWnd, parent, 0, 0, 800, 480, 16); }

void MusicView::SetVolumeText(BYTE mute, int volume) {
  m_volumeText = mute ? CString(u"0") : CString(platform::FormatWide(u"%d", volume));
}

void MusicView::Redraw() {
  if (!m_hWnd) return;
  InvalidateRect(m_hWnd, nullptr, FALSE);
  UpdateWindow(m_hWnd);
}
