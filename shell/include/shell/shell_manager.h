// The shell's global service object: record files and start-up loading.
#pragma once

#include "kernel/types.h"

class CShellManager {
 public:
  CShellManager();
  ~CShellManager() {}

  // Raw whole-record access. Reading succeeds only for a file of exactly size
  // bytes, and only then changes the buffer. Writing goes to a file beside the
  // target, is flushed and then takes the target's place; a short write fails.
  BOOL ReadConfigFile(LPCWSTR path, void* buffer, DWORD size);
  BOOL WriteConfigFile(LPCWSTR path, const void* buffer, DWORD size);

  // Each loader also rejects a record whose fields are out of range (the
  // general record instead mends each group that is out of range).
  BOOL LoadGeneralConfig();
  BOOL SaveGeneralConfig();
  BOOL LoadMusicTime();
  BOOL SaveMusicTime();
  BOOL LoadPhotoData();
  BOOL SavePhotoData();
  BOOL LoadGeneralMusicConfig();
  BOOL SaveGeneralMusicConfig();
  BOOL LoadDmbConfig();
  BOOL SaveDmbConfig();
  BOOL LoadMovieTime();
  BOOL SaveMovieTime();
  BOOL LoadGeneralMovieConfig();
  BOOL SaveGeneralMovieConfig();
  BOOL LoadTrackmarkSetting();
  BOOL SaveTrackmarkSetting();
  BOOL LoadMainThemeConfig();
  BOOL SaveMainThemeConfig();

  // Reads every record or writes its defaults, then applies volume, sound
  // output and the storage status.
  BOOL LoadAllConfigs();

  int m_nUserVolume = 0;
};

extern CShellManager g_ShellManager;
