// AlertPane as its own process under a running Omnideck: alerts handed on by
// Omnideck's CShellManager::SendEwsAlert show topmost; the same call from
// this process, which is not Omnideck's, is ignored. Screenshots.
#include <chrono>
#include <cstdlib>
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
    m_virtualTime = false;  // the programs run in real time
    DeviceTest::SetUp();
    ASSERT_TRUE(platform::bus::Join());  // windows of other processes
    platform::board::RegisterBoard();
    ASSERT_TRUE(platform::RegisterProgram(u"\\ResidentFlash\\System\\AlertPane.exe", HU_ALERTPANE));
    ASSERT_TRUE(platform::RegisterProgram(u"\\ResidentFlash\\System\\Omnideck.exe", HU_OMNIDECK_FEED));
    WriteHostFile("ResidentFlash/System/Sound/.keep", "");
  }
  void TearDown() override {
    for (HANDLE p : m_processes) {
      TerminateProcess(p, 9);
      CloseHandle(p);
    }
    platform::bus::Leave();
    DeviceTest::TearDown();
  }
  HANDLE Start(const WCHAR* path, DWORD* pid = nullptr) {
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(path, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi)) return nullptr;
    CloseHandle(pi.hThread);
    if (pid) *pid = pi.dwProcessId;
    m_processes.push_back(pi.hProcess);
    return pi.hProcess;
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
  // The first visible top-level window, top of the z-order first.
  static platform::bus::TopWindow TopVisible() {
    for (const auto& w : platform::bus::TopWindows())
      if (w.visible) return w;
    return {};
  }
  // Omnideck hands the alert on: a WM_COPYDATA to its feed window.
  static void Feed(HWND feed, const std::u16string& text, DWORD mode) {
    COPYDATASTRUCT c{};
    c.dwData = mode;
    c.cbData = DWORD(text.size() * 2);
    c.lpData = const_cast<char16_t*>(text.data());
    SendMessageW(feed, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&c));
  }
  std::string Pixels(const std::string& png, std::initializer_list<std::pair<int, int>> points) {
    std::string format;
    for (auto [x, y] : points) format += "%[pixel:p{" + std::to_string(x) + "," + std::to_string(y) + "}] ";
    std::string out;
    hutest::RunCommand("convert '" + png + "' -format '" + format + "' info:", &out);
    return out;
  }
  std::vector<HANDLE> m_processes;
};

TEST_F(AlertPaneProgram, AlertsFromOmnideckShowTopmostOverItAndOthersAreIgnored) {
  ASSERT_EQ(hutest::RunCommand(std::string(HU_SKINGEN) + " --root '" + Root() + "' > /dev/null"), 0);
  DWORD panePid = 0, deckPid = 0;
  HANDLE paneProcess = Start(u"\\ResidentFlash\\System\\AlertPane.exe", &panePid);
  ASSERT_NE(paneProcess, nullptr);
  HWND pane = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (pane = FindWindowW(nullptr, u"ALERTPANE")) != nullptr; }, 60000));
  EXPECT_FALSE(IsWindowVisible(pane));  // hidden until an alert comes
  bool processCall = false;
  for (const auto& c : platform::board::ReadCallLog())
    processCall = processCall || (c.name == "coredll:#2527" && DWORD(c.process) == panePid && c.args.back() == '2');
  EXPECT_TRUE(processCall);

  // Two pages of Korean text in the 400-pixel box.
  std::u16string text;
  for (int i = 0; i < 14; ++i) text += u"긴급 재난 문자: 하천 범람 위험, 즉시 대피하십시오.\n";
  g_ShellManager.SendEwsAlert(pane, DWORD(text.size() * 2), text.data(), 0);  // no Omnideck yet
  EXPECT_FALSE(IsWindowVisible(pane));

  // Omnideck finds AlertPane running and does not start another.
  HANDLE deck = Start(u"\\ResidentFlash\\System\\Omnideck.exe", &deckPid);
  ASSERT_NE(deck, nullptr);
  HWND frame = nullptr, feed = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (frame = FindWindowW(nullptr, u"TrkProcMgr")) != nullptr; }, 120000));
  ASSERT_TRUE(WaitFor([&] { return (feed = FindWindowW(nullptr, u"EWSFEED")) != nullptr; }, 60000));
  DWORD framePid = 0;
  GetWindowThreadProcessId(frame, &framePid);
  ASSERT_EQ(framePid, deckPid);
  ASSERT_TRUE(WaitFor([&] { return TopVisible().pid == deckPid; }, 60000));

  // Omnideck runs, but this process is not its: ignored.
  g_ShellManager.SendEwsAlert(pane, DWORD(text.size() * 2), text.data(), 2);
  EXPECT_FALSE(IsWindowVisible(pane));

  const char* keep = std::getenv("HU_SHOTS_DIR");
  std::string dir = keep ? keep : hutest::BinaryDir() + "/shots";
  std::filesystem::create_directories(dir);
  struct Case {
    DWORD mode;
    const char *left, *right;  // the frame areas left and right, as the screen shows them
  } cases[] = {{0, "srgb(248,0,248)", "srgb(0,0,0)"}, {2, "srgb(248,0,248)", "srgb(248,0,248)"}};
  for (const Case& c : cases) {
    Feed(feed, text, c.mode);
    ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(pane); }, 30000)) << c.mode;
    // Shown, then raised above everything.
    EXPECT_TRUE(WaitFor([&] { return TopVisible().pid == panePid && TopVisible().topmost; }, 30000)) << c.mode;
    bool deckBelow = false;
    for (const auto& w : platform::bus::TopWindows()) deckBelow = deckBelow || (w.pid == deckPid && w.visible);
    EXPECT_TRUE(deckBelow) << c.mode;

    std::string shot = dir + "/alertpane-omnideck-mode" + std::to_string(c.mode) + ".png";
    // A busy machine may leave a process out of a shot: take it until the popup is in.
    std::string px;
    for (int i = 0; i < 100; ++i) {
      Devicectl("shot '" + shot + "'");
      px = Pixels(shot, {{50, 30}, {750, 30}, {598, 338}});
      if (px.find("srgb(246,246,246)") != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(px, std::string(c.left) + " " + c.right + " srgb(246,246,246) ") << c.mode;

    Devicectl("touch 400 383");  // OK
    EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(pane); }, 30000)) << c.mode;
    EXPECT_TRUE(WaitFor([&] { return TopVisible().pid == deckPid; }, 30000)) << c.mode;
  }

  PostMessageW(pane, WM_CLOSE, 0, 0);
  EXPECT_EQ(WaitForSingleObject(paneProcess, 30000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeProcess(paneProcess, &code);
  EXPECT_EQ(code, 1u);
  PostMessageW(frame, WM_DESTROY, 0, 0);
  EXPECT_EQ(WaitForSingleObject(deck, 60000), WAIT_OBJECT_0);
}

}  // namespace
