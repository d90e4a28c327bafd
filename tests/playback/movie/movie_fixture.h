// The movie player and its graph on each test's own root, with media made by
// ffmpeg, the null audio device and graph events posted to the player window.
#pragma once

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "board/board.h"
#include "dshow/qvx_movie.h"
#include "kernel/clock.h"
#include "kernel/devroot.h"
#include "kernel/registry.h"
#include "media.h"
#include "../player_opening.h"
#include "playback/movie.h"
#include "user/messages.h"
#include "user/windows.h"

namespace movietest {

class MovieTest : public dshowtest::GraphTest {
 protected:
  void SetUp() override {
    GraphTest::SetUp();
    platform::dshow::SetEventPoster(nullptr);  // events reach the player window
    g_MoviePlayCtl.~MoviePlayCtl();
    new (&g_MoviePlayCtl) MoviePlayCtl();
    hutest::RunCommand("mkdir -p '" + HostPath("ResidentFlash/System") + "'");  // as on the unit
    const int defaults[11] = {-10000, -6200, -5300, -4800, -4000, -3400, -3000, -2500, -2100, -1800, -1000};
    std::copy(defaults, defaults + 11, g_MovieVolumeTable);
    g_MovieFilterControl = CMovieFilterControl();
    g_MovieFilterControl.Construct();
    m_parent = CreateWindowExW(0, u"static", u"frame", WS_POPUP, 0, 0, 800, 480, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(g_MoviePlayCtl.Create(CWnd::FromHandle(m_parent), 8192));
    platform::dshow::ClearPrivateCallLog();
    s_started = s_firstFrame = s_complete = 0;
  }
  void TearDown() override {
    playertest::WaitOpened(g_MoviePlayCtl);
    g_MoviePlayCtl.Stop();
    g_MovieFilterControl.DeleteFilters();
    g_MovieFilterControl.DestroyFilterGraph();
    g_MoviePlayCtl.DestroyWindow();
    if (m_parent) DestroyWindow(m_parent);
    GraphTest::TearDown();
  }

  static void SetDword(const WCHAR* key, const WCHAR* name, DWORD value) {
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(h, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(h);
  }
  // The three registry forms: 0 no scaler, 1 one display, 2 two displays.
  static void Displays(int form) {
    if (form == 0) return;
    SetDword(u"Drivers\\BuiltIn\\MSC", u"MultiDisplay", form == 2 ? 1 : 0);
    SetDword(u"Drivers\\BuiltIn\\VCU", u"Present", 1);
  }

  // The private calls of one "interface|slot", and their arguments.
  static std::vector<std::string> Calls(const std::string& ifaceSlot) {
    std::vector<std::string> out;
    for (const std::string& l : platform::dshow::PrivateCallLog())
      if (l.find("|" + ifaceSlot + "|") != std::string::npos) out.push_back(l);
    return out;
  }
  static std::vector<std::string> Args(const std::string& ifaceSlot) {
    std::vector<std::string> out;
    for (const std::string& l : Calls(ifaceSlot)) out.push_back(l.substr(l.rfind('|') + 1));
    return out;
  }
  // A file made by ffmpeg with `args`, copied into the root's "Media".
  std::u16string PutMade(const std::string& name, const std::string& args) {
    std::string src = dshowtest::Made(name, args);
    hutest::RunCommand("mkdir -p '" + HostPath("Media") + "' && cp '" + src + "' '" + HostPath("Media/" + name) + "'");
    return u"\\Media\\" + platform::FromUtf8(name);
  }
  static void Pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  }
  // Plays the virtual clock on in small steps, handling messages on the way.
  static void Run(uint64_t ms) {
    for (uint64_t t = 0; t < ms; t += 20) {
      platform::clock::Advance(20);
      Pump();
    }
  }
  void Callbacks() {
    g_MoviePlayCtl.SetStartedCallback([] { ++s_started; });
    g_MoviePlayCtl.SetFirstFrameCallback([] { ++s_firstFrame; });
    g_MoviePlayCtl.SetCompleteCallback([] { ++s_complete; });
  }

  HWND m_parent = nullptr;
  static inline int s_started = 0, s_firstFrame = 0, s_complete = 0;
};

}  // namespace movietest
