// Paths on the storage volumes and the storage roots.
#pragma once

#include "kernel/types.h"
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
