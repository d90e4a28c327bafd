// The screens' windows on a plain main window of the test's own root, and
// what the board recorded of them.
#pragma once

#include <string>
#include <vector>

#include "board/board.h"
#include "framework/progress.h"
#include "shell_fixture.h"
#include "user/windows.h"

namespace screenstest {

class ScreenUnitTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    m_main = CreateWindowExW(0, u"static", u"main", WS_POPUP | WS_VISIBLE, 0, 0, 800, 480, nullptr, nullptr, nullptr,
                             nullptr);
    UL2DSetMainWindow(m_main);
  }
  void TearDown() override {
    for (CUL2DWindow* w : m_windows)
      if (w->m_hWnd) DestroyWindow(w->m_hWnd);
    UL2DSetMainWindow(nullptr);
    if (m_main) DestroyWindow(m_main);
    ShellTest::TearDown();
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

  HWND m_main = nullptr;
  std::vector<CUL2DWindow*> m_windows;
};

}  // namespace screenstest
