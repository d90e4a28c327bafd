/*
 * Tests whether a path matches something on disk, without opening it.
 */
#include "playback/media_file.h"

#include "kernel/files.h"

bool MediaFileExists(LPCWSTR path) {
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW(path, &data);
  if (h == INVALID_HANDLE_VALUE) return false;
  FindClose(h);
  return true;
}
