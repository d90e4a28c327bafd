// The date-stamp screen through the board's NAND area 4 and its hand-off files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "board/halport.h"
#include "kernel/devroot.h"
#include "screens/popups.h"
#include "screens_fixture.h"

namespace {

// Checks the date-stamp screen in both directions: WriteRecord stores twenty bytes through the
// board and shows them, while ShowRecord reads area 4 and formats what it finds. SetArea plants
// chosen bytes there, Shown returns the label as UTF-8, and Printf builds the text to compare it
// with. SetUp replaces the view, so the record it remembers starts as zeros.
class FbtTest : public screenstest::ScreenUnitTest {
 protected:
  void SetUp() override {
    ScreenUnitTest::SetUp();
    g_FBTView = FBTView();
    g_FBTView.Init(m_main);
    Own(g_FBTWnd);
  }
  // Puts bytes into the board's area 4 as any program hands them over.
  void SetArea(const std::string& bytes) {
    // The board takes the bytes from this file, so it has to be written before the call.
    WriteHostFile("NandArea_WriteData.bin", bytes);
    ASSERT_TRUE(WriteNandArea(4));
  }
  static std::string Printf(int year, int month, int day, int hour, int minute) {
    char text[64];
    // The precision pads digits and does not count the sign: 2024, 3, 9, 7, 5 gives "FBT : 2024.
    // 3. 09 07:05", and -1 gives -0001 for the year but -01 for the day. The month is not padded.
    std::snprintf(text, sizeof text, "FBT : %4.4d. %d. %2.2d %2.2d:%2.2d", year, month, day, hour, minute);
    return text;
  }
  static std::string Shown() { return platform::ToUtf8(std::u16string_view(g_FBTView.GetLabelText().GetString())); }
};

TEST_F(FbtTest, WriteHandsTheBoardTheTwentyBytesAndShowsThemBack) {
  ASSERT_EQ(g_FBTView.WriteRecord(), 1);
  // The length is given because a string built from the literal alone would end at the first zero
  // byte. The 1 is byte 12, past the date fields.
  const std::string expected("\0\0\0\0\0\0\0\0\0\0\0\0\1\0\0\0\0\0\0\0", 20);
  EXPECT_EQ(ReadHostFile("NandArea_WriteData.bin"), expected);
  EXPECT_EQ(ReadHostFile("NandArea_ReadData.bin"), expected);  // the board keeps it unchanged
  EXPECT_EQ(Shown(), Printf(0, 0, 0, 0, 0));
  EXPECT_EQ(Shown(), "FBT : 0000. 0. 00 00:00");
  EXPECT_TRUE(IsWindowVisible(g_FBTWnd.m_hWnd));
  std::vector<std::string> calls = BoardCalls("");
  std::vector<std::string> nand;
  // Cuts each call at its bracket, so only the names and their order count: write first, then read
  // back.
  for (const auto& c : calls)
    if (c.find("NandArea") != std::string::npos) nand.push_back(c.substr(0, c.find('(')));
  EXPECT_EQ(nand, (std::vector<std::string>{"WriteNandArea", "ReadNandArea"}));
}

TEST_F(FbtTest, LabelsMatchPrintfOfTheSignedFields) {
  struct Row {
    int16_t year;
    int8_t month, day, hour, minute;
  } rows[] = {{0, 0, 0, 0, 0}, {2024, 3, 9, 7, 5}, {1999, 12, 31, 23, 59}, {-1, -1, -1, -1, -1}, {9999, 3, 1, 0, 0}};
  for (const Row& r : rows) {
    FBT_RECORD rec{};
    rec.nYear = r.year;
    rec.nMonth = r.month;
    rec.nDay = r.day;
    rec.nHour = r.hour;
    rec.nMinute = r.minute;
    SetArea(std::string(reinterpret_cast<const char*>(&rec), sizeof rec));
    g_FBTView.ShowRecord();
    EXPECT_EQ(Shown(), Printf(r.year, r.month, r.day, r.hour, r.minute)) << r.year;
  }
  // Bytes of 0xFF read as -1 in every field.
  SetArea(std::string(20, '\xFF'));
  g_FBTView.ShowRecord();
  EXPECT_EQ(Shown(), Printf(-1, -1, -1, -1, -1));
}

TEST_F(FbtTest, EmptyAreaKeepsTheLastRecordAndSatlinksStampShowsItsDate) {
  g_FBTView.ShowRecord();  // nothing stored yet: the zero record
  EXPECT_EQ(Shown(), "FBT : 0000. 0. 00 00:00");
  // Satlink's 12-byte form: its marker, then year to minute at the same offsets.
  const unsigned char satlink[12] = {0xA4, 0x21, 0xD3, 0x32, 0xE8, 0x07, 5, 17, 9, 30, 0, 0};
  SetArea(std::string(reinterpret_cast<const char*>(satlink), 12));
  g_FBTView.ShowRecord();
  EXPECT_EQ(Shown(), "FBT : 2024. 5. 17 09:30");
  // An empty area yields no bytes to copy over the record, so the date from the last read stays.
  SetArea("");
  g_FBTView.ShowRecord();
  EXPECT_EQ(ReadHostFile("NandArea_ReadData.bin"), "");
  EXPECT_EQ(Shown(), "FBT : 2024. 5. 17 09:30");
}

TEST_F(FbtTest, ATouchPressHidesTheScreen) {
  g_FBTView.ShowRecord();
  ASSERT_TRUE(IsWindowVisible(g_FBTWnd.m_hWnd));
  // This message leaves the screen up; only the next one, 9758, hides it.
  g_FBTView.OnMessage(9757, 0, 0);
  EXPECT_TRUE(IsWindowVisible(g_FBTWnd.m_hWnd));
  g_FBTView.OnMessage(9758, 10, 10);
  EXPECT_FALSE(IsWindowVisible(g_FBTWnd.m_hWnd));
}

}  // namespace
