// The device file system: files, folders, attributes, finding, free space,
// change notification and stdio on device paths. Every path is a device path
// ("\SDMMC DISK\a.mp3", "DataStorage\x.cfg") resolved into the device root
// (kernel/devroot.h); names of the form "XXXn:" open a stream driver
// (kernel/devices.h).
//
// stdio: glibc's fopen cannot be overloaded, so this header, once included,
// turns `fopen` into `hu_device_fopen`, which takes a narrow device path, as
// the programs write them. `_wfopen` is its wide twin. Both give an ordinary
// FILE*: binary modes ("rb", "wb", "r+b", ...) read and write bytes as they
// are; text modes ("r", "rt", "w", "wt", "a", ...) turn "\n" into "\r\n" on
// writing and "\r\n" back into "\n" on reading, as the platform's text mode
// does. A host path inside the device root (a ResolvedPath's hostPath) opens
// as it is. Code that needs the host's own fopen for other host paths defines
// PLATFORM_HOST_STDIO before including any platform header.
#pragma once

#include <cstdio>
#include <cstdint>
#include <string>
#include <string_view>

#include "kernel/devices.h"
#include "kernel/errors.h"
#include "kernel/object.h"
#include "kernel/types.h"

// Access, sharing and creation.
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_EXECUTE 0x20000000u
#define GENERIC_ALL 0x10000000u
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

// Attributes (low bits of dwFlagsAndAttributes) and flags (high bits).
#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_INROM 0x00000040u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100u
#define FILE_ATTRIBUTE_COMPRESSED 0x00000800u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define FILE_FLAG_WRITE_THROUGH 0x80000000u
#define FILE_FLAG_OVERLAPPED 0x40000000u
#define FILE_FLAG_NO_BUFFERING 0x20000000u
#define FILE_FLAG_RANDOM_ACCESS 0x10000000u
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000u
#define FILE_FLAG_DELETE_ON_CLOSE 0x04000000u

// Seeking.
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu

// Change notification filters.
#define FILE_NOTIFY_CHANGE_FILE_NAME 0x00000001u
#define FILE_NOTIFY_CHANGE_DIR_NAME 0x00000002u
#define FILE_NOTIFY_CHANGE_ATTRIBUTES 0x00000004u
#define FILE_NOTIFY_CHANGE_SIZE 0x00000008u
#define FILE_NOTIFY_CHANGE_LAST_WRITE 0x00000010u
#define FILE_NOTIFY_CHANGE_LAST_ACCESS 0x00000020u
#define FILE_NOTIFY_CHANGE_CREATION 0x00000040u
#define FILE_NOTIFY_CHANGE_SECURITY 0x00000100u

// The device's find record (no short name; dwOID names the object store entry).
typedef struct _WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwOID;
  WCHAR cFileName[MAX_PATH];
} WIN32_FIND_DATAW, *PWIN32_FIND_DATAW, *LPWIN32_FIND_DATAW;
typedef WIN32_FIND_DATAW WIN32_FIND_DATA;
typedef LPWIN32_FIND_DATAW LPWIN32_FIND_DATA;
static_assert(sizeof(WIN32_FIND_DATAW) == 560);

HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              LPOVERLAPPED lpOverlapped);
BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               LPOVERLAPPED lpOverlapped);
DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod);
DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);
BOOL SetEndOfFile(HANDLE hFile);
BOOL FlushFileBuffers(HANDLE hFile);
BOOL GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime, LPFILETIME lpLastWriteTime);

BOOL DeleteFileW(LPCWSTR lpFileName);
BOOL CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists);
BOOL MoveFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName);
BOOL CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);
BOOL RemoveDirectoryW(LPCWSTR lpPathName);
DWORD GetFileAttributesW(LPCWSTR lpFileName);
BOOL SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes);

// Folders are listed in name order; "." and ".." are never reported. A pattern
// without wildcards ("\SDMMC DISK") finds that one item, so a bare volume
// folder tells whether the volume is present.
HANDLE FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData);
BOOL FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData);
BOOL FindClose(HANDLE hFindFile);

// The volume's real figures, or those the root sets for it (SetSimulatedDiskSpace).
BOOL GetDiskFreeSpaceExW(LPCWSTR lpDirectoryName, PULARGE_INTEGER lpFreeBytesAvailableToCaller,
                         PULARGE_INTEGER lpTotalNumberOfBytes, PULARGE_INTEGER lpTotalNumberOfFreeBytes);

// Waitable handles, signalled when a change of the filter's kinds happens in
// the folder (or its subtree). INVALID_HANDLE_VALUE on failure.
HANDLE FindFirstChangeNotificationW(LPCWSTR lpPathName, BOOL bWatchSubtree, DWORD dwNotifyFilter);
BOOL FindNextChangeNotification(HANDLE hChangeHandle);
BOOL FindCloseChangeNotification(HANDLE hChangeHandle);

#define CreateFile CreateFileW
#define DeleteFile DeleteFileW
#define CopyFile CopyFileW
#define MoveFile MoveFileW
#define CreateDirectory CreateDirectoryW
#define RemoveDirectory RemoveDirectoryW
#define GetFileAttributes GetFileAttributesW
#define SetFileAttributes SetFileAttributesW
#define FindFirstFile FindFirstFileW
#define FindNextFile FindNextFileW
#define GetDiskFreeSpaceEx GetDiskFreeSpaceExW
#define FindFirstChangeNotification FindFirstChangeNotificationW

// stdio on device paths (see the top of this file).
FILE* _wfopen(const WCHAR* path, const WCHAR* mode);
extern "C++" FILE* hu_device_fopen(const char* path, const char* mode);
#if !defined(PLATFORM_HOST_STDIO)
namespace std {
using ::hu_device_fopen;
}
#define fopen hu_device_fopen
#endif

namespace platform {

// Sets the figures GetDiskFreeSpaceExW reports for a volume ("SDMMC DISK"),
// kept in the root so every process sees them; total 0 removes them, so the
// host's real figures show again.
void SetSimulatedDiskSpace(std::u16string_view volume, uint64_t totalBytes, uint64_t freeBytes);

// Asked before every change on a volume ("SDMMC DISK", as spelled on disk);
// true makes the change fail with ERROR_WRITE_PROTECT, as on a locked card.
// The board installs it over its simulated write-protect switch.
using WriteProtectQuery = bool (*)(std::u16string_view volume);
void SetWriteProtectQuery(WriteProtectQuery query);

// The host file behind a file handle, for areas that hand it to a host
// library (GStreamer, the image decoders). -1 (ERROR_INVALID_HANDLE) when the
// handle is not an open file.
int HostFdFromHandle(HANDLE h);

// For areas that read a device file with host calls or hand it to a host
// library: a host descriptor of the regular file the device path names,
// opened for reading beneath the device root at this moment (a link leading
// out of the root is not followed, a FIFO or device is refused without
// blocking). -1 with the last error set.
int OpenDeviceFileForHost(std::u16string_view devicePath);
// Reads such a file whole; FALSE (ERROR_FILE_TOO_LARGE) past `limit` bytes.
BOOL ReadDeviceFile(std::u16string_view devicePath, std::string& out, size_t limit);
// The same for a host path inside the device root, as a ResolvedPath gives.
int OpenHostFileInRoot(const std::string& hostPath);

// Replaces a record file whole: the new bytes go to a file beside it, are
// flushed, and take the old file's place in one rename, so a power cut leaves
// the old record or the new one. FALSE (last error set) leaves the old file.
BOOL ReplaceRecordFile(LPCWSTR devicePath, const void* data, DWORD size);

}  // namespace platform
