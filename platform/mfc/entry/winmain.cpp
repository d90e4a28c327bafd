// The entry of a class-library program: the static module objects (the
// application object among them) are already built, in link order, when
// main runs; it starts the process on its device root, runs the start-up
// work they registered and runs WinMain.
#include <string>

#include "afxwin.h"
#include "kernel/clock.h"
#include "kernel/devroot.h"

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
