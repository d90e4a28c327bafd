// The screens' windows on a plain main window of the test's own root, and
// what the board recorded of them.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <thread>
#include <map>
#include <string>
#include <vector>

#include "board/board.h"
#include "kernel/clock.h"
#include "kernel/process.h"
#include "framework/progress.h"
#include "shell/module_trace.h"
#include "shell_fixture.h"
#include "stand_in.h"
#include "user/windows.h"

namespace screenstest {

class ScreenUnitTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // Titled as the shell's frame, so the shell finds its views on it.
    m_main = CreateWindowExW(0, u"static", u"TrkProcMgr", WS_POPUP | WS_VISIBLE, 0, 0, 800, 480, nullptr, nullptr, nullptr,
                             nullptr);
    UL2DSetMainWindow(m_main);
  }
  void TearDown() override {
    omnideck::SetModuleTrace(nullptr);
    for (CUL2DWindow* w : m_windows)
      if (w->m_hWnd) DestroyWindow(w->m_hWnd);
    UL2DSetMainWindow(nullptr);
    if (m_main) DestroyWindow(m_main);
    ShellTest::TearDown();
  }
  // Plain hidden child views with these mode ids, as the frame holds them.
  void MakeViews(std::initializer_list<int> ids) {
    for (int id : ids)
      m_views[id] = CreateWindowExW(0, u"static", u"view", WS_CHILD, 0, 0, 800, 480, m_main,
                                    reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
  }
  // The ids of the views now visible.
  std::vector<int> VisibleViews() const {
    std::vector<int> out;
    for (const auto& [id, h] : m_views)
      if (IsWindowVisible(h)) out.push_back(id);
    return out;
  }
  void HideViews() {
    for (const auto& [id, h] : m_views) ShowWindow(h, SW_HIDE);
  }
  // The window a screen's Init made, destroyed at the end of the test.
  void Own(CUL2DWindow& w) { m_windows.push_back(&w); }
  // The posts to the main window with that number, taken off its queue.
  std::vector<MSG> TakePosts(UINT message) {
    std::vector<MSG> out;
    MSG m;
    while (PeekMessageW(&m, m_main, message, message, PM_REMOVE)) out.push_back(m);
    return out;
  }
  // "name(args)" of every board call with that prefix, in order.
  static std::vector<std::string> BoardCalls(const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& c : platform::board::ReadCallLog())
      if (c.name.rfind(prefix, 0) == 0) out.push_back(c.name + "(" + c.args + ")");
    return out;
  }

  // Runs work on this thread while another moves virtual time to each deadline.
  static void RunWithClock(const std::function<void()>& work) {
    std::atomic<bool> done{false};
    std::thread clock([&] {
      while (!done) {
        if (platform::clock::NextDeadline() != UINT64_MAX) platform::clock::Advance(100);
        else std::this_thread::yield();
      }
    });
    work();
    done = true;
    clock.join();
  }
  // A shell script mapped under a device program path that notes its arguments
  // as "[a][b]" in <root>/<note>.args; the note's host path.
  std::string MapArgsNote(const WCHAR* devicePath, const std::string& note) {
    return hutest::MapArgsNote(Root(), devicePath, note);
  }
  static std::string WaitForFile(const std::string& path) { return hutest::WaitForFile(path); }

  // The module calls made from now on, "name(a,b)".
  static std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
  }
  static void TraceCalls() {
    Calls().clear();
    omnideck::SetModuleTrace([](const char* call, long a, long b) {
      Calls().push_back(std::string(call) + "(" + std::to_string(a) + "," + std::to_string(b) + ")");
    });
  }
  static bool Called(const std::string& prefix) {
    for (const auto& c : Calls())
      if (c.rfind(prefix, 0) == 0) return true;
    return false;
  }

  HWND m_main = nullptr;
  std::vector<CUL2DWindow*> m_windows;
  std::map<int, HWND> m_views;
};

}  // namespace screenstest
