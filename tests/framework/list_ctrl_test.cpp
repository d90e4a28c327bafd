// The list control on a real screen window, driven by injected touches in virtual time.
#include <vector>

#include "framework/window.h"
#include "framework_fixture.h"
#include "user/input.h"

namespace {

using platform::user::InjectTouch;
using platform::user::TouchKind;

enum : UINT { kFolderClick = WM_USER + 1, kItemClick, kLongPress, kDoubleClick, kPageChange, kPhoto };

struct Post {
  UINT msg;
  WPARAM w;
  LPARAM l;
  bool operator==(const Post&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Post& p) {
  return o << "{" << int(p.msg) - int(WM_USER) << "," << p.w << "," << p.l << "}";
}
using Posts = std::vector<Post>;

CMediaItem Entry(const char16_t* name, UINT kind = MEDIA_ITEM_FILE, UINT word = 1) {
  CMediaItem item;
  item.m_kind = kind;
  item.m_userWord = word;
  item.m_texts[0].text = name;
  return item;
}

// Rows of 700x60 from the top; scroll buttons and a 262-pixel scroll bar at the right.
class ListCtrlTest : public hutest::SkinTest {
 protected:
  void SetUp() override {
    SkinTest::SetUp();
    m_main = CreateWindowExW(0, u"static", u"main", WS_POPUP | WS_VISIBLE, 0, 0, 800, 480, nullptr, nullptr, nullptr,
                             nullptr);
    UL2DSetMainWindow(m_main);
    m_wnd = std::make_unique<CUL2DWindow>();
    m_wnd->SetDrawer(&m_skin);
    ASSERT_EQ(m_wnd->Create(m_main, 0, 0, 800, 480, 100), 1);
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
    l.m_layout.m_nPerPage = 6;
    l.m_layout.m_rcCell = CRect(0, 0, 700, 60);
    l.m_scrollBar.m_rect = CRect(780, 60, 800, 420);
    l.m_scrollBar.m_touchRect = CRect(700, 100, 800, 362);
    l.m_btnScrollUp.m_touchRect = CRect(700, 0, 800, 50);
    l.m_btnScrollDown.m_touchRect = CRect(700, 400, 800, 480);
    CDListCtrl::s_lastPhotoTop = 0;
    Fill(13, 2);
    Pump();
    Take();
  }
  void TearDown() override {
    m_wnd.reset();
    UL2DSetMainWindow(nullptr);
    DestroyWindow(m_main);
    SkinTest::TearDown();
  }
  // n entries, the first `folders` of them folders whose folder-click word is 100 + index.
  void Fill(int n, int folders) {
    m_media.Clear();
    for (int i = 0; i < n; ++i)
      m_media.Add(i < folders ? Entry(u"dir", MEDIA_ITEM_FOLDER, UINT(100 + i)) : Entry(u"song.mp3"));
    m_media.BuildOrder(FALSE);
    m_media.SetCurrent(3);
    m_wnd->m_list.SetTopIndex(0);
  }
  void Pump(int rounds = 3) {
    MSG msg;
    for (int round = 0; round < rounds; ++round) {
      while (PeekMessageW(&msg, m_wnd->GetSafeHwnd(), 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      platform::clock::Advance(10);
    }
  }
  void Touch(TouchKind kind, int x, int y) {
    InjectTouch(kind, x, y);
    Pump();
  }
  void Tap(int x, int y) { Touch(TouchKind::Down, x, y), Touch(TouchKind::Up, x, y); }
  void Wait(int ms) {
    for (int t = 0; t < ms; t += 100) {
      platform::clock::Advance(100);
      Pump(1);
    }
  }
  // The list's messages and any message 0, which must never be posted.
  Posts Take() {
    Posts out;
    MSG msg;
    while (PeekMessageW(&msg, m_main, WM_NULL, WM_NULL + 1, PM_REMOVE)) out.push_back({msg.message, msg.wParam, msg.lParam});
    while (PeekMessageW(&msg, m_main, WM_USER, WM_USER + 100, PM_REMOVE)) out.push_back({msg.message, msg.wParam, msg.lParam});
    return out;
  }
  CDListCtrl& List() { return m_wnd->m_list; }

  HWND m_main = nullptr;
  std::unique_ptr<CUL2DWindow> m_wnd;
  CMediaList m_media;
};

TEST_F(ListCtrlTest, HitTestGivesZonesAndEntries) {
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
    int index = 99, field = 0;
    EXPECT_EQ(List().HitTest({c.x, c.y}, &index, &field), c.zone);
    EXPECT_EQ(index, c.index);
  }
}

TEST_F(ListCtrlTest, TouchesPostClicksLongPressesAndDoubleClicks) {
  struct Step {
    TouchKind kind;
    int x, y;
    int waitMs;
  };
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
    Fill(c.entries, 2);
    for (const Step& s : c.steps) {
      Touch(s.kind, s.x, s.y);
      if (s.waitMs) Wait(s.waitMs);
    }
    EXPECT_EQ(Take(), c.posts);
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
  Touch(TouchKind::Move, 10, 600);
  EXPECT_EQ(m_media.GetAt(1)->m_pressed, 0);
  Touch(TouchKind::Up, 10, 600);
  EXPECT_EQ(Take(), Posts{});
}

TEST_F(ListCtrlTest, DoubleClickPostsOnTheSecondPressOutsideTheBarBand) {
  auto send = [&](UINT msg, int x, int y) {
    SendMessageW(m_wnd->GetSafeHwnd(), msg, 0, MAKELPARAM(x, y));
    Pump();
  };
  Tap(10, 190);
  send(WM_LBUTTONDBLCLK, 10, 190);
  send(WM_LBUTTONUP, 10, 190);
  EXPECT_EQ(Take(), (Posts{{kItemClick, 3, 3}, {kDoubleClick, 3, 0}, {kItemClick, 3, 3}}));
  List().m_layout.m_rcCell = CRect(0, 0, 800, 60);
  List().m_scrollBar.m_touchRect = CRect();
  Tap(790, 190);
  send(WM_LBUTTONDBLCLK, 790, 190);
  send(WM_LBUTTONUP, 790, 190);
  EXPECT_EQ(Take(), (Posts{{kItemClick, 3, 3}, {kItemClick, 3, 3}}));
  EXPECT_EQ(List().m_bDoubleClick, 0);
}

TEST_F(ListCtrlTest, ScrollButtonsAndBarTurnPagesAndTellThePhotoWindow) {
  HWND photo = CreateWindowExW(0, u"static", u"PHOTO_WINDOW", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                               nullptr);
  auto photoPosts = [&] {
    Posts out;
    MSG msg;
    while (PeekMessageW(&msg, photo, WM_USER, WM_USER + 100, PM_REMOVE)) out.push_back({msg.message, msg.wParam, msg.lParam});
    return out;
  };
  Touch(TouchKind::Down, 750, 450);
  EXPECT_EQ(List().m_btnScrollDown.m_flag, 1);
  Touch(TouchKind::Up, 750, 450);
  EXPECT_EQ(List().GetTopIndex(), 0);  // the page turns 100 ms after the release
  Wait(200);
  EXPECT_EQ(List().GetTopIndex(), 6);
  EXPECT_EQ(Take(), (Posts{{kPageChange, 0, 0}}));
  EXPECT_EQ(photoPosts(), (Posts{{kPhoto, 6, 1}}));
  Tap(750, 300);  // the bar's last page
  EXPECT_EQ(List().GetTopIndex(), 12);
  EXPECT_EQ(Take(), (Posts{{kPageChange, 0, 0}}));
  EXPECT_EQ(photoPosts(), (Posts{{kPhoto, 12, 0}}));
  Tap(750, 450);  // no page beyond the last
  Wait(200);
  EXPECT_EQ(List().GetTopIndex(), 12);
  Tap(750, 10);
  Wait(200);
  EXPECT_EQ(List().GetTopIndex(), 6);
  EXPECT_EQ(Take(), (Posts{{kPageChange, 0, 0}}));
  EXPECT_EQ(photoPosts(), (Posts{{kPhoto, 6, -1}}));
  Tap(750, 230);  // the page shown: nothing changes, and 6 was already sent
  EXPECT_EQ(List().GetTopIndex(), 6);
  EXPECT_EQ(Take(), Posts{});
  EXPECT_EQ(photoPosts(), Posts{});
  DestroyWindow(photo);
}

TEST_F(ListCtrlTest, PagesOfEntries) {
  CDListCtrl& l = List();
  EXPECT_EQ(l.GetPageCount(), 3);
  EXPECT_EQ(l.GetPageOfItem(12), 2);
  EXPECT_EQ(l.TopOfPage(2), 12);
  EXPECT_TRUE(l.IsLastPage(12));
  EXPECT_TRUE(l.IsFirstPage(5));
  l.SetScrollMode(2);
  EXPECT_EQ(l.GetPageOfItem(6), 1);
  EXPECT_EQ(l.GetPageOfItem(7), 2);
  l.SetScrollMode(0);
  Fill(6, 0);
  EXPECT_EQ(l.GetPageCount(), 1);
  l.SetScrollPadding(0, 1);
  EXPECT_EQ(l.GetPageCount(), 2);
  l.m_layout.m_nPerPage = 0;
  EXPECT_EQ(l.GetPageCount(), 0);
  EXPECT_EQ(l.GetPageOfItem(5), 0);
  // 100 pages on 262 pixels: the offset is cut to whole 5-pixel units first.
  l.m_layout.m_nPerPage = 1;
  Fill(100, 0);
  EXPECT_EQ(l.PageAtPoint(750, 100 + 4), 0);
  EXPECT_EQ(l.PageAtPoint(750, 100 + 9), 1);
  EXPECT_EQ(l.PageAtPoint(750, 100 + 10), 3);
  EXPECT_EQ(l.PageAtPoint(10, 10), -1);
}

TEST_F(ListCtrlTest, SelectionSortAndFileKinds) {
  CDListCtrl& l = List();
  EXPECT_TRUE(l.SelectItem(8, FALSE));
  EXPECT_EQ(l.GetSingleSelection(), 8);
  EXPECT_EQ(l.GetTopIndex(), 6);
  EXPECT_FALSE(l.SelectItem(13, FALSE));
  l.SelectAllFiles(FALSE);
  EXPECT_TRUE(l.AreAllFilesSelected());
  EXPECT_EQ(l.CountSelected(), 11);
  EXPECT_EQ(l.GetSingleSelection(), -1);
  l.ClearSelection(FALSE);
  EXPECT_EQ(l.CountSelected(), 0);

  m_media.Clear();
  for (const CMediaItem& e : {Entry(u"b.mp3"), Entry(u"Z", MEDIA_ITEM_FOLDER), Entry(u"A.mp3"),
                              Entry(u"a", MEDIA_ITEM_FOLDER)})
    m_media.Add(e);
  EXPECT_TRUE(l.Sort());
  std::vector<std::u16string> names;
  for (int i = 0; i < m_media.GetCount(); ++i) names.push_back(m_media.GetAt(i)->m_texts[0].text);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"a", u"Z", u"A.mp3", u"b.mp3"}));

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
  l.m_nKind = LIST_KIND_PICTURE;
  EXPECT_TRUE(l.IsFileOfKind(CString(u"p.PNG"), -1));
  EXPECT_TRUE(CDListCtrl::IsExcludedFolderName(CString(u"\\x"), CString(u"recycler")));
  EXPECT_TRUE(CDListCtrl::IsExcludedFolderName(CString(u"\\x"), CString(u"kpl")));
  EXPECT_FALSE(CDListCtrl::IsExcludedFolderName(CString(u"\\x"), CString(u"music")));
  EXPECT_TRUE(CDListCtrl::IsExcludedScanPath(CString(u"\\sdmmc disk\\kpl")));
  EXPECT_FALSE(CDListCtrl::IsExcludedScanPath(CString(u"\\SDMMC DISK\\KPL\\maps")));
  EXPECT_TRUE(CDListCtrl::IsExcludedScanPath(CString(u"\\ResidentFlash")));
}

TEST_F(ListCtrlTest, DrawsRowsByStateAndTheThumbOfThePage) {
  const COLORREF normal = RGB(0, 0, 200), selected = RGB(200, 0, 0), pressed = RGB(0, 200, 0);
  WriteSkinFile("Common\\close_nor.bmp", hutest::SolidBmp(700, 60, normal));
  WriteSkinFile("Common\\close_sel.bmp", hutest::SolidBmp(700, 60, selected));
  WriteSkinFile("Common\\FMT_nor.bmp", hutest::SolidBmp(700, 60, pressed));
  m_skin.LoadImages(1);
  for (int i = 0; i < m_media.GetCount(); ++i) m_media.GetAt(i)->SetColors(37, 38, 42);
  CDListCtrl& l = List();
  l.m_crBack = RGB(10, 10, 10);
  l.m_scrollBar.m_trackRect = CRect(780, 60, 800, 420);
  l.m_scrollBar.m_thumbColor = RGB(255, 255, 255);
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
  WriteHostFile("USB DISK/u.mp3", "x");
  using Names_ = std::vector<std::u16string>;

  EXPECT_TRUE(l.BrowseFolder(CString(u""), FALSE, FALSE));
  EXPECT_EQ(Names(m_media), Names_{});  // no allowed root, no folder
  l.AddRootPath(CString(u"\\USB DISK"));
  l.AddRootPath(CString(u"\\SDMMC DISK\\"));
  l.BrowseFolder(CString(u""), FALSE, FALSE);
  EXPECT_EQ(Names(m_media), (Names_{u"SDMMC DISK", u"USB DISK"}));
  EXPECT_EQ(m_media.GetAt(0)->m_path, u"\\SDMMC DISK");
  EXPECT_EQ(m_media.GetAt(0)->m_kind, UINT(MEDIA_ITEM_FOLDER));
  EXPECT_TRUE(l.IsAtTopFolder());

  l.RemoveRootPath(CString(u"\\"));
  EXPECT_TRUE(l.m_vecRootPaths.empty());
  l.AddRootPath(CString(u"\\SDMMC DISK\\Music\\Rock"));
  l.BrowseFolder(CString(u"\\SDMMC DISK\\Music"), TRUE, FALSE);
  EXPECT_EQ(Names(m_media), (Names_{u"Rock", u"a.MP3"}));
  EXPECT_EQ(m_media.GetAt(1)->m_path, u"\\SDMMC DISK\\Music\\a.MP3");
  EXPECT_EQ(l.FindEntryByText(CString(u"a.mp3"), FALSE), -1);
  EXPECT_EQ(l.FindEntryByText(CString(u"a.mp3"), TRUE), 1);
  l.m_nKind = LIST_KIND_VIDEO;
  l.BrowseFolder(CString(u"\\SDMMC DISK\\Music"), FALSE, FALSE);
  EXPECT_EQ(Names(m_media), (Names_{u"Rock", u"b.avi"}));

  l.m_vecRootPaths = {CString(u"\\SDMMC DISKX")};  // no separator is required after the path
  EXPECT_TRUE(l.IsOnRootPath(CString(u"\\SDMMC DISK")));
  EXPECT_FALSE(l.IsOnRootPath(CString(u"\\USB DISK")));

  l.m_nKind = LIST_KIND_AUDIO;
  l.ListAllFiles(CString(u"\\SDMMC DISK"), FALSE);  // no exclusions in the tree listing
  EXPECT_EQ(Names(m_media), (Names_{u"a.MP3", u"p.mp3", u"r.mp3", u"x.mp3"}));
  EXPECT_EQ(l.GetCurrentFolder(), CString(u"\\SDMMC DISK"));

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
    BYTE found = 0;
    l.FolderHasMediaFiles(CString(c.start), &found);
    EXPECT_EQ(found, c.found);
  }
}

}  // namespace
