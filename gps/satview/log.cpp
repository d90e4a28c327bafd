// The NMEA log: every sentence read, kept in one block allocated at start so
// a long drive needs no further allocation, saved to the card by SAVE.
#include <cstdio>
#include <cstring>
#include <new>

#include "satview/satview.h"

NMEA_LOG g_NmeaLog;

NMEA_LOG::NMEA_LOG() : m_nLength(0), m_pBuffer(new (std::nothrow) char[kNmeaLogBufferSize]) {
  if (m_pBuffer) m_pBuffer[0] = 0;
}

NMEA_LOG::~NMEA_LOG() { delete[] m_pBuffer; }

int NMEA_LOG::Length() {
  std::lock_guard<std::mutex> g(m_lock);
  return m_nLength;
}

BOOL NMEA_LOG::Append(const char* text) {
  std::lock_guard<std::mutex> g(m_lock);
  if (!m_pBuffer || !text || text[0] != '$') return FALSE;
  size_t length = std::strlen(text);
  if (size_t(m_nLength) + length >= size_t(kNmeaLogLimit)) return FALSE;  // full: refused silently
  std::memcpy(m_pBuffer + m_nLength, text, length);
  m_pBuffer[m_nLength + length] = '\n';
  m_pBuffer[m_nLength + length + 1] = 0;
  m_nLength += int(length + 1);
  return TRUE;
}

BOOL NMEA_LOG::Save() {
  std::lock_guard<std::mutex> g(m_lock);
  if (!m_pBuffer || m_nLength == 0) return FALSE;
  SYSTEMTIME now{};
  GetLocalTime(&now);
  constexpr LPCWSTR kFolder = u"\\SDMMC DISK";
  WCHAR path[MAX_PATH];
  _snwprintf(path, MAX_PATH, u"%s\\NMEA_%02d%02d%02d.txt", kFolder, now.wHour, now.wMinute, now.wSecond);
  // A log of another day saved at the same second is kept: this one takes
  // the next free "_n" name.
  for (int n = 1; GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; ++n) {
    if (n > 9999) return FALSE;
    _snwprintf(path, MAX_PATH, u"%s\\NMEA_%02d%02d%02d_%d.txt", kFolder, now.wHour, now.wMinute, now.wSecond, n);
  }
  FILE* f = _wfopen(path, u"wb");
  if (!f) return FALSE;
  size_t written = std::fwrite(m_pBuffer, 1, size_t(m_nLength), f);
  bool ok = std::fclose(f) == 0 && written == size_t(m_nLength);
  if (!ok) {
    // A short file is no log; the sentences stay for the next save.
    DeleteFileW(path);
    return FALSE;
  }
  m_nLength = 0;
  m_pBuffer[0] = 0;
  return TRUE;
}

BOOL NmeaLogAppend(const char* text) { return g_NmeaLog.Append(text); }
BOOL NmeaLogSave() { return g_NmeaLog.Save(); }
