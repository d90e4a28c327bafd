// A stand-in for the companion programs that the shell starts. Mapped in the
// root's program table as Satlink or AlertPane, it opens the top-level window
// of that program ("Satlink" or "ALERTPANE") and notes in the device root
// what reached it: "<name>.args" its arguments, "<name>.copydata" each
// WM_COPYDATA (wParam, dwData, cbData, then the bytes), "<name>.closed" on WM_CLOSE.
#define PLATFORM_HOST_STDIO  // notes are written with host paths
#include <unistd.h>

#include <cstdio>
#include <string>

#include "kernel/devroot.h"
#include "windows.h"

namespace {

std::string g_name;
std::string g_notes;

void Note(const std::string& what, const std::string& bytes) {
  std::string path = g_notes + "/" + g_name + "." + what;
  std::string tmp = path + ".tmp";
  if (FILE* f = std::fopen(tmp.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    std::rename(tmp.c_str(), path.c_str());
  }
}

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COPYDATA) {
    const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    std::string record = std::to_string(wParam) + " " + std::to_string(copy->dwData) + " " +
                         std::to_string(copy->cbData) + "\n";
    record.append(static_cast<const char*>(copy->lpData), copy->cbData);
    Note("copydata", record);
    return 1;
  }
  if (msg == WM_CLOSE) {
    Note("closed", "");
    DestroyWindow(hwnd);
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
  platform::InitProcess(argc, argv, "companion-standin");
  alarm(60);  // never outlives a test that failed to close it
  WCHAR self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::string program = platform::ToUtf8(self);
  bool satlink = program.find("Satlink") != std::string::npos;
  g_name = satlink ? "satlink" : "alertpane";
  g_notes = platform::DeviceRoot() + "/device";
  std::string args;
  for (int i = 1; i < argc; ++i) args += std::string("[") + argv[i] + "]";
  Note("args", args);

  WNDCLASSW wc{};
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = u"CompanionStandIn";
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(0, u"CompanionStandIn", satlink ? u"Satlink" : u"ALERTPANE", WS_POPUP | WS_VISIBLE,
                                0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  if (!window) return 2;
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  return 0;
}
