// The hidden service entries of the settings and the unit setting that holds their codes.
#include <algorithm>
#include <string>
#include <vector>

#include "kernel/process.h"
#include "menu_settings_fixture.h"

namespace {

using menusettings::MenuSettingsTest;

class ServiceAccessTest : public MenuSettingsTest {
 protected:
  void SetUp() override {
    MenuSettingsTest::SetUp();
  }
  // Releases in the zones of the band (0 left, 1 middle, 2 right); -1 above it.
  void Releases(std::initializer_list<int> zones) {
    for (int z : zones) {
      if (z < 0) Tap(400, 300);
      else Tap(130 + 266 * z, 450);
    }
  }
  UINT StampStep() const { return g_SettingController.m_nStampSequenceStep; }
};

TEST_F(ServiceAccessTest, TheSettingKeepsDefaultsForMissingOrUnusableKeys) {
  EXPECT_FALSE(g_ServiceAccess.Load());
  EXPECT_EQ(::WideToUtf8(g_ServiceAccess.FactoryMarkerPath().GetString()), "\\SDMMC DISK\\kavo.mirt");
  EXPECT_EQ(::WideToUtf8(g_ServiceAccess.FactorySuppressMarkerPath().GetString()), "\\SDMMC DISK\\WimbelDoroQuaste.prul");
  WriteHostFile("ResidentFlash/System/ServiceAccess.txt",
                "# the unit's own codes\n"
                "factory_marker = open.me\n"
                "factory_suppress_marker=..\\..\\DataStorage\\x\n"
                "factory_sequence=2,1,0,2,1,0\n"
                "stamp_sequence=1,1,3,1\n"
                "unknown=1\n"
                "factory_marker_overlong=" + std::string(400, 'a') + "\n");
  EXPECT_TRUE(g_ServiceAccess.Load());
  EXPECT_EQ(::WideToUtf8(g_ServiceAccess.FactoryMarkerPath().GetString()), "\\SDMMC DISK\\open.me");
  EXPECT_EQ(::WideToUtf8(g_ServiceAccess.FactorySuppressMarkerPath().GetString()), "\\SDMMC DISK\\WimbelDoroQuaste.prul");
  EXPECT_EQ(std::vector<BYTE>(g_ServiceAccess.factorySequence, g_ServiceAccess.factorySequence + 6),
            (std::vector<BYTE>{2, 1, 0, 2, 1, 0}));
  EXPECT_EQ(std::vector<BYTE>(g_ServiceAccess.stampSequence, g_ServiceAccess.stampSequence + 4),
            (std::vector<BYTE>{2, 2, 0, 0}));  // a zone 3 does not exist
}

TEST_F(ServiceAccessTest, TheTitleTouchActsOnlyWithTheMarker) {
  ShowSettings(0);
  Tap(200, 20);
  EXPECT_EQ(m_destroyPosts, 0);
  WriteHostFile("SDMMC DISK/kavo.mirt", "");
  WriteHostFile("SDMMC DISK/WimbelDoroQuaste.prul", "");
  Tap(200, 395);  // not the title
  EXPECT_EQ(m_destroyPosts, 0);
  WhileClockRuns([&] { Tap(200, 20); });  // T-DMB's de-initialisation waits
  EXPECT_EQ(m_destroyPosts, 1);

  // A unit whose setting names another marker ignores the shipped one.
  WriteHostFile("ResidentFlash/System/ServiceAccess.txt", "factory_marker=open.me\n");
  g_ServiceAccess.Load();
  WhileClockRuns([&] { Tap(200, 20); });  // T-DMB's de-initialisation waits
  EXPECT_EQ(m_destroyPosts, 1);
  WriteHostFile("SDMMC DISK/open.me", "");
  WhileClockRuns([&] { Tap(200, 20); });
  EXPECT_EQ(m_destroyPosts, 2);
}

TEST_F(ServiceAccessTest, PageThreeSequencesFollowEveryRelease) {
  ShowSettings(3);
  Releases({2, 2, 0});
  EXPECT_EQ(StampStep(), 3u);
  Releases({0});  // the date stamp: the count starts again
  EXPECT_EQ(StampStep(), 0u);
  Releases({2, 2, 1});  // a wrong zone that does not begin the sequence
  EXPECT_EQ(StampStep(), 0u);
  Releases({2, 2, 2});  // a wrong zone that begins it
  EXPECT_EQ(StampStep(), 1u);
  Releases({2, -1});  // outside the band
  EXPECT_EQ(StampStep(), 0u);
  EXPECT_EQ(g_SettingController.m_nFactorySequenceStep, 0u);
  EXPECT_EQ(m_destroyPosts, 0);
  Releases({0, 2, 0, 2, 1});
  EXPECT_EQ(g_SettingController.m_nFactorySequenceStep, 5u);
  Releases({1});  // the factory hand-over
  EXPECT_EQ(m_destroyPosts, 1);

  // Other pages count nothing.
  Releases({2, 2});
  ShowSettings(4);
  Releases({0, 0});
  EXPECT_EQ(StampStep(), 2u);

  // The sequences the setting names.
  WriteHostFile("ResidentFlash/System/ServiceAccess.txt", "stamp_sequence=1,0,1,0\nfactory_sequence=1,1,1,1,1,2\n");
  g_ServiceAccess.Load();
  ShowSettings(3);
  Releases({-1, 1, 0, 1});
  EXPECT_EQ(StampStep(), 3u);
  Releases({0});
  EXPECT_EQ(StampStep(), 0u);
  Releases({1, 1, 1, 1, 1, 2});
  EXPECT_EQ(m_destroyPosts, 2);
}

}  // namespace
