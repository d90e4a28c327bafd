// The page turns on a window and label the test makes, without the rest of the screens.
#include "screens/paged_text.h"

#include <gtest/gtest.h>

#include <memory>

#include "device_test.h"
#include "framework/skin.h"
#include "user/windows.h"

namespace {

// Tests page turning on a plain window with two labels, built here instead of a real popup.
// NextPage and PrevPage get a record with the page count and the current page, plus a view naming
// the window and label to update. The tests compare the returned flag, the changed record, the
// label text and the number of paints. The record tests and the one without a window need no
// fixture.
class PagedTextTest : public hutest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    m_main = CreateWindowExW(0, u"static", u"main", WS_POPUP | WS_VISIBLE, 0, 0, 800, 480, nullptr, nullptr, nullptr,
                             nullptr);
    m_wnd = std::make_unique<CUL2DWindow>();
    m_wnd->SetLabelCount(2);
    ASSERT_EQ(m_wnd->Create(m_main, 0, 0, 800, 480, 36865), 1);
    m_view.pWnd = m_wnd.get();
    m_view.nLabel = 0;
  }
  void TearDown() override {
    // The window is destroyed before m_main, on which it was created, so its object still holds a
    // live handle when it cleans up.
    m_wnd.reset();
    if (m_main) DestroyWindow(m_main);
    DeviceTest::TearDown();
  }
  CString Label() const {
    CString s;
    m_wnd->m_labels[0].GetText(s);
    return s;
  }
  HWND m_main = nullptr;
  std::unique_ptr<CUL2DWindow> m_wnd;
  PagedTextView m_view;
};

// A page is 200 high and a started page counts as a whole one: 200 gives 1, 201 gives 2, 401 gives
// 3. Zero or negative heights give no page.
TEST(PagedTextRecordTest, PageCountOfTextHeight) {
  struct Row {
    int height;
    int32_t pages;
  } rows[] = {{0, 0}, {-5, 0}, {1, 1}, {200, 1}, {201, 2}, {400, 2}, {401, 3}, {600, 3}};
  for (const Row& r : rows) EXPECT_EQ(PagedTextPageCount(r.height), r.pages) << r.height;
}

TEST(PagedTextRecordTest, PageTextAndRecordLayout) {
  EXPECT_EQ(PagedTextPageText(2, 3), CString(u"[2/3]"));
  EXPECT_EQ(PagedTextPageText(1, 0), CString(u"[1/0]"));
  EXPECT_EQ(PagedTextPageText(-1, 12), CString(u"[-1/12]"));
  // The rectangle's four 32-bit sides fill bytes 16 to 31, so the page count follows at 32. A
  // field added or widened before these would shift them.
  EXPECT_EQ(offsetof(PagedTextRecord, rcPicture), 16u);
  EXPECT_EQ(offsetof(PagedTextRecord, nPageCount), 32u);
  EXPECT_EQ(offsetof(PagedTextRecord, nCurPage), 36u);
  EXPECT_EQ(offsetof(PagedTextRecord, nReturnMode), 40u);
}

TEST_F(PagedTextTest, TurnsWithinThePagesOnly) {
  // A turn past either end is refused and leaves the record alone. With no pages neither direction
  // works, and a current page beyond the count, 5 of 2, is not pulled back into range.
  struct Row {
    int32_t count, current;
    bool next;  // else back
    BOOL changed;
    int32_t after;
    const char16_t* label;  // when changed
  } rows[] = {
      {3, 1, true, TRUE, 2, u"[2/3]"},  {3, 2, true, TRUE, 3, u"[3/3]"},  {3, 3, true, FALSE, 3, nullptr},
      {3, 3, false, TRUE, 2, u"[2/3]"}, {3, 2, false, TRUE, 1, u"[1/3]"}, {3, 1, false, FALSE, 1, nullptr},
      {0, 1, true, FALSE, 1, nullptr},  {0, 1, false, FALSE, 1, nullptr}, {2, 5, false, FALSE, 5, nullptr},
      {1, 1, true, FALSE, 1, nullptr},
  };
  for (const Row& r : rows) {
    PagedTextRecord rec{};
    rec.nPageCount = r.count;
    rec.nCurPage = r.current;
    // A text that no turn produces, so a refused turn shows by leaving it in place.
    m_wnd->SetLabelText(0, CString(u"[x]"));
    BOOL got = r.next ? TextPopupController::NextPage(rec, m_view) : TextPopupController::PrevPage(rec, m_view);
    EXPECT_EQ(got, r.changed) << r.count << " " << r.current << " " << r.next;
    EXPECT_EQ(rec.nCurPage, r.after);
    EXPECT_EQ(Label(), CString(r.label ? r.label : u"[x]"));
  }
}

TEST_F(PagedTextTest, TurnRepaintsTheWindowAndCanUseTheCallersLabel) {
  int painted = 0;
  m_wnd->SetPaintCallback([&](CDC&) {
    ++painted;
    return 0;
  });
  m_wnd->EnablePaintCallback(1);
  // Gets the first paint, still pending from creation, out of the way, so that the counter reset
  // below starts from a clean window.
  UpdateWindow(m_wnd->GetSafeHwnd());
  painted = 0;

  int32_t shownPage = 0, shownCount = 0;
  // With this callback set, the page numbers go to the caller, who writes the label.
  m_view.setPageLabel = [&](int32_t p, int32_t c) { shownPage = p, shownCount = c; };
  PagedTextRecord rec{};
  rec.nPageCount = 2;
  rec.nCurPage = 1;
  ASSERT_TRUE(TextPopupController::NextPage(rec, m_view));
  EXPECT_EQ(painted, 1);  // updated at once, not on a later paint
  EXPECT_EQ(shownPage, 2);
  EXPECT_EQ(shownCount, 2);
  ASSERT_TRUE(TextPopupController::PrevPage(rec, m_view));
  EXPECT_EQ(painted, 2);
  EXPECT_EQ(shownPage, 1);
  // Already on page 1, so the turn is refused and must not paint either.
  ASSERT_FALSE(TextPopupController::PrevPage(rec, m_view));
  EXPECT_EQ(painted, 2);
}

TEST(PagedTextNoWindowTest, TurnWithoutAWindowStillCounts) {
  PagedTextRecord rec{};
  rec.nPageCount = 2;
  rec.nCurPage = 1;
  // A default view has no window, so there is nothing to label or repaint, yet the record must
  // still move to page 2.
  EXPECT_TRUE(TextPopupController::NextPage(rec, PagedTextView{}));
  EXPECT_EQ(rec.nCurPage, 2);
}

}  // namespace
