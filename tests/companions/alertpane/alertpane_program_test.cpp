// AlertPane as its own process under a running Omnideck: alerts handed on by
// Omnideck's CShellManager::SendEwsAlert show topmost; the same call from
// this process, which is not Omnideck's, is ignored. Screenshots.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "alertpane_fixture.h"
#include "bus/bus.h"
#include "gdi/screen.h"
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
  ASSERT_EQ(hutest::InstallDefaultSkin(Root()), "");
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
  // Takes shots until the points show `want` (a busy machine may leave a
  // process out of one, and a waiting alert shows a moment after OK).
  auto shotUntil = [&](const std::string& png, const std::string& want) {
    std::string px;
    for (int i = 0; i < 100; ++i) {
      Devicectl("shot '" + png + "'");
      px = Pixels(png, {{50, 30}, {750, 30}, {598, 338}});
      if (px == want) break;
      Pump();  // AlertPane's OK waits on this process's "Navo"
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return px;
  };
  // A picture on the video plane stands for the navigation program: the
  // key-colour areas of Omnideck's frame show it, the rest of the frame is black.
  std::vector<uint32_t> navigation(size_t(800) * 480, 0x2060A0);
  platform::gdi::SetVideoPlanePicture(navigation.data(), 800, 480);
  const std::string key = "srgb(32,96,160) ", black = "srgb(0,0,0) ", box = "srgb(246,246,246) ";
  HWND navo = aptest::MakeWindow(u"Navo", aptest::NavoProc);  // a recording navigation peer
  struct Case {
    DWORD mode;
    std::string frameAreas;  // left and right, as the screen shows them
  } const cases[] = {{0, key + black}, {2, key + key}};
  size_t oks = 0;
  for (const Case& c : cases) {
    Feed(feed, text, c.mode);
    ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(pane); }, 30000)) << c.mode;
    // Shown, then raised above everything, Omnideck's frame under it.
    EXPECT_TRUE(WaitFor([&] { return TopVisible().pid == panePid && TopVisible().topmost; }, 30000)) << c.mode;
    bool deckBelow = false;
    for (const auto& w : platform::bus::TopWindows()) deckBelow = deckBelow || (w.pid == deckPid && w.visible);
    EXPECT_TRUE(deckBelow) << c.mode;

    std::string shot = dir + "/alertpane-omnideck-mode" + std::to_string(c.mode) + ".png";
    EXPECT_EQ(shotUntil(shot, c.frameAreas + box), c.frameAreas + box) << c.mode;

    Devicectl("touch 400 383");  // OK
    EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(pane); }, 30000)) << c.mode;
    EXPECT_TRUE(WaitFor([&] { return TopVisible().pid == deckPid; }, 30000)) << c.mode;
    // The navigation peer is told, with no data, from AlertPane's process.
    ASSERT_TRUE(WaitFor([&] { return aptest::g_navo.size() == oks + 1; }, 30000)) << c.mode;
    const aptest::NavoCall& told = aptest::g_navo[oks++];
    EXPECT_EQ(told.w, 0u);
    EXPECT_EQ(told.code, NAVO_CMD_UPDATE);
    EXPECT_EQ(told.size, 0u);
    EXPECT_FALSE(told.data);
  }

  // A second alert while one is shown waits and shows after OK (mode 1, then 2).
  Feed(feed, text, 1);
  ASSERT_TRUE(WaitFor([&] { return TopVisible().pid == panePid; }, 30000));
  Feed(feed, u"두 번째 경보", 2);
  std::string shot = Root() + "/waiting.png";
  EXPECT_EQ(shotUntil(shot, black + black + box), black + black + box);
  Devicectl("touch 400 383");
  EXPECT_EQ(shotUntil(shot, key + key + box), key + key + box);
  EXPECT_TRUE(IsWindowVisible(pane));
  Devicectl("touch 400 383");
  EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(pane); }, 30000));
  DestroyWindow(navo);

  PostMessageW(pane, WM_CLOSE, 0, 0);
  EXPECT_EQ(WaitForSingleObject(paneProcess, 30000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeProcess(paneProcess, &code);
  EXPECT_EQ(code, 1u);
  PostMessageW(frame, WM_DESTROY, 0, 0);
  EXPECT_EQ(WaitForSingleObject(deck, 60000), WAIT_OBJECT_0);
}

}  // namespace
