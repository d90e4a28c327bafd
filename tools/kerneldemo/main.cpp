// A small tour of the platform's kernel services on the device root.
#include <cstdio>
#include <string>

#include "kernel/clock.h"
#include "kernel/debug.h"
#include "kernel/devroot.h"
#include "kernel/text.h"

// Removes --root from the arguments first, so whatever is left over is a usage error (status 2).
// An unusable device root ends the run with 1 before the path, tick and sleep calls below.
int main(int argc, char** argv) {
  platform::TakeRootArgument(argc, argv);
  if (argc > 1) {
    std::fprintf(stderr, "usage: kerneldemo [--root DIR]\n");
    return 2;
  }
  if (std::string why = platform::DeviceRootProblem(); !why.empty()) {
    std::fprintf(stderr, "kerneldemo: the device root cannot be used: %s\n", why.c_str());
    return 1;
  }
  platform::SetProgramName("kerneldemo");
  NKDbgPrintfW(u"device root: %S\n", platform::DeviceRoot().c_str());
  auto r = platform::ResolveDevicePath(u"\\residentflash\\System\\INFO.txt");
  NKDbgPrintfW(u"\\residentflash\\System\\INFO.txt -> %S (%s)\n", r.hostPath.c_str(),
               r.exists ? u"exists" : u"absent");
  DWORD t0 = GetTickCount();
  Sleep(100);
  // Unsigned subtraction keeps the span right even if the tick count wraps to zero during the
  // sleep.
  NKDbgPrintfW(u"slept %u ms\n", GetTickCount() - t0);
  return 0;
}
