// Stand-in programs: shell scripts registered under a device program path,
// for tests of what starts another program and with which command line.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "kernel/process.h"

namespace hutest {

// A script under `devicePath` that notes its arguments as "[a][b]" in
// <root>/<note>.args (written whole, by a rename); returns that file's host path.
inline std::string MapArgsNote(const std::string& root, const char16_t* devicePath, const std::string& note) {
  std::string script = root + "/" + note + ".sh";
  std::string out = root + "/" + note + ".args";
  std::ofstream(script) << "#!/bin/sh\nprintf '[%s]' \"$@\" > '" << out << ".tmp' && mv '" << out << ".tmp' '"
                        << out << "'\n";
  chmod(script.c_str(), 0755);
  EXPECT_TRUE(platform::RegisterProgram(devicePath, script));
  return out;
}

// The note once the started program has written it; "(not started)" after
// five seconds. Real time: the program is another process.
inline std::string WaitForFile(const std::string& path) {
  for (int i = 0; i < 500; ++i) {
    std::ifstream f(path);
    if (f) return std::string(std::istreambuf_iterator<char>(f), {});
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return "(not started)";
}

}  // namespace hutest
