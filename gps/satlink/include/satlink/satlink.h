// Satlink: the hidden GPS link program. It owns the receiver's serial port,
// sets the device clock from GPS time, stamps the NAND date record,
// configures a u-blox receiver once and broadcasts the speed in km/h.
#pragma once

#include <atomic>

#include "windows.h"
#include "mfc/cstring.h"

// ---- Program, windows and messages -----------------------------------------

// The registered messages; each is registered when the program starts on its
// device root (the ids are per root, so not at static initialisation here).
extern UINT g_uSatlinkMsg;      // "Satlink": the speed broadcast
extern UINT g_uDataReadMsg;     // "DATA_READ": bytes were queued
extern UINT g_uUbloxParsingMsg; // "UBLOXPARSINGMSG": one received byte in lParam
void RegisterSatlinkMessages();

// A subclassed sink window: its handle (cleared on WM_CLOSE) and the
// procedure it had before.
struct SINK_WINDOW {
  HWND hWnd;
  WNDPROC pfnPrevProc;
};
extern SINK_WINDOW g_UbloxSink;    // "UBLOXMSG": the UBX parser
extern SINK_WINDOW g_GpsDataSink;  // "READGPSDATAMSG": the NMEA line handler
extern HINSTANCE g_hSatlinkInstance;
extern HWND g_hSatlinkWnd;

int SatlinkWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nShowCmd);
BOOL SatlinkInitInstance(HINSTANCE hInstance);
LRESULT CALLBACK SatlinkWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
// "\033[<colour>m [Satlink] <text> \033[0m\r\n" to the debug output; the text
// is cut at 511 characters.
void SatlinkDbgPrint(int colour, LPCWSTR format, ...);

// ---- Serial link and receive ring ------------------------------------------

constexpr DWORD kRxRingSize = 4192;

// The receive ring: the read thread alone moves the write index, the UI
// thread alone the read index, so no lock is needed; one cell stays free.
struct RX_RING_QUEUE {
  BYTE m_Buffer[kRxRingSize];
  std::atomic<DWORD> m_dwWrite;
  std::atomic<DWORD> m_dwRead;

  DWORD GetCount() const;
  BOOL Put(BYTE byte);
  BOOL Get(BYTE* byte);
};
static_assert(sizeof(std::atomic<DWORD>) == 4 && sizeof(RX_RING_QUEUE) == 4192 + 8);

class CGpsPort {
 public:
  CGpsPort();

  BOOL Open(LPCWSTR name, DWORD baud, BYTE dataBits, BYTE stopBits, BYTE parity);
  void Close();
  static DWORD WINAPI ReadThread(LPVOID port);
  DWORD ReadPort(BYTE* buffer, DWORD maximum);
  // One read block into the ring: queued whole when it is smaller than the
  // free room, else dropped whole ("m_QueueRead FULL"). TRUE when queued.
  BOOL QueueReadBlock(const BYTE* block, DWORD count);

  DWORD m_dwStatus;
  HANDLE m_hPort;
  CString m_sPortName;
  std::atomic<LONG> m_bRun;
  OVERLAPPED m_ovRead;
  OVERLAPPED m_ovWrite;
  HANDLE m_hThread;
  RX_RING_QUEUE m_QueueRead;
};
extern CGpsPort g_GpsPort;

DWORD GetBaudRate(int index);
BYTE GetDataBits(int index);
LPCWSTR GetComPortName(int index);

// ---- NMEA ------------------------------------------------------------------

constexpr int kNmeaLineSize = 81;

// The line cutter's buffer; position and flag are kept from one "DATA_READ"
// batch to the next, so a sentence split across reads is whole.
struct NMEA_LINE {
  BYTE m_Line[kNmeaLineSize];
  int m_nPos;
  BOOL m_bInLine;
};
extern NMEA_LINE g_NmeaLine;

struct RMC_PARSER {
  const BYTE* m_pLine;
  BYTE m_Hour, m_Minute, m_Second;
  char m_Status;  // 'A' or 'V'; 0 before the first RMC
  double m_Latitude;
  double m_Longitude;
  double m_Speed;  // knots
  double m_Course;
  BYTE m_Day, m_Month;
  WORD m_Year;
  double m_MagVariation;
  DWORD m_dwRmcCount;
  LONG m_nState;
  BYTE m_Checksum;
  BYTE m_RecvChecksum;
  WORD m_wIndex;
  char m_Address[8];
  char m_Data[256];
  BOOL m_bValidTimeApplied;
  BOOL m_bTimeApplied;
  SYSTEMTIME m_Time;
};
extern RMC_PARSER g_RmcParser;

LRESULT CALLBACK GpsDataWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
// One received byte through the line cutter (what GpsDataWndProc does per byte).
void NmeaCutByte(BYTE byte);
void ParseNmeaData(RMC_PARSER* parser, const BYTE* line, int length);
void NmeaParseByte(RMC_PARSER* parser, BYTE byte);
int HandleNmeaSentence(RMC_PARSER* parser, const char* address, const char* data);
void ParseRmc(RMC_PARSER* parser, const char* data);
BOOL GetNmeaField(const char* data, int index, char* destination, int size);
void ApplyRmcTime(RMC_PARSER* parser, char status);
// The "Satlink" broadcast's parameters from the last RMC parsed: the speed in
// whole km/h, and 1 while that RMC reported a valid fix ('A').
// A run's start: the line buffer and the parser as they are when Satlink starts.
void ResetNmeaHandler();
WPARAM SatlinkSpeedKmh();
LPARAM SatlinkFixFlag();

// ---- UBX and the NAND date record ------------------------------------------

struct CUBXcmd {
  LONG m_bANAEnabled;
  LONG m_b30CmEnabled;
  LONG m_bHeadingEnabled;
  LONG m_bVersionRead;
  LONG m_bInFrame;
  LONG UbxCnt;
  HANDLE m_hMarkerFile;
  HANDLE m_hPort;
};
extern CUBXcmd g_CUBXcmd;

// The frame layout the parser uses: sync, class, id, length, payload, checksum.
#pragma pack(push, 1)
struct UBX_FRAME {
  BYTE sync1, sync2;
  BYTE msgClass, msgId;
  WORD length;
};
#pragma pack(pop)
static_assert(sizeof(UBX_FRAME) == 6);

LRESULT CALLBACK UbloxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
// One received byte through the UBX parser (what "UBLOXPARSINGMSG" does).
void UbxParseByte(HWND hWnd, BYTE byte);
void ResetUbxParser();
BOOL SendMonVerPoll();
BOOL SetANAEnable();
BOOL Set30Cm();
BOOL SetHeading();

#pragma pack(push, 1)
struct NAND_DATE_RECORD {
  DWORD dwMarker;
  WORD wYear;
  BYTE bMonth;
  BYTE bDay;
  BYTE bHour;
  BYTE bMinute;
  BYTE bTail1;
  BYTE bTail2;
};
#pragma pack(pop)
static_assert(sizeof(NAND_DATE_RECORD) == 12);
constexpr DWORD kNandDateMarker = 0x32D321A4;

void ReadFbtRecord();
void WriteFbtRecord();
