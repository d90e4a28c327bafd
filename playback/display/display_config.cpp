// The display module's settings that nothing on the main roads reads.
#include <cstring>

#include "kernel/debug.h"
#include "kernel/files.h"
#include "kernel/registry.h"
#include "kernel/text.h"
#include "playback/display_settings.h"
#include "user/dialogs.h"

namespace {

// Turns the result code into a handle or null. The caller owns the handle and must close it. With
// create set, an existing key is opened and a missing one is made.
HKEY OpenKey(LPCWSTR key, bool create = false) {
  HKEY h = nullptr;
  LONG r = create ? RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr)
                  : RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_ALL_ACCESS, &h);
  return r == ERROR_SUCCESS ? h : nullptr;
}

// A value that is missing or has another type than REG_DWORD gives dflt, so callers can't tell a
// stored default from an absent value.
DWORD ReadDword(HKEY h, LPCWSTR name, DWORD dflt = 0) {
  DWORD type = 0, v = 0, size = sizeof v;
  if (RegQueryValueExW(h, name, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size) != ERROR_SUCCESS ||
      type != REG_DWORD)
    return dflt;
  return v;
}

bool WriteDword(HKEY h, LPCWSTR name, DWORD v) {
  return RegSetValueExW(h, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v) == ERROR_SUCCESS;
}

// The first key of the list that opens.
HKEY FirstKey(std::initializer_list<LPCWSTR> keys) {
  for (LPCWSTR k : keys)
    if (HKEY h = OpenKey(k)) return h;
  return nullptr;
}

// A file shorter than size counts as a failure, and data may then be partly overwritten. A longer
// file passes, with the rest left unread.
bool ReadWhole(LPCWSTR path, void* data, DWORD size) {
  HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD got = 0;
  bool ok = ReadFile(f, data, size, &got, nullptr) && got == size;
  CloseHandle(f);
  return ok;
}

// CREATE_ALWAYS empties an existing file on opening, so after a failed write the old contents are
// gone as well.
bool WriteWhole(LPCWSTR path, const void* data, DWORD size) {
  HANDLE f = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD put = 0;
  bool ok = WriteFile(f, data, size, &put, nullptr) && put == size;
  CloseHandle(f);
  return ok;
}

bool EnsureFolder(const std::u16string& folder) {
  DWORD a = GetFileAttributesW(folder.c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set, so the directory bit alone would also be found on a
  // path that doesn't exist.
  if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) return true;
  if (!CreateDirectoryW(folder.c_str(), nullptr)) MessageBoxW(nullptr, u"Fail to create Config folder", nullptr, MB_OK);
  return false;
}

const WCHAR kCamFile[] = u"\\NAND\\Config\\Config_QVCamManager.dat";
const WCHAR kVrmFile[] = u"\\NAND\\Config\\Config_QVVRMsubtitle.dat";

// Load and save both get the name here. Changing either number makes the loader look for another
// file and fall back to its defaults.
std::u16string MovieManagerFile(LPCWSTR volume) {
  return platform::FormatWide(u"\\%ls\\Config\\Config_VOVuzorOvovaza_%d_%d.dat", volume, 100, 20120202);
}

}  // namespace

// Takes the first listed key that opens. If none does, the outputs stay untouched, so callers
// should set them beforehand. Either pointer may be null.
void GetLCDSize(DWORD* width, DWORD* height) {
  HKEY h = FirstKey({u"Drivers\\Display\\QVX78X\\CONFIG", u"Drivers\\Display\\QVX79X\\CONFIG",
                     u"Drivers\\Display\\Corvina\\CONFIG", u"Drivers\\Display\\Belmor\\CONFIG"});
  if (!h) {
    MessageBoxW(nullptr, u"Couldn't get LCD size from registry", nullptr, MB_OK);
    return;
  }
  if (width) *width = ReadDword(h, u"LCD_Width");
  if (height) *height = ReadDword(h, u"LCD_Height");
  RegCloseKey(h);
}

// Fails only if the key doesn't open, leaving lcdc as it was. A missing value reads as 0.
bool ReadSubtitleLCDC(int lcdc[2]) {
  HKEY h = OpenKey(u"Drivers\\BuiltIn\\SUBTITLE");
  if (!h) return false;
  lcdc[0] = int(ReadDword(h, u"LCDC0"));
  lcdc[1] = int(ReadDword(h, u"LCDC1"));
  RegCloseKey(h);
  return true;
}

bool WriteSubtitleLCDC(const int lcdc[2]) {
  HKEY h = OpenKey(u"Drivers\\BuiltIn\\SUBTITLE", true);
  if (!h) return false;
  // The second value is written only if the first one was.
  bool ok = WriteDword(h, u"LCDC0", DWORD(lcdc[0])) && WriteDword(h, u"LCDC1", DWORD(lcdc[1]));
  RegCloseKey(h);
  return ok;
}

// Answers true even when neither key opens; a source that is absent shows as zero width and
// height.
bool ReadCaptureSizes(CAPTURE_SIZES* out) {
  std::memset(out, 0, sizeof *out);
  // The parameter takes its type from camera, so decoder must keep the same type for both calls to
  // compile.
  auto one = [](LPCWSTR key, decltype(out->camera)& g) {
    HKEY h = OpenKey(key);
    if (!h) return;
    // On input, size is the room in prefix, which keeps a longer registry value from running past
    // it.
    DWORD type = 0, size = sizeof g.prefix;
    RegQueryValueExW(h, u"Prefix", nullptr, &type, g.prefix, &size);
    g.width = LONG(ReadDword(h, u"CaptureWidth"));
    g.height = LONG(ReadDword(h, u"CaptureHeight"));
    RegCloseKey(h);
  };
  one(u"Drivers\\BuiltIn\\CamModuleDrv", out->camera);
  one(u"Drivers\\BuiltIn\\TVP5150", out->decoder);
  return true;
}

void SetCIFModuleType(DWORD type) {
  HKEY h = FirstKey({u"Drivers\\Qorvex\\CONFIG", u"Drivers\\Belmor\\CONFIG", u"Drivers\\Corvina\\CONFIG"});
  if (!h) return;
  WriteDword(h, u"CIFMODULE_TYPE", type);
  RegCloseKey(h);
}

bool EnsureNandConfigFolder() { return EnsureFolder(u"\\NAND\\Config"); }

bool EnsureConfigFolder(LPCWSTR volume) { return EnsureFolder(platform::FormatWide(u"\\%ls\\Config", volume)); }

bool LoadCamManagerConfig(int* v0, int* v1, int* v2, int* v3, int* v4, int* v5, int* v6, int* v7) {
  int* out[8] = {v0, v1, v2, v3, v4, v5, v6, v7};
  // Defaults go in first, 1 for the first value and 0 for the others, so a failed load still
  // leaves usable values. Null pointers are skipped.
  for (int i = 0; i < 8; ++i)
    if (out[i]) *out[i] = i == 0 ? 1 : 0;
  if (!EnsureNandConfigFolder()) return false;
#pragma pack(push, 1)
  // The record is 40 bytes, 8 for the marker and 8 times 4 for the values. SaveCamManagerConfig
  // declares the same layout, and the two must change together.
  struct {
    double marker;
    int32_t v[8];
  } rec{};
#pragma pack(pop)
  // The exact comparison works because 1.0 has an exact binary form and the save writes that very
  // value.
  if (!ReadWhole(kCamFile, &rec, sizeof rec) || rec.marker != 1.0) return false;
  for (int i = 0; i < 8; ++i)
    if (out[i]) *out[i] = rec.v[i];
  return true;
}

bool SaveCamManagerConfig(int v0, int v1, int v2, int v3, int v4, int v5, int v6, int v7) {
  if (!EnsureNandConfigFolder()) return false;
#pragma pack(push, 1)
  struct {
    double marker;
    int32_t v[8];
  } rec{1.0, {v0, v1, v2, v3, v4, v5, v6, v7}};
#pragma pack(pop)
  return WriteWhole(kCamFile, &rec, sizeof rec);
}

bool LoadVRMSubtitleConfig(int values[2]) {
  // Reading into a local array keeps values unchanged when the file is missing or short.
  int32_t v[2] = {};
  if (!ReadWhole(kVrmFile, v, sizeof v)) return false;
  values[0] = v[0], values[1] = v[1];
  return true;
}

bool SaveVRMSubtitleConfig(const int values[2]) {
  int32_t v[2] = {values[0], values[1]};
  if (WriteWhole(kVrmFile, v, sizeof v)) return true;
  printf("Fail : Write Init data\n");
  return false;
}

// The answer tells whether a file was read; with false, out holds the defaults.
bool LoadMovieManagerConfig(LPCWSTR volume, MOVIE_MANAGER_CONFIG* out) {
  if (ReadWhole(MovieManagerFile(volume).c_str(), out, sizeof *out)) {
    out->text1[259] = out->text2[259] = 0;  // outside input: the texts end inside their fields
    return true;
  }
  // A short read may have filled part of the structure, so it is cleared before the defaults are
  // set.
  std::memset(out, 0, sizeof *out);
  out->a[3] = 7;
  out->f = 1;
  out->k[0] = 16, out->k[1] = 0, out->k[2] = 16;
  return false;
}

// The structure is stored byte for byte. If it grows, files already written read as too short and
// the loader returns its defaults.
bool SaveMovieManagerConfig(LPCWSTR volume, const MOVIE_MANAGER_CONFIG& config) {
  if (WriteWhole(MovieManagerFile(volume).c_str(), &config, sizeof config)) return true;
  printf("[MOVIEMANAGER][SaveInitVariable] Fail : Write Init data\n");
  return false;
}
