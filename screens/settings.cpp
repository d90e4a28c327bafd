#include "screens/settings.h"

#include <cstdio>
#include <cstring>

#include "board/halport.h"
#include "kernel/files.h"
#include "kernel/text.h"
#include "kernel/time.h"
#include "mfc/app.h"
#include "shell/messages.h"
#include "shell/views.h"
#include "shell/device_control.h"
#include "shell/general_config.h"
#include "shell/shell_manager.h"
#include "user/windows.h"

SettingController g_SettingController;
CUL2DWindow g_SettingWnd;
SettingView g_SettingView;

namespace {
StandardMessageSet s_messages;
void ConstructSettings() {
  s_messages.Register();
  g_SettingController.ReadVersionText();
}
platform::mfc::StartupRegistration s_row(kRowSettings, "settings screen", &ConstructSettings);
}  // namespace

void SettingController::ReadVersionText() {
  FILE* f = fopen("ResidentFlash\\System\\INFO.txt", "r");
  if (!f) return;
  char line[128];
  // Line 3 is the text the settings screen shows; a shorter file keeps the default.
  for (int i = 0; i < 3; ++i) {
    if (!fgets(line, sizeof line, f)) {
      fclose(f);
      return;
    }
  }
  fclose(f);
  size_t n = strcspn(line, "\r\n");
  line[n] = 0;
  m_versionText = CString(static_cast<LPCSTR>(line));
}

void SettingView::Init(HWND parent) { CreateScreenWindow(g_SettingWnd, parent, 0, 0, 800, 480, 2); }

void SettingController::ApplyBrightness() {
  const GeneralConfigData& config = g_GeneralConfigData;
  UINT level;
  if (GetRearCamStatus()) {
    level = 10;
  } else if (config.IsAutoBrightness()) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    UINT h = now.wHour;
    UINT d = config.GetDayStartHour();
    UINT n = config.GetNightStartHour();
    // The day start counts in morning hours, so 12 means midnight.
    bool day = (d <= h && h < n + 12) || (d == 12 && h == 0 && h < n + 12);
    level = day ? config.GetDayBrightness() : config.GetNightBrightness();
  } else {
    level = config.GetBrightness();
  }
  g_CDControlManager.SetBrightness(level, 1);
}

void SettingController::SetVolume(int step) {
  if (step < 0) step = 0;
  if (step > 10) step = 10;
  g_GeneralConfigData.SetVolume(UINT(step));
  g_GeneralConfigData.SetMute(0);
  g_ShellManager.SaveGeneralConfig();
  g_ShellManager.SaveSettingVolume();
  g_CDControlManager.SetVolume(step);
  g_SettingView.SetVolumeText(step, 0);
  g_SettingView.Redraw();
}

void SettingView::SetSoundOutput(UINT value) { m_nSoundOutput = value <= 3 ? int(value) : -1; }

void SettingView::SetVolumeText(int step, BYTE mute) {
  m_volumeText = mute ? CString(u"0") : CString(platform::FormatWide(u"%d", step));
}

void SettingView::RedrawVolume() { Redraw(); }

void SettingView::Redraw() {
  if (!m_hWnd) return;
  InvalidateRect(m_hWnd, nullptr, FALSE);
  UpdateWindow(m_hWnd);
}
