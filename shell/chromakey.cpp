/*
 * Keeps one plain top-level window filled with a single colour, which callers size, fill, show and
 * hide. Create makes a "static" window and swaps in its own window procedure, which refills the
 * client area with CHROMAKEY_COLOR on WM_PAINT. FillColor paints another colour directly, so that
 * one lasts until the next repaint. Until Create has succeeded the other methods change nothing on
 * the screen.
 */
#include "shell/chromakey.h"

#include "gdi/gdi.h"
#include "kernel/debug.h"
#include "mfc/app.h"
#include "shell/messages.h"
#include "user/windows.h"

ChromakeyView g_ChromakeyView;

namespace {
platform::mfc::StartupRegistration s_row(kRowChromakey, "chroma-key window", nullptr);

void FillClient(HWND hwnd, HDC dc, COLORREF colour) {
  RECT client{};
  GetClientRect(hwnd, &client);
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &client, brush);
  DeleteObject(brush);
}
}  // namespace

void ChromakeyView::Create() {
  m_hwnd = CreateWindowExW(0, u"static", u"ChromakeyView", WS_VISIBLE, 0, 0, 0, 0, nullptr, nullptr,
                           AfxGetInstanceHandle(), nullptr);
  if (!m_hwnd) {
    platform::DebugPrintf("\n\nCannot create m_hwnd\n\n");
    return;
  }
  SetWindowLongPtrW(m_hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ChromakeyViewWndProc));
}

void ChromakeyView::ShowWindow(int command) {
  platform::DebugPrintf(command == SW_SHOW ? "\nChromakeyView::ShowWindow(SHOW)\n" : "\nChromakeyView::ShowWindow(HIDE)\n");
  if (!m_hwnd) return;
  ::ShowWindow(m_hwnd, command);
  if (command == SW_SHOW) SetForegroundWindow(m_hwnd);
}

// SWP_SHOWWINDOW means that placing the window also shows it; SWP_NOZORDER makes the null
// insert-after handle ignored.
void ChromakeyView::SetWindowPos(int x, int y, int width, int height) {
  if (!m_hwnd) return;
  ::SetWindowPos(m_hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_SHOWWINDOW);
}

void ChromakeyView::FillColor(COLORREF colour) {
  if (!m_hwnd) return;
  HDC dc = GetDC(m_hwnd);
  FillClient(m_hwnd, dc, colour);
  ReleaseDC(m_hwnd, dc);
}

LRESULT CALLBACK ChromakeyViewWndProc(HWND hwnd, UINT message, WPARAM, LPARAM) {
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    // BeginPaint marks the area as painted; without it Windows would keep sending WM_PAINT.
    HDC dc = BeginPaint(hwnd, &ps);
    FillClient(hwnd, dc, CHROMAKEY_COLOR);
    EndPaint(hwnd, &ps);
  }
  return 0;
}
