// A WM_CLOSE reaching the frame: every handler of the fan-out sees it and the
// shell ends through the class library's close and the frame's WM_DESTROY.
#include "frame_fixture.h"

namespace {
using FrameCloseTest = shelltest::FrameTest;

TEST_F(FrameCloseTest, CloseEndsTheShellThroughDestroyAfterTheWholeFanOut) {
  StartFrame();
  Pump();
  ClearCalls();
  omnideck::SetFanOutTrace(&shelltest::RecordCall);
  HANDLE watch = m_frame->m_hFolderWatchThread;
  HWND frame = Frame();
  SendMessageW(frame, WM_CLOSE, 0, 0);
  omnideck::SetFanOutTrace(nullptr);
  // The frame object went with its window: the fixture has nothing left to destroy.
  ASSERT_FALSE(IsWindow(frame));
  omnideck::StopFolderWatch(watch);
  theApp.m_pMainWnd = nullptr;
  m_frame = nullptr;
  EXPECT_EQ(shelltest::g_uiThreadEnds.load(), 1);
  EXPECT_EQ(shelltest::g_uiThreadEndCode.load(), 1u);
  bool lastHandlerSawIt = false;
  {
    std::lock_guard<std::mutex> g(shelltest::g_callsLock);
    for (const auto& c : shelltest::g_calls)
      lastHandlerSawIt = lastHandlerSawIt || (c.message == WM_CLOSE && c.handler == "VOYRAController::OnMessage");
  }
  EXPECT_TRUE(lastHandlerSawIt);
}

}  // namespace
