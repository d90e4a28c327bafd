// Fills the device root's program table with the suite's programs that are built.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "kernel/devroot.h"
#include "kernel/process.h"

namespace {

// A blank string finds no first character and is answered before substr, which would throw on
// npos. For " a b\r" the ends are 1 and 3, so three characters, "a b", remain.
std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r");
  size_t b = s.find_last_not_of(" \t\r");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

}  // namespace

// The build folder, the list and the root are all checked before the first RegisterProgram call,
// so a mistake there maps nothing.
int main(int argc, char** argv) {
  platform::TakeRootArgument(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: programtable BUILD_DIR LIST [--root DIR]\n");
    return 2;
  }
  std::string build = argv[1];
  struct stat st;
  if (build.empty() || stat(build.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    std::fprintf(stderr, "programtable: the build folder \"%s\" is not a folder\n", build.c_str());
    return 1;
  }
  // A regular file only: a FIFO would hold the open.
  if (stat(argv[2], &st) != 0 || !S_ISREG(st.st_mode)) {
    std::fprintf(stderr, "programtable: cannot read %s\n", argv[2]);
    return 1;
  }
  std::ifstream list(argv[2]);
  // The stat above needs no read permission on the file itself, so an unreadable list is caught
  // here.
  if (!list) {
    std::fprintf(stderr, "programtable: cannot read %s\n", argv[2]);
    return 1;
  }
  if (std::string why = platform::DeviceRootProblem(); !why.empty()) {
    std::fprintf(stderr, "programtable: the device root cannot be used: %s\n", why.c_str());
    return 1;
  }
  std::string line;
  int mapped = 0, failed = 0;
  while (std::getline(list, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    // The first bar splits the line: with BUILD_DIR "out", "\a.exe | x/a" maps \a.exe to out/x/a.
    size_t bar = line.find('|');
    if (bar == std::string::npos) {
      std::fprintf(stderr, "programtable: a line without '|' is skipped: %s\n", line.c_str());
      continue;
    }
    std::string device = Trim(line.substr(0, bar));
    std::string host = build + "/" + Trim(line.substr(bar + 1));
    if (access(host.c_str(), X_OK) != 0) continue;  // not built: absent on this unit
    if (platform::RegisterProgram(platform::FromUtf8(device), host)) {
      ++mapped;
    } else {
      std::fprintf(stderr, "programtable: %s could not be mapped\n", device.c_str());
      ++failed;
    }
  }
  std::printf("programtable: %d programs mapped in %s\n", mapped, platform::DeviceRoot().c_str());
  // Only refused registrations give 1; skipped lines and unbuilt programs do not, and entries
  // already mapped are not undone.
  return failed ? 1 : 0;
}
