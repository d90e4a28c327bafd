// Paths on the storage volumes and the storage roots.
#pragma once

#include "kernel/types.h"
#include <string>

#include "mfc/cstring.h"

extern const WCHAR* const g_szSDRoot;         // "\SDMMC DISK"
extern const WCHAR* const g_szUsbRoot[3];     // "\USB DISK", "\USB DISK2", "\USB DISK3"
extern const WCHAR* const g_szUsbName[3];     // the same without the backslash

CString JoinPath(CString folder, CString name);
CString GetParentFolder(CString path);
CString GetFileName(CString path);
BOOL PathExists(const WCHAR* path);
BOOL FileExists(CString path);
BOOL IsSDCardPresent();
BOOL IsUsbRootPresent(int port);
BOOL IsOnSDCard(CString path);
BOOL IsOnUsbDisk(CString path);
// 4 the SD card, 1..3 a USB port, 0 anything else. A root matches only as a
// whole path component, so "\USB DISK2\a" is port 2.
int GetStorageIdOfPath(CString path);
// Used space of the SD card in whole percent; 0 without a card, for a failed
// query or a card of no measurable size.
UINT GetSDCardUsedPercent();
// True when the SD card cannot be written (a probe file cannot be created).
BOOL IsSDCardLocked();
// The number as "%d" in one shared buffer that the next call overwrites.
const WCHAR* IntToText(int value);
// The UTF-8 form of a wide text.
std::string WideToUtf8(const WCHAR* text);
// A new bitmap compatible with dc, w x h, holding the source's pixels from x,y;
// null when it cannot be made. The caller deletes it.
HBITMAP CopyBitmapRegion(HBITMAP source, HDC dc, int x, int y, int w, int h);
BOOL TerminateProcessById(DWORD processId);
// Ends the process that owns the window; nothing for a null window.
void EndProcessOfWindow(HWND window);
// True when "\SDMMC DISK\Voyra\VoyraInfo.Cfg" holds the number 1.
BOOL IsVoyraTypeB();
