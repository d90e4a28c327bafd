// The main menu in its three themes, every settings page and the notice, in
// the default skin; with HU_SHOTS_DIR set each screen is written there as PNG.
#include <cstdlib>
#include <set>
#include <string>

#include "gdi/screen.h"
#include "menu_settings_fixture.h"
#include "user/screen.h"

namespace {

using menusettings::MenuSettingsTest;

class ScreensShotsTest : public MenuSettingsTest {
 protected:
  void SetUp() override {
    MenuSettingsTest::SetUp();
    ASSERT_EQ(hutest::InstallDefaultSkin(Root()), "");
    UseTheme(1);
  }
  // The theme as the unit starts with it: its skin loaded before the windows are built.
  void UseTheme(UINT theme) {
    DestroyWindows();
    g_MainThemeConfig.SetTheme(theme);
    g_Skin.FreeImages();
    g_Skin.LoadImages(int(theme));
    BuildWindows();
  }
  // The composed screen, written when shots are asked for; the number of distinct colours in it.
  size_t Shot(const std::string& name) {
    Pump();
    auto screen = platform::gdi::ComposeScreen(platform::user::ScreenLayers());
    if (const char* dir = std::getenv("HU_SHOTS_DIR")) EXPECT_TRUE(platform::gdi::WritePng(*screen, std::string(dir) + "/" + name));
    std::set<uint32_t> colours;
    for (size_t i = 0; i < 800 * 480; i += 7) colours.insert(screen->pixels[i] & 0xFFFFFF);
    return colours.size();
  }
  COLORREF ScreenPixel(int x, int y) {
    auto screen = platform::gdi::ComposeScreen(platform::user::ScreenLayers());
    return platform::gdi::ColorFromPixel(screen->pixels[size_t(y) * 800 + size_t(x)] & 0xFFFFFF);
  }
};

TEST_F(ScreensShotsTest, MainMenuInEachThemeAtTwoTimes) {
  for (UINT theme = 1; theme <= 3; ++theme) {
    UseTheme(theme);
    for (auto [hour, minute] : {std::pair{10, 8}, std::pair{13, 5}}) {
      SetClock(2026, 3, 7, hour, minute);
      ShowMainMenu();
      std::string name = "mainmenu-theme" + std::to_string(theme) + "-" + (hour == 10 ? "1008" : "1305") + ".png";
      EXPECT_GT(Shot(name), 20u) << name;
      // The centre cap of themes 2 and 3 is red; theme 1 has none.
      COLORREF centre = ScreenPixel(402, 237);
      EXPECT_EQ(GetRValue(centre) > 180 && GetGValue(centre) < 100, theme != 1) << theme;
    }
  }
}

TEST_F(ScreensShotsTest, EverySettingsPageAndTheNotice) {
  SetClock(2026, 3, 7, 13, 5);
  g_StorageStatus.SetSDCardPresent(1);
  g_StorageStatus.SetSDUsedPercent(42);
  WriteHostFile("ResidentFlash/System/INFO.txt", "1.2.0.3\n\nLT900 1.2.0.3\n");
  g_GeneralConfigData.SetAutoBrightness(0);
  const struct {
    UINT page;
    int autoOn;
    const char* name;
  } pages[] = {{0, 0, "settings-screen.png"},     {1, 0, "settings-brightness-manual.png"},
               {1, 1, "settings-brightness-auto.png"}, {2, 0, "settings-sound.png"},
               {3, 0, "settings-version.png"},    {4, 0, "settings-other.png"}};
  for (const auto& p : pages) {
    g_GeneralConfigData.SetAutoBrightness(p.autoOn);
    ShowSettings(p.page);
    EXPECT_GT(Shot(p.name), 20u) << p.name;
  }
  ShowSettings(0);
  Advance(1000);
  TapButton(g_SettingWnd, 24);
  EXPECT_GT(Shot("settings-notice.png"), 5u);
}

}  // namespace
