/*
 * Turns a count of seconds since 1970 in UTC into calendar fields and back, and prints times and
 * spans from format strings. Local fields come in through FromLocalParts, which takes the zone
 * offset off; Parts adds it again on the way out, so m_time itself stays in UTC. Format and
 * FormatGmt hand those fields to FormatParts and differ only in the offset and in what %Z prints.
 * The offset is asked for at each call, so one CTime can show other fields after a zone change.
 */
#include "mfc/ctime.h"

#include <cstdio>

#include "kernel/time.h"

using namespace platform::devtime;

namespace {

const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};

// Positive when local time is ahead of UTC: 120 minutes give 7200, and 10:00 UTC shows as 12:00.
int64_t LocalOffsetSeconds() { return int64_t(ZoneOffsetMinutes()) * 60; }

// Seconds since 1970 of a local date, carrying parts over as mktime does.
int64_t FromLocalParts(int64_t y, int64_t mo, int64_t d, int64_t h, int64_t mi, int64_t s) {
  // The divisions round down, so months below 1 carry backwards too. Month 0 gives m0 = -1, which
  // takes one year off and leaves 11, December; month 13 gives January of the next year.
  int64_t m0 = mo - 1;
  y += m0 >= 0 ? m0 / 12 : -((11 - m0) / 12);
  m0 -= (m0 >= 0 ? m0 / 12 : -((11 - m0) / 12)) * 12;
  // Tested after the month carry, so month 13 of year 30827 is refused. The -1 returned is also a
  // valid time, one second before 1970.
  if (y < 1601 || y > 30827) return -1;
  SYSTEMTIME first{};
  first.wYear = static_cast<WORD>(y);
  first.wMonth = static_cast<WORD>(m0 + 1);
  first.wDay = 1;
  int64_t ms = 0;
  SystemTimeToUnixMs(first, &ms);
  // Day and clock parts are added as plain seconds to the first of the month, which does the
  // carrying: January 32 is 31 days after January 1, so February 1.
  return ms / 1000 + (d - 1) * 86400 + h * 3600 + mi * 60 + s - LocalOffsetSeconds();
}

void Append(std::u16string& out, const char* text) {
  while (*text) out += static_cast<char16_t>(*text++);
}

// The width is a minimum, never a cut: 5 at width 2 gives "05", or "5" when trimmed.
void AppendNumber(std::u16string& out, long value, int width, bool trim) {
  char buf[24];
  if (trim)
    std::snprintf(buf, sizeof buf, "%ld", value);
  else
    std::snprintf(buf, sizeof buf, "%0*ld", width, value);
  Append(out, buf);
}

std::u16string FormatParts(const SYSTEMTIME& t, LPCWSTR format, bool local) {
  std::u16string out;
  if (!format) return out;
  for (const char16_t* p = format; *p; ++p) {
    if (*p != u'%') {
      out += *p;
      continue;
    }
    ++p;
    bool trim = false;
    if (*p == u'#') {
      trim = true;
      ++p;
    }
    // A format that ends in "%" or "%#" stops here; going on would let the loop step past the
    // terminator.
    if (!*p) break;
    int hour12 = t.wHour % 12 == 0 ? 12 : t.wHour % 12;
    switch (*p) {
      case u'Y': AppendNumber(out, t.wYear, 4, trim); break;
      case u'y': AppendNumber(out, t.wYear % 100, 2, trim); break;
      case u'm': AppendNumber(out, t.wMonth, 2, trim); break;
      case u'd': AppendNumber(out, t.wDay, 2, trim); break;
      case u'H': AppendNumber(out, t.wHour, 2, trim); break;
      case u'I': AppendNumber(out, hour12, 2, trim); break;
      case u'M': AppendNumber(out, t.wMinute, 2, trim); break;
      case u'S': AppendNumber(out, t.wSecond, 2, trim); break;
      case u'p': Append(out, t.wHour < 12 ? "AM" : "PM"); break;
      case u'w': AppendNumber(out, t.wDayOfWeek, 1, trim); break;
      // Takes the first three letters. The table indexes are not checked, so wDayOfWeek must be 0
      // to 6 and wMonth 1 to 12.
      case u'a': out.append(std::u16string(kDays[t.wDayOfWeek], kDays[t.wDayOfWeek] + 3)); break;
      case u'A': Append(out, kDays[t.wDayOfWeek]); break;
      case u'b': out.append(std::u16string(kMonths[t.wMonth - 1], kMonths[t.wMonth - 1] + 3)); break;
      case u'B': Append(out, kMonths[t.wMonth - 1]); break;
      case u'j': {
        SYSTEMTIME jan1{};
        jan1.wYear = t.wYear;
        jan1.wMonth = 1;
        jan1.wDay = 1;
        SYSTEMTIME day = t;
        // With both times at midnight the difference is whole days: February 1 is 31 days after
        // January 1 and prints as 032.
        day.wHour = day.wMinute = day.wSecond = day.wMilliseconds = 0;
        int64_t a = 0, b = 0;
        SystemTimeToUnixMs(jan1, &a);
        SystemTimeToUnixMs(day, &b);
        AppendNumber(out, static_cast<long>((b - a) / 86400000 + 1), 3, trim);
        break;
      }
      case u'x': out += FormatParts(t, u"%m/%d/%y", local); break;
      case u'X': out += FormatParts(t, u"%H:%M:%S", local); break;
      case u'c': out += FormatParts(t, u"%m/%d/%y %H:%M:%S", local); break;
      case u'Z': {
        if (!local) {
          Append(out, "UTC");
          break;
        }
        TIME_ZONE_INFORMATION tz;
        GetTimeZoneInformation(&tz);
        out += tz.StandardName;
        break;
      }
      case u'%': out += u'%'; break;
      default: out += u'%'; out += *p; break;  // unknown codes stay as written
    }
  }
  return out;
}

}  // namespace

// Hours, minutes and seconds are what is left after the larger unit: 93784 seconds with "%D
// %H:%M:%S" give "1 02:03:04".
std::u16string CTimeSpan::Format(LPCWSTR format) const {
  std::u16string out;
  if (!format) return out;
  for (const char16_t* p = format; *p; ++p) {
    if (*p != u'%') {
      out += *p;
      continue;
    }
    ++p;
    if (!*p) break;
    switch (*p) {
      case u'D': AppendNumber(out, static_cast<long>(GetDays()), 1, true); break;
      case u'H': AppendNumber(out, GetHours(), 2, false); break;
      case u'M': AppendNumber(out, GetMinutes(), 2, false); break;
      case u'S': AppendNumber(out, GetSeconds(), 2, false); break;
      case u'%': out += u'%'; break;
      default: out += u'%'; out += *p; break;
    }
  }
  return out;
}

CTime::CTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int)
    : m_time(FromLocalParts(nYear, nMonth, nDay, nHour, nMin, nSec)) {}

CTime::CTime(const SYSTEMTIME& st, int)
    : m_time(FromLocalParts(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond)) {}

CTime::CTime(const FILETIME& ft, int) : m_time(FileTimeToUnixMs(ft) / 1000) {}

CTime CTime::GetCurrentTime() {
  int64_t ms = NowUtcMs();
  // Rounds down before 1970 as well: -1500 ms becomes -2, where plain division would give -1.
  return CTime(ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000));
}

SYSTEMTIME CTime::Parts(bool local) const {
  return UnixMsToSystemTime((m_time + (local ? LocalOffsetSeconds() : 0)) * 1000);
}

// Each getter splits the time anew; GetAsSystemTime gives all fields from one split.
int CTime::GetYear() const { return Parts(true).wYear; }
int CTime::GetMonth() const { return Parts(true).wMonth; }
int CTime::GetDay() const { return Parts(true).wDay; }
int CTime::GetHour() const { return Parts(true).wHour; }
int CTime::GetMinute() const { return Parts(true).wMinute; }
int CTime::GetSecond() const { return Parts(true).wSecond; }
int CTime::GetDayOfWeek() const { return Parts(true).wDayOfWeek + 1; }

bool CTime::GetAsSystemTime(SYSTEMTIME& st) const {
  // The limit is tested on the UTC count, before the zone offset is added; on failure st is left
  // untouched.
  if (m_time < -11644473600LL) return false;  // before 1601
  st = Parts(true);
  return true;
}

std::u16string CTime::Format(LPCWSTR format) const { return FormatParts(Parts(true), format, true); }
std::u16string CTime::FormatGmt(LPCWSTR format) const { return FormatParts(Parts(false), format, false); }
