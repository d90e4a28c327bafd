/*
 * Defines the shared settings and playback records, and fills, resets and checks those for music
 * and movies. Paths enter through StorePath, which always leaves a terminated field, and IsValid
 * rejects a record with an out-of-range value or an unterminated path.
 */
#include "shell/records.h"

MainThemeConfig g_MainThemeConfig;
GUIDE_LINE_POS g_SavedGuideLinePos;
PhotoData g_PhotoData;
MusicTime g_MusicTime;
MovieTime g_MovieTime;
GeneralMusicConfig g_GeneralMusicConfig;
GeneralMovieConfig g_GeneralMovieConfig;
DMBConfig g_DMBConfig;
AVOutConfig g_AVOutConfig;

namespace {
// Copies a path into a fixed field with its terminator; a path that does not
// fit is refused and leaves the field empty, so it is never overrun.
template <size_t N>
void StorePath(WCHAR (&field)[N], const WCHAR* path) {
  size_t n = 0;
  if (path) {
    while (path[n] && n < N) ++n;
  }
  // The terminator needs a place too: in a field of 8 characters a path of 7 fits, while one of 8
  // gives n = 8 and is stored as empty.
  if (!path || n >= N) n = 0;
  for (size_t i = 0; i < n; ++i) field[i] = path[i];
  // Zeroing the whole rest also removes the tail of a longer path stored earlier.
  for (size_t i = n; i < N; ++i) field[i] = 0;
}

// Searches only within the field, so it is usable on contents that may have no terminator.
template <size_t N>
bool Terminated(const WCHAR (&field)[N]) {
  for (size_t i = 0; i < N; ++i) {
    if (field[i] == 0) return true;
  }
  return false;
}
}  // namespace

void GeneralMusicConfig::SetLastFile(const WCHAR* path) { StorePath(m_szLastFile, path); }

// These values pass IsValid: volume 8 lies within its limit of 10 and the rest are zero.
void GeneralMusicConfig::SetDefaults() {
  m_nEQ = 0;
  m_bShuffle = 0;
  m_nRepeat = 0;
  m_szLastFile[0] = 0;
  m_nVolume = 8;
  m_bMute = 0;
}

bool GeneralMusicConfig::IsValid() const {
  return m_nEQ <= 4 && m_bShuffle <= 1 && m_nRepeat <= 2 && m_nVolume <= 10 && m_bMute <= 1 &&
         Terminated(m_szLastFile);
}

void GeneralMovieConfig::SetLastFile(const WCHAR* path) { StorePath(m_szLastFile, path); }

void GeneralMovieConfig::SetDefaults() {
  ResetResume();
  ResetLastFile();
  ResetVolume();
  ResetMute();
  ResetRepeatMode();
  ResetSubtitle();
}

bool GeneralMovieConfig::IsValid() const {
  return m_nRepeatMode <= 2 && m_bSubtitle <= 1 && m_bResume <= 1 && m_nVolume <= 10 &&
         m_bMute <= 1 && Terminated(m_szLastFile);
}
