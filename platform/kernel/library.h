// Libraries: LoadLibraryW and GetProcAddress over the platform's stand-in
// libraries. A stand-in registers its name and its table of exports; a name
// that no stand-in has fails as a missing library does.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kernel/types.h"

#define MAKEINTRESOURCEW(i) ((LPWSTR)((ULONG_PTR)((WORD)(i))))
#define MAKEINTRESOURCE MAKEINTRESOURCEW
#define IS_INTRESOURCE(p) ((((ULONG_PTR)(p)) >> 16) == 0)

HMODULE LoadLibraryW(LPCWSTR lpLibFileName);
#define LoadLibrary LoadLibraryW
BOOL FreeLibrary(HMODULE hLibModule);
// The device's GetProcAddress takes a wide name; an ordinal is given as MAKEINTRESOURCE(n).
FARPROC GetProcAddressW(HMODULE hModule, LPCWSTR lpProcName);
FARPROC GetProcAddress(HMODULE hModule, LPCWSTR lpProcName);
FARPROC GetProcAddressA(HMODULE hModule, LPCSTR lpProcName);
HMODULE GetModuleHandleW(LPCWSTR lpModuleName);
DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);

namespace platform {

struct LibraryExport {
  std::string name;  // empty for an export taken only by ordinal
  WORD ordinal;      // 0 when it has none
  void* address;
};

// `name` is the file name ("Halport.dll"); LoadLibraryW matches it without
// regard to case, with or without a folder and the ".dll" ending.
void RegisterStandInLibrary(std::u16string_view name, std::vector<LibraryExport> exports);

// Absent libraries and exports, as a device root marks them, for tests of a
// unit that lacks one.
bool IsLibraryMarkedAbsent(std::u16string_view name);
bool IsExportMarkedAbsent(std::u16string_view library, std::string_view exportName);

}  // namespace platform
