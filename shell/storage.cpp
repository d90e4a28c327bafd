/*
 * Helpers for paths, storage roots, bitmaps and processes that the shell shares. Storage questions
 * come down to two tests: PathExists asks the file system, while IsUnderRoot only compares text
 * and so also answers for a disk that is not inserted. The used share of the card comes from
 * g_CDControlManager, which must refresh its figures before they are read.
 */
#include "shell/storage.h"

#include "kernel/debug.h"
#include <cstdio>

#include "kernel/devroot.h"
#include "kernel/files.h"
#include "kernel/object.h"
#include "kernel/process.h"
#include "kernel/text.h"
#include "gdi/bitmaps.h"
#include "gdi/dc.h"
#include "user/windows.h"
#include "shell/device_control.h"

const WCHAR* const g_szSDRoot = u"\\SDMMC DISK";
const WCHAR* const g_szUsbRoot[3] = {u"\\USB DISK", u"\\USB DISK2", u"\\USB DISK3"};
const WCHAR* const g_szUsbName[3] = {u"USB DISK", u"USB DISK2", u"USB DISK3"};

// Resolves "." and ".." instead of appending them: "\USB DISK\Music" with ".." gives "\USB DISK",
// and one more ".." gives an empty string, as there is no folder above a root.
CString JoinPath(CString folder, CString name) {
  CString path = folder;
  path.Replace(u'/', u'\\');
  path.TrimRight(u'\\');
  if (name == CString(u".")) return path;
  if (name == CString(u"..")) {
    int cut = path.ReverseFind(u'\\');
    if (cut <= 0) return CString();
    return path.Left(cut);
  }
  return path + u"\\" + name;
}

CString GetParentFolder(CString path) {
  int cut = path.ReverseFind(u'\\');
  return cut < 0 ? CString() : path.Left(cut);
}

// A path without a backslash gives an empty string, not the path itself.
CString GetFileName(CString path) {
  int cut = path.ReverseFind(u'\\');
  return cut < 0 ? CString() : path.Mid(cut + 1);
}

// Finds folders as well as files. The search handle must be closed with FindClose, not
// CloseHandle.
BOOL PathExists(const WCHAR* path) {
  if (!path || !path[0]) return FALSE;
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW(path, &data);
  if (h == INVALID_HANDLE_VALUE) return FALSE;
  FindClose(h);
  return TRUE;
}

BOOL FileExists(CString path) { return PathExists(path); }
BOOL IsSDCardPresent() { return PathExists(g_szSDRoot); }
BOOL IsUsbRootPresent(int port) {
  return port >= 1 && port <= 3 ? PathExists(g_szUsbRoot[port - 1]) : FALSE;
}

namespace {
// The path is the root itself or lies below it.
bool IsUnderRoot(const CString& path, const WCHAR* root) {
  CString r(root);
  int n = r.GetLength();
  if (path.GetLength() < n || path.Left(n).CompareNoCase(r) != 0) return false;
  // The character after the root must be a separator; otherwise "\USB DISK2\a" would count as
  // lying on "\USB DISK".
  return path.GetLength() == n || path[n] == u'\\';
}
}  // namespace

BOOL IsOnSDCard(CString path) { return IsUnderRoot(path, g_szSDRoot); }
BOOL IsOnUsbDisk(CString path) {
  for (const WCHAR* root : g_szUsbRoot) {
    if (IsUnderRoot(path, root)) return TRUE;
  }
  return FALSE;
}

// Gives 4 for the card, 1 to 3 for the USB ports and 0 for any other path.
int GetStorageIdOfPath(CString path) {
  NKDbgPrintfW(u"\nstr Root SD 1: %s", path.Left(CString(g_szSDRoot).GetLength()).GetString());
  if (IsUnderRoot(path, g_szSDRoot)) return 4;
  for (int port = 1; port <= 3; ++port) {
    NKDbgPrintfW(u"\nstr Root USB: %s", path.Left(CString(g_szUsbRoot[port - 1]).GetLength()).GetString());
    if (IsUnderRoot(path, g_szUsbRoot[port - 1])) return port;
  }
  return 0;
}

UINT GetSDCardUsedPercent() {
  if (!g_CDControlManager.IsSDCardPresent()) return 0;
  if (!g_CDControlManager.UpdateStorageInfo()) return 0;
  uint64_t totalBytes = g_CDControlManager.GetTotalBytes();
  uint64_t freeBytes = g_CDControlManager.GetTotalFreeBytes();
  // Totals below one million bytes become 0 and must return before the division. With 8000 million
  // bytes in all and 6000 million free, the result is 2000 * 100 / 8000 = 25.
  uint64_t total = totalBytes / 1000000;
  if (total == 0) return 0;
  uint64_t used = totalBytes > freeBytes ? (totalBytes - freeBytes) / 1000000 : 0;
  return static_cast<UINT>(used * 100 / total);
}

// Tests by creating a file and deleting it again. Any failure to open it counts as locked,
// including an absent card.
BOOL IsSDCardLocked() {
  FILE* f = std::fopen("\\SDMMC DISK\\CheckUSBLock", "wb");
  if (f) {
    fclose(f);
    DeleteFileW(u"\\SDMMC DISK\\CheckUSBLock");
    return FALSE;
  }
  NKDbgPrintfW(u"\nSD Card is locked up\n");
  return TRUE;
}

const WCHAR* IntToText(int value) {
  // Shared by all calls: the next one overwrites the text, so copy it before converting another
  // number. Twelve characters hold "-2147483648" and its terminator.
  static WCHAR buffer[12];
  swprintf(buffer, 12, u"%d", value);
  return buffer;
}

std::string WideToUtf8(const WCHAR* text) { return text ? platform::ToUtf8(text) : std::string(); }

// The caller owns the returned bitmap and must delete it; null means nothing was created or kept.
HBITMAP CopyBitmapRegion(HBITMAP source, HDC dc, int x, int y, int w, int h) {
  if (!source || w <= 0 || h <= 0) return nullptr;
  HBITMAP copy = CreateCompatibleBitmap(dc, w, h);
  if (!copy) return nullptr;
  HDC from = CreateCompatibleDC(dc);
  HDC to = CreateCompatibleDC(dc);
  bool ok = from && to;
  if (ok) {
    HGDIOBJ oldFrom = SelectObject(from, source);
    HGDIOBJ oldTo = SelectObject(to, copy);
    ok = oldFrom && oldTo && BitBlt(to, 0, 0, w, h, from, x, y, SRCCOPY);
    // The old objects go back first, because a bitmap still selected into a device context cannot
    // be deleted or selected elsewhere.
    SelectObject(from, oldFrom);
    SelectObject(to, oldTo);
  }
  if (from) DeleteDC(from);
  if (to) DeleteDC(to);
  if (!ok) {
    DeleteObject(copy);
    return nullptr;
  }
  return copy;
}

BOOL TerminateProcessById(DWORD processId) {
  // Only the right to end it.
  HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, processId);
  if (!process) return FALSE;
  BOOL ok = TerminateProcess(process, 1);
  CloseHandle(process);
  return ok;
}

void EndProcessOfWindow(HWND window) {
  if (!window) return;
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  TerminateProcessById(processId);
}

BOOL IsVoyraTypeB() {
  int type = 0;
  if (PathExists(u"\\SDMMC DISK\\Voyra\\VoyraInfo.Cfg")) {
    if (FILE* f = std::fopen("\\SDMMC DISK\\Voyra\\VoyraInfo.Cfg", "r")) {
      if (std::fscanf(f, "%d", &type) != 1) type = 0;
      fclose(f);
    }
  }
  if (type == 1) {
    NKDbgPrintfW(u"\nUsing B Type Voyra\r\n");
    return TRUE;
  }
  NKDbgPrintfW(u"\nNot using B Type Voyra\r\n");
  return FALSE;
}
