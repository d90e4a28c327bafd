// Satview: the full-screen GPS test screen. It probes the receiver's port,
// reads it byte by byte on a thread, shows what the NMEA parsers fill in
// (position, time, speed, heading, status, signal bars, sky view), restarts
// the receiver and saves the NMEA log to the card.
#pragma once

#include <atomic>
#include <mutex>

#include "windows.h"

// ---- Receiver identification -----------------------------------------------

// 0 unknown, 1 a "$PUNV" receiver, 2 a u-blox receiver.
extern std::atomic<int> g_ReceiverType;
// 0 unknown, else one of the three hardware codes.
extern std::atomic<int> g_HwType;
constexpr int kHwTypeN = 60000;
constexpr int kHwTypeK = 60001;
constexpr int kHwTypeT = 60002;

// ---- Parsed records --------------------------------------------------------

struct GPS_GGA {
  int hour, minute, second, fraction;
  int latDegrees, latMinutes, latSeconds;
  char northSouth;
  int lonDegrees, lonMinutes, lonSeconds;
  char eastWest;
  int fixQuality;
  int satellitesUsed;
  double hdop;
  double altitude;
  char altitudeUnit;
  double geoidSeparation;
  char geoidUnit;
  int differentialAge;
};

struct GPS_GLL {
  int latDegrees, latMinutes, latSeconds;
  char northSouth;
  int lonDegrees, lonMinutes, lonSeconds;
  char eastWest;
  int hour, minute, second, fraction;
  char status;
};

struct GPS_GSA {
  char mode;
  char fixType;
  int usedPrn[12];
  double pdop, hdop, vdop;
};

constexpr int kGsvEntries = 28;
struct GSV_SATELLITE {
  int prn;
  int elevation;  // degrees
  int azimuth;    // degrees
  int snr;        // dB-Hz
};
struct GPS_GSV {
  char numMessages;    // '1'..'9'
  char messageNumber;  // this message's
  int satellitesInView;
  GSV_SATELLITE sat[kGsvEntries];
};

struct GPS_RMC {
  int hour, minute, second, fraction;
  char status;
  int latDegrees, latMinutes, latSeconds;
  char northSouth;
  int lonDegrees, lonMinutes, lonSeconds;
  char eastWest;
  double speedKnots;
  double course;
  int day, month, year;  // year in two digits
  char magneticVariation;
};

struct GPS_VTG {
  double trueCourse;
  char trueMark;
  double magneticCourse;
  char magneticMark;
  double speedKnots;
  double knotsUnit;  // the unit letter reads as 0
  double speedKmh;
  double kmhUnit;
};

// Everything ResetGpsData clears: the records, the satellite table and the
// counters of the receiver-family test.
struct GPS_DATA {
  GPS_GGA gga;
  GPS_GLL gll;
  GPS_GSA gsa;
  GPS_GSV gsv;
  GPS_RMC rmc;
  GPS_VTG vtg;
  int gsvSinceRmc;
  int zdaCount;      // 0..4
  int odaOdgCount;   // 0..4
  int ggaHwCount;    // GGA sentences counted for the hardware-type test
  DWORD startSecond; // seconds of the local day at the last reset
};
extern GPS_DATA g_GpsData;

// The firmware version text: "Atheros " or "UBLOX " and the version.
constexpr int kVersionTextSize = 64;
extern char g_szGpsVersion[kVersionTextSize];

// ---- Parsers ---------------------------------------------------------------

enum {
  NMEA_GGA = 101,
  NMEA_GLL = 102,
  NMEA_GSA = 103,
  NMEA_GSV = 104,
  NMEA_RMC = 105,
  NMEA_VTG = 106,
  NMEA_ZDA = 107,
  NMEA_ODA = 108,
  NMEA_ODG = 109,
  NMEA_PUNV = 111,
};

// 0 for an empty sentence or one of commas only, else 1.
int ProcessNmeaSentence(const char* sentence);
int GetNmeaSentenceType(const char* address);
// strtok-like over one sentence: a non-null text starts it. A field ends at
// ',' (cut), else at '*' (kept, so every further call returns the text from
// '*' on again), else at the end; an exhausted sentence gives null.
char* NmeaToken(char* text);
int ParseGga(char* sentence, GPS_GGA* gga);
int ParseGll(char* sentence, GPS_GLL* gll);
int ParseGsa(char* sentence, GPS_GSA* gsa);
int ParseGsv(char* sentence, GPS_GSV* gsv);
int ParseRmc(char* sentence, GPS_RMC* rmc);
int ParseVtg(char* sentence, GPS_VTG* vtg);
int ParseZdaOdaOdg(char* sentence);
int HasNoChecksum(const char* field);
int IsSatUsed(int prn);
// 0 unless the buffer starts with the UBX sync bytes; a MON-VER reply sets
// the version text and receiver type 2.
int ParseUbxVersion(const BYTE* buffer, int length);
void DetectHwType();
void ResetGpsData();
void LogSentenceDebug(const char* sentence, int type);

// ---- NMEA log --------------------------------------------------------------

constexpr int kNmeaLogBufferSize = 20971530;
constexpr int kNmeaLogLimit = 0x13FFFFF;

// The sentences read since the start or the last save, each with its '\n'.
// One lock guards append (read thread) and save (UI thread).
class NMEA_LOG {
 public:
  NMEA_LOG();
  virtual ~NMEA_LOG();
  virtual BOOL Append(const char* text);
  virtual BOOL Save();
  int Length();

 private:
  std::mutex m_lock;
  int m_nLength;
  char* m_pBuffer;
};
extern NMEA_LOG g_NmeaLog;
BOOL NmeaLogAppend(const char* text);
BOOL NmeaLogSave();

// ---- Window, status texts and drawing --------------------------------------

extern HWND g_hSatviewWnd;
extern HINSTANCE g_hSatviewInstance;
extern std::atomic<int> g_bKorean;       // "\네트워크" exists
extern std::atomic<int> g_bListLogging;  // sentences also go to the log list
extern std::atomic<int> g_bFixShown;     // "Ready to Navigate" shows
extern std::atomic<int> g_bSkyView;

enum SatviewControl {
  CTL_LAT_LABEL, CTL_LAT_VALUE, CTL_LON_LABEL, CTL_LON_VALUE, CTL_ALT_LABEL, CTL_ALT_VALUE,
  CTL_HDOP_LABEL, CTL_HDOP_VALUE, CTL_DATE_LABEL, CTL_DATE_VALUE, CTL_TIME_LABEL, CTL_TIME_VALUE,
  CTL_SPEED_LABEL, CTL_SPEED_VALUE, CTL_HEADING_LABEL, CTL_HEADING_VALUE, CTL_STATUS, CTL_SIGNAL_PANEL,
  CTL_KEY_HINT, CTL_SAT_COUNTS, CTL_SKY_PANEL, CTL_LOG_LIST, CTL_COUNT
};
extern HWND g_hControls[CTL_COUNT];

constexpr UINT kTimerNoSatellite = 9997;
constexpr UINT kTimerSearching = 9998;
constexpr UINT kTimerFix = 9999;
constexpr UINT kTimerPoll = 101;
// The three status counters, by timer 9997, 9998, 9999.
extern std::atomic<int> g_StatusCounter[3];

struct GPS_BUTTON {
  int type;
  int bitmapKey;
  int pressed;
  const char16_t* customLabel;
  int x, y, width, height;
};
extern GPS_BUTTON g_GpsButtons[];
extern int g_nPressedButton;

class CGpsButtonSkin {
 public:
  CGpsButtonSkin();
  ~CGpsButtonSkin();
  void LoadBitmaps();
  void FreeBitmaps();
  void SetWindow(HWND hWnd);
  void DrawBitmap(int key, int x, int y);
  void DrawButtonText(const GPS_BUTTON& button, LPCWSTR text);
  void DrawButton(const GPS_BUTTON& button);
  void DrawAllButtons(GPS_BUTTON* table);

  HWND m_hWnd;
  BOOL m_bTransparent;
  COLORREF m_KeyColour;
  const char16_t* m_pCustomLabel;

 private:
  HBITMAP m_hBitmaps[4];  // keys 111..114
};
extern CGpsButtonSkin g_ButtonSkin;

void CreateSatviewBrushes();
void CreateSatviewFonts();
void CreateSatviewControls(HWND parent);
void DeleteSatviewGdiObjects();
void ResetFixState();
void UpdateStatusLine();
void UpdateValueFields();
void DrawSignalBars();
void DrawSkyView();
void DrawSatellite(const GSV_SATELLITE& entry, HDC dc, int heading);
void ToggleSkyView();
void FormatHeading(char* buffer, size_t size);
// The screen's own message handling; TRUE when handled, with *result set.
BOOL SatviewScreenMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
// The button a WM_LBUTTONUP released inside its own rectangle, else -1.
int SatviewTouchUp(int x, int y);
void SetStatusText(LPCWSTR english, LPCWSTR korean);
// The place of satellite `entry` on the sky chart relative to its centre.
void SkyOffset(const GSV_SATELLITE& entry, int heading, int* dx, int* dy);

// ---- Program, port and receiver control ------------------------------------

constexpr UINT IDM_EXIT = 40002;
constexpr UINT IDM_COLDSTART = 40016;
constexpr UINT IDM_SKYVIEW = 40017;
constexpr UINT IDM_POWEROFF = 40018;
constexpr UINT IDM_REOPEN = 40019;

extern std::atomic<HANDLE> g_hGpsPort;  // "COM1:", INVALID_HANDLE_VALUE when closed
extern HANDLE g_hGpsDriver;   // "COM%d:" opened with no access, 0 when it failed
extern std::atomic<int> g_bPortReady;
extern std::atomic<int> g_bPortOpened;
extern std::atomic<int> g_bReadThreadRunning;
extern std::atomic<int> g_bStopReadThread;
extern DWORD g_dwBaudRate;
extern BOOL g_bDbgMsgEnable;
extern HANDLE g_hMcEvents[4];  // "MC_Init", "MC_Init_Success", "MC_Running", "MC_None_Auto_Restart"

enum PunvCommand { PUNV_VERSION, PUNV_START_COLD, PUNV_START_HOT, PUNV_START_WARM };
enum UbxCommand { UBX_MON_VER, UBX_RST_COLD, UBX_RST_HOT, UBX_RST_WARM };
BOOL SendPunvCommand(PunvCommand command);
BOOL SendUbxCommand(UbxCommand command);

LRESULT CALLBACK SatviewWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
int SatviewWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nShowCmd);
BOOL SatviewInitInstance(HINSTANCE hInstance, int nShowCmd);
// The end of a run after its message loop: the port threads down, the port closed.
void SatviewShutdown();
BOOL StartGpsApi();
BOOL OpenGpsPort();
BOOL ProbeGpsPort();
DWORD WINAPI CreateCommPortThreadFunc(LPVOID);
DWORD WINAPI CommReadThreadFunc(LPVOID);
DWORD WINAPI ClosePortThreadFunc(LPVOID);
BOOL ThreadOpen();
void ThreadClose();
void OnGpsCommand(HWND hWnd, int type);
void ShowGpsError(int kind);
void AddToListBox(const char* text);
void ClosePort();
void AddSatviewResources();

constexpr LPCWSTR kSatviewTitle = u"Satview";
