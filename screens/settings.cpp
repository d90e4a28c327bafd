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

bool SettingController::IsDayHour(UINT hour, UINT dayStart, UINT nightStart) {
  // The day start is a morning hour: 12 is midnight, hour 0.
  UINT start = dayStart == 12 ? 0 : dayStart;
  return start <= hour && hour < nightStart + 12;
}

void SettingController::ApplyBrightness() {
  const GeneralConfigData& config = g_GeneralConfigData;
  UINT level;
  if (GetRearCamStatus()) {
    level = 10;
  } else if (config.IsAutoBrightness()) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    bool day = IsDayHour(now.wHour, config.GetDayStartHour(), config.GetNightStartHour());
    level = day ? config.GetDayBrightness() : config.GetNightBrightness();
  } else {
    level = config.GetBrightness();
  }
  g_CDControlManager.SetBrightness(level, 1);
}

namespace {
// One step of a level: nothing past 0 or 10, else the level's set operation.
void StepLevel(UINT level, int delta, void (SettingController::*set)(UINT)) {
  int next = int(level) + delta;
  if (next < 0 || next > 10) return;
  (g_SettingController.*set)(UINT(next));
}
}  // namespace

void SettingController::SetBrightness(UINT level) {
  g_GeneralConfigData.SetBrightness(level);
  g_ShellManager.SaveGeneralConfig();
  g_SettingView.Redraw();
  ApplyBrightness();
}

void SettingController::SetDayBrightness(UINT level) {
  g_GeneralConfigData.SetDayBrightness(level);
  g_ShellManager.SaveGeneralConfig();
  g_SettingView.Redraw();
  ApplyBrightness();
}

void SettingController::SetNightBrightness(UINT level) {
  g_GeneralConfigData.SetNightBrightness(level);
  g_ShellManager.SaveGeneralConfig();
  g_SettingView.Redraw();
  ApplyBrightness();
}

void SettingController::BrightnessUp() { StepLevel(g_GeneralConfigData.GetBrightness(), 1, &SettingController::SetBrightness); }
void SettingController::BrightnessDown() { StepLevel(g_GeneralConfigData.GetBrightness(), -1, &SettingController::SetBrightness); }
void SettingController::DayBrightnessUp() {
  StepLevel(g_GeneralConfigData.GetDayBrightness(), 1, &SettingController::SetDayBrightness);
}
void SettingController::DayBrightnessDown() {
  StepLevel(g_GeneralConfigData.GetDayBrightness(), -1, &SettingController::SetDayBrightness);
}
void SettingController::NightBrightnessUp() {
  StepLevel(g_GeneralConfigData.GetNightBrightness(), 1, &SettingController::SetNightBrightness);
}
void SettingController::NightBrightnessDown() {
  StepLevel(g_GeneralConfigData.GetNightBrightness(), -1, &SettingController::SetNightBrightness);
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
