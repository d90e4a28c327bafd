#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "kernel/clock.h"
#include "kernel/process.h"
#include "shell_fixture.h"
#include "stand_in.h"
#include "user/messages.h"
#include "user/windows.h"

namespace {

// mode starts at 99, which no test sends, so an expected mode of 2 can only come from a delivered
// message.
struct Received {
  int closes = 0;
  WPARAM wParam = 0;
  ULONG_PTR mode = 99;
  DWORD bytes = 0;
  std::u16string text;
} g_received;

// WM_CLOSE is counted but not passed on to DefWindowProcW, which would destroy the window. The
// handle therefore stays valid until the test destroys it.
LRESULT CALLBACK StandInProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CLOSE) {
    ++g_received.closes;
    return 0;
  }
  if (msg == WM_COPYDATA) {
    const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    g_received.wParam = wParam;
    g_received.mode = copy->dwData;
    g_received.bytes = copy->cbData;
    // cbData counts bytes, so half of it is the number of UTF-16 units. The text is copied because
    // lpData is only valid while the message is being handled.
    g_received.text.assign(static_cast<const char16_t*>(copy->lpData), copy->cbData / 2);
    return 1;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class ProgramsTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    g_received = Received();
    WNDCLASSW wc{};
    wc.lpfnWndProc = StandInProc;
    wc.lpszClassName = u"ShellStandIn";
    RegisterClassW(&wc);
  }
  // With a parent the window becomes a child, and CreateWindowExW then takes the menu argument as
  // the child id. Without one it is a visible top-level popup, which can be found by its title.
  HWND Window(const WCHAR* title, HWND parent = nullptr, int id = 0) {
    DWORD style = parent ? WS_CHILD : WS_POPUP | WS_VISIBLE;
    return CreateWindowExW(0, u"ShellStandIn", title, style, 0, 0, 100, 100, parent,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
  }
  // A stand-in program that notes its command line in the root.
  std::string MapStandIn(const WCHAR* devicePath, const std::string& note) {
    return hutest::MapArgsNote(Root(), devicePath, note);
  }
  static std::string WaitForFile(const std::string& path) { return hutest::WaitForFile(path); }
};

TEST_F(ProgramsTest, SatlinkStartsWithOneUnlessItsWindowExists) {
  std::string note = MapStandIn(u"\\ResidentFlash\\System\\Satlink.exe", "satlink");
  EXPECT_NE(g_ShellManager.StartSatlink(), nullptr);
  EXPECT_EQ(WaitForFile(note), "[1]");

  // The first start left this note. It has to go, or its presence below would look like a second
  // start.
  std::remove(note.c_str());
  HWND satlink = Window(u"Satlink");
  EXPECT_EQ(g_ShellManager.StartSatlink(), satlink);
  // Leaves time for a wrongly started program to write its note before its absence is checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::ifstream gone(note);
  EXPECT_FALSE(gone.good());

  g_ShellManager.CloseSatlink();
  EXPECT_EQ(g_received.closes, 1);
  DestroyWindow(satlink);
}

TEST_F(ProgramsTest, AlertPaneFactoryAndUpvane) {
  std::string alert = MapStandIn(u"\\ResidentFlash\\System\\AlertPane.exe", "alertpane");
  std::string factory = MapStandIn(u"\\ResidentFlash\\System\\Factory.exe", "factory");
  EXPECT_TRUE(g_ShellManager.StartAlertPane());
  EXPECT_EQ(WaitForFile(alert), "[]");  // no arguments
  EXPECT_TRUE(g_ShellManager.StartFactoryProgram());
  EXPECT_EQ(WaitForFile(factory), "[1]");
  // Not on this unit: starting fails.
  RunWhileClockAdvances([] { EXPECT_FALSE(g_ShellManager.StartUpgradeProgram()); }, 300);

  HWND pane = Window(u"ALERTPANE");
  // An existing window makes this start return false, whereas StartSatlink hands back the window
  // it found.
  EXPECT_FALSE(g_ShellManager.StartAlertPane());
  g_ShellManager.CloseAlertPane();
  EXPECT_EQ(g_received.closes, 1);
  DestroyWindow(pane);
}

TEST_F(ProgramsTest, EwsAlertReachesAlertPaneExactly) {
  HWND pane = Window(u"ALERTPANE");
  ASSERT_EQ(g_ShellManager.FindAlertPaneWindow(), pane);
  std::u16string text = u"지진 발생 경보: 안전한 곳으로 대피하십시오";
  // The length is passed in bytes, two for each UTF-16 unit, and the last argument, 2, arrives as
  // the mode.
  EXPECT_TRUE(g_ShellManager.SendEwsAlert(pane, DWORD(text.size() * 2), text.data(), 2));
  EXPECT_EQ(g_received.wParam, RegisterWindowMessageW(u"CONTROLLER_TO_EWS_MSG"));
  EXPECT_EQ(g_received.mode, 2u);
  EXPECT_EQ(g_received.bytes, text.size() * 2);
  EXPECT_EQ(g_received.text, text);
  DestroyWindow(pane);
}

TEST_F(ProgramsTest, ViewsByModeId) {
  EXPECT_FALSE(g_ShellManager.ShowView(16));  // no main window yet
  HWND frame = Window(u"TrkProcMgr");
  // The child id 16 is the mode id that ShowViewOnTop and HideView are given below.
  HWND music = Window(u"music", frame, 16);
  ASSERT_NE(music, nullptr);
  EXPECT_TRUE(g_ShellManager.ShowViewOnTop(16));
  EXPECT_TRUE(IsWindowVisible(music));
  RECT r{};
  GetWindowRect(music, &r);
  // The window was created 100 by 100, so 800 by 480 shows that ShowViewOnTop also resized it.
  EXPECT_EQ(r.right - r.left, 800);
  EXPECT_EQ(r.bottom - r.top, 480);
  EXPECT_TRUE(g_ShellManager.HideView(16));
  EXPECT_FALSE(IsWindowVisible(music));
  EXPECT_FALSE(g_ShellManager.HideView(4));
  DestroyWindow(frame);
}

TEST_F(ProgramsTest, DisplayLayerAndKeyColour) {
  g_ShellManager.EnableLayer();
  EXPECT_TRUE(g_ShellManager.IsLayerLibraryLoaded());
  EXPECT_EQ(platform::board::ReadState().videoPlane, 1u);
  g_ShellManager.DisableLayer();
  EXPECT_EQ(platform::board::ReadState().videoPlane, 0u);
  // Both entry points take the layer, 3.
  std::vector<std::string> layerCalls;
  // rfind with position 0 matches only at the start of the name, and substr(13) then drops the 13
  // characters of that prefix, leaving the bare function name.
  for (const auto& c : platform::board::ReadCallLog())
    if (c.name.rfind("qvxdsshelper:", 0) == 0) layerCalls.push_back(c.name.substr(13) + "(" + c.args + ")");
  EXPECT_EQ(layerCalls, (std::vector<std::string>{"qvx_dss_extmg_setrdmaenable(3)", "qvx_dss_extmg_setrdmadisable(3)"}));

  EXPECT_EQ(g_ShellManager.GetKeyColor(), RGB(16, 0, 16));
  g_ShellManager.SetKeyColorMode(0);
  EXPECT_EQ(g_ShellManager.GetKeyColor(), RGB(248, 0, 248));
}

}  // namespace
