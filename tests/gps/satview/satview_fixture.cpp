/*
 * Runs Satview's WinMain on a thread of its own while the test drives it with injected keys and
 * touches and reads back its controls, pixels and debug lines. Start creates that thread and waits
 * for the window and its log list; End posts the exit command and moves virtual time on until the
 * thread has finished. The debug hook fills a shared list of lines, guarded by a lock because
 * Satview and the test run on different threads.
 */
#include "satview_fixture.h"

#include "kernel/clock.h"
#include "serial/serial.h"

namespace satviewtest {

namespace {

std::mutex g_linesLock;
std::vector<Line> g_lines;

void KeepLine(std::string_view line) {
  std::lock_guard<std::mutex> g(g_linesLock);
  g_lines.push_back({GetTickCount(), std::string(line)});
}

DWORD WINAPI UiThread(LPVOID) {
  return DWORD(SatviewWinMain(reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x10000)), nullptr, nullptr, SW_SHOW));
}

}  // namespace

void SatviewFixture::SetUp() {
  DeviceTest::SetUp();
  platform::serial::RegisterPorts();
  {
    std::lock_guard<std::mutex> g(g_linesLock);
    g_lines.clear();
  }
  platform::SetDebugHook(KeepLine);
  ResetGpsData();
  g_HwType = 0;
  g_ReceiverType = 0;
  // The log is one per process: a run before this one leaves nothing in it.
  WriteHostFile("SDMMC DISK/.drain", "");
  // Saving empties what an earlier run left in the log, and the directory this writes to is then
  // removed.
  g_NmeaLog.Save();
  hutest::RunCommand("rm -rf '" + HostPath("SDMMC DISK") + "'");
}

void SatviewFixture::TearDown() {
  End();
  platform::SetDebugHook(nullptr);
  DeviceTest::TearDown();
}

void SatviewFixture::Start() {
  m_ui = CreateThread(nullptr, 0, UiThread, nullptr, 0, nullptr);
  ASSERT_NE(m_ui, nullptr);
  ASSERT_TRUE(Wait([] { return g_hSatviewWnd && IsWindow(g_hSatviewWnd) && g_hControls[CTL_LOG_LIST]; }));
  Quiet();
}

void SatviewFixture::End() {
  // Lets a test call End itself; the call from TearDown then finds no thread and does nothing.
  if (!m_ui) return;
  if (HWND w = g_hSatviewWnd) PostMessageW(w, WM_COMMAND, IDM_EXIT, 0);
  // At most 600 steps of 1000 ms, ten virtual minutes, so a hanging Satview fails the test instead
  // of blocking it.
  for (int i = 0; i < 600 && WaitForSingleObject(m_ui, 0) != WAIT_OBJECT_0; ++i) platform::clock::Advance(1000);
  EXPECT_EQ(WaitForSingleObject(m_ui, 0), DWORD(WAIT_OBJECT_0)) << "Satview did not end";
  CloseHandle(m_ui);
  m_ui = nullptr;
}

void SatviewFixture::Quiet() { platform::clock::Advance(0); }

bool SatviewFixture::Wait(const std::function<bool()>& done, int seconds) {
  return gpstest::Eventually(done, seconds, [] { platform::clock::Advance(0); });
}

std::vector<Line> SatviewFixture::Lines() {
  std::lock_guard<std::mutex> g(g_linesLock);
  return g_lines;
}

int SatviewFixture::Count(const std::string& part) {
  int n = 0;
  for (const Line& l : Lines()) n += l.text.find(part) != std::string::npos;
  return n;
}

std::u16string SatviewFixture::Text(SatviewControl control) {
  WCHAR text[256] = {};
  GetWindowTextW(g_hControls[control], text, 256);
  return text;
}

void SatviewFixture::Key(UINT vk) {
  platform::user::InjectKey(vk, true);
  platform::user::InjectKey(vk, false);
  Quiet();
}

void SatviewFixture::Touch(int x, int y) {
  platform::user::InjectTouch(platform::user::TouchKind::Down, x, y);
  // Down is handled before Up is injected.
  Quiet();
  platform::user::InjectTouch(platform::user::TouchKind::Up, x, y);
  Quiet();
}

COLORREF SatviewFixture::Pixel(SatviewControl control, int x, int y) {
  HDC dc = GetDC(g_hControls[control]);
  COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(g_hControls[control], dc);
  return c;
}

}  // namespace satviewtest
