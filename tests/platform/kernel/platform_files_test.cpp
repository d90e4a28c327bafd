// The platform's own files are read by one reader: a plain file of the root
// whole and within its bound, anything else refused at once with one line.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device_test.h"
#include "kernel/debug.h"
#include "kernel/devroot.h"
#include "odd_files.h"

namespace {

std::mutex g_linesLock;
std::vector<std::string> g_lines;
void Catch(std::string_view line) {
  std::lock_guard<std::mutex> l(g_linesLock);
  g_lines.emplace_back(line);
}
std::vector<std::string> TakeLines() {
  std::lock_guard<std::mutex> l(g_linesLock);
  return std::move(g_lines);
}

class PlatformFileTest : public hutest::DeviceTest {
 protected:
  void SetUp() override {
    hutest::DeviceTest::SetUp();
    TakeLines();
    platform::SetDebugHook(Catch);
  }
  void TearDown() override {
    platform::SetDebugHook(nullptr);
    hutest::DeviceTest::TearDown();
  }
};

TEST_F(PlatformFileTest, APlainFileIsReadWholeAndAnythingElseIsRefusedWithOneLine) {
  const std::string file = platform::PlatformDir("board") + "/board.conf";
  WriteHostFile("../outside.conf", "lcdPower 0\n");
  std::string text;
  // Missing: nothing to say, the defaults hold.
  EXPECT_FALSE(platform::ReadPlatformFile(file, text, 4096));
  EXPECT_TRUE(TakeLines().empty());
  WriteHostFile("../platform/board/board.conf", "lcdPower 1\n");
  ASSERT_TRUE(platform::ReadPlatformFile(file, text, 4096));
  EXPECT_EQ(text, "lcdPower 1\n");
  EXPECT_FALSE(platform::ReadPlatformFile(file, text, 4));
  EXPECT_EQ(text, "");
  auto lines = TakeLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(file + " is larger than 4 bytes"), std::string::npos) << lines[0];
  for (hutest::OddKind kind : hutest::AllOddKinds()) {
    SCOPED_TRACE(hutest::OddName(kind));
    auto odd = hutest::MakeOdd(kind, file, Root() + "/outside.conf");
    ASSERT_TRUE(odd);
    bool read = platform::ReadPlatformFile(file, text, 4096);
    lines = TakeLines();
    if (kind == hutest::OddKind::Unreadable && read) {  // as root, mode 000 is no bar
      EXPECT_EQ(text, "unreadable\n");
      continue;
    }
    EXPECT_FALSE(read);
    EXPECT_EQ(text, "");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].find("[platform] " + file + " "), 0u) << lines[0];
    EXPECT_NE(lines[0].find("its defaults are used"), std::string::npos) << lines[0];
    // Said once while the file stays as it is; said again once it was gone.
    EXPECT_FALSE(platform::ReadPlatformFile(file, text, 4096));
    EXPECT_TRUE(TakeLines().empty());
    odd.reset();
    EXPECT_FALSE(platform::ReadPlatformFile(file, text, 4096));
  }
}

// Descriptors of this process that lead to files of `folder` no longer named.
int HeldRemovedFiles(const std::string& folder) {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  if (!d) return -1;
  while (dirent* e = readdir(d)) {
    char target[4096];
    std::string link = std::string("/proc/self/fd/") + e->d_name;
    ssize_t len = readlink(link.c_str(), target, sizeof target - 1);
    const std::string held(target, len > 0 ? size_t(len) : 0);
    if (held.rfind(folder + "/", 0) == 0 && held.find(" (deleted)") != std::string::npos) ++n;
  }
  closedir(d);
  return n;
}

// The replaced file is let go on another thread: its last reference goes there, a moment later.
bool AllLetGo(const std::string& folder) {
  // Real time: the closing thread runs on its own, outside any clock of ours.
  for (int i = 0; i < 400; ++i) {
    if (HeldRemovedFiles(folder) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST_F(PlatformFileTest, ARenameReplacesTheFileAndLetsTheOldOneGo) {
  const std::string dir = platform::PlatformDir("board");
  const std::string to = dir + "/table", from = dir + "/table.tmp";
  ASSERT_TRUE(AllLetGo(dir));
  WriteHostFile("../platform/board/table", "old");
  WriteHostFile("../platform/board/table.tmp", "new");
  ASSERT_EQ(platform::RenameReplacing(from, to), 0);
  EXPECT_EQ(ReadHostFile("../platform/board/table"), "new");
  EXPECT_FALSE(HostExists("../platform/board/table.tmp"));
  EXPECT_TRUE(AllLetGo(dir));

  // A name that does not exist yet, and a FIFO in the way (not opened: a FIFO holds its opener).
  WriteHostFile("../platform/board/table.tmp", "newer");
  ASSERT_EQ(platform::RenameReplacing(from, dir + "/fresh"), 0);
  ASSERT_EQ(mkfifo((dir + "/pipe").c_str(), 0600), 0);
  WriteHostFile("../platform/board/table.tmp", "over the pipe");
  ASSERT_EQ(platform::RenameReplacing(from, dir + "/pipe"), 0);
  EXPECT_EQ(ReadHostFile("../platform/board/pipe"), "over the pipe");

  // A failure says why and leaves the target as it was.
  errno = 0;
  EXPECT_EQ(platform::RenameReplacing(dir + "/missing", to), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(ReadHostFile("../platform/board/table"), "new");

  EXPECT_TRUE(AllLetGo(dir));
}

}  // namespace
