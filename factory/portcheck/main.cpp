// Portcheck's entry: the process joins its device root, then PortcheckWinMain runs.
#include <string>

#include "kernel/devroot.h"
#include "portcheck.h"

int main(int argc, char** argv) {
  platform::InitProcess(argc, argv, "portcheck");
  AddPortcheckResources();
  std::u16string cmd;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) cmd += u' ';
    cmd += platform::FromUtf8(argv[i]);
  }
  int code = PortcheckWinMain(reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x10000)), nullptr, cmd.data(),
                              SW_SHOW);
  // The port threads may still run (a close by Alt+F4 leaves the ports open):
  // the process ends at once and the platform releases them, as on the device.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
  return code;
}
