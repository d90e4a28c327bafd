// The NMEA side: the "READGPSDATAMSG" line cutter, the sentence state
// machine, the RMC parser, the clock rule and the speed broadcast's values.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "satlink/satlink.h"

// Turns the receiver's byte stream into position, speed, fix status and clock time. GpsDataWndProc
// drains the port's ring into NmeaCutByte, which gathers a line from '$' to '\n'. A $GPRMC line
// runs through the state machine in NmeaParseByte, and a sentence accepted there reaches ParseRmc,
// which fills g_RmcParser and lets ApplyRmcTime set the system clock. Parsing runs on the UI
// thread; the read thread only takes speed and status, which is why those two go through atomics.
NMEA_LINE g_NmeaLine;
RMC_PARSER g_RmcParser;

namespace {

constexpr int kFieldSize = 25;
constexpr LPCWSTR kBackupTimePath = u"\\DataStorage\\BackupTime";

// The read thread reads these while the UI thread writes them.
void StoreSpeed(double knots) { std::atomic_ref<double>(g_RmcParser.m_Speed).store(knots, std::memory_order_relaxed); }
void StoreStatus(char status) {
  std::atomic_ref<char>(g_RmcParser.m_Status).store(status, std::memory_order_relaxed);
}

// Expects '0' to '9' or upper-case 'A' to 'F': 'A' is 65, less 7 and 48 gives 10.
BYTE HexValue(BYTE c) { return c > '9' ? BYTE(c - 7 - '0') : BYTE(c - '0'); }

// Two decimal digits at `at` of a field; a field too short reads its zero fill.
int Pair(const char* field, int at) { return (field[at] - '0') * 10 + (field[at + 1] - '0'); }

// Degrees from the first `degreeDigits` characters, minutes from the rest.
double Coordinate(const char* field, size_t degreeDigits) {
  // A short field stops at its own end, so n never passes the text. "3723.2475" with two degree
  // digits gives 37 + 23.2475 / 60 = 37.38746.
  char degrees[4] = {};
  size_t n = strnlen(field, degreeDigits);
  std::memcpy(degrees, field, n);
  return std::strtod(degrees, nullptr) + std::strtod(field + n, nullptr) * (1.0 / 60.0);
}

double Number(const char* data, int index) {
  char field[kFieldSize] = {};
  return GetNmeaField(data, index, field, kFieldSize) ? std::strtod(field, nullptr) : 0.0;
}

char FirstChar(const char* data, int index) {
  char field[kFieldSize] = {};
  return GetNmeaField(data, index, field, kFieldSize) ? field[0] : 0;
}

}  // namespace

void ResetNmeaHandler() {
  std::memset(&g_NmeaLine, 0, sizeof g_NmeaLine);
  std::memset(&g_RmcParser, 0, sizeof g_RmcParser);
}

// Knots become whole km/h with the fraction cut: 10 knots is 18.52, so 18. The negated test below
// also turns NaN into 0.
WPARAM SatlinkSpeedKmh() {
  double kmh = std::atomic_ref<double>(g_RmcParser.m_Speed).load(std::memory_order_relaxed) * 1.852;
  // A negative, absurd or missing speed from the receiver is no speed.
  if (!(kmh >= 0)) return 0;
  if (kmh >= 4294967295.0) return 0xFFFFFFFFu;
  return WPARAM(DWORD(kmh));
}

LPARAM SatlinkFixFlag() {
  return std::atomic_ref<char>(g_RmcParser.m_Status).load(std::memory_order_relaxed) == 'A' ? 1 : 0;
}

void NmeaCutByte(BYTE byte) {
  NMEA_LINE& l = g_NmeaLine;
  if (byte == '$') {
    l.m_bInLine = TRUE;
    l.m_Line[0] = byte;
    l.m_nPos = 1;
  } else if (byte == '\n' && l.m_bInLine && l.m_nPos > 0) {
    l.m_Line[kNmeaLineSize - 1] = 0;  // a longer line is cut to its first 80 characters
    // Only RMC lines go to the parser. The '\n' is not stored but a '\r' before it is, and that
    // '\r' ends a sentence without a checksum in NmeaParseByte.
    if (std::memcmp(l.m_Line, "$GPRMC", 6) == 0) ParseNmeaData(&g_RmcParser, l.m_Line, l.m_nPos);
    std::memset(l.m_Line, 0, sizeof l.m_Line);
    l.m_bInLine = FALSE;
    l.m_nPos = 0;
  } else if (l.m_bInLine && l.m_nPos < kNmeaLineSize) {
    l.m_Line[l.m_nPos++] = byte;
  }
  // UBX frames share this stream, so every byte is forwarded, inside an NMEA line or not, until
  // the UBX sink's handle is cleared.
  if (HWND ublox = g_UbloxSink.hWnd) PostMessageW(ublox, g_uUbloxParsingMsg, 0, byte);
}

LRESULT CALLBACK GpsDataWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == g_uDataReadMsg && message != 0) {
    // The count is taken once: bytes that arrive during the loop wait for the next message, and a
    // message whose bytes were already drained finds 0.
    DWORD n = g_GpsPort.m_QueueRead.GetCount();
    if (n == 0) return -1;
    for (DWORD i = 0; i < n; ++i) {
      BYTE byte = 0;
      if (!g_GpsPort.m_QueueRead.Get(&byte)) break;
      NmeaCutByte(byte);
    }
  } else if (message == WM_CLOSE) {
    g_GpsDataSink.hWnd = nullptr;
  }
  return CallWindowProcW(g_GpsDataSink.pfnPrevProc, hWnd, message, wParam, lParam);
}

void ParseNmeaData(RMC_PARSER* parser, const BYTE* line, int length) {
  parser->m_pLine = line;
  // Zero bytes are skipped because the length of a full line includes the terminator NmeaCutByte
  // put in its last place.
  for (int i = 0; i < length; ++i)
    if (line[i] != 0) NmeaParseByte(parser, line[i]);
}

void NmeaParseByte(RMC_PARSER* p, BYTE byte) {
  // A '$' starts a sentence in any state, so the remains of a cut one
  // cannot swallow the next.
  if (byte == '$') {
    p->m_nState = 1;
    p->m_Checksum = 0;
    p->m_wIndex = 0;
    return;
  }
  // States: 0 idle, 1 address, 2 data, 3 and 4 the two checksum digits. "4A" gives 4 * 16 = 64,
  // then 64 + 10 = 74, to match the running XOR.
  switch (p->m_nState) {
    case 1:
      if (byte == ',' || byte == '*') {
        p->m_Address[p->m_wIndex] = 0;
        p->m_Checksum ^= byte;
        p->m_wIndex = 0;
        p->m_nState = 2;
      } else {
        p->m_Address[p->m_wIndex++] = char(byte);
        p->m_Checksum ^= byte;
        // Giving up when the array is full keeps the index inside it, so the terminator always
        // fits; m_Data works the same way.
        if (p->m_wIndex >= sizeof p->m_Address) p->m_nState = 0;
      }
      break;
    case 2:
      if (byte == '*') {
        p->m_Data[p->m_wIndex] = 0;
        p->m_nState = 3;
      } else if (byte == '\r') {
        p->m_Data[p->m_wIndex] = 0;
        p->m_nState = 0;
        // Without a '*' there is no checksum to compare, so the '\r' alone completes the sentence.
        HandleNmeaSentence(p, p->m_Address, p->m_Data);
      } else {
        p->m_Checksum ^= byte;
        p->m_Data[p->m_wIndex++] = char(byte);
        if (p->m_wIndex >= sizeof p->m_Data) p->m_nState = 0;
      }
      break;
    case 3:
      p->m_RecvChecksum = BYTE(HexValue(byte) * 16);
      p->m_nState = 4;
      break;
    case 4:
      p->m_RecvChecksum = BYTE(p->m_RecvChecksum + HexValue(byte));
      p->m_nState = 0;
      if (p->m_RecvChecksum == p->m_Checksum) HandleNmeaSentence(p, p->m_Address, p->m_Data);
      break;
    default:
      break;
  }
}

int HandleNmeaSentence(RMC_PARSER* parser, const char* address, const char* data) {
  if (std::strcmp(address, "GPRMC") == 0) ParseRmc(parser, data);
  return 1;
}

// Index 0 is the text before the first comma: in "123519,A,4807.038" index 1 is "A". An empty or
// absent field gives FALSE and an empty string; a long one is cut to size - 1 characters.
BOOL GetNmeaField(const char* data, int index, char* destination, int size) {
  if (!data || !destination || size <= 0) return FALSE;
  const char* p = data;
  for (int commas = 0; commas < index; ++p) {
    if (*p == 0) {
      destination[0] = 0;
      return FALSE;
    }
    if (*p == ',') ++commas;
  }
  if (*p == ',' || *p == '*' || *p == 0) {
    destination[0] = 0;
    return FALSE;
  }
  int n = 0;
  while (n < size - 1 && p[n] && p[n] != '*' && p[n] != ',') {
    destination[n] = p[n];
    ++n;
  }
  destination[n] = 0;
  return TRUE;
}

void ParseRmc(RMC_PARSER* p, const char* data) {
  char field[kFieldSize] = {};
  if (GetNmeaField(data, 0, field, kFieldSize)) {
    p->m_Hour = BYTE(Pair(field, 0));
    p->m_Minute = BYTE(Pair(field, 2));
    p->m_Second = BYTE(Pair(field, 4));
  }
  char status = FirstChar(data, 1);
  StoreStatus(status ? status : 'V');

  std::memset(field, 0, sizeof field);
  p->m_Latitude = GetNmeaField(data, 2, field, kFieldSize) ? Coordinate(field, 2) : 0.0;
  if (FirstChar(data, 3) == 'S') p->m_Latitude = -p->m_Latitude;
  std::memset(field, 0, sizeof field);
  p->m_Longitude = GetNmeaField(data, 4, field, kFieldSize) ? Coordinate(field, 3) : 0.0;
  if (FirstChar(data, 5) == 'W') p->m_Longitude = -p->m_Longitude;

  StoreSpeed(Number(data, 6));
  p->m_Course = Number(data, 7);

  // Pair reads fixed places, so leftovers of the longitude would pass for date digits. With zero
  // fill, a date of just "12" gives month -528, stored as 240, which SetSystemTime refuses.
  std::memset(field, 0, sizeof field);
  if (GetNmeaField(data, 8, field, kFieldSize)) {
    p->m_Day = BYTE(Pair(field, 0));
    p->m_Month = BYTE(Pair(field, 2));
    p->m_Year = WORD(Pair(field, 4) + 2000);
    ApplyRmcTime(p, p->m_Status);
  }
  p->m_MagVariation = Number(data, 9);
  if (FirstChar(data, 10) == 'W') p->m_MagVariation = -p->m_MagVariation;
  p->m_dwRmcCount++;
}

// The clock is set at most twice per reset: by the first real date of any status and by the first
// with a valid fix. Statuses V, V, A, A set it at the first and third; an A at the start sets both
// flags and ends it.
void ApplyRmcTime(RMC_PARSER* p, char status) {
  // Only 'A' is a valid fix; any other status follows the rule of 'V'.
  bool valid = status == 'A';
  if (!valid && p->m_bTimeApplied) return;
  if (valid && p->m_bValidTimeApplied) return;

  SYSTEMTIME utc{};
  utc.wYear = p->m_Year;
  utc.wMonth = p->m_Month;
  utc.wDayOfWeek = 0;
  utc.wDay = p->m_Day;
  utc.wHour = p->m_Hour;
  utc.wMinute = p->m_Minute;
  utc.wSecond = p->m_Second;
  utc.wMilliseconds = 0;
  // A date or time that is no real one sets nothing and uses up no clock set.
  if (!SetSystemTime(&utc)) return;
  p->m_bTimeApplied = TRUE;
  if (valid) p->m_bValidTimeApplied = TRUE;
  p->m_Time = utc;
  SatlinkDbgPrint(32, u"RMC Date Field [ %c ] [%d]-[%d] -- [%d.%d.%d] %d:%d:%d", status ? status : ' ', 1,
                  p->m_bValidTimeApplied, p->m_Year, p->m_Month, p->m_Day, p->m_Hour, p->m_Minute, p->m_Second);

  static_assert(sizeof(SYSTEMTIME) == 16);
  // m_Time still holds UTC here, and the file is that raw 16-byte structure; further down m_Time
  // is reused for local time.
  platform::ReplaceRecordFile(kBackupTimePath, &p->m_Time, sizeof p->m_Time);

  std::memset(&p->m_Time, 0, sizeof p->m_Time);
  GetLocalTime(&p->m_Time);
  // The reply to this poll starts the UBX configuration chain; once it has been read, no further
  // poll goes out.
  if (g_CUBXcmd.m_bVersionRead == 0) SendMonVerPoll();
  // Only a valid fix's date may become the unit's first-GPS-time record.
  if (valid) ReadFbtRecord();
  SatlinkDbgPrint(32, u"Local Time -- [%d.%d.%d] %d:%d:%d", p->m_Time.wYear, p->m_Time.wMonth, p->m_Time.wDay,
                  p->m_Time.wHour, p->m_Time.wMinute, p->m_Time.wSecond);
}
