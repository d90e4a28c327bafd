// The frame on a real clock while the movie it was asked to play will not
// open: a file whose type finding stands still, as a slow card or a damaged
// header holds GStreamer. The clock goes on, a touch is answered, and once
// the file has had its time the next one plays.
#include <gst/gst.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "debug_lines.h"
#include "audio/waveout.h"
#include "frame_fixture.h"
#include "kernel/debug.h"
#include "kernel/devroot.h"
#include "playback/movie.h"
#include "user/input.h"

namespace {

using shelltest::FrameTest;
using Clock = std::chrono::steady_clock;

// A header no demultiplexer knows, whose type finding waits until the test opens the gate.
std::mutex g_gateLock;
std::condition_variable g_gateCv;
bool g_gateOpen = false;
int g_held = 0;
void StallingFind(GstTypeFind* find, gpointer) {
  const guint8* head = gst_type_find_peek(find, 0, 8);
  if (!head || std::memcmp(head, "HUSTALL\n", 8) != 0) return;
  std::unique_lock<std::mutex> l(g_gateLock);
  ++g_held;
  g_gateCv.notify_all();
  g_gateCv.wait(l, [] { return g_gateOpen; });
}
void OpenGate() {
  std::lock_guard<std::mutex> l(g_gateLock);
  g_gateOpen = true;
  g_gateCv.notify_all();
}

using shelltest::DebugLines;

// 0.2 s of a 1 kHz square wave, 8 kHz mono 16-bit: the click the buttons play.
std::string ClickWave() {
  const uint32_t samples = 1600, bytes = samples * 2;
  auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto le16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  std::string w = "RIFF" + le32(36 + bytes) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(8000) + le32(16000) +
                  le16(2) + le16(16) + "data" + le32(bytes);
  for (uint32_t i = 0; i < samples; ++i) w += le16((i / 4) % 2 ? 12000 : uint16_t(-12000));
  return w;
}

// The loudest sample the null device played.
int Peak() {
  std::vector<uint8_t> pcm = platform::audio::NullDevicePlayed();
  int peak = 0;
  for (size_t i = 0; i + 1 < pcm.size(); i += 2) peak = std::max(peak, std::abs(int(int16_t(pcm[i] | pcm[i + 1] << 8))));
  return peak;
}

class FrameMediaTest : public FrameTest {
 protected:
  void SetUp() override {
    // Real time: the opening held back is real GStreamer work on other threads, and
    // the screen must keep answering on the clock a person sees meanwhile.
    m_virtualTime = false;
    FrameTest::SetUp();
    platform::audio::ForceOutput(platform::audio::Output::Null);
    gst_init(nullptr, nullptr);
    static bool registered =
        gst_type_find_register(nullptr, "hu-stall", GST_RANK_PRIMARY + 100, StallingFind, nullptr, nullptr, nullptr,
                               nullptr);
    ASSERT_TRUE(registered);
    DebugLines::Clear();
    platform::SetDebugHook(DebugLines::Catch);
  }
  void TearDown() override {
    OpenGate();
    platform::SetDebugHook(nullptr);
    FrameTest::TearDown();
  }
  // Pumps in real time for `ms`.
  void PumpFor(int ms) {
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
      Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  template <class F>
  bool PumpWithin(int seconds, F condition) {
    auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
      Pump();
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  static std::u16string ClockLabel() {
    CString t;
    g_MovieWnd.m_labels[1].GetText(t);
    return std::u16string(t.GetString());
  }
};

TEST_F(FrameMediaTest, AMovieThatDoesNotOpenLeavesTheClockAndTouchesGoingAndTheNextFilePlays) {
  ASSERT_TRUE(hutest::HaveTool("ffmpeg")) << "ffmpeg (package ffmpeg) makes the movie";
  WriteHostFile("SDMMC DISK/Movie/a-stall.mp4", "HUSTALL\n" + std::string(64 << 10, '\x11'));
  ASSERT_EQ(hutest::RunCommand("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=25:duration=3 "
                               "-f lavfi -i sine=frequency=500:duration=3 -c:v libx264 -pix_fmt yuv420p -c:a aac "
                               "-shortest '" + HostPath("SDMMC DISK/Movie/b.mp4") + "'"),
            0);
  WriteHostFile("ResidentFlash/System/Sound/click.wav", ClickWave());
  g_GeneralMovieConfig.SetLastFile(u"\\SDMMC DISK\\Movie\\a-stall.mp4");
  ASSERT_TRUE(g_ShellManager.SaveGeneralMovieConfig());
  StartFrame();
  // The boot scenario ends on the main menu; the movie screen then resumes the last file.
  ASSERT_TRUE(PumpWithin(20, [] {
    return g_ScenarioController.GetState() == SCSTATE_IDLE && g_GeneralConfigData.GetCurrentMode() == 1;
  }));
  ASSERT_TRUE(g_ScenarioController.RunScenario(SCENARIO_MOVIE, 0));
  // The last file's opening stands still in its type finding.
  ASSERT_TRUE(PumpWithin(20, [] {
    std::lock_guard<std::mutex> l(g_gateLock);
    return g_held > 0;
  }));
  ASSERT_TRUE(g_MoviePlayCtl.IsOpening());
  SYSTEMTIME t{};
  t.wYear = 2024, t.wMonth = 5, t.wDay = 17, t.wHour = 12, t.wMinute = 34, t.wSecond = 58;
  ASSERT_TRUE(SetLocalTime(&t));
  ASSERT_TRUE(PumpWithin(3, [] { return ClockLabel() == u"12:34"; })) << platform::ToUtf8(ClockLabel());
  const std::u16string before = ClockLabel();
  // The clock turns to the next minute on the screen meanwhile.
  EXPECT_TRUE(PumpWithin(6, [&] { return !ClockLabel().empty() && ClockLabel() != before; }))
      << platform::ToUtf8(before);
  EXPECT_EQ(ClockLabel(), u"12:35");
  // A touch on volume up, once the start's input lock is over: the click sounds and the volume rises.
  PumpWithin(4, [] { return !g_MovieWnd.IsInputDisabled(); });
  ASSERT_FALSE(g_MovieWnd.IsInputDisabled());
  ASSERT_TRUE(g_MoviePlayCtl.IsOpening());
  const CUL2DButton& up = g_MovieWnd.m_buttons[12];
  RECT wr{};
  GetWindowRect(g_MovieWnd.m_hWnd, &wr);
  const int x = wr.left + up.m_touchX + up.m_touchW / 2, y = wr.top + up.m_touchY + up.m_touchH / 2;
  const UINT volume = g_GeneralMovieConfig.GetVolume();
  platform::audio::ClearNullDevice();
  auto touched = Clock::now();
  platform::user::InjectTouch(platform::user::TouchKind::Down, x, y);
  platform::user::InjectTouch(platform::user::TouchKind::Up, x, y);
  auto since = [&] { return std::chrono::duration<double, std::milli>(Clock::now() - touched).count(); };
  ASSERT_TRUE(PumpWithin(10, [&] { return g_GeneralMovieConfig.GetVolume() == volume + 1; }))
      << "volume " << g_GeneralMovieConfig.GetVolume();
  const double answeredMs = since();
  ASSERT_TRUE(PumpWithin(10, [&] { return Peak() > 8000; })) << "peak " << Peak();
  const double heardMs = since();
  std::fprintf(stdout, "while the movie's opening stood still: the touch answered in %.0f ms, its click heard after %.0f ms\n",
               answeredMs, heardMs);
  EXPECT_TRUE(g_MoviePlayCtl.IsOpening());  // answered while the build still waited
  // The file has its time, then it is refused, the error popup shows and closes, the next file plays.
  ASSERT_TRUE(PumpWithin(30, [] { return DebugLines::Said("ERROR_FILEPLAY_RENDERFILEFAIL"); }));
  ASSERT_TRUE(PumpWithin(30, [] {
    return !g_MoviePlayCtl.IsOpening() && g_MoviePlayCtl.GetPlayState() == 1 &&
           std::u16string(g_GeneralMovieConfig.GetLastFile()) == u"\\SDMMC DISK\\Movie\\b.mp4";
  }));
  EXPECT_TRUE(DebugLines::Said("MoviePlayCtl::Play \\SDMMC DISK\\Movie\\b.mp4"));
  EXPECT_EQ(g_MovieData.m_playList.GetAt(0)->m_playState, -1);  // the refused file
  OpenGate();
}

}  // namespace
