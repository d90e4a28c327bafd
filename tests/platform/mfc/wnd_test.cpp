// The class library's windows, message maps, frames, application and threads.
#include <atomic>
#include <thread>

#include "afxwin.h"
#include "device_test.h"
#include "user/input.h"
#include "user/resources.h"

namespace {

class ClassLibrary : public hutest::DeviceTest {};

// The number is assigned at run time and is the same for the same name, so the message map refers
// to this variable instead of a constant.
UINT g_regMsg = RegisterWindowMessageW(u"TEST_REGISTERED_MSG");

// Logs each handler it enters, so a test can compare the whole sequence of dispatched messages in
// one step.
class CProbeWnd : public CWnd {
  DECLARE_DYNAMIC(CProbeWnd)
 public:
  std::vector<std::string> log;
  int OnCreate(LPCREATESTRUCT cs) {
    log.push_back("create");
    // The base result is passed on because -1 would cancel the creation.
    return CWnd::OnCreate(cs);
  }
  void OnTimer(UINT_PTR id) { log.push_back("timer " + std::to_string(id)); }
  void OnLButtonDown(UINT, CPoint p) { log.push_back("down " + std::to_string(p.x) + "," + std::to_string(p.y)); }
  void OnLButtonDblClk(UINT, CPoint) { log.push_back("dblclk"); }
  LRESULT OnApp(WPARAM wp, LPARAM) {
    log.push_back("app " + std::to_string(wp));
    // Becomes the return value of SendMessage, which shows that results travel back through the
    // map.
    return 42;
  }
  LRESULT OnRegistered(WPARAM wp, LPARAM) {
    log.push_back("registered");
    return 7;
  }
  void OnHello() { log.push_back("hello"); }
  // Serves a whole range of command ids, so the id is passed in to tell them apart.
  void OnRange(UINT id) { log.push_back("range " + std::to_string(id)); }
  void OnDestroy() {
    log.push_back("destroy");
    CWnd::OnDestroy();
  }
  DECLARE_MESSAGE_MAP()
};
// Supplies the run-time class record that IsKindOf and GetRuntimeClass read, including the link to
// the base class.
IMPLEMENT_DYNAMIC(CProbeWnd, CWnd)
BEGIN_MESSAGE_MAP(CProbeWnd, CWnd)
ON_WM_CREATE()
ON_WM_TIMER()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_DESTROY()
ON_MESSAGE(WM_APP + 1, OnApp)
ON_REGISTERED_MESSAGE(g_regMsg, OnRegistered)
ON_COMMAND(100, OnHello)
ON_COMMAND_RANGE(200, 210, OnRange)
END_MESSAGE_MAP()

void Pump() {
  MSG m;
  // Returns once the queue is empty instead of waiting for more.
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

TEST_F(ClassLibrary, MessageMapsDispatchToTheirHandlers) {
  CProbeWnd wnd;
  // A popup at the screen's origin without borders, so screen and client coordinates agree and the
  // touch at 30,40 is logged unchanged.
  ASSERT_TRUE(wnd.CreateEx(0, nullptr, u"probe", WS_POPUP | WS_VISIBLE, CRect(0, 0, 200, 100), nullptr, 0));
  // A window created through the object is known by that object itself, not by a temporary
  // wrapper.
  EXPECT_EQ(CWnd::FromHandle(wnd.m_hWnd), &wnd);
  EXPECT_EQ(wnd.SendMessage(WM_APP + 1, 5), 42);
  EXPECT_EQ(wnd.SendMessage(g_regMsg), 7);
  wnd.SendMessage(WM_COMMAND, MAKEWPARAM(100, 0));
  wnd.SendMessage(WM_COMMAND, MAKEWPARAM(205, 0));
  wnd.SendMessage(WM_COMMAND, MAKEWPARAM(300, 0));  // no entry: nothing
  wnd.SetTimer(5101, 1000);
  // Advancing the virtual clock makes the timer due; its handler runs only when the queue is
  // pumped.
  platform::clock::Advance(1000);
  Pump();
  platform::user::InjectTouch(platform::user::TouchKind::Down, 30, 40);
  platform::user::InjectTouch(platform::user::TouchKind::Up, 30, 40);
  // No virtual time has passed since the first touch at this point, so the second press arrives as
  // a double click and not as another "down".
  platform::user::InjectTouch(platform::user::TouchKind::Down, 30, 40);
  platform::user::InjectTouch(platform::user::TouchKind::Up, 30, 40);
  Pump();
  wnd.KillTimer(5101);
  ASSERT_TRUE(wnd.DestroyWindow());
  EXPECT_EQ(wnd.m_hWnd, nullptr);
  std::vector<std::string> want{"create", "app 5", "registered", "hello", "range 205", "timer 5101",
                                "down 30,40", "dblclk", "destroy"};
  EXPECT_EQ(wnd.log, want);
}

TEST_F(ClassLibrary, RunTimeClassesAndWrappersOfForeignWindows) {
  CProbeWnd wnd;
  EXPECT_TRUE(wnd.IsKindOf(RUNTIME_CLASS(CWnd)));
  EXPECT_TRUE(wnd.IsKindOf(RUNTIME_CLASS(CObject)));
  EXPECT_FALSE(wnd.IsKindOf(RUNTIME_CLASS(CFrameWnd)));
  EXPECT_STREQ(wnd.GetRuntimeClass()->m_lpszClassName, "CProbeWnd");
  HWND plain = CreateWindowExW(0, u"static", u"plain", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  CWnd* w = CWnd::FromHandle(plain);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->m_hWnd, plain);
  // The wrapper made above is temporary, and this look-up answers only for windows attached to an
  // object of the program.
  EXPECT_EQ(CWnd::FromHandlePermanent(plain), nullptr);
  // Titles are matched without regard to case, and the same wrapper comes back.
  EXPECT_EQ(CWnd::FindWindow(nullptr, u"PLAIN"), w);
  DestroyWindow(plain);
  EXPECT_EQ(CWnd::FromHandle(plain), nullptr);
  // The gone window's wrapper is dropped by the next look-up, which must not hang on it.
  HWND other = CreateWindowExW(0, u"static", u"other", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  CWnd* o = CWnd::FromHandle(other);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->m_hWnd, other);
  EXPECT_TRUE(IsWindow(other));
  DestroyWindow(other);
}

// A frame that reports its life to a log outside itself, because it is deleted before the test can
// look at it.
class CTestFrame : public CFrameWnd {
 public:
  // Points to a vector owned by the test and must be set before a frame is created, as even the
  // destructor writes to it.
  static std::vector<std::string>* s_log;
  ~CTestFrame() override { s_log->push_back("deleted"); }
  int OnCreate(LPCREATESTRUCT cs) {
    s_log->push_back("create");
    SetWindowText(u"TrkProcMgr");
    return CFrameWnd::OnCreate(cs);
  }
  void OnDestroy() {
    s_log->push_back("destroy");
    CFrameWnd::OnDestroy();
  }
  DECLARE_MESSAGE_MAP()
};
std::vector<std::string>* CTestFrame::s_log;
BEGIN_MESSAGE_MAP(CTestFrame, CFrameWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

class CTestApp : public CWinApp {
 public:
  bool m_haveFrameResource = true;
  // Returning FALSE skips the message loop and goes straight to ExitInstance.
  BOOL InitInstance() override {
    SetRegistryKey(u"Test");
    auto* frame = new CTestFrame;
    m_pMainWnd = frame;
    if (!frame->LoadFrame(129)) {
      // Loading failed before a window existed, so nothing else will delete the frame. After a
      // successful load it deletes itself when its window is destroyed.
      delete frame;
      m_pMainWnd = nullptr;
      return FALSE;
    }
    frame->ShowWindow(SW_SHOW);
    frame->UpdateWindow();
    // Closed at once: the default close destroys the frame and ends the pump.
    frame->PostMessage(WM_CLOSE);
    return TRUE;
  }
  int ExitInstance() override {
    CTestFrame::s_log->push_back("exit");
    // The base result is 0 in both runs, so the 3 seen by the test proves that this override's
    // value is the one returned.
    return CWinApp::ExitInstance() + 3;
  }
};

TEST_F(ClassLibrary, ApplicationRunsTheFrameUntilItCloses) {
  std::vector<std::string> log;
  CTestFrame::s_log = &log;
  CTestApp app;
  EXPECT_EQ(AfxGetApp(), &app);
  // No frame resource: LoadFrame fails as on the device.
  EXPECT_EQ(AfxWinMain(nullptr, nullptr, nullptr, SW_SHOW), 3);
  EXPECT_EQ(log, (std::vector<std::string>{"deleted", "exit"}));
  log.clear();
  platform::user::ResourceTable table;
  table.frames = {129};
  table.strings = {{129, u"Frame title"}};
  platform::user::AddResources(table);
  EXPECT_EQ(AfxWinMain(nullptr, nullptr, nullptr, SW_SHOW), 3);
  EXPECT_EQ(log, (std::vector<std::string>{"create", "destroy", "deleted", "exit"}));
  EXPECT_EQ(AfxGetMainWnd(), nullptr);
  EXPECT_EQ(std::u16string(app.m_pszRegistryKey), u"Test");
}

TEST_F(ClassLibrary, WorkerThreadsAndCriticalSections) {
  // A lambda without captures is needed for a plain thread function, so the shared state is
  // static. Statics outlive one run of the test, hence the resets below.
  static CCriticalSection section;
  static int counter;
  static std::atomic<int> done;
  counter = 0;
  done = 0;
  auto work = [](LPVOID) -> UINT {
    for (int i = 0; i < 1000; ++i) {
      // TRUE takes the lock on construction, and the end of each pass releases it, so the two
      // threads can alternate. Without it increments could be lost.
      CSingleLock lock(&section, TRUE);
      ++counter;
    }
    ++done;
    return 0;
  };
  // Started suspended so that automatic deletion can be switched off before the thread runs;
  // otherwise the object could vanish before its handle is waited on.
  CWinThread* a = AfxBeginThread(work, nullptr, THREAD_PRIORITY_BELOW_NORMAL, 0, CREATE_SUSPENDED);
  ASSERT_NE(a, nullptr);
  a->m_bAutoDelete = FALSE;
  EXPECT_EQ(a->GetThreadPriority(), THREAD_PRIORITY_BELOW_NORMAL);
  a->ResumeThread();
  // This object may be gone at any moment after the start, so the thread's end is watched through
  // done and not through the pointer.
  ASSERT_NE(AfxBeginThread(work, nullptr), nullptr);  // deletes itself
  EXPECT_EQ(WaitForSingleObject(a->m_hThread, INFINITE), WAIT_OBJECT_0);
  while (done.load() < 2) std::this_thread::yield();
  EXPECT_EQ(counter, 2000);
  // Needed because automatic deletion was switched off above.
  delete a;
  // Without the second argument the lock is only bound to the section, not taken.
  CSingleLock lock(&section);
  EXPECT_FALSE(lock.IsLocked());
  EXPECT_TRUE(lock.Lock());
  EXPECT_TRUE(lock.IsLocked());
  EXPECT_TRUE(lock.Unlock());
}

TEST_F(ClassLibrary, Geometry) {
  CRect r(10, 20, 110, 70);
  EXPECT_EQ(r.Width(), 100);
  EXPECT_EQ(r.Height(), 50);
  EXPECT_TRUE(r.PtInRect(CPoint(10, 20)));
  // The right and bottom edges lie outside the rectangle, so x = 110 misses while x = 10 hits.
  EXPECT_FALSE(r.PtInRect(CPoint(110, 20)));
  r.OffsetRect(5, 5);
  EXPECT_EQ(r, CRect(15, 25, 115, 75));
  CRect i;
  // Without an overlap the result is FALSE and the target becomes empty.
  EXPECT_FALSE(i.IntersectRect(&r, CRect(200, 200, 300, 300)));
  EXPECT_TRUE(i.IsRectEmpty());
  // The halves must be read as signed 16-bit values, or -3 would come back as 65533.
  EXPECT_EQ(CPoint(MAKELPARAM(-3, 4)), CPoint(-3, 4));
  EXPECT_EQ(CPoint(5, 5) - CPoint(2, 1), CSize(3, 4));
}

TEST_F(ClassLibrary, MissingResourcesFail) {
  // Starts non-empty so that the check below can tell that a failed load still writes a
  // terminator.
  WCHAR buf[8] = u"x";
  EXPECT_EQ(LoadStringW(nullptr, 4242, buf, 8), 0);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_NAME_NOT_FOUND);
  EXPECT_EQ(LoadBitmapW(nullptr, MAKEINTRESOURCEW(4242)), nullptr);
  EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(4242)), nullptr);
  EXPECT_EQ(LoadMenuW(nullptr, MAKEINTRESOURCEW(4242)), nullptr);
  EXPECT_EQ(LoadAcceleratorsW(nullptr, u"named"), nullptr);
  platform::user::ResourceTable t;
  // Maps F5 to command 100, which the probe window's map sends to OnHello.
  t.accelerators = {{300, {{FVIRTKEY, VK_F5, 100}}}};
  platform::user::AddResources(t);
  HACCEL acc = LoadAcceleratorsW(nullptr, MAKEINTRESOURCEW(300));
  ASSERT_NE(acc, nullptr);
  CProbeWnd wnd;
  ASSERT_TRUE(wnd.CreateEx(0, nullptr, u"", WS_POPUP, CRect(0, 0, 1, 1), nullptr, 0));
  MSG m{wnd.m_hWnd, WM_KEYDOWN, VK_F5, 0, 0, {0, 0}};
  EXPECT_TRUE(TranslateAcceleratorW(wnd.m_hWnd, acc, &m));
  m.wParam = VK_F6;
  EXPECT_FALSE(TranslateAcceleratorW(wnd.m_hWnd, acc, &m));
  EXPECT_FALSE(TranslateAcceleratorW(wnd.m_hWnd, reinterpret_cast<HACCEL>(0x1234), &m));
  // A single "hello" shows that the unmapped key and the unknown table handle sent no command.
  EXPECT_EQ(wnd.log, (std::vector<std::string>{"create", "hello"}));
}

}  // namespace

namespace {

// Construction itself does the recording, so defining a global of this type is enough to leave its
// name in the list.
struct Module {
  explicit Module(const char* name) { platform::mfc::NoteModuleConstructed(name); }
};
// Built in the order of their definitions within a file, and of the files in the link.
Module g_first("first");
Module g_second("second");

TEST_F(ClassLibrary, StaticModuleObjectsAreBuiltInOrderBeforeTheEntry) {
  const auto& order = platform::mfc::ModuleConstructionOrder();
  // The exact size also catches a further object that recorded itself in this program.
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order[0], "first");
  EXPECT_EQ(order[1], "second");
}

}  // namespace
