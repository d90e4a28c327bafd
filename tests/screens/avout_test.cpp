// The AV-out popup against the board's Tallow stand-in.
#include <gtest/gtest.h>

#include <cstring>

#include "screens/avout.h"
#include "screens/settings.h"
#include "screens_fixture.h"

namespace {

using Strings = std::vector<std::string>;

// Drives the AV-out controller through Init and button messages, then checks what each step leaves
// behind: the 16-byte settings file, the popup's label texts and the Tallow calls in the board's
// log. Init is called by each test rather than by SetUp, so that a test can first place a stored
// record or mark an export absent. Release then feeds in a button, Stored reads the file back and
// Label reads a value off the popup. The controller, its config and the window are globals shared
// by the tests.
class AvOutTest : public screenstest::ScreenUnitTest {
 protected:
  void SetUp() override {
    ScreenUnitTest::SetUp();
    // The globals outlive a test, so fresh objects replace them. Values or bindings left by the
    // last test would otherwise change what Init does.
    g_AVOutConfig = AVOutConfig();
    g_AVOutController = AVOutController();
    Own(g_AVOutWnd);
  }
  void TearDown() override {
    // The library goes while the base fixture is still up.
    g_AVOutController.UnloadLibrary();
    ScreenUnitTest::TearDown();
  }
  AVOutConfig Stored() {
    AVOutConfig c;
    std::string bytes = ReadHostFile("DataStorage/AVOutConfig.cfg");
    EXPECT_EQ(bytes.size(), 16u);
    // EXPECT only records a wrong size and carries on, so this guard keeps memcpy from reading
    // past a short string. The caller then gets a default config.
    if (bytes.size() == 16) std::memcpy(&c, bytes.data(), 16);
    return c;
  }
  CString Label(UINT i) {
    CString s;
    g_AVOutWnd.m_labels[i].GetText(s);
    return s;
  }
  // Calls the handler directly, with the button number as the first parameter. No touch or hit
  // test is involved, so the popup need not be visible.
  void Release(UINT button) { g_AVOutController.OnMessage(9754, button, 0); }
};

TEST_F(AvOutTest, FirstStartWritesTheDefaultsAndSendsThemInOrder) {
  g_AVOutController.Init(m_main);
  AVOutConfig c = Stored();
  EXPECT_EQ(c.m_nVerticalOffset, 1);
  EXPECT_EQ(c.m_nHorizontalOffset, 0);
  EXPECT_EQ(c.m_nBrightness, 5);
  EXPECT_EQ(c.m_nContrast, 5);
  EXPECT_EQ(Label(0), CString(u"5"));
  EXPECT_EQ(Label(1), CString(u"5"));
  EXPECT_EQ(BoardCalls("Tallow:"),
            (Strings{"Tallow:InitializeDisp()", "Tallow:SetDispInformaion(3)", "Tallow:SetTVoutVOFFST(1)",
                   "Tallow:SetTVoutHOFFST(0)", "Tallow:SetTVoutBright(5)", "Tallow:SetTVoutColorContrast(5)"}));
}

TEST_F(AvOutTest, StoredValuesAreAppliedAtStart) {
  // The order in the file is vertical, horizontal, brightness, contrast, so -3 must come out as
  // VOFFST and 9 as the first label.
  const int32_t stored[4] = {-3, 7, 9, 2};
  WriteHostFile("DataStorage/AVOutConfig.cfg", std::string(reinterpret_cast<const char*>(stored), 16));
  g_AVOutController.Init(m_main);
  EXPECT_EQ(Label(0), CString(u"9"));
  EXPECT_EQ(Label(1), CString(u"2"));
  EXPECT_EQ(BoardCalls("Tallow:SetTV"), (Strings{"Tallow:SetTVoutVOFFST(-3)", "Tallow:SetTVoutHOFFST(7)",
                                               "Tallow:SetTVoutBright(9)", "Tallow:SetTVoutColorContrast(2)"}));
}

TEST_F(AvOutTest, OutOfRangeRecordIsReplacedByTheDefaults) {
  // 11 is one above the brightness limit of 10. The vertical 0 is checked too: it comes back as 1,
  // so the whole record is dropped and not just the bad field.
  const int32_t stored[4] = {0, 0, 11, 5};
  WriteHostFile("DataStorage/AVOutConfig.cfg", std::string(reinterpret_cast<const char*>(stored), 16));
  g_AVOutController.Init(m_main);
  EXPECT_EQ(Stored().m_nBrightness, 5);
  EXPECT_EQ(Stored().m_nVerticalOffset, 1);
}

TEST_F(AvOutTest, ButtonsAdjustSaveAndSend) {
  g_AVOutController.Init(m_main);
  // The rows run in order on one controller, and each starts from the values the row before left.
  // Button 2 takes vertical from 1 to 0 and button 3 brings it back to 1, so reordering rows
  // breaks the numbers.
  struct Row {
    UINT button;
    int vertical, horizontal, brightness, contrast;
    const char* sent;  // the last Tallow call
  } rows[] = {
      {2, 0, 0, 5, 5, "Tallow:SetTVoutScreenUp()"},      // the stand-in reports 1 - 1
      {3, 1, 0, 5, 5, "Tallow:SetTVoutScreenDown()"},
      {4, 1, -1, 5, 5, "Tallow:SetTVoutScreenLeft()"},
      {5, 1, 0, 5, 5, "Tallow:SetTVoutScreenRight()"},
      {6, 1, 0, 6, 5, "Tallow:SetTVoutBright(6)"},
      {7, 1, 0, 5, 5, "Tallow:SetTVoutBright(5)"},
      {8, 1, 0, 5, 6, "Tallow:SetTVoutColorContrast(6)"},
      {9, 1, 0, 5, 5, "Tallow:SetTVoutColorContrast(5)"},
  };
  for (const Row& r : rows) {
    platform::board::ClearCallLog();
    Release(r.button);
    AVOutConfig c = Stored();
    EXPECT_EQ(c.m_nVerticalOffset, r.vertical) << r.button;
    EXPECT_EQ(c.m_nHorizontalOffset, r.horizontal) << r.button;
    EXPECT_EQ(c.m_nBrightness, r.brightness) << r.button;
    EXPECT_EQ(c.m_nContrast, r.contrast) << r.button;
    Strings calls = BoardCalls("Tallow:");
    // Stops here on an empty list, since back() on it would be undefined.
    ASSERT_FALSE(calls.empty()) << r.button;
    EXPECT_EQ(calls.back(), r.sent);
  }
}

TEST_F(AvOutTest, BrightnessAtItsLimitIsStillSavedAndSent) {
  g_AVOutController.Init(m_main);
  // Five steps from the default 5 reach 10.
  for (int i = 0; i < 5; ++i) Release(6);
  EXPECT_EQ(Stored().m_nBrightness, 10);
  DeleteFileW(u"\\DataStorage\\AVOutConfig.cfg");
  platform::board::ClearCallLog();
  Release(6);
  EXPECT_EQ(Stored().m_nBrightness, 10);  // written again
  EXPECT_EQ(BoardCalls("Tallow:"), Strings{"Tallow:SetTVoutBright(10)"});
  EXPECT_EQ(Label(0), CString(u"10"));
  // Contrast gets from 5 to 0 in five steps. The other seven show that it stays there.
  for (int i = 0; i < 12; ++i) Release(9);
  EXPECT_EQ(Stored().m_nContrast, 0);
}

TEST_F(AvOutTest, ResetSendsTheDefaultsAndOkClosesWithoutSaving) {
  g_AVOutController.Init(m_main);
  Release(6);
  // Vertical is now 0 and brightness 6, so the reset has something to undo in both.
  Release(2);
  platform::board::ClearCallLog();
  Release(0);
  AVOutConfig c = Stored();
  EXPECT_EQ(c.m_nBrightness, 5);
  EXPECT_EQ(c.m_nVerticalOffset, 1);
  EXPECT_EQ(BoardCalls("Tallow:"), (Strings{"Tallow:SetTVoutVOFFST(1)", "Tallow:SetTVoutHOFFST(0)",
                                          "Tallow:SetTVoutBright(5)", "Tallow:SetTVoutColorContrast(5)"}));
  ShowWindow(g_AVOutWnd.m_hWnd, SW_SHOW);
  g_SettingWnd.SetInputDisabled(1);
  // With the file gone, any save by the OK button would bring it back.
  DeleteFileW(u"\\DataStorage\\AVOutConfig.cfg");
  Release(1);
  EXPECT_FALSE(IsWindowVisible(g_AVOutWnd.m_hWnd));
  EXPECT_FALSE(HostExists("DataStorage/AVOutConfig.cfg"));
  Release(10);  // no such button
  EXPECT_FALSE(HostExists("DataStorage/AVOutConfig.cfg"));
}

TEST_F(AvOutTest, MissingExportBindsNothingYetThePopupStoresAndSaves) {
  // Must come before Init, which binds the exports.
  WriteHostFile("../platform/libraries/absent.txt", "Tallow.dll:SetTVoutBright\n");
  g_AVOutController.Init(m_main);
  EXPECT_FALSE(g_AVOutController.IsLibraryLoaded());
  // Only SetTVoutBright is absent, yet this pointer is null as well: the exports are bound all
  // together or not at all.
  EXPECT_EQ(g_AVOutController.m_pInitializeDisp, nullptr);
  Release(6);
  Release(2);
  Release(0);
  // The reset before this put contrast at 5, so the stored value and the label must both show 6.
  Release(8);
  EXPECT_TRUE(BoardCalls("Tallow:").empty());
  EXPECT_EQ(Stored().m_nContrast, 6);
  EXPECT_EQ(Label(1), CString(u"6"));
}

}  // namespace
