// The omnideck program as the unit runs it: a process of the test's root,
// held back by Trackmark's camera mutex and ended by WM_DESTROY.
#include <chrono>
#include <string>
#include <thread>

#include "bus/bus.h"
#include "kernel/process.h"
#include "shell_fixture.h"
#include "user/messages.h"
#include "user/windows.h"

namespace {

// Handles from Start collect in m_processes, so TearDown can end and close them even when a failed
// ASSERT leaves a test early.
class OmnideckProcessTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(platform::bus::Join());
    // Start is later given these same two paths, so both programs are registered before a test
    // body runs.
    ASSERT_TRUE(platform::RegisterProgram(u"\\ResidentFlash\\System\\Omnideck.exe", HU_OMNIDECK));
    ASSERT_TRUE(platform::RegisterProgram(u"\\ResidentFlash\\System\\Trackmark.exe", HU_COMPANION_STANDIN));
    WriteHostFile("ResidentFlash/System/Sound/.keep", "");
  }
  void TearDown() override {
    for (HANDLE p : m_processes) {
      TerminateProcess(p, 9);
      CloseHandle(p);
    }
    platform::bus::Leave();
    ShellTest::TearDown();
  }
  // Returns nullptr on failure. The handle stays owned by m_processes, so a test may wait on it or
  // terminate it but must not close it.
  HANDLE Start(const WCHAR* path) {
    PROCESS_INFORMATION pi{};
    WCHAR cmd[1] = {0};
    if (!CreateProcessW(path, cmd, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi)) return nullptr;
    CloseHandle(pi.hThread);
    m_processes.push_back(pi.hProcess);
    return pi.hProcess;
  }
  // Real time: the programs run on their own clocks.
  template <class F>
  static bool Eventually(F condition, int tenths = 200) {
    // Ten sleeps of 10 ms make one tenth of a second: the default 200 gives about 20 seconds, and
    // 15 gives about 1.5.
    for (int i = 0; i < tenths * 10; ++i) {
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  std::vector<HANDLE> m_processes;
};

TEST_F(OmnideckProcessTest, WaitsForTheCameraMutexThenEndsWithCode1OnDestroy) {
  HANDLE trackmark = Start(u"\\ResidentFlash\\System\\Trackmark.exe");
  ASSERT_NE(trackmark, nullptr);
  ASSERT_TRUE(Eventually([] { return FindWindowW(nullptr, u"TRACKMARK") != nullptr; }));
  HANDLE omnideck = Start(u"\\ResidentFlash\\System\\Omnideck.exe");
  ASSERT_NE(omnideck, nullptr);
  // Held back before any window exists, for as long as Trackmark lives.
  EXPECT_FALSE(Eventually([] { return FindWindowW(nullptr, u"TrkProcMgr") != nullptr; }, 15));
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(omnideck, &code));
  // Still running proves that the missing window means waiting, not a program that has already
  // exited.
  EXPECT_EQ(code, DWORD(STILL_ACTIVE));
  TerminateProcess(trackmark, 9);
  HWND frame = nullptr;
  ASSERT_TRUE(Eventually([&] { return (frame = FindWindowW(nullptr, u"TrkProcMgr")) != nullptr; }));

  ASSERT_TRUE(PostMessageW(frame, WM_DESTROY, 0, 0));
  ASSERT_TRUE(Eventually([&] { return GetExitCodeProcess(omnideck, &code) && code != DWORD(STILL_ACTIVE); }));
  // Code 1 differs from the 9 passed to TerminateProcess, so the program ended by itself.
  EXPECT_EQ(code, 1u);
  EXPECT_TRUE(Eventually([] { return FindWindowW(nullptr, u"TrkProcMgr") == nullptr; }));
}

}  // namespace
