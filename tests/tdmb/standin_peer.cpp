// A stand-in for the outside programs that T-DMB hands data to. Mapped in the
// root's program table as Feedsift ("...Feedsift.exe") it opens the window
// "FEEDSIFT"; as "...Poster.exe" the window "POSTER", and posts the tuner
// side's three restart messages to "TrkProcMgr" ("<name>.posted"); as
// anything else the navigation window "Navo". It appends what
// reaches it to notes in the device root: "<name>.copydata" each WM_COPYDATA
// ("wParam dwData cbData\n", then the bytes), "<name>.antlv" each
// "WM_DMBANTLV" ("wParam lParam\n"), "<name>.plain" each message 1127 or 1128
// ("message wParam lParam\n"); "<name>.ready" once its window is open.
#define PLATFORM_HOST_STDIO  // notes are written with host paths
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "kernel/devroot.h"
#include "windows.h"

namespace {

std::string g_notes;
UINT g_antlv = 0;

void Append(const std::string& what, const std::string& bytes) {
  int fd = ::open((g_notes + "." + what).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  ssize_t n = ::write(fd, bytes.data(), bytes.size());  // one write: a note is never split
  (void)n;
  ::close(fd);
}

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COPYDATA) {
    const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    std::string note = std::to_string(wParam) + " " + std::to_string(copy->dwData) + " " +
                       std::to_string(copy->cbData) + "\n";
    note.append(static_cast<const char*>(copy->lpData), copy->cbData);
    Append("copydata", note);
    return 1;
  }
  if (msg == 1127 || msg == 1128) {  // the TPEG state, before its copy-data command
    Append("plain", std::to_string(msg) + " " + std::to_string(wParam) + " " + std::to_string(lParam) + "\n");
    return 0;
  }
  if (g_antlv && msg == g_antlv) {
    Append("antlv", std::to_string(wParam) + " " + std::to_string(lParam) + "\n");
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
  platform::InitProcess(argc, argv, "tdmb-peer-standin");
  alarm(120);  // never outlives a test that failed to end it
  std::string program = platform::ToUtf8(platform::OwnProgramPath());
  bool feedsift = program.find("Feedsift") != std::string::npos;
  bool poster = program.find("Poster") != std::string::npos;
  g_notes = platform::DeviceRoot() + "/device/" + (feedsift ? "feedsift" : poster ? "poster" : "navo");
  g_antlv = RegisterWindowMessageW(u"WM_DMBANTLV");

  WNDCLASSW wc{};
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = u"TdmbPeerStandIn";
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(0, u"TdmbPeerStandIn", feedsift ? u"FEEDSIFT" : poster ? u"POSTER" : u"Navo",
                                WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  if (!window) return 2;
  if (poster) {  // another program speaking to the main frame
    HWND frame = FindWindowW(nullptr, u"TrkProcMgr");
    for (const char16_t* name : {u"QVX_TDMB_RESET_CHANNEL_MSG", u"QVX_TDMB_AUDIOCHANGE_MSG", u"QVX_TDMB_RECONFIG_MSG"})
      PostMessageW(frame, RegisterWindowMessageW(name), 0, 0);
    Append("posted", frame ? "1\n" : "0\n");
  }
  Append("ready", std::to_string(::getpid()) + "\n");
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  return 0;
}
