// devicectl as its users run it: every refusal gives a message and a non-zero
// status (2 for a wrong command line, 1 for a root or value it cannot use),
// and a refused value leaves the board as it was.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "board/board.h"
#include "board/halport.h"
#include "device_test.h"

namespace {

#ifdef HU_DEVICECTL

struct Case {
  const char* what;
  std::string root;     // the root arguments; "@" stands for the test's root folder
  const char* command;  // after the root argument
  int status;
  std::string says;     // a piece of the output ("" when nothing must be said)
  const char* never;    // a piece that must not appear
};

class DevicectlTest : public hutest::DeviceTest {
 protected:
  int Run(const std::string& rootArg, const std::string& command, std::string* out, const std::string& prefix = "") {
    return hutest::RunCommand(prefix + HU_DEVICECTL " " + rootArg + " " + command + " 2>&1", out);
  }
  std::string Brightness() {
    std::string out;
    EXPECT_EQ(Run("--root '" + DeviceTest::Root() + "'", "board", &out), 0) << out;
    size_t at = out.find("brightness = ");
    return at == std::string::npos ? "" : out.substr(at + 13, out.find('\n', at) - at - 13);
  }
};

TEST_F(DevicectlTest, RootArgumentsAndFieldValues) {
  std::string dir = DeviceTest::Root();
  {
    std::string file = dir + "/plain-file";
    FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  const Case cases[] = {
      {"an empty --root", "--root ''", "board", 2, "--root needs a folder", "brightness ="},
      {"--root= with nothing", "--root=", "board", 2, "--root needs a folder", "brightness ="},
      {"--root at the end", "board --root", "", 2, "--root needs a folder", ""},
      {"a new root is made and said so", "--root '@/fresh'", "board", 0, "made the device root " + dir + "/fresh", ""},
      {"an existing root is not announced", "--root '@'", "board", 0, "brightness = 5", "made the device root"},
      {"a root that is a file", "--root '@/plain-file'", "board", 1, "is not a folder", "brightness ="},
      {"setting on a root that is a file", "--root '@/plain-file'", "board set acc 1", 1, "is not a folder", ""},
      {"brightness below its range", "--root '@'", "board set brightness -1", 1, "(0..10)", ""},
      {"brightness above its range", "--root '@'", "board set brightness 11", 1, "(0..10)", ""},
      {"an on/off field given 2", "--root '@'", "board set rear-camera 2", 1, "(0..1)", ""},
      {"a frequency below the band", "--root '@'", "board set fmt-frequency-khz 87499", 1, "(87500..108000)", ""},
      {"an unsigned field given -1", "--root '@'", "board set board-type -1", 1, "(0..4294967295)", ""},
      {"no such field", "--root '@'", "board set no-such-field 1", 1, "no board field", ""},
      {"not a number", "--root '@'", "board set brightness bright", 1, "not a value of brightness", ""},
      {"a program the table lacks", "--root '@'", "start '\\ResidentFlash\\System\\NoSuch.exe'", 1,
       "has no program", ""},
  };
  for (const Case& c : cases) {
    std::string rootArg = c.root;
    for (size_t at; (at = rootArg.find('@')) != std::string::npos;) rootArg.replace(at, 1, dir);
    std::string out;
    EXPECT_EQ(Run(rootArg, c.command, &out), c.status) << c.what << ": " << out;
    if (!c.says.empty()) EXPECT_NE(out.find(c.says), std::string::npos) << c.what << ": " << out;
    if (*c.never) EXPECT_EQ(out.find(c.never), std::string::npos) << c.what << ": " << out;
  }
  // Refused values changed nothing; the range's ends are taken.
  EXPECT_EQ(Brightness(), "5");
  std::string out;
  EXPECT_EQ(Run("--root '" + dir + "'", "board set brightness 10", &out), 0) << out;
  EXPECT_EQ(Run("--root '" + dir + "'", "board set rear-camera on", &out), 0) << out;
  EXPECT_EQ(Brightness(), "10");
  struct stat st;
  EXPECT_EQ(stat((dir + "/fresh/device/DataStorage").c_str(), &st), 0) << "the new root has its folders";
}

// Runs as another user, for whom the test's root can be read or not.
TEST_F(DevicectlTest, ReadOnlyAndUnreadableRoots) {
  if (geteuid() != 0 || !hutest::HaveTool("setpriv")) GTEST_SKIP() << "needs root to run devicectl as another user";
  const std::string dir = DeviceTest::Root(), stranger = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  std::string out;
  ASSERT_EQ(Run("--root '" + dir + "'", "board set brightness 7", &out), 0) << out;
  // Unreadable: the test's root is 0700 and belongs to root.
  ASSERT_EQ(chmod(dir.c_str(), 0700), 0);
  EXPECT_EQ(Run("--root '" + dir + "'", "board", &out, stranger), 1) << out;
  EXPECT_NE(out.find("cannot be read"), std::string::npos) << out;
  EXPECT_EQ(out.find("brightness ="), std::string::npos) << "no defaults shown: " << out;
  // Read-only: shown, but a change is refused with the reason.
  ASSERT_EQ(hutest::RunCommand("chmod -R a+rX,a-w '" + dir + "'"), 0);
  EXPECT_EQ(Run("--root '" + dir + "'", "board", &out, stranger), 0) << out;
  EXPECT_NE(out.find("brightness = 7"), std::string::npos) << out;
  EXPECT_EQ(Run("--root '" + dir + "'", "board set brightness 3", &out, stranger), 1) << out;
  EXPECT_NE(out.find("cannot write the board state"), std::string::npos) << out;
  ASSERT_EQ(hutest::RunCommand("chmod -R u+w '" + dir + "'"), 0);
  EXPECT_EQ(Brightness(), "7");
}

#endif

#ifdef HU_STANDIN_PROGRAM
// A program of the suite on a root it cannot use stops with the reason, not on defaults.
using ProgramRootTest = hutest::DeviceTest;
TEST_F(ProgramRootTest, AProgramRefusesARootThatIsAFile) {
  std::string file = Root() + "/plain-file";
  ASSERT_EQ(hutest::RunCommand("touch '" + file + "'"), 0);
  std::string out;
  EXPECT_EQ(hutest::RunCommand(HU_STANDIN_PROGRAM " --root '" + file + "' exit 0 2>&1", &out), 1) << out;
  EXPECT_NE(out.find("is not a folder"), std::string::npos) << out;
}
TEST_F(DevicectlTest, GuideWritesTheBoardsGuidePictureAsPng) {
  std::string root = "--root '" + DeviceTest::Root() + "'", out;
  std::string png = DeviceTest::Root() + "/guide.png";
  EXPECT_EQ(Run(root, "guide '" + png + "'", &out), 1);
  EXPECT_NE(out.find("no guide lines"), std::string::npos) << out;
  // The shell's RGB565 form, red, as the board takes it at ChangeParkingLine.
  std::string picture;
  for (int i = 0; i < 800 * 480; ++i) picture += std::string("\x00\xf8", 2);
  WriteHostFile("DataStorage/parking.dat", picture);
  platform::board::RegisterBoard();
  ChangeParkingLine();
  out.clear();
  ASSERT_EQ(Run(root, "guide '" + png + "'", &out), 0) << out;
  ASSERT_EQ(hutest::RunCommand("convert '" + png + "' -format '%w %h %[pixel:p{10,10}]' info:", &out), 0);
  EXPECT_EQ(out, "800 480 srgb(255,0,0)");
}

#endif

}  // namespace
