#include "tdmb/dmb.h"

#include "kernel/text.h"
#include "shell/shell_manager.h"
#include "user/windows.h"

DMBController g_DMBController;
DMBView g_DMBView;

void DMBController::ApplyKeyColor() { m_keyColor = g_ShellManager.GetKeyColor(); }

void DMBView::SetVolumeText(BYTE mute, int volume) {
  m_volumeText = mute ? CString(u"0") : CString(platform::FormatWide(u"%d", volume));
}

void DMBView::Redraw() {
  if (!m_hWnd) return;
  InvalidateRect(m_hWnd, nullptr, FALSE);
  UpdateWindow(m_hWnd);
}
