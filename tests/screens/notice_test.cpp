// The notice over the settings: opened by its button, closed by the first touch on it.
#include "menu_settings_fixture.h"

namespace {

using menusettings::Scenario;
using menusettings::MenuSettingsTest;

class NoticeTest : public MenuSettingsTest {};

TEST_F(NoticeTest, TheFirstTouchOnItClosesItAndGivesTheSettingsTheirInputBack) {
  ShowSettings(0);
  TapButton(g_SettingWnd, 24);
  ASSERT_TRUE(::IsWindowVisible(g_NoticeWnd.m_hWnd));
  RECT r;
  ::GetWindowRect(g_NoticeWnd.m_hWnd, &r);
  EXPECT_EQ(r.left, 70);
  EXPECT_EQ(r.top, 109);
  EXPECT_EQ(r.right - r.left, 660);
  EXPECT_EQ(r.bottom - r.top, 263);

  // Outside it, on the settings: nothing.
  TapButton(g_SettingWnd, 5);   // home
  TapButton(g_SettingWnd, 10);  // back
  EXPECT_TRUE(TakeScenarios().empty());
  EXPECT_TRUE(::IsWindowVisible(g_NoticeWnd.m_hWnd));

  // A touch-down on it closes it at once.
  Down(400, 240);
  EXPECT_FALSE(::IsWindowVisible(g_NoticeWnd.m_hWnd));
  Up(400, 240);
  EXPECT_TRUE(TakeScenarios().empty());  // the release did not reach the settings' buttons
  TapButton(g_SettingWnd, 5);
  EXPECT_EQ(TakeScenarios(), (std::vector<Scenario>{{SCENARIO_MAINMENU, 0}}));
}

TEST_F(NoticeTest, ItsTimerClosesItAsATouchDoes) {
  ShowSettings(0);
  TapButton(g_SettingWnd, 24);
  g_NoticeView.OnTimer(5203);
  EXPECT_TRUE(::IsWindowVisible(g_NoticeWnd.m_hWnd));
  g_NoticeView.OnTimer(5204);
  EXPECT_FALSE(::IsWindowVisible(g_NoticeWnd.m_hWnd));
  TapButton(g_SettingWnd, 5);
  EXPECT_EQ(TakeScenarios(), (std::vector<Scenario>{{SCENARIO_MAINMENU, 0}}));
}

}  // namespace
