// Fresh shell globals on each test's own device root.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <thread>

#include "board/board.h"
#include "kernel/clock.h"
#include "kernel/time.h"
#include "playback/camera.h"
#include "playback/movie.h"
#include "playback/music.h"
#include "screens/avin.h"
#include "screens/avout.h"
#include "screens/settings.h"
#include "shell/device_control.h"
#include "shell/general_config.h"
#include "shell/records.h"
#include "shell/shell_manager.h"
#include "tdmb/dmb.h"
#include "device_test.h"

namespace shelltest {

class ShellTest : public hutest::DeviceTest {
 protected:
  void SetUp() override {
    hutest::DeviceTest::SetUp();
    g_GeneralConfigData = GeneralConfigData();
    g_StorageStatus = StorageStatus();
    g_MainThemeConfig = MainThemeConfig();
    g_SavedGuideLinePos = GUIDE_LINE_POS();
    g_PhotoData = PhotoData();
    g_MusicTime = MusicTime();
    g_MovieTime = MovieTime();
    g_GeneralMusicConfig = GeneralMusicConfig();
    g_GeneralMovieConfig = GeneralMovieConfig();
    g_DMBConfig = DMBConfig();
    // The shell manager holds a drawing surface and cannot be copied: built afresh.
    g_ShellManager.~CShellManager();
    new (&g_ShellManager) CShellManager();
    g_CDControlManager = CDControlManager();
    g_nAutoSoundSelector = 1;
    g_SettingController = SettingController();
    g_SettingView = SettingView();
    g_AVOutController.UnloadLibrary();
    g_AvinController = AvinController();
    g_MovieController = MovieController();
    g_MoviePlayCtl.~MoviePlayCtl();
    new (&g_MoviePlayCtl) MoviePlayCtl();
    g_MovieView = MovieView();
    g_MusicController = MusicController();
    g_MusicView = MusicView();
    // The camera window is a class-library window: built afresh.
    g_AviPlayCtl.~AviPlayCtl();
    new (&g_AviPlayCtl) AviPlayCtl();
    g_AviFilterControl.m_nKeyRed = g_AviFilterControl.m_nKeyGreen = g_AviFilterControl.m_nKeyBlue = 0;
    g_DMBController = DMBController();
    g_DMBView = DMBView();
    g_CDControlManager.LoadVolumeTable();
    platform::board::ClearCallLog();
  }
  // The players' workers end with the test, not while the process shuts down.
  void TearDown() override {
    g_MusicController.StopWorkers();
    g_MovieController.StopWorkers();
    hutest::DeviceTest::TearDown();
  }

  // Sets the device's local clock to the given day and time.
  void SetClock(int year, int month, int day, int hour, int minute) {
    SYSTEMTIME t{};
    t.wYear = WORD(year);
    t.wMonth = WORD(month);
    t.wDay = WORD(day);
    t.wHour = WORD(hour);
    t.wMinute = WORD(minute);
    ASSERT_TRUE(SetLocalTime(&t));
  }

  // Runs work on its own thread, moving the clock on by step whenever a wait is
  // pending, until the work returns; onPause sees each pause before it ends.
  void RunWhileClockAdvances(const std::function<void()>& work, uint64_t step,
                             const std::function<void()>& onPause = {}) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
      work();
      done = true;
    });
    while (!done) {
      if (platform::clock::NextDeadline() != UINT64_MAX) {
        if (onPause) onPause();
        platform::clock::Advance(step);
      } else {
        std::this_thread::yield();
      }
    }
    worker.join();
  }

  // The speed volume with its 300 ms pauses.
  void SpeedVolume(double kmh) {
    RunWhileClockAdvances([kmh] { g_ShellManager.ApplySpeedVolume(kmh); }, 300);
  }
};

// Little-endian image builder for golden bytes.
struct Bytes {
  explicit Bytes(size_t n) : data(n, '\0') {}
  Bytes& U32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) data[at + i] = char((v >> (8 * i)) & 0xFF);
    return *this;
  }
  Bytes& F32(size_t at, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return U32(at, v);
  }
  Bytes& U8(size_t at, uint8_t v) {
    data[at] = char(v);
    return *this;
  }
  std::string data;
};

}  // namespace shelltest
