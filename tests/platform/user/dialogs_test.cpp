// Dialogs and the standard controls on real windows, driven by injected
// touches and keys, in virtual time.
#include <algorithm>
#include <atomic>
#include <thread>

#include "device_test.h"
#include "kernel/clock.h"
#include "kernel/devroot.h"
#include "user/controls.h"
#include "user/dialogs.h"
#include "user/input.h"
#include "user/resources.h"
#include "user/screen.h"
#include "user_test_support.h"
#include "windows.h"

namespace {

using platform::user::DialogItem;
using platform::user::DialogTemplate;

constexpr UINT kFormDialog = 900, kBoxDialog = 901;
// The radio ids must stay consecutive: CheckRadioButton takes ranges of them and the group test
// loops from kRadioA to kRadioE.
constexpr int kEdit = 100, kNumber = 101, kSpin = 102, kList = 103, kPlain = 104, kRadioA = 110, kRadioB = 111,
              kRadioC = 112, kRadioD = 113, kRadioE = 114, kEnd = 120;

// Messages the dialogs under test tell their procedure.
std::vector<std::pair<int, int>> g_commands;  // id, code
std::vector<int> g_scrolls;                   // positions reported by the up-down

// Records what the controls report and answers nothing but WM_INITDIALOG. The position in
// WM_VSCROLL is 16 bits wide, and the cast to short keeps a negative one negative.
INT_PTR CALLBACK FormProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COMMAND) g_commands.emplace_back(LOWORD(wp), HIWORD(wp));
  if (msg == WM_VSCROLL && LOWORD(wp) == SB_THUMBPOSITION) g_scrolls.push_back(static_cast<short>(HIWORD(wp)));
  return msg == WM_INITDIALOG ? TRUE : FALSE;
}

// Registers both templates during static initialisation, before a test can ask for them.
const bool kTemplates = [] {
  platform::user::ResourceTable t;
  DialogTemplate form{u"Form", WS_POPUP | WS_CAPTION | WS_VISIBLE, 40, 17, 200, 151, {}};
  // The order of the items carries meaning. The up-down takes the item before it, edit 105, as its
  // buddy, and WS_GROUP on A, D and End splits the radio buttons into A to C and D to E.
  form.items = {
      {u"edit", kEdit, u"", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 4, 4, 60, 10},
      {u"edit", kNumber, u"", WS_BORDER | ES_NUMBER, 4, 17, 60, 10},
      {u"edit", 105, u"0", WS_BORDER, 68, 4, 24, 10},
      {UPDOWN_CLASS, kSpin, u"", UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT, 0, 0, 8, 10},
      {u"listbox", kList, u"", WS_BORDER | WS_VSCROLL | LBS_SORT | LBS_NOTIFY, 100, 4, 80, 52},
      {u"listbox", kPlain, u"", WS_BORDER, 100, 63, 80, 25},
      {u"button", kRadioA, u"A", BS_AUTORADIOBUTTON | WS_GROUP, 4, 34, 32, 10},
      {u"button", kRadioB, u"B", BS_AUTORADIOBUTTON, 4, 46, 32, 10},
      {u"button", kRadioC, u"C", BS_AUTORADIOBUTTON, 4, 59, 32, 10},
      {u"button", kRadioD, u"D", BS_AUTORADIOBUTTON | WS_GROUP, 40, 34, 32, 10},
      {u"button", kRadioE, u"E", BS_AUTORADIOBUTTON, 40, 46, 32, 10},
      {u"button", kEnd, u"End", BS_PUSHBUTTON | WS_GROUP, 4, 126, 40, 13},
  };
  t.dialogs.push_back({kFormDialog, form});
  DialogTemplate box{u"Box", WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_MODALFRAME, 80, 42, 120, 67, {}};
  box.items = {{u"button", kEnd, u"End", BS_DEFPUSHBUTTON, 40, 42, 40, 13}};
  t.dialogs.push_back({kBoxDialog, box});
  platform::user::AddResources(t);
  return true;
}();

class Dialogs : public hutest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // The records are globals filled by FormProc, so those of an earlier test have to go before
    // the next one counts.
    g_commands.clear();
    g_scrolls.clear();
  }
  // Pumps once so the form is painted and its first messages are handled. What creation itself
  // reported may be in g_commands, so tests clear that before they count.
  HWND Form() {
    HWND d = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(kFormDialog), nullptr, FormProc, 0);
    EXPECT_NE(d, nullptr);
    usertest::Pump();
    return d;
  }
  // In screen coordinates, which is what InjectTouch is given.
  static POINT Centre(HWND h) {
    RECT r;
    GetWindowRect(h, &r);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  // Down and up are both injected before the pump, so no virtual time passes between them and the
  // touch is a short tap.
  static void Tap(POINT p) {
    platform::user::InjectTouch(platform::user::TouchKind::Down, p.x, p.y);
    platform::user::InjectTouch(platform::user::TouchKind::Up, p.x, p.y);
    usertest::Pump();
  }
  static void Key(UINT vk) {
    platform::user::InjectKey(vk, true);
    platform::user::InjectKey(vk, false);
    usertest::Pump();
  }
  // Gives at most 255 characters, as the buffer also holds the ending zero.
  static std::u16string Text(HWND h) {
    WCHAR buf[256];
    GetWindowTextW(h, buf, 256);
    return buf;
  }
  // Matches the id and the code together, so other notifications of the same control, such as
  // those about focus, are not counted.
  int Changes(int id) {
    return static_cast<int>(std::count(g_commands.begin(), g_commands.end(), std::make_pair(id, int(EN_CHANGE))));
  }
};

// Each case types into a fresh form and compares the text, the number of EN_CHANGE messages and
// the number read back. For '7', Backspace, '9' that is three changes, since the deletion counts
// too, and the text "9".
TEST_F(Dialogs, EditsTellEveryTypedCharacterAndGiveSignedNumbers) {
  struct Case {
    int id;
    std::vector<UINT> keys;
    std::u16string text;
    int changes;
    BOOL signedOk;
    int value;
  } cases[] = {
      {kEdit, {VK_OEM_MINUS, '4', '2'}, u"-42", 3, TRUE, -42},
      {kEdit, {'7', VK_BACK, '9'}, u"9", 3, TRUE, 9},
      {kEdit, {'1', 'X'}, u"1x", 2, FALSE, 0},
      // Digits only: the sign is refused and nothing changes for it.
      {kNumber, {VK_OEM_MINUS, '4', '2'}, u"42", 2, TRUE, 42},
  };
  for (const Case& c : cases) {
    HWND d = Form();
    HWND edit = GetDlgItem(d, c.id);
    Tap(Centre(edit));
    ASSERT_EQ(GetFocus(), edit);
    // The tap that gives the focus may be reported as well; clearing here leaves just what the
    // keys cause.
    g_commands.clear();
    for (UINT k : c.keys) Key(k);
    EXPECT_EQ(Text(edit), c.text);
    EXPECT_EQ(Changes(c.id), c.changes) << platform::ToUtf8(c.text);
    BOOL ok = FALSE;
    int v = static_cast<int>(GetDlgItemInt(d, c.id, &ok, TRUE));
    EXPECT_EQ(ok, c.signedOk);
    if (ok) EXPECT_EQ(v, c.value);
    // Read as unsigned, a text with a minus sign is no number: "-42" succeeds in the signed call
    // above and fails in this one.
    GetDlgItemInt(d, c.id, &ok, FALSE);
    EXPECT_EQ(ok, c.signedOk && c.value >= 0);
    DestroyWindow(d);
  }
  // Setting the text is a change too.
  HWND d = Form();
  g_commands.clear();
  EXPECT_TRUE(SetDlgItemTextW(d, kEdit, u"abc"));
  EXPECT_EQ(Changes(kEdit), 1);
  // The cast keeps the bits of -5, and TRUE makes the call read them as signed, so the edit gets
  // "-5" and not a large positive number.
  EXPECT_TRUE(SetDlgItemInt(d, kEdit, static_cast<UINT>(-5), TRUE));
  BOOL ok;
  EXPECT_EQ(static_cast<int>(GetDlgItemInt(d, kEdit, &ok, TRUE)), -5);
  DestroyWindow(d);
}

// Tells one-line from multi-line edits: text set by the program sends EN_CHANGE from the first
// kind and none from the second, while typing sends it from both.
TEST_F(Dialogs, SettingTheTextIsAChangeOnlyOfAOneLineEdit) {
  struct Case {
    DWORD style;
    int changes;  // EN_CHANGE for the text set from outside
  } cases[] = {{0, 1}, {ES_AUTOHSCROLL, 1}, {ES_MULTILINE, 0}, {ES_MULTILINE | ES_AUTOVSCROLL, 0}};
  constexpr int kMade = 150;
  for (const Case& c : cases) {
    HWND d = Form();
    // For a child window the menu argument carries the control id, which FormProc then receives in
    // WM_COMMAND.
    HWND edit = CreateWindowExW(0, u"edit", u"", WS_CHILD | WS_VISIBLE | WS_BORDER | c.style, 10, 200, 150, 60, d,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(kMade)), nullptr, nullptr);
    ASSERT_NE(edit, nullptr);
    g_commands.clear();
    SetWindowTextW(edit, u"abc");
    EXPECT_EQ(Text(edit), u"abc");
    EXPECT_EQ(Changes(kMade), c.changes) << c.style;
    // What is typed is a change in both kinds.
    Tap(Centre(edit));
    Key('X');
    // The records are not cleared between the two actions, so the count covers both: 1 + 1 = 2 for
    // a one-line edit and 0 + 1 = 1 for a multi-line one.
    EXPECT_EQ(Changes(kMade), c.changes + 1) << c.style;
    DestroyWindow(d);
  }
}

TEST_F(Dialogs, UpDownStepsInItsRangeFasterWhileHeld) {
  HWND d = Form();
  HWND spin = GetDlgItem(d, kSpin), buddy = GetDlgItem(d, 105);
  ASSERT_EQ(reinterpret_cast<HWND>(SendMessageW(spin, UDM_GETBUDDY, 0, 0)), buddy);
  // Put beside its buddy, which gave up the room.
  RECT sr, br;
  GetWindowRect(spin, &sr);
  GetWindowRect(buddy, &br);
  EXPECT_EQ(sr.left, br.right);
  SendMessageW(spin, UDM_SETRANGE32, 0, 30);
  // Pairs of seconds held and step size: one at a time from the start, five at a time from one
  // second on.
  UDACCEL accel[] = {{0, 1}, {1, 5}};
  SendMessageW(spin, UDM_SETACCEL, 2, reinterpret_cast<LPARAM>(accel));
  RECT r;
  GetWindowRect(spin, &r);
  // Three pixels inside the top and bottom edges, so each point lies in its own arrow.
  POINT up{(r.left + r.right) / 2, r.top + 3}, down{(r.left + r.right) / 2, r.bottom - 3};
  // The finger stays down until all the steps below are done, since the repeats come from holding.
  platform::user::InjectTouch(platform::user::TouchKind::Down, up.x, up.y);
  usertest::Pump();
  // A step at the touch, the next after the delay, then every repeat; five at a time after a second.
  struct Step {
    uint64_t advance;
    int pos;
  } steps[] = {{0, 1}, {499, 1}, {1, 2}, {100, 3}, {400, 11}, {100, 16}, {100, 21}, {300, 30}, {200, 30}};
  for (const Step& s : steps) {
    // Moves in slices of at most 10 ms and pumps after each one. Timer messages that fall due
    // without being fetched merge into one, so a single jump of 400 ms would lose steps.
    for (uint64_t t = 0; t < s.advance; t += 10) {
      platform::clock::Advance(std::min<uint64_t>(10, s.advance - t));
      usertest::Pump();
    }
    usertest::Pump();
    EXPECT_EQ(static_cast<int>(SendMessageW(spin, UDM_GETPOS32, 0, 0)), s.pos) << "after +" << s.advance;
  }
  platform::user::InjectTouch(platform::user::TouchKind::Up, up.x, up.y);
  usertest::Pump();
  EXPECT_EQ(Text(buddy), u"30");
  EXPECT_EQ(g_scrolls.back(), 30);
  // The buddy's typed number is where the next step starts; down stops at the bottom.
  SetWindowTextW(buddy, u"1");
  // The buddy now holds "1" while the up-down last stood at 30. Reaching 0 with one tap shows that
  // the typed text was read first.
  Tap(down);
  EXPECT_EQ(Text(buddy), u"0");
  Tap(down);
  EXPECT_EQ(Text(buddy), u"0");
  DestroyWindow(d);
}

// Fills a sorted and an unsorted list with the same names, then checks their order, what a tap
// reports and how the scroll bar moves the first visible row.
TEST_F(Dialogs, SortedListBoxKeepsThePlatformOrderAndScrollsByPages) {
  HWND d = Form();
  HWND list = GetDlgItem(d, kList), plain = GetDlgItem(d, kPlain);
  const char16_t* names[] = {u"b", u"A", u"가나", u"a", u"B", u"가", u"Zeta", u"10", u"나", u"apple"};
  for (auto* n : names) {
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n));
    SendMessageW(plain, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n));
  }
  std::vector<std::u16string> got, unsorted;
  WCHAR buf[64];
  for (int i = 0; i < 10; ++i) {
    SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(buf));
    got.push_back(buf);
    SendMessageW(plain, LB_GETTEXT, i, reinterpret_cast<LPARAM>(buf));
    unsorted.push_back(buf);
  }
  // Equal names keep the order they came in; Hangul after Latin.
  std::vector<std::u16string> want = {u"10", u"A", u"a", u"apple", u"b", u"B", u"Zeta", u"가", u"가나", u"나"};
  EXPECT_EQ(got, want);
  // The list's order must agree with lstrcmpiW, so that code comparing names itself comes to the
  // same result.
  for (size_t i = 1; i < got.size(); ++i) EXPECT_LE(lstrcmpiW(got[i - 1].c_str(), got[i].c_str()), 0);
  EXPECT_EQ(unsorted[0], u"b");
  // -1 starts the search at the top. "Zeta" stands at index 6, and the search ignores case.
  EXPECT_EQ(SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"ZETA")), 6);

  // A tap selects and tells the parent (LBS_NOTIFY); the plain list tells nothing.
  int itemHeight = static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
  RECT r;
  GetWindowRect(list, &r);
  // Adds up the selection changes of both lists, so a message from the wrong one would show in the
  // count as well.
  auto selChanges = [] {
    return std::count(g_commands.begin(), g_commands.end(), std::make_pair(kList, int(LBN_SELCHANGE))) +
           std::count(g_commands.begin(), g_commands.end(), std::make_pair(kPlain, int(LBN_SELCHANGE)));
  };
  g_commands.clear();
  // One pixel of border and one and a half rows down is the middle of the second row, index 1.
  Tap({r.left + 20, r.top + 1 + itemHeight + itemHeight / 2});
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(selChanges(), 1);
  RECT pr;
  GetWindowRect(plain, &pr);
  g_commands.clear();
  Tap({pr.left + 20, pr.top + 3});
  EXPECT_EQ(SendMessageW(plain, LB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(selChanges(), 0);

  // The scroll bar: an arrow moves a line, the track a page.
  int visible = (r.bottom - r.top - 2) / itemHeight;
  // The arrows sit at the ends of the bar. 25 pixels above the bottom is past the down arrow and
  // below the thumb while the list is near its top, so a tap there pages down.
  POINT downArrow{r.right - 5, r.bottom - 5}, track{r.right - 5, r.bottom - 25}, upArrow{r.right - 5, r.top + 5};
  Tap(downArrow);
  EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 1);
  Tap(track);
  // The first visible row cannot pass 10 - visible. With 6 rows in view a page from row 1 would
  // lead to 7 and stops at 4; the up arrow then goes back to 3.
  EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), std::min(1 + visible, 10 - visible));
  Tap(upArrow);
  EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), std::min(1 + visible, 10 - visible) - 1);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 0);
  // Emptying the list also drops the selection.
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), LB_ERR);
  DestroyWindow(d);
}

TEST_F(Dialogs, RadioButtonsClearTheRestOfTheirGroupOnly) {
  HWND d = Form();
  // Sets one button in each group, so the cases can show that a tap leaves the other group's
  // choice alone.
  CheckRadioButton(d, kRadioA, kRadioC, kRadioA);
  CheckRadioButton(d, kRadioD, kRadioE, kRadioE);
  // The cases build on each other: from A and E, tapping B gives B and E, then D gives B and D,
  // then C gives C and D. The last case taps C again, which changes nothing but still reports a
  // click.
  struct Case {
    int tap;
    std::vector<int> checked;
  } cases[] = {{kRadioB, {kRadioB, kRadioE}}, {kRadioD, {kRadioB, kRadioD}}, {kRadioC, {kRadioC, kRadioD}},
               {kRadioC, {kRadioC, kRadioD}}};
  for (const Case& c : cases) {
    g_commands.clear();
    Tap(Centre(GetDlgItem(d, c.tap)));
    EXPECT_EQ(g_commands, (std::vector<std::pair<int, int>>{{c.tap, BN_CLICKED}}));
    std::vector<int> checked;
    for (int id = kRadioA; id <= kRadioE; ++id)
      if (IsDlgButtonChecked(d, id) == BST_CHECKED) checked.push_back(id);
    EXPECT_EQ(checked, c.checked);
  }
  // A touch that leaves the button before it lifts clicks nothing.
  POINT a = Centre(GetDlgItem(d, kRadioA));
  g_commands.clear();
  platform::user::InjectTouch(platform::user::TouchKind::Down, a.x, a.y);
  platform::user::InjectTouch(platform::user::TouchKind::Move, a.x + 200, a.y);
  platform::user::InjectTouch(platform::user::TouchKind::Up, a.x + 200, a.y);
  usertest::Pump();
  EXPECT_TRUE(g_commands.empty());
  EXPECT_EQ(IsDlgButtonChecked(d, kRadioA), 0u);
  DestroyWindow(d);
}

// The modal box's procedure ends it with the id of the button tapped, and
// counts the timer it set meanwhile.
std::atomic<int> g_ticks{0};
// Runs on the thread that opened the box. The result is the id times ten, plus one if the command
// came with a control's handle: End gives 120 * 10 + 1 = 1201. Both the tap and the Enter key must
// produce that.
INT_PTR CALLBACK BoxProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG:
      SetTimer(h, 7, 100, nullptr);
      return TRUE;
    case WM_TIMER:
      ++g_ticks;
      return TRUE;
    case WM_COMMAND:
      EndDialog(h, LOWORD(wp) * 10 + static_cast<int>(lp != 0));
      return TRUE;
  }
  return FALSE;
}

TEST_F(Dialogs, DialogBoxRunsItsOwnLoopAndGivesTheEndDialogResult) {
  usertest::RegisterRecClasses();
  HWND owner = usertest::MakeTop(u"Owner", {0, 0, 800, 480});
  struct Case {
    bool tap;  // else the Enter key (the default button)
    INT_PTR result;
  } cases[] = {{true, kEnd * 10 + 1}, {false, kEnd * 10 + 1}};
  for (const Case& c : cases) {
    g_ticks = 0;
    // A value the dialog never returns: failure is -1 and success 1201. While it stands,
    // DialogBoxParamW has not come back.
    std::atomic<INT_PTR> result{-2};
    std::atomic<bool> ownerDisabled{false};
    // The thread function is a lambda without captures, as CreateThread needs a plain function
    // pointer. The locals it fills travel through this struct, which stays alive because the
    // thread is waited for below.
    struct Run {
      std::atomic<INT_PTR>* result;
      std::atomic<bool>* ownerDisabled;
    } run{&result, &ownerDisabled};
    // A platform thread, so that virtual time waits for it to settle.
    HANDLE ui = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
          auto* r = static_cast<Run*>(p);
          HWND own = usertest::MakeTop(u"Owner2", {0, 0, 800, 480});
          *r->result = DialogBoxParamW(nullptr, MAKEINTRESOURCEW(kBoxDialog), own, BoxProc, 0);
          *r->ownerDisabled = !IsWindowEnabled(own);
          DestroyWindow(own);
          return 0;
        },
        &run, 0, nullptr);
    // The dialog's thread starts in real time: wait (bounded) for its box to show.
    HWND box = nullptr;
    for (int i = 0; i < 5000 && !box; ++i) {
      box = FindWindowW(nullptr, u"Box");
      // The window can be found before it is shown; a touch sent that early might not reach it.
      if (box && !IsWindowVisible(box)) box = nullptr;
      if (!box) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_NE(box, nullptr);
    HWND own = FindWindowW(nullptr, u"Owner2");
    EXPECT_FALSE(IsWindowEnabled(own));
    // A second of virtual time in steps of 10 ms. The 100 ms timer could tick ten times; five are
    // enough to show that the box's own loop delivers timers, without depending on the two threads
    // keeping step.
    for (int i = 0; i < 100; ++i) platform::clock::Advance(10);
    EXPECT_GE(g_ticks.load(), 5);
    EXPECT_EQ(result.load(), -2);
    if (c.tap) {
      POINT p = Centre(GetDlgItem(box, kEnd));
      // No pump follows, because the messages belong to the other thread, whose modal loop fetches
      // them.
      platform::user::InjectTouch(platform::user::TouchKind::Down, p.x, p.y);
      platform::user::InjectTouch(platform::user::TouchKind::Up, p.x, p.y);
    } else {
      platform::user::InjectKey(VK_RETURN, true);
      platform::user::InjectKey(VK_RETURN, false);
    }
    for (int i = 0; i < 100 && result == -2; ++i) platform::clock::Advance(10);
    // The thread stores the result before it looks at the owner, so ownerDisabled is final only
    // when the thread has ended.
    WaitForSingleObject(ui, INFINITE);
    CloseHandle(ui);
    EXPECT_EQ(result.load(), c.result);
    EXPECT_FALSE(ownerDisabled.load());  // enabled again
    EXPECT_FALSE(IsWindow(box));
  }
  // No template has this id, so the call gives -1 without running a dialog.
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(4242), owner, BoxProc, 0), -1);
  DestroyWindow(owner);
}

// Accelerators match Alt, Control and Shift as the keys were held.
UINT g_accelCommand = 0;
// TranslateAcceleratorW sends WM_COMMAND straight to this procedure, so the command is recorded
// before that call returns.
LRESULT CALLBACK AccelProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COMMAND) g_accelCommand = LOWORD(wp);
  return DefWindowProcW(h, msg, wp, lp);
}

TEST_F(Dialogs, AcceleratorsMatchTheModifiersHeld) {
  platform::user::ResourceTable t;
  // The first entry lacks FVIRTKEY and so matches the character '/', which the VK_OEM_2 key
  // produces; the other two match key codes. None names FSHIFT, which is why Control+Shift+S must
  // not give 40010.
  t.accelerators.push_back({77, {{FALT, '/', 40003}, {FVIRTKEY | FALT, VK_F4, 40002}, {FVIRTKEY | FCONTROL, 'S', 40010}}});
  platform::user::AddResources(t);
  HACCEL accel = LoadAcceleratorsW(nullptr, MAKEINTRESOURCEW(77));
  ASSERT_NE(accel, nullptr);
  WNDCLASSW wc{};
  wc.lpfnWndProc = AccelProc;
  wc.lpszClassName = u"AccelTest";
  RegisterClassW(&wc);
  HWND w = CreateWindowExW(0, u"AccelTest", u"A", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  // Keys go to the window with the focus, so without this the loop below would find none.
  SetFocus(w);
  struct Case {
    std::vector<UINT> held;
    UINT key;
    UINT command;
    UINT firstMessage;
  } cases[] = {
      {{VK_MENU}, VK_OEM_2, 40003, WM_SYSKEYDOWN}, {{}, VK_OEM_2, 0, WM_KEYDOWN},
      {{}, VK_F4, 0, WM_KEYDOWN},                  {{VK_MENU}, VK_F4, 40002, WM_SYSKEYDOWN},
      {{VK_CONTROL}, 'S', 40010, WM_KEYDOWN},      {{VK_CONTROL, VK_SHIFT}, 'S', 0, WM_KEYDOWN},
      {{}, 'S', 0, WM_KEYDOWN},
  };
  for (const Case& c : cases) {
    g_accelCommand = 0;
    for (UINT k : c.held) platform::user::InjectKey(k, true);
    platform::user::InjectKey(c.key, true);
    platform::user::InjectKey(c.key, false);
    // Modifiers are released in the reverse order, all before the first message is fetched. A
    // match therefore has to use the key state that belongs to the message, as by now no key is
    // down.
    for (auto it = c.held.rbegin(); it != c.held.rend(); ++it) platform::user::InjectKey(*it, false);
    MSG m;
    bool sawFirst = false;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      // Looks at the key before translation takes it away. With Alt held it must arrive as
      // WM_SYSKEYDOWN, otherwise as WM_KEYDOWN.
      if (m.wParam == c.key && (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN)) {
        EXPECT_EQ(m.message, c.firstMessage);
        sawFirst = true;
      }
      // A message that became a command is finished; dispatching it too would handle the key
      // twice.
      if (TranslateAcceleratorW(w, accel, &m)) continue;
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    EXPECT_TRUE(sawFirst);
    EXPECT_EQ(g_accelCommand, c.command) << "key " << c.key;
  }
  EXPECT_EQ(GetKeyState(VK_MENU), 0);
  DestroyWindow(w);
}

// The parent's colour answer paints the control.
LRESULT CALLBACK RedParent(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  // Colours for edits are asked for with another message, WM_CTLCOLOREDIT, which falls through to
  // the default. That is why the edit in the test stays white.
  if (msg == WM_CTLCOLORSTATIC || msg == WM_CTLCOLORBTN) {
    // Made once and kept, because the control paints with the brush after this procedure has
    // returned.
    static HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    SetTextColor(reinterpret_cast<HDC>(wp), RGB(255, 255, 0));
    return reinterpret_cast<LRESULT>(red);
  }
  return DefWindowProcW(h, msg, wp, lp);
}

TEST_F(Dialogs, ParentsColourStaticsAndButtons) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = RedParent;
  wc.lpszClassName = u"RedParent";
  RegisterClassW(&wc);
  HWND p = CreateWindowExW(0, u"RedParent", u"P", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
  struct Case {
    const char16_t* cls;
    DWORD style;
    uint32_t pixel;
  } cases[] = {{u"static", SS_LEFT, 0xFF0000}, {u"button", BS_PUSHBUTTON, 0xFF0000}, {u"button", BS_AUTOCHECKBOX, 0xFF0000},
               {u"edit", 0, 0xFFFFFF}};
  int y = 0;
  std::vector<HWND> made;
  for (const Case& c : cases) {
    // Stacks the controls in bands 40 pixels high: 0, 40, 80 and 120.
    made.push_back(CreateWindowExW(0, c.cls, u"", WS_CHILD | WS_VISIBLE | c.style, 0, y, 200, 40, p, nullptr, nullptr, nullptr));
    y += 40;
  }
  usertest::Pump();
  auto surface = platform::user::TopLevelSurface(p);
  ASSERT_TRUE(surface);
  // Samples the middle of each band, y = 20, 60, 100 and 140, at x = 190. That is near the right
  // edge, away from the check box's mark, and the empty captions leave just the background there.
  for (size_t i = 0; i < made.size(); ++i)
    EXPECT_EQ(surface->pixels[(static_cast<size_t>(i) * 40 + 20) * surface->width + 190] & 0xFFFFFF, cases[i].pixel) << i;
  // Destroys the children with the parent, so the handles in made need no clean-up of their own.
  DestroyWindow(p);
}

}  // namespace
