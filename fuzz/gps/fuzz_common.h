// What both Satlink fuzz targets need: a device root of their own and a quiet
// debug output (Satlink prints per received byte; libFuzzer keeps its own
// output and the sanitizer reports on a copy of stderr).
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "kernel/devroot.h"

namespace satlinkfuzz {

inline void Initialize(int* argc, char*** argv) {
  static std::vector<char*> args(*argv, *argv + *argc);
  static char quiet[] = "-close_fd_mask=2";
  args.insert(args.begin() + 1, quiet);
  args.push_back(nullptr);
  *argc += 1;
  *argv = args.data();
  static std::string root;
  char folder[] = "/tmp/hu-fuzz-satlink-XXXXXX";
  if (mkdtemp(folder)) root = folder;
  platform::SetDeviceRoot(root);
  std::atexit([] { std::system(("rm -rf '" + root + "'").c_str()); });
}

}  // namespace satlinkfuzz
