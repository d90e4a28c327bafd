// Satlink's entry: the process joins its device root, then SatlinkWinMain runs.
#include <string>

#include "kernel/devroot.h"
#include "satlink/satlink.h"

int main(int argc, char** argv) {
  platform::InitProcess(argc, argv, "satlink");
  std::u16string cmd;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) cmd += u' ';
    cmd += platform::FromUtf8(argv[i]);
  }
  return SatlinkWinMain(reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x10000)), nullptr, cmd.data(), SW_HIDE);
}
