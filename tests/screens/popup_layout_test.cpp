// The popup window's kinds and layouts, drawn with a skin of plain colours.
#include <gtest/gtest.h>

#include <set>

#include "framework_fixture.h"
#include "screens/popups.h"
#include "screens_fixture.h"
#include "shell/scenario.h"

namespace {

// Checks what each popup kind puts on the window, by asking the buttons and pictures for their
// visibility and by reading a pixel of the drawn background. The skin's two backgrounds get plain,
// different colours, so one pixel tells which was drawn.
class PopupLayoutTest : public screenstest::ScreenUnitTest {
 protected:
  void SetUp() override {
    ScreenUnitTest::SetUp();
    g_PopupView = PopupView();
    g_PopupController = PopupController();
    auto skin = [this](const char* path, COLORREF c, int w, int h) {
      WriteHostFile(std::string("ResidentFlash/System/Images/") + path, hutest::SolidBmp(w, h, c));
    };
    skin("Common/POPUP_BG.bmp", RGB(10, 20, 30), 800, 480);
    skin("Common/bg_pip_popup.bmp", RGB(200, 100, 50), 800, 480);
    // The skin is global and may hold images loaded earlier, so they are freed and loaded again
    // from the files just written.
    g_Skin.FreeImages();
    g_Skin.LoadImages(1);
    g_PopupView.Init(m_main);
    Own(g_PopupWnd);
  }
  // Showing a popup can start its auto-close on the main window, so the timers are stopped while
  // the base fixture is still up.
  void TearDown() override {
    KillTimers();
    g_Skin.FreeImages();
    ScreenUnitTest::TearDown();
  }
  static void KillTimers() {
    for (UINT t = 5086; t <= 5099; ++t) KillTimer(UL2DGetMainWindow(), t);
  }
  static std::set<int> VisibleButtons() {
    std::set<int> out;
    for (int i = 0; i < 29; ++i)
      if (g_PopupWnd.m_buttons[i].IsVisible()) out.insert(i);
    return out;
  }
  static std::set<int> VisiblePictures() {
    std::set<int> out;
    for (int i = 0; i < 14; ++i)
      if (g_PopupWnd.m_images[i].IsVisible()) out.insert(i);
    return out;
  }
  // The colour the window's background draws at a corner.
  static COLORREF Background() {
    CUL2DMemDC surface;
    CClientDC ref(&g_PopupWnd);
    surface.Create(ref, 800, 480);
    g_PopupWnd.DrawAll(surface);
    return surface.GetPixel(2, 2);
  }
};

// Goes through the kinds in one window without a reset between them, so each layout must also hide
// what the one before had shown. Only kinds 15 and 16 expect the half-screen background.
TEST_F(PopupLayoutTest, EachKindShowsItsButtonsPictureBackgroundAndReturnMode) {
  g_PopupWnd.m_buttons[23].SetVisible(0);
  struct Row {
    UINT kind;
    std::set<int> buttons;
    std::set<int> pictures;
    bool half;
    UINT returnMode;  // 0: unchanged (left at 7)
  } rows[] = {
      {0, {0}, {0}, false, 1},         {1, {1, 2}, {3}, false, 2},   {2, {4, 5}, {3}, false, 2},
      {3, {4, 5}, {3}, false, 1},      {5, {6}, {4}, false, 0},      {6, {7}, {5}, false, 0},
      {7, {8}, {6}, false, 0},         {8, {9}, {6}, false, 0},      {9, {10}, {6}, false, 0},
      {10, {11}, {6}, false, 0},       {11, {12}, {7}, false, 0},    {12, {13}, {5}, false, 0},
      {13, {14, 16}, {8}, false, 0},   {14, {15, 17}, {8}, false, 0}, {15, {18, 20}, {9}, true, 0},
      {16, {19, 21}, {9}, true, 0},    {17, {22}, {8}, false, 0},    {18, {23}, {8}, false, 0},
      {19, {24}, {10}, false, 0},      {20, {25}, {11}, false, 0},   {21, {26}, {12}, false, 0},
      {22, {27, 28}, {13}, false, 2},
  };
  for (const Row& r : rows) {
    // No layout sets 7, so a 7 found afterwards means that the kind left the return mode alone.
    g_PopupView.m_nReturnMode = 7;
    g_PopupController.ShowLayout(r.kind);
    EXPECT_EQ(g_PopupView.m_nKind, r.kind);
    EXPECT_EQ(VisibleButtons(), r.buttons) << r.kind;
    EXPECT_EQ(VisiblePictures(), r.pictures) << r.kind;
    EXPECT_EQ(Background(), r.half ? RGB(200, 100, 50) : RGB(10, 20, 30)) << r.kind;
    EXPECT_EQ(g_PopupView.m_nReturnMode, r.returnMode ? r.returnMode : 7u) << r.kind;
  }
  KillTimers();
}

// Kind 13 is shown first to give the window known contents. Kinds 4, 23 and 99 must then store
// their number and leave buttons 14 and 16 as they are, without hiding anything.
TEST_F(PopupLayoutTest, KindsWithoutALayoutOnlyStoreTheKind) {
  g_PopupController.ShowLayout(13);
  for (UINT kind : {4u, 23u, 99u}) {
    g_PopupController.ShowLayout(kind);
    EXPECT_EQ(g_PopupView.m_nKind, kind);
    EXPECT_EQ(VisibleButtons(), (std::set<int>{14, 16}));
  }
  KillTimers();
}

TEST_F(PopupLayoutTest, ResultLayoutsKeepTheKindAndMovedPicturesStayMoved) {
  g_PopupController.ShowLayout(POPUP_UPGRADE_CONFIRM);
  // Called on the view directly, as a result that follows the confirm popup: buttons and picture
  // change while the stored kind stays.
  g_PopupView.ShowCannotUpgradeLayout();
  EXPECT_EQ(g_PopupView.m_nKind, UINT(POPUP_UPGRADE_CONFIRM));
  EXPECT_EQ(VisibleButtons(), (std::set<int>{6, 13}));
  EXPECT_EQ(VisiblePictures(), std::set<int>{4});
  g_PopupController.ShowLayout(POPUP_UPGRADE_NO_SDCARD);  // picture 4 again
  EXPECT_EQ(g_PopupWnd.m_images[4].GetX(), 170);
  EXPECT_EQ(g_PopupWnd.m_images[4].GetY(), 203);
  g_PopupView.ShowResetDoneLayout();
  EXPECT_EQ(VisibleButtons(), std::set<int>{3});
  EXPECT_EQ(VisiblePictures(), std::set<int>{2});
  EXPECT_EQ(g_PopupWnd.m_images[2].GetX(), 170);
  EXPECT_EQ(g_PopupWnd.m_images[2].GetY(), 200);
  // Two kinds share picture 5 at different heights, so each show has to place it: 175 for the
  // started upgrade, then 200 for the locked card.
  g_PopupController.ShowLayout(POPUP_UPGRADE_STARTED);
  EXPECT_EQ(g_PopupWnd.m_images[5].GetY(), 175);
  g_PopupController.ShowLayout(POPUP_SDCARD_LOCKED);
  EXPECT_EQ(g_PopupWnd.m_images[5].GetY(), 200);
}

// Buttons 6 and 13 are both visible here, yet a press and release at 390, 325 must post a single
// 9703, and for button 6. The order in which the window offers a touch to its buttons therefore
// matters.
TEST_F(PopupLayoutTest, OnTheCannotUpgradeLayoutButtonSixTakesTheTouch) {
  g_PopupController.ShowLayout(POPUP_UPGRADE_CONFIRM);
  g_PopupView.ShowCannotUpgradeLayout();
  // Empties the queue of earlier button messages, so the count of one below belongs to this touch.
  TakePosts(9703);
  SendMessageW(g_PopupWnd.m_hWnd, WM_LBUTTONDOWN, 0, MAKELPARAM(390, 325));
  SendMessageW(g_PopupWnd.m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(390, 325));
  std::vector<MSG> ups = TakePosts(9703);
  ASSERT_EQ(ups.size(), 1u);
  EXPECT_EQ(ups[0].wParam, 6u);
}

}  // namespace
