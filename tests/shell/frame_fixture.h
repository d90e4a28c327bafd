// Omnideck's main frame on the test's own root: the module objects' start-up
// work run again, the frame made by theApp, stand-ins for the programs around
// it, and a pump for the frame's messages.
#pragma once

#include <atomic>
#include <functional>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bus/bus.h"
#include "kernel/process.h"
#include "mfc/app.h"
#include "shell/app.h"
#include "shell/chromakey.h"
#include "shell/drive_recorder.h"
#include "shell/main_frame.h"
#include "shell/messages.h"
#include "shell/navigation.h"
#include "shell/navigation_bar.h"
#include "shell/rear_camera.h"
#include "shell/scenario.h"
#include "shell_fixture.h"
#include "tdmb/playctl.h"
#include "user/messages.h"
#include "user/windows.h"

namespace shelltest {

// What the fan-outs handed to the handlers, in order.
struct FanOutCall {
  std::string handler;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
inline std::mutex g_callsLock;
inline std::vector<FanOutCall> g_calls;
inline void RecordCall(const char* handler, UINT message, WPARAM wParam, LPARAM lParam) {
  std::lock_guard<std::mutex> g(g_callsLock);
  g_calls.push_back({handler, message, wParam, lParam});
}
inline std::atomic<int> g_uiThreadEnds{0};
inline std::atomic<UINT> g_uiThreadEndCode{0};

class FrameTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(platform::bus::Join());
    MapProgram(u"\\ResidentFlash\\System\\Satlink.exe");
    MapProgram(u"\\ResidentFlash\\System\\AlertPane.exe");
    WriteHostFile("ResidentFlash/System/Sound/.keep", "");
    g_ScenarioController = ScenarioController();
    g_DTDMBPlayCtl = CDTDMBPlayCtl();
    g_VOYRAController = VOYRAController();
    g_NavoController = NavoController();
    g_NaviBarController = NaviBarController();
    g_RearCamEventHandler = RearCamEventHandler();
    g_ChromakeyView = ChromakeyView();
    {
      std::lock_guard<std::mutex> g(g_callsLock);
      g_calls.clear();
    }
    g_uiThreadEnds = 0;
    omnideck::SetUiThreadEnd([](UINT code) {
      g_uiThreadEndCode = code;
      ++g_uiThreadEnds;
    });
    platform::mfc::RunStartupWork();
  }

  void TearDown() override {
    s_wakeSleepingUi = false;
    omnideck::SetFanOutTrace(nullptr);
    if (m_frame) {
      // The T-DMB back end's threads end with the frame; their waits pass in virtual time.
      RunWhileClockRuns([] { g_DTDMBPlayCtl.DeInitTDMB(); });
      HANDLE watch = m_frame->m_hFolderWatchThread;
      ::DestroyWindow(m_frame->m_hWnd);
      omnideck::StopFolderWatch(watch);
      theApp.m_pMainWnd = nullptr;
      m_frame = nullptr;
    }
    if (g_ChromakeyView.m_hwnd) ::DestroyWindow(g_ChromakeyView.m_hwnd);
    for (const WCHAR* title : {u"Satlink", u"ALERTPANE", u"TRACKMARK", u"VOYRA", u"Navo"})
      if (HWND w = FindWindowW(nullptr, title)) SendMessageTimeoutW(w, WM_CLOSE, 0, 0, SMTO_NORMAL, 2000, nullptr);
    Pump();
    // Stand-ins still starting had no window to close.
    for (const auto& p : platform::ListRootProcesses()) {
      if (p.programName != "companion-standin") continue;
      if (HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, p.pid)) {
        TerminateProcess(h, 9);
        CloseHandle(h);
      }
    }
    omnideck::SetWatchedFolder(u"\\");
    platform::bus::Leave();
    ShellTest::TearDown();
  }

  void MapProgram(const WCHAR* devicePath) { ASSERT_TRUE(platform::RegisterProgram(devicePath, HU_COMPANION_STANDIN)); }

  // theApp makes the frame; the one-second pause of the TPEG-only switch
  // passes in virtual time.
  void StartFrame() {
    std::atomic<bool> done{false};
    std::thread clock([&] {
      while (!done) {
        if (platform::clock::NextDeadline() != UINT64_MAX) {
          platform::clock::Advance(1000);
          return;
        }
        std::this_thread::yield();
      }
    });
    ASSERT_TRUE(theApp.InitInstance());
    done = true;
    clock.join();
    m_frame = static_cast<CMainFrame*>(theApp.m_pMainWnd);
    ASSERT_NE(m_frame, nullptr);
    ASSERT_NE(m_frame->m_hWnd, nullptr);
  }

  HWND Frame() const { return m_frame ? m_frame->m_hWnd : nullptr; }

  // Runs work on this thread while another moves virtual time to each deadline.
  static void RunWhileClockRuns(const std::function<void()>& work) {
    std::atomic<bool> done{false};
    std::thread clock([&] {
      while (!done) {
        if (platform::clock::NextDeadline() != UINT64_MAX)
          platform::clock::Advance(100);
        else
          std::this_thread::yield();
      }
    });
    work();
    done = true;
    clock.join();
  }

  static void Pump() {
    MSG m;
    if (!s_wakeSleepingUi) {
      while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
      return;
    }
    // A handler that sleeps on this thread (the T-DMB back end's mode changes
    // wait a second) would wait for a clock only this thread moves: while one
    // message's handling stands still, the clock goes on to the next deadline.
    std::atomic<bool> done{false};
    std::atomic<uint64_t> beat{0};
    std::thread watch([&] {
      uint64_t seen = ~uint64_t(0);
      auto since = std::chrono::steady_clock::now();
      while (!done) {
        auto now = std::chrono::steady_clock::now();
        uint64_t b = beat.load();
        if (b != seen) {
          seen = b;
          since = now;
        } else if (b % 2 == 1 && now - since > std::chrono::milliseconds(300)) {
          uint64_t next = platform::clock::NextDeadline();
          if (next != UINT64_MAX && next > platform::clock::NowMs()) platform::clock::Advance(next - platform::clock::NowMs());
          since = now;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      ++beat;
      DispatchMessageW(&m);
      ++beat;
    }
    done = true;
    watch.join();
  }
  static inline bool s_wakeSleepingUi = false;
  // Pumps (in real time: other processes run on their own clocks) until the
  // condition holds or ten seconds pass.
  template <class F>
  static bool PumpUntil(F condition) {
    for (int i = 0; i < 1000; ++i) {
      Pump();
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  void AdvanceAndPump(uint64_t ms) {
    platform::clock::Advance(ms);
    Pump();
  }
  HWND WaitForWindow(const WCHAR* title) {
    HWND found = nullptr;
    PumpUntil([&] { return (found = FindWindowW(nullptr, title)) != nullptr; });
    return found;
  }
  // Messages with this number that reached the first handler of the fan-out.
  static std::vector<FanOutCall> Fanned(UINT message) {
    std::lock_guard<std::mutex> g(g_callsLock);
    std::vector<FanOutCall> out;
    for (const auto& c : g_calls)
      if (c.handler == "CDTDMBPlayCtl::OnMessage" && c.message == message) out.push_back(c);
    return out;
  }
  static void ClearCalls() {
    std::lock_guard<std::mutex> g(g_callsLock);
    g_calls.clear();
  }
  // Runs a devicectl command on this root.
  int Devicectl(const std::string& args) {
    return hutest::RunCommand(hutest::BinaryDir() + "/tools/devicectl/devicectl --root " + Root() + " " + args +
                              " >/dev/null 2>&1");
  }
  // The same while the frame keeps handling messages (for commands that send to it).
  int DevicectlPumping(const std::string& args) {
    std::atomic<bool> done{false};
    int rc = -1;
    std::thread run([&] {
      rc = Devicectl(args);
      done = true;
    });
    while (!done) {
      Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    run.join();
    Pump();
    return rc;
  }
  std::string Note(const std::string& name) {
    std::ifstream in(Root() + "/device/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  CMainFrame* m_frame = nullptr;
};

}  // namespace shelltest
