/*
 * Keeps a process-wide table from device names to opener functions and turns a successful open
 * into a kernel handle. Opening looks up the name, runs the opener and wraps the resulting driver
 * instance in a handle object; later calls go from the handle back to that instance. A driver must
 * be registered before it can be opened, and unregistering it leaves instances already open
 * untouched.
 */
#include "kernel/devices.h"

#include <map>
#include <mutex>

#include "kernel/errors.h"
#include "kernel/object.h"

namespace platform {

namespace {

struct DeviceObject : KernelObject {
  explicit DeviceObject(std::shared_ptr<DeviceFile> f) : KernelObject(ObjectKind::Device), file(std::move(f)) {}
  void OnLastHandleClosed() override { file->Close(); }
  std::shared_ptr<DeviceFile> file;
};

struct Registry {
  std::mutex mutex;
  std::map<std::u16string, DeviceOpener> drivers;
};

Registry& Drivers() {
  // Never deleted, so drivers can still be looked up while static destructors run.
  static Registry* r = new Registry;
  return *r;
}

std::u16string Key(std::u16string_view name) {
  std::u16string k(name);
  // Folds ASCII letters only: u'q' (0x71) less 32 is u'Q' (0x51), so "qbi1:" finds "QBI1:".
  for (auto& c : k)
    if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
  return k;
}

}  // namespace

BOOL DeviceFile::Read(void*, DWORD, DWORD*, LPOVERLAPPED) {
  SetLastError(ERROR_INVALID_FUNCTION);
  return FALSE;
}

BOOL DeviceFile::Write(const void*, DWORD, DWORD*, LPOVERLAPPED) {
  SetLastError(ERROR_INVALID_FUNCTION);
  return FALSE;
}

BOOL DeviceFile::IoControl(DWORD, const void*, DWORD, void*, DWORD, DWORD*) {
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

void RegisterDeviceDriver(std::u16string_view name, DeviceOpener opener) {
  std::lock_guard<std::mutex> g(Drivers().mutex);
  // Registering a name again replaces its opener.
  Drivers().drivers[Key(name)] = std::move(opener);
}

void UnregisterDeviceDriver(std::u16string_view name) {
  std::lock_guard<std::mutex> g(Drivers().mutex);
  Drivers().drivers.erase(Key(name));
}

bool IsDeviceDriverRegistered(std::u16string_view name) {
  std::lock_guard<std::mutex> g(Drivers().mutex);
  return Drivers().drivers.count(Key(name)) != 0;
}

HANDLE OpenDevice(std::u16string_view name, DWORD access, DWORD share, DWORD flags) {
  DeviceOpener opener;
  {
    std::lock_guard<std::mutex> g(Drivers().mutex);
    auto it = Drivers().drivers.find(Key(name));
    if (it == Drivers().drivers.end()) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
    // Copied so that the opener runs after the lock is released: it may then register or look up
    // drivers itself without deadlocking on this non-recursive mutex.
    opener = it->second;
  }
  std::unique_ptr<DeviceFile> f = opener(access, share, flags);
  if (!f) return INVALID_HANDLE_VALUE;
  HANDLE h = InsertHandle(std::make_shared<DeviceObject>(std::shared_ptr<DeviceFile>(std::move(f))));
  return h ? h : INVALID_HANDLE_VALUE;
}

std::shared_ptr<DeviceFile> DeviceFromHandle(HANDLE h) {
  auto obj = LookupHandleAs<DeviceObject>(h, ObjectKind::Device);
  // The shared reference keeps the instance alive through a call even if its handle is closed
  // meanwhile.
  return obj ? obj->file : nullptr;
}

}  // namespace platform

BOOL DeviceIoControl(HANDLE hDevice, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                     LPDWORD returned, LPOVERLAPPED) {
  auto dev = platform::DeviceFromHandle(hDevice);
  if (!dev) return FALSE;
  // Starts at 0, so a driver that fails without setting a count reports no bytes.
  DWORD got = 0;
  BOOL ok = dev->IoControl(code, in, inSize, out, outSize, &got);
  if (returned) *returned = got;
  return ok;
}
