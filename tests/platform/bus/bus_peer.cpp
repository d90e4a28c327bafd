// A second program for the bus tests, started through the program table:
//   bus_peer window TITLE    a window that answers the tests' messages
//   bus_peer mutex NAME      owns a named mutex, then shows a window "mutex owner"
//   bus_peer event NAME SEM  sets the event NAME and releases the semaphore SEM, both made by the test;
//                            ready "event-ok" when both were found and a mutex of NAME was refused
//   bus_peer take NAME       takes a unit of the semaphore NAME (made by the test): "take-ok"
//   bus_peer pulse NAME      pulses the event NAME (made by the test) every few milliseconds
//   bus_peer register A B    registers two names, then shows a window titled with their numbers
// Each role writes "ready.<what>" into the device root once it is set up.
#include <cstdio>
#include <cstring>
#include <string>

#include "bus/bus.h"
#include "kernel/clock.h"
#include "kernel/devroot.h"
#include "kernel/errors.h"
#include "kernel/object.h"
#include "kernel/process.h"
#include "kernel/sync.h"
#include "kernel/threads.h"
#include "user/messages.h"
#include "user/windows.h"

namespace {

constexpr UINT kEcho = WM_APP + 1;        // peer -> main: wParam as received, lParam the text's sum
// A WM_COPYDATA with this dwData is summed with each unit weighed by its place, so a byte out of order shows.
constexpr ULONG_PTR kWeighedSum = 0x5753;
constexpr UINT kSendBack = WM_APP + 2;    // main -> peer (sent): the peer sends kNested to main, returns its answer + 1
constexpr UINT kNested = WM_APP + 3;      // peer -> main (sent)
constexpr UINT kStartSends = WM_APP + 4;  // main -> peer (posted): the peer sends kNested wParam times
constexpr UINT kSendsDone = WM_APP + 7;   // peer -> main (posted): wParam sends completed
constexpr UINT kBroadcastSeen = WM_APP + 6;  // peer -> main (posted): wParam the peer's pid
constexpr UINT kWhoSent = WM_APP + 8;     // main -> peer (sent): returns GetMessageSenderProcessId
constexpr UINT kHang = WM_APP + 9;        // main -> peer (sent): never answered; "ready.hang" once in it
constexpr UINT kPostsThenAnswer = WM_APP + 10;  // main -> peer (sent): posts kCounted 0..wParam-1 to main, returns wParam
constexpr UINT kCounted = WM_APP + 11;    // peer -> main (posted): wParam its place
constexpr UINT kAnswerThenEnd = WM_APP + 12;  // main -> peer (sent): returns 7, and the process ends right after
constexpr UINT kEndNow = WM_APP + 13;         // peer -> itself (posted): ends the process at once

UINT g_broadcast = 0;

HWND Main() { return FindWindowW(nullptr, u"bus test main"); }

void Ready(const std::string& what) {
  std::string path = platform::DeviceRoot() + "/device/ready." + what;
  if (FILE* f = std::fopen(path.c_str(), "w")) std::fclose(f);
}

LRESULT CALLBACK PeerProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == g_broadcast && g_broadcast) {
    PostMessageW(Main(), kBroadcastSeen, GetCurrentProcessId(), 0);
    return 0;
  }
  switch (msg) {
    case WM_COPYDATA: {
      auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
      LPARAM sum = 0;
      const auto* text = static_cast<const char16_t*>(cds->lpData);
      bool weighed = cds->dwData == kWeighedSum;
      for (DWORD i = 0; i < cds->cbData / 2; ++i) sum += text[i] * (weighed ? LPARAM(i) + 1 : 1);
      PostMessageW(Main(), kEcho, wp, sum);
      return static_cast<LRESULT>(cds->cbData) * 1000 + static_cast<LRESULT>(cds->dwData);
    }
    case kSendBack: return SendMessageW(Main(), kNested, wp, 0) + 1;
    case kStartSends: {
      WPARAM done = 0;
      for (WPARAM i = 0; i < wp; ++i)
        if (SendMessageW(Main(), kNested, i, 0) == static_cast<LRESULT>(i) * 2) ++done;
      PostMessageW(Main(), kSendsDone, done, 0);
      return 0;
    }
    case kWhoSent: return GetMessageSenderProcessId();
    case kPostsThenAnswer:
      for (WPARAM i = 0; i < wp; ++i) PostMessageW(Main(), kCounted, i, 0);
      return static_cast<LRESULT>(wp);
    case kAnswerThenEnd:
      PostMessageW(h, kEndNow, 0, 0);  // handled right after the answer has left
      return 7;
    case kEndNow: _exit(0);
    case kHang:
      Ready("hang");
      for (;;) Sleep(1000);
    case WM_DESTROY: PostQuitMessage(0); return 0;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

HWND MakeWindow(const std::u16string& title) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = PeerProc;
  wc.lpszClassName = u"BusPeer";
  RegisterClassW(&wc);
  return CreateWindowExW(0, u"BusPeer", title.c_str(), WS_VISIBLE, 10, 20, 200, 100, nullptr, nullptr, nullptr,
                         nullptr);
}

int Loop() {
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
  return static_cast<int>(m.wParam);
}

}  // namespace

int main(int argc, char** argv) {
  platform::InitProcess(argc, argv, "bus_peer");
  if (argc < 3 || !platform::bus::Joined()) return 2;
  std::string role = argv[1];
  g_broadcast = RegisterWindowMessageW(u"BusTestBroadcast");
  if (role == "window") {
    // Requests of another area: the body reversed, then the sender's pid.
    platform::bus::SetRequestHandler(0x100, [](DWORD from, std::span<const uint8_t> body) {
      std::vector<uint8_t> out(body.rbegin(), body.rend());
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(from >> (8 * i)));
      return out;
    });
    // A meeting: the body names two events ("mine|other"); sets its own, then
    // answers 1 once the other is set too, 0 when it is not within 10 s.
    platform::bus::SetRequestHandler(0x101, [](DWORD, std::span<const uint8_t> body) {
      std::string names(body.begin(), body.end());
      size_t bar = names.find('|');
      if (bar == std::string::npos) return std::vector<uint8_t>{0};
      HANDLE mine = CreateEventW(nullptr, TRUE, FALSE, platform::FromUtf8(names.substr(0, bar)).c_str());
      HANDLE other = CreateEventW(nullptr, TRUE, FALSE, platform::FromUtf8(names.substr(bar + 1)).c_str());
      SetEvent(mine);
      bool met = WaitForSingleObject(other, 10000) == WAIT_OBJECT_0;
      CloseHandle(mine);
      CloseHandle(other);
      return std::vector<uint8_t>{static_cast<uint8_t>(met)};
    });
    if (!MakeWindow(platform::FromUtf8(argv[2]))) return 3;
    Ready(argv[2]);
    return Loop();
  }
  if (role == "mutex") {
    HANDLE m = CreateMutexW(nullptr, TRUE, platform::FromUtf8(argv[2]).c_str());
    if (!m || GetLastError() == ERROR_ALREADY_EXISTS) return 4;
    Ready("mutex");
    for (;;) Sleep(1000);  // until killed, still owning it
  }
  if (role == "event" && argc >= 4) {
    HANDLE e = CreateEventW(nullptr, TRUE, FALSE, platform::FromUtf8(argv[2]).c_str());
    bool ok = e && GetLastError() == ERROR_ALREADY_EXISTS;
    ok = ok && !CreateMutexW(nullptr, FALSE, platform::FromUtf8(argv[2]).c_str());
    HANDLE s = CreateSemaphoreW(nullptr, 0, 5, platform::FromUtf8(argv[3]).c_str());
    ok = ok && s && GetLastError() == ERROR_ALREADY_EXISTS;
    Ready(ok ? "event-ok" : "event-bad");
    if (s) ReleaseSemaphore(s, 1, nullptr);
    if (e) SetEvent(e);
    for (;;) Sleep(1000);
  }
  if (role == "take") {
    // Takes a unit of the test's semaphore.
    HANDLE s = CreateSemaphoreW(nullptr, 0, 1, platform::FromUtf8(argv[2]).c_str());
    bool ok = s && GetLastError() == ERROR_ALREADY_EXISTS && WaitForSingleObject(s, 2000) == WAIT_OBJECT_0;
    Ready(ok ? "take-ok" : "take-bad");
    for (;;) Sleep(1000);
  }
  if (role == "pulse") {
    // Pulses the test's event until it is killed.
    HANDLE e = CreateEventW(nullptr, FALSE, FALSE, platform::FromUtf8(argv[2]).c_str());
    if (!e || GetLastError() != ERROR_ALREADY_EXISTS) return 4;
    Ready("pulse");
    for (;;) {
      PulseEvent(e);
      Sleep(5);
    }
  }
  if (role == "register" && argc >= 4) {
    UINT a = RegisterWindowMessageW(platform::FromUtf8(argv[2]).c_str());
    UINT b = RegisterWindowMessageW(platform::FromUtf8(argv[3]).c_str());
    char title[64];
    std::snprintf(title, sizeof title, "registered %04X %04X", a, b);
    if (!MakeWindow(platform::FromUtf8(title))) return 3;
    Ready("register");
    return Loop();
  }
  return 2;
}
