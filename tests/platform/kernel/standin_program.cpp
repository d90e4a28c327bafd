// A small program of the suite's kind, started by the process tests:
//   exit N       writes what it was started with, then exits with N
//   terminate N  ends itself with TerminateProcess (no static destructors run)
//   wait         registers and waits until it is ended
//   objects N... opens each named event N, notes "N opened error signalled",
//                and sets the ones it opened
#define PLATFORM_HOST_STDIO  // writes its notes with host paths
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kernel/devroot.h"
#include "windows.h"

namespace {

std::string Note(const char* name) { return platform::DeviceRoot() + "/device/" + name; }

// Its path is kept in plain storage: the root's own string may be gone by then.
char g_markerPath[4096];
struct AtExitMarker {
  ~AtExitMarker() {
    if (FILE* f = std::fopen(g_markerPath, "w")) std::fclose(f);
  }
} g_marker;

}  // namespace

int main(int argc, char** argv) {
  platform::InitProcess(argc, argv, "standin");
  std::snprintf(g_markerPath, sizeof g_markerPath, "%s", Note("destructor-ran").c_str());
  std::string mode = argc > 1 ? argv[1] : "";
  int code = argc > 2 ? std::atoi(argv[2]) : 0;
  if (mode == "exit") {
    WCHAR path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    // Written beside and renamed, so a test that polls for the note never reads it half made.
    const std::string note = Note("started.txt"), part = note + ".part";
    if (FILE* f = std::fopen(part.c_str(), "w")) {
      std::fprintf(f, "%s\n", platform::ToUtf8(path).c_str());
      for (int i = 1; i < argc; ++i) std::fprintf(f, "[%s]", argv[i]);
      std::fprintf(f, "\n");
      std::fclose(f);
      std::rename(part.c_str(), note.c_str());
    }
    return code;
  }
  if (mode == "objects") {
    const std::string note = Note("objects.txt"), part = note + ".part";
    if (FILE* f = std::fopen(part.c_str(), "w")) {
      for (int i = 2; i < argc; ++i) {
        HANDLE e = OpenEventW(EVENT_ALL_ACCESS, FALSE, platform::FromUtf8(argv[i]).c_str());
        DWORD error = e ? 0 : GetLastError();
        bool signalled = e && WaitForSingleObject(e, 0) == WAIT_OBJECT_0;
        std::fprintf(f, "%s %d %u %d\n", argv[i], e ? 1 : 0, unsigned(error), signalled ? 1 : 0);
        if (e) SetEvent(e);
      }
      std::fclose(f);
      std::rename(part.c_str(), note.c_str());
    }
    return 0;
  }
  if (mode == "terminate") TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
  if (mode == "wait") {
    alarm(60);  // never outlives a test that failed to end it
    for (;;) pause();
  }
  return 99;
}
