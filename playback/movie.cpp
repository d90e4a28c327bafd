#include "playback/movie.h"

#include "kernel/text.h"
#include "user/windows.h"

MovieController g_MovieController;
MoviePlayCtl g_MoviePlayCtl;
MovieView g_MovieView;

void MoviePlayCtl::SetChromakeyMode(int mode) {
  m_nChromakeyMode = mode;
  if (m_nPlayState == 1) m_keyColor = mode == 1 ? RGB(16, 0, 16) : RGB(248, 0, 248);
}

void MovieView::SetVolumeText(BYTE mute, int volume) {
  m_volumeText = mute ? CString(u"0") : CString(platform::FormatWide(u"%d", volume));
}

void MovieView::Redraw() {
  if (!m_hWnd) return;
  InvalidateRect(m_hWnd, nullptr, FALSE);
  UpdateWindow(m_hWnd);
}
