// The registry file is outside input: any bytes either read as a registry or
// are refused whole, and a registry that was read writes back to a file that
// reads again without complaint.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "kernel/debug.h"
#include "kernel/devroot.h"
#include "kernel/errors.h"
#include "kernel/registry.h"

namespace {

bool g_damaged = false;
void Hook(std::string_view line) {
  if (line.find("damaged") != std::string_view::npos) g_damaged = true;
}

void Walk(HKEY key, int depth, int& budget) {
  for (DWORD i = 0; budget > 0; ++i, --budget) {
    WCHAR name[300];
    DWORD chars = 300, type = 0, size = 64;
    BYTE data[64];
    LONG r = RegEnumValueW(key, i, name, &chars, nullptr, &type, data, &size);
    if (r == ERROR_NO_MORE_ITEMS) break;
  }
  for (DWORD i = 0; budget > 0 && depth < 8; ++i, --budget) {
    WCHAR name[300];
    DWORD chars = 300;
    if (RegEnumKeyExW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    HKEY sub = nullptr;
    if (RegOpenKeyExW(key, name, 0, 0, &sub) == ERROR_SUCCESS) {
      Walk(sub, depth + 1, budget);
      RegCloseKey(sub);
    }
  }
}

void Put(const uint8_t* data, size_t size) {
  std::string path = platform::RegistryFilePath();
  {
    std::ofstream out(path + ".in", std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::rename((path + ".in").c_str(), path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    char tmpl[] = "/tmp/hu-fuzz-registry-XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    platform::SetDeviceRoot(tmpl);
    platform::SetDebugHook(Hook);
    static std::string root = tmpl;
    std::atexit([] { std::system(("rm -rf '" + root + "'").c_str()); });
    return true;
  }();
  (void)ready;
  Put(data, size);
  g_damaged = false;
  int budget = 2000;
  Walk(HKEY_LOCAL_MACHINE, 0, budget);
  Walk(HKEY_CURRENT_USER, 0, budget);
  // A change makes the store write itself out; that file must read back cleanly.
  HKEY k = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Fuzz", 0, nullptr, 0, 0, nullptr, &k, nullptr) == ERROR_SUCCESS) {
    DWORD v = static_cast<DWORD>(size);
    RegSetValueExW(k, u"n", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4);
    RegCloseKey(k);
  }
  std::string path = platform::RegistryFilePath();
  {
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Put(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  }
  g_damaged = false;
  budget = 2000;
  Walk(HKEY_CURRENT_USER, 0, budget);
  if (g_damaged) std::abort();  // what the registry wrote, it must read
  return 0;
}
