// The device's date and time. The device clock is the platform clock plus an
// offset kept in the device root, so SetSystemTime/SetLocalTime move the
// device's clock and never the host's, and virtual time moves it too. Local
// time adds the device's time zone, kept in the root (the host's by default).
#pragma once

#include "kernel/types.h"

void GetSystemTime(LPSYSTEMTIME lpSystemTime);
void GetLocalTime(LPSYSTEMTIME lpSystemTime);
BOOL SetSystemTime(const SYSTEMTIME* lpSystemTime);
BOOL SetLocalTime(const SYSTEMTIME* lpSystemTime);

BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime);
BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime);
BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime);
BOOL LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, LPFILETIME lpFileTime);
LONG CompareFileTime(const FILETIME* lpFileTime1, const FILETIME* lpFileTime2);
void GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime);

typedef struct _TIME_ZONE_INFORMATION {
  LONG Bias;  // minutes: UTC = local + Bias
  WCHAR StandardName[32];
  SYSTEMTIME StandardDate;
  LONG StandardBias;
  WCHAR DaylightName[32];
  SYSTEMTIME DaylightDate;
  LONG DaylightBias;
} TIME_ZONE_INFORMATION, *PTIME_ZONE_INFORMATION, *LPTIME_ZONE_INFORMATION;
static_assert(sizeof(TIME_ZONE_INFORMATION) == 172);

#define TIME_ZONE_ID_UNKNOWN 0
#define TIME_ZONE_ID_STANDARD 1
#define TIME_ZONE_ID_DAYLIGHT 2
#define TIME_ZONE_ID_INVALID 0xFFFFFFFFu

// The device's zone is a fixed bias (the unit keeps no daylight rules).
DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION lpTimeZoneInformation);
BOOL SetTimeZoneInformation(const TIME_ZONE_INFORMATION* lpTimeZoneInformation);

namespace platform::devtime {

// Milliseconds since 1970 UTC that the device clock shows now.
int64_t NowUtcMs();
// The device zone's offset east of UTC, in minutes (local = UTC + offset).
int32_t ZoneOffsetMinutes();
// FILETIME <-> milliseconds since 1970, and civil dates, for the class library.
int64_t FileTimeToUnixMs(const FILETIME& ft);
FILETIME UnixMsToFileTime(int64_t ms);
bool SystemTimeToUnixMs(const SYSTEMTIME& st, int64_t* ms);  // false when a field is out of range
SYSTEMTIME UnixMsToSystemTime(int64_t ms);

}  // namespace platform::devtime
