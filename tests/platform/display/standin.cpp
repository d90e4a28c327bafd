// A small program for the screen tests: one coloured top-level window that
// logs what reaches it (touches in client coordinates, registered messages,
// folder-watch notifications of the device's root folder) to a file.
//   display_standin --root DIR TITLE X Y W H RRGGBB LOG [--key-square] [--watch] [--video RRGGBB] [--overlay RRGGBB]
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gdi/screen.h"
#include "kernel/devroot.h"
#include "kernel/process.h"
#include "user/input.h"
#include "windows.h"

namespace {

int g_log = -1;  // a host file (the platform's fopen takes device paths)
std::mutex g_logMutex;
COLORREF g_color = 0;
bool g_keySquare = false;
UINT g_remoteKey = 0, g_camera = 0, g_sum = 0, g_tap = 0;

void Log(const char* fmt, long long a = 0, long long b = 0) {
  char line[128];
  int n = std::snprintf(line, sizeof line - 1, fmt, a, b);
  line[n++] = '\n';
  std::lock_guard<std::mutex> g(g_logMutex);
  (void)!write(g_log, line, size_t(n));
}

LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      RECT r;
      GetClientRect(h, &r);
      HBRUSH b = CreateSolidBrush(g_color);
      FillRect(dc, &r, b);
      DeleteObject(b);
      if (g_keySquare) {
        RECT k{10, 10, 60, 60};
        HBRUSH key = CreateSolidBrush(RGB(255, 0, 255));
        FillRect(dc, &k, key);
        DeleteObject(key);
      }
      EndPaint(h, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN: Log("down %lld %lld", GET_X_LPARAM(lp), GET_Y_LPARAM(lp)); return 0;
    case WM_MOUSEMOVE: Log("move %lld %lld", GET_X_LPARAM(lp), GET_Y_LPARAM(lp)); return 0;
    case WM_LBUTTONUP: Log("up %lld %lld", GET_X_LPARAM(lp), GET_Y_LPARAM(lp)); return 0;
  }
  if (msg == g_remoteKey && msg) {
    Log("remote-key 0x%llx %lld", static_cast<long long>(wp), lp);
    return 0;
  }
  if (msg == g_camera && msg) {
    Log("camera %lld %lld", static_cast<long long>(wp), lp);
    return 0;
  }
  if (msg == g_sum && msg) return static_cast<LRESULT>(wp) + lp;
  if (msg == g_tap && msg) {  // a tap injected here, at screen point (wParam, lParam)
    platform::user::InjectTouch(platform::user::TouchKind::Down, int(wp), int(lp));
    platform::user::InjectTouch(platform::user::TouchKind::Up, int(wp), int(lp));
    return 1;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

void Watch() {
  HANDLE h = FindFirstChangeNotificationW(u"\\", FALSE, FILE_NOTIFY_CHANGE_DIR_NAME);
  if (h == INVALID_HANDLE_VALUE || !h) {
    Log("watch-failed");
    return;
  }
  Log("watching");
  while (WaitForSingleObject(h, INFINITE) == WAIT_OBJECT_0) {
    Log("change");
    if (!FindNextChangeNotification(h)) return;
  }
}

}  // namespace

int main(int argc, char** argv) {
  platform::InitProcess(argc, argv, "display_standin");
  if (argc < 8) {
    std::fprintf(stderr, "usage: display_standin --root DIR TITLE X Y W H RRGGBB LOG [--key-square] [--watch] [--video RRGGBB] [--overlay RRGGBB]\n");
    return 2;
  }
  g_log = open(argv[7], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (g_log < 0) return 1;
  unsigned long rgb = std::strtoul(argv[6], nullptr, 16);
  g_color = RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
  bool watch = false;
  for (int i = 8; i < argc; ++i) {
    g_keySquare |= std::strcmp(argv[i], "--key-square") == 0;
    watch |= std::strcmp(argv[i], "--watch") == 0;
    if (std::strcmp(argv[i], "--video") == 0 && i + 1 < argc) {
      // A player's picture on the video plane: one colour.
      uint32_t pixel = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 16));
      platform::gdi::SetVideoPlanePicture(&pixel, 1, 1);
    }
    if (std::strcmp(argv[i], "--overlay") == 0 && i + 1 < argc) {
      // An overlay mixer's picture: its key colour but for the colour over
      // (0, 0)-(100, 20) and (210, 110)-(235, 160) of the screen.
      uint32_t colour = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 16));
      std::vector<uint32_t> picture(800 * 480, 0x100010u);
      for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 235; ++x)
          if ((x < 100 && y < 20) || (x >= 210 && y >= 110)) picture[size_t(y) * 800 + size_t(x)] = colour;
      platform::gdi::SetOverlayPicture(picture.data(), 800, 480, 800, 0x100010u);
    }
  }
  g_remoteKey = RegisterWindowMessageW(u"WM_REMOKEYEVENT");
  g_camera = RegisterWindowMessageW(u"WM_CAMIN_EVENT");
  g_sum = RegisterWindowMessageW(u"TEST_SUM");
  g_tap = RegisterWindowMessageW(u"TEST_TAP");

  WNDCLASSW wc{};
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = u"Standin";
  RegisterClassW(&wc);
  std::u16string title = platform::FromUtf8(argv[1]);
  HWND w = CreateWindowExW(0, u"Standin", title.c_str(), WS_POPUP | WS_VISIBLE, std::atoi(argv[2]), std::atoi(argv[3]),
                           std::atoi(argv[4]), std::atoi(argv[5]), nullptr, nullptr, nullptr, nullptr);
  if (!w) return 1;
  SetForegroundWindow(w);
  UpdateWindow(w);
  if (watch) std::thread(Watch).detach();  // says "watching" once armed
  MSG m;
  bool readySaid = false;
  for (;;) {
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) return 0;
      DispatchMessageW(&m);
    }
    if (!readySaid) {
      Log("ready");
      readySaid = true;
    }
    WaitMessage();
  }
}
