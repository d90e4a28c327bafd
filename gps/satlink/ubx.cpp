// The u-blox side: the UBX frame parser of the "UBLOXMSG" window, the one
// configuration chain per run, and the NAND date record kept through Halport.
#include <cstring>

#include "board/halport.h"
#include "satlink/satlink.h"
#include "tdmb/tdmb_base.h"

// Configures the receiver over UBX and keeps a date record in NAND. UbloxWndProc gets one byte per
// posted message and UbxParseByte rebuilds frames from them. The version reply starts a chain in
// which an acknowledgement sends the next command, and the last one closes the window; flags in
// g_CUBXcmd hold the chain's place, and its port handle comes from CGpsPort::Open. Separately,
// ApplyRmcTime calls ReadFbtRecord, which has a new record written only when no complete one is
// found.
CUBXcmd g_CUBXcmd;

namespace {

constexpr int kFrameSize = 81;
BYTE s_Frame[kFrameSize];  // class at 2, id at 3, length at 4 and 5, payload from 6
BYTE s_Sync[128];

// The frames Satlink sends; these bytes are what the receiver must get.
const BYTE kMonVerPoll[] = {0xB5, 0x62, 0x0A, 0x04, 0x00, 0x00, 0x0E, 0x34, 0x0D, 0x0A};
const BYTE kCfgNavx5[] = {0xB5, 0x62, 0x06, 0x23, 0x28, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x3F, 0x00,
                          0x00, 0x00, 0x03, 0x02, 0x03, 0x10, 0x07, 0x00, 0x00, 0x01, 0x00, 0x00,
                          0x9B, 0x06, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x01, 0x00, 0x64,
                          0x78, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2E, 0xA7};
const BYTE kCfgNav5[] = {0xB5, 0x62, 0x06, 0x24, 0x24, 0x00, 0xFF, 0xFF, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x10,
                         0x27, 0x00, 0x00, 0x05, 0x00, 0xFA, 0x00, 0xFA, 0x00, 0x64, 0x00, 0x2C, 0x01, 0x1E, 0x3C,
                         0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x6A, 0xC0};
const BYTE kCfgNmea[] = {0xB5, 0x62, 0x06, 0x17, 0x04, 0x00, 0x20, 0x23, 0x00, 0x02, 0x66, 0xD4};
static_assert(sizeof kMonVerPoll == 10 && sizeof kCfgNavx5 == 48 && sizeof kCfgNav5 == 44 && sizeof kCfgNmea == 12);

constexpr LPCWSTR kNandReadFile = u"\\NandArea_ReadData.bin";
constexpr LPCWSTR kNandWriteFile = u"\\NandArea_WriteData.bin";
constexpr int kNandArea = 4;

BOOL WriteFrame(const BYTE* frame, DWORD size) {
  if (!g_CUBXcmd.m_hPort) return FALSE;
  DWORD written = 0;
  return WriteFile(g_CUBXcmd.m_hPort, frame, size, &written, nullptr);
}

void CreateMarker(LPCWSTR path) {
  g_CUBXcmd.m_hMarkerFile = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (g_CUBXcmd.m_hMarkerFile != INVALID_HANDLE_VALUE) CloseHandle(g_CUBXcmd.m_hMarkerFile);
}

// An acknowledgement is recognised before its payload has arrived. Leaving the frame makes the
// parser ignore the rest; otherwise each later byte would count as another acknowledgement and
// push the chain on.
void EndFrame() {
  std::memset(s_Sync, 0, sizeof s_Sync);
  g_CUBXcmd.m_bInFrame = 0;
  g_CUBXcmd.UbxCnt = 2;
}

// A text of the frame, up to its first zero and never past `count` bytes.
void CopyText(char* out, const BYTE* from, int count) {
  int n = 0;
  while (n < count && from[n]) {
    out[n] = char(from[n]);
    ++n;
  }
  out[n] = 0;
}

// An acknowledgement is matched by order alone, not by the command it names, so only one command
// may be outstanding. The first sends Set30Cm, the second SetHeading, and the third ends parsing.
void StepAck(HWND hWnd) {
  CUBXcmd& u = g_CUBXcmd;
  if (u.m_bANAEnabled == 0) {
    CreateMarker(u"\\UBLOX_ANA_enabled");
    DbgPrintColor(32, u"ACK : UBLOX_ANA_enabled");
    u.m_bANAEnabled = 1;
    Set30Cm();
  } else if (u.m_b30CmEnabled == 0) {
    DbgPrintColor(32, u"ACK : UBLOX_30Cm_enabled");
    SetHeading();
    u.m_b30CmEnabled = 1;
  } else if (u.m_bHeadingEnabled == 0) {
    DbgPrintColor(32, u"ACK : UBLOX_Heading_enabled");
    u.m_bHeadingEnabled = 1;
    // The parser removes itself: UBX parsing ends for this run.
    if (g_UbloxSink.hWnd) PostMessageW(g_UbloxSink.hWnd, WM_CLOSE, 0, 0);
  }
}

void ReadVersion() {
  // Each buffer has room for its text and a zero: 30 + 1 for the software, and at most 45 - 36 =
  // 9, plus 1, for the hardware.
  char software[31], hardware[16];
  CopyText(software, s_Frame + 6, 30);
  CopyText(hardware, s_Frame + 36, g_CUBXcmd.UbxCnt - 36);
  DbgPrintColor(32, u"GPS S/W Ver.%S", software);
  DbgPrintColor(32, u"GPS H/W Ver.%S", hardware);
  CreateMarker(u"\\UBLOX_GPS_VER7_NO_PATCH");
  // Must follow the copies: it sets UbxCnt back to 2, and the hardware text's length is taken from
  // UbxCnt.
  EndFrame();
  if (g_CUBXcmd.m_bANAEnabled == 0) SetANAEnable();
  g_CUBXcmd.m_bVersionRead = 1;
}

}  // namespace

// This also drops the port handle, so commands fail until the port is opened again.
void ResetUbxParser() {
  std::memset(&g_CUBXcmd, 0, sizeof g_CUBXcmd);
  std::memset(s_Frame, 0, sizeof s_Frame);
  std::memset(s_Sync, 0, sizeof s_Sync);
}

void UbxParseByte(HWND hWnd, BYTE byte) {
  CUBXcmd& u = g_CUBXcmd;
  if (byte == 0xB5) {
    s_Sync[0] = byte;  // not stored in the frame
  } else if (u.m_bInFrame == 1) {
    printf("\ng_CUBXcmd.UbxCn = %d\n", int(u.UbxCnt));
    int at = u.UbxCnt;
    if (u.UbxCnt > 80) {
      DbgPrintColor(31, u"\ng_CUBXcmd.UbxCnt = %d\n", int(u.UbxCnt));
      at = 2;  // the frame starts over
    } else {
      DbgPrintColor(33, u"\ng_CUBXcmd.UbxCnt = %d\n", int(u.UbxCnt));
    }
    s_Frame[at] = byte;
    u.UbxCnt = at + 1;
    // The count starts at 2, so after class, id and two length bytes it is 6 and the frame's type
    // can be judged.
    if (u.UbxCnt > 5) {
      BYTE cls = s_Frame[2], id = s_Frame[3];
      if (cls == 0x05 && id == 0x01) {
        StepAck(hWnd);
        EndFrame();
      } else if (cls == 0x05 && id == 0x00) {
        // A refusal sends no command, so the chain stays at its current step; only the first step
        // leaves a marker.
        if (u.m_bANAEnabled == 0) {
          CreateMarker(u"\\UBLOX_ANA_failed");
          DbgPrintColor(31, u"NAK : UBLOX_ANA_failed");
        }
        EndFrame();
      } else if (cls == 0x0A && id == 0x04 && u.UbxCnt == 45 && s_Frame[39] == '7') {
        // Byte 39 is the fourth character of the hardware text at 36, such as the '7' in
        // "00070000". Testing for a count of exactly 45 runs this once per frame.
        ReadVersion();
      }
    }
  }
  if (s_Sync[0] == 0xB5 && byte == 0x62) {
    // Clearing the 0xB5 mark keeps a lone 0x62 in the payload from restarting the frame. Places 0
    // and 1 belong to the sync bytes, hence the count of 2.
    std::memset(s_Sync, 0, sizeof s_Sync);
    u.UbxCnt = 2;
    u.m_bInFrame = 1;
    s_Sync[1] = 0x62;
  }
}

LRESULT CALLBACK UbloxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == g_uUbloxParsingMsg && message != 0) UbxParseByte(hWnd, BYTE(lParam & 0xFF));
  else if (message == WM_CLOSE) g_UbloxSink.hWnd = nullptr;
  return CallWindowProcW(g_UbloxSink.pfnPrevProc, hWnd, message, wParam, lParam);
}

BOOL SendMonVerPoll() { return WriteFrame(kMonVerPoll, sizeof kMonVerPoll); }

BOOL SetANAEnable() {
  BOOL ok = WriteFrame(kCfgNavx5, sizeof kCfgNavx5);
  if (ok == TRUE) DbgPrintColor(32, u"Send : SetANAEnable");
  return ok;
}

BOOL Set30Cm() {
  BOOL ok = WriteFrame(kCfgNav5, sizeof kCfgNav5);
  if (ok == TRUE) DbgPrintColor(32, u"Send : Set30Cm");
  return ok;
}

BOOL SetHeading() {
  BOOL ok = WriteFrame(kCfgNmea, sizeof kCfgNmea);
  if (ok == TRUE) DbgPrintColor(32, u"Send : SetHeading");
  return ok;
}

void ReadFbtRecord() {
  ReadNandArea(kNandArea);
  Sleep(500);
  NAND_DATE_RECORD record{};
  DWORD got = 0;
  // A missing file is created empty, so the read yields 0 bytes and a record gets written.
  HANDLE file = CreateFileW(kNandReadFile, GENERIC_READ, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    if (!ReadFile(file, &record, sizeof record, &got, nullptr)) got = 0;
    wprintf(u"- Read  : %4.4d-%2.2d-%2.2d %2.2d:%2.2d:%d\r\n", record.wYear, record.bMonth, record.bDay, record.bHour,
            record.bMinute, int(record.dwMarker));
    CloseHandle(file);
  }
  // A whole record with the marker is kept, so the first date survives later runs.
  if (got == sizeof record && record.dwMarker == kNandDateMarker) return;
  WriteFbtRecord();
}

void WriteFbtRecord() {
  HANDLE file = CreateFileW(kNandWriteFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  // ApplyRmcTime has just set the clock from a valid fix, so local time here is the GPS date.
  SYSTEMTIME local{};
  GetLocalTime(&local);
  NAND_DATE_RECORD record{};
  record.dwMarker = kNandDateMarker;
  record.wYear = local.wYear;
  record.bMonth = BYTE(local.wMonth);
  record.bDay = BYTE(local.wDay);
  record.bHour = BYTE(local.wHour);
  record.bMinute = BYTE(local.wMinute);
  record.bTail1 = 0xE4;
  record.bTail2 = 0x54;
  wprintf(u"- Write  : %4.4d-%2.2d-%2.2d %2.2d:%2.2d:%d\r\n", record.wYear, record.bMonth, record.bDay, record.bHour,
          record.bMinute, int(record.dwMarker));
  DWORD written = 0;
  WriteFile(file, &record, sizeof record, &written, nullptr);
  // The file was opened without sharing, so it must be closed before WriteNandArea for others to
  // open it.
  CloseHandle(file);
  WriteNandArea(kNandArea);
  Sleep(500);
  DeleteFileW(kNandWriteFile);
}
