// A program that links the camera preview, for the tests between programs.
//   camera_program TITLE
// Start-up takes the camera mutex (waiting while another program holds it);
// then the window TITLE opens. Messages to it: WM_APP starts the preview,
// WM_APP + 1 stops it, WM_APP + 2 ends the program without giving the mutex
// back, WM_CLOSE ends it normally (the mutex is released at exit).
#include <unistd.h>

#include <cstdlib>

#include "kernel/debug.h"
#include "kernel/devroot.h"
#include "kernel/process.h"
#include "mfc/app.h"
#include "playback/camera.h"
#include "windows.h"

namespace {

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_APP: return g_AviPlayCtl.Start();
    case WM_APP + 1: return g_AviPlayCtl.Stop();
    case WM_APP + 2: _exit(3);
    case WM_CLOSE:
      DestroyWindow(hwnd);
      PostQuitMessage(0);
      return 0;
    default: return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

int main(int argc, char** argv) {
  platform::InitProcess(argc, argv, "camera-program");
  alarm(60);  // never outlives a test that failed to end it
  platform::EnableDebugLogFile(true);
  platform::mfc::RunStartupWork();
  std::u16string title = argc > 1 ? platform::FromUtf8(argv[1]) : u"CAMERA";
  WNDCLASSW wc{};
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = u"CameraProgram";
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(0, u"CameraProgram", title.c_str(), WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr,
                                nullptr, nullptr);
  if (!window) return 2;
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  g_AviPlayCtl.Stop();
  return 0;
}
