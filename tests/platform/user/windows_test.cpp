// The window tree, z-order, find, subclassing, destruction, clipping and input.
#include "device_test.h"
#include "kernel/devroot.h"
#include "user/controls.h"
#include "user/dialogs.h"
#include "user/input.h"
#include "gdi/screen.h"
#include "user/screen.h"
#include "user/user_private.h"
#include "user_test_support.h"

using namespace usertest;

namespace {

class Windows : public hutest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    RegisterRecClasses();
    m_frame = MakeTop(u"Frame", {0, 0, 800, 480});
    Pump();
    // Drops the messages from creating and first painting the frame, so a test sees just what it
    // causes itself.
    Recorder::Get().Take();
  }
  void TearDown() override {
    // The frame goes first, while the base fixture still has the device up.
    DestroyWindow(m_frame);
    DeviceTest::TearDown();
  }
  // GW_CHILD gives the top child and GW_HWNDNEXT steps downwards, so the result runs from the top
  // of the z-order to the bottom.
  std::vector<HWND> Children() {
    std::vector<HWND> out;
    for (HWND c = GetWindow(m_frame, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) out.push_back(c);
    return out;
  }
  HWND m_frame = nullptr;
};

TEST_F(Windows, ChildIdsParentsAndGeometry) {
  HWND a = MakeChild(m_frame, 8, {10, 20, 110, 70});
  HWND inner = MakeChild(a, 9, {5, 5, 15, 15});
  EXPECT_EQ(GetDlgItem(m_frame, 8), a);
  EXPECT_EQ(GetDlgItem(m_frame, 99), nullptr);
  EXPECT_EQ(GetDlgCtrlID(a), 8);
  EXPECT_EQ(GetParent(inner), a);
  EXPECT_TRUE(IsChild(m_frame, inner));
  RECT r;
  // Window rectangles are in screen coordinates. The frame starts at (0,0) and a at (10,20), so
  // inner at (5,5) within a lies at (15,25).
  GetWindowRect(inner, &r);
  EXPECT_EQ(r.left, 15);
  EXPECT_EQ(r.top, 25);
  // A client rectangle starts at (0,0), so its right and bottom are the size: 110 - 10 = 100 and
  // 70 - 20 = 50.
  GetClientRect(a, &r);
  EXPECT_EQ(r.right, 100);
  EXPECT_EQ(r.bottom, 50);
  POINT p{0, 0};
  ClientToScreen(inner, &p);
  EXPECT_EQ(p.x, 15);
  // Takes the screen position back into a's coordinates: 15 - 10 = 5.
  ScreenToClient(a, &p);
  EXPECT_EQ(p.x, 5);
  Recorder::Get().Take();
  // The position is relative to the parent. Both messages are sent during the call, move before
  // size, so no pump is needed.
  MoveWindow(a, 30, 40, 50, 60, TRUE);
  auto recs = Recorder::Get().Take({WM_MOVE, WM_SIZE});
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0].msg, (UINT)WM_MOVE);
  EXPECT_EQ(recs[0].lParam, MAKELPARAM(30, 40));
  EXPECT_EQ(recs[1].lParam, MAKELPARAM(50, 60));
  // Hiding the frame leaves inner's own style alone, but IsWindowVisible also looks at the
  // ancestors.
  ShowWindow(m_frame, SW_HIDE);
  EXPECT_FALSE(IsWindowVisible(inner));
  ShowWindow(m_frame, SW_SHOW);
  EXPECT_TRUE(IsWindowVisible(inner));
}

TEST_F(Windows, ZOrderAfterSetWindowPosAndGetWindowWalksIt) {
  HWND a = MakeChild(m_frame, 1, {0, 0, 10, 10});
  HWND b = MakeChild(m_frame, 2, {0, 0, 10, 10});
  HWND c = MakeChild(m_frame, 3, {0, 0, 10, 10});
  // New children go below their siblings: the first made is on top.
  EXPECT_EQ(Children(), (std::vector<HWND>{a, b, c}));
  EXPECT_EQ(GetWindow(m_frame, GW_CHILD), a);
  SetWindowPos(c, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(Children(), (std::vector<HWND>{c, a, b}));
  SetWindowPos(c, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(Children(), (std::vector<HWND>{a, b, c}));
  // SWP_NOZORDER makes the call ignore HWND_TOP, so c moves and grows but keeps its place.
  SetWindowPos(c, HWND_TOP, 5, 5, 20, 20, SWP_NOZORDER);
  EXPECT_EQ(Children(), (std::vector<HWND>{a, b, c}));
  // The second argument is the window to go below, so a lands directly under b.
  SetWindowPos(a, b, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(Children(), (std::vector<HWND>{b, a, c}));
  EXPECT_EQ(GetWindow(a, GW_HWNDFIRST), b);
  EXPECT_EQ(GetWindow(a, GW_HWNDLAST), c);
  EXPECT_EQ(GetWindow(a, GW_HWNDPREV), b);
  EXPECT_EQ(GetWindow(b, GW_HWNDPREV), nullptr);
  EXPECT_EQ(GetWindow(c, GW_HWNDNEXT), nullptr);
}

// Top-level windows are the children of the desktop window, listed here from the top down.
std::vector<HWND> WalkedTopLevels() {
  std::vector<HWND> out;
  for (HWND h = GetWindow(GetDesktopWindow(), GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) out.push_back(h);
  return out;
}

std::vector<HWND> EnumeratedTopLevels() {
  std::vector<HWND> out;
  EnumWindows(
      [](HWND h, LPARAM p) {
        // The vector's address travels through the LPARAM, and returning TRUE keeps the
        // enumeration going.
        reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&out));
  return out;
}

bool Topmost(HWND h) { return (GetWindowLongPtrW(h, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

TEST_F(Windows, TopLevelOrderWithTopmostOnAndOffAndTheBottom) {
  HWND p = MakeTop(u"p", {0, 0, 10, 10});
  HWND q = MakeTop(u"q", {0, 0, 10, 10});
  HWND t = CreateWindowExW(WS_EX_TOPMOST, u"Rec", u"t", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  const HWND frame = m_frame;
  // The full list also holds windows this test did not make, such as the task bar, so the order is
  // compared among these four.
  auto among = [&] {
    std::vector<HWND> all = WalkedTopLevels(), out;
    for (HWND h : all)
      if (h == p || h == q || h == t || h == frame) out.push_back(h);
    return out;
  };
  // Each row starts from the order the row before it left, so rows cannot be moved or dropped
  // alone. The first has no window and checks the order right after creation.
  struct Step {
    const char* what;
    HWND window, after;
    std::vector<HWND> order;
    bool topmost;
  } steps[] = {
      {"made: topmost first, then the newest", nullptr, nullptr, {t, q, p, frame}, false},
      {"p topmost", p, HWND_TOPMOST, {p, t, q, frame}, true},
      {"q to the top stays below the topmost", q, HWND_TOP, {p, t, q, frame}, false},
      {"p not topmost: top of the others", p, HWND_NOTOPMOST, {t, p, q, frame}, false},
      {"t to the bottom: no longer topmost", t, HWND_BOTTOM, {p, q, frame, t}, false},
      {"t topmost again", t, HWND_TOPMOST, {t, p, q, frame}, true},
      {"q after frame", q, frame, {t, p, frame, q}, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.window) {
      // SWP_NOACTIVATE matters here, because activating a window can raise it and so change the
      // order being checked.
      ASSERT_TRUE(SetWindowPos(s.window, s.after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE));
      EXPECT_EQ(Topmost(s.window), s.topmost);
    }
    EXPECT_EQ(among(), s.order);
    // Both ways of listing must agree on the complete list, not just on the four windows.
    EXPECT_EQ(EnumeratedTopLevels(), WalkedTopLevels());
  }
  // The bottom is below every other window, the task bar too.
  EXPECT_EQ(WalkedTopLevels().front(), t);
  // This time the whole list is looked at, so p has to end up under the windows the test did not
  // make as well.
  SetWindowPos(p, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(WalkedTopLevels().back(), p);
  EXPECT_EQ(GetWindow(GetDesktopWindow(), GW_HWNDNEXT), nullptr);
  // Counts the callbacks: returning FALSE stops after the first window and makes EnumWindows
  // itself return FALSE.
  int calls = 0;
  EXPECT_FALSE(EnumWindows(
      [](HWND, LPARAM c) {
        ++*reinterpret_cast<int*>(c);
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&calls)));
  EXPECT_EQ(calls, 1);
  for (HWND h : {p, q, t}) DestroyWindow(h);
}

TEST_F(Windows, ScreenDcMeasuresTextAsAMemoryDc) {
  HFONT font = CreateFontW(24, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, ANTIALIASED_QUALITY, 0, u"DIR540");
  HDC screen = GetDC(nullptr);
  ASSERT_NE(screen, nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HGDIOBJ a = SelectObject(screen, font), b = SelectObject(mem, font);
  SIZE onScreen{}, inMemory{};
  // The 13 counts UTF-16 units: ten letters, one space and two Hangul syllables.
  ASSERT_TRUE(GetTextExtentPoint32W(screen, u"Navigation 한글", 13, &onScreen));
  ASSERT_TRUE(GetTextExtentPoint32W(mem, u"Navigation 한글", 13, &inMemory));
  EXPECT_GT(onScreen.cx, 0);
  EXPECT_EQ(onScreen.cx, inMemory.cx);
  EXPECT_EQ(onScreen.cy, inMemory.cy);
  // The old fonts go back first, so the new one is selected nowhere when it is deleted.
  SelectObject(screen, a);
  SelectObject(mem, b);
  DeleteDC(mem);
  EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
  // The DC has already been given back, so a second release reports 0.
  EXPECT_EQ(ReleaseDC(nullptr, screen), 0);
  DeleteObject(font);
}

TEST_F(Windows, TopmostWindowsStayAboveTheOthers) {
  HWND p = MakeTop(u"popup", {0, 0, 10, 10});
  SetWindowPos(p, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // HWND_TOP lifts the frame only to the head of the ordinary windows, so the topmost popup stays
  // first.
  SetWindowPos(m_frame, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetWindow(m_frame, GW_HWNDFIRST), p);
  SetWindowPos(p, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // With p no longer topmost, the same call now puts the frame above it.
  SetWindowPos(m_frame, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetWindow(p, GW_HWNDFIRST), m_frame);
  DestroyWindow(p);
}

TEST_F(Windows, FindWindowByTitleWithoutCaseAndByClass) {
  // Made hidden, which does not keep FindWindowW from finding it.
  HWND navo = MakeTop(u"Navo", {0, 0, 10, 10}, false);
  EXPECT_EQ(FindWindowW(nullptr, u"NAVO"), navo);
  EXPECT_EQ(FindWindowW(u"rec", u"navo"), navo);
  // Class and title must both match, and the window's class is Rec.
  EXPECT_EQ(FindWindowW(u"RecPlain", u"Navo"), nullptr);
  // The title has to match as a whole; a leading part of it is not enough.
  EXPECT_EQ(FindWindowW(nullptr, u"Nav"), nullptr);
  HWND bar = FindWindowW(u"HHTaskBar", nullptr);
  ASSERT_NE(bar, nullptr);
  ShowWindow(bar, SW_HIDE);
  EXPECT_FALSE(IsWindowVisible(bar));
  ShowWindow(bar, SW_SHOW);
  EXPECT_TRUE(IsWindowVisible(bar));
  DestroyWindow(navo);
  EXPECT_EQ(FindWindowW(nullptr, u"Navo"), nullptr);
}

// Never passes anything on, so a window using it loses its default handling. WM_PAINT still needs
// BeginPaint and EndPaint: without them the window would stay invalid and be asked to paint again
// until Pump reached its limit.
LRESULT CALLBACK ZeroProc(HWND h, UINT msg, WPARAM, LPARAM) {
  Recorder::Get().Add({h, msg, 0, 0});
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    BeginPaint(h, &ps);
    EndPaint(h, &ps);
  }
  return 0;
}

TEST_F(Windows, ClassNamesOfTheStandardControlsAreSpeltAsTheDeviceSpellsThem) {
  // Class lookup ignores case, but the name read back is spelt as it was registered, so both
  // listbox and LISTBOX give ListBox.
  struct Case {
    const char16_t* made;
    const char16_t* name;
  } cases[] = {
      {u"listbox", u"ListBox"}, {u"LISTBOX", u"ListBox"}, {u"static", u"Static"},
      {u"Button", u"Button"},   {u"edit", u"Edit"},       {UPDOWN_CLASS, UPDOWN_CLASS},
      {u"Rec", u"Rec"},
  };
  int id = 40;
  for (const Case& c : cases) {
    HWND h = MakeChild(m_frame, id++, {0, 0, 20, 20}, c.made);
    ASSERT_NE(h, nullptr) << platform::ToUtf8(c.made);
    WCHAR name[64] = {};
    // The returned length leaves out the terminating null.
    EXPECT_EQ(GetClassNameW(h, name, 64), int(std::u16string(c.name).size()));
    EXPECT_EQ(std::u16string(name), c.name);
    DestroyWindow(h);
  }
}

TEST_F(Windows, SubclassedStaticWhoseProcedureReturnsZero) {
  HWND s = CreateWindowExW(0, u"static", u"key", WS_CHILD | WS_VISIBLE, 0, 0, 400, 480, m_frame, nullptr, nullptr,
                           nullptr);
  ASSERT_TRUE(s);
  // Returns the procedure being replaced, which is kept so that the control's own handling can
  // still be called.
  auto old = reinterpret_cast<WNDPROC>(SetWindowLongW(s, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(ZeroProc)));
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongW(s, GWL_WNDPROC)), ZeroProc);
  Pump();
  EXPECT_EQ(SendMessageW(s, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"other")), 0);
  WCHAR text[16];
  // ZeroProc fills in no text for anyone who asks, so the call has to read the text stored with
  // the window. That is still the old one, because WM_SETTEXT never reached the static's own
  // procedure.
  GetWindowTextW(s, text, 16);
  EXPECT_EQ(std::u16string(text), u"key");
  // Not even WM_CLOSE destroys it; the old procedure still works through CallWindowProc.
  SendMessageW(s, WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(s));
  EXPECT_EQ(CallWindowProcW(old, s, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"other")), TRUE);
  InvalidateRect(s, nullptr, TRUE);
  // A low bound on the count shows that painting comes to rest and that the window does not stay
  // invalid.
  EXPECT_LT(Pump(), 10);
  EXPECT_FALSE(Recorder::Get().Take({WM_PAINT}).empty());
  SetWindowLongW(s, GWL_USERDATA, 1234);
  EXPECT_EQ(GetWindowLongW(s, GWL_USERDATA), 1234);
  // An offset that does not exist gives 0, which could also be a stored value, so the last error
  // is checked too.
  EXPECT_EQ(GetWindowLongW(s, 999), 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_INDEX);
  EXPECT_TRUE(DestroyWindow(s));
}

TEST_F(Windows, DestroyWindowSendsDestroyToTheWindowThenItsChildren) {
  // a holds b (which holds d) and c, made in that order.
  HWND a = MakeChild(m_frame, 1, {0, 0, 10, 10});
  HWND b = MakeChild(a, 2, {0, 0, 5, 5});
  HWND c = MakeChild(a, 3, {5, 5, 10, 10});
  HWND d = MakeChild(b, 4, {0, 0, 2, 2});
  Recorder::Get().Take();
  // These messages are sent during the call itself, so the record is complete without a pump.
  ASSERT_TRUE(DestroyWindow(a));
  std::vector<std::pair<UINT, HWND>> got;
  for (const Rec& r : Recorder::Get().Take({WM_DESTROY, WM_NCDESTROY})) got.emplace_back(r.msg, r.hwnd);
  // WM_DESTROY parents first; WM_NCDESTROY children first, siblings oldest first in both.
  const std::vector<std::pair<UINT, HWND>> want = {
      {WM_DESTROY, a},   {WM_DESTROY, b},   {WM_DESTROY, d},   {WM_DESTROY, c},
      {WM_NCDESTROY, d}, {WM_NCDESTROY, b}, {WM_NCDESTROY, c}, {WM_NCDESTROY, a},
  };
  EXPECT_EQ(got, want);
  for (HWND h : {a, b, c, d}) EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(GetWindow(m_frame, GW_CHILD), nullptr);
  // DefWindowProc destroys on WM_CLOSE.
  HWND e = MakeChild(m_frame, 3, {0, 0, 5, 5});
  SendMessageW(e, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(e));
}

TEST_F(Windows, ActivationFocusAndKeys) {
  HWND other = MakeTop(u"other", {0, 0, 10, 10});
  // Creating a visible top-level window activates it at once: the frame is told it lost activation
  // before the new window is told it gained it.
  auto act = Recorder::Get().Take({WM_ACTIVATE});
  ASSERT_EQ(act.size(), 2u);
  EXPECT_EQ(act[0].hwnd, m_frame);
  EXPECT_EQ(act[0].wParam, (WPARAM)WA_INACTIVE);
  EXPECT_EQ(act[1].hwnd, other);
  EXPECT_EQ(act[1].wParam, (WPARAM)WA_ACTIVE);
  SetForegroundWindow(m_frame);
  EXPECT_EQ(GetForegroundWindow(), m_frame);
  HWND child = MakeChild(m_frame, 5, {0, 0, 10, 10});
  // Injected keys go to the window with the focus, so this decides where the three messages below
  // arrive.
  SetFocus(child);
  EXPECT_EQ(GetFocus(), child);
  Recorder::Get().Take();
  platform::user::InjectKey('A', true);
  platform::user::InjectKey('A', false);
  Pump();
  auto keys = Recorder::Get().Take({WM_KEYDOWN, WM_CHAR, WM_KEYUP});
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0].msg, (UINT)WM_KEYDOWN);
  // TranslateMessage in Pump makes WM_CHAR out of the key press, and it arrives ahead of the
  // release. The character is a small a because no shift key is down.
  EXPECT_EQ(keys[1].msg, (UINT)WM_CHAR);
  EXPECT_EQ(keys[1].wParam, (WPARAM)u'a');
  EXPECT_EQ(keys[2].msg, (UINT)WM_KEYUP);
  EXPECT_EQ(keys[2].hwnd, child);
  EnableWindow(child, FALSE);
  EXPECT_FALSE(IsWindowEnabled(child));
  // Disabling the window that holds the focus takes the focus away from it.
  EXPECT_EQ(GetFocus(), nullptr);
  DestroyWindow(other);
}

TEST_F(Windows, ChildrenAreClippedToTheirParentAndCoveredBySiblingsAbove) {
  HWND b = MakeChild(m_frame, 2, {200, 150, 400, 250});  // made first: above a
  HWND a = MakeChild(m_frame, 1, {100, 100, 300, 200});
  HWND inner = MakeChild(a, 3, {150, 50, 250, 150});     // runs out of a
  // Held while the windows returned by Find are in use, and given up before ScreenLayers is
  // called.
  auto lock = platform::user::Lock();
  POINT o;
  auto clip = platform::user::VisibleClip(*platform::user::Find(inner), &o);
  // The origin is in screen coordinates, a's corner plus the child's offset: 100 + 150 = 250 and
  // 100 + 50 = 150. Clipping does not shift it.
  EXPECT_EQ(o.x, 250);
  EXPECT_EQ(o.y, 150);
  // Inside a: (250,150)-(300,200); b covers (200,150)-(400,250): nothing visible.
  EXPECT_TRUE(clip.empty());
  auto clipA = platform::user::VisibleClip(*platform::user::Find(a), &o);
  // Adding up the areas relies on the clip's rectangles not overlapping.
  long area = 0;
  for (auto& r : clipA) area += (r.right - r.left) * (r.bottom - r.top);
  // a measures 200 by 100, and b covers its part from (200,150) to (300,200), which is 100 by 50.
  // That leaves 15000.
  EXPECT_EQ(area, 200 * 100 - 100 * 50);
  lock.unlock();
  (void)b;
  auto layers = platform::user::ScreenLayers();
  for (auto& l : layers) EXPECT_TRUE(l.surface);
}

TEST_F(Windows, InvalidatingAskedForErasingSendsEraseBackground) {
  HWND a = MakeChild(m_frame, 1, {0, 0, 100, 100});
  Pump();
  Recorder::Get().Take();
  InvalidateRect(a, nullptr, TRUE);
  UpdateWindow(a);
  auto recs = Recorder::Get().Take({WM_PAINT, WM_ERASEBKGND});
  ASSERT_EQ(recs.size(), 2u);
  // The paint comes first because the erase message is sent from inside its handling, and RecProc
  // records a message before passing it on.
  EXPECT_EQ(recs[0].msg, (UINT)WM_PAINT);
  EXPECT_EQ(recs[1].msg, (UINT)WM_ERASEBKGND);
  InvalidateRect(a, nullptr, FALSE);
  UpdateWindow(a);
  EXPECT_TRUE(Recorder::Get().Take({WM_ERASEBKGND}).empty());
  RECT r;
  // Painting has emptied the update region, so there is nothing to report.
  EXPECT_FALSE(GetUpdateRect(a, &r, FALSE));
}

// --- touches ---

using platform::user::InjectTouch;
using platform::user::TouchKind;

// Cuts records down to their message numbers. Windows are appended to `who`, which is not emptied
// here, so a caller that reuses the vector must clear it.
std::vector<UINT> Mouse(std::vector<Rec> recs, std::vector<HWND>* who = nullptr) {
  std::vector<UINT> out;
  for (auto& r : recs) {
    out.push_back(r.msg);
    if (who) who->push_back(r.hwnd);
  }
  return out;
}

TEST_F(Windows, TouchOnOverlappingChildrenGoesToTheTopOne) {
  // The first child made is the top one.
  HWND high = MakeChild(m_frame, 2, {100, 100, 300, 300});
  HWND low = MakeChild(m_frame, 1, {0, 0, 200, 200});
  // Each prepare step works on the state the row before it left: the window hidden in one row is
  // shown again in the next, so that being disabled is what turns the touch away.
  struct Case {
    const char* what;
    void (*prepare)(HWND low, HWND high);
    bool toHigh;
  } cases[] = {
      {"top child", [](HWND, HWND) {}, true},
      {"after HWND_BOTTOM", [](HWND, HWND h) { SetWindowPos(h, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); },
       false},
      {"back on top", [](HWND, HWND h) { SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }, true},
      {"hidden", [](HWND, HWND h) { ShowWindow(h, SW_HIDE); }, false},
      {"shown but disabled",
       [](HWND, HWND h) {
         ShowWindow(h, SW_SHOW);
         EnableWindow(h, FALSE);
       },
       false},
  };
  for (auto& c : cases) {
    c.prepare(low, high);
    Pump();
    Recorder::Get().Take();
    InjectTouch(TouchKind::Down, 150, 150);
    InjectTouch(TouchKind::Up, 150, 150);
    // Puts enough time between rows that two taps on the same spot do not join up. The Rec class
    // takes double clicks, so the second press would otherwise arrive as WM_LBUTTONDBLCLK and not
    // be found below.
    platform::clock::Advance(1000);
    Pump();
    auto recs = Recorder::Get().Take({WM_LBUTTONDOWN});
    ASSERT_EQ(recs.size(), 1u) << c.what;
    EXPECT_EQ(recs[0].hwnd, c.toHigh ? high : low) << c.what;
    // The position is relative to the window that gets it. The upper child starts at (100,100), so
    // 150 becomes 50; the lower one starts at (0,0) and sees 150.
    EXPECT_EQ(recs[0].lParam, c.toHigh ? MAKELPARAM(50, 50) : MAKELPARAM(150, 150)) << c.what;
  }
}

TEST_F(Windows, DownMoveOffAndUpGoToTheWindowThatTookTheDown) {
  HWND a = MakeChild(m_frame, 1, {0, 0, 100, 100});
  HWND b = MakeChild(m_frame, 2, {200, 0, 300, 100});
  InjectTouch(TouchKind::Down, 50, 50);
  // This point lies over b, but a took the press and keeps receiving until the finger is lifted.
  InjectTouch(TouchKind::Move, 250, 50);
  InjectTouch(TouchKind::Up, 250, 50);
  Pump();
  std::vector<HWND> who;
  auto msgs = Mouse(Recorder::Get().Take({WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP}), &who);
  EXPECT_EQ(msgs, (std::vector<UINT>{WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP}));
  EXPECT_EQ(who, (std::vector<HWND>{a, a, a}));
  // The capture window takes them when set.
  SetCapture(b);
  // The touch lies over a, yet b gets it because capture outranks position.
  InjectTouch(TouchKind::Down, 50, 50);
  InjectTouch(TouchKind::Up, 50, 50);
  Pump();
  who.clear();
  Mouse(Recorder::Get().Take({WM_LBUTTONDOWN, WM_LBUTTONUP}), &who);
  EXPECT_EQ(who, (std::vector<HWND>{b, b}));
  ReleaseCapture();
  // A move with no finger down goes nowhere.
  InjectTouch(TouchKind::Move, 50, 50);
  Pump();
  EXPECT_TRUE(Recorder::Get().Take({WM_MOUSEMOVE}).empty());
}

TEST_F(Windows, DoubleClickSequence) {
  HWND dbl = MakeChild(m_frame, 1, {0, 0, 100, 100});
  HWND plain = MakeChild(m_frame, 2, {200, 0, 300, 100}, u"RecPlain");
  // The second tap lands 2 pixels right and 1 down, close enough to count as the same spot, so the
  // pause and the window class decide the outcome. At 50 the window takes double clicks; at 250 it
  // does not.
  auto tapTwice = [](int x, uint64_t pause) {
    InjectTouch(TouchKind::Down, x, 50);
    InjectTouch(TouchKind::Up, x, 50);
    platform::clock::Advance(pause);
    InjectTouch(TouchKind::Down, x + 2, 51);
    InjectTouch(TouchKind::Up, x + 2, 51);
    Pump();
    auto out = Mouse(Recorder::Get().Take({WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK}));
    // Keeps the first tap of the next call from pairing with the last one of this call.
    platform::clock::Advance(2000);
    return out;
  };
  // The double click replaces the second press, while its release still arrives.
  const std::vector<UINT> dblSeq{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP};
  const std::vector<UINT> twoClicks{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP};
  EXPECT_EQ(tapTwice(50, 200), dblSeq);
  EXPECT_EQ(tapTwice(50, 600), twoClicks);  // too slow
  EXPECT_EQ(tapTwice(250, 200), twoClicks);  // class without double clicks
  (void)dbl;
  (void)plain;
}

}  // namespace

namespace {

// Each Fill window carries its colour in its user data, so one procedure can serve them all.
COLORREF ColourOf(HWND h) { return static_cast<COLORREF>(GetWindowLongW(h, GWL_USERDATA)); }

LRESULT CALLBACK FillProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT r;
    GetClientRect(h, &r);
    HBRUSH b = CreateSolidBrush(ColourOf(h));
    FillRect(dc, &r, b);
    DeleteObject(b);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

class Painting : public Windows {};

TEST_F(Painting, ChildrenDrawIntoTheFramesSurfaceClippedBySiblingsAbove) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = FillProc;
  wc.lpszClassName = u"Fill";
  RegisterClassW(&wc);
  auto make = [&](RECT r, COLORREF c) {
    // Created without WS_VISIBLE and shown only after its colour is stored, so the first paint
    // already finds the right one.
    HWND h = CreateWindowExW(0, u"Fill", u"", WS_CHILD, r.left, r.top, r.right - r.left, r.bottom - r.top, m_frame,
                             nullptr, nullptr, nullptr);
    SetWindowLongW(h, GWL_USERDATA, c);
    ShowWindow(h, SW_SHOW);
    return h;
  };
  HWND high = make({100, 100, 300, 300}, RGB(0, 0, 255));  // made first: on top
  HWND low = make({0, 0, 200, 200}, RGB(255, 0, 0));
  Pump();
  // Painted again after the one above: still covered.
  InvalidateRect(low, nullptr, FALSE);
  // Paints the lower child last. If clipping failed, red would now cover the blue overlap from
  // (100,100) to (200,200).
  UpdateWindow(low);
  auto layers = platform::user::ScreenLayers();
  platform::gdi::SurfacePtr surface;
  // The frame's layer is recognised by its width of 800; if several are that wide, the last one is
  // kept.
  for (auto& l : layers)
    if (l.rect.right - l.rect.left == 800) surface = l.surface;
  ASSERT_TRUE(surface);
  // Drops the top byte, so that just the three colour bytes are compared.
  auto pixel = [&](int x, int y) { return surface->pixels[y * surface->width + x] & 0xFFFFFF; };
  // A COLORREF keeps red in its lowest byte but the surface keeps it in the highest of the three,
  // so RGB(255, 0, 0) reads back as 0xFF0000.
  EXPECT_EQ(pixel(50, 50), 0xFF0000u);    // the low child alone
  EXPECT_EQ(pixel(150, 150), 0x0000FFu);  // overlap: the child above
  EXPECT_EQ(pixel(250, 250), 0x0000FFu);
  (void)high;
}

}  // namespace

namespace {

// Points at a local vector of the running test, so the debug hook must be taken off before that
// vector goes away.
std::vector<std::string>* g_lines;
// Makes a copy, since the view is only borrowed for the call.
void CatchLine(std::string_view line) { g_lines->push_back(std::string(line)); }

// What a person meets in a box: the case a watcher checks on the screen and answers.
struct BoxCase {
  UINT type;
  const char16_t* text;
  const char16_t* caption;  // null: "Error"
  std::vector<std::u16string> buttons;
  int press;    // the button touched, by its place; -1: a key
  UINT key;     // with press -1
  int answer;
};
constexpr LONG kNone = 1 << 30;  // no ink
// The watcher is handed just the box and the message box arguments, so the case being run and its
// owner reach it through globals.
const BoxCase* g_box;
HWND g_boxOwner;
std::vector<std::string> g_boxFailures;

// Runs while MessageBoxW is still waiting. It looks at the finished box first and then injects the
// touch or key that MessageBoxW turns into its answer. Problems are gathered as short words, which
// the test compares afterwards, when it can name the case.
void CheckAndAnswer(HWND box, LPCWSTR, LPCWSTR, UINT) {
  const BoxCase& c = *g_box;
  auto fail = [&](const std::string& why) { g_boxFailures.push_back(why); };
  WCHAR title[64] = {};
  GetWindowTextW(box, title, 64);
  if (std::u16string(title) != (c.caption ? c.caption : u"Error")) fail("caption");
  if (g_boxOwner && IsWindowEnabled(g_boxOwner)) fail("the owner takes input while the box waits");
  // Paints the box now, so that the composed screen below shows it complete.
  UpdateWindow(box);
  auto screen = platform::gdi::ComposeScreen(platform::user::ScreenLayers());
  auto at = [&](int x, int y) { return platform::gdi::ColorFromPixel(screen->pixels[y * screen->width + x] & 0xFFFFFF); };
  auto ink = [&](RECT r) {  // dark pixels on the face
    // Starts inside out, so the first dark pixel sets all four sides; a left side still at kNone
    // means none was found. Right and bottom are exclusive: a single dark pixel at (5,7) gives
    // (5,7)-(6,8).
    RECT box{kNone, kNone, -kNone, -kNone};
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        if (GetRValue(at(x, y)) < 100) box = {std::min<LONG>(box.left, x), std::min<LONG>(box.top, y),
                                              std::max<LONG>(box.right, x + 1), std::max<LONG>(box.bottom, y + 1)};
    return box;
  };
  RECT win{}, client{};
  GetWindowRect(box, &win);
  GetClientRect(box, &client);
  POINT o{0, 0};
  // The client corner in screen coordinates, needed because the pixels are read from the whole
  // screen.
  ClientToScreen(box, &o);
  // Centred, with the caption strip and frame outside the client area.
  if (std::abs((win.left + win.right) / 2 - 400) > 1 || std::abs((win.top + win.bottom) / 2 - 240) > 1) fail("centred");
  if (o.y - win.top != platform::user::kDialogFrameWidth + platform::user::kDialogCaptionHeight) fail("caption height");
  if (at(win.left, (win.top + win.bottom) / 2) != RGB(64, 64, 64)) fail("frame");
  if (at(win.left + 3, win.top + 3) != RGB(40, 64, 128)) fail("caption strip");
  if (at(o.x + 1, o.y + 1) != platform::user::kControlFace) fail("client below the caption");
  // The text whole inside its static, the buttons in a row below it.
  std::vector<HWND> buttons;
  HWND text = nullptr;
  // Children come in the order they were made, so the buttons can be compared by index with those
  // of the case. Whatever is not a button is taken as the text.
  for (HWND k = GetWindow(box, GW_CHILD); k; k = GetWindow(k, GW_HWNDNEXT)) {
    WCHAR cls[16] = {};
    GetClassNameW(k, cls, 16);
    (std::u16string(cls) == u"Button" ? buttons.push_back(k) : void(text = k));
  }
  if (!text) return fail("no text");
  RECT tr{};
  GetWindowRect(text, &tr);
  RECT row{};
  if (!buttons.empty()) GetWindowRect(buttons[0], &row);
  // Searches nearly the full width of the box above the buttons, not just the static, so that text
  // spilling out of the static is noticed.
  RECT t = ink({win.left + 1, o.y, win.right - 1, buttons.empty() ? o.y + client.bottom : row.top});
  if (std::u16string(c.text).empty() ? t.left != kNone : (t.left < tr.left || t.top < tr.top || t.right > tr.right)) fail("text");
  // Also protects the indexing below, both into the case's labels and by the button to press.
  if (buttons.size() != c.buttons.size()) return fail("buttons");
  for (size_t i = 0; i < buttons.size(); ++i) {
    WCHAR label[16] = {};
    GetWindowTextW(buttons[i], label, 16);
    if (label != c.buttons[i]) fail("button label");
    RECT br{};
    GetWindowRect(buttons[i], &br);
    if (br.top < tr.bottom || br.bottom > o.y + client.bottom) fail("button row");
    // The low four bits of the style hold the kind of button. The default one is drawn with a
    // black edge, the others with the highlight colour.
    bool def = (GetWindowLongW(buttons[i], GWL_STYLE) & 0xF) == BS_DEFPUSHBUTTON;
    if (at(br.left, br.top) != (def ? RGB(0, 0, 0) : platform::user::kControlHighlight)) fail("button edge");
    // Starts 3 pixels in, so the dark edge of a default button is not taken for its caption.
    RECT label2 = ink({br.left + 3, br.top + 3, br.right - 3, br.bottom - 3});
    if (label2.left == kNone) fail("button caption");
  }
  if (c.press >= 0) {
    RECT br{};
    GetWindowRect(buttons[size_t(c.press)], &br);
    // Touches the middle of the button, in screen coordinates.
    platform::user::InjectTouch(platform::user::TouchKind::Down, (br.left + br.right) / 2, (br.top + br.bottom) / 2);
    platform::user::InjectTouch(platform::user::TouchKind::Up, (br.left + br.right) / 2, (br.top + br.bottom) / 2);
  } else {
    platform::user::InjectKey(c.key, true);
    platform::user::InjectKey(c.key, false);
  }
}

TEST_F(Windows, MessageBoxShowsItsTextAndButtonsAndAnswersWhatIsPressed) {
  std::vector<std::string> lines;
  g_lines = &lines;
  platform::SetDebugHook(CatchLine);
  platform::user::SetMessageBoxWatcher(CheckAndAnswer);
  // Rows with press -1 answer by key: Escape gives the cancel answer, or OK when that is the sole
  // button, and Return picks the default button, which MB_DEFBUTTON2 moves to No.
  const BoxCase cases[] = {
      {MB_OK, u"SD card missing", u"Setup", {u"OK"}, 0, 0, IDOK},
      {MB_OK, u"SD card missing", u"Setup", {u"OK"}, -1, VK_ESCAPE, IDOK},  // the one button
      {MB_YESNO | MB_DEFBUTTON2, u"Retry?", u"Setup", {u"Yes", u"No"}, -1, VK_RETURN, IDNO},
      {MB_YESNO, u"Retry?", u"Setup", {u"Yes", u"No"}, 1, 0, IDNO},
      {MB_RETRYCANCEL, u"The card could not be read. Put it in again and try once more.", u"Card",
       {u"Retry", u"Cancel"}, -1, VK_ESCAPE, IDCANCEL},
      {MB_YESNOCANCEL, u"Save?", u"Log", {u"Yes", u"No", u"Cancel"}, 2, 0, IDCANCEL},
      {MB_ABORTRETRYIGNORE, u"Fault", u"Log", {u"Abort", u"Retry", u"Ignore"}, 1, 0, IDRETRY},
      {0xF | MB_DEFMASK, u"", nullptr, {u"OK"}, -1, VK_RETURN, IDOK},  // nonsense flags: one OK
  };
  for (const BoxCase& c : cases) {
    g_box = &c;
    g_boxFailures.clear();
    // Cases that touch the first button run with the frame as owner and the rest without, so both
    // ways are covered.
    g_boxOwner = c.press == 0 ? m_frame : nullptr;
    EXPECT_EQ(MessageBoxW(g_boxOwner, c.text, c.caption, c.type), c.answer) << platform::ToUtf8(c.text);
    EXPECT_EQ(g_boxFailures, std::vector<std::string>{}) << platform::ToUtf8(c.text) << " " << c.type;
    EXPECT_EQ(FindWindowW(nullptr, c.caption ? c.caption : u"Error"), nullptr) << "the box is gone";
    // An owner that was disabled while the box was up has to take input again afterwards.
    EXPECT_TRUE(IsWindowEnabled(m_frame));
  }
  platform::user::SetMessageBoxWatcher(nullptr);
  EXPECT_TRUE(MessageBeep(0));
  // Taken off while `lines` still exists, because CatchLine writes through a pointer to it.
  platform::SetDebugHook(nullptr);
  ASSERT_GE(lines.size(), 1u);
  // The first line caught belongs to the first case and must hold both its caption and its text.
  EXPECT_NE(lines[0].find("Setup"), std::string::npos);
  EXPECT_NE(lines[0].find("SD card missing"), std::string::npos);
}

}  // namespace
