// The shell's general settings record and the RAM-only storage status.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/types.h"

// Saved as its raw 136-byte image in "\DataStorage\GeneralConfigData.cfg".
// Fields are public: some modules use them as plain members.
struct GeneralConfigData {
  // Starts from the zero initialisers on the members below, except where the constructor's own
  // initialiser list gives a member another value.
  GeneralConfigData();
  ~GeneralConfigData() {}

  // Group defaults; none of them saves.
  void ResetVolumeSettings();
  void ResetSoundOutput();
  void ResetBrightness();
  void ResetGeneralSettings();
  void ResetPhotoSettings();
  void ResetScreenSettings();
  // The six fixed FM presets.
  void ResetFmPresets();
  // Puts each group whose fields are out of range back to its defaults, with a
  // debug line per group; true when the record was already sound.
  bool MendOutOfRange();

  UINT GetSoundOutput() const { return m_nSoundOutput; }
  // This setter and the inline ones below change only the record in memory and accept the value
  // unchecked, so callers must pass one in range. A check added here would miss modules that write
  // the public fields directly.
  void SetSoundOutput(UINT v) { m_nSoundOutput = v; }
  // The preset that the index selects; the first preset when the index is out of range.
  float GetFmFrequency() const { return m_fFmPreset[m_nFmPresetIndex < 6 ? m_nFmPresetIndex : 0]; }
  // Takes a frequency in MHz, not an index, although the value kept in the record is the index
  // that GetFmFrequency reads.
  BOOL SetFmPresetIndex(float mhz);
  BOOL IsAutoBrightness() const { return m_bAutoBrightness; }
  // The on/off setters keep only the low 8 bits of their argument: 1 is stored as 1, but 256 would
  // be stored as 0. Pass 0 or 1.
  void SetAutoBrightness(int v) { m_bAutoBrightness = static_cast<BYTE>(v); }
  UINT GetBrightness() const { return m_nBrightness; }
  void SetBrightness(UINT v) { m_nBrightness = v; }
  UINT GetDayBrightness() const { return m_nDayBrightness; }
  void SetDayBrightness(UINT v) { m_nDayBrightness = v; }
  UINT GetNightBrightness() const { return m_nNightBrightness; }
  void SetNightBrightness(UINT v) { m_nNightBrightness = v; }
  UINT GetDayStartHour() const { return m_nDayStartHour; }
  void SetDayStartHour(UINT v) { m_nDayStartHour = v; }
  UINT GetNightStartHour() const { return m_nNightStartHour; }
  void SetNightStartHour(UINT v) { m_nNightStartHour = v; }
  BOOL IsSpeedVolumeOn() const { return m_bSpeedVolume; }
  void SetSpeedVolumeOn(int v) { m_bSpeedVolume = static_cast<BYTE>(v); }
  BOOL IsMute() const { return m_bMute; }
  void SetMute(int v) { m_bMute = static_cast<BYTE>(v); }
  UINT GetVolume() const { return m_nVolume; }
  void SetVolume(UINT v) { m_nVolume = v; }
  // The DMB mute and volume are fields of their own, so changing them leaves m_bMute and m_nVolume
  // as they were.
  BOOL IsDmbMute() const { return m_bDmbMute; }
  void SetDmbMute(int v) { m_bDmbMute = static_cast<BYTE>(v); }
  UINT GetDmbVolume() const { return m_nDmbVolume; }
  void SetDmbVolume(UINT v) { m_nDmbVolume = v; }
  BOOL IsGuidanceMixOn() const { return m_bGuidanceMix; }
  void SetGuidanceMixOn(int v) { m_bGuidanceMix = static_cast<BYTE>(v); }
  BOOL IsScreenSaverOn() const { return m_bScreenSaver; }
  void SetScreenSaverOn(int v) { m_bScreenSaver = static_cast<BYTE>(v); }
  BOOL IsParkingLineOn() const { return m_bParkingLine; }
  void SetParkingLineOn(int v) { m_bParkingLine = static_cast<BYTE>(v); }
  BOOL IsVoyraOn() const { return m_bVoyra; }
  void SetVoyraOn(int v) { m_bVoyra = static_cast<BYTE>(v); }
  UINT GetBootMode() const { return m_nBootMode; }
  void SetBootMode(UINT v) { m_nBootMode = v; }
  UINT GetPrevMode() const { return m_nPrevMode; }
  void SetPrevMode(UINT v) { m_nPrevMode = v; }
  BOOL IsWarningOn() const { return m_bWarning; }
  void SetWarningOn(int v) { m_bWarning = static_cast<BYTE>(v); }
  // There is no matching getter; a reader takes m_nLastSource directly.
  void SetLastSource(UINT v) { m_nLastSource = v; }
  UINT GetCurrentMode() const { return m_nCurrentMode; }
  void SetCurrentMode(UINT v) { m_nCurrentMode = v; }

  // The number in a reserved or pad name is its byte offset in the saved image. These fields hold
  // their place: removing one would shift what follows and misread existing files.
  uint32_t m_reserved0 = 0;
  uint32_t m_nSoundOutput = 0;
  uint32_t m_nFmPresetIndex = 0;
  uint32_t m_reserved12 = 0;
  // Six 4-byte floats fill bytes 16 to 39, which puts the next field at 40. The count must agree
  // with the bound of 6 in GetFmFrequency.
  float m_fFmPreset[6] = {};
  uint8_t m_bAutoBrightness = 0;
  // Explicit padding: the flag takes byte 40 and the next 32-bit field needs a multiple of 4, so
  // it starts at 44. Naming the gap gives it a defined zero in the raw image.
  uint8_t m_pad41[3] = {};
  uint32_t m_nBrightness = 0;
  uint32_t m_nDayBrightness = 0;
  uint32_t m_nNightBrightness = 0;
  uint32_t m_nDayStartHour = 0;
  uint32_t m_nNightStartHour = 0;
  uint32_t m_reserved64 = 0;
  uint32_t m_reserved68 = 0;
  uint32_t m_nDmbSignalLevel = 0;
  int32_t m_reserved76 = 0;
  uint32_t m_nSlideInterval = 0;
  uint32_t m_nPhotoRotation = 0;
  // Four single bytes, 88 to 91, bring the volume to 92 without a hidden gap.
  uint8_t m_bShowFileName = 0;
  uint8_t m_bSpeedVolume = 0;
  uint8_t m_bMute = 0;
  uint8_t m_pad91 = 0;
  uint32_t m_nVolume = 0;
  uint8_t m_bDmbMute = 0;
  uint8_t m_pad97[3] = {};
  uint32_t m_nDmbVolume = 0;
  // Eight single bytes, 104 to 111, run up to the boot mode at 112; a new flag can only take over
  // a reserved or pad byte here.
  uint8_t m_reserved104 = 0;
  uint8_t m_bGuidanceMix = 0;
  uint8_t m_pad106 = 0;
  uint8_t m_bScreenSaver = 0;
  uint8_t m_reserved108 = 0;
  uint8_t m_reserved109 = 0;
  uint8_t m_bParkingLine = 0;
  uint8_t m_bVoyra = 0;
  uint32_t m_nBootMode = 0;
  uint32_t m_nPrevMode = 0;
  uint8_t m_bWarning = 0;
  uint8_t m_reserved121 = 0;
  uint8_t m_pad122[2] = {};
  uint32_t m_reserved124 = 0;
  uint32_t m_nLastSource = 0;
  // The last word occupies bytes 132 to 135 and closes the 136-byte image.
  uint32_t m_nCurrentMode = 0;
};
// The struct is saved as raw bytes, so its layout is the file format. These checks stop the build
// when an edit moves a pinned field or changes the size.
static_assert(sizeof(GeneralConfigData) == 136);
static_assert(offsetof(GeneralConfigData, m_fFmPreset) == 16);
static_assert(offsetof(GeneralConfigData, m_bAutoBrightness) == 40);
static_assert(offsetof(GeneralConfigData, m_nBrightness) == 44);
static_assert(offsetof(GeneralConfigData, m_nDmbSignalLevel) == 72);
static_assert(offsetof(GeneralConfigData, m_bShowFileName) == 88);
static_assert(offsetof(GeneralConfigData, m_nVolume) == 92);
static_assert(offsetof(GeneralConfigData, m_nDmbVolume) == 100);
static_assert(offsetof(GeneralConfigData, m_bScreenSaver) == 107);
static_assert(offsetof(GeneralConfigData, m_nBootMode) == 112);
static_assert(offsetof(GeneralConfigData, m_bWarning) == 120);
static_assert(offsetof(GeneralConfigData, m_nCurrentMode) == 132);

extern GeneralConfigData g_GeneralConfigData;

// State of the removable storage; RAM only. Ports are 1, 2 or 3.
struct StorageStatus {
  StorageStatus() {}
  ~StorageStatus() {}

  BOOL IsSDCardPresent() const { return m_bSDPresent; }
  void SetSDCardPresent(int v) { m_bSDPresent = static_cast<BYTE>(v); }
  BOOL IsSDWriteProtected() const { return m_bSDWriteProtected; }
  void SetSDWriteProtected(int v) { m_bSDWriteProtected = static_cast<BYTE>(v); }
  UINT GetSDUsedPercent() const { return m_nSDUsedPercent; }
  void SetSDUsedPercent(UINT v) { m_nSDUsedPercent = v; }
  // Ports count from 1, so port 3 reads element 2. The port is not checked: 0 or 4 would reach
  // outside the three-element array.
  BYTE GetUSBStatus(int port) const { return m_nUSBStatus[port - 1]; }
  void SetUSBStatus(int port, int state) { m_nUSBStatus[port - 1] = static_cast<BYTE>(state); }
  BYTE GetLastUSBStatus(int port) const { return m_nLastUSBStatus[port - 1]; }
  // Kept apart from the current status, so SetUSBStatus does not update it; the caller must store
  // it separately.
  void SetLastUSBStatus(int port, int state) { m_nLastUSBStatus[port - 1] = static_cast<BYTE>(state); }

  // This struct is not a file image, so its field order and size carry no format and no layout
  // checks are needed.
  uint8_t m_bSDPresent = 0;
  uint8_t m_bSDWriteProtected = 0;
  uint32_t m_nSDUsedPercent = 0;
  uint8_t m_nUSBStatus[3] = {};
  uint8_t m_nLastUSBStatus[3] = {};
};

extern StorageStatus g_StorageStatus;
