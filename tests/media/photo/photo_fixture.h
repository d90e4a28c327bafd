// The photo viewer on a headless main window that stands in for the shell's
// frame: its messages and timers go to the photo and screen-saver controllers
// as the frame's fan-outs hand them on, and scenario requests are collected.
#pragma once

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "framework/progress.h"
#include "framework/skin.h"
#include "framework_fixture.h"
#include "kernel/clock.h"
#include "kernel/files.h"
#include "photo/photo.h"
#include "photo/screen_saver.h"
#include "shell/general_config.h"
#include "shell/messages.h"
#include "shell/records.h"
#include "shell/scenario.h"
#include "shell/shell_manager.h"
#include "shell/storage.h"
#include "user/input.h"
#include "user/windows.h"

namespace phototest {

using platform::user::InjectTouch;
using platform::user::TouchKind;

class PhotoTest : public hutest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    WriteHostFile("DataStorage/.keep", "");
    g_PhotoData = PhotoData();
    g_StorageStatus = StorageStatus();
    g_GeneralConfigData.ResetPhotoSettings();
    g_GeneralConfigData.SetCurrentMode(32);
    g_PhotoController.m_nState = 0;
    g_PhotoController.m_bListFlag = 1;
    g_PhotoController.m_bListsStale = 0;
    g_PhotoBrowseList.Clear();
    g_PhotoSavedList.Clear();
    m_main = CreateWindowExW(0, u"static", u"TrkProcMgr", WS_POPUP | WS_VISIBLE, 0, 0, 800, 480, nullptr, nullptr,
                             nullptr, nullptr);
    UL2DSetMainWindow(m_main);
    g_ShellManager.m_hwndFrame = m_main;
    // The windows' objects outlive a test: what a previous session left is cleared.
    g_PhotoWnd.SetInputDisabled(0);
    g_PhotoWnd.SetWholeWindowMode(0);
    g_PhotoWnd.m_list.ResetScroll();
    g_ScreenSaverWnd.SetWholeWindowMode(0);
    g_PhotoView.Init(m_main);
    g_ScreenSaverView.Init(m_main);
    ::ShowWindow(g_ScreenSaverWnd.m_hWnd, SW_HIDE);
    Pump();
  }
  void TearDown() override {
    g_ScreenSaverController.Stop();
    g_PhotoController.Reset();
    g_PhotoController.StopDecode();
    if (g_PhotoWnd.m_hWnd) g_PhotoWnd.DestroyWindow();
    if (g_ScreenSaverWnd.m_hWnd) g_ScreenSaverWnd.DestroyWindow();
    g_ShellManager.m_memDC.Release();
    UL2DSetMainWindow(nullptr);
    g_ShellManager.m_hwndFrame = nullptr;
    if (m_main) DestroyWindow(m_main);
    DeviceTest::TearDown();
  }

  // One round of the frame's queue: its timers and messages to the controllers,
  // every other window's messages dispatched.
  void Pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.hwnd != m_main || m.message == WM_PAINT) {
        DispatchMessageW(&m);
        continue;
      }
      if (m.message == WM_TIMER) {
        g_PhotoController.OnTimer(m.wParam);
        continue;
      }
      if (m.message == WM_SCENARIO) m_scenarios.push_back({UINT(m.wParam), int(m.lParam)});
      g_PhotoController.OnMessage(m.message, m.wParam, m.lParam);
      g_ScreenSaverController.OnMessage(m.message, m.wParam, m.lParam);
    }
  }
  // Pumps in real time until the condition holds or ten seconds pass (workers run in real time).
  template <class F>
  bool PumpUntil(F condition) {
    for (int i = 0; i < 2000; ++i) {
      Pump();
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  // Moves virtual time on, handing each timer that falls due to the controllers.
  void Advance(uint64_t ms) {
    const uint64_t step = 10;
    for (uint64_t done = 0; done < ms; done += step) {
      platform::clock::Advance(std::min(step, ms - done));
      Pump();
    }
  }
  void Tap(int x, int y) {
    InjectTouch(TouchKind::Down, x, y);
    Pump();
    InjectTouch(TouchKind::Up, x, y);
    Pump();
  }
  // A release of button i as the window posts it, after the input lock has ended.
  void Press(int button) {
    Advance(2000);
    g_PhotoController.OnMessage(WM_PHOTO_BUTTON_DOWN, WPARAM(button), 0);
    g_PhotoController.OnMessage(WM_PHOTO_BUTTON_UP, WPARAM(button), 0);
    Pump();
  }

  // What the photo scenario does, through the shell's own steps: the show step,
  // the load step when the viewer was idle (as the builder queues it), state 4 at the end.
  void EnterPhotoMode() {
    const UINT state = g_PhotoController.m_nState;
    g_ScenarioController.RunStep(SCSTEP_PHOTO_SHOW_MAINVIEW);
    if (state == 0) g_ScenarioController.RunStep(SCSTEP_PHOTO_LOAD_LIST);
    g_PhotoController.m_nState = 4;
    Pump();
  }
  // The leaving step of another mode's scenario.
  void LeavePhotoMode() {
    g_ScenarioController.RunStep(SCSTEP_PHOTO_STOPTORUNANOTHER);
    ::ShowWindow(g_PhotoWnd.m_hWnd, SW_HIDE);
    Pump();
  }
  // Waits for the listing worker and the loading picture's least time.
  bool WaitListed() {
    Advance(kPhotoLoadingMinimumMs);
    return PumpUntil([] { return g_PhotoData.m_bListing == 0 && g_PhotoData.m_bLoading == 0; });
  }
  bool WaitThumbnails() {
    return PumpUntil([] { return !g_PhotoController.m_thumbWorker.IsRunning() && !g_PhotoData.m_bThumbnailRunning; });
  }
  bool WaitDecoded() {
    return PumpUntil([] { return !g_PhotoData.m_bDecoding; });
  }

  void InsertCard() { g_StorageStatus.SetSDCardPresent(1); }
  // A picture file below the device root ("SDMMC DISK/DCIM/a.bmp").
  void Picture(const std::string& rel, COLORREF c = RGB(200, 40, 40)) { WriteHostFile(rel, hutest::SolidBmp(64, 48, c)); }

  static std::vector<std::string> Texts(const CMediaList& list) {
    std::vector<std::string> out;
    CMediaListLock hold(list);
    for (int i = 0; i < list.GetCount(); ++i) {
      std::u16string t = list.GetAt(i)->m_texts[0].text;
      out.push_back(::WideToUtf8(reinterpret_cast<const WCHAR*>(t.c_str())));
    }
    return out;
  }

  struct Scenario {
    UINT id;
    int param;
    bool operator==(const Scenario&) const = default;
  };
  HWND m_main = nullptr;
  std::vector<Scenario> m_scenarios;
};

}  // namespace phototest
