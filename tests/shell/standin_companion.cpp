// A stand-in for the programs around the shell. Mapped in the root's program
// table under a program's path, it opens that program's top-level window and
// notes in the device root what reached it: "<name>.args" its arguments,
// "<name>.numbers" the numbers it got for "Satlink", "WM_CAMIN_EVENT" and
// "QVX_TDMB_MSG", "<name>.copydata" each WM_COPYDATA (wParam, dwData, cbData,
// then the bytes), "<name>.messages" each private message 1024..9999
// ("number wParam lParam" lines), "<name>.closed" on WM_CLOSE.
//   Satlink.exe    "Satlink"; WM_APP (speed, fix) is broadcast as "Satlink"
//   AlertPane.exe  "ALERTPANE"
//   Trackmark.exe  "TRACKMARK", holding the mutex "QVCAMERAMANAGER" for its life
//   voyra.exe      "VOYRA"
//   Navo.exe, KPLNaviApp_KR.exe  "Navo"
#define PLATFORM_HOST_STDIO  // notes are written with host paths
#include <unistd.h>

#include <cstdio>
#include <string>

#include "kernel/devroot.h"
#include "windows.h"

namespace {

std::string g_name;
std::string g_notes;
std::string g_messages;
UINT g_satlink = 0;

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
  if (msg == WM_APP && g_name == "satlink") {
    SendNotifyMessageW(HWND_BROADCAST, g_satlink, wParam, lParam);
    return 1;
  }
  if (msg >= 1024 && msg < 10000) {
    g_messages += std::to_string(msg) + " " + std::to_string(wParam) + " " + std::to_string(lParam) + "\n";
    Note("messages", g_messages);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
  platform::InitProcess(argc, argv, "companion-standin");
  alarm(60);  // never outlives a test that failed to close it
  // Nothing to say: the test runner's output pipe is not held open by a stand-in.
  std::freopen("/dev/null", "w", stdout);
  std::freopen("/dev/null", "w", stderr);
  WCHAR self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::string program = platform::ToUtf8(self);
  const struct {
    const char* path;
    const char* name;
    const WCHAR* title;
  } kinds[] = {
      {"Satlink", "satlink", u"Satlink"},   {"Trackmark", "trackmark", u"TRACKMARK"},
      {"voyra", "voyra", u"VOYRA"},         {"Navo", "navo", u"Navo"},      {"KPLNaviApp", "navo", u"Navo"},
      {"AlertPane", "alertpane", u"ALERTPANE"},
  };
  const WCHAR* title = u"ALERTPANE";
  g_name = "alertpane";
  for (const auto& k : kinds) {
    if (program.find(k.path) != std::string::npos) {
      g_name = k.name;
      title = k.title;
      break;
    }
  }
  g_notes = platform::DeviceRoot() + "/device";
  std::string args;
  for (int i = 1; i < argc; ++i) args += std::string("[") + argv[i] + "]";
  Note("args", args);
  g_satlink = RegisterWindowMessageW(u"Satlink");
  Note("numbers", std::to_string(g_satlink) + " " + std::to_string(RegisterWindowMessageW(u"WM_CAMIN_EVENT")) + " " +
                      std::to_string(RegisterWindowMessageW(u"QVX_TDMB_MSG")));
  if (g_name == "trackmark") CreateMutexW(nullptr, TRUE, u"QVCAMERAMANAGER");

  WNDCLASSW wc{};
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = u"CompanionStandIn";
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(0, u"CompanionStandIn", title, WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                                nullptr, nullptr, nullptr);
  if (!window) return 2;
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  return 0;
}
