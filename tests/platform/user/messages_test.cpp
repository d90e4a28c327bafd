// Queues, retrieval order, sends across threads, timers and bad handles.
#include <atomic>
#include <future>
#include <thread>

#include "device_test.h"
#include "user_test_support.h"

using namespace usertest;

namespace {

class Messages : public hutest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    RegisterRecClasses();
    // The recorder is shared by the whole process, so whatever an earlier test left in it is
    // dropped here.
    Recorder::Get().Take();
  }
};

TEST_F(Messages, PostsKeepTheirOrderAcrossManyPosts) {
  HWND h = MakeTop(u"order", {0, 0, 100, 100});
  Pump();
  Recorder::Get().Take();
  // The message number cycles through seven values while wParam counts up, so a swap between
  // different messages shows as well as a loss. Post 9, for example, must come back as WM_APP + 2
  // with wParam 9.
  for (UINT i = 0; i < 2000; ++i) ASSERT_TRUE(PostMessageW(h, WM_APP + (i % 7), i, 0));
  Pump();
  auto recs = Recorder::Get().Take();
  ASSERT_EQ(recs.size(), 2000u);
  for (UINT i = 0; i < 2000; ++i) {
    EXPECT_EQ(recs[i].wParam, i);
    EXPECT_EQ(recs[i].msg, WM_APP + (i % 7));
  }
  DestroyWindow(h);
}

TEST_F(Messages, PostsComeBeforePaintAndPaintBeforeTimers) {
  HWND h = MakeTop(u"order", {0, 0, 100, 100});
  Pump();
  Recorder::Get().Take();
  SetTimer(h, 7, 10, nullptr);
  // Two 10 ms periods have passed by now, yet a single WM_TIMER is expected, and it comes last
  // although it was due before the paint was asked for or the posts were made.
  platform::clock::Advance(20);
  InvalidateRect(h, nullptr, FALSE);
  PostMessageW(h, WM_APP, 1, 0);
  PostMessageW(h, WM_APP, 2, 0);
  Pump();
  auto recs = Recorder::Get().Take({WM_APP, WM_PAINT, WM_TIMER});
  ASSERT_EQ(recs.size(), 4u);
  EXPECT_EQ(recs[0].msg, WM_APP);
  EXPECT_EQ(recs[1].msg, WM_APP);
  EXPECT_EQ(recs[2].msg, WM_PAINT);
  EXPECT_EQ(recs[3].msg, WM_TIMER);
  EXPECT_EQ(recs[3].wParam, 7u);
  // Painted once: no WM_PAINT while nothing is invalid.
  InvalidateRect(h, nullptr, FALSE);
  // WM_PAINT is made from the update region when the queue is read, so validating before the pump
  // leaves nothing to deliver.
  ValidateRect(h, nullptr);
  Pump();
  EXPECT_TRUE(Recorder::Get().Take({WM_PAINT}).empty());
  DestroyWindow(h);
}

TEST_F(Messages, PostThreadMessageAndQuit) {
  MSG m;
  // The thread id reported for the task bar window is one that PostThreadMessageW must refuse.
  ASSERT_TRUE(PostThreadMessageW(GetWindowThreadProcessId(FindWindowW(u"HHTaskBar", nullptr), nullptr) + 0, WM_APP, 0, 0) ==
              FALSE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_THREAD_ID);
  // With a null window the message goes to the calling thread's own queue and is retrieved with a
  // null hwnd.
  PostMessageW(nullptr, WM_APP + 3, 5, 0);
  // The quit is held back until posted messages are gone. GetMessageW then returns 0 for it, with
  // the exit code 9 in wParam.
  PostQuitMessage(9);
  ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, (UINT)WM_APP + 3);
  EXPECT_EQ(m.hwnd, nullptr);
  EXPECT_FALSE(GetMessageW(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, (UINT)WM_QUIT);
  EXPECT_EQ(m.wParam, 9u);
}

TEST_F(Messages, PeekNoRemoveLeavesTheMessage) {
  // Made invisible, so no WM_PAINT can turn up and the last peek finds an empty queue.
  HWND h = MakeTop(u"peek", {0, 0, 10, 10}, false);
  PostMessageW(h, WM_APP, 1, 0);
  MSG m;
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE));
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, (UINT)WM_APP);
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  DestroyWindow(h);
}

// A window on a thread of its own that pumps until its window is destroyed.
struct PumpThread {
  // Hands the window to the test, which waits on the future before it sends anything.
  std::promise<HWND> made;
  std::thread thread;
  explicit PumpThread(WNDPROC proc) {
    thread = std::thread([this, proc] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = proc;
      wc.lpszClassName = u"Worker";
      RegisterClassW(&wc);
      // A window belongs to the thread that creates it, so creating it here is what makes the loop
      // below serve its messages.
      HWND h = CreateWindowExW(0, u"Worker", u"worker", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
      made.set_value(h);
      MSG m;
      while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
    });
  }
  // Blocks until the loop has seen WM_QUIT. The window must therefore be closed before this object
  // goes out of scope, and its procedure must call PostQuitMessage on WM_DESTROY.
  ~PumpThread() { thread.join(); }
};

HWND g_main;
std::atomic<DWORD> g_workerThread;

// Runs on the worker while the test thread is blocked in its own SendMessageW. The nested send can
// finish only if that blocked thread serves incoming sends while it waits. The main window answers
// 0, so the outer send gets 0 + 1 = 1.
LRESULT CALLBACK BouncingProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_APP) {
    g_workerThread = GetWindowThreadProcessId(h, nullptr);
    // A send back to the thread that waits on us.
    return SendMessageW(g_main, WM_APP + 1, wp, 0) + 1;
  }
  // Ends the worker's GetMessageW loop, which lets the join in ~PumpThread return.
  if (msg == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcW(h, msg, wp, lp);
}

TEST_F(Messages, SendAcrossThreadsServesTheSendBackWithoutDeadlock) {
  g_main = MakeTop(u"main", {0, 0, 10, 10}, false);
  PumpThread worker(BouncingProc);
  HWND w = worker.made.get_future().get();
  ASSERT_TRUE(w);
  Recorder::Get().Take();
  LRESULT r = SendMessageW(w, WM_APP, 41, 0);
  // The main window's procedure returns 0 for WM_APP + 1.
  EXPECT_EQ(r, 1);
  auto recs = Recorder::Get().Take({WM_APP + 1});
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].wParam, 41u);
  EXPECT_NE(g_workerThread.load(), GetWindowThreadProcessId(g_main, nullptr));
  // Posted so that DefWindowProcW destroys the window on the worker's own thread. That leads
  // through WM_DESTROY to the quit, and the worker is joined at the end of the scope.
  PostMessageW(w, WM_CLOSE, 0, 0);
  DestroyWindow(g_main);
}

TEST_F(Messages, SendMessageTimeoutToAThreadThatDoesNotPump) {
  std::promise<HWND> made;
  std::promise<void> release;
  std::thread stuck([&] {
    HWND h = CreateWindowExW(0, u"static", u"stuck", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    made.set_value(h);
    // The thread owns a window but retrieves no messages here, so a send to it stays unserved
    // until the release.
    release.get_future().wait();
    DestroyWindow(h);
  });
  HWND h = made.get_future().get();
  std::thread advancer([] {
    // The timeout runs on the virtual clock, so another thread has to advance it while this one is
    // blocked. The real sleep gives the send time to start first.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    platform::clock::Advance(1000);
  });
  DWORD before = GetTickCount();
  // Starts non-zero, so the check below shows that a send that times out stores 0.
  DWORD_PTR result = 77;
  EXPECT_FALSE(SendMessageTimeoutW(h, WM_APP, 0, 0, SMTO_NORMAL, 1000, &result));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_TIMEOUT);
  EXPECT_EQ(result, 0u);
  EXPECT_GE(GetTickCount() - before, 1000u);
  advancer.join();
  // Hung by now: SMTO_ABORTIFHUNG gives up at once.
  platform::clock::Advance(6000);
  // Nothing advances the clock during this call, so the 100000 ms timeout cannot be what ends it.
  // It returns because the owner has not pumped for so long.
  EXPECT_FALSE(SendMessageTimeoutW(h, WM_APP, 0, 0, SMTO_ABORTIFHUNG, 100000, &result));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_TIMEOUT);
  // Must come before the join, as the thread waits for it. The window is then destroyed by the
  // thread that owns it.
  release.set_value();
  stuck.join();
  EXPECT_FALSE(IsWindow(h));
}

TEST_F(Messages, SendFailsCleanlyWhenTheWindowOfAnotherThreadIsDestroyed) {
  // With false the owner destroys the window itself. With true it just returns, and the window has
  // to disappear together with its thread.
  for (bool threadEnds : {false, true}) {
    std::promise<HWND> made;
    std::thread owner([&] {
      HWND h = CreateWindowExW(0, u"static", u"short", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
      made.set_value(h);
      // Gives the test thread time to block in SendMessageW, so that a send already waiting is the
      // one broken off.
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      // Destroyed, or left behind by its thread ending, before serving the send.
      if (!threadEnds) DestroyWindow(h);
    });
    HWND h = made.get_future().get();
    // A result of 0 can also be a valid answer, so the last error is cleared first to tell failure
    // apart.
    SetLastError(0);
    EXPECT_EQ(SendMessageW(h, WM_APP, 0, 0), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_WINDOW_HANDLE) << threadEnds;
    owner.join();
    EXPECT_FALSE(IsWindow(h));
  }
}

TEST_F(Messages, MessagesToADestroyedWindowFail) {
  HWND h = MakeTop(u"gone", {0, 0, 10, 10});
  HWND child = MakeChild(h, 3, {0, 0, 5, 5});
  // Both this timer and the post below are still outstanding when the window is destroyed. The
  // later advance of 500 would make the timer due if it had survived.
  SetTimer(h, 1, 100, nullptr);
  PostMessageW(h, WM_APP, 0, 0);
  ASSERT_TRUE(DestroyWindow(h));
  EXPECT_FALSE(IsWindow(child));
  // Nothing of it is left in the queue.
  platform::clock::Advance(500);
  // Drops what the destruction itself recorded, so that just the pump's deliveries count.
  Recorder::Get().Take();
  Pump();
  EXPECT_TRUE(Recorder::Get().Take().empty());
  // Two handles that were valid until a moment ago and two that no call here returned; all must be
  // refused alike.
  HWND bad[] = {h, child, reinterpret_cast<HWND>(0x12345), reinterpret_cast<HWND>(0x7ff00001)};
  for (HWND b : bad) {
    SetLastError(0);
    EXPECT_FALSE(PostMessageW(b, WM_APP, 0, 0));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_WINDOW_HANDLE);
    // Reset before each checked call, or the error left by the previous one would satisfy the
    // check.
    SetLastError(0);
    EXPECT_EQ(SendMessageW(b, WM_APP, 0, 0), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_WINDOW_HANDLE);
    SetLastError(0);
    EXPECT_EQ(SetTimer(b, 1, 100, nullptr), 0u);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_FALSE(KillTimer(b, 1));
    EXPECT_FALSE(DestroyWindow(b));
    EXPECT_FALSE(ShowWindow(b, SW_SHOW));
    EXPECT_FALSE(SetWindowPos(b, HWND_TOP, 0, 0, 1, 1, 0));
    EXPECT_FALSE(InvalidateRect(b, nullptr, TRUE));
    EXPECT_FALSE(UpdateWindow(b));
    EXPECT_EQ(GetParent(b), nullptr);
    RECT r;
    EXPECT_FALSE(GetWindowRect(b, &r));
    // Filled beforehand, so the last check shows that a failed call still leaves an empty string
    // in the buffer.
    WCHAR text[8] = u"x";
    EXPECT_EQ(GetWindowTextW(b, text, 8), 0);
    EXPECT_EQ(text[0], 0);
  }
}

TEST_F(Messages, TimerSetAgainFiresOnTheNewPeriod) {
  HWND h = MakeTop(u"t", {0, 0, 10, 10}, false);
  SetTimer(h, 5, 1000, nullptr);
  platform::clock::Advance(500);
  // The same window and id replace the first timer and restart its count. Measured from the first
  // SetTimer, it is now due at 700 instead of 1000: nothing at 699, one at 700, the next at 900.
  SetTimer(h, 5, 200, nullptr);
  platform::clock::Advance(199);
  Pump();
  EXPECT_TRUE(Recorder::Get().Take({WM_TIMER}).empty());
  platform::clock::Advance(1);
  Pump();
  EXPECT_EQ(Recorder::Get().Take({WM_TIMER}).size(), 1u);
  platform::clock::Advance(200);
  Pump();
  EXPECT_EQ(Recorder::Get().Take({WM_TIMER}).size(), 1u);
  DestroyWindow(h);
}

TEST_F(Messages, LongTimerFiresOnTimeInVirtualTime) {
  HWND h = MakeTop(u"t", {0, 0, 10, 10}, false);
  SetTimer(h, 9, 300000, nullptr);
  // One millisecond short of the period, so this and the next step pin the exact deadline.
  platform::clock::Advance(299999);
  Pump();
  EXPECT_TRUE(Recorder::Get().Take({WM_TIMER}).empty());
  platform::clock::Advance(1);
  Pump();
  EXPECT_EQ(Recorder::Get().Take({WM_TIMER}).size(), 1u);
  DestroyWindow(h);
}

int g_fired;
LRESULT CALLBACK OneShotProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_TIMER) {
    ++g_fired;
    // For WM_TIMER wp is the timer id, so the handler stops the very timer that called it.
    KillTimer(h, wp);
    return 0;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

TEST_F(Messages, KillTimerInTheHandlerMakesAOneShot) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = OneShotProc;
  wc.lpszClassName = u"OneShot";
  RegisterClassW(&wc);
  HWND h = CreateWindowExW(0, u"OneShot", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  g_fired = 0;
  SetTimer(h, 3, 100, nullptr);
  // Five periods go by with a pump after each, so a timer left running would count 5.
  for (int i = 0; i < 5; ++i) {
    platform::clock::Advance(100);
    Pump();
  }
  EXPECT_EQ(g_fired, 1);
  // Killing it again, or an id never set, is harmless.
  EXPECT_FALSE(KillTimer(h, 3));
  EXPECT_FALSE(KillTimer(h, 12345));
  DestroyWindow(h);
}

std::atomic<int> g_callbacks;
VOID CALLBACK CountingTimerProc(HWND, UINT msg, UINT_PTR, DWORD) {
  if (msg == WM_TIMER) ++g_callbacks;
}

TEST_F(Messages, CallbackTimersAndGetMessageWaitingForTheDeadline) {
  g_callbacks = 0;
  // Without a window the system picks the id. KillTimer needs that id later, again with a null
  // window.
  UINT_PTR id = SetTimer(nullptr, 0, 1000, CountingTimerProc);
  ASSERT_NE(id, 0u);
  std::thread advancer([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    platform::clock::Advance(1000);
  });
  MSG m;
  // Only a timer is pending: GetMessage sleeps until it is due.
  ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, (UINT)WM_TIMER);
  EXPECT_GE(GetTickCount(), 2000u);
  // Retrieving WM_TIMER does not run the callback; DispatchMessageW does, since there is no window
  // procedure to call.
  DispatchMessageW(&m);
  EXPECT_EQ(g_callbacks.load(), 1);
  advancer.join();
  EXPECT_TRUE(KillTimer(nullptr, id));
}

TEST_F(Messages, RegisteredMessagesGiveOneNumberPerName) {
  UINT a = RegisterWindowMessageW(u"WM_REMOKEYEVENT");
  UINT b = RegisterWindowMessageW(u"QVX_TDMB_MSG");
  EXPECT_GE(a, 0xC000u);
  EXPECT_LE(a, 0xFFFFu);
  EXPECT_NE(a, b);
  // Repeats must return the existing number, as the range from 0xC000 to 0xFFFF has room for only
  // 16384 names.
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(RegisterWindowMessageW(u"WM_REMOKEYEVENT"), a);
  EXPECT_EQ(RegisterWindowMessageW(u"wm_remokeyevent"), a);
  EXPECT_EQ(RegisterWindowMessageW(u""), 0u);
  EXPECT_EQ(RegisterWindowMessageW(nullptr), 0u);
}

std::thread::id g_paintThread;
bool g_paintedBeforeReturn;
LRESULT CALLBACK PaintThreadProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PAINT) g_paintThread = std::this_thread::get_id();
  // The default handling validates the window; without it WM_PAINT would be produced again and
  // again.
  return DefWindowProcW(h, msg, wp, lp);
}

TEST_F(Messages, UpdateWindowFromAWorkerPaintsOnTheWindowsThreadBeforeReturning) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = PaintThreadProc;
  wc.lpszClassName = u"PaintThread";
  RegisterClassW(&wc);
  HWND h = CreateWindowExW(0, u"PaintThread", u"", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr, nullptr,
                           nullptr);
  // Gets the first paint out of the way, so that after the reset below only the worker's request
  // can set g_paintThread.
  Pump();
  g_paintThread = {};
  std::thread worker([h] {
    InvalidateRect(h, nullptr, TRUE);
    // The window belongs to the test thread, so the worker waits here until that thread, inside
    // GetMessageW below, has run the paint.
    UpdateWindow(h);
    g_paintedBeforeReturn = g_paintThread != std::thread::id{};
    // Ends the loop below, and comes last so that the flag is already stored.
    PostMessageW(h, WM_APP, 0, 0);
  });
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) && m.message != WM_APP) DispatchMessageW(&m);
  // Joined before the flag is read, since it is a plain bool written by the worker.
  worker.join();
  EXPECT_TRUE(g_paintedBeforeReturn);
  EXPECT_EQ(g_paintThread, std::this_thread::get_id());
  DestroyWindow(h);
}

}  // namespace
