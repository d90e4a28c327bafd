// The floor of the boot benchmark: a class-library program of the platform
// whose one 800x480 top-level window paints itself a single colour, started,
// shown and drawn the way Omnideck is (the class library's entry, a frame).
#include "afxwin.h"
#include "gdi/gdi.h"
#include "user/windows.h"

namespace {

constexpr COLORREF kColour = RGB(40, 90, 160);

LRESULT CALLBACK PaintProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT client{};
    GetClientRect(hwnd, &client);
    HBRUSH brush = CreateSolidBrush(kColour);
    FillRect(dc, &client, brush);
    DeleteObject(brush);
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

class OneWindowApp : public CWinApp {
 public:
  BOOL InitInstance() override {
    WNDCLASSW wc{};
    wc.lpfnWndProc = PaintProc;
    wc.lpszClassName = u"OneWindow";
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowExW(0, u"OneWindow", u"OneWindow", WS_VISIBLE | WS_POPUP, 0, 0, 800, 480, nullptr,
                                nullptr, AfxGetInstanceHandle(), nullptr);
    if (!hwnd) return FALSE;
    UpdateWindow(hwnd);
    return TRUE;
  }
};

OneWindowApp s_app;

}  // namespace
