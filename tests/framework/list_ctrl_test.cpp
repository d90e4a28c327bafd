// The list control on a real screen window, driven by injected touches in virtual time.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "framework/window.h"
#include "framework_fixture.h"
#include "screen_fixture.h"
#include "user/input.h"

namespace {

using platform::user::InjectTouch;
using platform::user::TouchKind;

// The ids lie between WM_USER and WM_USER + 100, the range that Take collects. An id outside it
// would be missed by every expectation that uses Take.
enum : UINT { kFolderClick = WM_USER + 1, kItemClick, kLongPress, kDoubleClick, kPageChange, kPhoto, kScrollEnd };

using hutest::Post;
using hutest::Posts;

// The first text is the name that sorting and searching use. The word is what a folder's click
// carries as its second value; a file's click carries the current position instead.
CMediaItem Entry(const char16_t* name, UINT kind = MEDIA_ITEM_FILE, UINT word = 1) {
  CMediaItem item;
  item.m_kind = kind;
  item.m_userWord = word;
  item.m_texts[0].text = name;
  return item;
}

// Rows of 700x60 from the top; scroll buttons and a 262-pixel scroll bar at the right.
class ListCtrlTest : public hutest::ScreenTest<hutest::SkinTest> {
 protected:
  void SetUp() override {
    SkinTest::SetUp();
    // The list belongs to the window opened here, so nothing below can run if this fails.
    ASSERT_TRUE(OpenScreen(&m_skin));
    CDListCtrl& l = m_wnd->m_list;
    l.SetRect(0, 0, 800, 480);
    l.SetVisible(TRUE);
    l.SetMediaList(&m_media);
    l.SetFolderClickMsg(kFolderClick);
    l.SetItemClickMsg(kItemClick);
    l.SetPhotoWindowMsg(kPhoto);
    l.m_nLongPressMsg = kLongPress;
    l.m_nDoubleClickMsg = kDoubleClick;
    l.m_nPageChangeMsg = kPageChange;
    l.m_nScrollEndMsg = kScrollEnd;
    // Six rows of 60 pixels fill y 0 to 360, and 13 entries make three pages with tops 0, 6 and
    // 12. The expected positions in the tests below rest on these numbers.
    l.m_layout.m_nPerPage = 6;
    l.m_layout.m_rcCell = CRect(0, 0, 700, 60);
    // The bar is drawn in a narrow strip but touched in a wider area, 262 pixels high from y 100.
    // Tests that move one rectangle leave the other as it is.
    l.m_scrollBar.m_rect = CRect(780, 60, 800, 420);
    l.m_scrollBar.m_touchRect = CRect(700, 100, 800, 362);
    l.m_btnScrollUp.m_touchRect = CRect(700, 0, 800, 50);
    l.m_btnScrollDown.m_touchRect = CRect(700, 400, 800, 480);
    // This global outlives a test. The photo window is not told of a top that was already sent, so
    // a value left by an earlier test could hold back a message.
    g_nListLastPhotoTop = 0;
    Fill(13, 2);
    // Setting up the list may post messages of its own; they are pumped and thrown away so that a
    // test starts with an empty queue.
    Pump();
    Take();
  }
  // n entries, the first `folders` of them folders whose folder-click word is 100 + index.
  void Fill(int n, int folders) {
    m_media.Clear();
    for (int i = 0; i < n; ++i)
      m_media.Add(i < folders ? Entry(u"dir", MEDIA_ITEM_FOLDER, UINT(100 + i)) : Entry(u"song.mp3"));
    // The order is built once the entries are in and before a position in it is made current.
    // Position 3 is what file clicks carry in the expected messages.
    m_media.BuildOrder(FALSE);
    m_media.SetCurrent(3);
    m_wnd->m_list.SetTopIndex(0);
  }
  // A round moves the virtual clock on by 10 ms, so the three rounds after a touch take 30 ms, far
  // less than the 2000 ms of a long press.
  void Pump(int rounds = 3) { PumpScreen(rounds, 10); }
  void Touch(TouchKind kind, int x, int y) {
    InjectTouch(kind, x, y);
    Pump();
  }
  void Tap(int x, int y) { Touch(TouchKind::Down, x, y), Touch(TouchKind::Up, x, y); }
  void Wait(int ms) {
    // The clock goes on in steps of 100 ms with a pump after each, so a timer that repeats can
    // fire several times within one wait. Other lengths are rounded up to whole hundreds.
    for (int t = 0; t < ms; t += 100) {
      platform::clock::Advance(100);
      Pump(1);
    }
  }
  // The list's messages and any message 0, which must never be posted.
  Posts Take() {
    // Posts are removed as they are read, so a call returns what came since the last one. Message
    // 0 goes in front and spoils the comparison with the expected posts.
    Posts out = TakePosts(WM_NULL, WM_NULL + 1);
    Posts list = TakePosts(WM_USER, WM_USER + 100);
    out.insert(out.end(), list.begin(), list.end());
    return out;
  }
  CDListCtrl& List() { return m_wnd->m_list; }

  CMediaList m_media;
};

TEST_F(ListCtrlTest, HitTestGivesZonesAndEntries) {
  // y 130 is row 2, which is entry 8 when the page starts at 6. For the scroll bar the index is a
  // page: 262 pixels over three pages are a little over 87 each, so offset 88 is page 1 and 261 is
  // page 2.
  struct Case {
    int x, y, top;
    int zone, index;
  } cases[] = {
      {10, 10, 0, LIST_ZONE_ITEM, 0},        {10, 130, 0, LIST_ZONE_ITEM, 2},
      {10, 130, 6, LIST_ZONE_ITEM, 8},       {10, 400, 0, -1, -1},
      {750, 10, 0, LIST_ZONE_SCROLL_UP, -1}, {750, 450, 0, LIST_ZONE_SCROLL_DOWN, -1},
      {750, 100, 0, LIST_ZONE_SCROLLBAR, 0}, {750, 100 + 88, 0, LIST_ZONE_SCROLLBAR, 1},
      {750, 361, 0, LIST_ZONE_SCROLLBAR, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    List().SetTopIndex(c.top);
    // 99 is no expected index, so a HitTest that leaves the output unwritten is noticed, also
    // where -1 is expected.
    int index = 99, field = 0;
    EXPECT_EQ(List().HitTest({c.x, c.y}, &index, &field), c.zone);
    EXPECT_EQ(index, c.index);
  }
}

// Image fields of the entries and the extra part below the rows: their own zones and messages.
TEST_F(ListCtrlTest, FieldsAndTheExtraPartHaveTheirZonesAndMessages) {
  // These ids start above those of the fixture, so a field message cannot be mistaken for a click,
  // and they stay within the range that Take reads.
  enum : UINT { kFieldDown = WM_USER + 20, kFieldUp, kExtraClick, kExtraFieldDown, kExtraFieldUp, kPress, kLeave };
  CDListCtrl& l = List();
  l.m_nItemFieldDownMsg = kFieldDown, l.m_nItemFieldUpMsg = kFieldUp, l.m_nExtraClickMsg = kExtraClick;
  l.m_nExtraFieldDownMsg = kExtraFieldDown, l.m_nExtraFieldUpMsg = kExtraFieldUp;
  l.m_nItemPressMsg = kPress, l.m_nItemLeaveMsg = kLeave;
  // The field records exist only after this call; the lines below write into the first one.
  l.m_layout.CreateImageFields(1);
  l.m_layout.m_imageFields[0].m_rect = CRect(600, 10, 650, 50);
  l.m_layout.m_imageFields[0].m_images[0] = 36;
  // Turning the slot off concerns this entry alone: a touch on the field's place in row 3 then
  // counts as one on the entry itself.
  m_media.GetAt(3)->m_imageParts[0].shown = 0;
  // 99 differs from the field's normal image 36, so finding 36 at the end of the test proves that
  // the list wrote the slot.
  m_media.GetAt(0)->m_imageParts[0].imageId = 99;
  CDListPart& extra = l.m_layout.m_extraPart;
  l.m_bShowExtra = 1;
  extra.m_rect = CRect(0, 360, 700, 420);
  static CDListImageField extraField;  // parts point at records their screen keeps
  extraField.m_rect = CRect(600, 370, 650, 410);
  extraField.m_images[0] = 37;
  extra.m_imageFieldCount = 1, extra.m_imageFields = &extraField;
  struct Zone {
    int x, y;
    int zone, index, field;
  } zones[] = {{620, 30, LIST_ZONE_ITEM_FIELD, 0, 0},
               {620, 210, LIST_ZONE_ITEM, 3, 0},  // its slot is off
               {620, 390, LIST_ZONE_EXTRA_FIELD, LIST_HIT_PART, 0},
               {10, 390, LIST_ZONE_EXTRA, LIST_HIT_PART, 0}};
  for (const Zone& z : zones) {
    SCOPED_TRACE(testing::Message() << z.x << "," << z.y);
    int index = -1, field = 0;
    EXPECT_EQ(l.HitTest({z.x, z.y}, &index, &field), z.zone);
    EXPECT_EQ(index, z.index);
    EXPECT_EQ(field, z.field);
  }
  struct Gesture {
    const char* what;
    // The press and leave messages have ids throughout, but they are posted only while this switch
    // is on. The first three gestures expect none of them.
    BYTE pressMsgs;
    std::vector<std::pair<TouchKind, POINT>> touches;
    Posts posts;
  } gestures[] = {
      {"an entry's field", 0, {{TouchKind::Down, {620, 30}}, {TouchKind::Up, {620, 30}}},
       {{kFieldDown, 0, 0}, {kFieldUp, 0, 0}}},
      {"the extra part", 0, {{TouchKind::Down, {10, 390}}, {TouchKind::Up, {10, 390}}}, {{kExtraClick, 0, 0}}},
      {"the extra part's field", 0, {{TouchKind::Down, {620, 390}}, {TouchKind::Up, {620, 390}}},
       {{kExtraFieldDown, LIST_HIT_PART, 0}, {kExtraFieldUp, LIST_HIT_PART, 0}}},
      {"press, leave and the pressed entry's click", 1,
       {{TouchKind::Down, {10, 130}}, {TouchKind::Move, {10, 250}}, {TouchKind::Up, {10, 250}}},
       {{kPress, 2, 0}, {kLeave, 2, 0}, {kItemClick, 2, 3}}},
  };
  for (const Gesture& g : gestures) {
    SCOPED_TRACE(g.what);
    // Without the pause, the next press could be taken as the second half of a double click.
    Wait(1000);
    l.m_bPressMsgs = g.pressMsgs;
    for (const auto& [kind, pt] : g.touches) Touch(kind, pt.x, pt.y);
    EXPECT_EQ(Take(), g.posts);
  }
  // Leaving a pressed field gives the entry's slot the field's normal image back.
  l.m_bPressMsgs = 0;
  Wait(1000);
  Touch(TouchKind::Down, 620, 30);
  Touch(TouchKind::Move, 10, 30);
  EXPECT_EQ(m_media.GetAt(0)->m_imageParts[0].imageId, 36u);
  Touch(TouchKind::Up, 10, 30);
  Take();
}

TEST_F(ListCtrlTest, TouchesPostClicksLongPressesAndDoubleClicks) {
  struct Step {
    TouchKind kind;
    int x, y;
    int waitMs;
  };
  // y 190 is row 3, a file, so its click carries 3 and the current position, also 3. Row 1 is a
  // folder and carries 100 + 1. A long press does not replace the click, which follows at the
  // release.
  struct Case {
    const char* what;
    int entries;
    std::vector<Step> steps;
    Posts posts;
  } cases[] = {
      {"file entry click carries the current position", 13,
       {{TouchKind::Down, 10, 190, 0}, {TouchKind::Up, 10, 190, 0}}, {{kItemClick, 3, 3}}},
      {"the pressed entry is clicked wherever the finger lifts", 13,
       {{TouchKind::Down, 10, 130, 0}, {TouchKind::Move, 10, 132, 0}, {TouchKind::Up, 10, 250, 0}},
       {{kItemClick, 2, 3}}},
      {"folder entry click carries its word", 13,
       {{TouchKind::Down, 10, 70, 0}, {TouchKind::Up, 10, 70, 0}}, {{kFolderClick, 1, 101}}},
      {"long press after 2000 ms, then the click", 13,
       {{TouchKind::Down, 10, 190, 2100}, {TouchKind::Up, 10, 190, 0}}, {{kLongPress, 3, 0}, {kItemClick, 3, 3}}},
      {"a 4-pixel move keeps the long press", 13,
       {{TouchKind::Down, 10, 190, 0}, {TouchKind::Move, 10, 194, 2100}, {TouchKind::Up, 10, 194, 0}},
       {{kLongPress, 3, 0}, {kItemClick, 3, 3}}},
      {"a 5-pixel move cancels the long press", 13,
       {{TouchKind::Down, 10, 190, 0}, {TouchKind::Move, 10, 195, 2100}, {TouchKind::Up, 10, 195, 0}},
       {{kItemClick, 3, 3}}},
      {"upward moves cancel too", 13,
       {{TouchKind::Down, 10, 190, 0}, {TouchKind::Move, 10, 185, 2100}, {TouchKind::Up, 10, 185, 0}},
       {{kItemClick, 3, 3}}},
      {"a cell beyond the entries is ignored", 2,
       {{TouchKind::Down, 10, 190, 2100}, {TouchKind::Up, 10, 190, 0}}, {}},
      {"an empty list is ignored", 0, {{TouchKind::Down, 10, 10, 2100}, {TouchKind::Up, 10, 10, 0}}, {}},
      {"first scroll button on the first page does nothing", 13,
       {{TouchKind::Down, 750, 10, 0}, {TouchKind::Up, 750, 10, 300}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts from fresh entries and the first page, so neither an earlier count nor a
    // pressed look carries over.
    Fill(c.entries, 2);
    for (const Step& s : c.steps) {
      Touch(s.kind, s.x, s.y);
      if (s.waitMs) Wait(s.waitMs);
    }
    EXPECT_EQ(Take(), c.posts);
    // -1 means that no press is held. It has to be back after ignored touches too, or the next
    // touch would start from an old press.
    EXPECT_EQ(List().m_nPressZone, -1);
    EXPECT_EQ(List().GetTopIndex(), 0);
  }
}

TEST_F(ListCtrlTest, FolderPressLooksPressedUntilReleasedOrLeft) {
  Touch(TouchKind::Down, 10, 10);
  EXPECT_EQ(m_media.GetAt(0)->m_pressed, 1);
  Touch(TouchKind::Up, 10, 10);
  EXPECT_EQ(m_media.GetAt(0)->m_pressed, 0);
  EXPECT_EQ(Take(), (Posts{{kFolderClick, 0, 100}}));
  Touch(TouchKind::Down, 10, 70);
  EXPECT_EQ(m_media.GetAt(1)->m_pressed, 1);
  // y 600 is outside the list. The pressed look goes as soon as the finger leaves, and the release
  // out there posts no folder click.
  Touch(TouchKind::Move, 10, 600);
  EXPECT_EQ(m_media.GetAt(1)->m_pressed, 0);
  Touch(TouchKind::Up, 10, 600);
  EXPECT_EQ(Take(), Posts{});
}

TEST_F(ListCtrlTest, DoubleClickPostsOnTheSecondPressOutsideTheBarBand) {
  auto send = [&](UINT msg, int x, int y) {
    // The message goes straight to the window, so the second press is a double click at a chosen
    // point and does not hang on the timing of two taps.
    SendMessageW(m_wnd->GetSafeHwnd(), msg, 0, MAKELPARAM(x, y));
    Pump();
  };
  Tap(10, 190);
  send(WM_LBUTTONDBLCLK, 10, 190);
  send(WM_LBUTTONUP, 10, 190);
  // The double click is posted at the second press, and its release still posts an ordinary click.
  // One double tap therefore gives three messages.
  EXPECT_EQ(Take(), (Posts{{kItemClick, 3, 3}, {kDoubleClick, 3, 0}, {kItemClick, 3, 3}}));
  // Wider cells and an empty touch rectangle make x 790 belong to the entry and not to the bar.
  // Both clicks are then posted there, but the double click is held back in that band.
  List().m_layout.m_rcCell = CRect(0, 0, 800, 60);
  List().m_scrollBar.m_touchRect = CRect();
  Tap(790, 190);
  send(WM_LBUTTONDBLCLK, 790, 190);
  send(WM_LBUTTONUP, 790, 190);
  EXPECT_EQ(Take(), (Posts{{kItemClick, 3, 3}, {kItemClick, 3, 3}}));
  EXPECT_EQ(List().m_bDoubleClick, 0);
}

TEST_F(ListCtrlTest, ScrollButtonsAndBarTurnPagesAndTellThePhotoWindow) {
  // The list was given a message for the photo window but no handle, so it has to find this window
  // by itself; the title is what sets it apart from a plain static.
  HWND photo = CreateWindowExW(0, u"static", u"PHOTO_WINDOW", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                               nullptr);
  auto photoPosts = [&] {
    Posts out;
    MSG msg;
    while (PeekMessageW(&msg, photo, WM_USER, WM_USER + 100, PM_REMOVE)) out.push_back({msg.message, msg.wParam, msg.lParam});
    return out;
  };
  Touch(TouchKind::Down, 750, 450);
  // The press only changes how the button looks; the page is still the first one until after the
  // release.
  EXPECT_EQ(List().m_btnScrollDown.m_flag, 1);
  Touch(TouchKind::Up, 750, 450);
  EXPECT_EQ(List().GetTopIndex(), 0);  // the page turns 100 ms after the release
  Wait(200);
  EXPECT_EQ(List().GetTopIndex(), 6);
  EXPECT_EQ(Take(), (Posts{{kPageChange, 0, 0}}));
  // The message carries the new top and how the page was reached: 1 from the lower button, 0 from
  // the bar and -1 from the upper button.
  EXPECT_EQ(photoPosts(), (Posts{{kPhoto, 6, 1}}));
  // Offset 200 of 262 falls in the last third, so the bar jumps to page 2, whose top is 12.
  Tap(750, 300);  // the bar's last page
  EXPECT_EQ(List().GetTopIndex(), 12);
  EXPECT_EQ(Take(), (Posts{{kPageChange, 0, 0}}));
  EXPECT_EQ(photoPosts(), (Posts{{kPhoto, 12, 0}}));
  // Nothing is taken from the queue after this tap. If it posted a page change, the check after
  // the next tap would find two.
  Tap(750, 450);  // no page beyond the last
  Wait(200);
  EXPECT_EQ(List().GetTopIndex(), 12);
  Tap(750, 10);
  Wait(200);
  EXPECT_EQ(List().GetTopIndex(), 6);
  EXPECT_EQ(Take(), (Posts{{kPageChange, 0, 0}}));
  EXPECT_EQ(photoPosts(), (Posts{{kPhoto, 6, -1}}));
  // Offset 130 lies in the middle third, which is page 1 and so the page already shown.
  Tap(750, 230);  // the page shown: nothing changes, and 6 was already sent
  EXPECT_EQ(List().GetTopIndex(), 6);
  EXPECT_EQ(Take(), Posts{});
  EXPECT_EQ(photoPosts(), Posts{});
  // The window must not stay behind, since lists in later tests would find it too.
  DestroyWindow(photo);
}

TEST_F(ListCtrlTest, PagesOfEntries) {
  CDListCtrl& l = List();
  // 13 entries at six a page round up to three pages, the last with one entry. Entry 5 is still on
  // the first page.
  EXPECT_EQ(l.GetPageCount(), 3);
  EXPECT_EQ(l.GetPageOfItem(12), 2);
  EXPECT_EQ(l.TopOfPage(2), 12);
  EXPECT_TRUE(l.IsLastPage(12));
  EXPECT_TRUE(l.IsFirstPage(5));
  // In scroll mode 2 the page is rounded up: 6 / 6 stays 1, but 7 / 6 becomes 2.
  l.SetScrollMode(2);
  EXPECT_EQ(l.GetPageOfItem(6), 1);
  EXPECT_EQ(l.GetPageOfItem(7), 2);
  l.SetScrollMode(0);
  Fill(6, 0);
  EXPECT_EQ(l.GetPageCount(), 1);
  // Six entries fill one page exactly, and the padding cell counts as a seventh, which needs a
  // second page.
  l.SetScrollPadding(0, 1);
  EXPECT_EQ(l.GetPageCount(), 2);
  // A page of no rows gives 0 for both answers, and there is no division by it.
  l.m_layout.m_nPerPage = 0;
  EXPECT_EQ(l.GetPageCount(), 0);
  EXPECT_EQ(l.GetPageOfItem(5), 0);
  // 100 pages on 262 pixels: the offset is cut to whole 5-pixel units first.
  l.m_layout.m_nPerPage = 1;
  Fill(100, 0);
  // Offset 9 is cut to 5 and gives 5 * 100 / 262 = 1; uncut it would give 3. Offset 10 is two
  // whole units and reaches 3, so page 2 cannot be hit here.
  EXPECT_EQ(l.PageAtPoint(750, 100 + 4), 0);
  EXPECT_EQ(l.PageAtPoint(750, 100 + 9), 1);
  EXPECT_EQ(l.PageAtPoint(750, 100 + 10), 3);
  EXPECT_EQ(l.PageAtPoint(10, 10), -1);
}

TEST_F(ListCtrlTest, SelectionSortAndFileKinds) {
  CDListCtrl& l = List();
  // Selecting an entry also brings its page into view: entry 8 is on page 1, whose top is 6. The
  // last index is 12, so 13 is refused.
  EXPECT_TRUE(l.SelectItem(8, FALSE));
  EXPECT_EQ(l.GetSingleSelection(), 8);
  EXPECT_EQ(l.GetTopIndex(), 6);
  EXPECT_FALSE(l.SelectItem(13, FALSE));
  l.SelectAllFiles(FALSE);
  EXPECT_TRUE(l.AreAllFilesSelected());
  // The two folders are left out, so 13 - 2 = 11. With more than one entry selected there is no
  // single selection, hence -1.
  EXPECT_EQ(l.CountSelected(), 11);
  EXPECT_EQ(l.GetSingleSelection(), -1);
  l.ClearSelection(FALSE);
  EXPECT_EQ(l.CountSelected(), 0);

  // Folders come before files whatever their names, and within each group upper and lower case do
  // not count: "A.mp3" stands before "b.mp3".
  struct SortCase {
    std::vector<std::pair<const char16_t*, UINT>> entries;
    std::vector<std::u16string> sorted;
  } sorts[] = {
      {{{u"b.mp3", MEDIA_ITEM_FILE}, {u"folder Z", MEDIA_ITEM_FOLDER}, {u"A.mp3", MEDIA_ITEM_FILE},
        {u"folder a", MEDIA_ITEM_FOLDER}},
       {u"folder a", u"folder Z", u"A.mp3", u"b.mp3"}},
      // Hangul syllables in their dictionary order, after Latin names; folders still first.
      {{{u"\uD55C\uAE00.mp3", MEDIA_ITEM_FILE}, {u"\uB2E4", MEDIA_ITEM_FILE}, {u"\uAC00\uB098", MEDIA_ITEM_FILE},
        {u"\uB178\uB798", MEDIA_ITEM_FOLDER}, {u"\uAC00", MEDIA_ITEM_FILE}, {u"z.mp3", MEDIA_ITEM_FILE},
        {u"\uAC15", MEDIA_ITEM_FOLDER}},
       {u"\uAC15", u"\uB178\uB798", u"z.mp3", u"\uAC00", u"\uAC00\uB098", u"\uB2E4", u"\uD55C\uAE00.mp3"}},
  };
  for (const SortCase& c : sorts) {
    m_media.Clear();
    for (const auto& [name, kind] : c.entries) m_media.Add(Entry(name, kind));
    EXPECT_TRUE(l.Sort());
    std::vector<std::u16string> names;
    for (int i = 0; i < m_media.GetCount(); ++i) names.push_back(m_media.GetAt(i)->m_texts[0].text);
    EXPECT_EQ(names, c.sorted);
  }

  // The case of the extension does not matter, but a dot and a name before it are needed, so
  // ".mp3" and "clipmp3" fail. A kind that the list does not know, such as 5, matches nothing.
  struct Kind {
    const char16_t* name;
    int kind;
    BOOL is;
  } kinds[] = {{u"x.MP3", LIST_KIND_AUDIO, TRUE}, {u".mp3", LIST_KIND_AUDIO, FALSE},
               {u"clipmp3", LIST_KIND_AUDIO, FALSE}, {u"a.rmvb", LIST_KIND_VIDEO, TRUE},
               {u"a.rm", LIST_KIND_VIDEO, TRUE},     {u"a.jpeg", LIST_KIND_PICTURE, TRUE},
               {u"a.txt", LIST_KIND_TEXT, TRUE},     {u"a.txt", 5, FALSE},
               {u"a.mp3", LIST_KIND_VIDEO, FALSE}};
  for (const Kind& k : kinds) EXPECT_EQ(l.IsFileOfKind(CString(k.name), k.kind), k.is) << int(k.kind);
  // A kind of -1 stands for the list's own kind, so it has to be set before the check.
  l.m_nKind = LIST_KIND_PICTURE;
  EXPECT_TRUE(l.IsFileOfKind(CString(u"p.PNG"), -1));
  EXPECT_TRUE(CDListCtrl::IsExcludedFolderName(CString(u"\\x"), CString(u"recycler")));
  EXPECT_TRUE(CDListCtrl::IsExcludedFolderName(CString(u"\\x"), CString(u"kpl")));
  EXPECT_FALSE(CDListCtrl::IsExcludedFolderName(CString(u"\\x"), CString(u"music")));
  // The scan test looks at the folder itself, ignoring case. A path further down, such as
  // KPL\maps, is not excluded by it.
  EXPECT_TRUE(CDListCtrl::IsExcludedScanPath(CString(u"\\sdmmc disk\\kpl")));
  EXPECT_FALSE(CDListCtrl::IsExcludedScanPath(CString(u"\\SDMMC DISK\\KPL\\maps")));
  EXPECT_TRUE(CDListCtrl::IsExcludedScanPath(CString(u"\\ResidentFlash")));
}

// The sort on made keys against the list's comparison itself: the same order over names
// that differ only in case, accents, digits, punctuation, Hangul and equal names, each
// equal run in the order it came in (every entry tagged by its path).
TEST(ListSort, KeysGiveTheComparisonsOrderAndKeepEqualEntriesInTurn) {
  const std::vector<std::pair<std::u16string, UINT>> names = {
      {u"song 00012.mp3", MEDIA_ITEM_FILE}, {u"Song 00012.MP3", MEDIA_ITEM_FILE}, {u"song 0001.mp3", MEDIA_ITEM_FILE},
      {u"song 12.mp3", MEDIA_ITEM_FILE},    {u"song 2.mp3", MEDIA_ITEM_FILE},     {u"song 00012.mp3", MEDIA_ITEM_FILE},
      {u"\uC11C\uC6B8\uC758 \uBC24", MEDIA_ITEM_FILE}, {u"\uBC24", MEDIA_ITEM_FOLDER}, {u"\uBC14\uB2E4", MEDIA_ITEM_FILE},
      {u"\uAC00\uC744", MEDIA_ITEM_FILE}, {u"\uAC00\uC744 \uBC24", MEDIA_ITEM_FILE}, {u"\uC11C\uC6B8\uC758 \uBC24", MEDIA_ITEM_FILE},
      {u"co-op", MEDIA_ITEM_FILE},          {u"coop", MEDIA_ITEM_FILE},           {u"co'op", MEDIA_ITEM_FILE},
      {u"Coop", MEDIA_ITEM_FILE},           {u"-", MEDIA_ITEM_FILE},              {u"", MEDIA_ITEM_FILE},
      {u"\u00C9clair", MEDIA_ITEM_FILE},     {u"eclair", MEDIA_ITEM_FILE},         {u"\u00E9clair", MEDIA_ITEM_FILE},
      {u"Eclair", MEDIA_ITEM_FOLDER},       {u"eclair", MEDIA_ITEM_FOLDER},       {u"ECLAIR", MEDIA_ITEM_FOLDER},
      {u"\u0661", MEDIA_ITEM_FILE},          {u"1", MEDIA_ITEM_FILE},              {u"01", MEDIA_ITEM_FILE},
      {u"_x", MEDIA_ITEM_FILE},             {u"x_", MEDIA_ITEM_FILE},             {u"a b", MEDIA_ITEM_FILE},
      {u"a  b", MEDIA_ITEM_FILE},           {u"ab", MEDIA_ITEM_FILE},             {u"Stra\u00DFe", MEDIA_ITEM_FILE},
      {u"STRASSE", MEDIA_ITEM_FILE},        {u"\u212A", MEDIA_ITEM_FILE},          {u"k", MEDIA_ITEM_FILE},
      {u"K", MEDIA_ITEM_FILE},              {u"song 00012.mp3", MEDIA_ITEM_FOLDER},
      {std::u16string(u"ab\0zz", 5), MEDIA_ITEM_FILE},  // read up to its NUL, as "ab"
      // Long names that part only after their first characters, some only in case, accents or hyphens.
      {u"Symphony No. 5 \u00E9t\u00E9", MEDIA_ITEM_FILE}, {u"symphony no. 5 ete", MEDIA_ITEM_FILE},
      {u"Symphony No. 5 co-op", MEDIA_ITEM_FILE},       {u"Symphony No. 5 coop", MEDIA_ITEM_FILE},
      {u"Symphony No. 5", MEDIA_ITEM_FILE},             {u"Symphony No. 50", MEDIA_ITEM_FILE},
      {u"Symphony No. 5 ETE", MEDIA_ITEM_FOLDER},       {u"Symphony No. 5 \u00C9t\u00E9", MEDIA_ITEM_FILE},
      {u"Symphony-No. 5", MEDIA_ITEM_FILE},             {u"Symphony No. 4 zz", MEDIA_ITEM_FILE},
  };
  // Several turns of the same names, so equal entries meet across the whole list.
  std::vector<CMediaItem> entries;
  // Equal names from different turns start far apart, so keeping their order takes a stable sort
  // and not just luck with neighbours.
  for (int turn = 0; turn < 3; ++turn)
    for (const auto& [name, kind] : names) {
      CMediaItem item;
      item.m_kind = kind;
      item.m_texts[0].text = name;
      // The tag is made from the entry's number, for example 27 gives "#Bb". Names cannot tell
      // equal entries apart, so the check below compares these tags.
      item.m_path = u"#" + std::u16string(1, char16_t(u'A' + entries.size() / 26)) +
                    std::u16string(1, char16_t(u'a' + entries.size() % 26));
      entries.push_back(item);
    }
  std::vector<CMediaItem> want = entries;
  // The expected order comes from the list's own comparison and a sort that is stable by
  // definition, so the test holds no order of its own.
  std::stable_sort(want.begin(), want.end(),
                   [](const CMediaItem& a, const CMediaItem& b) { return CDListCtrl::CompareEntries(&a, &b) < 0; });
  // Shuffled and already in order (which the sort leaves as it is).
  for (const std::vector<CMediaItem>* start : {&entries, &want}) {
    CMediaList list;
    for (const CMediaItem& item : *start) list.Add(item);
    CDListCtrl::SortEntries(list);
    ASSERT_EQ(list.GetCount(), int(want.size()));
    for (int i = 0; i < list.GetCount(); ++i)
      EXPECT_EQ(list.GetAt(i)->m_path, want[size_t(i)].m_path) << "at " << i;
  }
}

TEST_F(ListCtrlTest, DrawsRowsByStateAndTheThumbOfThePage) {
  const COLORREF normal = RGB(0, 0, 200), selected = RGB(200, 0, 0), pressed = RGB(0, 200, 0);
  WriteSkinFile("Common\\close_nor.bmp", hutest::SolidBmp(700, 60, normal));
  WriteSkinFile("Common\\close_sel.bmp", hutest::SolidBmp(700, 60, selected));
  WriteSkinFile("Common\\FMT_nor.bmp", hutest::SolidBmp(700, 60, pressed));
  m_skin.LoadImages(1);
  // The three ids are the normal, selected and pressed row pictures written above, in that order.
  for (int i = 0; i < m_media.GetCount(); ++i) m_media.GetAt(i)->SetColors(37, 38, 42);
  CDListCtrl& l = List();
  l.m_crBack = RGB(10, 10, 10);
  // Three pages share the track's 360 pixels, 120 each. For page 1 the thumb covers y 180 to 300,
  // so the probe at 200 hits it while 100 and 310 miss it.
  l.m_scrollBar.m_trackRect = CRect(780, 60, 800, 420);
  l.m_scrollBar.m_thumbColor = RGB(255, 255, 255);
  // With the top at 6, entries 7 and 8 are rows 1 and 2, where the probes at y 90 and 150 look.
  l.SetTopIndex(6);
  m_media.GetAt(7)->m_selected = 1;
  m_media.GetAt(8)->m_selected = 1;
  m_media.GetAt(8)->m_pressed = 1;  // pressed wins over selected
  CClientDC client(m_wnd.get());
  CUL2DMemDC surface;
  surface.Create(client, 800, 480);
  l.DrawInto(&surface, FALSE, TRUE);
  struct Pixel {
    int x, y;
    COLORREF colour;
  } pixels[] = {{10, 30, normal},          {10, 90, selected},         {10, 150, pressed},
                {10, 330, normal},         {10, 400, RGB(10, 10, 10)}, {790, 100, RGB(0, 0, 0)},
                {790, 200, RGB(255, 255, 255)}, {790, 310, RGB(0, 0, 0)}};
  for (const Pixel& p : pixels) EXPECT_EQ(surface.GetPixel(p.x, p.y), p.colour) << p.x << "," << p.y;
  surface.Release();
}

// Reads the names in the order the list has now, so one comparison checks both what was listed and
// how it was sorted.
std::vector<std::u16string> Names(const CMediaList& list) {
  std::vector<std::u16string> out;
  for (int i = 0; i < list.GetCount(); ++i) out.push_back(list.GetAt(i)->m_texts[0].text);
  return out;
}

TEST_F(ListCtrlTest, BrowsesFoldersOnTheAllowedRoots) {
  CDListCtrl& l = List();
  l.m_nKind = LIST_KIND_AUDIO;
  l.SetRootDrives(1, 1);
  WriteHostFile("SDMMC DISK/Music/a.MP3", "x");
  WriteHostFile("SDMMC DISK/Music/b.avi", "x");
  WriteHostFile("SDMMC DISK/Music/Pop/p.mp3", "x");
  WriteHostFile("SDMMC DISK/Music/Rock/r.mp3", "x");
  WriteHostFile("SDMMC DISK/Music/RECYCLER/x.mp3", "x");
  WriteHostFile("SDMMC DISK/Music/kpl/k.mp3", "x");
  WriteHostFile("SDMMC DISK/Music/Hid/h.mp3", "x");
  WriteHostFile("SDMMC DISK/Music/h.wma", "x");
  ASSERT_TRUE(SetFileAttributesW(u"\\SDMMC DISK\\Music\\Hid", FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(SetFileAttributesW(u"\\SDMMC DISK\\Music\\h.wma", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  WriteHostFile("USB DISK/u.mp3", "x");
  using Names_ = std::vector<std::u16string>;

  // An empty path is the level above the drives, where the allowed roots decide what is listed.
  // Without a root the call still succeeds, with an empty list.
  EXPECT_TRUE(l.BrowseFolder(CString(u""), FALSE, FALSE));
  EXPECT_EQ(Names(m_media), Names_{});  // no allowed root, no folder
  l.AddRootPath(CString(u"\\USB DISK"));
  l.AddRootPath(CString(u"\\SDMMC DISK\\"));
  l.BrowseFolder(CString(u""), FALSE, FALSE);
  // The drives come out sorted, not in the order they were added, and the separator at the end of
  // the second root does not show up in the entry's path.
  EXPECT_EQ(Names(m_media), (Names_{u"SDMMC DISK", u"USB DISK"}));
  EXPECT_EQ(m_media.GetAt(0)->m_path, u"\\SDMMC DISK");
  EXPECT_EQ(m_media.GetAt(0)->m_kind, UINT(MEDIA_ITEM_FOLDER));
  EXPECT_TRUE(l.IsAtTopFolder());

  // Both roots lie below the single separator, so removing it empties the whole set.
  l.RemoveRootPath(CString(u"\\"));
  EXPECT_TRUE(l.m_vecRootPaths.empty());
  // Of the folders in Music, only one that leads to a root is listed, so Pop is missing although
  // it holds a file of the right kind. The files of Music itself are listed by kind.
  l.AddRootPath(CString(u"\\SDMMC DISK\\Music\\Rock"));
  l.BrowseFolder(CString(u"\\SDMMC DISK\\Music"), TRUE, FALSE);
  EXPECT_EQ(Names(m_media), (Names_{u"Rock", u"a.MP3", u"h.wma"}));  // hidden and system files too
  EXPECT_EQ(m_media.GetAt(1)->m_path, u"\\SDMMC DISK\\Music\\a.MP3");
  // The flag makes the search ignore case. The file on disk is "a.MP3", so the exact search misses
  // it.
  EXPECT_EQ(l.FindEntryByText(CString(u"a.mp3"), FALSE), -1);
  EXPECT_EQ(l.FindEntryByText(CString(u"a.mp3"), TRUE), 1);
  l.m_nKind = LIST_KIND_VIDEO;
  l.BrowseFolder(CString(u"\\SDMMC DISK\\Music"), FALSE, FALSE);
  EXPECT_EQ(Names(m_media), (Names_{u"Rock", u"b.avi"}));
  // Folders on the way to a root: a hidden one is listed, the excluded names never.
  l.m_nKind = LIST_KIND_AUDIO;
  l.m_vecRootPaths.clear();
  // A root does not lift an exclusion: neither RECYCLER, a root itself, nor kpl, which only leads
  // to one, appears.
  for (const char16_t* root : {u"\\SDMMC DISK\\Music\\Hid", u"\\SDMMC DISK\\Music\\kpl\\x",
                               u"\\SDMMC DISK\\Music\\RECYCLER", u"\\SDMMC DISK\\Music\\Pop"})
    l.AddRootPath(CString(root));
  l.BrowseFolder(CString(u"\\SDMMC DISK\\Music"), FALSE, FALSE);
  EXPECT_EQ(Names(m_media), (Names_{u"Hid", u"Pop", u"a.MP3", u"h.wma"}));

  l.m_vecRootPaths = {CString(u"\\SDMMC DISKX")};  // no separator is required after the path
  // The check compares beginnings of paths. "\SDMMC DISK" begins "\SDMMC DISKX", so the card
  // counts as lying on the way to that root.
  EXPECT_TRUE(l.IsOnRootPath(CString(u"\\SDMMC DISK")));
  EXPECT_FALSE(l.IsOnRootPath(CString(u"\\USB DISK")));
  l.BrowseFolder(CString(u""), FALSE, FALSE);
  EXPECT_EQ(Names(m_media), (Names_{u"SDMMC DISK"}));

  // The whole tree comes as one sorted list of files without folders, so h.mp3, k.mp3 and x.mp3
  // appear from folders that browsing leaves out. The kind still holds: b.avi is missing.
  l.ListAllFiles(CString(u"\\SDMMC DISK"), FALSE);  // no exclusions in the tree listing
  EXPECT_EQ(Names(m_media), (Names_{u"a.MP3", u"h.mp3", u"h.wma", u"k.mp3", u"p.mp3", u"r.mp3", u"x.mp3"}));
  EXPECT_EQ(l.GetCurrentFolder(), CString(u"\\SDMMC DISK"));

  // Two dots cut the last part of the path, with either separator and also when one stands at the
  // end. At the top level there is nothing left to cut, and the path stays empty.
  struct Child {
    const char16_t *base, *name, *path;
  } children[] = {{u"", u"SDMMC DISK", u"\\SDMMC DISK"},
                  {u"\\SDMMC DISK/Music/", u"..", u"\\SDMMC DISK"},
                  {u"\\USB DISK", u"..", u""},
                  {u"", u"..", u""},
                  {u"\\a\\", u".", u"\\a"}};
  for (const Child& c : children)
    EXPECT_EQ(CDListCtrl::BuildChildPath(CString(c.base), CString(c.name)), CString(c.path));
}

// The browse lists a link as what it leads to inside the root and leaves out one that
// leads out or nowhere; a name the path limit cannot hold below its folder is left out too.
TEST_F(ListCtrlTest, BrowseListsLinksAsWhatTheyLeadToAndOnlyNamesThePathLimitHolds) {
  CDListCtrl& l = List();
  l.m_nKind = LIST_KIND_AUDIO;
  // OutFolder is made a root as well, so its absence from the listing comes from where its link
  // leads and not from a missing root.
  for (const char16_t* root : {u"\\SDMMC DISK\\Links\\Sub", u"\\SDMMC DISK\\Links\\ToFolder",
                               u"\\SDMMC DISK\\Links\\OutFolder"})
    l.AddRootPath(CString(root));
  WriteHostFile("SDMMC DISK/Links/real.mp3", "x");
  WriteHostFile("SDMMC DISK/Links/Sub/s.mp3", "x");
  WriteHostFile("../outside.mp3", "x");  // beside the device folder, outside it
  const std::string links = HostPath("SDMMC DISK/Links/");
  // Two links stay inside the device folder. Two lead to the file beside it, once by a full path
  // and once by climbing three folders, OutFolder leads to another place, and the last points to
  // nothing.
  const struct {
    const char* name;
    std::string target;
  } made[] = {
      {"to-file.mp3", "real.mp3"},         {"ToFolder", "Sub"},
      {"out.mp3", Root() + "/outside.mp3"}, {"OutFolder", "/tmp"},
      {"up.mp3", "../../../outside.mp3"},  {"gone.mp3", "nothing.mp3"},
  };
  for (const auto& m : made) ASSERT_EQ(symlink(m.target.c_str(), (links + m.name).c_str()), 0) << m.name;
  l.BrowseFolder(CString(u"\\SDMMC DISK\\Links"), TRUE, FALSE);
  using Names_ = std::vector<std::u16string>;
  EXPECT_EQ(Names(m_media), (Names_{u"Sub", u"ToFolder", u"real.mp3", u"to-file.mp3"}));
  for (int i = 0; i < m_media.GetCount(); ++i)
    EXPECT_EQ(m_media.GetAt(i)->m_kind, UINT(i < 2 ? MEDIA_ITEM_FOLDER : MEDIA_ITEM_FILE)) << i;

  // Three folders of 100 characters below the card: a device path of 314.
  std::string deep = "SDMMC DISK";
  std::u16string deepDevice = u"\\SDMMC DISK";
  // The card takes 11 characters and each folder 101 with its separator: 11 + 3 * 101 = 314.
  for (char part : {'a', 'b', 'c'}) {
    deep += "/" + std::string(100, part);
    deepDevice += u"\\" + std::u16string(100, char16_t(part));
  }
  ASSERT_EQ(deepDevice.size(), 314u);
  // The folder, a separator, the name and its end: 510 are held, 511 are not.
  WriteHostFile(deep + "/" + std::string(190, 'k') + ".mp3", "x");
  // The first name needs 314 + 1 + 194 + 1 = 510 and this one 511, so the pair stands on both
  // sides of the limit.
  WriteHostFile(deep + "/" + std::string(191, 'n') + ".mp3", "x");
  l.AddRootPath(CString(deepDevice.c_str()));
  l.BrowseFolder(CString(deepDevice.c_str()), TRUE, FALSE);
  EXPECT_EQ(Names(m_media), (Names_{std::u16string(190, u'k') + u".mp3"}));
}

TEST_F(ListCtrlTest, FolderHasMediaFilesSkipsHiddenFilesAndFolders) {
  CDListCtrl& l = List();
  l.m_nKind = LIST_KIND_AUDIO;
  struct Case {
    const char* what;
    std::vector<const char*> files;
    const char16_t* hidden;  // made hidden after writing
    const char16_t* system;
    const char16_t* start;
    BYTE found;
  } cases[] = {
      {"a file deep down", {"T1/a/b/c.ogg"}, nullptr, nullptr, u"\\T1", 1},
      {"wrong kind only", {"T2/a/c.avi"}, nullptr, nullptr, u"\\T2", 0},
      {"only a hidden file", {"T3/a/c.mp3"}, u"\\T3\\a\\c.mp3", nullptr, u"\\T3", 0},
      {"inside a hidden folder", {"T4/h/c.mp3"}, u"\\T4\\h", nullptr, u"\\T4", 0},
      {"inside a system folder", {"T5/s/c.mp3"}, nullptr, u"\\T5\\s", u"\\T5", 0},
      {"a hidden start folder is searched", {"T6/h/c.mp3"}, u"\\T6\\h", nullptr, u"\\T6\\h", 1},
      {"the navigation folder is skipped", {"SDMMC DISK/KPL/c.mp3"}, nullptr, nullptr, u"\\SDMMC DISK", 0},
      {"a missing folder", {}, nullptr, nullptr, u"\\none", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* f : c.files) WriteHostFile(f, "x");
    if (c.hidden) ASSERT_TRUE(SetFileAttributesW(c.hidden, FILE_ATTRIBUTE_HIDDEN));
    if (c.system) ASSERT_TRUE(SetFileAttributesW(c.system, FILE_ATTRIBUTE_SYSTEM));
    // The answer comes back through this variable. It is cleared for every case, so a 1 from the
    // case before cannot pass for a find.
    BYTE found = 0;
    l.FolderHasMediaFiles(CString(c.start), &found);
    EXPECT_EQ(found, c.found);
  }
}

TEST_F(ListCtrlTest, LongPressFiresAtTwoSecondsOfVirtualTime) {
  InjectTouch(TouchKind::Down, 10, 190);
  Pump(1);  // dispatched, 10 ms on
  // The pump has already put the clock 10 ms past the press, so this makes 1990 and the press must
  // still be silent. The next pump and the 10 ms after it take the clock past 2000.
  platform::clock::Advance(1980);
  Pump(1);
  EXPECT_EQ(Take(), Posts{});
  platform::clock::Advance(10);
  Pump(1);
  EXPECT_EQ(Take(), (Posts{{kLongPress, 3, 0}}));
  Touch(TouchKind::Up, 10, 190);
  EXPECT_EQ(Take(), (Posts{{kItemClick, 3, 3}}));
}

// Scroll mode 1 moves a cell a step while a scroll button is held, every 100 ms, to the end of the content.
TEST_F(ListCtrlTest, StepScrollingFollowsTheHeldButton) {
  // Mode 1 moves 60 pixels a step and ends at 13 * 60 - 360 = 420, where the last page is full. In
  // mode 2 the step grows before it is used, so the press moves 14 and the next two steps 18 and
  // 22. The shift is minus what remains of the position after whole rows: 68 is row 1 and -8.
  struct Case {
    const char* what;
    int mode;
    int x, y;  // the button
    int startPos;
    int holdMs;
    long long pos;
    int top, shift;
  } cases[] = {
      {"the press steps at once", 1, 750, 450, 0, 0, 60, 1, 0},
      {"then every 100 ms", 1, 750, 450, 0, 200, 180, 3, 0},
      {"up to the end of the content", 1, 750, 450, 0, 1500, 420, 7, 0},
      {"up towards the start", 1, 750, 10, 240, 100, 120, 2, 0},
      {"never before the start", 1, 750, 10, 60, 1000, 0, 0, 0},
      {"pixel steps grow by 4 from 10", 2, 750, 450, 0, 200, 14 + 18 + 22, 0, -54},
      {"towards the start too", 2, 750, 10, 100, 100, 100 - 14 - 18, 1, -8},
  };
  CDListCtrl& l = List();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Wait(1000);  // no double click with the case before
    l.SetScrollMode(c.mode);
    // The position is written directly, so the top entry and the row shift have to be derived from
    // it before a touch relies on them.
    l.m_nScrollPos = c.startPos;
    l.SyncTopFromScroll(FALSE);
    l.m_nCurPage = 0;
    Touch(TouchKind::Down, c.x, c.y);
    if (c.holdMs) Wait(c.holdMs);
    Touch(TouchKind::Up, c.x, c.y);
    Wait(300);  // released: no further step
    EXPECT_EQ(l.m_nScrollPos, c.pos);
    EXPECT_EQ(l.GetTopIndex(), c.top);
    EXPECT_EQ(l.m_nRowShift, c.shift);
    // However many steps were made, the end is reported once, at the release.
    EXPECT_EQ(Take(), (Posts{{kScrollEnd, 0, 0}}));
    EXPECT_EQ(l.m_bAutoScroll, 0);
    // The grown step must go back to 10, or the next hold would start at speed.
    EXPECT_EQ(l.m_nScrollStep, 10);
  }
  // Leaving the held button decelerates: the step loses four tenths until it is 10 or less, then
  // the scroll stops after a second.
  Wait(1000);
  l.m_nScrollPos = 0;
  l.SyncTopFromScroll(FALSE);
  Touch(TouchKind::Down, 750, 450);
  Wait(200);
  Touch(TouchKind::Move, 790, 300);  // onto the bar, beside the content
  EXPECT_EQ(l.m_bDecelerate, 1);
  Wait(1200);
  // The hold made steps of 14, 18 and 22, which is 54. The first slowed step is 22 - 8 = 14; the
  // next would be 14 - 5 = 9, which is below 10 and moves nothing.
  EXPECT_EQ(l.m_nScrollPos, 54 + 14);
  EXPECT_EQ(l.m_bAutoScroll, 0);
  Touch(TouchKind::Up, 790, 300);
  // This way of ending posts no scroll end, and the late release on the bar posts nothing either.
  EXPECT_EQ(Take(), Posts{});
}

// Scroll mode 2: a drag of more than 20 pixels moves the content by the finger's distance.
TEST_F(ListCtrlTest, PixelScrollingFollowsTheFingerAndTheBar) {
  // Up to 20 pixels the touch stays a click. Once a drag runs, small moves count too: 300 to 270
  // starts it and 268 makes 32. A drag posts the scroll end in place of the click, and the
  // position stays within 0 and 420.
  struct Case {
    const char* what;
    int startPos;
    std::vector<std::pair<TouchKind, int>> touches;  // at x 10
    long long pos;
    int top, shift;
    Posts posts;
  } cases[] = {
      {"a small move is no drag", 0, {{TouchKind::Down, 300}, {TouchKind::Move, 290}, {TouchKind::Up, 290}}, 0, 0, 0,
       {{kItemClick, 5, 3}}},
      {"dragging up moves towards the end", 0,
       {{TouchKind::Down, 300}, {TouchKind::Move, 250}, {TouchKind::Move, 200}, {TouchKind::Up, 200}}, 100, 1, -40,
       {{kScrollEnd, 0, 0}}},
      {"a running drag follows every pixel", 0,
       {{TouchKind::Down, 300}, {TouchKind::Move, 270}, {TouchKind::Move, 268}, {TouchKind::Up, 268}}, 32, 0, -32,
       {{kScrollEnd, 0, 0}}},
      {"dragging down moves towards the start, not past it", 100,
       {{TouchKind::Down, 100}, {TouchKind::Move, 300}, {TouchKind::Up, 300}}, 0, 0, 0, {{kScrollEnd, 0, 0}}},
      {"never past the end of the content", 300,
       {{TouchKind::Down, 340}, {TouchKind::Move, 40}, {TouchKind::Up, 40}}, 420, 7, 0, {{kScrollEnd, 0, 0}}},
      {"a drag from below the last entry ends at the release", 300,
       {{TouchKind::Down, 400}, {TouchKind::Move, 340}, {TouchKind::Up, 340}}, 360, 6, 0, {{kScrollEnd, 0, 0}}},
      {"and so does one lifted outside the list", 0,
       {{TouchKind::Down, 300}, {TouchKind::Move, 200}, {TouchKind::Up, 600}}, 100, 1, -40, {{kScrollEnd, 0, 0}}},
  };
  CDListCtrl& l = List();
  l.SetScrollMode(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Wait(1000);  // no double click with the case before
    l.m_nScrollPos = c.startPos;
    l.SyncTopFromScroll(FALSE);
    for (const auto& [kind, y] : c.touches) {
      // A step below the screen is sent as a release whatever its kind, so only the last step of a
      // case may lie there.
      if (y < 480) {
        Touch(kind, 10, y);
      } else {  // below the list (the screen ends at 480): straight to the window, as a captured touch comes
        SendMessageW(m_wnd->GetSafeHwnd(), WM_LBUTTONUP, 0, MAKELPARAM(10, y));
        Pump();
      }
    }
    EXPECT_EQ(l.m_bAutoScroll, 0);
    EXPECT_EQ(l.m_nScrollPos, c.pos);
    EXPECT_EQ(l.GetTopIndex(), c.top);
    EXPECT_EQ(l.m_nRowShift, c.shift);
    EXPECT_EQ(Take(), c.posts);
  }
  // A drag lifted over an empty cell ends too, so the next tap is a click.
  Wait(1000);
  // Four entries fit on the page and y 300 is the empty cell 5, so nothing moves, but the drag
  // must still close. Both gestures are read together, and a drag left open would show as a
  // missing click.
  Fill(4, 0);
  Touch(TouchKind::Down, 10, 100);
  Touch(TouchKind::Move, 10, 300);
  Touch(TouchKind::Up, 10, 300);
  Wait(1000);
  Tap(10, 100);
  EXPECT_EQ(Take(), (Posts{{kScrollEnd, 0, 0}, {kItemClick, 1, 3}}));
  Fill(13, 2);
  // The bar's track maps to the content: 262 pixels over 13 rows of 60.
  l.m_scrollBar.m_trackRect = CRect(700, 100, 800, 362);
  // The whole content of 780 pixels lies on the 262 of the track. The middle, offset 131, gives
  // 390, and offset 261 gives 777, which is held at 420.
  struct Bar {
    int y;
    long long pos;
  } bars[] = {{101, 0}, {100 + 131, 390}, {361, 420}};
  for (const Bar& b : bars) {
    SCOPED_TRACE(b.y);
    Wait(1000);
    Tap(750, b.y);
    EXPECT_EQ(l.m_nScrollPos, b.pos);
    EXPECT_EQ(l.GetTopIndex(), int(b.pos / 60));
    EXPECT_EQ(Take(), (Posts{{kScrollEnd, 0, 0}}));
  }
}

TEST_F(ListCtrlTest, ScrollBookkeepingAndCellRectangles) {
  CDListCtrl& l = List();
  // The row is the position divided by 60; the top is that row times the columns, less the lead
  // cells, and not below 0. So 130 is row 2: top 4 with two columns, 1 with one lead cell, and in
  // each case 10 pixels are cut off.
  struct Sync {
    long long pos;
    int columns, lead;
    int top, shift;
  } syncs[] = {{0, 1, 0, 0, 0}, {59, 1, 0, 0, -59}, {60, 1, 0, 1, 0}, {130, 1, 0, 2, -10},
               {130, 2, 0, 4, -10}, {130, 1, 1, 1, -10}, {30, 1, 1, 0, -30}};
  for (const Sync& c : syncs) {
    SCOPED_TRACE(c.pos);
    l.m_layout.m_nColumns = c.columns, l.m_layout.m_nLeadCells = c.lead;
    l.m_nScrollPos = c.pos;
    l.SyncTopFromScroll(FALSE);
    EXPECT_EQ(l.GetTopIndex(), c.top);
    EXPECT_EQ(l.m_nRowShift, c.shift);
  }
  // One column without lead cells makes the content 780 pixels high again, which the limit of 420
  // below needs.
  l.m_layout.m_nColumns = 1, l.m_layout.m_nLeadCells = 0;
  l.m_nScrollPos = 1000;
  l.ClampScroll(FALSE);
  EXPECT_EQ(l.m_nScrollPos, 420);
  l.m_nScrollPos = -5;
  l.ClampScroll(FALSE);
  EXPECT_EQ(l.m_nScrollPos, 0);
  // A layout never set up has cells of no height: nothing to scroll, and no division by it.
  CDListCtrl fresh;
  fresh.m_nScrollPos = 50;
  fresh.ClampScroll(TRUE);
  EXPECT_EQ(fresh.GetTopIndex(), 0);
  fresh.m_layout.CreateImageFields(1 << 30);  // refused, not a huge allocation
  EXPECT_EQ(fresh.m_layout.m_nImageFieldCount, 0);
  EXPECT_EQ(fresh.m_layout.m_imageFields, nullptr);

  // With onPage the index counts from the top of the page, otherwise from the start of the list.
  // Mode 2 allows one more row, since a shifted page shows part of a seventh. LIST_HIT_PART gives
  // the place right below the rows, and with two columns entry 3 is the second cell of row 1.
  struct Cell {
    int top, mode, columns, lead, index;
    BOOL onPage;
    BOOL ok;
    POINT at;
  } cells[] = {
      {0, 0, 1, 0, 2, FALSE, TRUE, {0, 120}},   {6, 0, 1, 0, 8, FALSE, TRUE, {0, 120}},
      {6, 0, 1, 0, 2, TRUE, TRUE, {0, 120}},    {0, 0, 1, 0, 13, FALSE, FALSE, {}},
      {0, 0, 1, 0, 6, TRUE, FALSE, {}},         {0, 2, 1, 0, 6, TRUE, TRUE, {0, 360}},
      {0, 2, 1, 0, 7, TRUE, FALSE, {}},         {6, 0, 1, 0, LIST_HIT_PART, TRUE, TRUE, {0, 360}},
      {0, 0, 1, 1, 0, FALSE, TRUE, {0, 60}},    {0, 0, 2, 0, 3, FALSE, TRUE, {700, 60}},
      {0, 0, 1, 0, -1, FALSE, FALSE, {}},
  };
  for (const Cell& c : cells) {
    SCOPED_TRACE(testing::Message() << c.index << " top " << c.top);
    l.SetTopIndex(c.top);
    l.SetScrollMode(c.mode);
    l.m_layout.m_nColumns = c.columns, l.m_layout.m_nLeadCells = c.lead;
    CRect r;
    EXPECT_EQ(l.GetCellRectOf(l.m_layout.m_rcCell, c.index, c.onPage, &r), c.ok);
    if (c.ok) EXPECT_EQ(r, CRect(c.at.x, c.at.y, c.at.x + 700, c.at.y + 60));
  }
}

TEST_F(ListCtrlTest, MovesSearchesAndForwards) {
  CDListCtrl& l = List();
  // The names run "ea", "eb" and so on, so "eg" marks the entry that starts at 6 and shows where
  // it went.
  for (int i = 0; i < m_media.GetCount(); ++i) m_media.GetAt(i)->m_texts[0].text = u"e" + std::u16string(1, u'a' + i);
  l.SelectItem(6, FALSE);
  EXPECT_EQ(l.GetTopIndex(), 6);
  // -1 stands for the single selected entry; a number names the entry to move. In both cases the
  // view follows the entry across the page border between 5 and 6.
  EXPECT_TRUE(l.MoveSelectedUp(-1));  // the selected entry, onto the page before
  EXPECT_EQ(m_media.GetAt(5)->m_texts[0].text, u"eg");
  EXPECT_EQ(m_media.GetAt(6)->m_texts[0].text, u"ef");
  EXPECT_EQ(l.GetTopIndex(), 0);
  EXPECT_TRUE(l.MoveSelectedDown(5));
  EXPECT_EQ(m_media.GetAt(6)->m_texts[0].text, u"eg");
  EXPECT_EQ(l.GetTopIndex(), 6);
  // The first entry cannot go up nor the last one down, and neither is moved round to the other
  // end.
  EXPECT_FALSE(l.MoveSelectedUp(0));
  EXPECT_FALSE(l.MoveSelectedDown(12));
  l.ClearSelection(FALSE);
  EXPECT_FALSE(l.MoveSelectedDown(-1));  // no single selection
  // The name matches "ec" without regard to case, and that entry is a file. The same name asked
  // for as a folder is not found.
  CMediaItem probe = Entry(u"EC");
  EXPECT_TRUE(l.ContainsFileNamed(&probe));
  probe.m_kind = MEDIA_ITEM_FOLDER;
  EXPECT_FALSE(l.ContainsFileNamed(&probe));
  EXPECT_FALSE(l.ContainsFileNamed(nullptr));

  m_media.SetCurrent(9);
  // With 13 entries and six rows, the last full page starts at 7. Both offsets end there, and
  // entry 9 is then on the third row.
  l.ScrollCurrentIntoView(1, FALSE);
  EXPECT_EQ(l.GetTopIndex(), 7);
  EXPECT_TRUE(l.IsCurrentItemShown());
  l.ScrollCurrentIntoView(-5, FALSE);  // past the end: the last full page
  EXPECT_EQ(l.GetTopIndex(), 7);
  l.SetTopIndex(0);
  EXPECT_FALSE(l.IsCurrentItemShown());
  // Both calls move the current position and return the new one, so the second starts from 10.
  EXPECT_EQ(l.NextItem(), 10);
  EXPECT_EQ(l.GetCurrentPosition(), 10);
  EXPECT_EQ(l.PrevItem(), 9);

  // No list at all counts as unassigned, but an empty list does not. A list with entries does once
  // their play states are -1.
  EXPECT_TRUE(CDListCtrl::AllEntriesUnassigned(nullptr));
  CMediaList empty;
  EXPECT_FALSE(CDListCtrl::AllEntriesUnassigned(&empty));
  EXPECT_FALSE(CDListCtrl::AllEntriesUnassigned(&m_media));
  for (int i = 0; i < m_media.GetCount(); ++i) m_media.GetAt(i)->m_playState = -1;
  EXPECT_TRUE(CDListCtrl::AllEntriesUnassigned(&m_media));
}

// A scan worker fills in entries' texts and adds entries (which moves them
// all whenever the list grows), under the media list's lock, while the window
// thread selects and searches: each entry is used under the same lock, so the
// address sanitizer sees no use of a freed text or a moved entry.
TEST_F(ListCtrlTest, SelectionAndSearchHoldTheMediaListWhileTheyUseAnEntry) {
  CDListCtrl& l = List();
  std::atomic<bool> stop{false};
  std::atomic<int> cycles{0};
  std::thread worker([&] {
    // The bound ends the thread even if stop is never seen, and twenty thousand rounds are far
    // more than the window thread needs.
    for (int cycle = 0; cycle < 20000 && !stop; ++cycle) {
      {
        // The lock ends with this block, before cycles goes up, so a count of 1 means one full
        // pass over the texts is done.
        CMediaListLock hold(m_media);
        for (int i = 0; i < m_media.GetCount(); ++i)  // a new buffer for every text, the old one freed
          m_media.GetAt(i)->m_texts[0].text = std::u16string(24 + cycle % 8, u'a' + char16_t(i % 26));
        if (m_media.GetCount() < 300) m_media.Add(Entry(u"added.mp3"));
      }
      ++cycles;
    }
  });
  for (int round = 0; round < 300; ++round) {
    // No entry has this name, so the search reads every text and meets those the worker is just
    // replacing.
    EXPECT_EQ(l.FindEntryByText(u"missing", TRUE), -1);
    EXPECT_TRUE(l.SelectItem(5, FALSE));
    std::this_thread::yield();
  }
  // A busy machine may not have run the worker yet: every text is rewritten at least once.
  while (cycles == 0) std::this_thread::yield();
  stop = true;
  // From here on the entries are used without the lock, which is allowed only because the worker
  // has ended.
  worker.join();
  EXPECT_EQ(l.GetSingleSelection(), 5);
  m_media.GetAt(7)->m_texts[0].text = u"Song.mp3";
  EXPECT_EQ(l.FindEntryByText(u"song.mp3", TRUE), 7);
}

// Group headers: a header before each entry whose group text differs, pushing the entries below it down.
TEST_F(ListCtrlTest, GroupHeadersAreDrawnAndHitTested) {
  const COLORREF row = RGB(0, 0, 200), header = RGB(0, 90, 0), back = RGB(10, 10, 10);
  WriteSkinFile("Common\\close_nor.bmp", hutest::SolidBmp(700, 60, row));
  m_skin.LoadImages(1);
  // These go into text column 1, which the group part names as its column. The groups begin at
  // entries 0, 2 and 4.
  const char16_t* groups[] = {u"A", u"a", u"B", u"B", u"C", u"C"};
  for (int i = 0; i < 6; ++i) {
    m_media.GetAt(i)->m_texts[1].text = groups[i];
    m_media.GetAt(i)->SetColors(37, 37, 37);
  }
  CDListCtrl& l = List();
  l.m_crBack = back;
  CDListPart& g = l.m_layout.m_groupPart;
  g.m_shown = 1, g.m_groupColumn = 1, g.m_followsContent = 1;
  g.m_rect = CRect(0, 0, 700, 30);
  g.m_backColor = header;
  CUL2DMemDC surface;
  CClientDC client(m_wnd.get());
  surface.Create(client, 800, 480);
  // Drawing works out where the headers stand, so it has to come before the group records and the
  // hit tests are checked.
  l.DrawInto(&surface, FALSE, FALSE);
  ASSERT_EQ(l.m_vecGroups.size(), 3u);  // "A" and "a" are one group
  EXPECT_EQ(l.m_vecGroups[0].m_rect, CRect(0, 0, 700, 30));
  EXPECT_EQ(l.m_vecGroups[1].m_index, 2);
  // One header of 30 and two rows of 60 stand above the second header: 30 + 120 = 150. Another
  // header and two rows put the third at 300.
  EXPECT_EQ(l.m_vecGroups[1].m_rect, CRect(0, 150, 700, 180));
  EXPECT_EQ(l.m_vecGroups[2].m_rect, CRect(0, 300, 700, 330));
  EXPECT_EQ(l.m_nGroupsHeight, 90);
  EXPECT_EQ(l.m_bGroupShiftPending, 1);
  // A header answers with the first entry of its group. The rows are pushed down by the headers
  // above them: entry 4 begins at 330 and not at 240.
  struct Spot {
    int y;
    COLORREF colour;
    int zone, index;
  } spots[] = {{10, header, LIST_ZONE_GROUP, 0}, {40, row, LIST_ZONE_ITEM, 0},   {140, row, LIST_ZONE_ITEM, 1},
               {165, header, LIST_ZONE_GROUP, 2}, {200, row, LIST_ZONE_ITEM, 2}, {310, header, LIST_ZONE_GROUP, 4},
               {340, row, LIST_ZONE_ITEM, 4}};
  for (const Spot& s : spots) {
    SCOPED_TRACE(s.y);
    EXPECT_EQ(surface.GetPixel(10, s.y), s.colour);
    int index = -1;
    EXPECT_EQ(l.HitTest({10, s.y}, &index, nullptr), s.zone);
    EXPECT_EQ(index, s.index);
  }
  surface.Release();
}

// Icons, texts cut before image fields, file numbering, the scroll buttons' images and the picture thumb.
TEST_F(ListCtrlTest, DrawsIconsTextsNumbersButtonsAndThumb) {
  const COLORREF ball = RGB(250, 200, 0), normal = RGB(0, 0, 200), selected = RGB(200, 0, 0), pressed = RGB(0, 200, 0);
  WriteSkinFile("Common\\BALL.bmp", hutest::SolidBmp(100, 60, ball));
  WriteSkinFile("Common\\close_nor.bmp", hutest::SolidBmp(100, 60, normal));
  WriteSkinFile("Common\\close_sel.bmp", hutest::SolidBmp(100, 60, selected));
  WriteSkinFile("Common\\FMT_nor.bmp", hutest::SolidBmp(100, 60, pressed));
  m_skin.LoadImages(1);
  CDListCtrl& l = List();
  const COLORREF back = RGB(0, 0, 0);
  l.m_crBack = back;
  CClientDC client(m_wnd.get());
  CUL2DMemDC picture;
  picture.Create(client, 40, 40);
  picture.FillSolidRect(0, 0, 40, 40, RGB(1, 2, 3));
  // Only token 7 has a picture. Entry 1 asks for it below; the others take their icon from the
  // skin.
  l.SetIconPictureSource([&](UINT token) -> CDC* { return token == 7 ? &picture : nullptr; });
  l.m_layout.CreatePictureFields(1);
  l.m_layout.m_iconFields[0].m_rect = CRect(600, 10, 640, 50);
  l.m_layout.CreateTextFields(1);
  l.m_layout.m_textFields[0].m_rect = CRect(0, 0, 200, 60);
  l.m_layout.m_textFields[0].SetColors(RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255));
  l.m_layout.m_textFields[0].m_font.Set(u"", 0, 400, 24, DT_LEFT | DT_VCENTER);
  l.m_layout.CreateImageFields(1);
  l.m_layout.m_imageFields[0].m_rect = CRect(150, 0, 190, 60);
  // The field draws nothing but still takes its place, so a text in the same row has to end before
  // it.
  l.m_layout.m_imageFields[0].m_fromEntry = 1;  // the entry's slot: image 0 draws nothing
  for (int i = 0; i < m_media.GetCount(); ++i) {
    CMediaItem& e = *m_media.GetAt(i);
    // The text is much wider than its field, so wherever the row ends it is the cut that shows,
    // not the end of the text.
    e.m_texts[0].text = u"WWWWWWWWWWWWWWWWWWWWWWWW";
    e.SetIconMode(1);
    e.SetType(1);
    e.m_pictureCount = 1;
    e.m_pictures[0].imageId = 36;
  }
  m_media.GetAt(1)->m_pictures[0].useBitmap = 1, m_media.GetAt(1)->m_pictures[0].bitmap = 7;
  m_media.GetAt(2)->m_pictures[0].shown = 0;
  m_media.GetAt(3)->m_imageParts[0].shown = 0;  // no image field: the text runs on
  m_media.GetAt(3)->m_texts[0].text = u"x.mp3";
  m_media.SetFolderCount(3);
  l.m_layout.m_bNumberFiles = 1;
  m_media.GetAt(0)->m_kind = MEDIA_ITEM_FOLDER;
  l.m_btnScrollUp.m_rect = CRect(700, 0, 800, 50);
  // The order is normal, pressed and end of the list. The upper button therefore shows 38 on the
  // first page and the lower one on the last.
  l.m_btnScrollUp.m_images.Set(37, 42, 38);
  l.m_btnScrollDown.m_rect = CRect(700, 430, 800, 480);
  l.m_btnScrollDown.m_images.Set(37, 42, 38);
  l.m_scrollBar.m_rect = CRect(780, 60, 800, 420);
  l.m_scrollBar.m_trackRect = CRect(780, 60, 800, 420);
  // Just the height of 40 matters for where the thumb goes along the track: y 60 to 100 on the
  // first page and 380 to 420 on the last.
  l.m_scrollBar.m_thumbRect = CRect(780, 0, 800, 40);
  l.m_scrollBar.m_thumbImages.Set(36, 36, 0);

  CUL2DMemDC surface;
  surface.Create(client, 800, 480);
  auto inkRight = [&](int top) {  // the rightmost text pixel in a row's text field
    int right = -1;
    for (int y = top; y < top + 60; ++y)
      for (int x = 0; x < 200; ++x)
        if (surface.GetPixel(x, y) != back) right = std::max(right, x);
    return right;
  };
  struct Frame {
    const char* what;
    int top;
    COLORREF up, down, thumbTop, thumbBottom;
  } frames[] = {{"first page", 0, selected, normal, ball, back}, {"last page", 12, normal, selected, back, ball}};
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.what);
    l.SetTopIndex(f.top);
    l.DrawInto(&surface, FALSE, TRUE);
    EXPECT_EQ(surface.GetPixel(750, 20), f.up);
    EXPECT_EQ(surface.GetPixel(750, 450), f.down);
    EXPECT_EQ(surface.GetPixel(790, 70), f.thumbTop);
    EXPECT_EQ(surface.GetPixel(790, 410), f.thumbBottom);
  }
  l.SetTopIndex(0);
  l.m_btnScrollDown.m_flag = 1;  // held
  l.DrawInto(&surface, FALSE, TRUE);
  // The flag is put back after the draw, since the draws further down expect a button that is not
  // held.
  l.m_btnScrollDown.m_flag = 0;
  EXPECT_EQ(surface.GetPixel(750, 450), pressed);
  struct Icon {
    int y;
    COLORREF colour;
  } icons[] = {{30, ball}, {90, RGB(1, 2, 3)}, {150, back}, {210, ball}};
  for (const Icon& i : icons) EXPECT_EQ(surface.GetPixel(620, i.y), i.colour) << i.y;
  // The picture is 100 pixels wide but its field ends at 640, so nothing may be drawn beyond that.
  EXPECT_EQ(surface.GetPixel(660, 30), back);
  int cut = inkRight(0);
  EXPECT_GT(cut, 100);
  EXPECT_LT(cut, 140);  // 10 pixels before the field at 150
  EXPECT_GE(inkRight(120), 100);

  // Numbering: files count from the folder count (3), folders keep their names.
  auto rowMatches = [&](int top, const char16_t* text) {
    CUL2DMemDC expected;
    expected.Create(client, 800, 480);
    expected.FillSolidRect(0, 0, 800, 480, back);
    CUL2DLabel label;
    label.SetRect(0, top, 140, 60);
    label.SetText(CString(text));
    label.SetEllipsis(1);
    label.SetTransparent(1);
    label.SetFont(u"", RGB(255, 255, 255), 400, 24, DT_LEFT | DT_VCENTER);
    label.Draw(expected, 0);
    for (int y = top; y < top + 60; ++y)
      for (int x = 0; x < 140; ++x)
        if (surface.GetPixel(x, y) != expected.GetPixel(x, y)) return false;
    return true;
  };
  // Three folders now stand in front, which agrees with the folder count of 3. Entry 3 is then the
  // first file and gets the number 01.
  for (int i = 0; i < 3; ++i) m_media.GetAt(i)->m_kind = MEDIA_ITEM_FOLDER;
  l.DrawInto(&surface, FALSE, TRUE);
  EXPECT_TRUE(rowMatches(60, u"WWWWWWWWWWWWWWWWWWWWWWWW"));
  // With the field off, the text has its full 200 pixels again, which is the width of the label it
  // is compared with.
  l.m_layout.m_imageFields[0].m_visible = 0;
  l.DrawInto(&surface, FALSE, TRUE);
  CUL2DMemDC check;
  check.Create(client, 800, 480);
  check.FillSolidRect(0, 0, 800, 480, back);
  CUL2DLabel label;
  label.SetRect(0, 180, 200, 60);
  label.SetText(CString(u"01. x.mp3"));
  label.SetEllipsis(1);
  label.SetTransparent(1);
  label.SetFont(u"", RGB(255, 255, 255), 400, 24, DT_LEFT | DT_VCENTER);
  label.Draw(check, 0);
  for (int y = 180; y < 240; ++y)
    for (int x = 0; x < 200; ++x) ASSERT_EQ(surface.GetPixel(x, y), check.GetPixel(x, y)) << x << "," << y;
  check.Release();
  surface.Release();
  picture.Release();

  // An empty list: background, bar and both buttons at their end images, no thumb.
  m_media.Clear();
  l.m_crBack = RGB(10, 10, 10);
  l.Draw(&client);
  EXPECT_EQ(client.GetPixel(750, 20), selected);
  EXPECT_EQ(client.GetPixel(750, 450), selected);
  EXPECT_EQ(client.GetPixel(10, 30), RGB(10, 10, 10));
}

// One entry at a time: drawn, erased, and its icon with its fields, also shifted for the viewer's corner.
TEST_F(ListCtrlTest, SingleEntryDrawing) {
  const COLORREF ball = RGB(250, 200, 0), row = RGB(0, 0, 200), back = RGB(10, 10, 10), paper = RGB(1, 1, 1);
  WriteSkinFile("Common\\BALL.bmp", hutest::SolidBmp(40, 40, ball));
  WriteSkinFile("Common\\close_nor.bmp", hutest::SolidBmp(700, 60, row));
  m_skin.LoadImages(1);
  CDListCtrl& l = List();
  l.m_crBack = back;
  l.m_layout.CreatePictureFields(1);
  l.m_layout.m_iconFields[0].m_rect = CRect(600, 10, 640, 50);
  for (int i = 0; i < m_media.GetCount(); ++i) {
    m_media.GetAt(i)->SetColors(37, 37, 37);
    m_media.GetAt(i)->m_pictureCount = 1;
    m_media.GetAt(i)->m_pictures[0].imageId = 36;
  }
  m_media.GetAt(4)->m_pictures[0].shown = 0;
  CClientDC client(m_wnd.get());
  CUL2DMemDC surface;
  surface.Create(client, 800, 480);
  // The page starts at entry 0, so entry 2 lies at y 120 to 180. Every case also probes a point
  // that must keep the paper colour, which shows that nothing beside the entry was touched.
  struct Case {
    const char* what;
    std::function<BOOL()> draw;
    BOOL result;
    std::vector<std::pair<POINT, COLORREF>> pixels;
  } cases[] = {
      {"an entry with its row and icon", [&] { return l.DrawItemAt(&surface, FALSE, 2); }, TRUE,
       {{{10, 150}, row}, {{620, 150}, ball}, {{10, 90}, paper}}},
      {"an entry off the page", [&] { return l.DrawItemAt(&surface, FALSE, 7); }, FALSE, {{{10, 30}, paper}}},
      {"an erased cell", [&] { return l.EraseItem(&surface, FALSE, 2); }, TRUE, {{{10, 150}, back}, {{10, 90}, paper}}},
      {"an icon alone", [&] { return l.DrawEntryIcon(&surface, 1, FALSE), TRUE; }, TRUE,
       {{{620, 90}, ball}, {{10, 90}, paper}}},
      {"an icon shifted by (-175, -100)", [&] { return l.DrawEntryIcon(&surface, 3, TRUE), TRUE; }, TRUE,
       {{{620 - 175, 210 - 100}, ball}, {{620, 210}, paper}}},
      {"a hidden icon draws nothing", [&] { return l.DrawEntryIcon(&surface, 4, FALSE), TRUE; }, TRUE,
       {{{620, 270}, paper}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Fresh paper for each case, so a pixel drawn by the case before cannot pass for this one's.
    surface.FillSolidRect(0, 0, 800, 480, paper);
    EXPECT_EQ(c.draw(), c.result);
    for (const auto& [pt, colour] : c.pixels) EXPECT_EQ(surface.GetPixel(pt.x, pt.y), colour) << pt.x << "," << pt.y;
  }
  surface.Release();
}

// The window paints its list, and a worker's scroll step runs under the list's lock and is joined.
TEST_F(ListCtrlTest, TheWindowPaintsItsListAndWorkersStepIt) {
  WriteSkinFile("Common\\close_nor.bmp", hutest::SolidBmp(700, 60, RGB(0, 0, 200)));
  m_skin.LoadImages(1);
  for (int i = 0; i < m_media.GetCount(); ++i) m_media.GetAt(i)->SetColors(37, 37, 37);
  List().m_crBack = RGB(10, 10, 10);
  // The drawing goes through the window's own paint message here; the other drawing tests call the
  // list directly.
  InvalidateRect(m_wnd->GetSafeHwnd(), nullptr, TRUE);
  Pump();
  CClientDC client(m_wnd.get());
  EXPECT_EQ(client.GetPixel(10, 30), RGB(0, 0, 200));
  EXPECT_EQ(client.GetPixel(10, 430), RGB(10, 10, 10));

  CDListCtrl& l = List();
  l.SetScrollMode(1);
  ASSERT_TRUE(l.StartStepDownWorker());
  // The position belongs to the worker until it has ended, so it is read only after the join.
  l.JoinWorker();
  EXPECT_EQ(l.m_nScrollPos, 60);
  EXPECT_EQ(l.GetTopIndex(), 1);
  Wait(100);  // the worker armed the next step on the window
  EXPECT_EQ(l.GetTopIndex(), 2);
  // The repeating step has to stop here, or it would go on moving the position that the drag
  // workers set next.
  l.StopAutoScroll();
  ASSERT_TRUE(l.StartDragStartWorker(500));
  ASSERT_TRUE(l.StartDragEndWorker(30));  // joins the first
  l.JoinWorker();
  // The second worker starts after the first has ended, so its 30 is the last value written and
  // the 500 cannot come after it.
  EXPECT_EQ(l.m_nScrollPos, 30);
  l.StopAutoScroll();
}

}  // namespace

// Pictures that the layout marks transparent are keyed: the skin's key colour never reaches the screen.
TEST_F(ListCtrlTest, TransparentFieldsAndButtonsKeyOutTheSkinsKeyColour) {
  const COLORREF ink = RGB(250, 200, 0), back = RGB(10, 20, 30);
  // A 40x40 picture: a 20x20 ink square on the key colour.
  WriteSkinFile("Common\\BALL.bmp", hutest::MakeBmp24(40, 40, [&](int x, int y) {
                  return x >= 10 && x < 30 && y >= 10 && y < 30 ? ink : SKIN_KEY_COLOUR;
                }));
  m_skin.LoadImages(1);
  CDListCtrl& l = List();
  l.m_crBack = back;
  l.m_layout.CreateImageFields(1);
  CDListImageField& icon = l.m_layout.m_imageFields[0];
  icon.m_rect = CRect(10, 10, 50, 50);
  // The picture comes from the entry's own slot, while the key colour and the switch for it belong
  // to the field.
  icon.m_fromEntry = 1, icon.m_transparent = 1, icon.m_key = SKIN_KEY_COLOUR;
  for (int i = 0; i < m_media.GetCount(); ++i) {
    m_media.GetAt(i)->SetType(1);
    m_media.GetAt(i)->m_imageParts[0].imageId = 36;
  }
  l.m_btnScrollUp.m_rect = CRect(720, 0, 760, 40);
  l.m_btnScrollUp.m_images.Set(36, 36, 36);
  l.m_btnScrollUp.m_transparent = 1, l.m_btnScrollUp.m_key = SKIN_KEY_COLOUR;
  // The bar would otherwise paint at the right edge, and the check of the button's corner needs
  // plain background there.
  l.m_scrollBar.m_rect = CRect();  // nothing under the button but the background

  CClientDC client(m_wnd.get());
  CUL2DMemDC surface;
  surface.Create(client, 800, 480);
  l.DrawInto(&surface, FALSE, TRUE);
  // A corner probe lies 2 pixels into the picture, on the key colour, so the background must show.
  // The ink probe lies 20 pixels in, inside the square. The third entry repeats this 120 pixels
  // further down.
  struct Probe {
    const char* what;
    int x, y;
    COLORREF colour;
  } probes[] = {{"entry icon corner", 12, 12, back},     {"entry icon ink", 30, 30, ink},
                {"third entry's icon corner", 12, 132, back}, {"third entry's icon ink", 30, 150, ink},
                {"button corner", 722, 2, back},          {"button ink", 740, 20, ink}};
  for (const Probe& p : probes) EXPECT_EQ(surface.GetPixel(p.x, p.y), p.colour) << p.what;
  // The probes cover just a few points, so the whole surface is searched for the key colour as
  // well.
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 800; ++x) ASSERT_NE(surface.GetPixel(x, y), SKIN_KEY_COLOUR) << x << "," << y;
  // The key mode is switched off after each picture: a later opaque field shows its key colour.
  icon.m_transparent = 0;
  l.DrawInto(&surface, FALSE, TRUE);
  EXPECT_EQ(surface.GetPixel(12, 12), SKIN_KEY_COLOUR);
  // The button has its own switch and stays keyed when the field's is turned off.
  EXPECT_EQ(surface.GetPixel(722, 2), back);
  surface.Release();
}
