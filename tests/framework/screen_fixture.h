// A screen window on the application's main window, both 800x480 and headless, for tests
// that touch or paint a whole screen; and the posts those tests read back.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "framework/window.h"
#include "framework_fixture.h"

namespace hutest {

struct Post {
  UINT msg;
  WPARAM w;
  LPARAM l;
  bool operator==(const Post&) const = default;
};
inline std::ostream& operator<<(std::ostream& o, const Post& p) {
  return o << "{" << int(p.msg) - int(WM_USER) << "," << p.w << "," << p.l << "}";
}
using Posts = std::vector<Post>;

// Base is the device-root fixture the test needs (DeviceTest, SkinTest).
template <class Base>
class ScreenTest : public Base {
 protected:
  // Opens the main window and the screen on it; configure runs before the screen is created.
  bool OpenScreen(CUL2DDrawer* drawer, const std::function<void(CUL2DWindow&)>& configure = {}) {
    m_main = CreateWindowExW(0, u"static", u"main", WS_POPUP | WS_VISIBLE, 0, 0, 800, 480, nullptr, nullptr, nullptr,
                             nullptr);
    UL2DSetMainWindow(m_main);
    m_wnd = std::make_unique<CUL2DWindow>();
    m_wnd->SetDrawer(drawer);
    if (configure) configure(*m_wnd);
    return m_wnd->Create(m_main, 0, 0, 800, 480, 100) == 1;
  }
  void TearDown() override {
    m_wnd.reset();
    UL2DSetMainWindow(nullptr);
    if (m_main) DestroyWindow(m_main);
    Base::TearDown();
  }
  // Dispatches the screen's messages, moving virtual time on by `step` ms after each round.
  void PumpScreen(int rounds, UINT step) {
    MSG msg;
    for (int round = 0; round < rounds; ++round) {
      while (PeekMessageW(&msg, m_wnd->GetSafeHwnd(), 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      if (step) platform::clock::Advance(step);
    }
  }
  // The posts to the main window with numbers in [first, last].
  Posts TakePosts(UINT first, UINT last) {
    Posts out;
    MSG msg;
    while (PeekMessageW(&msg, m_main, first, last, PM_REMOVE)) out.push_back({msg.message, msg.wParam, msg.lParam});
    return out;
  }

  HWND m_main = nullptr;
  std::unique_ptr<CUL2DWindow> m_wnd;
};

}  // namespace hutest
