// Stream drivers: names of the form "XXXn:" ("QBI1:", "COM1:") that
// CreateFileW opens and DeviceIoControl, ReadFile and WriteFile talk to.
// Platform areas register their drivers here.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "kernel/types.h"

typedef struct _OVERLAPPED {
  ULONG_PTR Internal;
  ULONG_PTR InternalHigh;
  DWORD Offset;
  DWORD OffsetHigh;
  HANDLE hEvent;
} OVERLAPPED, *LPOVERLAPPED;

BOOL DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                     LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned, LPOVERLAPPED lpOverlapped);

#define CTL_CODE(DeviceType, Function, Method, Access) \
  (((DWORD)(DeviceType) << 16) | ((DWORD)(Access) << 14) | ((DWORD)(Function) << 2) | (DWORD)(Method))
#define METHOD_BUFFERED 0
#define METHOD_IN_DIRECT 1
#define METHOD_OUT_DIRECT 2
#define METHOD_NEITHER 3
#define FILE_ANY_ACCESS 0
#define FILE_READ_ACCESS 1
#define FILE_WRITE_ACCESS 2

namespace platform {

// One open instance of a driver. Every call sets the last error itself on failure.
class DeviceFile {
 public:
  virtual ~DeviceFile() = default;
  virtual BOOL Read(void* buffer, DWORD size, DWORD* read, LPOVERLAPPED overlapped);
  virtual BOOL Write(const void* buffer, DWORD size, DWORD* written, LPOVERLAPPED overlapped);
  virtual BOOL IoControl(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned);
  // The last handle to the instance closed.
  virtual void Close() {}
};

// access, share and flags as given to CreateFileW. Returns null (with the last
// error set) when the driver refuses the open.
using DeviceOpener = std::function<std::unique_ptr<DeviceFile>(DWORD access, DWORD share, DWORD flags)>;

// `name` is the device name with its colon ("QBI1:"), matched without regard to case.
void RegisterDeviceDriver(std::u16string_view name, DeviceOpener opener);
void UnregisterDeviceDriver(std::u16string_view name);
bool IsDeviceDriverRegistered(std::u16string_view name);

// Opens a registered driver; INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND
// when no driver has the name, as on a unit without it.
HANDLE OpenDevice(std::u16string_view name, DWORD access, DWORD share, DWORD flags);
// The driver instance behind a handle, or null (ERROR_INVALID_HANDLE).
std::shared_ptr<DeviceFile> DeviceFromHandle(HANDLE h);

}  // namespace platform
