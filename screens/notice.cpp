// The notice window: one picture (skin 323) over the settings, closed by the
// first touch-down on it.
#include "screens/popups.h"
#include "screens/settings.h"
#include "screens_private.h"
#include "shell/views.h"
#include "user/windows.h"

namespace {
constexpr UINT kNoticeButtonDown = 9755;  // never posted: the window has no buttons
constexpr UINT kNoticeTouchDown = 9756;
constexpr UINT kNoticeTimer = 5204;

void CloseNotice() {
  if (g_NoticeWnd.m_hWnd) ::SetWindowPos(g_NoticeWnd.m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE);
  g_SettingWnd.SetInputDisabled(0);
}
}  // namespace

void NoticeView::Init(HWND parent) {
  CUL2DWindow& w = g_NoticeWnd;
  w.SetButtonDownMsg(kNoticeButtonDown);
  w.SetDownMsg(kNoticeTouchDown);
  w.SetDrawer(&g_Skin);
  if (!CreateScreenWindow(w, parent, 70, 109, 660, 263, 32771)) return;
  w.SetBackgroundImage(323);
  ::InvalidateRect(w.m_hWnd, nullptr, TRUE);
  ::UpdateWindow(w.m_hWnd);
}

void NoticeView::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kNoticeTouchDown) CloseNotice();
}

void NoticeView::OnTimer(UINT_PTR id) {
  if (id != kNoticeTimer) return;
  ::KillTimer(ScreensFrame(), kNoticeTimer);
  CloseNotice();
}
