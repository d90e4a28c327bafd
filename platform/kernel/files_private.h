// Internals shared by the file-system sources (files, stdio, change
// notification) and the registry.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "kernel/devroot.h"
#include "kernel/types.h"

namespace platform {

DWORD ErrorFromErrno(int e);
// Sets the last error; gives false so a call can `return FailWith(...)`.
bool FailWith(DWORD error);
// Resolves a device path that must name a place in the root (not a device);
// sets ERROR_PATH_NOT_FOUND for paths that are malformed or whose folder is
// missing.
bool ResolveForUse(LPCWSTR path, ResolvedPath& out);
std::string DeviceTop();
std::string RelativeToDevice(const std::string& hostPath);

// Attributes without a host counterpart (read-only, hidden, system, archive).
DWORD StoredAttributes(const std::string& hostPath);
void StoreAttributes(const std::string& hostPath, DWORD attributes);

bool ReadWholeFile(const std::string& hostPath, std::string& out);
bool WriteAll(int fd, const char* data, size_t size);
// Writes a temporary file beside `hostPath`, flushes it and renames it over
// `hostPath`, so a power cut leaves the old contents or the new. errno on failure.
bool ReplaceFileAtomically(const std::string& hostPath, std::string_view bytes);

}  // namespace platform
