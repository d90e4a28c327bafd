/*
 * Turns changes to brightness, the day and night hours and the volume into stored values and
 * device levels. A change is written to g_GeneralConfigData, saved, shown through g_SettingView
 * and passed on to the device. ApplyBrightness takes no level from its caller: it works the level
 * out from the stored config, so a new value must be stored before it is called.
 */
#include "screens/settings.h"

#include "board/halport.h"
#include "kernel/time.h"
#include "mfc/app.h"
#include "neighbours.h"
#include "screens/service_access.h"
#include "shell/device_control.h"
#include "shell/general_config.h"
#include "shell/messages.h"
#include "shell/navigation.h"
#include "shell/shell_manager.h"
#include "shell/views.h"

SettingController g_SettingController;
CUL2DWindow g_SettingWnd;
SettingView g_SettingView;

namespace {
StandardMessageSet s_messages;
void ConstructSettings() {
  s_messages.Register();
  g_SettingController.ReadVersionText();
  g_ServiceAccess.Load();
}
// A static object, so its constructor runs during static initialisation, after the globals defined
// above it in this file.
platform::mfc::StartupRegistration s_row(kRowSettings, "settings screen", &ConstructSettings);
}  // namespace

bool SettingController::IsDayHour(UINT hour, UINT dayStart, UINT nightStart) {
  // The day start is a morning hour: 12 is midnight, hour 0.
  UINT start = dayStart == 12 ? 0 : dayStart;
  // The night start is an evening hour, hence the 12 added. With a day start of 7 and a night
  // start of 6, hours 7 to 17 are day; a night start of 12 gives 24, so day lasts until midnight.
  return start <= hour && hour < nightStart + 12;
}

void SettingController::ApplyBrightness() {
  const GeneralConfigData& config = g_GeneralConfigData;
  UINT level;
  // The rear camera overrides both modes with level 10. The stored levels are untouched, so the
  // next call after the camera goes off returns to them.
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

// --- levels ---

void SettingController::SetBrightness(UINT level) {
  g_GeneralConfigData.SetBrightness(level);
  g_ShellManager.SaveGeneralConfig();
  g_SettingView.SetBrightnessText(level);
  g_SettingView.RedrawBrightnessText();
  g_SettingView.Redraw();
  ApplyBrightness();
}

void SettingController::SetDayBrightness(UINT level) {
  g_GeneralConfigData.SetDayBrightness(level);
  g_ShellManager.SaveGeneralConfig();
  g_SettingView.SetDayBrightnessText(level);
  g_SettingView.Redraw();
  // The level just set may not be the one in use: a day level changed at night is stored, while
  // this call sends the night level again.
  ApplyBrightness();
}

void SettingController::SetNightBrightness(UINT level) {
  g_GeneralConfigData.SetNightBrightness(level);
  g_ShellManager.SaveGeneralConfig();
  g_SettingView.SetNightBrightnessText(level);
  g_SettingView.Redraw();
  ApplyBrightness();
}

// A step beyond 0..10 does nothing at all.
void SettingController::BrightnessUp() {
  if (g_GeneralConfigData.GetBrightness() < 10) SetBrightness(g_GeneralConfigData.GetBrightness() + 1);
}
void SettingController::BrightnessDown() {
  // The levels are unsigned, so without this test a step down from 0 would wrap to a huge value.
  if (g_GeneralConfigData.GetBrightness() > 0) SetBrightness(g_GeneralConfigData.GetBrightness() - 1);
}
void SettingController::DayBrightnessUp() {
  if (g_GeneralConfigData.GetDayBrightness() < 10) SetDayBrightness(g_GeneralConfigData.GetDayBrightness() + 1);
}
void SettingController::DayBrightnessDown() {
  if (g_GeneralConfigData.GetDayBrightness() > 0) SetDayBrightness(g_GeneralConfigData.GetDayBrightness() - 1);
}
void SettingController::NightBrightnessUp() {
  if (g_GeneralConfigData.GetNightBrightness() < 10) SetNightBrightness(g_GeneralConfigData.GetNightBrightness() + 1);
}
void SettingController::NightBrightnessDown() {
  if (g_GeneralConfigData.GetNightBrightness() > 0) SetNightBrightness(g_GeneralConfigData.GetNightBrightness() - 1);
}

namespace {
// Hours run 1 to 12 in a ring: up from 12 gives 1, down from 1 gives 12.
UINT HourUp(UINT h) { return h >= 12 ? 1 : h + 1; }
UINT HourDown(UINT h) { return h <= 1 ? 12 : h - 1; }
}  // namespace

void SettingController::DayStartHourUp() {
  UINT h = HourUp(g_GeneralConfigData.GetDayStartHour());
  g_GeneralConfigData.SetDayStartHour(h);
  g_SettingView.SetDayHourText(h);
  g_SettingView.RedrawDayHourText();
  g_ShellManager.SaveGeneralConfig();
  // Moving the boundary can change the level at once: at 7:30, going from 7 to 8 turns the current
  // hour from day into night.
  ApplyBrightness();
}
void SettingController::DayStartHourDown() {
  UINT h = HourDown(g_GeneralConfigData.GetDayStartHour());
  g_GeneralConfigData.SetDayStartHour(h);
  g_SettingView.SetDayHourText(h);
  g_SettingView.RedrawDayHourText();
  g_ShellManager.SaveGeneralConfig();
  ApplyBrightness();
}
void SettingController::NightStartHourUp() {
  UINT h = HourUp(g_GeneralConfigData.GetNightStartHour());
  g_GeneralConfigData.SetNightStartHour(h);
  g_SettingView.SetNightHourText(h);
  g_SettingView.RedrawNightHourText();
  g_ShellManager.SaveGeneralConfig();
  ApplyBrightness();
}
void SettingController::NightStartHourDown() {
  UINT h = HourDown(g_GeneralConfigData.GetNightStartHour());
  g_GeneralConfigData.SetNightStartHour(h);
  g_SettingView.SetNightHourText(h);
  g_SettingView.RedrawNightHourText();
  g_ShellManager.SaveGeneralConfig();
  ApplyBrightness();
}

// Any volume change also clears mute. The step is clamped here, so callers may pass values outside
// 0 to 10.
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
  if (g_NavoController.m_nState == 4) neighbours::SetNaviVolume();
}

void SettingController::VolumeUp() {
  int v = int(g_GeneralConfigData.GetVolume()) + 1;
  // The user volume never goes below 3, while the volume itself may: stepping from 1 gives user
  // volume 3 and volume 2.
  int floor = v > 10 ? 10 : v < 3 ? 3 : v;
  g_ShellManager.SetUserVolume(floor);
  SetVolume(v > 10 ? 10 : v);
}

void SettingController::VolumeDown() {
  // Signed arithmetic lets a step down from 0 become -1 and be clamped. Unlike brightness, a step
  // at the limit still runs SetVolume in full, which unmutes and saves.
  int v = int(g_GeneralConfigData.GetVolume()) - 1;
  int floor = v < 0 ? 0 : v;
  if (floor < 3) floor = 3;
  g_ShellManager.SetUserVolume(floor);
  SetVolume(v < 0 ? 0 : v);
}
