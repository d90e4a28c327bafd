// The class library's dialogs on real windows: data exchange both ways with
// its range check, notifications through the message map, and DoModal's loop.
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "afxwin.h"
#include "answered_boxes.h"
#include "device_test.h"
#include "kernel/clock.h"
#include "kernel/debug.h"
#include "user/input.h"
#include "user/resources.h"

namespace {

constexpr UINT kFormTemplate = 950;
constexpr int kCount = 100, kName = 101, kSpin = 102, kRadioA = 110, kRadioB = 111, kRadioC = 112, kDone = 120;

// The initialiser runs during static initialisation, so the template is registered before a test
// can create the dialog. The bool only gives the lambda something to initialise.
const bool kTemplates = [] {
  platform::user::ResourceTable t;
  platform::user::DialogTemplate d{u"DDX Form", WS_POPUP | WS_VISIBLE, 0, 0, 160, 126, {}};
  // The order of items carries meaning. UDS_AUTOBUDDY binds the spin to the control just before
  // it, the count field. WS_GROUP on the first radio button opens the group and on the Done button
  // closes it, which bounds the buttons DDX_Radio counts.
  d.items = {
      {u"edit", kCount, u"", WS_BORDER | WS_TABSTOP, 4, 4, 40, 10},
      {UPDOWN_CLASS, kSpin, u"", UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT, 0, 0, 8, 10},
      {u"edit", kName, u"", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 4, 17, 80, 10},
      {u"button", kRadioA, u"A", BS_AUTORADIOBUTTON | WS_GROUP, 4, 34, 32, 10},
      {u"button", kRadioB, u"B", BS_AUTORADIOBUTTON, 4, 46, 32, 10},
      {u"button", kRadioC, u"C", BS_AUTORADIOBUTTON, 4, 59, 32, 10},
      {u"button", kDone, u"Done", BS_PUSHBUTTON | WS_GROUP, 4, 105, 40, 13},
  };
  t.dialogs.push_back({kFormTemplate, d});
  platform::user::AddResources(t);
  return true;
}();

// Message boxes seen by the process (headless boxes are debug lines).
std::mutex g_linesLock;
std::vector<std::string> g_boxes;
// Receives debug lines and keeps only those that begin as a message box does. The lock covers the
// append, as lines may come from more than one thread.
void CatchBoxes(std::string_view line) {
  if (line.rfind("MessageBox [", 0) != 0) return;
  std::lock_guard<std::mutex> g(g_linesLock);
  g_boxes.emplace_back(line);
}

// A dialog whose members mirror its controls through DoDataExchange, with counters that let a test
// see notifications, timer ticks and destruction. It serves both as a modeless window and under
// DoModal.
class CFormDlg : public CDialog {
 public:
  CFormDlg() : CDialog(kFormTemplate) {}
  int m_count = 12;
  CString m_name = u"first";
  int m_choice = 1;
  CSpinButtonCtrl m_spin;
  int m_changes = 0, m_ticks = 0;
  int m_endAfterTicks = 0;  // DoModal: end with 77 after this many ticks of timer 5
  int m_destroys = 0;

  // Counts only calls that find a live window, so a repeated call after the window has gone does
  // not add to the number.
  BOOL DestroyWindow() override {
    if (m_hWnd) ++m_destroys;
    return CDialog::DestroyWindow();
  }

  // Runs in both directions, depending on pDX. The range check must directly follow the exchange
  // of its own control, because it tests the value just moved and sends the focus back to that
  // control. When it refuses a save, the exchange is abandoned there, so the name and the radio
  // choice are not stored.
  void DoDataExchange(CDataExchange* pDX) override {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kSpin, m_spin);
    DDX_Text(pDX, kCount, m_count);
    DDV_MinMaxInt(pDX, m_count, 0, 256);
    DDX_Text(pDX, kName, m_name);
    DDX_Radio(pDX, kRadioA, m_choice);
  }
  BOOL OnInitDialog() override {
    // The base call performs the first exchange, which attaches m_spin and fills the controls from
    // the members.
    CDialog::OnInitDialog();
    if (m_endAfterTicks) SetTimer(5, 100, nullptr);
    return TRUE;
  }
  void OnCountChange() { ++m_changes; }
  void OnDone() { EndDialog(55); }
  void OnTimer(UINT_PTR id) {
    // Equality makes the end come on exactly one tick: with 6, the first five only count.
    if (id == 5 && ++m_ticks == m_endAfterTicks) EndDialog(77);
  }
  DECLARE_MESSAGE_MAP()
};

// The handlers are not virtual, so only an entry here connects a notification or message to them.
BEGIN_MESSAGE_MAP(CFormDlg, CDialog)
  ON_EN_CHANGE(kCount, OnCountChange)
  ON_BN_CLICKED(kDone, OnDone)
  ON_WM_TIMER()
END_MESSAGE_MAP()

class DialogData : public hutest::DeviceTest {
 protected:
  // The program's message boxes, answered by their default button.
  hutest::AnsweredBoxes m_boxes;

 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // The list is global and would otherwise carry boxes over from the test before.
    g_boxes.clear();
    platform::SetDebugHook(CatchBoxes);
  }
  void TearDown() override {
    // The hook is removed before the base class tears down, so lines written during that are not
    // collected.
    platform::SetDebugHook(nullptr);
    DeviceTest::TearDown();
  }
  // Handles what is queued and returns as soon as the queue is empty; it does not wait for
  // messages. TranslateMessage turns key presses into the characters an edit control takes in.
  static void Pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  }
  // Touches the middle of the window in screen coordinates, so the window must be visible and not
  // covered there.
  static void Tap(HWND h) {
    RECT r;
    GetWindowRect(h, &r);
    platform::user::InjectTouch(platform::user::TouchKind::Down, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    platform::user::InjectTouch(platform::user::TouchKind::Up, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    Pump();
  }
  static void Type(const char* keys) {
    for (const char* k = keys; *k; ++k) {
      // Virtual key codes of digits and capital letters equal their ASCII codes, so upper-casing
      // is enough; the minus sign has a code of its own.
      UINT vk = *k == '-' ? VK_OEM_MINUS : static_cast<UINT>(toupper(*k));
      platform::user::InjectKey(vk, true);
      platform::user::InjectKey(vk, false);
      Pump();
    }
  }
  static std::u16string Text(HWND d, int id) {
    WCHAR buf[100] = {0};
    GetDlgItemTextW(d, id, buf, 100);
    return buf;
  }
};

TEST_F(DialogData, ExchangeGoesBothWaysAndTheRangeRefusesOnSave) {
  CFormDlg dlg;
  // Create returns with the dialog open and runs no loop, so this test has to pump the messages
  // itself.
  ASSERT_TRUE(dlg.Create(kFormTemplate));
  Pump();
  HWND d = dlg.m_hWnd;
  // Members to controls at initialisation.
  EXPECT_EQ(Text(d, kCount), u"12");
  EXPECT_EQ(Text(d, kName), u"first");
  EXPECT_EQ(IsDlgButtonChecked(d, kRadioB), 1u);
  EXPECT_EQ(dlg.m_spin.GetBuddy()->m_hWnd, GetDlgItem(d, kCount));
  dlg.m_count = 200;
  dlg.m_name = u"한글 name";
  dlg.m_choice = 2;
  EXPECT_TRUE(dlg.UpdateData(FALSE));
  EXPECT_EQ(Text(d, kCount), u"200");
  EXPECT_EQ(Text(d, kName), u"한글 name");
  // Choosing the third button also clears the second, as they share a group.
  EXPECT_EQ(IsDlgButtonChecked(d, kRadioB), 0u);
  EXPECT_EQ(IsDlgButtonChecked(d, kRadioC), 1u);

  // Typed values back into the members. A number out of range is stored and
  // then refused (the save fails); text that is no number is not stored.
  struct Case {
    const char* typed;
    BOOL saved;
    int count;
    const char* box;  // the refusal's message box, or ""
  } cases[] = {
      {"256", TRUE, 256, ""},
      {"257", FALSE, 257, "MessageBox [DDX Form] Enter an integer between 0 and 256."},
      {"0", TRUE, 0, ""},
      {"-1", FALSE, -1, "MessageBox [DDX Form] Enter an integer between 0 and 256."},
      {"7x", FALSE, -1, "MessageBox [DDX Form] Please enter an integer."},
  };
  HWND count = GetDlgItem(d, kCount);
  // The cases share one dialog and build on each other: "7x" expects -1 because that is what the
  // case before it left in m_count.
  for (const Case& c : cases) {
    SetWindowTextW(count, u"");
    Tap(count);
    ASSERT_EQ(GetFocus(), count);
    // Reset after the field is cleared, so that only typed characters are counted.
    dlg.m_changes = 0;
    Type(c.typed);
    EXPECT_EQ(dlg.m_changes, static_cast<int>(strlen(c.typed))) << c.typed;  // one EN_CHANGE per character
    g_boxes.clear();
    // Moves the focus away from the edit control, so finding it there after a refusal shows that
    // the range check put it back.
    Tap(GetDlgItem(d, kRadioA));
    EXPECT_EQ(dlg.UpdateData(TRUE), c.saved) << c.typed;
    // Holds for refused numbers too: 257 is stored first and tested afterwards.
    EXPECT_EQ(dlg.m_count, c.count) << c.typed;
    if (*c.box) {
      ASSERT_EQ(g_boxes.size(), 1u) << c.typed;
      // The caption is the program's; the text is what counts.
      EXPECT_EQ(g_boxes[0].substr(g_boxes[0].find(']')), std::string(c.box).substr(std::string(c.box).find(']')));
      EXPECT_EQ(GetFocus(), count);  // back on the refused control
    } else {
      EXPECT_TRUE(g_boxes.empty());
      EXPECT_EQ(dlg.m_choice, 0);  // the radio tapped
    }
  }
  dlg.DestroyWindow();
}

TEST_F(DialogData, DoModalGivesTheEndDialogCodeWhileTimersAndButtonsGoOn) {
  struct Case {
    int endAfterTicks;  // 0: ended by the Done button
    INT_PTR result;
  } cases[] = {{6, 77}, {0, 55}};
  for (const Case& c : cases) {
    // The dialog thread works on this object by address, so it must outlive the thread. -2 stands
    // for a DoModal that has not returned, and the result is atomic because two threads use it.
    struct Run {
      CFormDlg dlg;
      std::atomic<INT_PTR> result{-2};
    } run;
    run.dlg.m_endAfterTicks = c.endAfterTicks;
    HANDLE ui = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
          auto* r = static_cast<Run*>(p);
          // The window belongs to the thread that creates it, so DoModal's loop has to run here
          // while the test thread looks on.
          r->result = r->dlg.DoModal();
          return 0;
        },
        &run, 0, nullptr);
    HWND d = nullptr;
    for (int i = 0; i < 5000 && !d; ++i) {
      d = FindWindowW(nullptr, u"DDX Form");
      // A dialog that exists but is not yet shown counts as not found, which keeps the clock from
      // moving while it is still being set up.
      if (d && !IsWindowVisible(d)) d = nullptr;
      if (!d) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_NE(d, nullptr);
    if (c.endAfterTicks) {
      // Each step equals the timer's period, so five steps give five ticks, one short of the six
      // needed.
      for (int i = 0; i < 5; ++i) platform::clock::Advance(100);
      EXPECT_EQ(run.result.load(), -2);  // five ticks: still running
      platform::clock::Advance(100);
    } else {
      // Posted rather than sent, so the dialog's own loop picks it up and this thread does not
      // wait for the answer.
      PostMessageW(d, WM_COMMAND, MAKEWPARAM(kDone, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(d, kDone)));
    }
    // Virtual time moves only when advanced, so it is nudged along in case the closing dialog
    // still waits on it. The wait below then allows five real seconds.
    for (int i = 0; i < 100 && WaitForSingleObject(ui, 0) != WAIT_OBJECT_0; ++i) platform::clock::Advance(10);
    ASSERT_EQ(WaitForSingleObject(ui, 5000), WAIT_OBJECT_0);
    CloseHandle(ui);
    EXPECT_EQ(run.result.load(), c.result);
    if (c.endAfterTicks) EXPECT_EQ(run.dlg.m_ticks, c.endAfterTicks);
    EXPECT_EQ(run.dlg.m_destroys, 1);  // the modal end goes through the dialog's own DestroyWindow
    EXPECT_FALSE(IsWindow(d));
  }
}

}  // namespace
