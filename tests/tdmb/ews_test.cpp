// The alert parser and its store: a table of records, the store's order, and
// two outside oracles (Python's calendar, and records made by a Python
// generator written from the record's bit layout).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "device_test.h"
#include "kernel/debug.h"
#include "kernel/devroot.h"
#include "kernel/strings.h"
#include "tdmb/ews.h"

namespace {

// Guards g_lines, which the debug hook appends to and the fixture's Lines and ClearLines read and
// empty.
std::mutex g_linesLock;
std::string g_lines;

void CatchLine(std::string_view line) {
  std::lock_guard<std::mutex> lock(g_linesLock);
  g_lines += line;
  g_lines += '\n';
}

// One alert, built from its fields by the bit layout.
struct Alert {
  // Build copies exactly three characters from here, so a longer code is cut and a shorter one
  // would be read past its end.
  const char* type = "HRA";
  int priority = 2;
  unsigned mjd = 55000;
  int hour = 9;
  int minute = 30;
  // Three bits wide. The cases use 0 for nationwide, 1 and 2 with region codes in digits, and 3 as
  // a value the parser must refuse.
  int regionType = 0;
  // The number of regions minus one, in four bits, so 15 stands for 16 regions. Nothing ties it to
  // digits, which lets a case claim more regions than it carries.
  int countLess1 = 0;
  // Ten ASCII digits for each region, run together without separators.
  std::string digits;
  std::u16string text = u"대피";
  DWORD id = 5;
  int lengthDelta = 0;  // the record's own length, moved off the truth
  int sizeDelta = 0;    // the bytes handed over, moved off the truth
  int oddTextByte = -1; // a trailing half code unit
};

// Lays out a 4-byte id, a 4-byte length, then the data that length counts: an 8-byte head, the
// region digits and the text. The default alert has 8 + 4 = 12 data bytes, so its length is 12 and
// the whole record is 20 bytes.
std::vector<BYTE> Build(const Alert& a) {
  std::vector<BYTE> data(a.type, a.type + 3);
  // Packs 17 bits of day number, 5 of hour and 6 of minute into 28 bits. For 9:30 the low 11 bits
  // are 9 * 64 + 30 = 606.
  DWORD when = DWORD(a.mjd) << 11 | DWORD(a.hour) << 6 | DWORD(a.minute);
  // The 28 bits straddle four bytes as 6 + 8 + 8 + 6, sharing the first with the priority. With
  // the defaults, priority 2 gives 0x80 and the top six bits are 26, so this byte is 0x9A.
  data.push_back(BYTE(a.priority << 6 | (when >> 22 & 0x3F)));
  data.push_back(BYTE(when >> 14));
  data.push_back(BYTE(when >> 6));
  // The region type is split too: its upper two bits end this byte and its lowest bit opens the
  // next.
  data.push_back(BYTE((when & 0x3F) << 2 | (a.regionType >> 1 & 3)));
  data.push_back(BYTE((a.regionType & 1) << 7 | a.countLess1 << 3 | 5));
  data.insert(data.end(), a.digits.begin(), a.digits.end());
  for (char16_t c : a.text) {
    // Text goes out as UTF-16 with the low byte first.
    data.push_back(BYTE(c));
    data.push_back(BYTE(c >> 8));
  }
  if (a.oddTextByte >= 0) data.push_back(BYTE(a.oddTextByte));
  // Taken after the text and any odd byte are in, so the length is true unless lengthDelta moves
  // it.
  DWORD length = DWORD(int(data.size()) + a.lengthDelta);
  std::vector<BYTE> record(8);
  std::memcpy(&record[0], &a.id, 4);
  std::memcpy(&record[4], &length, 4);
  record.insert(record.end(), data.begin(), data.end());
  // Cuts or pads only the bytes handed over; the length field written above still tells the old
  // size.
  record.resize(size_t(int(record.size()) + a.sizeDelta));
  return record;
}

std::string Utf8(const CString& s) { return platform::ToUtf8(std::u16string_view(s.GetString())); }

class EwsTest : public hutest::DeviceTest {
 protected:
  void SetUp() override {
    hutest::DeviceTest::SetUp();
    g_lines.clear();
    // Installed after the buffer is emptied, so a test sees only lines written since its own
    // set-up.
    platform::SetDebugHook(&CatchLine);
  }
  void TearDown() override {
    platform::SetDebugHook(nullptr);
    hutest::DeviceTest::TearDown();
  }
  static std::string Lines() {
    std::lock_guard<std::mutex> lock(g_linesLock);
    return g_lines;
  }
  static void ClearLines() {
    std::lock_guard<std::mutex> lock(g_linesLock);
    g_lines.clear();
  }
};

// The head that Alert's default type, priority and time produce. A case that changes any of these
// has to spell out its whole text.
const std::string kHead = "[호우 주의보]\n[긴급]\n[2009년 6월 18일 9시 30분]\n";

TEST_F(EwsTest, RecordsTable) {
  std::string sixteen;
  for (int i = 0; i < 16; ++i) sixteen += "2671000000";
  std::string sixteenPlaces;
  for (int i = 0; i < 16; ++i) sixteenPlaces += "[부산광역시][기장군]";

  struct Case {
    const char* name;
    Alert alert;
    WPARAM wParam;
    bool nullRecord;
    const char* line;      // the debug line of a refusal, "" for none
    bool keepsPrevious;    // a refusal that leaves the last message's fields
    // An empty text marks the case as a refusal; the loop derives the expected return value from
    // it.
    std::string text;      // the stored text when accepted
  };
  auto with = [](auto change) {
    Alert a;
    change(a);
    return a;
  };
  const Case cases[] = {
      {"nationwide", Alert{}, 428, false, "", false, kHead + "[전국]\n[대피]"},
      {"length 8 ends in an empty pair", with([](Alert& a) { a.text.clear(); }), 428, false, "", false,
       kHead + "[전국]\n[]"},
      {"Seoul and its Jung-gu, nothing between",
       with([](Alert& a) { a.regionType = 1, a.digits = "1114000000"; }), 428, false, "", false,
       kHead + "[서울특별시][중구]\n[대피]"},
      {"province 99 adds nothing",
       with([](Alert& a) { a.regionType = 2, a.countLess1 = 1, a.digits = "99140000001114000000"; }), 428, false,
       "", false, kHead + "[서울특별시][중구]\n[대피]"},
      {"unknown district keeps the province",
       with([](Alert& a) { a.regionType = 1, a.digits = "1199999999"; }), 428, false, "", false,
       kHead + "[서울특별시]\n[대피]"},
      {"16 regions take 160 digits",
       with([&](Alert& a) { a.regionType = 1, a.countLess1 = 15, a.digits = sixteen, a.text.clear(); }), 428, false,
       "", false, kHead + sixteenPlaces + "\n[]"},
      {"16 regions in 159 digits are refused",
       with([&](Alert& a) { a.regionType = 1, a.countLess1 = 15, a.digits = sixteen.substr(1), a.text.clear(); }),
       428, false, "EWS message too short", false, ""},
      {"region codes past the length are refused",
       with([](Alert& a) { a.regionType = 1, a.countLess1 = 2, a.digits = "1114000000", a.text.clear(); }), 428,
       false, "EWS message too short", false, ""},
      {"odd text byte is kept and terminated", with([](Alert& a) { a.text = u"가", a.oddTextByte = 'A'; }), 428,
       false, "", false, kHead + "[전국]\n[가A]"},
      {"priority 0 is Unknown", with([](Alert& a) { a.priority = 0; }), 428, false, "", false,
       "[호우 주의보]\n[Unknown]\n[2009년 6월 18일 9시 30분]\n[전국]\n[대피]"},
      {"priority 3, last type row, hour and minute as received",
       with([](Alert& a) { a.type = "WSA", a.priority = 3, a.hour = 31, a.minute = 63; }), 428, false, "", false,
       "[눈폭풍 주의보]\n[매우 긴급]\n[2009년 6월 18일 31시 63분]\n[전국]\n[대피]"},
      {"type XYZ", with([](Alert& a) { a.type = "XYZ"; }), 428, false, "Unknown EWS type", false, ""},
      {"region type 3 is refused silently", with([](Alert& a) { a.regionType = 3; }), 428, false, "", false, ""},
      {"wParam 427", Alert{}, 427, false, "EWS wParam is invalid", true, ""},
      {"no record", Alert{}, 428, true, "EWS lParam is invalid", true, ""},
      {"length below 8", with([](Alert& a) { a.text.clear(), a.lengthDelta = -1; }), 428, false,
       "EWS message too short", true, ""},
      {"record shorter than its length", with([](Alert& a) { a.sizeDelta = -1; }), 428, false,
       "EWS message too short", true, ""},
      {"head cut short", with([](Alert& a) { a.sizeDelta = -int(Build(a).size()) + 6; }), 428, false,
       "EWS message too short", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CEWSControl ews;
    Alert previous;
    // An id and type that differ from the default alert's, so fields left over from this message
    // can be told from newly parsed ones.
    previous.id = 77;
    previous.type = "EQW";
    std::vector<BYTE> first = Build(previous);
    ASSERT_TRUE(ews.ProcessEWS(428, first.data(), first.size()));
    const WCHAR* previousText = ews.GetMessageText();
    // Accepting the first record logs a line containing "EWS", which would break the check below
    // that a silent refusal logs none.
    ClearLines();

    std::vector<BYTE> record = Build(c.alert);
    BOOL ok = ews.ProcessEWS(c.wParam, c.nullRecord ? nullptr : record.data(), record.size());
    EXPECT_EQ(ok != 0, !c.text.empty());
    if (ok) {
      ASSERT_EQ(ews.m_Store.size(), 2u);
      EXPECT_EQ(Utf8(ews.m_Store.front()), c.text);
      EXPECT_EQ(ews.m_nId, 5u);
    } else {
      EXPECT_EQ(ews.m_Store.size(), 1u);  // the store is left alone
      // Without an expected line the refusal must be silent, so no line mentioning "EWS" may
      // appear.
      if (*c.line)
        EXPECT_NE(Lines().find(c.line), std::string::npos) << Lines();
      else
        EXPECT_EQ(Lines().find("EWS"), std::string::npos) << Lines();
      if (c.keepsPrevious) {
        EXPECT_EQ(ews.m_nId, 77u);
        EXPECT_STREQ(ews.m_szType, "EQW");
        // Compares the pointers, not the characters: the message text must still be the same
        // buffer.
        EXPECT_EQ(ews.GetMessageText(), previousText);
      }
    }
  }
}

TEST_F(EwsTest, EleventhTextDropsTheOldestAndIndexZeroIsNewest) {
  CEWSControl ews;
  for (int i = 1; i <= 11; ++i) {
    Alert a;
    a.id = DWORD(i);
    a.text = platform::FromUtf8(std::to_string(i));
    std::vector<BYTE> r = Build(a);
    ASSERT_TRUE(ews.ProcessEWS(428, r.data(), r.size()));
    // The logged count follows the store's size, so it climbs to 10 and stays there for the
    // eleventh text.
    EXPECT_NE(Lines().find("ProcessEWS!! id=" + std::to_string(i) + ", " + std::to_string(i < 10 ? i : 10)),
              std::string::npos);
  }
  ASSERT_EQ(ews.m_Store.size(), 10u);
  EXPECT_EQ(Utf8(ews.m_Store[0]), kHead + "[전국]\n[11]");
  EXPECT_EQ(Utf8(ews.m_Store[9]), kHead + "[전국]\n[2]");
}

// The checked-in tables are what the generator makes of their description,
// so a hand edit of either shows here.
TEST_F(EwsTest, TablesAreTheGeneratorsOutput) {
  // Generated into the test's own root, so the checked-in table is only read.
  std::string out = Root() + "/ews_tables.cpp";
  ASSERT_EQ(hutest::RunCommand("python3 '" + hutest::SourceDir() + "/tdmb/gen_ews_tables.py' '" + hutest::SourceDir() +
                               "/tdmb/ews_tables.txt' '" + out + "'"),
            0);
  std::ifstream made(out), kept(hutest::SourceDir() + "/tdmb/ews_tables.cpp");
  std::stringstream a, b;
  a << made.rdbuf();
  b << kept.rdbuf();
  EXPECT_TRUE(a.str() == b.str());
  DWORD districts = 0;
  for (const EWS_REGION_ENTRY& r : g_EwsRegionTable) districts += r.districtCount;
  EXPECT_EQ(districts, 267u);
}

TEST_F(EwsTest, Mjd55000Is18June2009) {
  SYSTEMTIME t{};
  MjdToDate(55000, &t);
  EXPECT_EQ(t.wYear, 2009);
  EXPECT_EQ(t.wMonth, 6);
  EXPECT_EQ(t.wDay, 18);
}

TEST_F(EwsTest, AnMjdOutsideTheConversionsRangeIsRefused) {
  // 15078 and 88128 lie one day outside the accepted range on either side; the other two are the
  // extremes of a DWORD.
  for (DWORD mjd : {0u, 15078u, 88128u, 0xFFFFFFFFu}) {
    SYSTEMTIME t{};
    // A non-zero month shows that a refusal clears the date rather than leaving it untouched.
    t.wMonth = 7;
    EXPECT_FALSE(MjdToDate(mjd, &t)) << mjd;
    EXPECT_EQ(t.wYear, 0);
    EXPECT_EQ(t.wMonth, 0);
    EXPECT_EQ(t.wDay, 0);
  }
  SYSTEMTIME t{};
  // The first and last days accepted, 1 March 1900 and 28 February 2100. Between them every fourth
  // year is a leap year.
  EXPECT_TRUE(MjdToDate(15079, &t));
  EXPECT_TRUE(MjdToDate(88127, &t));
}

TEST_F(EwsTest, MjdToDateAgreesWithPythonsCalendarOverItsWholeRange) {
  std::string out = Root() + "/dates.txt";
  ASSERT_EQ(hutest::RunCommand("python3 '" + hutest::SourceDir() + "/tests/tdmb/ews_oracle.py' dates '" + out + "'"),
            0);
  std::ifstream in(out);
  unsigned mjd, year, month, day, n = 0, wrong = 0;
  while (in >> mjd >> year >> month >> day) {
    SYSTEMTIME t{};
    MjdToDate(mjd, &t);
    ++n;
    if (t.wYear != year || t.wMonth != month || t.wDay != day) {
      // Details are printed for the first four mismatches only; the total is checked after the
      // loop.
      if (++wrong < 5) ADD_FAILURE() << mjd << ": " << t.wYear << "-" << t.wMonth << "-" << t.wDay;
    }
  }
  // Both ends count, giving 73049 days. This also catches an oracle file that is empty or breaks
  // off early.
  EXPECT_EQ(n, 88127u - 15079u + 1u);
  EXPECT_EQ(wrong, 0u);
}

TEST_F(EwsTest, RandomRecordsGiveTheGeneratorsDisplayTexts) {
  std::string out = Root() + "/records.bin";
  ASSERT_EQ(hutest::RunCommand("python3 '" + hutest::SourceDir() + "/tests/tdmb/ews_oracle.py' records '" +
                               hutest::SourceDir() + "/tdmb/ews_tables.txt' 31 2000 '" + out + "'"),
            0);
  std::ifstream in(out, std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t pos = 0, n = 0;
  // Reads a 32-bit value in host byte order and advances pos, or returns false and leaves pos
  // alone when fewer than four bytes remain.
  auto take32 = [&](uint32_t* v) {
    if (all.size() - pos < 4) return false;
    std::memcpy(v, all.data() + pos, 4);
    pos += 4;
    return true;
  };
  // One control takes all the records, so the front of the store must be the newest text even
  // after older ones have been dropped.
  CEWSControl ews;
  uint32_t size = 0;
  while (pos < all.size() && take32(&size)) {
    ASSERT_LE(size, all.size() - pos);
    // A copy of exactly the record's size, so a read past it is caught.
    std::vector<BYTE> record(all.begin() + long(pos), all.begin() + long(pos + size));
    pos += size;
    // Each record is followed by the size of its expected text in bytes, hence the halving to get
    // UTF-16 units.
    uint32_t textSize = 0;
    ASSERT_TRUE(take32(&textSize));
    std::u16string expected(textSize / 2, u'\0');
    std::memcpy(expected.data(), all.data() + pos, textSize);
    pos += textSize;
    ++n;
    ASSERT_TRUE(ews.ProcessEWS(428, record.data(), record.size())) << "record " << n;
    ASSERT_EQ(std::u16string(ews.m_Store.front().GetString()), expected) << "record " << n;
  }
  // The loop ends quietly when the file runs out, so the count proves that all 2000 requested
  // records were compared.
  EXPECT_EQ(n, 2000u);
}

}  // namespace
