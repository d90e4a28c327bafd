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
//   voyra.exe      "VOYRA"; WM_APP + 2 (number, value) posts the number with the
//                  value as wParam to the shell's frame "TrkProcMgr"; WM_APP + 3
//                  opens a second window "DP_VOYRA_SELECTOR"
//   Navo.exe, KPLNaviApp_KR.exe  "Navo"; WM_APP + 1 (code, lParam) broadcasts
//                  "SOLVANGTREKON_MSG_BROADCAST"; every WM_COPYDATA is added to
//                  "navo.commands" as "dwData cbData" and the bytes in hex; it
//                  paints itself green ("navo.painted" counts the paints). While
//                  "navo.keeps-one" exists it keeps one instance: started again
//                  while its window exists, it asks that one to broadcast 1011 and ends
//   OtherNavo.exe  "othernavo": the same with the title "Navo", painted blue
//   OtherVoyra.exe "othervoyra": a window titled "VOYRA" that only notes what reaches it
// The recorder and the navigation program answer each request with the line
// "<name>.sent" holding how many they made, so a test can wait for it.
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

std::string g_commands;
int g_sent = 0;

void NoteSent() { Note("sent", std::to_string(++g_sent)); }

bool IsNavo() { return g_name == "navo" || g_name == "othernavo"; }
// What the navigation stand-ins paint.
constexpr COLORREF kNavoPicture = RGB(40, 160, 40);
constexpr COLORREF kOtherNavoPicture = RGB(40, 40, 160);

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COPYDATA) {
    const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (IsNavo()) {
      static const char* kHex = "0123456789abcdef";
      g_commands += std::to_string(copy->dwData) + " " + std::to_string(copy->cbData);
      if (copy->cbData) g_commands += " ";
      for (DWORD i = 0; i < copy->cbData && copy->lpData; ++i) {
        unsigned char b = static_cast<const unsigned char*>(copy->lpData)[i];
        g_commands += kHex[b >> 4];
        g_commands += kHex[b & 15];
      }
      g_commands += "\n";
      Note("commands", g_commands);
    }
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
  if (msg == WM_PAINT && IsNavo()) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT all{};
    GetClientRect(hwnd, &all);
    HBRUSH brush = CreateSolidBrush(g_name == "navo" ? kNavoPicture : kOtherNavoPicture);
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    EndPaint(hwnd, &ps);
    static int painted = 0;
    Note("painted", std::to_string(++painted));
    return 0;
  }
  if (msg == WM_APP + 1 && IsNavo()) {
    SendNotifyMessageW(HWND_BROADCAST, RegisterWindowMessageW(u"SOLVANGTREKON_MSG_BROADCAST"), wParam, lParam);
    NoteSent();
    return 1;
  }
  if (msg == WM_APP + 2 && g_name == "voyra") {
    PostMessageW(FindWindowW(nullptr, u"TrkProcMgr"), UINT(wParam), WPARAM(lParam), 0);
    NoteSent();
    return 1;
  }
  if (msg == WM_APP + 3 && g_name == "voyra") {
    CreateWindowExW(0, u"CompanionStandIn", u"DP_VOYRA_SELECTOR", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr,
                    nullptr, nullptr, nullptr);
    NoteSent();
    return 1;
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
      {"OtherVoyra", "othervoyra", u"VOYRA"}, {"voyra", "voyra", u"VOYRA"},
      {"OtherNavo", "othernavo", u"Navo"},
      {"Navo", "navo", u"Navo"},            {"KPLNaviApp", "navo", u"Navo"},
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
  if (g_name == "navo" && access((g_notes + "/navo.keeps-one").c_str(), F_OK) == 0) {
    if (HWND first = FindWindowW(u"CompanionStandIn", u"Navo")) {
      PostMessageW(first, WM_APP + 1, 1011, 0);
      Note("second", "");
      return 0;
    }
  }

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
