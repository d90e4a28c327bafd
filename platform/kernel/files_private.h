// Internals shared by the file-system sources (files, stdio, change
// notification) and the registry.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "kernel/devroot.h"
#include "kernel/types.h"

namespace platform {

DWORD ErrorFromErrno(int e);
// Sets the last error; gives false so a call can `return FailWith(...)`.
bool FailWith(DWORD error);
// ResolveDevicePath (which marks a path leading out of the root Invalid).
ResolvedPath ResolveInRoot(std::u16string_view path);

// Host calls on host paths inside the device folder (a ResolvedPath's
// hostPath), each resolved beneath that folder when it runs: a link or ".."
// leading out fails with ELOOP, whatever changes meanwhile. libc's returns
// and errno. OpenInRoot without O_PATH opens without blocking and keeps only
// a regular file or a folder (EACCES for a FIFO, socket or device).
int OpenInRoot(const std::string& hostPath, int flags, mode_t mode = 0644);
// The same beneath the whole root (the device folder and the platform's own),
// for the platform's files; the opened file's stat goes to `st` when given.
int OpenInWholeRoot(const std::string& hostPath, int flags, struct stat* st = nullptr);
// The folder holding hostPath (O_PATH) and the last part's name.
int OpenParentInRoot(const std::string& hostPath, std::string& name);
int StatInRoot(const std::string& hostPath, struct stat* st, bool followLast);
bool ExistsInRoot(const std::string& hostPath);
int UnlinkInRoot(const std::string& hostPath, bool folder);
int MkdirInRoot(const std::string& hostPath, mode_t mode);
int RenameInRoot(const std::string& from, const std::string& to);
DIR* OpenDirInRoot(const std::string& hostPath);
int SyncFolderInRoot(const std::string& hostPath);
// Tests: resolve one component at a time, as where openat2 is missing.
void UseComponentWalk(bool walkOnly);
// Resolves a device path that must name a place in the root (not a device);
// sets ERROR_PATH_NOT_FOUND for paths that are malformed or whose folder is
// missing.
bool ResolveForUse(LPCWSTR path, ResolvedPath& out);
std::string DeviceTop();
std::string RelativeToDevice(const std::string& hostPath);

// Attributes without a host counterpart (read-only, hidden, system, archive),
// by path below the device root, for the item of that identity (inode and birth time).
struct StoredEntry {
  DWORD attributes = 0;
  uint64_t inode = 0;  // identity
};
using AttributeMap = std::map<std::string, StoredEntry>;
// The stored attributes as the file now holds them (read again only when it changed).
std::shared_ptr<const AttributeMap> CurrentAttributeMap();
DWORD StoredAttributes(const std::string& hostPath);
void StoreAttributes(const std::string& hostPath, DWORD attributes);

// True when the volume holding hostPath refuses writes (SetWriteProtectQuery).
bool IsWriteProtected(const std::string& hostPath);

bool ReadWholeFile(const std::string& hostPath, std::string& out);
bool WriteAll(int fd, const char* data, size_t size);
// Writes a temporary file beside `hostPath`, flushes it and renames it over
// `hostPath`, so a power cut leaves the old contents or the new. errno on failure.
bool ReplaceFileAtomically(const std::string& hostPath, std::string_view bytes);

}  // namespace platform
