/*
 * Keeps a device clock and time zone on top of the platform clock, and converts between
 * SYSTEMTIME, FILETIME and signed milliseconds since 1970 UTC, the middle form between the two.
 * Setting the time or zone writes a small text record under the device root, and the host's own
 * clock is left alone. Readers look the records up again on each call and hold no copy in memory,
 * falling back to a zero offset or the host's zone when a record is unusable. Local time is UTC
 * plus the zone's minutes, added on the way out and subtracted on the way in.
 */
#include "kernel/time.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <sstream>
#include <string>

#include "kernel/clock.h"
#include "kernel/devroot.h"
#include "kernel/errors.h"

namespace platform::devtime {

namespace {

// Milliseconds between 1601-01-01 and 1970-01-01.
constexpr int64_t kEpochDiffMs = 11644473600000LL;

// Years are counted from March, so a leap day falls at the end of its year and needs no special
// case. 1970-01-01 becomes year 1969, day 306: era 4, yoe 369, doe 135080, and 4 * 146097 + 135080
// - 719468 = 0.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Inverse of DaysFromCivil. Day 0 gives doe 135080, yoe 369, doy 306 and mp 10, hence January 1,
// and the year moves on from 1969 to 1970 because m <= 2.
void CivilFromDays(int64_t z, int& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (m <= 2));
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

std::string ClockFile(const char* name) { return PlatformDir("clock") + "/" + name; }
// The same named without making the folder: a missing one reads as a missing record.
std::string ClockRecord(const char* name) { return DeviceRoot() + "/platform/clock/" + name; }

// Most roots keep neither the offset nor the zone: a missing record is seen
// without opening it (a read opens it beneath the root, three host calls).
void ReadClockRecord(const char* name, std::string& text, size_t limit) {
  const std::string path = ClockRecord(name);
  struct stat st;
  // Only ENOENT takes the short way out; after another lstat error the read is still tried. The
  // cleared text makes the callers' number parse fail, which selects their default.
  if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) {
    text.clear();
    return;
  }
  ReadPlatformFile(path, text, limit);
}

// Small records of the root, replaced whole and atomically.
bool WriteRecord(const char* name, const std::string& text) {
  std::string path = ClockFile(name);
  // The process id keeps two processes from writing the same temporary file.
  std::string tmp = path + ".tmp" + std::to_string(getpid());
  FILE* f = std::fopen(tmp.c_str(), "w");
  if (!f) return false;
  // The data must reach the disk before the rename, or a crash could leave the new name on an
  // incomplete record.
  bool ok = std::fputs(text.c_str(), f) >= 0 && std::fflush(f) == 0 && fsync(fileno(f)) == 0;
  // fclose stands first so that it runs even when the write has failed.
  ok = std::fclose(f) == 0 && ok;
  ok = ok && RenameReplacing(tmp, path) == 0;
  if (!ok) unlink(tmp.c_str());
  return ok;
}

// The device clock's offset from the platform clock's wall time; a missing
// or damaged record counts as no offset.
int64_t OffsetMs() {
  std::string text;
  ReadClockRecord("offset", text, 64);
  std::istringstream f(text);
  long long v = 0;
  if (!(f >> v)) return 0;
  return v;
}

struct Zone {
  int32_t offsetMinutes;
  std::string name;
};

// tm_gmtoff is in seconds east of UTC and includes daylight saving if it is in force now.
Zone HostZone() {
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  return {static_cast<int32_t>(local.tm_gmtoff / 60), local.tm_zone ? local.tm_zone : "UTC"};
}

// "<minutes east of UTC> <name>", e.g. "540 Korea Standard Time".
Zone ReadZone() {
  std::string text;
  ReadClockRecord("timezone", text, 256);
  std::istringstream f(text);
  long minutes;
  // The 14 hour limit matches the one in SetTimeZoneInformation, so a zone stored there is
  // accepted here.
  if (!(f >> minutes) || minutes < -14 * 60 || minutes > 14 * 60) return HostZone();
  std::string name;
  std::getline(f, name);
  if (!name.empty() && name[0] == ' ') name.erase(0, 1);
  return {static_cast<int32_t>(minutes), name};
}

}  // namespace

int64_t NowUtcMs() { return clock::EpochAtStartMs() + static_cast<int64_t>(clock::NowMs()) + OffsetMs(); }

int32_t ZoneOffsetMinutes() { return ReadZone().offsetMinutes; }

// FILETIME counts 100 ns ticks from 1601, 10000 to the millisecond; the remainder is dropped.
// Times before 1970 come out negative.
int64_t FileTimeToUnixMs(const FILETIME& ft) {
  uint64_t v = (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  return static_cast<int64_t>(v / 10000) - kEpochDiffMs;
}

// ms must not lie before 1601, since the tick count is unsigned. An ms of 0 gives
// 116444736000000000 ticks.
FILETIME UnixMsToFileTime(int64_t ms) {
  uint64_t v = static_cast<uint64_t>(ms + kEpochDiffMs) * 10000;
  return {static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)};
}

// *ms is written only on success, and wDayOfWeek is ignored. The month is checked before it
// indexes kDays.
bool SystemTimeToUnixMs(const SYSTEMTIME& st, int64_t* ms) {
  static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (st.wYear < 1601 || st.wYear > 30827 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 || st.wHour > 23 ||
      st.wMinute > 59 || st.wSecond > 59 || st.wMilliseconds > 999)
    return false;
  unsigned dim = kDays[st.wMonth - 1] + (st.wMonth == 2 && IsLeap(st.wYear) ? 1 : 0);
  if (st.wDay > dim) return false;
  int64_t days = DaysFromCivil(st.wYear, st.wMonth, st.wDay);
  *ms = ((days * 24 + st.wHour) * 60 + st.wMinute) * 60000LL + st.wSecond * 1000LL + st.wMilliseconds;
  return true;
}

SYSTEMTIME UnixMsToSystemTime(int64_t ms) {
  // Rounds down, not towards zero, so that rest stays within 0..86399999. For ms = -1, days is -1
  // and rest 86399999, which is 1969-12-31 23:59:59.999.
  int64_t days = ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000);
  int64_t rest = ms - days * 86400000;
  int y;
  unsigned m, d;
  CivilFromDays(days, y, m, d);
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(y);
  st.wMonth = static_cast<WORD>(m);
  st.wDay = static_cast<WORD>(d);
  // 11 is Thursday's 4 plus 7, which keeps the sum positive for negative days: day -1 gives 10 % 7
  // = 3, Wednesday.
  st.wDayOfWeek = static_cast<WORD>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  st.wHour = static_cast<WORD>(rest / 3600000);
  st.wMinute = static_cast<WORD>(rest / 60000 % 60);
  st.wSecond = static_cast<WORD>(rest / 1000 % 60);
  st.wMilliseconds = static_cast<WORD>(rest % 1000);
  return st;
}

}  // namespace platform::devtime

using namespace platform;
using namespace platform::devtime;

void GetSystemTime(LPSYSTEMTIME st) {
  if (st) *st = UnixMsToSystemTime(NowUtcMs());
}

void GetLocalTime(LPSYSTEMTIME st) {
  if (st) *st = UnixMsToSystemTime(NowUtcMs() + ZoneOffsetMinutes() * 60000LL);
}

BOOL SetSystemTime(const SYSTEMTIME* st) {
  int64_t want;
  if (!st || !SystemTimeToUnixMs(*st, &want)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Measured without the stored offset, because the new record replaces the old one instead of
  // adding to it.
  int64_t platformNow = clock::EpochAtStartMs() + static_cast<int64_t>(clock::NowMs());
  if (!WriteRecord("offset", std::to_string(want - platformNow) + "\n")) {
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  return TRUE;
}

BOOL SetLocalTime(const SYSTEMTIME* st) {
  int64_t local;
  if (!st || !SystemTimeToUnixMs(*st, &local)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // With a zone of 540, 09:00 local becomes 00:00 UTC. SetSystemTime checks the shifted value
  // again, so a local time early on 1601-01-01 is refused when its UTC falls in 1600.
  SYSTEMTIME utc = UnixMsToSystemTime(local - ZoneOffsetMinutes() * 60000LL);
  return SetSystemTime(&utc);
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME ft) {
  int64_t ms;
  if (!st || !ft || !SystemTimeToUnixMs(*st, &ms)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *ft = UnixMsToFileTime(ms);
  return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* ft, LPSYSTEMTIME st) {
  if (!ft || !st || (ft->dwHighDateTime & 0x80000000u)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int64_t ms = FileTimeToUnixMs(*ft);
  SYSTEMTIME out = UnixMsToSystemTime(ms);
  // Tick counts below the sign bit reach into year 30828, past what SystemTimeToUnixMs accepts.
  // *st is left untouched on failure.
  if (out.wYear > 30827) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *st = out;
  return TRUE;
}

namespace {
// Shifts by whole minutes and refuses a result outside the unsigned 64-bit range. The input is
// read completely before out is written, so both may point to the same record.
BOOL ShiftFileTime(const FILETIME* in, LPFILETIME out, int64_t minutes) {
  if (!in || !out) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  uint64_t v = (uint64_t(in->dwHighDateTime) << 32) | in->dwLowDateTime;
  int64_t delta = minutes * 60 * 10000000LL;
  if ((delta < 0 && v < static_cast<uint64_t>(-delta)) || (delta > 0 && v > UINT64_MAX - delta)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A negative delta wraps modulo 2^64, which amounts to subtraction; 540 minutes is 324000000000
  // ticks.
  v += delta;
  out->dwLowDateTime = static_cast<DWORD>(v);
  out->dwHighDateTime = static_cast<DWORD>(v >> 32);
  return TRUE;
}
}  // namespace

// Applies the zone offset in force now, not the one that held at the given date.
BOOL FileTimeToLocalFileTime(const FILETIME* ft, LPFILETIME local) {
  return ShiftFileTime(ft, local, ZoneOffsetMinutes());
}

BOOL LocalFileTimeToFileTime(const FILETIME* local, LPFILETIME ft) {
  return ShiftFileTime(local, ft, -ZoneOffsetMinutes());
}

// Both pointers must be valid; unlike its neighbours, this call has no null check.
LONG CompareFileTime(const FILETIME* a, const FILETIME* b) {
  uint64_t x = (uint64_t(a->dwHighDateTime) << 32) | a->dwLowDateTime;
  uint64_t y = (uint64_t(b->dwHighDateTime) << 32) | b->dwLowDateTime;
  return x < y ? -1 : x > y ? 1 : 0;
}

void GetSystemTimeAsFileTime(LPFILETIME ft) {
  if (ft) *ft = UnixMsToFileTime(NowUtcMs());
}

DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION tz) {
  if (!tz) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return TIME_ZONE_ID_INVALID;
  }
  Zone z = ReadZone();
  *tz = TIME_ZONE_INFORMATION{};
  // Bias is what is added to local time to get UTC, the opposite sign of the record: 540 east is
  // reported as -540.
  tz->Bias = -z.offsetMinutes;
  // Cut to 31 units so the zeroed structure keeps a terminator after the name.
  std::u16string name = FromUtf8(z.name).substr(0, 31);
  std::copy(name.begin(), name.end(), tz->StandardName);
  std::copy(name.begin(), name.end(), tz->DaylightName);
  return TIME_ZONE_ID_UNKNOWN;
}

BOOL SetTimeZoneInformation(const TIME_ZONE_INFORMATION* tz) {
  if (!tz || tz->Bias < -14 * 60 || tz->Bias > 14 * 60) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The scan stops at 32 units, so a name filling the array without a terminator is accepted.
  size_t n = 0;
  while (n < 32 && tz->StandardName[n]) ++n;
  std::string name = ToUtf8(std::u16string_view(tz->StandardName, n));
  // ReadZone takes the name up to the first line break, so one inside the name would cut it short.
  for (char& c : name)
    if (c == '\n' || c == '\r') c = ' ';
  if (!WriteRecord("timezone", std::to_string(-tz->Bias) + " " + name + "\n")) {
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  return TRUE;
}
