/*
 * Answers the load, export lookup and module path calls from a process-wide table of registered
 * libraries. RegisterStandInLibrary fills the table under a normalized key, and has to run before
 * LoadLibraryW can find the name. A load counts up and hands out the entry's own address as the
 * module handle, which later calls check against the table before they use it. The absent marks in
 * the device root override what is registered, for whole libraries and for single exports. One
 * mutex guards the table and the entries; the marks are read outside it.
 */
#include "kernel/library.h"

#include <sstream>
#include <map>
#include <mutex>

#include "kernel/devroot.h"
#include "kernel/errors.h"
#include "kernel/process.h"

namespace platform {

namespace {

struct Library {
  std::u16string name;  // as registered ("Halport.dll")
  std::vector<LibraryExport> exports;
  // Loads less frees. At zero the entry stays in the table, but FreeLibrary, GetProcAddressW and
  // GetModuleHandleW treat the library as not loaded.
  int loads = 0;
};

struct Registry {
  std::mutex mutex;
  std::map<std::string, Library*> byKey;  // entries live until exit: a module handle stays checkable
};
Registry& Libraries() {
  // Never deleted, so calls made while static objects are destroyed still find it.
  static Registry* r = new Registry;
  return *r;
}

// Changes ASCII letters only, so the bytes of longer UTF-8 characters pass through and the locale
// plays no part.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// "\Windows\Halport.dll", "halport", "HALPORT.DLL" all name one library.
std::string LibraryKey(std::u16string_view name) {
  // Upper-casing comes first so that one comparison finds any spelling of the ending.
  // "\Windows\Halport.dll" becomes "HALPORT.DLL" once the folder is cut, then "HALPORT".
  std::string s = Upper(ToUtf8(name));
  size_t slash = s.find_last_of("\\/");
  if (slash != std::string::npos) s = s.substr(slash + 1);
  if (s.size() > 4 && s.compare(s.size() - 4, 4, ".DLL") == 0) s.resize(s.size() - 4);
  return s;
}

// The root's marks: one line per absent library ("Halport.dll") or export
// ("Halport.dll:HalGetVersion"), in <root>/platform/libraries/absent.txt.
std::vector<std::string> AbsentMarks() {
  // Nothing is cached here: the marks are gathered again for each load and each export found by
  // name.
  std::vector<std::string> marks;
  std::string text, line;
  ReadPlatformFile(PlatformDir("libraries") + "/absent.txt", text, 1 << 20);
  std::istringstream f(text);
  while (std::getline(f, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    marks.push_back(line);
  }
  return marks;
}

// Compares the handle with the known entries and never dereferences it, so an arbitrary value just
// gives null. The caller must hold the registry's mutex.
Library* FromModule(HMODULE h) {
  Registry& r = Libraries();
  for (auto& [key, lib] : r.byKey)
    if (reinterpret_cast<HMODULE>(lib) == h) return lib;
  return nullptr;
}

// The running program's own module.
int g_selfModule;
// The variable's address serves only as a unique value. It is not in the registry, so FreeLibrary
// and GetProcAddressW refuse it as an invalid handle.
HMODULE SelfModule() { return reinterpret_cast<HMODULE>(&g_selfModule); }

// Returns the length without the terminator when the text fits. Otherwise it stores what fits,
// ends it and returns size, so a result equal to size means the text was cut: "abcd" with size 4
// leaves "abc" and returns 4.
DWORD CopyOut(const std::u16string& s, LPWSTR buf, DWORD size) {
  if (!buf || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (s.size() + 1 > size) {
    std::copy(s.begin(), s.begin() + (size - 1), buf);
    buf[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::copy(s.begin(), s.end(), buf);
  buf[s.size()] = 0;
  return static_cast<DWORD>(s.size());
}

}  // namespace

void RegisterStandInLibrary(std::u16string_view name, std::vector<LibraryExport> exports) {
  Registry& r = Libraries();
  std::lock_guard<std::mutex> g(r.mutex);
  // A reference into the map, null for a new key. Registering a name again replaces its exports in
  // the same entry, so handles already given out and the load count stay valid.
  Library*& lib = r.byKey[LibraryKey(name)];
  if (!lib) lib = new Library;
  lib->name = std::u16string(name);
  lib->exports = std::move(exports);
}

bool IsLibraryMarkedAbsent(std::u16string_view name) {
  std::string key = LibraryKey(name);
  for (const std::string& m : AbsentMarks())
    if (m.find(':') == std::string::npos && LibraryKey(FromUtf8(m)) == key) return true;
  return false;
}

bool IsExportMarkedAbsent(std::u16string_view library, std::string_view exportName) {
  std::string key = LibraryKey(library);
  for (const std::string& m : AbsentMarks()) {
    size_t colon = m.find(':');
    if (colon == std::string::npos) continue;
    // The library part matches as loosely as in LoadLibraryW, but the export name must match
    // exactly, case included.
    if (LibraryKey(FromUtf8(m.substr(0, colon))) == key && m.substr(colon + 1) == exportName) return true;
  }
  return false;
}

}  // namespace platform

using namespace platform;

HMODULE LoadLibraryW(LPCWSTR lpLibFileName) {
  if (!lpLibFileName || !*lpLibFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Asked before the table, so a mark hides even a registered library, and before the lock, so no
  // other thread waits on the file.
  if (IsLibraryMarkedAbsent(lpLibFileName)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  Registry& r = Libraries();
  std::lock_guard<std::mutex> g(r.mutex);
  auto it = r.byKey.find(LibraryKey(lpLibFileName));
  if (it == r.byKey.end()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  it->second->loads++;
  return reinterpret_cast<HMODULE>(it->second);
}

BOOL FreeLibrary(HMODULE hLibModule) {
  Registry& r = Libraries();
  std::lock_guard<std::mutex> g(r.mutex);
  Library* lib = FromModule(hLibModule);
  if (!lib || lib->loads == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  lib->loads--;
  return TRUE;
}

FARPROC GetProcAddressW(HMODULE hModule, LPCWSTR lpProcName) {
  if (!lpProcName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string name;
  WORD ordinal = 0;
  // A value below 65536 is an ordinal, not a pointer, and must not be read as text. Null was
  // refused above, so ordinal is nonzero exactly when the caller gave one, and the search below
  // relies on that.
  if (IS_INTRESOURCE(lpProcName))
    ordinal = static_cast<WORD>(reinterpret_cast<uintptr_t>(lpProcName));
  else
    name = ToUtf8(lpProcName);
  std::u16string libName;
  void* address = nullptr;
  {
    Registry& r = Libraries();
    std::lock_guard<std::mutex> g(r.mutex);
    Library* lib = FromModule(hModule);
    if (!lib || lib->loads == 0) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    // Copied so that the mark check can run after the lock is released.
    libName = lib->name;
    for (const LibraryExport& e : lib->exports)
      if (ordinal ? e.ordinal == ordinal : e.name == name) {
        address = e.address;
        // Takes over the export's name so that a mark on the name also hides it from a lookup by
        // ordinal. An export without a name cannot be marked.
        if (ordinal) name = e.name;
        break;
      }
  }
  if (!address || (!name.empty() && IsExportMarkedAbsent(libName, name))) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(address);
}

FARPROC GetProcAddress(HMODULE hModule, LPCWSTR lpProcName) { return GetProcAddressW(hModule, lpProcName); }

FARPROC GetProcAddressA(HMODULE hModule, LPCSTR lpProcName) {
  // An ordinal passes through unchanged, since converting it as text would read from a meaningless
  // address.
  if (lpProcName && IS_INTRESOURCE(lpProcName)) return GetProcAddressW(hModule, reinterpret_cast<LPCWSTR>(lpProcName));
  if (!lpProcName) return GetProcAddressW(hModule, nullptr);
  std::u16string wide = FromUtf8(lpProcName);
  return GetProcAddressW(hModule, wide.c_str());
}

// Does not raise the load count, so the handle needs no FreeLibrary and holds good only while some
// load is outstanding.
HMODULE GetModuleHandleW(LPCWSTR lpModuleName) {
  if (!lpModuleName) return SelfModule();
  Registry& r = Libraries();
  std::lock_guard<std::mutex> g(r.mutex);
  auto it = r.byKey.find(LibraryKey(lpModuleName));
  if (it == r.byKey.end() || it->second->loads == 0) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<HMODULE>(it->second);
}

DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
  if (!hModule || hModule == SelfModule()) return CopyOut(OwnProgramPath(), lpFilename, nSize);
  std::u16string path;
  {
    Registry& r = Libraries();
    std::lock_guard<std::mutex> g(r.mutex);
    Library* lib = FromModule(hModule);
    if (!lib) {
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
    }
    // The path is always built from the registered name, whatever folder or spelling the load
    // used.
    path = u"\\Windows\\" + lib->name;
  }
  return CopyOut(path, lpFilename, nSize);
}
