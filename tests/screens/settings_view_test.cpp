// The settings window's drawing: volume texts and icon, the dimmed rows, the
// empty indexes, page 3 and its percentage bar.
#include <string>

#include "kernel/files.h"
#include "menu_settings_fixture.h"
#include "shell/storage.h"

namespace {

using menusettings::MenuSettingsTest;

// Shows pages of the settings window and checks the result as label texts, an image's frame index
// and pixels of an 800 by 480 memory surface. The settings live in global records, so a test sets
// them first and then calls ShowSettings to bring the page up with them. The pixel tests paint one
// page in two states and compare the surfaces, so they need no fixed colours from the skin.
class SettingsViewTest : public MenuSettingsTest {
 protected:
  void SetUp() override {
    MenuSettingsTest::SetUp();
    ASSERT_EQ(hutest::InstallDefaultSkin(Root()), "");
    g_Skin.LoadImages(1);
  }
  std::string Label(UINT i) {
    CString t;
    g_SettingWnd.m_labels[i].GetText(t);
    return ::WideToUtf8(t.GetString());
  }
  // The window's whole paint into a surface of its own.
  struct Surface {
    CUL2DMemDC dc;
  };
  void Render(CUL2DMemDC& surface) {
    HDC screen = GetDC(g_SettingWnd.m_hWnd);
    surface.Create(*CDC::FromHandle(screen), 800, 480);
    // The screen's DC is only the model for Create, so it is given back before the window draws.
    ReleaseDC(g_SettingWnd.m_hWnd, screen);
    g_SettingWnd.DrawAll(surface);
  }
};

TEST_F(SettingsViewTest, VolumeTextsAndSoundIcon) {
  // The first row is muted at volume 6 and still expects "0" and frame 0: mute outranks the stored
  // volume.
  const struct {
    UINT volume;
    BYTE mute;
    const char* text;
    int frame;
  } cases[] = {{6, 1, "0", 0}, {0, 0, "0", 0}, {5, 0, "5", 1}, {10, 0, "10", 1}};
  for (const auto& c : cases) {
    g_GeneralConfigData.SetVolume(c.volume);
    g_GeneralConfigData.SetMute(c.mute);
    ShowSettings(2);
    EXPECT_EQ(Label(5), c.text);
    EXPECT_EQ(Label(10), c.text);
    EXPECT_EQ(g_SettingWnd.m_images[4].m_frameIndex, c.frame) << c.volume << " " << int(c.mute);
  }
}

TEST_F(SettingsViewTest, TheDimmedRowsFollowTheSwitchAtAFadeOf100) {
  g_GeneralConfigData.SetAutoBrightness(0);
  ShowSettings(1);
  CUL2DMemDC manual;
  Render(manual);
  g_GeneralConfigData.SetAutoBrightness(1);
  ShowSettings(1);
  CUL2DMemDC automatic;
  Render(automatic);
  auto faded = [](COLORREF c) {
    // Each channel is scaled by 100/256 and cut down: 200 becomes 20000 >> 8 = 78.
    return RGB((GetRValue(c) * 100) >> 8, (GetGValue(c) * 100) >> 8, (GetBValue(c) * 100) >> 8);
  };
  int checked = 0, lit = 0;
  // Day and night rows: dimmed with manual brightness, plain with automatic.
  for (int y = 228; y < 383; y += 3)
    for (int x = 82; x < 787; x += 5) {
      COLORREF plain = automatic.GetPixel(x, y);
      ASSERT_EQ(manual.GetPixel(x, y), faded(plain)) << x << "," << y;
      ++checked;
      // Black equals its own fade and would match in either state. Of the 52 * 141 = 7332 points
      // sampled, more than 1833 must change when faded.
      if (plain != faded(plain)) ++lit;
    }
  // The manual row: the other way round.
  for (int y = 124; y < 173; y += 3)
    for (int x = 82; x < 787; x += 5) ASSERT_EQ(automatic.GetPixel(x, y), faded(manual.GetPixel(x, y))) << x << "," << y;
  EXPECT_GT(lit, checked / 4);  // the rows are not black
}

TEST_F(SettingsViewTest, EmptyIndexesAndPageThreeHaveNothingToTouch) {
  ShowSettings(2);
  EXPECT_TRUE(g_SettingWnd.m_buttons[43].IsVisible());
  EXPECT_EQ(g_SettingWnd.m_buttons[43].m_touchW, 0);
  Tap(0, 0);
  // The button has no touch width, so its command is also given directly: even then no scenario
  // may start and no record may be written.
  g_SettingController.OnCommand(43);
  g_SettingController.OnCommand(44);
  EXPECT_TRUE(TakeScenarios().empty());
  EXPECT_FALSE(HostExists("DataStorage/GeneralConfigData.cfg"));

  ShowSettings(3);
  EXPECT_FALSE(g_SettingWnd.m_buttons[11].IsVisible());
  EXPECT_TRUE(g_SettingWnd.m_buttons[49].IsVisible() && g_SettingWnd.m_buttons[50].IsVisible());
  TapButton(g_SettingWnd, 50);
  EXPECT_EQ(TakeScenarios(), (std::vector<menusettings::Scenario>{{SCENARIO_POPUP, 1}}));
}

TEST_F(SettingsViewTest, UsedPercentageWithAndWithoutACard) {
  ShowSettings(3);
  EXPECT_EQ(Label(7), "0%");
  CUL2DMemDC empty;
  Render(empty);

  WriteHostFile("SDMMC DISK/.keep", "");
  // With 6000000000 of 8000000000 bytes free, 2000000000 are used, which is 25%.
  platform::SetSimulatedDiskSpace(u"SDMMC DISK", 8000000000ull, 6000000000ull);
  g_StorageStatus.SetSDCardPresent(1);
  g_StorageStatus.SetSDUsedPercent(GetSDCardUsedPercent());
  ShowSettings(3);
  EXPECT_EQ(Label(7), "25%");
  CUL2DMemDC quarter;
  Render(quarter);
  // 25% of 346 is 86.5, rounded up: columns 392..478 change, 479 on do not.
  int changed = -1;
  // Ends with the rightmost column that differs, or -1 if none does. The bar's full width ends at
  // 392 + 346 = 738, so the scan covers all of it.
  for (int x = 392; x < 740; ++x)
    if (quarter.GetPixel(x, 220) != empty.GetPixel(x, 220)) changed = x;
  EXPECT_EQ(changed, 392 + 87 - 1);
  EXPECT_NE(quarter.GetPixel(392, 220), empty.GetPixel(392, 220));
}

}  // namespace
