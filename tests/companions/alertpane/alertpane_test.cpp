// AlertPane in-process: taking an alert, its pages, the frame colours, OK.
#include "alertpane_fixture.h"

namespace {

using aptest::AlertPaneTest;

// The popup as its window draws it.
struct Drawn {
  CUL2DMemDC surface;
  Drawn() {
    // The surface is made from the pane's own client DC and the pane draws into it directly, so
    // the pixel checks do not depend on what the screen shows.
    CClientDC client(&g_AlertPaneWnd);
    surface.Create(client, 800, 480);
    g_AlertPaneWnd.DrawAll(surface);
  }
  COLORREF At(int x, int y) { return surface.GetPixel(x, y); }
};

// The height of the whole text across its pages, not of the page in view.
int TextHeight() { return g_AlertPaneView.rcText.bottom - g_AlertPaneView.rcText.top; }

TEST_F(AlertPaneTest, ALongTextIsPagedAndTheLastPageShowsItsRowsAtTheTopOfTheBox) {
  EXPECT_EQ(PageLabel(), u"[0/0]");
  // One line is shown first to measure the line height. It must be put away with OK, because an
  // alert that arrives while another is shown only waits.
  Send(aptest::Lines(1), 0);
  const int line = TextHeight();
  ASSERT_GT(line, 0);
  Tap(400, 383);  // OK
  // As many lines as make 450 pixels, or the nearest above 400.
  int n = 450 / line + (450 % line ? 1 : 0);
  Send(aptest::Lines(n), 0);
  const int h = TextHeight();
  ASSERT_GT(h, 400);
  ASSERT_LE(h, 600);
  EXPECT_EQ(g_AlertPaneView.nPageCount, 3);
  EXPECT_EQ(g_AlertPaneView.nCurPage, 1);
  EXPECT_EQ(PageLabel(), u"[1/3]");
  EXPECT_EQ(g_AlertPaneView.rcPicture.bottom, h);
  EXPECT_TRUE(Shown());

  Tap(134 + 13, 208 + 24);  // back on page 1: nothing
  EXPECT_EQ(PageLabel(), u"[1/3]");
  Tap(639 + 13, 208 + 24);
  Tap(639 + 13, 208 + 24);
  EXPECT_EQ(PageLabel(), u"[3/3]");
  Drawn d;
  CUL2DMemDC* picture = g_AlertPaneView.Picture();
  ASSERT_NE(picture, nullptr);
  // The first and last text rows of page 3. For h = 460 the second r is 59: picture row 459,
  // expected at surface row 199.
  for (int r : {0, h - 401}) {
    int differ = 0;
    for (int x = 0; x < 400; ++x) differ += d.At(202 + x, 140 + r) != picture->GetPixel(x, 400 + r);
    EXPECT_EQ(differ, 0) << "row " << r;
  }
  // The row just below the last text row must already be plain background, not the tail of page 2.
  for (int x = 0; x < 400; x += 7) EXPECT_EQ(d.At(202 + x, 140 + (h - 400)), kAlertTextBackground) << x;

  // Turns that cannot be made leave the page and ask for no repaint.
  PagedTextView view = g_AlertPaneView.View();
  // Pending painting is flushed first, so an update region found afterwards could only come from
  // the refused turn.
  UpdateWindow(g_AlertPaneWnd.m_hWnd);
  EXPECT_FALSE(TextPopupController::NextPage(g_AlertPaneView, view));
  EXPECT_FALSE(GetUpdateRect(g_AlertPaneWnd.m_hWnd, nullptr, FALSE));
  // Two turns lead from page 3 back to page 1. Their repaints are flushed as well before the
  // third, refused turn is checked.
  TextPopupController::PrevPage(g_AlertPaneView, view);
  TextPopupController::PrevPage(g_AlertPaneView, view);
  UpdateWindow(g_AlertPaneWnd.m_hWnd);
  EXPECT_FALSE(TextPopupController::PrevPage(g_AlertPaneView, view));
  EXPECT_FALSE(GetUpdateRect(g_AlertPaneWnd.m_hWnd, nullptr, FALSE));
  EXPECT_EQ(PageLabel(), u"[1/3]");
}

TEST_F(AlertPaneTest, TheDisplayModePaintsTheSixFrameAreas) {
  constexpr COLORREF kKey = kAlertKeyColour, kBlack = RGB(0, 0, 0), kBg = aptest::kBackground;
  struct Case {
    DWORD mode;
    COLORREF left, right;
  } const cases[] = {{0, kKey, kBlack}, {1, kBlack, kBlack}, {2, kKey, kKey}, {3, kBg, kBg}};
  for (const Case& c : cases) {
    Send(u"경보", c.mode);
    Drawn d;
    for (POINT p : {POINT{10, 10}, POINT{200, 450}, POINT{50, 240}, POINT{113, 300}})
      EXPECT_EQ(d.At(p.x, p.y), c.left) << c.mode << " at " << p.x << "," << p.y;
    for (POINT p : {POINT{790, 10}, POINT{600, 450}, POINT{750, 240}, POINT{686, 300}})
      EXPECT_EQ(d.At(p.x, p.y), c.right) << c.mode << " at " << p.x << "," << p.y;
    EXPECT_EQ(d.At(150, 100), kBg) << c.mode;  // inside the frame the background stays
    // Without this OK the next case's alert would wait behind this one and its mode would not be
    // drawn.
    Tap(400, 383);
  }
}

TEST_F(AlertPaneTest, TheTextIsTheFirstHalfOfCbDataUnitsUpToANul) {
  struct Case {
    std::u16string payload;
    // Counts bytes, two to a unit: 10 gives five units, 11 gives the same five because the odd
    // byte is dropped, and 16 covers all eight units but the text ends at the NUL after AB.
    DWORD bytes;
    std::u16string text;
  } const cases[] = {
      {u"ABCDEFGH", 10, u"ABCDE"},
      {std::u16string(u"AB\0CDEFG", 8), 16, u"AB"},
      {u"ABCDEFGH", 11, u"ABCDE"},
      {u"ABCDEFGH", 0, u""},
  };
  for (const Case& c : cases) {
    COPYDATASTRUCT d{};
    d.cbData = c.bytes;
    d.lpData = const_cast<char16_t*>(c.payload.data());
    EXPECT_EQ(AlertText(d), c.text) << c.bytes;
  }
  // A message without data changes nothing.
  COPYDATASTRUCT none{};
  // The size claims ten bytes while lpData stays null; the second message below has no structure
  // at all.
  none.cbData = 10;
  SendMessageW(m_frame->m_hWnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&none));
  SendMessageW(m_frame->m_hWnd, WM_COPYDATA, 0, 0);
  EXPECT_FALSE(Shown());
  EXPECT_EQ(PageLabel(), u"[0/0]");
}

TEST_F(AlertPaneTest, ASecondAlertWaitsForOkAndOkHidesAndTellsNavo) {
  HWND navo = aptest::MakeWindow(u"Navo", aptest::NavoProc);
  Send(aptest::Lines(1), 1);
  Send(aptest::Lines(30), 2);  // arrives while the first is shown
  // The page label and the mode still belong to the first alert, so the second has replaced
  // nothing.
  EXPECT_EQ(PageLabel(), u"[1/1]");
  EXPECT_EQ(g_AlertPaneView.nDisplayMode, 1);
  Tap(400, 383);
  ASSERT_EQ(aptest::g_navo.size(), 1u);
  EXPECT_EQ(aptest::g_navo[0].w, 0u);
  EXPECT_EQ(aptest::g_navo[0].code, NAVO_CMD_UPDATE);
  EXPECT_EQ(aptest::g_navo[0].size, 0u);
  EXPECT_FALSE(aptest::g_navo[0].data);
  // The waiting alert shows now.
  EXPECT_TRUE(Shown());
  EXPECT_EQ(g_AlertPaneView.nDisplayMode, 2);
  EXPECT_NE(PageLabel(), u"[1/1]");
  Tap(400, 383);
  EXPECT_FALSE(Shown());
  // The frame itself goes away only when no alert is left waiting; after the first OK it stayed up
  // for the second.
  EXPECT_FALSE(IsWindowVisible(m_frame->m_hWnd));
  EXPECT_EQ(aptest::g_navo.size(), 2u);
  DestroyWindow(navo);
  // Without "Navo" OK only hides.
  Send(u"x", 0);
  Tap(400, 383);
  EXPECT_FALSE(Shown());
  EXPECT_EQ(aptest::g_navo.size(), 2u);
}

TEST_F(AlertPaneTest, AnAlertIsTakenOnlyWhileTheSenderOwnsTrkProcMgr) {
  DestroyWindow(m_sender);
  m_sender = nullptr;
  Send(u"위조된 경보", 0);
  EXPECT_FALSE(Shown());
  EXPECT_EQ(PageLabel(), u"[0/0]");
  // Only the sender's window title has come back, and that is enough for the next alert to be
  // taken.
  m_sender = aptest::MakeWindow(kAlertSenderTitle, DefWindowProcW);
  Send(u"경보", 0);
  EXPECT_TRUE(Shown());
}

}  // namespace
