#include "playback/movie.h"

#include "kernel/text.h"
#include "mfc/app.h"
#include "shell/messages.h"
#include "shell/views.h"
#include "user/windows.h"

MovieController g_MovieController;
CUL2DWindow g_MovieWnd;
MovieView g_MovieView;

namespace {
platform::mfc::StartupRegistration s_row(kRowMovieScreen, "movie screen", nullptr);
}

void MovieController::HideVideo() {
  m_bVideoHidden = 1;
  g_MoviePlayCtl.SetVideoRect(RECT{800, 0, 1600, 480});
}

void MovieView::Init(HWND parent) { CreateScreenWindow(g_MovieWnd, parent, 0, 0, 800, 480, 8); }

void MovieView::ShowSubtitle(LPCWSTR text) {
  if (g_MovieWnd.m_animation.GetMode() != 2) return;
  m_subtitle = text;
}

void MovieView::SetVolumeText(BYTE mute, int volume) {
  m_volumeText = mute ? CString(u"0") : CString(platform::FormatWide(u"%d", volume));
}

void MovieView::Redraw() {
  if (!m_hWnd) return;
  InvalidateRect(m_hWnd, nullptr, FALSE);
  UpdateWindow(m_hWnd);
}
