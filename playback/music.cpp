#include "playback/music.h"

#include "kernel/text.h"
#include "user/windows.h"

MusicController g_MusicController;
MusicView g_MusicView;

void MusicView::SetVolumeText(BYTE mute, int volume) {
  m_volumeText = mute ? CString(u"0") : CString(platform::FormatWide(u"%d", volume));
}

void MusicView::Redraw() {
  if (!m_hWnd) return;
  InvalidateRect(m_hWnd, nullptr, FALSE);
  UpdateWindow(m_hWnd);
}
