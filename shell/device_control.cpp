/*
 * Drives the unit's hardware: volume, brightness, screen power, audio routing, FM transmitter,
 * storage queries and records passed to the NAND area. Many methods just forward to a global
 * function; others send one control code through BoardControl, which opens and closes "QBI1:" for
 * that single call. Volume steps 0 to 10 go through a table filled from a file, loaded by the
 * start-up work or by the first lookup, whichever comes first. SetSoundOutput turns a sound mode
 * into a car mode, and SetAudioOutput turns that into a code that depends on the board type.
 */
#include "shell/device_control.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "audio/waveout.h"
#include "board/halport.h"
#include "kernel/debug.h"
#include "kernel/devices.h"
#include "kernel/files.h"
#include "kernel/clock.h"
#include "mfc/app.h"
#include "shell/messages.h"
#include "shell/storage.h"

CDControlManager g_CDControlManager;

namespace {
platform::mfc::StartupRegistration s_row(kRowDeviceControl, "device control",
                                         [] { g_CDControlManager.LoadVolumeTable(); });
}
// Read by SetSoundOutput for modes of 3 and above on board types 2 and 3: 1 picks car mode 4,
// another value picks 3. The recorder's keys 139 and 140 change it.
int g_nAutoSoundSelector = 1;

namespace {
// Each word carries the same 16-bit level twice, since waveOutSetVolume takes the left channel in
// the low half and the right in the high half. Step 1 jumps to 0x6666, then each step adds 0x1111
// up to 0xFFFF.
constexpr DWORD kDefaultVolumes[11] = {0x00000000, 0x66666666, 0x77777777, 0x88888888,
                                       0x99999999, 0xAAAAAAAA, 0xBBBBBBBB, 0xCCCCCCCC,
                                       0xDDDDDDDD, 0xEEEEEEEE, 0xFFFFFFFF};
DWORD g_volumeTable[11] = {0x00000000, 0x66666666, 0x77777777, 0x88888888,
                           0x99999999, 0xAAAAAAAA, 0xBBBBBBBB, 0xCCCCCCCC,
                           0xDDDDDDDD, 0xEEEEEEEE, 0xFFFFFFFF};
bool g_volumeTableLoaded = false;
DWORD g_fmSpeakerCode = 2;
BYTE g_boardFlag = 0;
constexpr const char* kVolumeFile = "ResidentFlash\\System\\SystemVolume.cfg";

// One control on a freshly opened "QBI1:".
BOOL BoardControl(DWORD code, void* in, DWORD inSize, void* out, DWORD outSize) {
  HANDLE h = CreateFileW(u"QBI1:", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return FALSE;
  DWORD returned = 0;
  // No OVERLAPPED is passed, so the call is synchronous and the caller's buffers need to live only
  // until it returns.
  BOOL ok = DeviceIoControl(h, code, in, inSize, out, outSize, &returned, nullptr);
  CloseHandle(h);
  return ok;
}
}  // namespace

CDControlManager::CDControlManager() {
  // The volume file is read by the start-up work once the device root is
  // joined (or on first use before it): this object is built before.
}

// Defaults go in first, so a short or damaged file still leaves eleven usable entries. The
// defaults are written out only when the file cannot be opened; a file that opens but holds bad
// values is left as it is.
void CDControlManager::LoadVolumeTable() {
  g_volumeTableLoaded = true;
  for (int i = 0; i < 11; ++i) g_volumeTable[i] = kDefaultVolumes[i];
  if (!ReadVolumeTable()) WriteVolumeTable();
}

DWORD CDControlManager::GetVolumeTableEntry(int step) const {
  if (!g_volumeTableLoaded) const_cast<CDControlManager*>(this)->LoadVolumeTable();
  // Out-of-range steps are clamped, not refused: -3 gives entry 0 and 15 gives entry 10.
  if (step < 0) step = 0;
  if (step > 10) step = 10;
  return g_volumeTable[step];
}

BOOL CDControlManager::ReadVolumeTable() {
  FILE* f = hu_device_fopen(kVolumeFile, "r");
  if (!f) return FALSE;
  for (int i = 0; i < 11; ++i) {
    // Wider than a volume word so that an oversized number is seen as such: 0x1FFFFFFFF is refused
    // below instead of being cut to 0xFFFFFFFF. The first bad value also ends the reading, so the
    // entries after it keep their defaults too.
    unsigned long long value = 0;
    // A value that cannot be read, or does not fit a volume word, keeps its default.
    if (fscanf(f, "%llx", &value) != 1 || value > 0xFFFFFFFFull) break;
    g_volumeTable[i] = DWORD(value);
  }
  fclose(f);
  // TRUE means only that the file could be opened, not that eleven values were read.
  return TRUE;
}

BOOL CDControlManager::WriteVolumeTable() {
  FILE* f = hu_device_fopen(kVolumeFile, "w");
  if (!f) return FALSE;
  bool ok = true;
  // The call stands before "&& ok" so that the remaining lines are still written after one fails.
  for (int i = 0; i < 11; ++i) ok = fprintf(f, "0x%X\n", unsigned(g_volumeTable[i])) > 0 && ok;
  // Buffered text may reach the file only at the close, so a failed close counts as a failed
  // write.
  ok = fclose(f) == 0 && ok;
  return ok ? TRUE : FALSE;
}

void CDControlManager::SetBrightness(UINT level, BYTE onlyIfChanged) {
  if (level > 10) return;
  // The shortcut compares with the last level set through this object; any other value of
  // onlyIfChanged sends the level again.
  if (onlyIfChanged == 1 && level == m_nBrightness) return;
  m_nBrightness = level;
  ::SetBrightness(static_cast<int>(level));
}

void CDControlManager::SetVolume(int step) { waveOutSetVolume(nullptr, GetVolumeTableEntry(step)); }

void CDControlManager::LCDOn() { SetLCDPower(1); }
void CDControlManager::LCDOff() { SetLCDPower(0); }
void CDControlManager::ToggleLCD() { SetLCDPower(GetLCDPower() ? 0 : 1); }

void CDControlManager::ResetSystem() {
  // The screen goes dark first and gets 100 ms before the reset is called.
  SetLCDPower(0);
  Sleep(100);
  ::ResetSystem();
}

void CDControlManager::SetBootingDone() {
  ::SetBootingDone();
  m_bBootDone = 1;
  BoardControl(IOCTL_QBI_SET_BOOT_DONE, &m_bBootDone, 1, nullptr, 0);
}

void CDControlManager::SetAVIN(BYTE on) { ::SetAVIN(on); }
void CDControlManager::SetAVINSize(int l, int t, int r, int b) { ::SetAVINSize(l, t, r, b); }
void CDControlManager::SetAVINVolume(int volume) { ::SetAVINVolume(volume); }

// The pair selects one code: (1,1) gives 3, (1,other) gives 2, (other,1) gives 35 and
// (other,other) gives 3.
void CDControlManager::SetAudioSource(BYTE a, BYTE b) {
  if (a == 1) ::SetAudioSource(b == 1 ? 3 : 2);
  else ::SetAudioSource(b == 1 ? 35 : 3);
}

void CDControlManager::FMTPowerOn() { ::SetFMTPower(1); }
void CDControlManager::FMTPowerOff() { ::SetFMTPower(0); }
void CDControlManager::SetFMTPower(BYTE on) { ::SetFMTPower(on); }

void CDControlManager::SetFMTFrequency(double mhz) {
  // Both limits are accepted; a frequency outside them is dropped without a report, and the
  // previous setting stays.
  if (mhz >= 87.5 && mhz <= 108.0) ::SetFMTFrequency(mhz);
}

void CDControlManager::SetFMTPowerOnAndSpeaker(int on) {
  // Only an audio output code is sent here; SetFMTPower is not called.
  g_fmSpeakerCode = on ? 6 : 4;
  BoardControl(IOCTL_QBI_SET_AUDIO_OUTPUT, &g_fmSpeakerCode, 4, nullptr, 0);
}

void CDControlManager::CalibrateTouch() { ::CalibrateTouch(); }
void CDControlManager::ChangeToParkingLine() { ::ChangeToParkingLine(); }
BOOL CDControlManager::IsSDWriteProtected() { return GetSDWriteProectStatus() ? TRUE : FALSE; }
BOOL CDControlManager::IsSDCardPresent() { return PathExists(g_szSDRoot); }
BOOL CDControlManager::IsUsbPortPresent(int port) { return IsUsbRootPresent(port); }

BOOL CDControlManager::UpdateStorageInfo() {
  ULARGE_INTEGER toCaller{}, total{}, totalFree{};
  if (!GetDiskFreeSpaceExW(g_szSDRoot, &toCaller, &total, &totalFree)) {
    NKDbgPrintfW(u"\nUpdate Storage Information false");
    return FALSE;
  }
  // The three figures change together and only after a successful query; on failure the earlier
  // ones remain.
  m_nFreeToCaller = toCaller.QuadPart;
  m_nTotalBytes = total.QuadPart;
  m_nTotalFree = totalFree.QuadPart;
  return TRUE;
}

DWORD CDControlManager::GetBoardTypeStatus() {
  DWORD type = 0;
  // A failed query reads as type 0, so callers then use the table for types 0 and 1.
  if (!BoardControl(IOCTL_QBI_GET_BOARD_TYPE, nullptr, 0, &type, 4)) type = 0;
  NKDbgPrintfW(u"++++++++++++++++++++GetBoardTypeStatus;  dwBoardType = %d \r\n", int(type));
  return type;
}

// Code 0 means nothing to send, and the result is then FALSE. That happens for car mode 0 on types
// 0 and 1, for car modes above 4 and for board types above 3. Example: car mode 3 sends 34 on type
// 1 but 2 on type 2.
BOOL CDControlManager::SetAudioOutput(UINT carMode) {
  DWORD type = GetBoardTypeStatus();
  DWORD code = 0;
  if (type == 0 || type == 1) {
    static constexpr DWORD kCodes[5] = {0, 3, 35, 34, 33};
    if (carMode < 5) code = kCodes[carMode];
  } else if (type == 2 || type == 3) {
    static constexpr DWORD kCodes[5] = {1, 2, 35, 2, 1};
    if (carMode < 5) code = kCodes[carMode];
  }
  BOOL result = FALSE;
  if (code != 0) result = BoardControl(IOCTL_QBI_SET_AUDIO_OUTPUT, &code, 4, nullptr, 0);
  NKDbgPrintfW(u"[%s]CarMode = %d, dwOut = %x\n", u"CDControlManager::SetAudioOutput", int(carMode),
               unsigned(code));
  return result;
}

void CDControlManager::SetSoundOutput(UINT mode) {
  if (mode < 3) {
    SetAudioOutput(mode);
    return;
  }
  // Modes from 3 up are resolved by board type. Types 0 and 1 take car mode 2, thus code 35; types
  // 2 and 3 take car mode 4 (code 1) or 3 (code 2) by the selector. Other types send nothing.
  DWORD type = GetBoardTypeStatus();
  if (type == 0 || type == 1) SetAudioOutput(2);
  else if (type == 2 || type == 3) SetAudioOutput(g_nAutoSoundSelector == 1 ? 4 : 3);
}

void CDControlManager::SetVideoInput(DWORD value) {
  BoardControl(IOCTL_QBI_SET_VIDEO_INPUT, &value, 4, nullptr, 0);
}

void CDControlManager::VideoHandoff() { BoardControl(IOCTL_QBI_VIDEO_HANDOFF, nullptr, 0, nullptr, 0); }

DWORD CDControlManager::ReadBoardStatus() {
  DWORD value = 0;
  // A failed read returns 0, which the caller cannot tell from a status of 0.
  if (!BoardControl(IOCTL_QBI_READ_STATUS, nullptr, 0, &value, 4)) value = 0;
  return value;
}

BYTE CDControlManager::ReadBoardFlag() {
  g_boardFlag = 0;
  if (!BoardControl(IOCTL_QBI_READ_FLAG, nullptr, 0, &g_boardFlag, 1)) g_boardFlag = 0;
  return g_boardFlag;
}

void CDControlManager::WriteBoardValue(DWORD value) {
  BoardControl(IOCTL_QBI_WRITE_VALUE, &value, 4, nullptr, 0);
}

// The record travels through a file in the root: it is written whole and closed, then
// WriteNandArea is called. The handle shares nothing, so the file can be opened elsewhere only
// after the close.
BOOL CDControlManager::WriteNandRecord(const void* record, DWORD size) {
  HANDLE h = CreateFileW(u"\\NandArea_WriteData.bin", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return FALSE;
  DWORD written = 0;
  bool ok = WriteFile(h, record, size, &written, nullptr) && written == size;
  // CloseHandle stands first so that the handle is released even when the write failed.
  ok = CloseHandle(h) && ok;
  // A partial record never reaches the area.
  if (!ok) {
    NKDbgPrintfW(u"NAND hand-off: write file incomplete\n");
    return FALSE;
  }
  ::WriteNandArea(4);
  return TRUE;
}

// ReadNandArea must run before the file is opened, as the bytes are taken from that file.
// OPEN_ALWAYS creates an empty file if none exists; the length check then turns that into FALSE
// for a nonzero size.
BOOL CDControlManager::ReadNandRecord(void* record, DWORD size) {
  ::ReadNandArea(4);
  HANDLE h = CreateFileW(u"\\NandArea_ReadData.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return FALSE;
  // Reading into a separate buffer keeps the caller's record untouched when the read fails or
  // comes up short.
  std::vector<uint8_t> bytes(size);
  DWORD got = 0;
  bool ok = ReadFile(h, bytes.data(), size, &got, nullptr) && got == size;
  CloseHandle(h);
  if (!ok) return FALSE;
  std::memcpy(record, bytes.data(), size);
  return TRUE;
}
