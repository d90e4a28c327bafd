/*
 * Checks what the shell manager derives from files, the clock and the driving speed: installed and
 * upgrade versions, package size and folder, event log, volume steps, and clock and date texts.
 * Each test writes small files under its own device root, calls the global manager and compares
 * the result or the file it wrote. Settings and the manager are globals that the fixture rebuilds
 * per test, but steps inside one test build on each other, so their order matters.
 */
#include <string>
#include <utility>
#include <vector>

#include "kernel/clock.h"
#include "kernel/devroot.h"
#include "kernel/time.h"
#include "shell_fixture.h"

namespace {
using shelltest::Bytes;

class ServicesTest : public shelltest::ShellTest {
 protected:
  std::string Utf8(const CString& s) { return platform::ToUtf8(s.View()); }
};

TEST_F(ServicesTest, VersionTexts) {
  const struct {
    const char* line;
    int number;
  } cases[] = {{"2.1.0.5\n", 2105}, {"1.2\n", 1200}, {"1.10.0.0\n", 2000}, {"3\n", 3000}};
  for (const auto& c : cases) {
    WriteHostFile("ResidentFlash/System/INFO.txt", c.line);
    EXPECT_EQ(g_ShellManager.GetInstalledVersion(), c.number) << c.line;
  }
  // Neither descriptor: no upgrade (the card's is missing).
  std::remove(HostPath("ResidentFlash/System/INFO.txt").c_str());
  EXPECT_EQ(g_ShellManager.GetInstalledVersion(), 0);
  EXPECT_FALSE(g_ShellManager.IsUpgradeVersionNewer());

  // Installed, card: newer?
  const struct {
    const char* installed;
    const char* card;
    bool newer;
  } compare[] = {
      {"2.0.0.0\n", "1.10.0.0\n", false}, {"1.10.0.0\n", "2.0.0.0\n", true}, {"2.1.0.5\n", "2.1.0.5\n", false},
      {"2.1.0.5\n", "2.1.0.6\n", true},   {"2.1.1.0\n", "2.1.0.9\n", false}, {nullptr, "1.0.0.0\n", true},
      {"1.0.0.0\n", nullptr, false},      {"1.0.0.0\n", "garbage\n", false},
  };
  for (const auto& c : compare) {
    // Both files go first, so that a nullptr row really means a missing file and not one left by
    // the row before.
    std::remove(HostPath("ResidentFlash/System/INFO.txt").c_str());
    std::remove(HostPath("SDMMC DISK/LT900/INFO.txt").c_str());
    if (c.installed) WriteHostFile("ResidentFlash/System/INFO.txt", c.installed);
    if (c.card) WriteHostFile("SDMMC DISK/LT900/INFO.txt", c.card);
    EXPECT_EQ(bool(g_ShellManager.IsUpgradeVersionNewer()), c.newer)
        << (c.installed ? c.installed : "none") << " -> " << (c.card ? c.card : "none");
  }
}

TEST_F(ServicesTest, PackageSizeAndFolder) {
  EXPECT_EQ(g_ShellManager.GetUpgradePackageSize(), -1);
  // The size is the fifth line, in units of 1024 * 1024 bytes.
  WriteHostFile("SDMMC DISK/LT900/INFO.txt", "2.1.0.5\nx\n2.1.0.5\npkg\n25\n");
  EXPECT_EQ(g_ShellManager.GetUpgradePackageSize(), 25LL * 1024 * 1024);
  // 4096 * 1024 * 1024 is 2^32, which a 32-bit result would turn into 0.
  WriteHostFile("SDMMC DISK/LT900/INFO.txt", "2.1.0.5\nx\n2.1.0.5\npkg\n4096\n");
  EXPECT_EQ(g_ShellManager.GetUpgradePackageSize(), 4096LL * 1024 * 1024);  // past 32 bits
  WriteHostFile("SDMMC DISK/LT900/INFO.txt", "2.1.0.5\nx\n");
  EXPECT_EQ(g_ShellManager.GetUpgradePackageSize(), -1);  // ends before line 5

  const struct {
    const char* line4;
    const char* folder;
  } cases[] = {
      {"LT900_PKG rest", "\\SDMMC DISK\\LT900_PKG"},
      {"ABCDEFGHIJKLMNOPQRS", "\\SDMMC DISK\\ABCDEFGHIJKLMNOPQRS"},
      {"ABCDEFGHIJKLMNOPQRST", ""},  // 20 characters
      {"..\\..\\Windows", ""},
      {"..", ""},
      {"a/b", ""},
  };
  for (const auto& c : cases) {
    WriteHostFile("ResidentFlash/System/INFO.txt", std::string("2.1.0.5\nx\ny\n") + c.line4 + "\n");
    EXPECT_EQ(Utf8(g_ShellManager.GetUpgradeFolder()), c.folder) << c.line4;
  }
  WriteHostFile("ResidentFlash/System/INFO.txt", "2.1.0.5\n");
  EXPECT_EQ(Utf8(g_ShellManager.GetUpgradeFolder()), "");
}

TEST_F(ServicesTest, EventLogLinesAndRotation) {
  EXPECT_FALSE(g_ShellManager.WriteEventLog(0));  // no marker
  WriteHostFile("ResidentFlash/System/log.dat", "");
  EXPECT_FALSE(g_ShellManager.WriteEventLog(0));  // no card
  // Any file in this folder makes the card count as present.
  WriteHostFile("SDMMC DISK/x", "");
  SetClock(2016, 3, 7, 9, 5);
  ASSERT_TRUE(g_ShellManager.WriteEventLog(0));
  ASSERT_TRUE(g_ShellManager.WriteEventLog(9));
  std::string log = ReadHostFile("SDMMC DISK/log_1.txt");
  // The 24 characters end at the CR, just before the LF.
  EXPECT_EQ(log.substr(0, 24), "2016.03/07.09:05:00 BT0\r");
  EXPECT_NE(log.find(" GPS_On\r\n"), std::string::npos);

  // log_1 full: the next line goes to log_2, emptied first.
  std::string full;
  // The log already holds two lines, so 2997 more make 2999 and leave room for exactly one.
  for (int i = 0; i < 2997; ++i) full += "2016.03/07.09:05:00 BT0\r\n";
  WriteHostFile("SDMMC DISK/log_1.txt", log + full);
  WriteHostFile("SDMMC DISK/log_2.txt", "old line 1\nold line 2\n");
  // Zero puts the manager back before its first event, so it chooses a file again from what is now
  // on the card.
  g_ShellManager.m_nLogFile = 0;
  ASSERT_TRUE(g_ShellManager.WriteEventLog(7));  // line 3000 of log_1
  ASSERT_TRUE(g_ShellManager.WriteEventLog(8));
  EXPECT_EQ(CShellManager::CountFileLines("SDMMC DISK\\log_1.txt"), 3000);
  std::string second = ReadHostFile("SDMMC DISK/log_2.txt");
  EXPECT_EQ(second.find("old line"), std::string::npos);
  EXPECT_NE(second.find(" M_Off\r\n"), std::string::npos);
  EXPECT_EQ(CShellManager::CountFileLines("SDMMC DISK\\log_2.txt"), 1);

  // Both full at the first event: logging goes on in an emptied log_1.
  WriteHostFile("SDMMC DISK/log_1.txt", full + full + full);
  WriteHostFile("SDMMC DISK/log_2.txt", full + full + full);
  g_ShellManager.m_nLogFile = 0;
  ASSERT_TRUE(g_ShellManager.WriteEventLog(1));
  EXPECT_EQ(CShellManager::CountFileLines("SDMMC DISK\\log_1.txt"), 1);
}

TEST_F(ServicesTest, SpeedVolumeStepsAndUserChoice) {
  WriteHostFile("DataStorage/.keep", "");
  g_GeneralConfigData.ResetVolumeSettings();
  const struct {
    double kmh;
    UINT step;
  } cases[] = {{30.9, 3}, {31.0, 4}, {85.9, 8}, {86, 9}, {100.5, 9}, {101, 10}, {3000, 10}, {20, 3}};
  for (const auto& c : cases) {
    // Zero means no choice by the user, so speed alone decides the step.
    g_ShellManager.SetUserVolume(0);
    g_GeneralConfigData.SetVolume(5);
    SpeedVolume(c.kmh);
    EXPECT_EQ(g_GeneralConfigData.GetVolume(), c.step) << c.kmh;
  }
  // From 4 to 8: the settings take 5, 6, 7 and 8, one step per 300 ms pause.
  g_GeneralConfigData.SetVolume(4);
  std::vector<std::pair<UINT, uint64_t>> steps;
  uint64_t start = platform::clock::NowMs();
  // The callback runs while a pause is pending, before the clock moves. It sees 5 at 0 ms because
  // each step is set before its pause.
  RunWhileClockAdvances([] { g_ShellManager.ApplySpeedVolume(80); }, 300, [&] {
    steps.emplace_back(g_GeneralConfigData.GetVolume(), platform::clock::NowMs() - start);
  });
  const std::vector<std::pair<UINT, uint64_t>> expected = {{5, 0}, {6, 300}, {7, 600}, {8, 900}};
  EXPECT_EQ(steps, expected);

  g_GeneralConfigData.SetVolume(6);
  // Speeds above 3000 are ignored: the volume stays at 6, though 3000 itself gave 10.
  SpeedVolume(3000.5);
  EXPECT_EQ(g_GeneralConfigData.GetVolume(), 6u);

  // The user's volume is a lower bound: 20 km/h alone would give 3, but the result is 7.
  g_ShellManager.SetUserVolume(7);
  SpeedVolume(20);
  EXPECT_EQ(g_GeneralConfigData.GetVolume(), 7u);

  // Raised by speed: the file keeps the user's 7, so the next start is not loud.
  uint64_t before = platform::clock::NowMs();
  SpeedVolume(120);
  EXPECT_EQ(g_GeneralConfigData.GetVolume(), 10u);
  EXPECT_EQ(platform::clock::NowMs() - before, 900u);  // three steps, 300 ms apart
  g_GeneralConfigData.SetCurrentMode(16);
  ASSERT_TRUE(g_ShellManager.SaveGeneralConfig());
  std::string saved = ReadHostFile("DataStorage/GeneralConfigData.cfg");
  // The volume is a little-endian 32-bit number at byte 92, here 07 00 00 00, although the live
  // volume is 10.
  EXPECT_EQ(saved.substr(92, 4), Bytes(4).U32(0, 7).data);

  g_GeneralConfigData.SetMute(1);
  // While muted, speed leaves the volume alone; otherwise 20 km/h would bring it down to 7.
  SpeedVolume(20);
  EXPECT_EQ(g_GeneralConfigData.GetVolume(), 10u);
}

TEST_F(ServicesTest, ClockAndDateTexts) {
  // The text has a 12-hour clock with two-digit hours and no morning or afternoon mark: hour 0
  // shows as 12 and hour 13 as 01.
  const struct {
    int hour, minute;
    const char* text;
  } cases[] = {{0, 5, "12:05"}, {12, 30, "12:30"}, {13, 7, "01:07"}, {11, 59, "11:59"}, {23, 0, "11:00"}};
  for (const auto& c : cases) {
    SetClock(2015, 5, 3, c.hour, c.minute);
    EXPECT_EQ(Utf8(g_ShellManager.GetTimeText()), c.text);
  }
  SetClock(2015, 5, 3, 10, 0);  // a Sunday
  EXPECT_EQ(Utf8(g_ShellManager.GetDateText()), "05월03일 일요일");

  // Every weekday name against the system's Korean locale, built here from the
  // system's locale sources (package "locales").
  std::string locales = Root() + "/locales";
  // localedef can report failure for mere warnings, so the command's status comes from the final
  // check that the folder exists.
  ASSERT_EQ(hutest::RunCommand("mkdir -p '" + locales + "' && localedef -i ko_KR -f UTF-8 '" + locales +
                               "/ko_KR.UTF-8' 2>/dev/null; test -d '" + locales + "/ko_KR.UTF-8'"),
            0);
  // 3 to 9 May 2015 runs from Sunday to Saturday, so each weekday comes up once.
  for (int day = 3; day <= 9; ++day) {
    SetClock(2015, 5, day, 10, 0);
    std::string text = Utf8(g_ShellManager.GetDateText());
    std::string name = text.substr(text.rfind(' ') + 1);
    std::string expected;
    // LC_ALL is emptied because a set value would override LC_TIME.
    ASSERT_EQ(hutest::RunCommand("LOCPATH='" + locales + "' LC_ALL= LC_TIME=ko_KR.UTF-8 date -d 2015-05-0" +
                                     std::to_string(day) + " +%A",
                                 &expected),
              0);
    while (!expected.empty() && (expected.back() == '\n' || expected.back() == '\r')) expected.pop_back();
    EXPECT_EQ(name, expected) << day;
  }
}

}  // namespace
