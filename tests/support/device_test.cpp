/*
 * Gives each test a fresh temporary folder as its device root and supplies the shell, skin and
 * shared-folder helpers around it. SetUp makes the folder and hands it to the platform, so the
 * path helpers are meaningful only after it has run; they resolve names below the root's "device"
 * folder. RunCommand carries the shell work of the rest, from TearDown's clean-up to MadeOnce's
 * locked build. InstallDefaultSkin and MadeOnce report failure as text, not by a test assertion.
 */
#include "device_test.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "kernel/clock.h"
#include "kernel/devroot.h"

namespace hutest {

void DeviceTest::SetUp() {
  char tmpl[] = "/tmp/hu-root-XXXXXX";
  // mkdtemp writes the final name over the X's, so the template must be a writable array. On
  // failure the assertion leaves SetUp with m_root still empty, which TearDown checks for.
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

// A file that cannot be opened reads as "", the same as an empty one; HostExists tells the two
// apart.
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

// Only standard output is captured, so a caller that wants error text adds 2>&1. Output is
// appended to what *out already holds.
int RunCommand(const std::string& command, std::string* out) {
  FILE* p = popen(command.c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  size_t n;
  // The pipe is drained even when no output is wanted; otherwise a talkative command could block
  // on a full pipe.
  while ((n = fread(buf, 1, sizeof buf, p)) > 0)
    if (out) out->append(buf, n);
  int st = pclose(p);
  // A command ended by a signal has no exit status and gives -1, as a failed popen does.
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
  // With ec, a missing Images folder gives an empty loop instead of an exception.
  for (const auto& e : fs::recursive_directory_iterator(from / "Images", ec))
    if (e.is_regular_file()) files.push_back(e.path());
  for (const fs::path& file : files) {
    if (!fs::exists(file)) continue;
    const fs::path target = to / fs::relative(file, from);
    fs::create_directories(target.parent_path(), ec);
    // Removing first also matters because a hard link cannot be made over an existing name.
    fs::remove(target, ec);  // a picture the root had gives way to the skin's
    // Links cost nothing and the tests only read the pictures; a copy where links cannot be made.
    fs::create_hard_link(file, target, ec);
    if (ec) ec.clear(), fs::copy_file(file, target, ec);
    if (ec) return "the default skin could not be put into " + root + ": " + ec.message();
  }
  return "";
}

std::string MadeOnce(const std::string& name, const std::string& script, std::string* why,
                     const std::vector<std::string>& inputs) {
  namespace fs = std::filesystem;
  std::string key = script;
  for (const std::string& input : inputs) {
    struct stat st {};
    if (stat(input.c_str(), &st) != 0) {
      *why = "cannot find " + input;
      return "";
    }
    // A changed size or modification time of an input changes the key, and so the folder's name: a
    // rebuilt input leads to a new folder.
    key += "\n" + input + " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec);
  }
  const fs::path made = fs::path(BinaryDir()) / "tests" / "made";
  const fs::path dir = made / (name + "-" + std::to_string(std::hash<std::string>{}(key) % 1000000007));
  if (fs::exists(dir)) return dir.string();
  std::error_code ec;
  fs::create_directories(made, ec);
  // The process id keeps parallel makers apart, and lying beside the final folder lets mv be a
  // plain rename.
  const std::string work = dir.string() + ".making." + std::to_string(getpid());
  fs::create_directories(work, ec);
  {
    std::ofstream f(work + "/make.sh");
    f << script;
  }
  // Under the lock a second process finds the folder made by the first.
  std::string out;
  // sh -e stops at the first failing command, so mv is reached only after a complete run.
  const int status = RunCommand("cd '" + work + "' && flock '" + made.string() + "/" + name + ".lock' sh -c '[ -d \"" +
                                    dir.string() + "\" ] || { sh -e make.sh && rm make.sh && mv \"$PWD\" \"" + dir.string() +
                                    "\"; }' 2>&1",
                                &out);
  // After a successful mv this path is gone and nothing happens; it clears up after a failure or
  // when another process made the folder first.
  fs::remove_all(work, ec);
  if (status != 0 || !fs::exists(dir)) {
    *why = "making " + name + " failed:\n" + out;
    return "";
  }
  return dir.string();
}

}  // namespace hutest
