/*
 * Loads and saves the settings records under \DataStorage, moving each between its file and a
 * global object. Reads and writes pass through ReadConfigFile and WriteConfigFile, which deal in
 * whole records of a fixed size. LoadAllConfigs ties them together: it loads the records in turn,
 * puts defaults in place of most that fail, and then hands brightness, volume, sound output and
 * storage state to the other modules. Work that needs the device is registered for startup instead
 * of running in the constructor.
 */
#include "shell/shell_manager.h"

#include <cstring>
#include <vector>

#include "board/halport.h"
#include "kernel/debug.h"
#include "kernel/devroot.h"
#include "kernel/files.h"
#include "mfc/app.h"
#include "shell/messages.h"
#include "user/messages.h"
#include "shell/device_control.h"
#include "shell/general_config.h"
#include "shell/records.h"
#include "shell/storage.h"
#include "screens/settings.h"

CShellManager g_ShellManager;

namespace {
// What the constructor does on the device, once the device root is joined.
void ConstructShellManager() {
  // This runs through the startup registration below, not during static construction, when the
  // device root is not yet joined.
  g_ShellManager.m_nEwsMessage = RegisterWindowMessageW(u"CONTROLLER_TO_EWS_MSG");
  g_ShellManager.LoadLayerLibrary();
}
platform::mfc::StartupRegistration s_row(kRowShellManager, "shell manager", &ConstructShellManager);
}  // namespace

namespace {
constexpr const WCHAR* kGeneralConfigFile = u"\\DataStorage\\GeneralConfigData.cfg";
constexpr const WCHAR* kMusicTimeFile = u"\\DataStorage\\MusicTime.cfg";
constexpr const WCHAR* kPhotoDataFile = u"\\DataStorage\\PhotoData.cfg";
constexpr const WCHAR* kMusicConfigFile = u"\\DataStorage\\GeneralMusicConfig.cfg";
constexpr const WCHAR* kDmbConfigFile = u"\\DataStorage\\DMB.cfg";
constexpr const WCHAR* kMovieTimeFile = u"\\DataStorage\\MovieTime.cfg";
constexpr const WCHAR* kMovieConfigFile = u"\\DataStorage\\GeneralMovieConfig.cfg";
constexpr const WCHAR* kTrackmarkFile = u"\\DataStorage\\TrackmarkSetting.cfg";
constexpr const WCHAR* kThemeFile = u"\\DataStorage\\MainThemeConfig.cfg";
constexpr const WCHAR* kFactoryGuidePicture = u"\\ResidentFlash\\System\\Images\\Rearguide\\parking.dat";
constexpr const WCHAR* kGuidePicture = u"\\DataStorage\\parking.dat";

std::u16string Beside(LPCWSTR path) { return std::u16string(path) + u".new"; }

// Reads a file of exactly size bytes into out.
bool ReadExact(LPCWSTR path, void* out, DWORD size) {
  HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD high = 0;
  DWORD length = GetFileSize(h, &high);
  bool ok = false;
  // The size is the only check of the layout made here. The high half is tested too, so a file
  // above 4 GB whose low half happens to match is refused.
  if (high == 0 && length == size) {
    DWORD got = 0;
    ok = ReadFile(h, out, size, &got, nullptr) && got == size;
  } else {
    platform::DebugPrintf("record %s: %u bytes where %u belong, taken as missing\n",
                platform::ToUtf8(path).c_str(), unsigned(length), unsigned(size));
  }
  CloseHandle(h);
  return ok;
}

// A record must be of its module's valid form; else it counts as missing.
template <class T>
BOOL LoadChecked(LPCWSTR path, T& record) {
  // Works on a copy, so a failed read or an invalid record leaves the live object untouched. The
  // file's bytes are copied straight over T, so T must be a plain record without pointers or owned
  // resources.
  T loaded = record;
  if (!g_ShellManager.ReadConfigFile(path, &loaded, sizeof(T))) return FALSE;
  if (!loaded.IsValid()) {
    platform::DebugPrintf("record %s: fields out of range, defaults used\n", platform::ToUtf8(path).c_str());
    return FALSE;
  }
  record = loaded;
  return TRUE;
}
}  // namespace

CShellManager::CShellManager() {}

// The caller's buffer is written only once all the bytes have been read, so callers may pass a
// live global and still find it unchanged after FALSE.
BOOL CShellManager::ReadConfigFile(LPCWSTR path, void* buffer, DWORD size) {
  std::vector<uint8_t> bytes(size);
  if (!ReadExact(path, bytes.data(), size)) {
    // A write that stopped between removing the old file and renaming the
    // new one left the complete new record beside it.
    std::u16string beside = Beside(path);
    // The copy beside is used only when the record itself is absent. A record that exists with the
    // wrong size fails at once, without falling back to the copy.
    if (GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES ||
        !ReadExact(beside.c_str(), bytes.data(), size))
      return FALSE;
    // The rename's result does not matter for this load, since the bytes are already in memory; if
    // it fails, the next load finds the copy again.
    MoveFileW(beside.c_str(), path);
  }
  std::memcpy(buffer, bytes.data(), size);
  return TRUE;
}

BOOL CShellManager::WriteConfigFile(LPCWSTR path, const void* buffer, DWORD size) {
  // One rename over the old record: a power cut leaves the old or the new one whole.
  if (platform::ReplaceRecordFile(path, buffer, size)) return TRUE;
  platform::DebugPrintf("record %s: write failed, old record kept\n", platform::ToUtf8(path).c_str());
  return FALSE;
}

BOOL CShellManager::LoadGeneralConfig() {
  GeneralConfigData loaded = g_GeneralConfigData;
  if (!ReadConfigFile(kGeneralConfigFile, &loaded, sizeof loaded)) return FALSE;
  // Bad fields are repaired one record at a time here, where LoadChecked would refuse the whole
  // record and lose the good settings with it.
  loaded.MendOutOfRange();
  g_GeneralConfigData = loaded;
  return TRUE;
}
BOOL CShellManager::SaveGeneralConfig() {
  // Saved from a copy, so putting the user's volume in the image does not change the volume now
  // playing.
  GeneralConfigData image = g_GeneralConfigData;
  // A volume set by the speed volume is the car's, not the user's: the file keeps
  // the user's own. A volume changed since by anyone else is the user's again.
  if (m_bSpeedRaised && !m_bSpeedStepping && image.m_nVolume != uint32_t(m_nSpeedStep)) m_bSpeedRaised = false;
  // With an own volume of 5 raised to 7, the file gets 5 while memory keeps 7.
  if (m_bSpeedRaised) image.m_nVolume = static_cast<uint32_t>(m_nOwnVolume);
  return WriteConfigFile(kGeneralConfigFile, &image, sizeof image);
}

BOOL CShellManager::LoadMusicTime() {
  // Read directly into the global with no check of the values; a failed read leaves it as it was.
  return ReadConfigFile(kMusicTimeFile, &g_MusicTime, sizeof g_MusicTime);
}
BOOL CShellManager::SaveMusicTime() {
  return WriteConfigFile(kMusicTimeFile, &g_MusicTime, sizeof g_MusicTime);
}

BOOL CShellManager::LoadPhotoData() {
  PhotoData loaded;
  if (!ReadConfigFile(kPhotoDataFile, &loaded, sizeof loaded)) return FALSE;
  // The lock area in memory is the live lock; the file's bytes there are not used.
  std::memcpy(loaded.m_lockArea, g_PhotoData.m_lockArea, sizeof loaded.m_lockArea);
  std::memcpy(&g_PhotoData, &loaded, sizeof loaded);
  return TRUE;
}
BOOL CShellManager::SavePhotoData() {
  PhotoData image;
  std::memcpy(&image, &g_PhotoData, sizeof image);
  // The lock's momentary state means nothing after a restart, so zeros go to the file in its
  // place.
  std::memset(image.m_lockArea, 0, sizeof image.m_lockArea);
  return WriteConfigFile(kPhotoDataFile, &image, sizeof image);
}

BOOL CShellManager::LoadGeneralMusicConfig() { return LoadChecked(kMusicConfigFile, g_GeneralMusicConfig); }
BOOL CShellManager::SaveGeneralMusicConfig() {
  return WriteConfigFile(kMusicConfigFile, &g_GeneralMusicConfig, sizeof g_GeneralMusicConfig);
}

BOOL CShellManager::LoadDmbConfig() { return LoadChecked(kDmbConfigFile, g_DMBConfig); }
BOOL CShellManager::SaveDmbConfig() {
  return WriteConfigFile(kDmbConfigFile, &g_DMBConfig, sizeof g_DMBConfig);
}

BOOL CShellManager::LoadMovieTime() {
  return ReadConfigFile(kMovieTimeFile, &g_MovieTime, sizeof g_MovieTime);
}
BOOL CShellManager::SaveMovieTime() {
  return WriteConfigFile(kMovieTimeFile, &g_MovieTime, sizeof g_MovieTime);
}

BOOL CShellManager::LoadGeneralMovieConfig() { return LoadChecked(kMovieConfigFile, g_GeneralMovieConfig); }
BOOL CShellManager::SaveGeneralMovieConfig() {
  return WriteConfigFile(kMovieConfigFile, &g_GeneralMovieConfig, sizeof g_GeneralMovieConfig);
}

BOOL CShellManager::LoadTrackmarkSetting() {
  REARGUIDE_SETTING record;
  if (!ReadConfigFile(kTrackmarkFile, &record, sizeof record)) return FALSE;
  // Shapes 0 to 4 are accepted; any other makes the load fail, and LoadAllConfigs then writes the
  // default guide lines.
  if (record.shape < 0 || record.shape > 4) {
    platform::DebugPrintf("record TrackmarkSetting.cfg: shape %d out of range, defaults used\n", record.shape);
    return FALSE;
  }
  g_SavedGuideLinePos = GUIDE_LINE_POS{record.leftX, record.leftY, record.rightX, record.rightY, record.shape};
  return TRUE;
}
BOOL CShellManager::SaveTrackmarkSetting() {
  const GUIDE_LINE_POS& pos = g_SavedGuideLinePos;
  // The record has one field more than the live position, and it is stored as 0.
  REARGUIDE_SETTING record{pos.leftX, pos.leftY, pos.rightX, pos.rightY, pos.shape, 0};
  return WriteConfigFile(kTrackmarkFile, &record, sizeof record);
}

BOOL CShellManager::LoadMainThemeConfig() { return LoadChecked(kThemeFile, g_MainThemeConfig); }
BOOL CShellManager::SaveMainThemeConfig() {
  return WriteConfigFile(kThemeFile, &g_MainThemeConfig, sizeof g_MainThemeConfig);
}

// Call this before anything relies on the settings globals. A record that fails to load is set to
// defaults and saved at once, so the next start finds a valid file; the T-DMB record is the
// exception.
BOOL CShellManager::LoadAllConfigs() {
  // The folder has to exist before the first save below, or none of the defaults could be written.
  if (GetFileAttributesW(u"\\DataStorage") == INVALID_FILE_ATTRIBUTES)
    CreateDirectoryW(u"\\DataStorage", nullptr);

  GeneralConfigData& config = g_GeneralConfigData;
  if (!LoadGeneralConfig()) {
    config.ResetVolumeSettings();
    config.ResetSoundOutput();
    config.ResetBrightness();
    config.ResetGeneralSettings();
    config.ResetPhotoSettings();
    config.ResetScreenSettings();
    SaveGeneralConfig();
  }
  if (!LoadMainThemeConfig()) {
    g_MainThemeConfig.SetDefault();
    SaveMainThemeConfig();
  }
  if (!LoadGeneralMusicConfig()) {
    g_GeneralMusicConfig.SetDefaults();
    SaveGeneralMusicConfig();
  }
  if (!LoadPhotoData()) {
    g_PhotoData.SetDefaults();
    SavePhotoData();
  }
  if (!LoadMusicTime()) {
    g_MusicTime.SetPosition(0);
    g_MusicTime.SetDuration(0);
    SaveMusicTime();
  }
  if (!LoadGeneralMovieConfig()) {
    g_GeneralMovieConfig.SetDefaults();
    SaveGeneralMovieConfig();
  }
  if (!LoadMovieTime()) {
    g_MovieTime.SetPosition(0);
    g_MovieTime.SetDuration(0);
    SaveMovieTime();
  }
  if (!LoadTrackmarkSetting()) {
    // FALSE lets the copy overwrite an existing picture, so the picture goes back to the factory
    // one together with the line positions.
    CopyFileW(kFactoryGuidePicture, kGuidePicture, FALSE);
    ChangeParkingLine();
    g_SavedGuideLinePos = GUIDE_LINE_POS();
    SaveTrackmarkSetting();
  }
  // A missing T-DMB record keeps its constructed values; only its screen writes it.
  LoadDmbConfig();
  // Comes after the general record has been loaded or reset, so that the brightness in force is
  // the final one.
  g_SettingController.ApplyBrightness();

  config.ResetFmPresets();
  if (config.IsMute()) {
    // Muting silences only the output; the configured volume stays in the record. The speed
    // volume's floor is not set on this path, and ApplySpeedVolume returns early while mute is on.
    g_CDControlManager.SetVolume(0);
  } else {
    g_CDControlManager.SetVolume(static_cast<int>(config.GetVolume()));
    m_nUserVolume = static_cast<int>(config.GetVolume());
  }
  g_CDControlManager.SetSoundOutput(config.GetSoundOutput());
  // Until the settings screen refreshes them from the record.
  g_SettingView.SetSoundOutput(1);

  g_StorageStatus.SetSDCardPresent(IsSDCardPresent());
  g_StorageStatus.SetSDUsedPercent(GetSDCardUsedPercent());
  // Only port 1 is given a state here.
  g_StorageStatus.SetUSBStatus(1, IsUsbRootPresent(1));
  return TRUE;
}
