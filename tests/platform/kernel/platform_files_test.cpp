// The platform's own files are read by one reader: a plain file of the root
// whole and within its bound, anything else refused at once with one line.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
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

}  // namespace
