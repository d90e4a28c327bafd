#include "device_test.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "kernel/clock.h"
#include "kernel/devroot.h"

namespace hutest {

void DeviceTest::SetUp() {
  char tmpl[] = "/tmp/hu-root-XXXXXX";
  const char* made = mkdtemp(tmpl);
  ASSERT_NE(made, nullptr);
  m_root = made;
  platform::SetDeviceRoot(m_root);
  // Each test sets the clock itself: an earlier test of the same binary may have left it virtual.
  if (m_virtualTime) platform::clock::UseVirtualTime(1000);
  else platform::clock::UseRealTime();
}

void DeviceTest::TearDown() {
  if (!m_root.empty() && !std::getenv("HU_KEEP_ROOT")) RunCommand("rm -rf '" + m_root + "'");
}

std::string DeviceTest::HostPath(const std::string& rel) const { return m_root + "/device/" + rel; }

void DeviceTest::WriteHostFile(const std::string& rel, const std::string& bytes) const {
  std::string path = HostPath(rel);
  RunCommand("mkdir -p \"$(dirname '" + path + "')\"");
  std::ofstream f(path, std::ios::binary);
  f << bytes;
}

std::string DeviceTest::ReadHostFile(const std::string& rel) const {
  std::ifstream f(HostPath(rel), std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

bool DeviceTest::HostExists(const std::string& rel) const {
  struct stat st;
  return stat(HostPath(rel).c_str(), &st) == 0;
}

std::string SourceDir() {
  const char* s = std::getenv("HU_SOURCE_DIR");
  return s ? s : HU_SOURCE_DIR_DEFAULT;
}

std::string BinaryDir() {
  const char* s = std::getenv("HU_BINARY_DIR");
  return s ? s : HU_BINARY_DIR_DEFAULT;
}

int RunCommand(const std::string& command, std::string* out) {
  FILE* p = popen(command.c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0)
    if (out) out->append(buf, n);
  int st = pclose(p);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

bool HaveTool(const std::string& name) { return RunCommand("command -v '" + name + "' >/dev/null 2>&1") == 0; }

std::string SharedSkinRoot() { return BinaryDir() + "/skin"; }

std::string InstallDefaultSkin(const std::string& root) {
  namespace fs = std::filesystem;
  const fs::path from = fs::path(SharedSkinRoot()) / "device" / "ResidentFlash" / "System";
  if (!fs::exists(fs::path(SharedSkinRoot()) / "drawn"))
    return "the default skin is not drawn in " + SharedSkinRoot() + " (build the default_skin target)";
  const fs::path to = fs::path(root) / "device" / "ResidentFlash" / "System";
  std::error_code ec;
  std::vector<fs::path> files{from / "VNR.ttf"};
  for (const auto& e : fs::recursive_directory_iterator(from / "Images", ec))
    if (e.is_regular_file()) files.push_back(e.path());
  for (const fs::path& file : files) {
    if (!fs::exists(file)) continue;
    const fs::path target = to / fs::relative(file, from);
    fs::create_directories(target.parent_path(), ec);
    fs::remove(target, ec);  // a picture the root had gives way to the skin's
    // Links cost nothing and the tests only read the pictures; a copy where links cannot be made.
    fs::create_hard_link(file, target, ec);
    if (ec) ec.clear(), fs::copy_file(file, target, ec);
    if (ec) return "the default skin could not be put into " + root + ": " + ec.message();
  }
  return "";
}

}  // namespace hutest
