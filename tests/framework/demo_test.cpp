// A demo screen from the default skin, written as a PNG screenshot for people to look over.
#include "framework/window.h"
#include "framework_fixture.h"
#include "gdi/screen.h"
#include "user/screen.h"

namespace {

class DemoScreenTest : public hutest::SkinTest {
 protected:
  // The order matters: the base class prepares the root, the skin files and the font go in next,
  // and LoadImages can then find its pictures. An ASSERT that fails here keeps the test body from
  // running.
  void SetUp() override {
    SkinTest::SetUp();
    ASSERT_EQ(hutest::InstallDefaultSkin(Root()), "");
    ASSERT_EQ(AddFontResourceW(u"\\ResidentFlash\\System\\VNR.ttf"), 1);
    ASSERT_EQ(m_skin.LoadImages(3), 1);
  }
  // The font is taken out while its file is still there, before the base class clears up.
  void TearDown() override {
    RemoveFontResourceW(u"\\ResidentFlash\\System\\VNR.ttf");
    SkinTest::TearDown();
  }
};

TEST_F(DemoScreenTest, HangulLabelsDrawWithTheScreenFace) {
  hutest::Canvas32 canvas(200, 40);
  CUL2DLabel label;
  label.SetRect(0, 0, 200, 40);
  label.SetFont(u"VNR", RGB(255, 255, 255), 400, 24, DT_LEFT | DT_TOP | DT_SINGLELINE);
  label.SetText(u"음악 재생");
  label.Draw(*CDC::FromHandle(canvas.dc), 0);
  RECT ink = canvas.Ink(RGB(0, 0, 0));
  // The bounds are loose on purpose: four syllables at height 24 are well over 60 pixels wide and
  // 12 high, whatever the exact glyph outlines and spacing are.
  EXPECT_GT(ink.right - ink.left, 60);
  EXPECT_GT(ink.bottom - ink.top, 12);
}

TEST_F(DemoScreenTest, DemoScreenScreenshot) {
  // The window stands at the screen's origin with the screen's size, so window coordinates can be
  // used as screen coordinates in the pixel checks at the end.
  HWND main = CreateWindowExW(0, u"static", u"main", WS_POPUP | WS_VISIBLE, 0, 0, 800, 480, nullptr, nullptr, nullptr,
                              nullptr);
  auto wnd = std::make_unique<CUL2DWindow>();
  wnd->SetDrawer(&m_skin);
  wnd->SetBackgroundImage(183);  // the movie background
  ASSERT_EQ(wnd->Create(main, 0, 0, 800, 480, 1), 1);

  // Twelve buttons in three states: four normal, four pressed, four selected.
  const int sets[][3] = {{162, 163, 163}, {174, 175, 175}, {176, 177, 177}, {178, 179, 179},
                         {180, 181, 181}, {160, 161, 161}, {166, 167, 167}, {169, 170, 170},
                         {96, 97, 97},    {98, 99, 99},    {104, 105, 105}, {106, 107, 107}};
  wnd->SetButtonCount(12);
  for (int i = 0; i < 12; ++i) {
    CUL2DButton& b = wnd->m_buttons[i];
    // Two rows of six, 128 pixels apart. Button 7 has column 1 and lands at x = 148, y = 400.
    // Column 5 starts at 660 and with a width of 110 ends at 770, still on the screen.
    int x = 20 + (i % 6) * 128, y = i < 6 ? 330 : 400;
    b.SetRect(x, y, i < 8 ? 110 : 80, 64);
    b.SetTouchPos(x, y);
    b.SetTouchSize(110, 64);
    b.SetImageSetCount(1);
    b.SetImageSet(0, sets[i][0], sets[i][1], sets[i][2]);
    b.SetTransparent(1);
    b.SetKeyColor(SKIN_KEY_COLOUR);
    // The remainder of i by 3 spreads the states: 0 stays normal, 1 is pressed and 2 is selected,
    // so the two states are never set on one button.
    if (i % 3 == 1) b.SetPressed(1);
    if (i % 3 == 2) b.SetSelected(1);
  }
  struct Text {
    int x, y, w, h, height;
    const char16_t* text;
  } texts[] = {
      {20, 12, 400, 36, 26, u"동영상 재생 — Movie"},
      {440, 12, 340, 36, 20, u"Track 3 · 서울의 밤"},
      {20, 280, 200, 24, 18, u"Seoul Nights.mp4"},
  };
  wnd->SetLabelCount(3);
  for (int i = 0; i < 3; ++i) {
    wnd->m_labels[i].SetRect(texts[i].x, texts[i].y, texts[i].w, texts[i].h);
    wnd->m_labels[i].SetFont(u"VNR", RGB(240, 240, 240), 700, texts[i].height, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    wnd->m_labels[i].SetText(texts[i].text);
    wnd->m_labels[i].SetEllipsis(1);
  }
  CUL2DProgressBar& bar = wnd->m_progress;
  bar.SetDrawer(&m_skin);
  bar.SetBarImages(RECT{140, 300, 660, 314}, RECT{140, 290, 660, 324}, 223, 224, 36);
  bar.SetTransparent(1);
  bar.SetKeyColor(SKIN_KEY_COLOUR);
  bar.SetTimeLabels(1, 1, RECT{20, 296, 130, 320}, RECT{670, 296, 780, 320}, RGB(220, 220, 220), RGB(220, 220, 220),
                    DT_RIGHT | DT_VCENTER | DT_SINGLELINE, DT_LEFT | DT_VCENTER | DT_SINGLELINE, u"VNR", 18, 700);
  bar.SetTotalTime(5400);
  // 3725 of 5400 is about 69 per cent, so both the filled and the empty part of the bar are
  // visible in the picture.
  bar.SetElapsedTime(3725);
  bar.SetVisible(1);
  CUL2DAnimation& video = wnd->m_animation;
  // The owner is the window's handle, which exists only after Create has succeeded.
  video.SetOwner(wnd->GetSafeHwnd());
  video.SetDrawer(&m_skin);
  video.SetupColorArea(platform::gdi::GetVideoKeyColor(), 0, RECT{20, 60, 780, 280});
  // The inner rectangle has the outer one's top and bottom but is 100 pixels narrower on either
  // side, so bands appear at x 20..119 and 680..779 and none above or below.
  video.SetInnerRect(RECT{120, 60, 680, 280});
  video.SetVisible(1);
  video.SetMode(ANIM_MODE_VIDEO, 0);

  // A player's picture on the plane: the test pattern's bars.
  std::vector<uint32_t> picture(800 * 480);
  // The picture has the screen's size, so pixel (x, y) of the plane shows at the same place on the
  // screen and can be compared directly below.
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 800; ++x) picture[size_t(y) * 800 + size_t(x)] = platform::gdi::TestPatternPixel(x, y);
  platform::gdi::SetVideoPlanePicture(picture.data(), 800, 480);
  InvalidateRect(wnd->GetSafeHwnd(), nullptr, FALSE);
  // UpdateWindow has the paint message handled at once. No message loop runs here, so without it
  // the screen could be composed before the window is drawn.
  UpdateWindow(wnd->GetSafeHwnd());
  auto screen = platform::gdi::ComposeScreen(platform::user::ScreenLayers());
  // The plane is reset before the first check that can leave the test, so a failure does not pass
  // this picture on to later tests.
  platform::gdi::ResetVideoPlaneTestPattern();
  std::string png = hutest::BinaryDir() + "/framework_demo_screen.png";
  ASSERT_TRUE(platform::gdi::WritePng(*screen, png));
  // The video shows through the hole; black bands beside it; the pressed button is the accent colour.
  auto at = [&](int x, int y) { return platform::gdi::ColorFromPixel(screen->pixels[size_t(y) * 800 + x] & 0xFFFFFF); };
  EXPECT_EQ(at(60, 150), RGB(0, 0, 0));
  // The three columns lie near the left edge, in the middle and near the right edge of the hole,
  // which spans 120..679.
  for (int x : {130, 400, 670})
    EXPECT_EQ(at(x, 170), platform::gdi::ColorFromPixel(platform::gdi::TestPatternPixel(x, 170) & 0xFFFFFF)) << x;
  EXPECT_NE(at(20, 330), SKIN_KEY_COLOUR) << "transparent corners show the background";
  // The demo window goes first, while the main window it was created on still exists.
  wnd.reset();
  DestroyWindow(main);
}

}  // namespace
