// Screens II in the default skin: every popup layout on one sheet, the AV-out
// popup over the settings, the date stamp, the adjust mode in each shape and a
// text popup on page 2 of 3. With HU_SHOTS_DIR set they are written there as PNG.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <vector>

#include "gdi/screen.h"
#include "screen_check.h"
#include "screens/avin.h"
#include "screens/avout.h"
#include "screens/popups.h"
#include "screens/settings.h"
#include "unit_fixture.h"
#include "user/screen.h"

namespace {

// The default skin's caption colour.
constexpr uint32_t kCaptionInk = 0xECF0F4;

// Each test builds its screen with Init, hands the window to Own, raises it with OnTop and takes
// the picture with Screen(). The pixel checks then run on that picture, and Write stores it only
// on request.
class PopupShotsTest : public screenstest::ScreenUnitTest {
 protected:
  void SetUp() override {
    ScreenUnitTest::SetUp();
    ASSERT_EQ(hutest::InstallDefaultSkin(Root()), "");
    // Images already loaded are dropped first, so that LoadImages reads the skin just installed
    // under the test's root.
    g_Skin.FreeImages();
    g_Skin.LoadImages(1);
  }
  void TearDown() override {
    g_Skin.FreeImages();
    ScreenUnitTest::TearDown();
  }
  // A null window takes the messages of every window on this thread. The loop ends when the queue
  // is empty and never waits.
  static void Pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  }
  // The composed screen; written when shots are asked for. The count of its distinct colours.
  std::vector<uint32_t> Screen() {
    Pump();
    // The screens paint into the frame's surface: the frame first, then them on it.
    UpdateWindow(m_main);
    // Windows paint in the order they were given to Own, so one owned later ends up over an
    // earlier one. Hidden windows are left out.
    for (CUL2DWindow* w : m_windows)
      if (w->m_hWnd && IsWindowVisible(w->m_hWnd)) {
        // UpdateWindow paints only when something is invalid, so the whole window is marked first;
        // otherwise a screen already painted would stay buried under the frame's new paint.
        InvalidateRect(w->m_hWnd, nullptr, TRUE);
        UpdateWindow(w->m_hWnd);
      }
    Pump();
    auto s = platform::gdi::ComposeScreen(platform::user::ScreenLayers());
    return s->pixels;
  }
  // The size is fixed, so px must hold 800 * 480 pixels, row by row; the small contact sheet must
  // not go through here.
  static hutest::Picture Pic(const std::vector<uint32_t>& px) { return hutest::Picture{800, 480, px}; }
  // What every shot must show: no pixel of the key colour.
  static void ExpectNoKey(const std::vector<uint32_t>& px, const std::string& what) {
    EXPECT_EQ(hutest::KeyColourPixels(Pic(px)), "") << what;
  }
  static RECT WindowRect(CUL2DWindow& w) {
    RECT r{};
    GetWindowRect(w.m_hWnd, &r);
    return r;
  }
  static void Write(const std::vector<uint32_t>& px, int w, int h, const char* name) {
    // Without the variable nothing is written and the test goes on; with it, a failed write fails
    // the test.
    if (const char* dir = std::getenv("HU_SHOTS_DIR"))
      EXPECT_TRUE(platform::gdi::WritePng(px.data(), w, h, std::string(dir) + "/" + name));
  }
  static void OnTop(CUL2DWindow& w) {
    // Place and size stay as Init left them. The show flag matters because Screen() skips windows
    // that are not visible.
    SetWindowPos(w.m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    InvalidateRect(w.m_hWnd, nullptr, TRUE);
    UpdateWindow(w.m_hWnd);
  }
};

TEST_F(PopupShotsTest, EveryPopupLayoutOnOneSheet) {
  // The views are globals, so a fresh one is assigned to drop whatever an earlier test left in it.
  g_PopupView = PopupView();
  g_PopupView.Init(m_main);
  Own(g_PopupWnd);
  OnTop(g_PopupWnd);
  std::vector<std::function<void()>> layouts;
  // Kind 4 is left out, so from index 4 on the index is one less than the kind. These 22 kinds and
  // the two layouts below make 24 cells.
  for (UINT kind : {0u, 1u, 2u, 3u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 15u, 16u, 17u, 18u, 19u, 20u, 21u, 22u})
    layouts.push_back([kind] { g_PopupController.ShowLayout(kind); });
  layouts.push_back([] { g_PopupView.ShowResetDoneLayout(); });
  layouts.push_back([] { g_PopupView.ShowCannotUpgradeLayout(); });
  const int cols = 6, cw = 200, ch = 120;
  // Rounds up to whole rows: 24 layouts in 6 columns give (24 + 5) / 6 = 4 rows, a sheet of 1200
  // by 480.
  const int rows = int(layouts.size() + cols - 1) / cols;
  std::vector<uint32_t> sheet(size_t(cols * cw) * rows * ch, 0x202020);
  for (size_t i = 0; i < layouts.size(); ++i) {
    layouts[i]();
    std::vector<uint32_t> px = Screen();
    ExpectNoKey(px, "layout " + std::to_string(i));
    // Each layout draws its picture and texts in the popup's window, not one flat colour.
    RECT popup = WindowRect(g_PopupWnd);
    // The comparison picture is filled with the popup's own top left pixel, so a popup painted in
    // a single colour would show no difference at all.
    std::vector<uint32_t> flat(800 * 480, px[size_t(popup.top) * 800 + size_t(popup.left)]);
    EXPECT_GT(hutest::Differing(Pic(px), Pic(flat), popup), 200) << i;
    // The wording and every shown button's caption stand whole inside their pictures.
    for (UINT b = 0; b < g_PopupWnd.GetButtonCount(); ++b) {
      const CUL2DButton& button = g_PopupWnd.m_buttons[b];
      if (!button.IsVisible()) continue;
      RECT r = hutest::Box(popup.left + button.m_x, popup.top + button.m_y, button.m_w, button.m_h);
      EXPECT_EQ(hutest::TextWhole(Pic(px), r, kCaptionInk), "") << "layout " << i << ", button " << b;
    }
    for (UINT m = 0; m < g_PopupWnd.GetImageCount(); ++m) {
      const CUL2DImage& picture = g_PopupWnd.m_images[m];
      if (!picture.IsVisible()) continue;
      RECT r = hutest::Box(popup.left + picture.m_x, popup.top + picture.m_y, picture.m_w, picture.m_h);
      EXPECT_EQ(hutest::TextWhole(Pic(px), r, kCaptionInk), "") << "layout " << i << ", picture " << m;
    }
    if (i == 21) Write(px, 800, 480, "theme-popup.png");  // kind 22: the theme change, YES and NO
    const int ox = int(i % cols) * cw, oy = int(i / cols) * ch;
    // Takes every fourth pixel of every fourth row, without blending, so 800 by 480 fits a cell of
    // 200 by 120. Layout 7 lands at ox 200, oy 120; the last sample is at 796, 476, still inside
    // the screen.
    for (int y = 0; y < ch; ++y)
      for (int x = 0; x < cw; ++x) sheet[size_t(oy + y) * cols * cw + ox + x] = px[size_t(y * 4) * 800 + x * 4];
  }
  // Clears any timers with these numbers that the layouts left on the main window, so that none
  // fires later.
  for (UINT t = 5086; t <= 5099; ++t) KillTimer(m_main, t);
  Write(sheet, cols * cw, rows * ch, "popup-layouts.png");
}

TEST_F(PopupShotsTest, AvOutOverTheSettingsAndTheDateStamp) {
  g_SettingView.Init(m_main);
  Own(g_SettingWnd);
  g_SettingView.ShowTab1();
  OnTop(g_SettingWnd);
  // Taken before the AV-out window exists, as the picture to compare with. The later check looks
  // only inside the AV-out rectangle.
  std::vector<uint32_t> settings = Screen();
  g_AVOutController = AVOutController();
  g_AVOutController.Init(m_main);
  Own(g_AVOutWnd);
  OnTop(g_AVOutWnd);
  std::vector<uint32_t> px = Screen();
  ExpectNoKey(px, "AV-out");
  EXPECT_GT(hutest::Differing(Pic(px), Pic(settings), WindowRect(g_AVOutWnd)), 2000) << "the AV-out screen over the page";
  Write(px, 800, 480, "avout-over-settings.png");
  g_AVOutController.UnloadLibrary();

  g_FBTView = FBTView();
  g_FBTView.Init(m_main);
  Own(g_FBTWnd);
  g_FBTView.WriteRecord();
  px = Screen();
  ExpectNoKey(px, "date stamp");
  RECT fbt = WindowRect(g_FBTWnd);
  // The text's place is counted from the stamp window's corner. Its ink is 0xD2D2D2, not the
  // caption colour used for the popups.
  RECT label = hutest::Box(fbt.left + 244, fbt.top + 235, 300, 30);
  EXPECT_EQ(hutest::TextWhole(Pic(px), label, 0xD2D2D2), "") << "the date stamp's text";
  Write(px, 800, 480, "fbt.png");
}

TEST_F(PopupShotsTest, AdjustModeInEachShape) {
  g_AvinView = AvinView();
  g_AvinController = AvinController();
  g_AvinView.Init(m_main);
  Own(g_AvinWnd);
  g_AvinController.RestoreGuideLine();
  g_AvinController.ShowAdjustView();
  g_AvinController.m_nSubState = 1;
  OnTop(g_AvinWnd);
  for (int shape = 0; shape < 5; ++shape) {
    g_AvinView.m_nShape = shape;
    // Both lines are put at the shape's own factory places; otherwise the positions of the
    // previous shape would stay in the view.
    g_AvinView.m_nLeftX = kGuideLineShapes[shape].factoryLeft;
    g_AvinView.m_nRightX = kGuideLineShapes[shape].factoryRight;
    OnTop(g_AvinWnd);
    std::vector<uint32_t> px = Screen();
    ExpectNoKey(px, "shape " + std::to_string(shape));
    // Both guide lines are drawn where the shape puts them, over black.
    const int w = kGuideLineShapes[shape].width;
    // Each line is checked alone against an all-black screen, in a strip as wide as the shape, so
    // one missing line cannot hide behind the other.
    for (int x : {g_AvinView.m_nLeftX, g_AvinView.m_nRightX})
      EXPECT_GT(hutest::Differing(Pic(px), Pic(std::vector<uint32_t>(800 * 480, 0)), hutest::Box(x, 120, w, 254)), 200)
          << shape << " at " << x;
    // File names count from 1, so shape 0 is written as avin-adjust-shape1.png.
    const std::string name = "avin-adjust-shape" + std::to_string(shape + 1) + ".png";
    Write(px, 800, 480, name.c_str());
  }
}

TEST_F(PopupShotsTest, TextPopupOnPageTwoOfThree) {
  // The global is destroyed and built again at the same address, so it starts with fresh state and
  // references to it stay good. The two lines belong together: using the object between them would
  // be undefined.
  g_TextPopupController.~TextPopupController();
  new (&g_TextPopupController) TextPopupController();
  g_TextPopupController.Init(m_main);
  Own(g_TextPopupWnd);
  CString text;
  // One sentence is added at a time until the text needs a third page. The limit of 200 ends the
  // loop if that never happens, and the assertion below then stops the test.
  for (int i = 1; i <= 200 && g_TextPopupController.nPageCount < 3; i += 1) {
    text += CString(platform::FormatWide(u"Line %d of the alert text, long enough to wrap at the page width. ", i).c_str());
    g_TextPopupController.SetText(text);
  }
  ASSERT_EQ(g_TextPopupController.nPageCount, 3);
  g_TextPopupController.NextPage();
  OnTop(g_TextPopupWnd);
  std::vector<uint32_t> px = Screen();
  ExpectNoKey(px, "text popup");
  RECT popup = WindowRect(g_TextPopupWnd);
  EXPECT_EQ(hutest::TextWhole(Pic(px), hutest::Box(popup.left + 570, popup.top + 74, 100, 29), 0x303030, 16), "")
      << "the page indicator";
  Write(px, 800, 480, "text-popup-page2.png");
  // Rebuilt once more, so that the long text and the page reached do not carry over into another
  // test.
  g_TextPopupController.~TextPopupController();
  new (&g_TextPopupController) TextPopupController();
}

}  // namespace
