// Movie mode on a headless main window that stands in for the shell's frame:
// its messages and timers go to the movie controller as the frame's fan-outs
// hand them on, scenario requests are collected, and the player plays real
// files made by ffmpeg.
#pragma once

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "device_test.h"
#include "framework/progress.h"
#include "framework/skin.h"
#include "gdi/screen.h"
#include "kernel/clock.h"
#include "playback/movie.h"
#include "shell/general_config.h"
#include "shell/messages.h"
#include "shell/navigation.h"
#include "shell/records.h"
#include "shell/scenario.h"
#include "shell/shell_manager.h"
#include "shell/storage.h"
#include "user/input.h"
#include "user/screen.h"
#include "user/windows.h"

namespace movietest {

using platform::user::InjectTouch;
using platform::user::TouchKind;

// A movie made by ffmpeg once per build (a test pattern with a tone), host path.
std::string MadeMovie(const std::string& name, int seconds);

class MovieTest : public hutest::DeviceTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // One round of the frame's queue: its timers and messages to the controller,
  // every other window's messages dispatched.
  void Pump();
  void Route();
  // Moves virtual time on in 10 ms steps, handing each timer that falls due on.
  void Advance(uint64_t ms);
  // Pumps in real time until the condition holds or ten seconds pass.
  template <class F>
  bool PumpUntil(F condition) {
    for (int i = 0; i < 2000; ++i) {
      Pump();
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  void Tap(int x, int y);
  // A release of button i as the window posts it.
  void Press(UINT button);

  // A movie of that length at a device-relative path ("SDMMC DISK/Movies/a.avi").
  CString PutMovie(const std::string& rel, int seconds = 3);
  // An empty file with a movie's name: listed, but it does not play.
  CString PutBroken(const std::string& rel);
  static CString Device(const std::string& rel);
  void InsertCard();
  // The browser list shows that folder, as a listing and a touch on an entry leave it.
  void Browse(const CString& folder);
  // What the movie scenario does on entry: the show step, the load step, state 4.
  void EnterMovieMode();
  void LeaveMovieMode();
  // Waits for the player to report its start and the screen to reveal the video.
  bool WaitPlaying();
  // Whether the movie player builds a graph for a movie made by ffmpeg (asked once).
  bool PlayerPlays();

  static std::vector<std::string> Texts(const CMediaList& list);
  static std::vector<int> Marked(const CMediaList& list);
  static std::string Label(int i);
  std::string ReadRecord(const char* name) { return ReadHostFile(std::string("DataStorage/") + name); }
  static uint32_t U32(const std::string& b, size_t at) {
    uint32_t v = 0;
    if (b.size() >= at + 4) std::memcpy(&v, b.data() + at, 4);
    return v;
  }
  static COLORREF ScreenPixel(int x, int y);

  struct Scenario {
    UINT id;
    int param;
    bool operator==(const Scenario&) const = default;
  };
  HWND m_main = nullptr;
  std::vector<Scenario> m_scenarios;
};

}  // namespace movietest
