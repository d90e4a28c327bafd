// AlertPane's frame in-process on a test root, with solid skin fixtures, this
// process owning "TrkProcMgr" and a recording "Navo".
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "alertpane.h"
#include "board/board.h"
#include "bmp24.h"
#include "device_test.h"
#include "kernel/devroot.h"
#include "user/input.h"

namespace aptest {

// Builds a bitmap with the same colour at each pixel, so a test can recognise an image by sampling
// one point.
inline std::string Bmp24(int w, int h, COLORREF c) {
  return hutest::Bmp24(w, h, [&](int, int) { return hutest::Rgb(c); });
}

constexpr COLORREF kBackground = RGB(30, 60, 90);

// One recorded WM_COPYDATA. Only the presence of data is kept, because the sender's pointer is
// valid only while the message is being handled.
struct NavoCall {
  WPARAM w;
  ULONG_PTR code;
  DWORD size;
  bool data;
};
// Shared by the whole process, so AlertPaneTest empties it in SetUp.
inline std::vector<NavoCall> g_navo;
inline LRESULT CALLBACK NavoProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_COPYDATA) {
    auto* c = reinterpret_cast<COPYDATASTRUCT*>(l);
    g_navo.push_back({w, c->dwData, c->cbData, c->lpData != nullptr});
    return 1;
  }
  return DefWindowProcW(h, m, w, l);
}

// The window is created without WS_VISIBLE, so it can be found by title but does not appear. The
// class name follows the procedure because a registered class keeps its first one; registering the
// same name again fails harmlessly and the existing class is used.
inline HWND MakeWindow(const WCHAR* title, WNDPROC proc) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = proc;
  const WCHAR* name = proc == DefWindowProcW ? u"AlertPaneTestPeer" : u"AlertPaneTestRecorder";
  wc.lpszClassName = name;
  RegisterClassW(&wc);
  return CreateWindowExW(0, name, title, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

inline std::u16string Lines(int n) {
  std::u16string t;
  for (int i = 0; i < n; ++i) t += (i ? u"\n" : u"") + std::u16string(u"재난 문자 줄 ") + char16_t(u'0' + i % 10);
  return t;
}

class AlertPaneTest : public hutest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    platform::board::RegisterBoard();
    // A hook that does nothing, so calling it returns to the test.
    g_AlertPaneEndProcess = [](UINT) {};
    g_bAlertShown = 0;
    g_navo.clear();
    WriteImage(0, Bmp24(800, 480, kBackground));
    for (int i = 1; i <= 4; ++i) WriteImage(i, Bmp24(27, 49, RGB(200, 200, 200)));
    for (int i = 5; i <= 6; ++i) WriteImage(i, Bmp24(174, 45, RGB(100, 100, 100)));
    m_sender = MakeWindow(kAlertSenderTitle, DefWindowProcW);
    platform::user::ResourceTable table;
    table.frames.push_back(kAlertPaneFrameResource);
    // The frame resource has to be registered before LoadFrame looks it up.
    platform::user::AddResources(table);
    m_frame = new CMainFrame;
    ASSERT_TRUE(m_frame->LoadFrame(kAlertPaneFrameResource, kAlertPaneFrameStyle, nullptr, nullptr));
    m_frame->ShowWindow(SW_HIDE);
    Pump();
  }
  void TearDown() override {
    if (m_frame) ::DestroyWindow(m_frame->m_hWnd);
    if (m_sender) DestroyWindow(m_sender);
    // The image controller is global and outlives the test, so its images are dropped here.
    g_ImageController.UnloadImages();
    DeviceTest::TearDown();
  }
  void WriteImage(int id, const std::string& bytes) {
    std::string rel = "ResidentFlash/System/Images/" + platform::ToUtf8(g_AlertPaneImages[id].path);
    // Device paths use backslashes, host paths slashes: a\b.bmp becomes a/b.bmp.
    for (char& c : rel)
      if (c == '\\') c = '/';
    WriteHostFile(rel, bytes);
  }
  // Without an explicit size, it sends two bytes per UTF-16 unit and no terminator, so "abc" gives
  // 6. Passing bytes lets a test announce a size that differs from the text.
  LRESULT Send(const std::u16string& text, DWORD mode, DWORD bytes = DWORD(-1)) {
    COPYDATASTRUCT c{};
    c.dwData = mode;
    c.cbData = bytes == DWORD(-1) ? DWORD(text.size() * 2) : bytes;
    c.lpData = const_cast<char16_t*>(text.data());
    LRESULT r = SendMessageW(m_frame->m_hWnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&c));
    Pump();
    return r;
  }
  // Each round drains the queue; the later rounds catch messages that arrive after it was first
  // found empty.
  static void Pump() {
    MSG m;
    for (int round = 0; round < 3; ++round)
      while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  }
  // Pumps between down and up, so the press is handled before the release arrives.
  static void Tap(int x, int y) {
    platform::user::InjectTouch(platform::user::TouchKind::Down, x, y);
    Pump();
    platform::user::InjectTouch(platform::user::TouchKind::Up, x, y);
    Pump();
  }
  static std::u16string PageLabel() {
    CString s;
    g_AlertPaneWnd.m_labels[0].GetText(s);
    return std::u16string(s.GetString());
  }
  // Requires both the real window visibility and the program's own flag.
  bool Shown() const { return IsWindowVisible(m_frame->m_hWnd) && g_bAlertShown; }

  CMainFrame* m_frame = nullptr;
  HWND m_sender = nullptr;
};

}  // namespace aptest
