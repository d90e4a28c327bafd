// The program itself, in processes of its own: a second start waits for the
// first dialog to go, and each close reaches a listener in this process.
#include "kernel/process.h"
#include "lenswatch_fixture.h"

namespace {

using lwtest::LenswatchTest;

std::atomic<int> g_acks{0};
UINT g_ackMsg = 0;

LRESULT CALLBACK Listener(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (g_ackMsg && m == g_ackMsg && w == 4 && l == 0) ++g_acks;
  return DefWindowProcW(h, m, w, l);
}

class LenswatchProgram : public LenswatchTest {
 protected:
  void SetUp() override {
    m_virtualTime = false;  // the programs run in real time
    LenswatchTest::SetUp();
    ASSERT_TRUE(platform::RegisterProgram(u"\\ResidentFlash\\System\\Factory\\Lenswatch.exe", HU_LENSWATCH));
  }
  HANDLE Launch() {
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(u"\\ResidentFlash\\System\\Factory\\Lenswatch.exe", nullptr, nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, nullptr, &pi))
      return nullptr;
    CloseHandle(pi.hThread);
    return pi.hProcess;
  }
  // Waits (real time, bounded) for a "Lenswatch" window of another process than `not`.
  static DWORD DialogProcess(DWORD notPid) {
    for (int i = 0; i < 3000; ++i) {
      if (HWND h = FindWindowW(nullptr, u"Lenswatch")) {
        DWORD pid = 0;
        GetWindowThreadProcessId(h, &pid);
        if (pid && pid != notPid && IsWindowVisible(h)) return pid;
      }
      Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
  }
  static void Pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  }
};

TEST_F(LenswatchProgram, ASecondStartWaitsForTheFirstAndEachCloseIsBroadcast) {
  g_ackMsg = RegisterWindowMessageW(u"QV_SUSPEND_ACK");
  g_acks = 0;
  WNDCLASSW wc{};
  wc.lpfnWndProc = Listener;
  wc.lpszClassName = u"SuspendAckListener";
  RegisterClassW(&wc);
  HWND listener = CreateWindowExW(0, u"SuspendAckListener", u"listener", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                                  nullptr);
  HANDLE first = Launch();
  ASSERT_NE(first, nullptr);
  DWORD firstPid = DialogProcess(0);
  ASSERT_NE(firstPid, 0u);
  HANDLE second = Launch();
  ASSERT_NE(second, nullptr);
  // The second polls with a pause and opens nothing while the first is up.
  for (int i = 0; i < 50; ++i) {
    Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  DWORD pid = 0;
  GetWindowThreadProcessId(FindWindowW(nullptr, u"Lenswatch"), &pid);
  EXPECT_EQ(pid, firstPid);
  EXPECT_EQ(WaitForSingleObject(second, 0), static_cast<DWORD>(WAIT_TIMEOUT));

  PostMessageW(FindWindowW(nullptr, u"Lenswatch"), WM_CLOSE, 0, 0);
  EXPECT_EQ(WaitForSingleObject(first, 30000), WAIT_OBJECT_0);
  DWORD secondPid = DialogProcess(firstPid);
  EXPECT_NE(secondPid, 0u);
  for (int i = 0; i < 1000 && g_acks < 1; ++i) {
    Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(g_acks.load(), 1);
  if (HWND h = FindWindowW(nullptr, u"Lenswatch")) PostMessageW(h, WM_CLOSE, 0, 0);
  EXPECT_EQ(WaitForSingleObject(second, 30000), WAIT_OBJECT_0);
  for (int i = 0; i < 1000 && g_acks < 2; ++i) {
    Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(g_acks.load(), 2);
  CloseHandle(first);
  CloseHandle(second);
  DestroyWindow(listener);
}

}  // namespace
