// A second process on the same device root, for the registry tests.
//   registry_peer ROOT set KEY NAME NUMBER      writes a REG_DWORD under HKEY_LOCAL_MACHINE
//   registry_peer ROOT setmany KEY PREFIX COUNT writes PREFIX0 .. PREFIXn-1 = i, one call each
//   registry_peer ROOT get KEY NAME             prints a REG_DWORD or REG_SZ value
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kernel/devroot.h"
#include "kernel/errors.h"
#include "kernel/registry.h"

int main(int argc, char** argv) {
  if (argc < 5) return 2;
  platform::SetDeviceRoot(argv[1]);
  std::string op = argv[2];
  std::u16string key = platform::FromUtf8(argv[3]);
  HKEY h = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr) !=
      ERROR_SUCCESS)
    return 3;
  int rc = 0;
  if (op == "set" && argc == 6) {
    DWORD v = static_cast<DWORD>(std::strtoul(argv[5], nullptr, 10));
    rc = RegSetValueExW(h, platform::FromUtf8(argv[4]).c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4) ? 4 : 0;
  } else if (op == "setmany" && argc == 6) {
    int n = std::atoi(argv[5]);
    for (int i = 0; i < n && rc == 0; ++i) {
      DWORD v = static_cast<DWORD>(i);
      std::u16string name = platform::FromUtf8(std::string(argv[4]) + std::to_string(i));
      rc = RegSetValueExW(h, name.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4) ? 4 : 0;
    }
  } else if (op == "get") {
    BYTE buf[512];
    DWORD type = 0, size = sizeof buf;
    if (RegQueryValueExW(h, platform::FromUtf8(argv[4]).c_str(), nullptr, &type, buf, &size) != ERROR_SUCCESS) {
      rc = 5;
    } else if (type == REG_DWORD) {
      std::printf("%u\n", *reinterpret_cast<DWORD*>(buf));
    } else {
      std::printf("%s\n", platform::ToUtf8(std::u16string(reinterpret_cast<char16_t*>(buf), size / 2 - 1)).c_str());
    }
  } else {
    rc = 2;
  }
  RegCloseKey(h);
  return rc;
}
