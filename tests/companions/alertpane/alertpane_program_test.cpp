// AlertPane as its own process, fed by the shell's SendEwsAlert from this
// process, which owns "TrkProcMgr": the alert shows topmost; screenshots.
#include <chrono>
#include <filesystem>
#include <thread>

#include "alertpane_fixture.h"
#include "bus/bus.h"
#include "kernel/process.h"
#include "shell/shell_manager.h"

namespace {

class AlertPaneProgram : public hutest::DeviceTest {
 protected:
  void SetUp() override {
    m_virtualTime = false;  // the program runs in real time
    DeviceTest::SetUp();
    ASSERT_TRUE(platform::bus::Join());  // windows of other processes
    platform::board::RegisterBoard();
    ASSERT_TRUE(platform::RegisterProgram(u"\\ResidentFlash\\System\\AlertPane.exe", HU_ALERTPANE));
  }
  void TearDown() override {
    platform::bus::Leave();
    DeviceTest::TearDown();
  }
  std::string Devicectl(const std::string& args) {
    std::string out;
    hutest::RunCommand(std::string(HU_DEVICECTL) + " --root '" + Root() + "' " + args + " 2>&1", &out);
    return out;
  }
  static void Pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  }
  // Real time, bounded.
  template <class F>
  static bool WaitFor(F done, int ms) {
    for (int i = 0; i < ms / 10; ++i) {
      if (done()) return true;
      Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
  }
};

TEST_F(AlertPaneProgram, AlertsFromOmnidecksFrameShowTopmostAndOthersAreIgnored) {
  ASSERT_EQ(hutest::RunCommand(std::string(HU_SKINGEN) + " --root '" + Root() + "' > /dev/null"), 0);
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(u"\\ResidentFlash\\System\\AlertPane.exe", nullptr, nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, nullptr, &pi));
  CloseHandle(pi.hThread);
  HWND pane = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (pane = FindWindowW(nullptr, u"ALERTPANE")) != nullptr; }, 30000));
  EXPECT_FALSE(IsWindowVisible(pane));  // hidden until an alert comes
  bool processCall = false;
  for (const auto& c : platform::board::ReadCallLog())
    processCall = processCall || (c.name == "coredll:#2527" && c.args.find(",") != std::string::npos && c.args.back() == '2');
  EXPECT_TRUE(processCall);

  std::u16string text;
  for (int i = 0; i < 14; ++i) text += u"긴급 재난 문자: 하천 범람 위험, 즉시 대피하십시오.\n";
  // No "TrkProcMgr" yet: this process is not Omnideck's, the alert is ignored.
  g_ShellManager.SendEwsAlert(pane, DWORD(text.size() * 2), text.data(), 0);
  EXPECT_FALSE(IsWindowVisible(pane));

  // A full-screen window of this process stands for Omnideck's frame.
  HWND frame = CreateWindowExW(0, u"static", u"TrkProcMgr", WS_POPUP | WS_VISIBLE, 0, 0, 800, 480, nullptr, nullptr,
                               nullptr, nullptr);
  std::filesystem::create_directories(hutest::BinaryDir() + "/shots");
  for (DWORD mode : {0u, 2u}) {
    g_ShellManager.SendEwsAlert(pane, DWORD(text.size() * 2), text.data(), mode);
    EXPECT_TRUE(IsWindowVisible(pane)) << mode;
    std::string shot = hutest::BinaryDir() + "/shots/alertpane-mode" + std::to_string(mode) + ".png";
    Devicectl("shot '" + shot + "'");
    EXPECT_TRUE(std::filesystem::exists(shot));
    // AlertPane is the topmost window.
    EXPECT_NE(Devicectl("windows").find("alertpane"), std::string::npos);
    Devicectl("touch 400 383");  // OK
    EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(pane); }, 30000)) << mode;
  }
  PostMessageW(pane, WM_CLOSE, 0, 0);
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(code, 1u);
  CloseHandle(pi.hProcess);
  DestroyWindow(frame);
}

}  // namespace
