// Satview's entry: the process joins its device root, then SatviewWinMain runs.
#include "kernel/process.h"
#include "satview/satview.h"

int main(int argc, char** argv) {
  platform::InitProcess(argc, argv, "satview");
  return SatviewWinMain(reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x10000)), nullptr, nullptr, SW_SHOW);
}
