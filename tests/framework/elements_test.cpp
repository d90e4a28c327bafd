// Labels, frame images, line splitting and the position bar.
#include <string>
#include <vector>

#include "framework/elements.h"
#include "framework/progress.h"
#include "framework_fixture.h"

namespace {

using hutest::Canvas32;
using ElementsTest = hutest::SkinTest;

// Measures text in the font selected into dc, so the tests take label widths from the text itself
// and carry no pixel numbers that depend on a font.
int Width(CDC* dc, const char16_t* text) { return dc->GetTextExtent(text, int(std::u16string(text).size())).cx; }

TEST(SplitLines, CutsAtEveryLineFeedKeepingEmptyPieces) {
  // A line feed ends a piece and does not open another, so "A\n" gives one piece and an empty text
  // gives none, while a leading feed gives an empty first piece.
  struct Case {
    const char16_t* text;
    std::vector<std::u16string> pieces;
  } cases[] = {
      {u"A\n\nB", {u"A", u"", u"B"}},
      {u"A\n", {u"A"}},
      {u"", {}},
      {u"\nA", {u"", u"A"}},
      {u"one line", {u"one line"}},
  };
  for (const Case& c : cases) {
    CStringArray got = SplitLines(CString(c.text));
    // A wrong count must stop the test here, because the loop below indexes got by the expected
    // size.
    ASSERT_EQ(got.GetSize(), INT_PTR(c.pieces.size())) << std::string(c.pieces.size(), '*');
    for (size_t i = 0; i < c.pieces.size(); ++i) EXPECT_TRUE(got[INT_PTR(i)].GetString() == c.pieces[i]);
  }
}

TEST(RectHelpers, MakeInflateEmpty) {
  // The last two arguments are a width and a height: right is 10 + 30 = 40 and bottom is 20 + 40 =
  // 60. Inflating then moves the edges outwards, 2 sideways and 3 up and down.
  RECT r = MakeRect(10, 20, 30, 40);
  EXPECT_EQ(r, (RECT{10, 20, 40, 60}));
  RECT grown;
  InflateRectCopy(&grown, &r, 2, 3);
  EXPECT_EQ(grown, (RECT{8, 17, 42, 63}));
  EXPECT_EQ(MakeEmptyRect(), (RECT{0, 0, 0, 0}));
}

TEST_F(ElementsTest, EllipsisKeepsTheLongestPrefixBelowTheWidth) {
  Canvas32 canvas(400, 40);
  CDC* dc = CDC::FromHandle(canvas.dc);
  // The label gets no font here. The expected widths are measured on the same DC that Ellipsize
  // receives, so both sides have to use the font selected there.
  CUL2DLabel label;
  const char16_t* text = u"ABCDEFGHIJ";
  int full = Width(dc, text);
  ASSERT_GT(full, 0);

  label.SetSize(full, 20);  // fits exactly: whole
  EXPECT_TRUE(label.Ellipsize(*dc, text) == CString(text));

  label.SetSize(Width(dc, u"ABCD..."), 20);  // a candidate exactly as wide is not taken
  CString cut = label.Ellipsize(*dc, text);
  EXPECT_TRUE(cut.GetString() != std::u16string(u"ABCD..."));
  EXPECT_LT(Width(dc, cut), label.GetWidth());
  EXPECT_EQ(cut.Right(3), CString(u"..."));

  // One more pixel lets "ABCD..." pass the strict comparison, while "ABCDE..." is still too wide.
  label.SetSize(Width(dc, u"ABCD...") + 1, 20);
  EXPECT_TRUE(label.Ellipsize(*dc, text) == CString(u"ABCD..."));

  label.SetSize(1, 20);  // nothing fits: the dots alone
  EXPECT_TRUE(label.Ellipsize(*dc, text) == CString(u"..."));
}

TEST_F(ElementsTest, MultiLineLabelsStackUpwards) {
  // "A\nB\nC", height 20, at y 100: A at 60, B at 80, C at 100, as three single labels draw them.
  Canvas32 stacked(100, 140, RGB(0, 0, 0));
  Canvas32 single(100, 140, RGB(0, 0, 0));
  CUL2DLabel label;
  label.SetRect(10, 100, 60, 20);
  label.SetFont(u"", RGB(255, 255, 255), 400, 18, DT_LEFT | DT_TOP);
  label.SetMultiLine(1);
  label.SetText(u"A\nB\nC");
  label.Draw(*CDC::FromHandle(stacked.dc), 0);
  struct Line {
    const char16_t* text;
    int y;
  } lines[] = {{u"A", 60}, {u"B", 80}, {u"C", 100}};
  // With n non-empty lines, line i stands at 100 - (n - 1 - i) * 20, so "A" of three lines is at
  // 100 - 40 = 60.
  for (const Line& l : lines) {
    CUL2DLabel one;
    one.SetRect(10, l.y, 60, 20);
    one.SetFont(u"", RGB(255, 255, 255), 400, 18, DT_LEFT | DT_TOP);
    one.SetText(l.text);
    one.Draw(*CDC::FromHandle(single.dc), 0);
  }
  // Two blank canvases would also match pixel by pixel, so there must be ink before the comparison
  // means something.
  ASSERT_NE(single.Ink(RGB(0, 0, 0)), (RECT{0, 0, 0, 0}));
  for (int y = 0; y < 140; ++y)
    for (int x = 0; x < 100; ++x) ASSERT_EQ(stacked.At(x, y), single.At(x, y)) << x << "," << y;

  // An empty line still counts: "A\n\nC" draws A at 60 and C at 80, leaving the label's own line empty.
  Canvas32 gap(100, 140, RGB(0, 0, 0));
  // Three pieces put the start at 100 - 2 * 20 = 60, but the empty piece takes no step of its own,
  // so C follows at 80 and not at 100. The bottom of the ink is exclusive, hence 100 is still
  // allowed.
  label.SetText(u"A\n\nC");
  label.Draw(*CDC::FromHandle(gap.dc), 0);
  RECT ink = gap.Ink(RGB(0, 0, 0));
  EXPECT_GE(ink.top, 60);
  EXPECT_LT(ink.top, 80);
  EXPECT_LE(ink.bottom, 100);
  EXPECT_GT(ink.bottom, 80);
}

TEST_F(ElementsTest, MarqueeAdvancesOneCharacterPerTick) {
  CUL2DLabel label;
  label.SetText(u"ABC");
  // The 7 is the timer id that OnScrollTimer compares with. The first tick shows the whole text,
  // and after the last character the text starts again without an empty step between.
  label.SetScrolling(1, 7, 500);
  std::vector<std::u16string> seen;
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(label.OnScrollTimer(7), 1);
    seen.push_back(label.MarqueeText().GetString());
  }
  EXPECT_EQ(seen, (std::vector<std::u16string>{u"ABC", u"BC", u"C", u"ABC", u"BC"}));
  // A tick with another timer's id returns 0 and must leave the text where it stood.
  EXPECT_EQ(label.OnScrollTimer(8), 0);
  EXPECT_TRUE(label.MarqueeText() == CString(u"BC"));
}

TEST_F(ElementsTest, AlignedOutputTurnsCentredIntoSix) {
  Canvas32 canvas(200, 30);
  CUL2DLabel label;
  label.SetRect(0, 0, 200, 30);
  // 5 is DT_CENTER | DT_VCENTER, and the 6 found after drawing is DT_RIGHT | DT_VCENTER. The text
  // must still come out in the middle of the 200 pixels, which the ink shows.
  label.SetFont(u"", RGB(255, 255, 255), 400, 18, 5);
  label.SetAlignedOutput(1);
  label.SetText(u"mid");
  label.Draw(*CDC::FromHandle(canvas.dc), 0);
  EXPECT_EQ(label.GetFontSpec()->m_alignment, 6u);
  RECT ink = canvas.Ink(RGB(0, 0, 0));
  EXPECT_NEAR((ink.left + ink.right) / 2, 100, 4);
}

TEST_F(ElementsTest, FrameImagesDrawTheirSlice) {
  // Four frames share the 200 pixels, 50 each, so frame 3 covers x 150 to 199, the blue part. The
  // file must exist before LoadImages reads the skin.
  WriteSkinFile("Common\\BALL.bmp", hutest::MakeBmp24(200, 10, [](int x, int) {
    return x < 150 ? RGB(255, 0, 0) : RGB(0, 0, 255);
  }));
  m_skin.LoadImages(1);
  Canvas32 canvas(100, 20, RGB(9, 9, 9));
  CUL2DImage image;
  image.SetImage(36);
  image.SetPos(5, 5);
  image.Draw(*CDC::FromHandle(canvas.dc), &m_skin);  // frame count 0: nothing
  EXPECT_EQ(canvas.Ink(RGB(9, 9, 9)), (RECT{0, 0, 0, 0}));
  image.SetFrameCount(4);
  image.SetFrame(3);
  image.Draw(*CDC::FromHandle(canvas.dc), &m_skin);
  EXPECT_EQ(canvas.Ink(RGB(9, 9, 9)), (RECT{5, 5, 55, 15}));
  EXPECT_EQ(canvas.At(5, 5), RGB(0, 0, 255));
  image.Hide();
  // The ink of the draw before has to go, or the hidden image would seem to have drawn.
  canvas.Fill(RGB(9, 9, 9));
  image.Draw(*CDC::FromHandle(canvas.dc), &m_skin);
  EXPECT_EQ(canvas.Ink(RGB(9, 9, 9)), (RECT{0, 0, 0, 0}));
}

TEST(ProgressBarTime, ThreeFormats) {
  // 3725 seconds are 1 h 2 min 5 s. Format 0 drops the hours, 1 leaves them unpadded, 2 pads them,
  // and the unknown 9 comes out like 2. Hours do not wrap at 24: 90000 seconds give 25.
  struct Case {
    LONGLONG seconds;
    int format;
    const char16_t* text;
  } cases[] = {
      {3725, 2, u"01:02:05"}, {3725, 1, u"1:02:05"}, {3725, 0, u"02:05"}, {3725, 9, u"01:02:05"},
      {0, 0, u"00:00"},       {59, 1, u"0:00:59"},   {90000, 2, u"25:00:00"},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(CUL2DProgressBar::FormatTime(c.seconds, c.format) == CString(c.text)) << c.seconds << "/" << c.format;
}

class ProgressBarTest : public hutest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    m_main = CreateWindowExW(0, u"static", u"main", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    UL2DSetMainWindow(m_main);
    m_bar.SetSeekMsg(WM_USER + 40);
    // The bar is 289 pixels wide, x 56 to 345. The touch rectangle around it is larger, so a touch
    // can land beside the bar and still count.
    m_bar.SetBarColors(RECT{56, 300, 56 + 289, 310}, RECT{40, 290, 400, 320}, RGB(0, 0, 0), RGB(0, 255, 0));
    m_bar.SetVisible(1);
  }
  void TearDown() override {
    // The framework lets go of the window before it is destroyed, so no seek can be posted to a
    // dead handle.
    UL2DSetMainWindow(nullptr);
    DestroyWindow(m_main);
    DeviceTest::TearDown();
  }
  // The seek posts waiting on the main window, as (position, total).
  std::vector<std::pair<WPARAM, LPARAM>> Posts() {
    std::vector<std::pair<WPARAM, LPARAM>> out;
    // The filter takes just the seek message and removes it, so a second call sees only what was
    // posted in between.
    MSG msg;
    while (PeekMessageW(&msg, m_main, WM_USER + 40, WM_USER + 40, PM_REMOVE)) out.push_back({msg.wParam, msg.lParam});
    return out;
  }
  HWND m_main = nullptr;
  CUL2DProgressBar m_bar;
};

TEST_F(ProgressBarTest, TouchPostsTheSeekPosition) {
  m_bar.SetTotalTime(240);
  // The position is (x - 56) * total / 289, cut to a whole number: x 200 gives 144 * 240 / 289 =
  // 119. Touches left of the bar give 0 and those right of it the total.
  struct Case {
    int x;
    WPARAM position;
  } cases[] = {{200, 119}, {56, 0}, {45, 0}, {345, 240}, {390, 240}};
  for (const Case& c : cases) {
    m_bar.OnLButtonDown(0, POINT{c.x, 300});
    EXPECT_EQ(Posts(), (std::vector<std::pair<WPARAM, LPARAM>>{{c.position, 240}})) << c.x;
  }
  m_bar.OnLButtonDown(0, POINT{200, 350});  // outside the touch rectangle
  EXPECT_TRUE(Posts().empty());
  // A total of 0 must not be divided by, yet the touch still posts a seek.
  m_bar.SetTotalTime(0);
  m_bar.OnLButtonDown(0, POINT{200, 300});
  EXPECT_EQ(Posts(), (std::vector<std::pair<WPARAM, LPARAM>>{{0, 0}}));
  // Each condition has to stop the touch alone: first a visible bar with input off, then a hidden
  // bar with input on.
  m_bar.SetInputDisabled(1);
  m_bar.OnLButtonDown(0, POINT{200, 300});
  m_bar.SetInputDisabled(0);
  m_bar.SetVisible(0);
  m_bar.OnLButtonDown(0, POINT{200, 300});
  EXPECT_TRUE(Posts().empty());
}

TEST_F(ProgressBarTest, FillFollowsTheRatioAndClamps) {
  Canvas32 canvas(400, 320, RGB(9, 9, 9));
  CDC* dc = CDC::FromHandle(canvas.dc);
  m_bar.SetTotalTime(100);
  m_bar.SetElapsedTime(50);
  m_bar.Draw(dc, FALSE);
  EXPECT_EQ(canvas.At(56, 305), RGB(0, 255, 0));
  EXPECT_EQ(canvas.At(56 + 143, 305), RGB(0, 255, 0));  // (int)(289 * 0.5) = 144 pixels
  EXPECT_EQ(canvas.At(56 + 144, 305), RGB(0, 0, 0));
  m_bar.SetElapsedTime(500);  // above the total: full bar
  m_bar.Draw(dc, FALSE);
  EXPECT_EQ(canvas.At(56 + 288, 305), RGB(0, 255, 0));
  // The canvas is not cleared between the draws, so the empty bar has to paint over the full one
  // before it.
  m_bar.SetTotalTime(0);  // empty bar
  m_bar.Draw(dc, FALSE);
  EXPECT_EQ(canvas.At(56, 305), RGB(0, 0, 0));
  // Time texts only once the labels are set.
  EXPECT_EQ(canvas.Ink(RGB(9, 9, 9)), (RECT{56, 300, 345, 310}));
  m_bar.SetTimeLabels(1, 2, RECT{0, 0, 100, 30}, RECT{300, 0, 400, 30}, RGB(255, 255, 255), RGB(255, 255, 255), 5, 5,
                      u"", 20, 700);
  // The labels lie in the top 30 rows, so once they are drawn the ink no longer starts at the
  // bar's top, 300.
  m_bar.Draw(dc, FALSE);
  EXPECT_NE(canvas.Ink(RGB(9, 9, 9)).top, 300);
}

}  // namespace
