#include "tdmb/dmb.h"

#include "kernel/text.h"
#include "mfc/app.h"
#include "shell/messages.h"
#include "shell/views.h"
#include "shell/shell_manager.h"
#include "user/windows.h"

DMBController g_DMBController;
CUL2DWindow g_DMBWnd;
DMBView g_DMBView;

namespace {
StandardMessageSet s_messages;
void ConstructDmbScreen() { s_messages.Register(); }
platform::mfc::StartupRegistration s_row(kRowDmbScreen, "T-DMB screen", &ConstructDmbScreen);
}  // namespace

void DMBController::OnPlayerNotify(WPARAM code, LPARAM value) {
  ++m_nNotifyCount;
  m_lastNotifyCode = code;
  m_lastNotifyValue = value;
}

void DMBView::Init(HWND parent) { CreateScreenWindow(g_DMBWnd, parent, 0, 0, 800, 480, 4); }

void DMBController::ApplyKeyColor() { m_keyColor = g_ShellManager.GetKeyColor(); }

void DMBView::SetVolumeText(BYTE mute, int volume) {
  m_volumeText = mute ? CString(u"0") : CString(platform::FormatWide(u"%d", volume));
}

void DMBView::Redraw() {
  if (!m_hWnd) return;
  InvalidateRect(m_hWnd, nullptr, FALSE);
  UpdateWindow(m_hWnd);
}
