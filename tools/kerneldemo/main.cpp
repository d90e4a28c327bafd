// A small tour of the platform's kernel services on the device root.
#include <cstdio>

#include "kernel/clock.h"
#include "kernel/debug.h"
#include "kernel/devroot.h"
#include "kernel/text.h"

int main(int argc, char** argv) {
  platform::TakeRootArgument(argc, argv);
  platform::SetProgramName("kerneldemo");
  NKDbgPrintfW(u"device root: %S\n", platform::DeviceRoot().c_str());
  auto r = platform::ResolveDevicePath(u"\\residentflash\\System\\INFO.txt");
  NKDbgPrintfW(u"\\residentflash\\System\\INFO.txt -> %S (%s)\n", r.hostPath.c_str(),
               r.exists ? u"exists" : u"absent");
  DWORD t0 = GetTickCount();
  Sleep(100);
  NKDbgPrintfW(u"slept %u ms\n", GetTickCount() - t0);
  return 0;
}
