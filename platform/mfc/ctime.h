// The class library's CTime (seconds since 1970, shown in the device's local
// time) and CTimeSpan. Both read the device clock and zone through kernel/time.h.
// Format gives std::u16string, which a CString takes as it is.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/types.h"

class CTimeSpan {
 public:
  CTimeSpan() = default;
  CTimeSpan(int64_t seconds) : m_span(seconds) {}  // NOLINT: as the class library allows
  CTimeSpan(LONG days, int hours, int minutes, int seconds)
      : m_span(((int64_t(days) * 24 + hours) * 60 + minutes) * 60 + seconds) {}

  LONGLONG GetDays() const { return m_span / 86400; }
  LONGLONG GetTotalHours() const { return m_span / 3600; }
  LONG GetHours() const { return static_cast<LONG>(GetTotalHours() - GetDays() * 24); }
  LONGLONG GetTotalMinutes() const { return m_span / 60; }
  LONG GetMinutes() const { return static_cast<LONG>(GetTotalMinutes() - GetTotalHours() * 60); }
  LONGLONG GetTotalSeconds() const { return m_span; }
  LONG GetSeconds() const { return static_cast<LONG>(m_span - GetTotalMinutes() * 60); }
  int64_t GetTimeSpan() const { return m_span; }

  CTimeSpan operator+(CTimeSpan o) const { return CTimeSpan(m_span + o.m_span); }
  CTimeSpan operator-(CTimeSpan o) const { return CTimeSpan(m_span - o.m_span); }
  CTimeSpan& operator+=(CTimeSpan o) { m_span += o.m_span; return *this; }
  CTimeSpan& operator-=(CTimeSpan o) { m_span -= o.m_span; return *this; }
  bool operator==(CTimeSpan o) const { return m_span == o.m_span; }
  auto operator<=>(CTimeSpan o) const { return m_span <=> o.m_span; }

  // %D days, %H hours, %M minutes, %S seconds of the span, %% a percent sign.
  std::u16string Format(LPCWSTR pFormat) const;

 private:
  int64_t m_span = 0;
};

class CTime {
 public:
  CTime() = default;
  CTime(int64_t time) : m_time(time) {}  // NOLINT: as the class library allows
  // Local date and time; out-of-range parts carry over (day 32 is next month's first).
  CTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int nDST = -1);
  CTime(const SYSTEMTIME& st, int nDST = -1);  // local
  CTime(const FILETIME& ft, int nDST = -1);    // UTC

  static CTime GetCurrentTime();

  int64_t GetTime() const { return m_time; }
  int GetYear() const;
  int GetMonth() const;
  int GetDay() const;
  int GetHour() const;
  int GetMinute() const;
  int GetSecond() const;
  int GetDayOfWeek() const;  // 1 = Sunday
  bool GetAsSystemTime(SYSTEMTIME& st) const;  // local

  CTimeSpan operator-(CTime o) const { return CTimeSpan(m_time - o.m_time); }
  CTime operator+(CTimeSpan s) const { return CTime(m_time + s.GetTimeSpan()); }
  CTime operator-(CTimeSpan s) const { return CTime(m_time - s.GetTimeSpan()); }
  CTime& operator+=(CTimeSpan s) { m_time += s.GetTimeSpan(); return *this; }
  CTime& operator-=(CTimeSpan s) { m_time -= s.GetTimeSpan(); return *this; }
  bool operator==(CTime o) const { return m_time == o.m_time; }
  auto operator<=>(CTime o) const { return m_time <=> o.m_time; }

  // strftime's codes (%Y %m %d %H %M %S %y %I %p %a %A %b %B %j %w %c %x %X %Z %%, and
  // '#' to drop leading zeros) in the device's local time; FormatGmt in UTC.
  std::u16string Format(LPCWSTR pFormat) const;
  std::u16string FormatGmt(LPCWSTR pFormat) const;

 private:
  SYSTEMTIME Parts(bool local) const;
  int64_t m_time = 0;
};
