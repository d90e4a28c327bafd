// The music player and its graph on each test's own root, in virtual time,
// with the null audio device; debug lines and private calls caught.
#pragma once

#include <algorithm>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "../platform/dshow/media.h"
#include "player_opening.h"
#include "audio/waveout.h"
#include "kernel/clock.h"
#include "kernel/debug.h"
#include "kernel/devroot.h"
#include "mfc/app.h"
#include "playback/deq.h"
#include "playback/filter_control.h"
#include "playback/music_player.h"
#include "user/messages.h"
#include "user/windows.h"

namespace musictest {

inline std::mutex g_lineLock;
inline std::vector<std::string> g_lines;
inline void CatchLine(std::string_view line) {
  std::lock_guard<std::mutex> g(g_lineLock);
  g_lines.emplace_back(line);
}

inline const int kBuiltInVolumes[11] = {-10000, -8978, -7956, -6934, -5512, -4500, -3868, -3200, -2700, -2200, -1800};

class MusicTest : public dshowtest::GraphTest {
 protected:
  void SetUp() override {
    GraphTest::SetUp();
    std::copy(std::begin(kBuiltInVolumes), std::end(kBuiltInVolumes), g_MusicVolumeTable);
    g_FilterControl.m_bRunning = 0;
    g_FilterControl.mpGraph = nullptr;
    g_FilterControl.mpDEQFilter = g_FilterControl.mpOutputControl = g_FilterControl.mpAudioRenderer = nullptr;
    g_DEQParam.~CDeqSettings();
    new (&g_DEQParam) CDeqSettings();
    g_MusicPlayCtl.~MusicPlayCtl();
    new (&g_MusicPlayCtl) MusicPlayCtl();
    m_parent = CreateWindowExW(0, u"static", u"frame", WS_POPUP, 0, 0, 800, 480, nullptr, nullptr, nullptr, nullptr);
    g_MusicPlayCtl.Create(m_parent, 16384);
    platform::dshow::ClearPrivateCallLog();
    {
      std::lock_guard<std::mutex> g(g_lineLock);
      g_lines.clear();
    }
    platform::SetDebugHook(CatchLine);
  }
  void TearDown() override {
    playertest::WaitOpened(g_MusicPlayCtl);
    g_MusicPlayCtl.Stop();
    g_MusicPlayCtl.DestroyWindow();
    if (m_parent) DestroyWindow(m_parent);
    platform::SetDebugHook(nullptr);
    GraphTest::TearDown();
  }
  static std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> g(g_lineLock);
    return g_lines;
  }
  static void ClearLines() {
    std::lock_guard<std::mutex> g(g_lineLock);
    g_lines.clear();
  }
  static int CountLines(const std::string& text) {
    auto l = Lines();
    return int(std::count_if(l.begin(), l.end(), [&](const std::string& s) { return s.find(text) != std::string::npos; }));
  }
  static std::vector<std::string> Calls(const std::string& part) {
    std::vector<std::string> out;
    for (auto& c : platform::dshow::PrivateCallLog())
      if (c.find(part) != std::string::npos) out.push_back(c);
    return out;
  }
  // Moves virtual time on a second at a time, dispatching what falls due.
  void Seconds(int n) {
    for (int i = 0; i < n; ++i) {
      platform::clock::Advance(1000);
      Pump();
    }
  }
  static void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  // The messages of one round, as the test's frame would take them.
  virtual void Route() { Pump(); }
  // The player's opening of a file ends, as the UI thread sees it.
  void Opened() { playertest::WaitOpened(g_MusicPlayCtl, [this] { Route(); }); }
  // A file made by a shell command with OUT for its output, kept in the build folder.
  static std::string MadeBy(const std::string& name, const std::string& command) {
    std::string dir = hutest::BinaryDir() + "/tests/music-media";
    std::string path = dir + "/" + name;
    if (access(path.c_str(), R_OK) == 0) return path;
    std::string tmp = dir + "/." + std::to_string(getpid()) + "." + name;
    std::string cmd = command;
    cmd.replace(cmd.find("OUT"), 3, "'" + tmp + "'");
    hutest::RunCommand("mkdir -p '" + dir + "' && " + cmd + " && mv '" + tmp + "' '" + path + "'");
    return path;
  }
  std::u16string PutHost(const std::string& host, const std::string& name) {
    hutest::RunCommand("mkdir -p '" + HostPath("Media") + "' && cp '" + host + "' '" + HostPath("Media/" + name) + "'");
    return u"\\Media\\" + platform::FromUtf8(name);
  }

  HWND m_parent = nullptr;
};

}  // namespace musictest
