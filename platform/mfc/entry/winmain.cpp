// The entry of a class-library program: the static module objects (the
// application object among them) are already built, in link order, when
// main runs; it starts the process on its device root, runs the start-up
// work they registered and runs WinMain.
#include <string>

#include "afxwin.h"
#include "kernel/clock.h"
#include "kernel/devroot.h"
#include "kernel/memory.h"

// The program's zero-initialised statics (the bounds the linker defines).
extern "C" char __bss_start[], _end[];

// Before the module objects are built: a shell builds its screens as static
// objects of tens of kilobytes each, and making their pages present in one
// call is far cheaper than a fault per page.
__attribute__((constructor(101))) static void MakeStaticObjectsPresent() {
  platform::PrefaultForWrite(__bss_start, size_t(_end - __bss_start));
}

int main(int argc, char** argv) {
  std::string name = argv[0] ? argv[0] : "program";
  if (auto slash = name.rfind('/'); slash != std::string::npos) name = name.substr(slash + 1);
  platform::InitProcess(argc, argv, name.c_str());
  platform::clock::MarkPhase("process on its root");
  // The module objects' work that needs the root runs now that it is joined.
  platform::mfc::RunStartupWork();
  platform::clock::MarkPhase("start-up work done");
  // The rest of the command line, as the device hands it over.
  std::u16string cmd;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) cmd += u' ';
    cmd += platform::FromUtf8(argv[i]);
  }
  return AfxWinMain(reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x10000)), nullptr, cmd.data(), SW_SHOW);
}
