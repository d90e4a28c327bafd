// The sources probes read through: memory, and the open file handle.
#include <algorithm>
#include <cstring>

#include "media/media_info.h"
#include "probe_support.h"

#include "kernel/files.h"
#include "kernel/object.h"

CMemorySource::CMemorySource(const void* data, size_t length)
    : m_data(static_cast<const BYTE*>(data)), m_length(length) {}

bool CMemorySource::GetSize(DWORD* low, DWORD* high) {
  *low = DWORD(m_length);
  *high = DWORD(ULONGLONG(m_length) >> 32);
  return true;
}

bool CMemorySource::Seek(DWORD offset) {
  m_pos = offset;
  return true;
}

bool CMemorySource::Read(void* buffer, DWORD bytes, DWORD* got) {
  size_t n = m_pos >= m_length ? 0 : std::min<size_t>(bytes, m_length - m_pos);
  if (n) std::memcpy(buffer, m_data + m_pos, n);
  m_pos += n;
  *got = DWORD(n);
  m_bytesRead += n;
  return true;
}

bool CHandleSource::GetSize(DWORD* low, DWORD* high) {
  SetLastError(NO_ERROR);
  *high = 0;
  *low = GetFileSize(m_file, high);
  return !(*low == 0xFFFFFFFFu && GetLastError() != NO_ERROR);
}

bool CHandleSource::Seek(DWORD offset) {
  LONG high = 0;
  SetLastError(NO_ERROR);
  DWORD r = SetFilePointer(m_file, LONG(offset), &high, FILE_BEGIN);
  return !(r == 0xFFFFFFFFu && GetLastError() != NO_ERROR);
}

bool CHandleSource::Read(void* buffer, DWORD bytes, DWORD* got) {
  *got = 0;
  if (!ReadFile(m_file, buffer, bytes, got, nullptr)) return false;
  m_bytesRead += *got;
  return true;
}

namespace media {

// The one place that opens and closes media files.
HANDLE OpenMediaFile(LPCWSTR path, HRESULT* hr) {
  HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // A failed open never reads as success, even without an error code.
    DWORD error = GetLastError();
    *hr = error == 0 ? E_FAIL : HRESULT_FROM_WIN32(error);
    return nullptr;
  }
  *hr = S_OK;
  return h;
}

void CloseMediaFile(HANDLE file) { CloseHandle(file); }

bool ReadAtMost(CMediaSource& file, DWORD offset, void* buffer, DWORD bytes, DWORD* got) {
  *got = 0;
  if (!file.Seek(offset)) return false;
  BYTE* out = static_cast<BYTE*>(buffer);
  // A source may hand out less than asked before its end; keep reading.
  while (*got < bytes) {
    DWORD n = 0;
    if (!file.Read(out + *got, bytes - *got, &n)) return false;
    if (n == 0) break;
    *got += n;
  }
  return true;
}

bool ReadAt(CMediaSource& file, DWORD offset, void* buffer, DWORD bytes) {
  DWORD got = 0;
  return ReadAtMost(file, offset, buffer, bytes, &got) && got == bytes;
}

bool QuerySize(CMediaSource& file, DWORD minimum, DWORD* size) {
  DWORD low = 0, high = 0;
  if (!file.GetSize(&low, &high)) return false;
  // Offsets here are 32-bit: a file of 4 GiB or more is refused whole, never
  // read as its size modulo 2^32.
  if (high != 0) return false;
  if (low < minimum) return false;
  *size = low;
  return true;
}

}  // namespace media
