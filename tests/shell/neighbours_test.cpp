// What the shell core asks of the screens and players, and the board hand-offs.
#include <string>
#include <vector>

#include "gdi/bitmaps.h"
#include "gdi/dc.h"
#include "kernel/clock.h"
#include "kernel/time.h"
#include "user/windows.h"
#include "shell/storage.h"
#include "shell_fixture.h"

namespace {
namespace board = platform::board;
using shelltest::Bytes;

// Arguments come back in log order, so comparing the result with a one-element vector checks both
// that the call was made exactly once and what it was given.
std::vector<std::string> CallsNamed(const std::string& name) {
  std::vector<std::string> out;
  for (const auto& c : board::ReadCallLog())
    if (c.name == name) out.push_back(c.args);
  return out;
}

class NeighboursTest : public shelltest::ShellTest {
 protected:
  void SetHour(int hour) { SetClock(2026, 3, 7, hour, 0); }
  // Takes the one byte at offset 92 of the saved record. A file of any size but 136 bytes gives
  // 99, which none of the expected volumes equals, so a missing or cut record fails the
  // comparison.
  uint32_t SavedVolume() {
    std::string saved = ReadHostFile("DataStorage/GeneralConfigData.cfg");
    return saved.size() == 136 ? uint32_t(uint8_t(saved[92])) : 99;
  }
};

TEST_F(NeighboursTest, StartUpAppliesBrightnessAndMarksSoundOutputOne) {
  g_GeneralConfigData.SetSoundOutput(3);
  ASSERT_TRUE(g_ShellManager.LoadAllConfigs());
  EXPECT_EQ(CallsNamed("SetBrightness"), std::vector<std::string>{"8"});  // the manual default
  EXPECT_EQ(g_SettingView.GetSelectedSoundOutput(), 1);
  // Output 4 has no selected entry in the view, which reports -1 rather than keeping the earlier
  // 1.
  g_SettingView.SetSoundOutput(4);
  EXPECT_EQ(g_SettingView.GetSelectedSoundOutput(), -1);
}

// The night hour counts from noon: 7 means 19:00, so with a day start of 8 the day level holds at
// 8 and 18 and the night level at 7 and 19. A day start of 12 means midnight, so hour 0 is already
// day, while with 11 it is still night.
TEST_F(NeighboursTest, BrightnessRuleByCameraAndHour) {
  const struct {
    int camera, autoOn, hour, dayStart, nightStart;
    UINT level;
  } cases[] = {
      {1, 1, 10, 8, 7, 10},  // the camera picture always gets full brightness
      {0, 0, 23, 8, 7, 4},   // manual
      {0, 1, 7, 8, 7, 9},    {0, 1, 8, 8, 7, 6},  {0, 1, 18, 8, 7, 6},
      {0, 1, 19, 8, 7, 9},   {0, 1, 0, 12, 7, 6}, {0, 1, 0, 11, 7, 9},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(board::SetField("rear-camera", std::to_string(c.camera)));
    g_GeneralConfigData.SetAutoBrightness(c.autoOn);
    // The manual, day and night levels differ from each other and from the camera's 10, so the
    // level read back tells which branch was taken.
    g_GeneralConfigData.SetBrightness(4);
    g_GeneralConfigData.SetDayBrightness(6);
    g_GeneralConfigData.SetNightBrightness(9);
    g_GeneralConfigData.SetDayStartHour(UINT(c.dayStart));
    g_GeneralConfigData.SetNightStartHour(UINT(c.nightStart));
    SetHour(c.hour);
    g_SettingController.ApplyBrightness();
    EXPECT_EQ(g_CDControlManager.GetBrightness(), c.level) << c.hour << " " << c.dayStart;
  }
}

// The live volume and the user's own are separate: speed moves the first, and the saved record
// must keep the second. The current mode decides which player's view is checked for the new text.
TEST_F(NeighboursTest, SpeedVolumeStepsThroughTheSettingsAndShowsTheVolume) {
  WriteHostFile("DataStorage/.keep", "");
  g_GeneralConfigData.ResetVolumeSettings();
  g_ShellManager.SetUserVolume(4);
  g_GeneralConfigData.SetCurrentMode(16);
  SpeedVolume(80);
  EXPECT_EQ(g_GeneralConfigData.GetVolume(), 8u);
  EXPECT_EQ(g_MusicView.GetVolumeText(), CString(u"8"));
  EXPECT_EQ(g_SettingView.GetVolumeText(), CString(u"8"));
  EXPECT_EQ(SavedVolume(), 4u);  // the user's own, every step

  // A remote key sets 6 while the speed holds 8: that is the user's choice and is saved.
  g_GeneralConfigData.SetVolume(6);
  ASSERT_TRUE(g_ShellManager.SaveGeneralConfig());
  EXPECT_EQ(SavedVolume(), 6u);

  // The settings screen choosing the very step the speed volume set is the user's too.
  g_GeneralConfigData.SetCurrentMode(8);
  SpeedVolume(100);
  EXPECT_EQ(g_MovieView.GetVolumeText(), CString(u"9"));
  EXPECT_EQ(SavedVolume(), 6u);
  // The live volume is already 9, so comparing values could not tell this choice from the speed's
  // step. Going through the controller makes it the user's, and saves it with no separate save
  // call.
  g_SettingController.SetVolume(9);
  EXPECT_EQ(SavedVolume(), 9u);

  g_GeneralConfigData.SetCurrentMode(4);
  g_ShellManager.SetUserVolume(3);
  // Moves the live volume away from 3, so the text below shows that a low speed returns to the
  // user's volume.
  g_GeneralConfigData.SetVolume(5);
  SpeedVolume(20);
  EXPECT_EQ(g_DMBView.GetVolumeText(), CString(u"3"));
}

TEST_F(NeighboursTest, KeyColourGoesToTheActivePlayerOnly) {
  g_MovieController.m_nState = 4;
  g_MoviePlayCtl.m_nPlayState = 1;
  // Movie and DMB are both in state 4 here, so the test also settles which of them is served
  // first.
  g_DMBController.m_nState = 4;
  g_ShellManager.SetKeyColorMode(0);
  EXPECT_EQ(g_MoviePlayCtl.GetChromakeyMode(), 0);
  EXPECT_EQ(RGB(g_MovieFilterControl.m_nChromakeyR, g_MovieFilterControl.m_nChromakeyG,
                g_MovieFilterControl.m_nChromakeyB),
            RGB(248, 0, 248));
  EXPECT_EQ(g_DMBController.m_keyColor, 0u);  // the movie came first

  g_MovieController.m_nState = 0;
  g_ShellManager.SetKeyColorMode(1);
  EXPECT_EQ(g_DMBController.m_keyColor, RGB(16, 0, 16));

  g_DMBController.m_nState = 0;
  g_AvinController.m_nState = 4;
  g_ShellManager.SetKeyColorMode(0);
  EXPECT_EQ(g_AviPlayCtl.GetKeyColor(), RGB(248, 0, 248));
  g_ShellManager.SetKeyColorMode(2);  // no renderer colour for other modes
  EXPECT_EQ(g_AviPlayCtl.GetKeyColor(), RGB(248, 0, 248));
  // An unsupported mode leaves the shell's own record of the colour alone too, not just the
  // renderer's.
  EXPECT_EQ(g_ShellManager.GetKeyColor(), RGB(248, 0, 248));
}

TEST_F(NeighboursTest, DisplayControlLibraryIsFreedForTheFactoryHandOff) {
  ASSERT_TRUE(g_AVOutController.LoadLibrary());
  g_ShellManager.UnloadDisplayControlLibrary();
  EXPECT_FALSE(g_AVOutController.IsLibraryLoaded());
  g_ShellManager.UnloadDisplayControlLibrary();  // twice is harmless
}

TEST_F(NeighboursTest, NandRecordRoundTripsThroughTheHandOffFiles) {
  // The text fills 16 of the 20 bytes and the rest are zero. The comparisons pass explicit lengths
  // so that those trailing zeros are checked as well.
  const char record[20] = "2026-03-07 09:05";
  ASSERT_TRUE(g_CDControlManager.WriteNandRecord(record, sizeof record));
  EXPECT_EQ(ReadHostFile("NandArea_WriteData.bin"), std::string(record, sizeof record));
  char back[20] = {};
  ASSERT_TRUE(g_CDControlManager.ReadNandRecord(back, sizeof back));
  EXPECT_EQ(std::string(back, sizeof back), std::string(record, sizeof record));
  EXPECT_EQ(CallsNamed("WriteNandArea").size(), 1u);
  EXPECT_EQ(CallsNamed("ReadNandArea"), std::vector<std::string>{"4"});

  // A short area leaves the caller's record as it was.
  const char shorter[6] = "12345";
  ASSERT_TRUE(g_CDControlManager.WriteNandRecord(shorter, sizeof shorter));
  char kept[20] = "untouched";
  EXPECT_FALSE(g_CDControlManager.ReadNandRecord(kept, sizeof kept));
  EXPECT_STREQ(kept, "untouched");
}

TEST_F(NeighboursTest, CopyBitmapRegionTakesThePixelsFromTheOffset) {
  HDC screen = GetDC(nullptr);
  HBITMAP source = CreateCompatibleBitmap(screen, 8, 8);
  HDC dc = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(dc, source);
  // Red carries the column and green the row, at most 210 each, so a copied pixel names the place
  // it came from.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) SetPixel(dc, x, y, RGB(x * 30, y * 30, 7));
  // A bitmap can be selected into only one device context at a time, so the source is released
  // before the copy needs it.
  SelectObject(dc, old);

  HBITMAP copy = CopyBitmapRegion(source, screen, 3, 2, 4, 5);
  ASSERT_NE(copy, nullptr);
  BITMAP info{};
  ASSERT_TRUE(GetObjectW(copy, sizeof info, &info));
  EXPECT_EQ(info.bmWidth, 4);
  EXPECT_EQ(info.bmHeight, 5);
  old = SelectObject(dc, copy);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(90, 60, 7));
  // The last pixel of the 4 by 5 copy, (3, 4), lies at (3 + 3, 2 + 4) = (6, 6) in the source,
  // hence 180 for both.
  EXPECT_EQ(GetPixel(dc, 3, 4), RGB(180, 180, 7));
  SelectObject(dc, old);
  // A region of zero width yields no bitmap, so there is nothing to delete.
  EXPECT_EQ(CopyBitmapRegion(source, screen, 0, 0, 0, 5), nullptr);

  DeleteObject(copy);
  DeleteObject(source);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
}

}  // namespace
