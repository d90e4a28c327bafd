// The companion programs as separate processes: stand-ins mapped in the
// test's root take the place of Satlink and AlertPane.
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#if __has_include("bus/bus.h")
#include "bus/bus.h"
#endif
#include "kernel/process.h"
#include "shell_fixture.h"
#include "user/messages.h"
#include "user/windows.h"

namespace {

class CompanionsTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
#if __has_include("bus/bus.h")
    ASSERT_TRUE(platform::bus::Join());
#else
    GTEST_SKIP() << "this build has no device bus: windows of other processes cannot be found";
#endif
    ASSERT_TRUE(platform::RegisterProgram(u"\\ResidentFlash\\System\\Satlink.exe", HU_COMPANION_STANDIN));
    ASSERT_TRUE(platform::RegisterProgram(u"\\ResidentFlash\\System\\AlertPane.exe", HU_COMPANION_STANDIN));
  }
  void TearDown() override {
#if __has_include("bus/bus.h")
    platform::bus::Leave();  // the next test joins the bus of its own root
#endif
    ShellTest::TearDown();
  }
  // Polls (in real time: the other process runs on its own clock) until the
  // condition holds or ten seconds pass.
  template <class F>
  static bool Eventually(F condition) {
    for (int i = 0; i < 1000; ++i) {
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  HWND WaitForWindow(const WCHAR* title) {
    HWND found = nullptr;
    Eventually([&] { return (found = FindWindowW(nullptr, title)) != nullptr; });
    return found;
  }
  bool WaitUntilGone(const WCHAR* title) {
    return Eventually([&] { return FindWindowW(nullptr, title) == nullptr; });
  }
  bool HasNote(const std::string& name) { return std::ifstream(Root() + "/device/" + name).good(); }
  int StandIns() {
    int n = 0;
    for (const auto& p : platform::ListRootProcesses()) n += p.programName == "companion-standin";
    return n;
  }
};

// One test for both programs: a process joins the bus of one root per run.
TEST_F(CompanionsTest, SatlinkAndAlertPaneAcrossProcesses) {
  EXPECT_NE(g_ShellManager.StartSatlink(), nullptr);
  HWND satlink = WaitForWindow(u"Satlink");
  ASSERT_NE(satlink, nullptr);
  EXPECT_EQ(ReadHostFile("satlink.args"), "[1]");

  // Its window exists: no second program, the window is the answer.
  EXPECT_EQ(g_ShellManager.StartSatlink(), satlink);
  EXPECT_EQ(StandIns(), 1);

  // AlertPane beside it, a second process.
  EXPECT_TRUE(g_ShellManager.StartAlertPane());
  HWND pane = WaitForWindow(u"ALERTPANE");
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(ReadHostFile("alertpane.args"), "");  // an empty command line
  EXPECT_FALSE(g_ShellManager.StartAlertPane());  // already there
  EXPECT_EQ(g_ShellManager.FindAlertPaneWindow(), pane);

  const struct {
    DWORD mode;
    std::u16string text;
  } alerts[] = {
      {2, u"지진 발생: 안전한 곳으로 대피하십시오"},
      {0, u"A"},
      {1, std::u16string(2000, u'경')},
  };
  for (const auto& alert : alerts) {
    DWORD bytes = DWORD(alert.text.size() * 2);
    EXPECT_TRUE(g_ShellManager.SendEwsAlert(pane, bytes, alert.text.data(), alert.mode));
    std::string expected = std::to_string(g_ShellManager.GetEwsMessage()) + " " + std::to_string(alert.mode) + " " +
                           std::to_string(bytes) + "\n";
    expected.append(reinterpret_cast<const char*>(alert.text.data()), bytes);
    std::string got = ReadHostFile("alertpane.copydata");
    EXPECT_EQ(got.size(), expected.size()) << alert.mode;
    EXPECT_TRUE(got == expected) << alert.mode << ": " << got.substr(0, 40);
  }

  g_ShellManager.CloseAlertPane();
  EXPECT_TRUE(HasNote("alertpane.closed"));  // sent, so handled before the call returns
  EXPECT_TRUE(WaitUntilGone(u"ALERTPANE"));
  g_ShellManager.CloseSatlink();
  EXPECT_TRUE(HasNote("satlink.closed"));
  EXPECT_TRUE(WaitUntilGone(u"Satlink"));
  g_ShellManager.CloseSatlink();  // nothing to close
}

}  // namespace
