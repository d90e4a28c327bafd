// The program: single instance, the hidden main window and its two sink
// windows, the registered messages and the tagged debug print.
#include <cstdarg>

#include "satlink/satlink.h"

UINT g_uSatlinkMsg;
UINT g_uDataReadMsg;
UINT g_uUbloxParsingMsg;
SINK_WINDOW g_UbloxSink;
SINK_WINDOW g_GpsDataSink;
HINSTANCE g_hSatlinkInstance;
HWND g_hSatlinkWnd;

namespace {

constexpr LPCWSTR kSatlinkName = u"Satlink";
constexpr int kIconResource = 101;

void CreateSink(HWND parent, LPCWSTR title, WNDPROC proc, SINK_WINDOW* sink) {
  HWND h = CreateWindowExW(0, u"static", title, WS_CHILD | WS_VISIBLE | WS_CAPTION, 0, 0, 0, 0, parent, nullptr,
                           g_hSatlinkInstance, nullptr);
  if (!h) {
    SatlinkDbgPrint(31, u"Handle is NULL..!!!!!!!!!! \r\n");
    return;
  }
  sink->hWnd = h;
  sink->pfnPrevProc = reinterpret_cast<WNDPROC>(SetWindowLongW(h, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(proc)));
  WCHAR text[64] = {};
  GetWindowTextW(h, text, 64);
  NKDbgPrintfW(u"WindowText(%s) \r\n", text);
}

}  // namespace

void RegisterSatlinkMessages() {
  g_uSatlinkMsg = RegisterWindowMessageW(u"Satlink");
  g_uDataReadMsg = RegisterWindowMessageW(u"DATA_READ");
  g_uUbloxParsingMsg = RegisterWindowMessageW(u"UBLOXPARSINGMSG");
}

void SatlinkDbgPrint(int colour, LPCWSTR format, ...) {
  WCHAR text[512] = {};
  va_list args;
  va_start(args, format);
  _vsnwprintf(text, 512, format, args);
  va_end(args);
  text[511] = 0;
  NKDbgPrintfW(u"\033[%dm [Satlink] %s \033[0m\r\n", colour, text);
}

int SatlinkWinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR, int) {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, kSatlinkName);
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return 0;  // only one Satlink runs
  }
  if (!SatlinkInitInstance(hInstance)) {
    if (mutex) CloseHandle(mutex);
    return 0;
  }
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  if (mutex) CloseHandle(mutex);
  return int(msg.wParam);
}

BOOL SatlinkInitInstance(HINSTANCE hInstance) {
  // The platform process call the shell's start-up makes too (current process, 2).
  using ProcessCall = BOOL (*)(HANDLE, DWORD);
  if (HMODULE core = LoadLibraryW(u"coredll.dll")) {
    if (auto call = reinterpret_cast<ProcessCall>(GetProcAddressW(core, MAKEINTRESOURCEW(2527))))
      call(GetCurrentProcess(), 2);
  }
  g_hSatlinkInstance = hInstance;
  RegisterSatlinkMessages();

  WNDCLASSW wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = SatlinkWndProc;
  wc.hInstance = hInstance;
  wc.hIcon = LoadIconW(hInstance, MAKEINTRESOURCEW(kIconResource));
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = kSatlinkName;
  // A class left by an earlier run inside one host process (tests) serves again.
  if (!RegisterClassW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return FALSE;

  HWND hWnd = CreateWindowExW(0, kSatlinkName, kSatlinkName, WS_VISIBLE, 0, 0, 0, 0, nullptr, nullptr, hInstance,
                              nullptr);
  if (!hWnd) return FALSE;
  g_hSatlinkWnd = hWnd;
  ShowWindow(hWnd, SW_HIDE);
  UpdateWindow(hWnd);
  return TRUE;
}

LRESULT CALLBACK SatlinkWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      SetWindowTextW(hWnd, kSatlinkName);
      CreateSink(hWnd, u"UBLOXMSG", UbloxWndProc, &g_UbloxSink);
      CreateSink(hWnd, u"READGPSDATAMSG", GpsDataWndProc, &g_GpsDataSink);
      // The device refuses the thread-priority request made here with the
      // sink's window handle; the UI thread keeps its priority.
      g_GpsPort.Open(GetComPortName(1), GetBaudRate(1), GetDataBits(3), ONESTOPBIT, NOPARITY);
      NKDbgPrintfW(u"GPSThread START !! \r\n");
      return 0;
    case WM_COMMAND:
      return 0;
    case WM_CLOSE:
      // The program ends: the port first (its thread ends), then the sinks and
      // the window, whose WM_DESTROY quits, giving up the mutex.
      g_GpsPort.Close();
      if (g_UbloxSink.hWnd) SendMessageW(g_UbloxSink.hWnd, WM_CLOSE, 0, 0);
      if (g_GpsDataSink.hWnd) SendMessageW(g_GpsDataSink.hWnd, WM_CLOSE, 0, 0);
      DestroyWindow(hWnd);
      return 0;
    case WM_DESTROY:
      g_GpsPort.Close();
      if (hWnd == g_hSatlinkWnd) g_hSatlinkWnd = nullptr;
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(hWnd, message, wParam, lParam);
  }
}
