// The records of other modules that the shell's start-up loader reads and
// writes whole (layout and defaults only; their modules own the behaviour).
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/types.h"

// "\DataStorage\MainThemeConfig.cfg", 4 bytes: theme 1..3.
struct MainThemeConfig {
  uint32_t m_nTheme = 1;
  UINT GetTheme() const { return m_nTheme; }
  void SetTheme(UINT theme) { m_nTheme = theme; }
  void SetDefault() { m_nTheme = 1; }
  bool IsValid() const { return m_nTheme >= 1 && m_nTheme <= 3; }
};
static_assert(sizeof(MainThemeConfig) == 4);
extern MainThemeConfig g_MainThemeConfig;

// The saved rear guide-line position of the AV-in screen.
struct GUIDE_LINE_POS {
  int32_t leftX = 67;
  int32_t leftY = 120;
  int32_t rightX = 473;
  int32_t rightY = 120;
  int32_t shape = 0;  // 0..4
};
static_assert(sizeof(GUIDE_LINE_POS) == 20);

// "\DataStorage\TrackmarkSetting.cfg", 24 bytes, the form both the shell and
// Trackmark read and write: the five guide-line words and one reserved word.
// The defaults are Trackmark's own; the shell writes its GUIDE_LINE_POS over them.
struct REARGUIDE_SETTING {
  int32_t leftX = 0;
  int32_t leftY = 120;
  int32_t rightX = 400;
  int32_t rightY = 120;
  int32_t shape = 0;     // 0..4
  int32_t reserved = 0;  // written 0 by the shell, left as read by Trackmark
};
static_assert(sizeof(REARGUIDE_SETTING) == 24);
static_assert(offsetof(REARGUIDE_SETTING, shape) == 16);
extern GUIDE_LINE_POS g_SavedGuideLinePos;

// "\DataStorage\PhotoData.cfg", 64 bytes.
struct PhotoData {
  PhotoData() {}
  // Leaves the record as constructed.
  void SetDefaults() {}

  uint32_t reserved0[3] = {};
  uint32_t m_nOptionRotation = 0;
  int32_t m_iSavedTopIndex = 0;
  uint32_t reserved20 = 0;
  int32_t m_iCurrentItem = 0;
  int32_t m_iCurrentScreen = 0;
  int32_t m_iPrevScreen = 0;
  uint8_t m_bLoading = 0;
  uint8_t m_bListing = 0;
  uint8_t m_bDecoding = 0;
  uint8_t m_bThumbnailRunning = 0;
  // In memory the thumbnail worker's lock; never read from or written to the file.
  uint8_t m_lockArea[20] = {};
  uint8_t m_bFirstView = 0;
  uint8_t reserved61[3] = {};
};
static_assert(sizeof(PhotoData) == 64);
static_assert(offsetof(PhotoData, m_lockArea) == 40);
extern PhotoData g_PhotoData;

// "\DataStorage\MusicTime.cfg" and "\DataStorage\MovieTime.cfg", 8 bytes each,
// one layout under two names.
struct PlayTimeRecord {
  uint32_t m_nPosition = 0;
  uint32_t m_nDuration = 0;
  void SetPosition(UINT s) { m_nPosition = s; }
  void SetDuration(UINT s) { m_nDuration = s; }
  UINT GetPosition() const { return m_nPosition; }
  UINT GetDuration() const { return m_nDuration; }
};
struct MusicTime : PlayTimeRecord {};
static_assert(sizeof(MusicTime) == 8);
extern MusicTime g_MusicTime;

struct MovieTime : PlayTimeRecord {};
static_assert(sizeof(MovieTime) == 8);
extern MovieTime g_MovieTime;

// "\DataStorage\GeneralMusicConfig.cfg", 540 bytes.
struct GeneralMusicConfig {
  uint32_t m_nEQ = 0;
  uint8_t m_bShuffle = 0;
  uint8_t pad5[3] = {};
  uint32_t m_nRepeat = 0;
  WCHAR m_szLastFile[260] = {};
  uint32_t m_nVolume = 8;
  uint8_t m_bMute = 0;
  uint8_t pad537[3] = {};

  UINT GetEQ() const { return m_nEQ; }
  void SetEQ(UINT v) { m_nEQ = v; }
  BYTE GetShuffle() const { return m_bShuffle; }
  void SetShuffle(BYTE v) { m_bShuffle = v; }
  UINT GetRepeat() const { return m_nRepeat; }
  void SetRepeat(UINT v) { m_nRepeat = v; }
  const WCHAR* GetLastFile() const { return m_szLastFile; }
  // Stores at most 259 characters; a longer path is refused and the field emptied.
  void SetLastFile(const WCHAR* path);
  UINT GetVolume() const { return m_nVolume; }
  void SetVolume(UINT v) { m_nVolume = v; }
  BYTE IsMute() const { return m_bMute; }
  void SetMute(BYTE v) { m_bMute = v; }
  void ResetVolume() { m_nVolume = 8; }
  void ResetMute() { m_bMute = 0; }
  void SetDefaults();
  // Out-of-range fields, or a last file without its terminator, give the defaults.
  bool IsValid() const;
};
static_assert(sizeof(GeneralMusicConfig) == 540);
static_assert(offsetof(GeneralMusicConfig, m_nVolume) == 532);
extern GeneralMusicConfig g_GeneralMusicConfig;

// "\DataStorage\GeneralMovieConfig.cfg", 536 bytes.
struct GeneralMovieConfig {
  uint32_t m_nRepeatMode = 0;
  uint8_t m_bSubtitle = 1;
  uint8_t m_bResume = 1;
  uint8_t pad6[2] = {};
  uint32_t m_nVolume = 8;
  uint8_t m_bMute = 1;
  uint8_t pad13 = 0;
  WCHAR m_szLastFile[261] = {};

  UINT GetRepeatMode() const { return m_nRepeatMode; }
  void SetRepeatMode(UINT v) { m_nRepeatMode = v; }
  void ResetRepeatMode() { m_nRepeatMode = 0; }
  BYTE IsSubtitleOn() const { return m_bSubtitle; }
  void SetSubtitleOn(BYTE v) { m_bSubtitle = v; }
  void ResetSubtitle() { m_bSubtitle = 1; }
  BYTE IsResumeOn() const { return m_bResume; }
  void SetResumeOn(BYTE v) { m_bResume = v; }
  void ResetResume() { m_bResume = 1; }
  UINT GetVolume() const { return m_nVolume; }
  void SetVolume(UINT v) { m_nVolume = v; }
  void ResetVolume() { m_nVolume = 8; }
  BYTE IsMute() const { return m_bMute; }
  void SetMute(BYTE v) { m_bMute = v; }
  void ResetMute() { m_bMute = 0; }
  const WCHAR* GetLastFile() const { return m_szLastFile; }
  // Stores at most 260 characters; a longer path is refused and the field emptied.
  void SetLastFile(const WCHAR* path);
  void ResetLastFile() { m_szLastFile[0] = 0; }
  void SetDefaults();
  bool IsValid() const;
};
static_assert(sizeof(GeneralMovieConfig) == 536);
static_assert(offsetof(GeneralMovieConfig, m_szLastFile) == 14);
extern GeneralMovieConfig g_GeneralMovieConfig;

// "\DataStorage\DMB.cfg", 12 bytes; only the T-DMB screen writes it.
// The list kinds of the T-DMB screen.
enum : uint32_t { DMB_LIST_DMB = 0, DMB_LIST_DAB = 1 };
struct DMBConfig {
  uint32_t m_nListKind = DMB_LIST_DMB;
  int32_t m_nDmbIndex = 0;
  int32_t m_nDabIndex = 0;
  bool IsValid() const { return m_nListKind <= DMB_LIST_DAB && m_nDmbIndex >= -1 && m_nDabIndex >= -1; }
};
static_assert(sizeof(DMBConfig) == 12);
extern DMBConfig g_DMBConfig;

// "\DataStorage\AVOutConfig.cfg", 16 bytes; its own screen loads and saves it.
struct AVOutConfig {
  AVOutConfig() { SetDefaults(); }
  void SetDefaults() {
    m_nVerticalOffset = 1;
    m_nHorizontalOffset = 0;
    m_nBrightness = 5;
    m_nContrast = 5;
  }
  int GetVerticalOffset() const { return m_nVerticalOffset; }
  int GetHorizontalOffset() const { return m_nHorizontalOffset; }
  int GetBrightness() const { return m_nBrightness; }
  int GetContrast() const { return m_nContrast; }
  void SetVerticalOffset(int v) { m_nVerticalOffset = v; }
  void SetHorizontalOffset(int v) { m_nHorizontalOffset = v; }
  void SetBrightness(int v) { m_nBrightness = v; }
  void SetContrast(int v) { m_nContrast = v; }
  bool IsValid() const {
    return m_nBrightness >= 0 && m_nBrightness <= 10 && m_nContrast >= 0 && m_nContrast <= 10;
  }

  int32_t m_nVerticalOffset;
  int32_t m_nHorizontalOffset;
  int32_t m_nBrightness;
  int32_t m_nContrast;
};
static_assert(sizeof(AVOutConfig) == 16);
extern AVOutConfig g_AVOutConfig;
