/*
 * Checks the Windows time calls against a device clock that is kept apart from the host's. The
 * tests set that clock and move it by virtual time, spoil its stored records to see host values
 * come back, and convert between SYSTEMTIME and FILETIME in both directions. SetZone has to run
 * before a local time is set or converted, because the expected hours assume nine hours east of
 * UTC.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "device_test.h"
#include "kernel/devroot.h"
#include "windows.h"

namespace {

class DeviceTimeTest : public hutest::DeviceTest {
 protected:
  // Bias is what must be added to local time to reach UTC, so a zone east of Greenwich gets a
  // negative one: 9 * 60 is stored as -540.
  void SetZone(LONG eastMinutes) {
    TIME_ZONE_INFORMATION tz{};
    tz.Bias = -eastMinutes;
    std::u16string name = u"Korea Standard Time";
    // The copy brings no terminator; the zeroed tz supplies it, so the name must stay shorter than
    // the 32-element array.
    std::copy(name.begin(), name.end(), tz.StandardName);
    ASSERT_TRUE(SetTimeZoneInformation(&tz));
  }
};

SYSTEMTIME Make(WORD y, WORD mo, WORD d, WORD h = 0, WORD mi = 0, WORD s = 0, WORD ms = 0) {
  SYSTEMTIME st{};
  st.wYear = y;
  st.wMonth = mo;
  st.wDay = d;
  st.wHour = h;
  st.wMinute = mi;
  st.wSecond = s;
  st.wMilliseconds = ms;
  return st;
}

// The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
ULONGLONG Value(const FILETIME& ft) { return (ULONGLONG(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; }

TEST_F(DeviceTimeTest, SetLocalTimeMovesTheDeviceClockOnlyAndVirtualTimeMovesIt) {
  SetZone(9 * 60);
  time_t hostBefore = time(nullptr);
  SYSTEMTIME want = Make(2031, 12, 31, 23, 59, 30, 0);
  ASSERT_TRUE(SetLocalTime(&want));
  EXPECT_LT(std::abs(time(nullptr) - hostBefore), 5);  // the host's clock is untouched

  SYSTEMTIME local, utc;
  GetLocalTime(&local);
  EXPECT_EQ(local.wYear, 2031);
  EXPECT_EQ(local.wHour, 23);
  EXPECT_EQ(local.wSecond, 30);
  GetSystemTime(&utc);
  // 23:59:30 at nine hours east is 14:59:30 UTC on the same day.
  EXPECT_EQ(utc.wHour, 14);
  EXPECT_EQ(utc.wDay, 31);

  // 45 seconds after 23:59:30 is 00:00:15 of the next day.
  platform::clock::Advance(45000);  // across midnight and the year
  GetLocalTime(&local);
  EXPECT_EQ(local.wYear, 2032);
  EXPECT_EQ(local.wMonth, 1);
  EXPECT_EQ(local.wDay, 1);
  EXPECT_EQ(local.wSecond, 15);
  EXPECT_EQ(local.wDayOfWeek, 4);  // 2032-01-01 is a Thursday

  TIME_ZONE_INFORMATION tz;
  GetTimeZoneInformation(&tz);
  EXPECT_EQ(tz.Bias, -540);
  EXPECT_EQ(std::u16string(tz.StandardName), u"Korea Standard Time");

  SYSTEMTIME bad = Make(2031, 2, 29);
  EXPECT_FALSE(SetSystemTime(&bad));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
}

TEST_F(DeviceTimeTest, DamagedClockRecordsFallBackToTheHost) {
  std::string dir = platform::PlatformDir("clock");
  ASSERT_EQ(hutest::RunCommand("echo garbage > '" + dir + "/offset'; echo 99999 zone > '" + dir + "/timezone'"), 0);
  SYSTEMTIME st;
  GetSystemTime(&st);
  time_t now = time(nullptr);
  tm host{};
  gmtime_r(&now, &host);
  EXPECT_EQ(st.wYear, host.tm_year + 1900);
  TIME_ZONE_INFORMATION tz;
  GetTimeZoneInformation(&tz);
  tm hostLocal{};
  localtime_r(&now, &hostLocal);
  // tm_gmtoff counts seconds east of UTC and Bias minutes west, hence the division and the sign:
  // 32400 becomes -540.
  EXPECT_EQ(tz.Bias, -static_cast<LONG>(hostLocal.tm_gmtoff / 60));
}

TEST_F(DeviceTimeTest, FileTimeConversions) {
  struct Case {
    SYSTEMTIME st;
    ULONGLONG ft;
    // Make leaves wDayOfWeek at 0, so this value can only come from the conversion back; Sunday is
    // 0.
    WORD dayOfWeek;
  } cases[] = {
      {Make(1601, 1, 1), 0, 1},
      {Make(1970, 1, 1), 116444736000000000ULL, 4},
      {Make(2000, 2, 29, 12, 0, 0, 1), 125962992000010000ULL, 2},
      {Make(2024, 12, 31, 23, 59, 59, 999), 133801631999990000ULL, 2},
  };
  for (const Case& c : cases) {
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&c.st, &ft)) << c.st.wYear;
    EXPECT_EQ(Value(ft), c.ft) << c.st.wYear;
    SYSTEMTIME back;
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    EXPECT_EQ(back.wYear, c.st.wYear);
    EXPECT_EQ(back.wMonth, c.st.wMonth);
    EXPECT_EQ(back.wDay, c.st.wDay);
    EXPECT_EQ(back.wHour, c.st.wHour);
    EXPECT_EQ(back.wMilliseconds, c.st.wMilliseconds);
    EXPECT_EQ(back.wDayOfWeek, c.dayOfWeek) << c.st.wYear;
  }
  // Each date breaks a single limit, such as a year before 1601, 31 April, hour 24 or millisecond
  // 1000.
  for (SYSTEMTIME bad : {Make(1600, 12, 31), Make(2023, 2, 29), Make(2024, 13, 1), Make(2024, 4, 31),
                         Make(2024, 1, 1, 24), Make(2024, 1, 0), Make(2024, 1, 1, 0, 0, 0, 1000)}) {
    FILETIME ft;
    EXPECT_FALSE(SystemTimeToFileTime(&bad, &ft)) << bad.wYear << "-" << bad.wMonth << "-" << bad.wDay;
  }
  // With the top bit set the count is beyond what FileTimeToSystemTime accepts.
  FILETIME huge{0xFFFFFFFFu, 0xFFFFFFFFu};
  SYSTEMTIME st;
  EXPECT_FALSE(FileTimeToSystemTime(&huge, &st));

  SetZone(9 * 60);
  FILETIME utc, local, again;
  SYSTEMTIME noon = Make(2024, 6, 1, 12);
  SystemTimeToFileTime(&noon, &utc);
  ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
  FileTimeToSystemTime(&local, &st);
  EXPECT_EQ(st.wHour, 21);
  ASSERT_TRUE(LocalFileTimeToFileTime(&local, &again));
  EXPECT_EQ(CompareFileTime(&again, &utc), 0);
  EXPECT_EQ(CompareFileTime(&utc, &local), -1);
  EXPECT_EQ(CompareFileTime(&local, &utc), 1);
}

}  // namespace
