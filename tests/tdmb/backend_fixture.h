// The T-DMB back end started through its facade on a test window that stands
// in for the main frame: the window hands every message to the facade first
// (as the frame does) and notes each "QVX_TDMB_MSG". The tuner is the scripted
// band; virtual time is moved by the test, or by a clock thread while a call
// that waits runs on the test's thread.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "made_media.h"
#include "peer_fixture.h"
#include "sound_level.h"
#include "audio/waveout.h"
#include "kernel/clock.h"
#include "kernel/registry.h"
#include "kernel/strings.h"
#include "tdmb/filter_data.h"
#include "tdmb/play_control.h"
#include "tdmb/playctl.h"
#include "tdmb/scan_control.h"
#include "tdmb/scripted_tuner.h"
#include "tdmb/tdmb_messages.h"
#include "tdmb/ts_player.h"
#include "tdmb/ts_wrappers.h"
#include "user/messages.h"
#include "user/windows.h"

namespace tdmbtest {

using TdmbNote = std::pair<WPARAM, LPARAM>;

inline std::mutex g_notesLock;
inline std::vector<TdmbNote> g_notes;
inline std::vector<UINT> g_handled;  // messages the facade acted on (OnMessage 1)

inline LRESULT CALLBACK FrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  g_DTDMBPlayCtl.OnMessage(msg, wParam, lParam);
  if (msg == QVX_TDMB_MSG) {
    std::lock_guard<std::mutex> lock(g_notesLock);
    g_notes.emplace_back(wParam, lParam);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

inline TDMB_ENSEMBLE Service(DWORD ensemble, int freq, DWORD service, const char* label, int id, int type) {
  TDMB_ENSEMBLE e{};
  e.Ensemble_Id = ensemble;
  e.Ensemble_Band = 82;
  e.Ensemble_Freq = freq;
  e.Service_Id = service;
  std::strncpy(e.Label, label, sizeof e.Label);
  e.Channel_Id = id;
  e.Channel_Type = type;
  e.Channel_BitRate = 544;
  return e;
}

// The small broadcast every service of a test's band plays unless the band
// gives it another: three seconds of a picture and a tone.
inline const char16_t kAnyBroadcast[] = u"\\DataStorage\\Broadcast\\any.ts";

class BackEndTest : public PeerTest {
 protected:
  void SetUp() override {
    PeerTest::SetUp();
    {
      std::lock_guard<std::mutex> lock(g_notesLock);
      g_notes.clear();
    }
    WNDCLASSW wc{};
    wc.lpfnWndProc = FrameProc;
    wc.lpszClassName = u"TdmbTestFrame";
    RegisterClassW(&wc);
    m_frame = CreateWindowExW(0, u"TdmbTestFrame", u"TrkProcMgr", WS_POPUP, 0, 0, 800, 480, nullptr, nullptr,
                              nullptr, nullptr);
    // Feedsift's window stands here, so the back end starts no Feedsift of its
    // own (the Feedsift test takes it away).
    WNDCLASSW plain{};
    plain.lpfnWndProc = DefWindowProcW;
    plain.lpszClassName = u"TdmbTestPlain";
    RegisterClassW(&plain);
    m_feedsift = CreateWindowExW(0, u"TdmbTestPlain", u"FEEDSIFT", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                                 nullptr);
    g_TsPlayer.ClearCallLog();
    ClearTunerPropertyLog();
    SetTsAbsentFilters({});
    g_TDMBVolume = CTDMBVolume();  // as at program start
  }
  void TearDown() override {
    if (m_started) RunWhileClockRuns([] { g_DTDMBPlayCtl.DeInitTDMB(); });
    g_FilterData.ClearChannels();
    g_FilterData.SetNotifyWindow(nullptr);
    g_TDMBAddedLabels.Clear();
    if (m_frame) DestroyWindow(m_frame);
    if (m_feedsift) DestroyWindow(m_feedsift);
    // Feedsift started by the back end itself holds the test's output open until it ends.
    for (const auto& p : platform::ListRootProcesses())
      if (p.programName == "tdmb-peer-standin")
        if (HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, p.pid)) {
          TerminateProcess(h, 9);
          CloseHandle(h);
        }
    PeerTest::TearDown();
  }

  // Puts a made recording into the root at `devicePath` ("\\DataStorage\\...").
  void PutMedium(const std::string& made, const std::u16string& devicePath) {
    std::string relative = platform::ToUtf8(devicePath.substr(1));
    std::replace(relative.begin(), relative.end(), '\\', '/');
    std::string path = HostPath(relative);
    hutest::RunCommand("mkdir -p \"$(dirname '" + path + "')\" && cp '" + made + "' '" + path + "'");
  }

  // Starts the back end as the main frame does (6, 1, 1, the frame, 0). Every
  // service the band gives no recording of its own plays the small broadcast.
  void Start(TDMB_BAND_SCRIPT band, BYTE tpegOnly = 0) {
    if (band.anyService.recording.empty()) {
      PutMedium(MadeMedium("any-48x32.ts", "-f lavfi -i testsrc=size=48x32:rate=5:duration=3 -f lavfi -i "
                                     "sine=frequency=440:sample_rate=48000:duration=3 -c:v libx264 -preset ultrafast -pix_fmt yuv420p "
                                     "-g 5 -c:a aac -b:a 48k -f mpegts"),
                kAnyBroadcast);
      band.anyService.recording = kAnyBroadcast;
    }
    SetTDMBBandScript(band);
    RunWhileClockRuns([&] { ASSERT_TRUE(g_DTDMBPlayCtl.InitTDMB(6, 1, 1, m_frame, tpegOnly)); });
    m_started = true;
    Pump();
  }

  void Restart(const TDMB_BAND_SCRIPT& band) {
    if (m_started) RunWhileClockRuns([] { g_DTDMBPlayCtl.DeInitTDMB(); });
    m_started = false;
    Start(band);
    TakeNotes();
  }

  // Puts services into the store as a scan would, the first DMB one current.
  static void Store(const std::vector<TDMB_ENSEMBLE>& services) {
    g_FilterData.ClearChannels();
    for (const TDMB_ENSEMBLE& e : services) {
      TDMB_CHANNEL c{};
      c.Ensemble = e;
      g_FilterData.AddChannel(&c, 0);
    }
    g_FilterData.LinkTpegData();
  }

  static void Pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  }
  static void AdvanceAndPump(uint64_t ms) {
    for (uint64_t done = 0; done < ms; done += 100) {
      platform::clock::Advance(100);
      Pump();
    }
  }
  static std::vector<TdmbNote> TakeNotes() {
    Pump();
    std::lock_guard<std::mutex> lock(g_notesLock);
    std::vector<TdmbNote> out;
    out.swap(g_notes);
    return out;
  }
  static int Count(const std::vector<TdmbNote>& notes, TdmbNote n) { return int(std::count(notes.begin(), notes.end(), n)); }
  static TdmbNote Status(LPARAM s) { return {TDMB_STATUS_NOTIFY, s}; }

  // Runs work on this thread while another moves virtual time to each deadline.
  // This thread is counted meanwhile, so time moves only while it waits: a
  // stop's own waits are measured, not how slowly a loaded machine runs it.
  static void RunWhileClockRuns(const std::function<void()>& work) {
    platform::clock::CountCallingThread();
    std::atomic<bool> done{false};
    std::thread clock([&] {
      while (!done) {
        if (platform::clock::NextDeadline() != UINT64_MAX)
          platform::clock::Advance(100);
        else
          std::this_thread::yield();
      }
    });
    work();
    done = true;
    platform::clock::UncountCallingThread();  // an advance waiting on this thread goes on
    clock.join();
  }

  // Pumps this (the UI) thread every 10 ms of virtual time until `done` holds or `ms` of
  // virtual time have passed. The thread is counted on the clock meanwhile, so time moves
  // only while it waits: a back-end thread's pause ends only after this thread has taken
  // what was posted before it, however slowly this thread runs on a loaded machine.
  static bool PumpInStepUntil(const std::function<bool()>& done, uint64_t ms) {
    platform::clock::CountCallingThread();
    std::atomic<bool> stop{false};
    std::thread clock([&] {
      while (!stop) {
        uint64_t next = platform::clock::NextDeadline(), now = platform::clock::NowMs();
        if (next != UINT64_MAX)
          platform::clock::Advance(next > now ? next - now : 0);
        else
          std::this_thread::yield();
      }
    });
    const uint64_t end = platform::clock::NowMs() + ms;
    bool held = false;
    for (;;) {
      Pump();
      if ((held = done()) || platform::clock::NowMs() >= end) break;
      Sleep(10);
    }
    stop = true;
    platform::clock::UncountCallingThread();  // an advance waiting on this thread goes on
    clock.join();
    return held;
  }

  // sox's RMS level (dB of full scale) of what the null device played since
  // the last clear, as 48 kHz stereo 16-bit; -200 for silence, nothing played
  // or no answer.
  double PlayedDb() {
    std::vector<uint8_t> bytes = platform::audio::NullDevicePlayed();
    if (bytes.empty()) return -200;
    return hutest::AmplitudeDb(hutest::SoxRmsOf(bytes, HostPath("played.raw"), 48000, 2));
  }
  // The level heard over `ms` of virtual time from now.
  double HeardDb(uint64_t ms) {
    platform::audio::ClearNullDevice();
    AdvanceAndPump(ms);
    return PlayedDb();
  }

  HWND m_frame = nullptr;
  HWND m_feedsift = nullptr;
  bool m_started = false;
};

}  // namespace tdmbtest
