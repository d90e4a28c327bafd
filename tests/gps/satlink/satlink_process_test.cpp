// The built Satlink as a real process on the test's root: started by the
// shell, alone in its root, heard by a listener window of this process, ended
// by WM_CLOSE and brought back by the shell's next start.
#include <memory>
#include <string>

#include "bus/bus.h"
#include "device_test.h"
#include "gps_support.h"
#include "kernel/process.h"
#include "shell/shell_manager.h"
#include "windows.h"

namespace {

constexpr const WCHAR* kSatlinkPath = u"\\ResidentFlash\\System\\Satlink.exe";
const std::string kVector = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n";
// 10 knots: 18 km/h.
const std::string kSlower = "$GPRMC,123600,A,4807.038,N,01131.000,E,010.0,084.4,230394,003.1,W\r\n";

UINT g_satlinkMsg;
std::vector<std::pair<WPARAM, LPARAM>> g_heard;

LRESULT CALLBACK ListenerProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == g_satlinkMsg && msg != 0) g_heard.emplace_back(wp, lp);
  return DefWindowProcW(h, msg, wp, lp);
}

class SatlinkProcessTest : public hutest::DeviceTest {
 protected:
  void SetUp() override {
    m_virtualTime = false;
    DeviceTest::SetUp();
    ASSERT_TRUE(platform::bus::Join());
    ASSERT_TRUE(platform::RegisterProgram(kSatlinkPath, HU_SATLINK_PROGRAM));
    platform::serial::RegisterPorts();
    m_pty = std::make_unique<gpstest::PtyPair>(Root());
    ASSERT_TRUE(m_pty->Ok());
    platform::serial::MapPort(1, m_pty->Near());
    g_satlinkMsg = RegisterWindowMessageW(u"Satlink");
    g_heard.clear();
    WNDCLASSW wc{};
    wc.lpfnWndProc = ListenerProc;
    wc.lpszClassName = u"SatlinkListener";
    RegisterClassW(&wc);
    m_listener = CreateWindowExW(0, u"SatlinkListener", u"Listener", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                                 nullptr);
    ASSERT_NE(m_listener, nullptr);
  }
  void TearDown() override {
    g_ShellManager.CloseSatlink();
    WaitUntilEnded();
    if (m_listener) DestroyWindow(m_listener);
    m_feeder.reset();
    m_pty.reset();
    platform::bus::Leave();
    DeviceTest::TearDown();
  }
  static void Pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
      if (m.message != WM_QUIT) DispatchMessageW(&m);
  }
  static int SatlinkProcesses() {
    int n = 0;
    for (const auto& p : platform::ListRootProcesses()) n += p.programName == "satlink";
    return n;
  }
  static bool WaitUntilEnded() {
    return gpstest::Eventually([] { return !FindWindowW(nullptr, u"Satlink") && SatlinkProcesses() == 0; });
  }
  static bool Heard(WPARAM w, LPARAM l) {
    for (const auto& h : g_heard)
      if (h.first == w && h.second == l) return true;
    return false;
  }
  // Sends the sentence until the listener hears its speed with a fix (the
  // program may still be opening its port when the first one goes).
  bool FeedUntilHeard(const std::string& sentence, WPARAM kmh) {
    std::vector<gpstest::Burst> bursts(20, gpstest::Burst{sentence});
    m_feeder = std::make_unique<gpstest::NmeaFeeder>(m_pty->Far(), bursts, Root());
    if (!m_feeder->Ok()) return false;
    for (int i = 0; i < m_feeder->Count(); ++i) {
      if (!m_feeder->Send()) return false;
      if (gpstest::Eventually([&] { return Heard(kmh, 1); }, 2, Pump)) return true;
    }
    return false;
  }

  std::unique_ptr<gpstest::PtyPair> m_pty;
  std::unique_ptr<gpstest::NmeaFeeder> m_feeder;
  HWND m_listener = nullptr;
};

TEST_F(SatlinkProcessTest, RunsAloneIsHeardAcrossProcessesEndsOnCloseAndTheShellBringsItBack) {
  ASSERT_NE(g_ShellManager.StartSatlink(), nullptr);
  HWND first = nullptr;
  ASSERT_TRUE(gpstest::Eventually([&] { return (first = FindWindowW(nullptr, u"Satlink")) != nullptr; }));
  // It is made visible (at no size) and hidden at once after: it is found in between on a busy machine.
  EXPECT_TRUE(gpstest::Eventually([&] { return !IsWindowVisible(first); }));

  // A second start finds the mutex and ends at once.
  std::u16string line = u"1";
  PROCESS_INFORMATION second{};
  ASSERT_TRUE(CreateProcessW(kSatlinkPath, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &second));
  EXPECT_EQ(WaitForSingleObject(second.hProcess, 20000), DWORD(WAIT_OBJECT_0));
  DWORD code = 1;
  EXPECT_TRUE(GetExitCodeProcess(second.hProcess, &code));
  EXPECT_EQ(code, 0u);
  CloseHandle(second.hProcess);
  if (second.hThread) CloseHandle(second.hThread);
  EXPECT_EQ(FindWindowW(nullptr, u"Satlink"), first);
  EXPECT_EQ(SatlinkProcesses(), 1);

  ASSERT_TRUE(FeedUntilHeard(kVector, 41));
  std::string backup = ReadHostFile("DataStorage/BackupTime");
  EXPECT_EQ(gpstest::HexOf({backup.begin(), backup.end()}), "2E 08 03 00 00 00 17 00 0C 00 23 00 13 00 00 00");
  SYSTEMTIME now{};
  GetSystemTime(&now);
  EXPECT_EQ(now.wYear, 2094);
  EXPECT_EQ(now.wMonth, 3);
  EXPECT_EQ(now.wDay, 23);

  // WM_CLOSE from this process ends the program, and with it its mutex.
  g_ShellManager.CloseSatlink();
  ASSERT_TRUE(WaitUntilEnded());

  // The shell's start brings up a new one, which reads again.
  m_feeder.reset();
  g_heard.clear();
  ASSERT_NE(g_ShellManager.StartSatlink(), nullptr);
  HWND again = nullptr;
  ASSERT_TRUE(gpstest::Eventually([&] { return (again = FindWindowW(nullptr, u"Satlink")) != nullptr; }));
  EXPECT_NE(again, first);
  EXPECT_TRUE(FeedUntilHeard(kSlower, 18));
}

}  // namespace
