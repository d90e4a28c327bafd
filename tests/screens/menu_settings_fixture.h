// The main menu, the settings and the notice on their real windows over a
// stand-in main window: the frame's timer and message fan-outs are handed on
// to the screens' handlers and scenario requests are collected.
#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "board/board.h"
#include "device_test.h"
#include "framework/progress.h"
#include "framework/skin.h"
#include "kernel/clock.h"
#include "kernel/time.h"
#include "playback/movie.h"
#include "playback/music.h"
#include "screens/avout.h"
#include "screens/main_menu.h"
#include "screens/popups.h"
#include "screens/service_access.h"
#include "screens/settings.h"
#include "shell/device_control.h"
#include "shell/general_config.h"
#include "shell/messages.h"
#include "shell/records.h"
#include "shell/scenario.h"
#include "shell/shell_manager.h"
#include "shell/storage.h"
#include "tdmb/dmb.h"
#include "user/input.h"
#include "user/messages.h"
#include "user/windows.h"

namespace menusettings {

using platform::user::InjectTouch;
using platform::user::TouchKind;

struct Scenario {
  UINT id;
  int param;
  bool operator==(const Scenario&) const = default;
};

class MenuSettingsTest : public hutest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    WriteHostFile("DataStorage/.keep", "");
    WriteHostFile("ResidentFlash/System/.keep", "");
    g_GeneralConfigData = GeneralConfigData();
    g_GeneralConfigData.ResetGeneralSettings();
    g_GeneralConfigData.ResetBrightness();
    g_GeneralConfigData.ResetSoundOutput();
    g_GeneralConfigData.ResetVolumeSettings();
    g_GeneralConfigData.ResetScreenSettings();
    g_StorageStatus = StorageStatus();
    g_MainThemeConfig = MainThemeConfig();
    g_GeneralMusicConfig = GeneralMusicConfig();
    g_GeneralMovieConfig = GeneralMovieConfig();
    g_ShellManager.~CShellManager();
    new (&g_ShellManager) CShellManager();
    g_CDControlManager = CDControlManager();
    g_CDControlManager.LoadVolumeTable();
    g_nAutoSoundSelector = 1;
    g_SettingController = SettingController();
    g_SettingView = SettingView();
    g_MainMenuController = MainMenuController();
    g_DMBController = DMBController();
    g_MovieController.m_nState = 0;
    g_MusicController.m_nState = 0;
    g_ServiceAccess.SetDefaults();
    platform::board::ClearCallLog();
    m_main = CreateWindowExW(0, u"static", u"TrkProcMgr", WS_POPUP | WS_VISIBLE, 0, 0, 800, 480, nullptr, nullptr,
                             nullptr, nullptr);
    UL2DSetMainWindow(m_main);
    g_ShellManager.m_hwndFrame = m_main;
    BuildWindows();
  }

  void TearDown() override {
    DestroyWindows();
    UL2DSetMainWindow(nullptr);
    g_ShellManager.m_hwndFrame = nullptr;
    if (m_main) DestroyWindow(m_main);
    g_Skin.FreeImages();
    DeviceTest::TearDown();
  }

  // What the frame's start-up does with the three windows: each built, then hidden.
  void BuildWindows() {
    g_MainMenuWnd.SetInputDisabled(0);
    g_SettingWnd.SetInputDisabled(0);
    g_MainMenuView.Init(m_main);
    ::ShowWindow(g_MainMenuWnd.m_hWnd, SW_HIDE);
    g_SettingView.Init(m_main);
    ::ShowWindow(g_SettingWnd.m_hWnd, SW_HIDE);
    g_NoticeView.Init(m_main);
    ::ShowWindow(g_NoticeWnd.m_hWnd, SW_HIDE);
    Pump();
  }
  void DestroyWindows() {
    for (CUL2DWindow* w : {&g_MainMenuWnd, &g_SettingWnd, &g_NoticeWnd})
      if (w->m_hWnd) w->DestroyWindow();
    g_SettingView.m_hWnd = nullptr;
  }

  // One round of the frame's queue: its timers and messages to the screens'
  // handlers (the notice's timer handler is not among them), the rest dispatched.
  void Pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.hwnd != m_main || m.message == WM_PAINT) {
        DispatchMessageW(&m);
        continue;
      }
      if (m.message == WM_TIMER) {
        g_MainMenuController.OnTimer(m.wParam);
        g_SettingController.OnTimer(m.wParam);
        continue;
      }
      if (m.message == WM_SCENARIO) m_scenarios.push_back({UINT(m.wParam), int(m.lParam)});
      if (m.message == WM_DESTROY) {
        ++m_destroyPosts;
        continue;
      }
      g_SettingController.OnMessage(m.message, m.wParam, m.lParam);
      g_MainMenuController.OnMessage(m.message, m.wParam, m.lParam);
      g_NoticeView.OnMessage(m.message, m.wParam, m.lParam);
    }
  }
  // Moves virtual time on in 10 ms steps, handing each timer that falls due on.
  void Advance(uint64_t ms) {
    for (uint64_t done = 0; done < ms; done += 10) {
      platform::clock::Advance(std::min<uint64_t>(10, ms - done));
      Pump();
    }
  }
  void Tap(int x, int y) {
    InjectTouch(TouchKind::Down, x, y);
    Pump();
    InjectTouch(TouchKind::Up, x, y);
    Pump();
  }
  void Down(int x, int y) {
    InjectTouch(TouchKind::Down, x, y);
    Pump();
  }
  void Up(int x, int y) {
    InjectTouch(TouchKind::Up, x, y);
    Pump();
  }
  // The centre of a button's touch rectangle.
  static void Centre(CUL2DWindow& w, UINT button, int* x, int* y) {
    const CUL2DButton& b = w.m_buttons[button];
    *x = b.m_touchX + b.m_touchW / 2;
    *y = b.m_touchY + b.m_touchH / 2;
  }
  void TapButton(CUL2DWindow& w, UINT button) {
    int x, y;
    Centre(w, button, &x, &y);
    Tap(x, y);
  }

  // The main menu as its scenario leaves it: shown on top, current mode 1, active.
  void ShowMainMenu() {
    g_GeneralConfigData.SetCurrentMode(ID_MAINMENU_VIEW);
    g_MainMenuView.UpdateStatus();
    ::ShowWindow(g_MainMenuWnd.m_hWnd, SW_SHOW);
    g_MainMenuWnd.BringToTop();
    g_MainMenuController.m_nState = 4;
    Pump();
  }
  // A settings page as the page steps of its scenario leave it, with the lock over.
  void ShowSettings(UINT page) {
    g_GeneralConfigData.SetCurrentMode(ID_SETTING_VIEW);
    g_SettingController.m_nPage = page;
    switch (page) {
      case 0: g_SettingView.ShowTab1(); break;
      case 1:
        if (g_GeneralConfigData.IsAutoBrightness()) g_SettingView.ShowTab2Auto();
        else g_SettingView.ShowTab2Manual();
        break;
      case 2: g_SettingView.ShowTab3(); break;
      case 3: g_SettingView.ShowTab4(); break;
      default: g_SettingView.ShowTab5(); break;
    }
    g_SettingController.RefreshAll();
    ::ShowWindow(g_SettingWnd.m_hWnd, SW_SHOW);
    g_SettingWnd.BringToTop();
    g_SettingController.m_nState = 4;
    g_SettingView.Redraw();
    Pump();
  }

  // Runs work (which waits or sleeps) while another thread moves virtual time on.
  void WhileClockRuns(const std::function<void()>& work) {
    std::atomic<bool> done{false};
    std::thread clock([&] {
      while (!done) {
        if (platform::clock::NextDeadline() != UINT64_MAX) platform::clock::Advance(100);
        else std::this_thread::yield();
      }
    });
    work();
    done = true;
    clock.join();
  }

  void SetClock(int year, int month, int day, int hour, int minute) {
    SYSTEMTIME t{};
    t.wYear = WORD(year), t.wMonth = WORD(month), t.wDay = WORD(day), t.wHour = WORD(hour), t.wMinute = WORD(minute);
    ASSERT_TRUE(SetLocalTime(&t));
  }

  // Board calls by name, their arguments in order.
  static std::vector<std::string> BoardCalls(const std::string& name) {
    std::vector<std::string> out;
    for (const auto& c : platform::board::ReadCallLog())
      if (c.name == name) out.push_back(c.args);
    return out;
  }
  // The saved general record, or empty.
  std::string SavedGeneral() const { return ReadHostFile("DataStorage/GeneralConfigData.cfg"); }
  static uint32_t U32(const std::string& bytes, size_t at) {
    if (bytes.size() < at + 4) return 0xFFFFFFFFu;
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(bytes[at + size_t(i)]);
    return v;
  }
  std::vector<Scenario> TakeScenarios() {
    std::vector<Scenario> out;
    out.swap(m_scenarios);
    return out;
  }

  HWND m_main = nullptr;
  std::vector<Scenario> m_scenarios;
  int m_destroyPosts = 0;
};

}  // namespace menusettings
