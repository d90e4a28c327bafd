/*
 * Holds the unit's settings and keeps them within their legal ranges. The settings are split into
 * groups, each with a reset method that writes its defaults. MendOutOfRange tests the groups one
 * after another and resets those with a bad value, so code using the settings afterwards can rely
 * on the ranges it checks. The FM preset index and the reception level stand outside the groups
 * and fall back to 0 on their own.
 */
#include "shell/general_config.h"

#include "mfc/app.h"
#include "shell/messages.h"

#include "kernel/debug.h"

GeneralConfigData g_GeneralConfigData;
StorageStatus g_StorageStatus;

namespace {
// These two rows are registered without a start-up function, unlike the volume table's row.
platform::mfc::StartupRegistration s_generalConfig(kRowGeneralConfig, "general configuration", nullptr);
platform::mfc::StartupRegistration s_storageStatus(kRowStorageStatus, "storage status", nullptr);
}  // namespace

namespace {
constexpr float kFmPresets[6] = {87.5f, 89.9f, 92.9f, 98.9f, 104.9f, 108.0f};

bool IsFlag(uint8_t v) { return v <= 1; }
}  // namespace

// Sets only part of the settings; volume levels, brightness, boot mode and sound output are not
// assigned in this body.
GeneralConfigData::GeneralConfigData() {
  m_nSlideInterval = 5000;
  m_nPhotoRotation = 0;
  m_bShowFileName = 1;
  m_reserved109 = 0;
  SetMute(0);
  m_reserved104 = 0;
  m_bDmbMute = 0;
  m_reserved76 = -1;
  m_bSpeedVolume = 0;
  ResetFmPresets();
}

void GeneralConfigData::ResetFmPresets() {
  for (int i = 0; i < 6; ++i) m_fFmPreset[i] = kFmPresets[i];
}

// The defaults here must themselves pass the matching test in MendOutOfRange, or a mended group
// would be found bad again. The same holds for the other group resets.
void GeneralConfigData::ResetVolumeSettings() {
  m_bSpeedVolume = 0;
  m_nVolume = 8;
  m_nDmbVolume = 8;
  m_bDmbMute = 0;
  m_bMute = 0;
  m_bGuidanceMix = 1;
}

void GeneralConfigData::ResetSoundOutput() { m_nSoundOutput = 2; }

void GeneralConfigData::ResetBrightness() {
  m_nBrightness = 8;
  m_bAutoBrightness = 0;
  m_nDayBrightness = 8;
  m_nNightBrightness = 5;
  // The start hours run from 1 to 12, so 8 and 7 carry no morning or evening mark in the number
  // itself.
  m_nDayStartHour = 8;
  m_reserved64 = 0;
  m_nNightStartHour = 7;
  m_reserved68 = 0;
}

void GeneralConfigData::ResetGeneralSettings() {
  m_nBootMode = 1;
  m_reserved108 = 0;
  m_reserved109 = 0;
  m_bParkingLine = 1;
  m_bVoyra = 1;
}

void GeneralConfigData::ResetPhotoSettings() {
  m_nSlideInterval = 5000;
  m_nPhotoRotation = 0;
  m_bShowFileName = 1;
}

void GeneralConfigData::ResetScreenSettings() {
  m_bWarning = 1;
  m_bScreenSaver = 0;
}

// Compares with the fixed presets, not with the stored m_fFmPreset values. The match is exact:
// 89.9f gives index 1, while 90.0f gives FALSE and leaves the index unchanged.
BOOL GeneralConfigData::SetFmPresetIndex(float mhz) {
  for (uint32_t i = 0; i < 6; ++i) {
    if (mhz == kFmPresets[i]) {
      m_nFmPresetIndex = i;
      return TRUE;
    }
  }
  return FALSE;
}

bool GeneralConfigData::MendOutOfRange() {
  bool sound = true;
  // A single bad value resets its whole group: a volume of 11 also puts the DMB volume, mute flags
  // and guidance mix back to their defaults.
  auto mend = [&](bool ok, const char* group, auto reset) {
    if (ok) return;
    platform::DebugPrintf("GeneralConfigData: %s out of range, defaults used\n", group);
    (this->*reset)();
    sound = false;
  };
  mend(IsFlag(m_bSpeedVolume) && m_nVolume <= 10 && m_nDmbVolume <= 10 && IsFlag(m_bDmbMute) &&
           IsFlag(m_bMute) && IsFlag(m_bGuidanceMix),
       "volume settings", &GeneralConfigData::ResetVolumeSettings);
  mend(m_nSoundOutput <= 3, "sound output", &GeneralConfigData::ResetSoundOutput);
  mend(IsFlag(m_bAutoBrightness) && m_nBrightness <= 10 && m_nDayBrightness <= 10 &&
           m_nNightBrightness <= 10 && m_nDayStartHour >= 1 && m_nDayStartHour <= 12 &&
           m_nNightStartHour >= 1 && m_nNightStartHour <= 12,
       "brightness", &GeneralConfigData::ResetBrightness);
  // The boot mode is one of four separate values, so it is tested by listing them; 2 or 8 would
  // fail.
  mend((m_nBootMode == 1 || m_nBootMode == 4 || m_nBootMode == 16 || m_nBootMode == 512) &&
           IsFlag(m_bParkingLine) && IsFlag(m_bVoyra),
       "general settings", &GeneralConfigData::ResetGeneralSettings);
  mend((m_nSlideInterval == 5000 || m_nSlideInterval == 15000 || m_nSlideInterval == 25000) &&
           m_nPhotoRotation <= 3 && IsFlag(m_bShowFileName),
       "photo settings", &GeneralConfigData::ResetPhotoSettings);
  mend(IsFlag(m_bWarning) && IsFlag(m_bScreenSaver), "screen settings",
       &GeneralConfigData::ResetScreenSettings);
  // The index selects one of six presets; it belongs to no group.
  if (m_nFmPresetIndex > 5) {
    platform::DebugPrintf("GeneralConfigData: FM preset index %u out of range, 0 used\n", m_nFmPresetIndex);
    // Indexes 0 to 5 are valid, so 6 is already out of range and becomes 0.
    m_nFmPresetIndex = 0;
    sound = false;
  }
  // Levels 0 to 6 are accepted.
  if (m_nDmbSignalLevel > 6) {
    platform::DebugPrintf("GeneralConfigData: reception level %u out of range, 0 used\n", m_nDmbSignalLevel);
    m_nDmbSignalLevel = 0;
    sound = false;
  }
  // False means that something was replaced, not that bad values remain; a caller can use it to
  // tell whether the settings differ from what was loaded.
  return sound;
}
