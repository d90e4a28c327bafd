// Lenswatch's dialogs in-process on a test root, against the board's call log,
// the media graph's private-call log and the registry.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "board/board.h"
#include "bus/bus.h"
#include "answered_boxes.h"
#include "device_test.h"
#include "dialog_check.h"
#include "dshow/dshow.h"
#include "gdi/screen.h"
#include "kernel/clock.h"
#include "kernel/debug.h"
#include "kernel/devroot.h"
#include "lenswatch.h"
#include "user/input.h"

namespace lwtest {

inline const bool kResources = (AddLenswatchResources(), true);

inline std::mutex g_linesLock;
inline std::vector<std::string> g_lines;
inline void CatchLines(std::string_view line) {
  if (std::getenv("LW_TRACE")) std::fprintf(stderr, "%.*s\n", int(line.size()), line.data());
  std::lock_guard<std::mutex> g(g_linesLock);
  g_lines.emplace_back(line);
}

class LenswatchTest : public hutest::DeviceTest {
 protected:
  // The program's message boxes, answered by their default button.
  hutest::AnsweredBoxes m_boxes;

 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(platform::bus::Join());
    platform::board::RegisterBoard();
    std::memset(static_cast<void*>(&g_LenswatchFilterControl), 0, sizeof g_LenswatchFilterControl);
    platform::dshow::ClearPrivateCallLog();
    {
      std::lock_guard<std::mutex> g(g_linesLock);
      g_lines.clear();
    }
    platform::SetDebugHook(CatchLines);
  }
  void TearDown() override {
    if (m_ui) {
      if (HWND h = Dialog()) PostMessageW(h, WM_CLOSE, 0, 0);
      Ended();
      CloseHandle(m_ui);
    }
    platform::SetDebugHook(nullptr);
    platform::bus::Leave();
    DeviceTest::TearDown();
  }
  static HWND Dialog() { return FindWindowW(nullptr, u"Lenswatch"); }
  // Runs the main dialog on a platform thread; gives its window once it shows.
  HWND Start() {
    m_ui = CreateThread(
        nullptr, 0,
        [](LPVOID self) -> DWORD {
          CLenswatchDlg dlg;
          static_cast<LenswatchTest*>(self)->m_dlg = &dlg;
          static_cast<LenswatchTest*>(self)->m_result = dlg.DoModal();
          static_cast<LenswatchTest*>(self)->m_dlg = nullptr;
          return 0;
        },
        this, 0, nullptr);
    HWND h = nullptr;
    // Shown during its initialisation (the layout): wait for its end.
    for (int i = 0; i < 20000 && !h && WaitForSingleObject(m_ui, 0) != WAIT_OBJECT_0; ++i) {
      h = Dialog();
      CLenswatchDlg* dlg = m_dlg;
      if (h && (!IsWindowVisible(h) || !dlg || !dlg->m_bInitialized)) h = nullptr;
      if (!h) {
        PumpHere();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        platform::clock::Advance(1);  // the graph's start-up runs in the platform's time
      }
    }
    Advance(100);
    return h;
  }
  // Never a blocking wait: the dialog's thread may be sending to this one.
  bool Ended() {
    for (int i = 0; i < 5000; ++i) {
      if (WaitForSingleObject(m_ui, 0) == WAIT_OBJECT_0) return true;
      PumpHere();
      platform::clock::Advance(10);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // The test thread's own windows (a task bar, listeners) answer the dialog's sends.
  static void PumpHere() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  }
  static void Advance(int ms) {
    for (int t = 0; t < ms; t += 10) {
      PumpHere();
      platform::clock::Advance(10);
    }
    PumpHere();
  }
  static void Tap(int x, int y) {
    platform::user::InjectTouch(platform::user::TouchKind::Down, x, y);
    platform::user::InjectTouch(platform::user::TouchKind::Up, x, y);
    Settle();
  }
  // Real time too, so the dialog's thread takes what was queued even under load.
  static void Settle() {
    for (int i = 0; i < 20; ++i) {
      Advance(5);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  static void TapItem(HWND d, int id) {
    RECT r;
    GetWindowRect(GetDlgItem(d, id), &r);
    Tap((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  static std::u16string Item(HWND d, int id) {
    WCHAR buf[200] = {0};
    GetDlgItemTextW(d, id, buf, 200);
    return buf;
  }
  // The board's control calls ("QBI1:IOCTL_QBI_SET_VIDEO_INPUT(0x0)=1"), from `from` on.
  static std::vector<std::string> Controls(size_t from = 0) {
    std::vector<std::string> v;
    auto log = platform::board::ReadCallLog();
    for (size_t i = from; i < log.size(); ++i)
      if (log[i].name.find("IOCTL") != std::string::npos)
        v.push_back(log[i].name + "(" + log[i].args + ")=" + log[i].result);
    return v;
  }
  static size_t LogSize() { return platform::board::ReadCallLog().size(); }
  static int Count(const std::string& name) {
    int n = 0;
    for (auto& r : platform::board::ReadCallLog()) n += r.name == name;
    return n;
  }
  static std::vector<std::string> Private(const std::string& iface) {
    std::vector<std::string> v;
    for (auto& l : platform::dshow::PrivateCallLog())
      if (l.find("|" + iface + "|") != std::string::npos) v.push_back(l);
    return v;
  }
  static bool Saw(const std::string& text) {
    std::lock_guard<std::mutex> g(g_linesLock);
    for (auto& l : g_lines)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  // `devicectl shot` into the root, by default while the platform's time goes on
  // (the overlay's ticks); kept in HU_SHOTS_DIR as `name` when set.
  std::string Shot(const std::string& name, bool timeGoesOn = true) {
    std::string png = Root() + "/" + name;
    std::atomic<bool> done{false};
    int rc = -1;
    std::thread run([&] {
      rc = hutest::RunCommand(hutest::BinaryDir() + "/tools/devicectl/devicectl --root " + Root() + " shot '" + png +
                              "' >/dev/null 2>&1");
      done = true;
    });
    while (!done) {
      if (timeGoesOn) platform::clock::Advance(5);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    run.join();
    EXPECT_EQ(rc, 0) << name;
    if (const char* keep = std::getenv("HU_SHOTS_DIR"))
      hutest::RunCommand("cp '" + png + "' '" + std::string(keep) + "/" + name + "'");
    return png;
  }
  // A shot's pixels: a whole 800×480 screen.
  static hutest::Picture Screen(const std::string& png) {
    hutest::Picture p;
    EXPECT_TRUE(platform::gdi::ReadPng(png, p.width, p.height, p.pixels)) << png;
    EXPECT_EQ(p.width, 800) << png;
    EXPECT_EQ(p.height, 480) << png;
    return p;
  }
  // A member dialog on the screen: its controls where its template places them
  // (but those in `moved`), their texts whole (but those `covered` by another
  // control), and nothing of the key colours, as no video plays.
  static void ExpectDialog(HWND d, UINT id, const std::string& png, const std::vector<int>& moved = {},
                           const std::vector<int>& covered = {}) {
    hutest::Picture screen = Screen(png);
    if (screen.Empty()) return;
    EXPECT_EQ(hutest::TemplatePlacement(d, id, moved), "") << png;
    EXPECT_EQ(hutest::TextsShownWhole(screen, d, id, covered), "") << png;
    EXPECT_EQ(hutest::KeyColourPixels(screen), "") << png;
    EXPECT_EQ(hutest::KeyColourPixels(screen, kDialogKey), "") << png;
  }
  // The colour the dialogs paint where the video shows through.
  static constexpr uint32_t kDialogKey = 0x100010;
  static void SetDword(const char16_t* key, const char16_t* name, DWORD v) {
    HKEY k = nullptr;
    DWORD disp = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, &disp), ERROR_SUCCESS);
    RegSetValueExW(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
    RegCloseKey(k);
  }
  static bool GetDword(const char16_t* key, const char16_t* name, DWORD* v) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    DWORD size = sizeof *v, type = 0;
    bool ok = RegQueryValueExW(k, name, nullptr, &type, reinterpret_cast<LPBYTE>(v), &size) == ERROR_SUCCESS;
    RegCloseKey(k);
    return ok;
  }

  HANDLE m_ui = nullptr;
  std::atomic<CLenswatchDlg*> m_dlg{nullptr};
  std::atomic<INT_PTR> m_result{-2};
};

}  // namespace lwtest
