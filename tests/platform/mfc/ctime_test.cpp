/*
 * Checks that CTime takes and gives local calendar parts while it stores UTC seconds, and that
 * spans, format codes and the current time agree with that. The fixture sets a zone nine hours
 * east before each test, and the expected UTC values are worked out from it.
 */
#include <gtest/gtest.h>

#include "device_test.h"
#include "afxwin.h"
#include "kernel/devroot.h"

namespace {

class CTimeTest : public hutest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    TIME_ZONE_INFORMATION tz{};
    tz.Bias = -540;
    std::u16string name = u"KST";
    std::copy(name.begin(), name.end(), tz.StandardName);
    ASSERT_TRUE(SetTimeZoneInformation(&tz));
  }
};

TEST_F(CTimeTest, LocalPartsSpansAndCarryOver) {
  CTime t(2024, 2, 29, 23, 5, 9);
  EXPECT_EQ(t.GetYear(), 2024);
  EXPECT_EQ(t.GetMonth(), 2);
  EXPECT_EQ(t.GetDay(), 29);
  EXPECT_EQ(t.GetHour(), 23);
  EXPECT_EQ(t.GetDayOfWeek(), 5);  // Thursday
  // The remainder is the second within the UTC day: 14:05:09 gives 50709.
  EXPECT_EQ(t.GetTime() % 86400, (23 - 9) * 3600 + 5 * 60 + 9);  // stored as UTC
  EXPECT_EQ(t.FormatGmt(u"%H:%M"), u"14:05");

  // A day and an hour later crosses midnight after 1 March, as 2024 has a 29 February.
  CTime later = t + CTimeSpan(1, 1, 0, 0);
  EXPECT_EQ(later.Format(u"%Y-%m-%d %H:%M:%S"), u"2024-03-02 00:05:09");
  CTimeSpan span = later - t;
  EXPECT_EQ(span.GetDays(), 1);
  // GetHours gives what is left after whole days, while GetTotalMinutes counts the entire span: 1
  // against 1500.
  EXPECT_EQ(span.GetHours(), 1);
  EXPECT_EQ(span.GetTotalMinutes(), 25 * 60);
  EXPECT_EQ(span.Format(u"%D day %H:%M:%S"), u"1 day 01:00:00");
  EXPECT_TRUE(later > t);

  // Parts outside their range carry into the next larger one, as with mktime.
  EXPECT_EQ(CTime(2023, 12, 32, 0, 0, 0), CTime(2024, 1, 1, 0, 0, 0));
  EXPECT_EQ(CTime(2024, 13, 1, 0, 0, 0), CTime(2025, 1, 1, 0, 0, 0));
  EXPECT_EQ(CTime(2024, 3, 1, 0, 0, -1), CTime(2024, 2, 29, 23, 59, 59));
}

TEST_F(CTimeTest, FormatCodes) {
  CTime t(2009, 7, 4, 8, 3, 0);
  // The # flag drops leading zeros, and an unknown code is copied through unchanged.
  struct {
    const char16_t* format;
    const char16_t* want;
  } cases[] = {
      {u"%Y/%m/%d", u"2009/07/04"}, {u"%#m/%#d %#H", u"7/4 8"}, {u"%I:%M %p", u"08:03 AM"},
      {u"%a %A %b %B", u"Sat Saturday Jul July"}, {u"%j %y %w", u"185 09 6"}, {u"%x %X", u"07/04/09 08:03:00"},
      {u"100%% %Z", u"100% KST"}, {u"%q", u"%q"},
  };
  for (auto& c : cases) EXPECT_EQ(t.Format(c.format), c.want) << platform::ToUtf8(c.format);
}

TEST_F(CTimeTest, CurrentTimeFollowsTheDeviceClock) {
  SYSTEMTIME set{};
  set.wYear = 2030;
  set.wMonth = 5;
  set.wDay = 6;
  set.wHour = 7;
  ASSERT_TRUE(SetLocalTime(&set));
  CTime now = CTime::GetCurrentTime();
  EXPECT_EQ(now.GetYear(), 2030);
  EXPECT_EQ(now.GetHour(), 7);
  platform::clock::Advance(3600 * 1000);
  EXPECT_EQ((CTime::GetCurrentTime() - now).GetTotalSeconds(), 3600);
  SYSTEMTIME st;
  ASSERT_TRUE(CTime(set).GetAsSystemTime(st));
  EXPECT_EQ(st.wDay, 6);
  EXPECT_EQ(st.wHour, 7);
  FILETIME ft;
  SYSTEMTIME utc{};
  utc.wYear = 2030;
  utc.wMonth = 5;
  utc.wDay = 5;
  utc.wHour = 22;
  SystemTimeToFileTime(&utc, &ft);
  // A FILETIME is read as UTC and a SYSTEMTIME as local time, so 22:00 on the 5th equals 07:00 on
  // the 6th.
  EXPECT_EQ(CTime(ft), CTime(set));
}

}  // namespace
