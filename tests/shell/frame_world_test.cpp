// The main frame and the world around it: the clock by mode, storage changes
// made by devicectl, and the navigation program coming over the frame.
#include <algorithm>
#include <string>
#include <vector>

#include "frame_fixture.h"
#include "photo/photo.h"
#include "playback/movie.h"
#include "playback/music.h"
#include "screens/main_menu.h"
#include "screens/settings.h"
#include "shell/messages.h"
#include "shell/navigation.h"
#include "shell/scenario.h"
#include "tdmb/dmb.h"

namespace {

using shelltest::FanOutCall;
using shelltest::FrameTest;

class FrameWorldTest : public FrameTest {
 protected:
  // The storage messages the frame fanned out, as "number wParam lParam".
  std::vector<std::string> StoragePosts() {
    std::vector<std::string> out;
    std::lock_guard<std::mutex> g(shelltest::g_callsLock);
    for (const FanOutCall& c : shelltest::g_calls)
      if (c.handler == "CDTDMBPlayCtl::OnMessage" &&
          (c.message == WM_SD_INSERTED || c.message == WM_SD_REMOVED || c.message == WM_USB_CHANGED))
        out.push_back(std::to_string(c.message) + " " + std::to_string(c.wParam) + " " + std::to_string(c.lParam));
    return out;
  }
};

TEST_F(FrameWorldTest, ClockTicksTheVisibleScreen) {
  StartFrame();
  Pump();
  const struct {
    UINT mode;
    const CString* text;
  } cases[] = {{1, &g_MainMenuView.GetClockText()}, {2, &g_SettingView.GetClockText()},
               {4, &g_DMBView.GetClockText()},      {8, &g_MovieView.GetClockText()},
               {16, &g_MusicView.GetClockText()},   {32, &g_PhotoView.GetClockText()}};
  for (const auto& c : cases) {
    g_GeneralConfigData.SetCurrentMode(c.mode);
    AdvanceAndPump(1000);
    EXPECT_FALSE(c.text->IsEmpty()) << c.mode;
    for (const auto& other : cases)
      if (other.mode > c.mode) EXPECT_TRUE(other.text->IsEmpty()) << c.mode << " ticked " << other.mode;
  }
}

TEST_F(FrameWorldTest, StorageChangesByDevicectl) {
  StartFrame();
  Pump();
  omnideck::SetFanOutTrace(&shelltest::RecordCall);
  const std::vector<std::string> sdIn = {"9742 1 0"};
  ASSERT_EQ(Devicectl("card insert"), 0);
  EXPECT_TRUE(PumpUntil([&] { return StoragePosts() == sdIn; }));
  EXPECT_TRUE(g_StorageStatus.IsSDCardPresent());

  ClearCalls();
  ASSERT_EQ(Devicectl("card remove"), 0);
  EXPECT_TRUE(PumpUntil([&] { return StoragePosts() == std::vector<std::string>{"9743 0 0"}; }));
  EXPECT_FALSE(g_StorageStatus.IsSDCardPresent());

  // Two ports in one go: one post each, in port order.
  ClearCalls();
  ASSERT_EQ(Devicectl("usb 3 insert"), 0);
  ASSERT_EQ(Devicectl("usb 1 insert"), 0);
  const std::vector<std::string> both = {"9744 1 1", "9744 3 1"};
  EXPECT_TRUE(PumpUntil([&] { return StoragePosts().size() >= 2; }));
  std::vector<std::string> posts = StoragePosts();
  std::sort(posts.begin(), posts.end());
  EXPECT_EQ(posts, both);

  // The card out and in again before the frame looks: nothing changed.
  ASSERT_EQ(Devicectl("card insert"), 0);
  EXPECT_TRUE(PumpUntil([&] { return StoragePosts().size() == 3; }));
  ClearCalls();
  ASSERT_EQ(Devicectl("card remove"), 0);
  ASSERT_EQ(Devicectl("card insert"), 0);
  SendMessageW(Frame(), WM_NULL, 0, 0);
  for (int i = 0; i < 50; ++i) {
    Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(StoragePosts().empty());
}

TEST_F(FrameWorldTest, WithoutAChangeNotificationTheRootsArePolledEachSecond) {
  omnideck::SetWatchedFolder(u"\\No such folder");
  StartFrame();
  Pump();
  omnideck::SetFanOutTrace(&shelltest::RecordCall);
  ASSERT_EQ(Devicectl("card insert"), 0);
  for (int i = 0; i < 20; ++i) {  // no time passes: no look
    Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(StoragePosts().empty());
  platform::clock::Advance(1000);
  EXPECT_TRUE(PumpUntil([&] { return StoragePosts() == std::vector<std::string>{"9742 1 0"}; }));
}

TEST_F(FrameWorldTest, NavigationProgramOverTheFrame) {
  MapProgram(u"\\SDMMC DISK\\KPL\\Bin\\KPLNaviApp_KR.exe");
  MapProgram(u"\\ResidentFlash\\System\\OtherNavo.exe");
  WriteHostFile("SDMMC DISK/KPL/Bin/KPLNaviApp_KR.exe", "");
  StartFrame();
  Pump();
  // The navigation program as the shell starts it (a second on the UI thread),
  // and another program's window with the same title.
  BOOL started = FALSE;
  RunWhileClockRuns([&] { started = g_NavoController.StartNavi(); });
  ASSERT_TRUE(started);
  HWND navo = WaitForWindow(u"Navo");
  ASSERT_NE(navo, nullptr);
  PROCESS_INFORMATION pi{};
  WCHAR cmd[1] = {0};
  ASSERT_TRUE(CreateProcessW(u"\\ResidentFlash\\System\\OtherNavo.exe", cmd, nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, nullptr, &pi));
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  HWND other = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    HWND top = FindWindowW(nullptr, u"Navo");
    if (top && top != navo) other = top;
    return other != nullptr;
  }));
  // Plain windows of this process to stand between the frame and Navo.
  std::vector<HWND> fillers;
  for (int i = 0; i < 3; ++i)
    fillers.push_back(CreateWindowExW(0, u"static", u"filler", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr,
                                      nullptr, nullptr));
  // Builds the z-order top first from the list.
  auto stack = [&](std::vector<HWND> topFirst) {
    for (auto it = topFirst.rbegin(); it != topFirst.rend(); ++it)
      SetWindowPos(*it, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  };
  const struct {
    const char* where;
    std::vector<HWND> topFirst;
    bool over;
  } cases[] = {
      {"one above", {fillers[0], navo, Frame(), fillers[1], other}, true},
      {"two above", {navo, fillers[0], Frame(), fillers[1], other}, true},
      {"three above", {navo, fillers[0], fillers[1], Frame(), fillers[2], other}, false},
      {"below", {fillers[0], Frame(), navo, other}, false},
      {"another program's window above", {other, Frame(), navo}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    stack(c.topFirst);
    g_GeneralConfigData.SetCurrentMode(1);
    g_MovieController.m_nState = 4;
    g_MovieController.m_bVideoHidden = 0;
    // The cover up, out of the way of the places the frame looks at.
    SetWindowPos(g_ChromakeyView.m_hwnd, HWND_BOTTOM, 0, 0, 800, 480, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    SetTimer(Frame(), TID_HIDE_CHROMAKEYVIEW, 3000, nullptr);
    const std::string before = Note("navo.commands");
    SendMessageW(Frame(), WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_EQ(g_GeneralConfigData.GetCurrentMode(), c.over ? 512u : 1u);
    // The update reaches the navigation program itself; the other program gets nothing.
    EXPECT_EQ(Note("navo.commands").substr(before.size()), c.over ? "1326 0\n" : "");
    EXPECT_EQ(Note("othernavo.commands"), "");
    EXPECT_EQ(g_MovieController.m_bVideoHidden, c.over ? 1 : 0);
    EXPECT_EQ(IsWindowVisible(g_ChromakeyView.m_hwnd) != FALSE, !c.over);
    KillTimer(Frame(), TID_HIDE_CHROMAKEYVIEW);
  }
  // Becoming active does nothing.
  g_GeneralConfigData.SetCurrentMode(1);
  stack({navo, Frame()});
  SendMessageW(Frame(), WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_EQ(g_GeneralConfigData.GetCurrentMode(), 1u);
  for (HWND f : fillers) DestroyWindow(f);
  g_MovieController.m_nState = 0;
}

}  // namespace
