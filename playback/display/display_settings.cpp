/*
 * Reads and writes display settings in the registry under HKEY_LOCAL_MACHINE, and hands an input
 * mode to the VDC1: driver. The display table is stored as one subkey for each path name with
 * seven DWORDs in it; PathKey turns an index into the key and DispField into the structure's
 * field. The two Access functions depend only on the keys they open, while the other getters,
 * setters and table functions first ask IsScalerPresent. CRegAccess owns each registry handle and
 * closes it at the end of its scope.
 */
#include "playback/display_settings.h"

#include "board/board.h"
#include "kernel/files.h"
#include "kernel/registry.h"

// The loops below run until a name whose first character is zero, so the list must end with one. A
// DISP_INFO table passed in needs an element for each name before it.
const WCHAR* const g_DispPathTable[8] = {u"Movie1", u"Movie2", u"Movie3", u"Movie4",
                                         u"Cam1",   u"Broad1", u"Broad2", u""};

namespace {

const WCHAR kMscKey[] = u"Drivers\\BuiltIn\\MSC";
const WCHAR kVcuKey[] = u"Drivers\\BuiltIn\\VCU";
const WCHAR kIrdKey[] = u"Drivers\\BuiltIn\\IRD";

// The registry access of the platform SDK: open, read a DWORD with a default,
// write a DWORD, create, close.
class CRegAccess {
 public:
  ~CRegAccess() { Close(); }
  bool Open(LPCWSTR key) {
    // Drops the handle of an earlier key, so one object can open several keys in turn.
    Close();
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_ALL_ACCESS, &m_key) == ERROR_SUCCESS;
  }
  bool Create(LPCWSTR key) {
    Close();
    DWORD disposition = 0;
    return RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_key, &disposition) ==
           ERROR_SUCCESS;
  }
  // The default covers a key that isn't open, a missing value, another type and a wrong size.
  DWORD ReadDword(LPCWSTR name, DWORD dflt) const {
    DWORD type = 0, value = 0, size = sizeof value;
    if (!m_key || RegQueryValueExW(m_key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
                      ERROR_SUCCESS || type != REG_DWORD || size != sizeof value)
      return dflt;
    return value;
  }
  bool WriteDword(LPCWSTR name, DWORD value) const {
    return m_key &&
           RegSetValueExW(m_key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) ==
               ERROR_SUCCESS;
  }
  void Close() {
    if (m_key) RegCloseKey(m_key);
    // Clearing the handle keeps the destructor from closing it a second time.
    m_key = nullptr;
  }

 private:
  HKEY m_key = nullptr;
};

bool KeyOpens(LPCWSTR key) {
  CRegAccess r;
  return r.Open(key);
}

std::u16string PathKey(int index) { return std::u16string(kMscKey) + u"\\" + g_DispPathTable[index]; }

// The order must match the fields in DispField, because one index serves both: 4 is LCDC in each.
const WCHAR* const kDispValues[7] = {u"left", u"right", u"top", u"bottom", u"LCDC", u"Image", u"Use"};

// Returning the field's address lets the same loop load or store all seven values.
LONG* DispField(DISP_INFO& d, int i) {
  LONG* fields[7] = {&d.left, &d.right, &d.top, &d.bottom, &d.LCDC, &d.Image, &d.Use};
  return fields[i];
}

}  // namespace

bool IsScalerPresent() { return KeyOpens(kMscKey) && KeyOpens(kVcuKey); }

bool IsIRDPresent() { return KeyOpens(kIrdKey); }

bool GetMultiDisplay() {
  if (!IsScalerPresent()) return false;
  CRegAccess r;
  return r.Open(kMscKey) && r.ReadDword(u"MultiDisplay", 0) != 0;
}

bool GetUseVRM() {
  if (!IsScalerPresent()) return false;
  CRegAccess r;
  return r.Open(kMscKey) && r.ReadDword(u"useVRM", 0) != 0;
}

bool SetMultiDisplay(BYTE value) {
  CRegAccess r;
  if (IsScalerPresent() && r.Open(kMscKey)) r.WriteDword(u"MultiDisplay", value);
  return false;
}

bool SetUseVRM(int value) {
  CRegAccess r;
  if (IsScalerPresent() && r.Open(kMscKey)) r.WriteDword(u"useVRM", DWORD(value));
  return false;
}

// Only bSet equal to 1 writes; other values read.
bool AccessMultiDisplay(int bSet, BYTE value) {
  CRegAccess r;
  if (!r.Open(kMscKey)) return false;
  if (bSet == 1) {
    r.WriteDword(u"MultiDisplay", value);
    return false;
  }
  return r.ReadDword(u"MultiDisplay", 0) != 0;
}

bool AccessDispInfoTable(DISP_INFO* table, int bStore) {
  if (!table) return false;
  // Storing creates the keys beforehand, since the loop below only opens them and gives up at the
  // first that fails.
  if (bStore == 1)
    for (int i = 0; g_DispPathTable[i][0]; ++i) {
      CRegAccess r;
      r.Create(PathKey(i).c_str());
    }
  for (int i = 0; g_DispPathTable[i][0]; ++i) {
    CRegAccess r;
    // Entries before the failing key have already been loaded or stored.
    if (!r.Open(PathKey(i).c_str())) return false;
    for (int v = 0; v < 7; ++v) {
      if (bStore == 1)
        r.WriteDword(kDispValues[v], DWORD(*DispField(table[i], v)));
      else
        *DispField(table[i], v) = LONG(r.ReadDword(kDispValues[v], 0));
    }
  }
  return true;
}

bool ReadDispInfoTable(DISP_INFO* table) {
  if (table && IsScalerPresent())
    for (int i = 0; g_DispPathTable[i][0]; ++i) {
      CRegAccess r;
      // Entries from the first missing key onward keep what the caller had in them.
      if (!r.Open(PathKey(i).c_str())) break;
      for (int v = 0; v < 7; ++v) *DispField(table[i], v) = LONG(r.ReadDword(kDispValues[v], 0));
    }
  return false;
}

bool WriteDispInfoTable(DISP_INFO* table) {
  if (!table || !IsScalerPresent()) return false;
  for (int i = 0; g_DispPathTable[i][0]; ++i) {
    CRegAccess r;
    // A key that can't be created is passed over and the remaining ones are still written.
    if (!r.Create(PathKey(i).c_str())) continue;
    for (int v = 0; v < 7; ++v) r.WriteDword(kDispValues[v], DWORD(*DispField(table[i], v)));
  }
  return true;
}

// The driver is open only for this one request. False means that it didn't open or refused the
// mode.
bool SetVideoDecoderMode(DWORD mode) {
  HANDLE h = CreateFileW(u"VDC1:", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE || !h) return false;
  // The call isn't overlapped, so DeviceIoControl needs this address even though no output is
  // expected.
  DWORD returned = 0;
  BOOL ok = DeviceIoControl(h, IOCTL_VDC_SET_INPUT, &mode, sizeof mode, nullptr, 0, &returned, nullptr);
  CloseHandle(h);
  return ok != FALSE;
}
