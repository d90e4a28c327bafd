// The main menu in its three themes, every settings page and the notice, in
// the default skin; with HU_SHOTS_DIR set each screen is written there as PNG.
#include <cstdlib>
#include <set>
#include <string>

#include "gdi/screen.h"
#include "menu_settings_fixture.h"
#include "screen_check.h"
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
  // The composed screen, written when shots are asked for. No screen shows the key colour.
  hutest::Picture Shot(const std::string& name) {
    Pump();
    auto screen = platform::gdi::ComposeScreen(platform::user::ScreenLayers());
    if (const char* dir = std::getenv("HU_SHOTS_DIR")) EXPECT_TRUE(platform::gdi::WritePng(*screen, std::string(dir) + "/" + name));
    hutest::Picture p{screen->width, screen->height, screen->pixels};
    EXPECT_EQ(hutest::KeyColourPixels(p), "") << name;
    return p;
  }
  static uint32_t Pixel(COLORREF c) { return platform::gdi::PixelFromColor(c); }
  COLORREF ScreenPixel(int x, int y) {
    auto screen = platform::gdi::ComposeScreen(platform::user::ScreenLayers());
    return platform::gdi::ColorFromPixel(screen->pixels[size_t(y) * 800 + size_t(x)] & 0xFFFFFF);
  }
};

TEST_F(ScreensShotsTest, MainMenuInEachThemeAtTwoTimes) {
  for (UINT theme = 1; theme <= 3; ++theme) {
    if (theme != 1) UseTheme(theme);  // the set-up started the unit in theme 1
    for (auto [hour, minute] : {std::pair{10, 8}, std::pair{13, 5}}) {
      SetClock(2026, 3, 7, hour, minute);
      ShowMainMenu();
      std::string name = "mainmenu-theme" + std::to_string(theme) + "-" + (hour == 10 ? "1008" : "1305") + ".png";
      hutest::Picture p = Shot(name);
      // The date and the time, each whole in its place.
      EXPECT_EQ(hutest::TextWhole(p, hutest::Box(599, 11, 133, 22), 0xD2D2D2), "") << name;
      EXPECT_EQ(hutest::TextWhole(p, hutest::Box(733, 11, 43, 22), Pixel(g_MainMenuWnd.m_labels[1].GetFontSpec()->m_colour)), "")
          << name;
      // The button columns' corners show no test pattern of a video layer that is off.
      for (POINT c : {POINT{168, 147}, POINT{169, 146}, POINT{168, 232}, POINT{631, 232}, POINT{630, 233}})
        EXPECT_TRUE(p.At(c.x, c.y) != 0xFFFF00u && p.At(c.x, c.y) != 0x0000FFu) << name << " " << c.x << "," << c.y;
      // The clock face lies on the menu's own ground: the buttons beside it end before it, with
      // the ground between, and the title band runs on unbroken past the brand and over the face.
      for (int y : {102, 360}) {
        EXPECT_EQ(p.At(214, y), p.At(217, y)) << name << " left of the face, row " << y;
        EXPECT_EQ(p.At(585, y), p.At(582, y)) << name << " right of the face, row " << y;
      }
      for (int y : {4, 40, 52})
        for (int x : {205, 300, 500})
          EXPECT_EQ(p.At(x, y), p.At(590, y)) << name << " title band at " << x << "," << y;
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
  hutest::Picture last;
  for (const auto& p : pages) {
    g_GeneralConfigData.SetAutoBrightness(p.autoOn);
    ShowSettings(p.page);
    hutest::Picture shot = Shot(p.name);
    // The title bar's time whole, and each page's own content below it.
    EXPECT_EQ(hutest::TextWhole(shot, hutest::Box(685, 14, 43, 22), Pixel(g_SettingWnd.m_labels[9].GetFontSpec()->m_colour)), "")
        << p.name;
    if (!last.Empty()) EXPECT_GT(hutest::Differing(shot, last, hutest::Box(0, 60, 800, 340)), 500) << p.name;
    last = shot;
  }
  ShowSettings(0);
  Advance(1000);
  hutest::Picture page = Shot("settings-screen-again.png");
  TapButton(g_SettingWnd, 24);
  EXPECT_GT(hutest::Differing(Shot("settings-notice.png"), page, hutest::Box(0, 60, 800, 420)), 2000) << "the notice over the page";
}

}  // namespace
