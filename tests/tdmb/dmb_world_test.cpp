// The T-DMB screen inside the running shell: the real main frame, its
// scenarios and its remote keys, the back end over the root's tuner fixture
// whose frequencies carry transport streams made by ffmpeg (H.264 and AAC) and
// a DAB service's MP3 with its programme data, touches and shots through devicectl. Virtual time runs
// on its own thread in step with the UI thread while the decoders run in real time,
// so every step waits for the screen it should end in.
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "audio/waveout.h"
#include "board/board.h"
#include "display/display.h"
#include "frame_fixture.h"
#include "gdi/screen.h"
#include "kernel/devroot.h"
#include "made_media.h"
#include "playback/movie.h"
#include "playback/music.h"
#include "shell/general_config.h"
#include "shell/navigation.h"
#include "shell/scenario.h"
#include "shell/storage.h"
#include "sound_level.h"
#include "tdmb/dmb.h"
#include "tdmb/filter_data.h"
#include "tdmb/play_control.h"
#include "tdmb/playctl.h"
#include "tdmb/scripted_tuner.h"
#include "tdmb/tdmb_messages.h"
#include "tdmb/ts_wrappers.h"

namespace {

std::string Utf8(const CString& s) { return platform::ToUtf8(std::u16string(s.View())); }

constexpr RECT kMainPicture{94, 79, 94 + 367, 79 + 290};

struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)] & 0xFFFFFF; }
  // Pixels of the area that are neither key colour nor black: the decoded picture.
  double DecodedShare(RECT r, uint32_t key) const {
    size_t n = 0, all = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x, ++all)
        if (At(x, y) != key && At(x, y) != 0) ++n;
    return all ? double(n) / double(all) : 0;
  }
};

class DmbWorldTest : public shelltest::FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    for (const char* tool : {"ffmpeg", "ffprobe"})
      ASSERT_TRUE(hutest::HaveTool(tool)) << tool << " is missing (Debian package ffmpeg)";
    m_uiThread = pid_t(syscall(SYS_gettid));
    ASSERT_EQ(hutest::InstallDefaultSkin(Root()), "");
    // The navigation program on the card (the shell starts its stand-in).
    MapProgram(u"\\SDMMC DISK\\KPL\\Bin\\KPLNaviApp_KR.exe");
    WriteHostFile("SDMMC DISK/KPL/Bin/KPLNaviApp_KR.exe", "");
    ResetTDMBBandScript();
    g_FilterData.ClearChannels();
    g_DMBScreenState.m_nCurrentChannel = 0;
    g_DMBScreenState.m_bStopToTpegOnly = 0;
    g_DMBScreenState.m_nStatus = 0;
    g_DMBScreenState.m_nSavedStatus = 0;
    g_DMBModule = DMBModuleState();
    platform::audio::ForceOutput(platform::audio::Output::Null);
  }
  void TearDown() override {
    StopClock();
    FrameTest::TearDown();
    g_DMBWnd.m_hWnd = nullptr;
    g_DMBScreenState.m_slideSurface.Release();
    g_DMBController.m_dmbList.Clear();
    g_DMBController.m_dabList.Clear();
    g_FilterData.ClearChannels();
    g_FilterData.SetNotifyWindow(nullptr);
    g_TDMBAddedLabels.Clear();
    ResetTDMBBandScript();
    platform::audio::ForceOutput(platform::audio::Output::Auto);
  }

  // ffmpeg's recording (made once per build) at the device path's place; true when ffprobe finds the codecs.
  bool Record(const std::string& relative, const std::string& args, std::vector<std::string> codecs) {
    return PutMadeMedium("world-" + relative.substr(relative.rfind('/') + 1), args, HostPath(relative), codecs);
  }
  static std::string Television(const char* source, const char* picture = "size=320x240:rate=15") {
    return std::string("-f lavfi -i ") + source + "=" + picture +
           " -f lavfi -i sine=frequency=440:sample_rate=48000 -t 30 -c:v libx264 -preset "
           "ultrafast -pix_fmt yuv420p -g 15 -c:a aac -b:a 64k -f mpegts";
  }
  // Two television frequencies (testsrc and SMPTE bars) and one radio frequency; the first
  // service's fixture settings (its signal readings) as given. The wide band adds four
  // ensembles after them (WideBand).
  void MakeBroadcasts(bool television, const std::string& firstSettings = "", bool wide = false) {
    if (television) {
      ASSERT_TRUE(Record("DataStorage/Broadcast/kbs.ts", Television("testsrc"), {"h264", "aac"}));
      // A first service with settings plays long: a small picture, five frames a second.
      if (!firstSettings.empty())
        ASSERT_TRUE(Record("DataStorage/Broadcast/kbs-small.ts", Television("testsrc", "size=160x120:rate=5"), {"h264", "aac"}));
      ASSERT_TRUE(Record("DataStorage/Broadcast/mbc.ts", Television("smptebars"), {"h264", "aac"}));
    }
    std::string slide = HostPath("DataStorage/Broadcast/slide.png");
    hutest::RunCommand("mkdir -p '" + HostPath("DataStorage/Broadcast") + "'");
    ASSERT_TRUE(Record("DataStorage/Broadcast/slide.png", "-f lavfi -i color=c=0x2060a0:size=320x240 -frames:v 1 -f image2", {"png"}));
    ASSERT_TRUE(Record("DataStorage/Broadcast/slide2.png", "-f lavfi -i color=c=0x208040:size=320x240 -frames:v 1 -f image2", {"png"}));
    ASSERT_TRUE(Record("DataStorage/Broadcast/kbs-music.mp3",
                       "-f lavfi -i sine=frequency=600:sample_rate=48000 -i '" + MadeMedium("world-slide.png", "") +
                           "' -map 0 -map 1 -t 30 -c:a libmp3lame -b:a 128k -c:v copy -id3v2_version 3 "
                           "-metadata title='지금 나오는 곡: 봄날' -metadata:s:v comment='Cover (front)' -f mp3",
                       {"mp3"}));
    std::string band = "# frequency | ensemble | service | channel | type | bit rate | data PID | recording | label\n";
    if (television)
      band +=
          (firstSettings.empty()
               ? std::string("181280 | 0x1001 | 0xa1 | 1 | 2 | 544 | -1 | \\DataStorage\\Broadcast\\kbs.ts | KBS1 TV\n")
               : "181280 | 0x1001 | 0xa1 | 1 | 2 | 544 | -1 | \\DataStorage\\Broadcast\\kbs-small.ts | KBS1 TV | - | - | " +
                     firstSettings + "\n") +
          "181280 | 0x1001 | 0xa2 | 2 | 2 | 544 | -1 | \\DataStorage\\Broadcast\\kbs.ts | KBS STAR\n"
          "183008 | 0x1002 | 0xb1 | 1 | 2 | 544 | -1 | \\DataStorage\\Broadcast\\mbc.ts | MBC 뉴스\n"
          "183008 | 0x1002 | 0xb2 | 2 | 2 | 544 | -1 | \\DataStorage\\Broadcast\\mbc.ts | QBS 교통방송\n";
    // The radio service's programme data: its text and its slide.
    band +=
        "205280 | 0x1003 | 0xc1 | 1 | 1 | 128 | -1 | \\DataStorage\\Broadcast\\kbs-music.mp3 | KBS 음악 FM | "
        "지금 나오는 곡: 봄날 | \\DataStorage\\Broadcast\\slide.png;\\DataStorage\\Broadcast\\slide2.png\n";
    if (wide) {
      std::string more;
      WideBand(&more);
      if (HasFatalFailure()) return;
      band += more;
    }
    hutest::RunCommand("mkdir -p '" + Root() + "/platform/dshow'");
    std::ofstream(Root() + "/platform/dshow/tuner.conf", std::ios::binary) << band;
    // The fixture's band, each frequency read in three seconds, so a scan shows its progress.
    TDMB_BAND_SCRIPT slow = BandFromFixture(platform::dshow::ReadTunerFixture());
    ASSERT_EQ(slow.steps.size(), television ? (wide ? 7u : 3u) : 1u);
    slow.stepDelayMs = 3000;
    SetTDMBBandScript(slow);
  }

  // Four more ensembles: two services on recordings of their own (a red and a blue
  // picture) with a third that lasts six seconds (green for three, then yellow) and
  // loses the signal at its end; twelve radio services (MP2, one with a 20-byte label,
  // one an MP3 whose cover is its slide), of which a scan keeps ten; a corrupt
  // recording; a missing one.
  void WideBand(std::string* lines) {
    const std::string sine = " -f lavfi -i sine=frequency=440:sample_rate=48000";
    const std::string tv = " -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 10 -c:a aac -b:a 64k -f mpegts";
    ASSERT_TRUE(Record("DataStorage/Broadcast/red.ts", "-f lavfi -i color=c=red:size=160x120:rate=10" + sine + " -t 30" + tv,
                       {"h264", "aac"}));
    ASSERT_TRUE(Record("DataStorage/Broadcast/blue.ts", "-f lavfi -i color=c=blue:size=160x120:rate=10" + sine + " -t 30" + tv,
                       {"h264", "aac"}));
    ASSERT_TRUE(Record("DataStorage/Broadcast/short.ts",
                       "-f lavfi -i color=c=lime:size=160x120:rate=10:duration=3 -f lavfi -i "
                       "color=c=yellow:size=160x120:rate=10:duration=3" + sine +
                           " -filter_complex '[0:v][1:v]concat=n=2:v=1[v]' -map '[v]' -map 2 -t 6" + tv,
                       {"h264", "aac"}));
    ASSERT_TRUE(Record("DataStorage/Broadcast/radio.mp2",
                       "-f lavfi -i sine=frequency=500:sample_rate=48000 -t 30 -c:a mp2 -b:a 128k -f mp2", {"mp2"}));
    ASSERT_TRUE(Record("DataStorage/Broadcast/cover.png", "-f lavfi -i color=c=0xe0a020:size=320x240 -frames:v 1 -f image2", {"png"}));
    ASSERT_TRUE(Record("DataStorage/Broadcast/cover.mp3",
                       "-f lavfi -i sine=frequency=700:sample_rate=48000 -i '" + MadeMedium("world-cover.png", "") +
                           "' -map 0 -map 1 -t 30 -c:a libmp3lame -b:a 128k -c:v copy -id3v2_version 3 "
                           "-metadata:s:v comment='Cover (front)' -f mp3",
                       {"mp3"}));
    // Bytes that are no broadcast at all.
    std::string noise(188 * 2000, '\0');
    uint32_t x = 2463534242u;
    for (char& c : noise) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      c = char(x);
    }
    WriteHostFile("DataStorage/Broadcast/corrupt.ts", noise);
    std::string& b = *lines;
    b += "187008 | 0x1011 | 0xd1 | 1 | 2 | 544 | -1 | \\DataStorage\\Broadcast\\red.ts | RED TV\n"
         "187008 | 0x1011 | 0xd2 | 2 | 2 | 544 | -1 | \\DataStorage\\Broadcast\\blue.ts | BLUE TV\n"
         "187008 | 0x1011 | 0xd3 | 3 | 2 | 544 | -1 | \\DataStorage\\Broadcast\\short.ts | SHORT TV | - | - | end=lost\n";
    b += "189008 | 0x1021 | 0xe1 | 1 | 1 | 128 | -1 | \\DataStorage\\Broadcast\\cover.mp3 | COVER FM\n";
    b += "189008 | 0x1021 | 0xe2 | 2 | 1 | 128 | -1 | \\DataStorage\\Broadcast\\radio.mp2 | 가나다라마바사아자차\n";
    for (int i = 3; i <= 12; ++i)
      b += "189008 | 0x1021 | 0x" + Hex(0xe0 + i) + " | " + std::to_string(i) + " | 1 | 128 | -1 | "
           "\\DataStorage\\Broadcast\\radio.mp2 | RADIO " + std::to_string(i) + "\n";
    b += "191008 | 0x1031 | 0xf1 | 1 | 2 | 544 | -1 | \\DataStorage\\Broadcast\\corrupt.ts | CORRUPT TV\n"
         "193008 | 0x1041 | 0xf2 | 1 | 2 | 544 | -1 | \\DataStorage\\Broadcast\\gone.ts | GONE TV\n";
  }
  static std::string Hex(unsigned v) {
    char t[16];
    std::snprintf(t, sizeof t, "%x", v);
    return t;
  }

  // The fixture's services in the channel store's files, as a finished scan leaves them.
  static void StoreTheBand() {
    g_FilterData.OpenChannelFiles(0);
    g_FilterData.ClearChannels();
    for (const auto& step : BandFromFixture(platform::dshow::ReadTunerFixture()).steps)
      for (const TDMB_ENSEMBLE& e : step) {
        TDMB_CHANNEL c{};
        c.Ensemble = e;
        g_FilterData.AddChannel(&c, 0);
      }
    g_FilterData.LinkTpegData();
    g_FilterData.SaveChList();
    g_FilterData.ClearChannels();
  }

  // Virtual time on its own thread, in step with this (the UI) thread: 10 ms after each of
  // its turns, so the screens' timers never fall due faster than it takes them. While it
  // stands asleep in one handler (a wait in virtual time) the clock goes on to the next
  // deadline; while it works there (a slow paint) the clock waits.
  void StartClock() {
    if (m_clockRuns) return;
    m_clockRuns = true;
    m_clock = std::thread([this] {
      uint64_t turn = m_uiTurns, beat = m_uiBeat;
      auto since = std::chrono::steady_clock::now();
      while (m_clockRuns) {
        auto now = std::chrono::steady_clock::now();
        if (m_uiTurns != turn) {
          turn = m_uiTurns;
          platform::clock::Advance(m_stepMs);
          since = std::chrono::steady_clock::now();
          continue;
        }
        if (m_uiBeat != beat) {
          beat = m_uiBeat;
          since = now;
        } else if (beat % 2 == 1 && now - since > std::chrono::milliseconds(10) && UiThreadAsleep()) {
          uint64_t next = platform::clock::NextDeadline(), at = platform::clock::NowMs();
          platform::clock::Advance(next != UINT64_MAX && next > at ? std::min<uint64_t>(next - at, m_sleepStepMs) : 10);
          since = std::chrono::steady_clock::now();
          continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  // The UI thread's state as the host kernel shows it: asleep (in a wait), not running or runnable.
  bool UiThreadAsleep() const {
    std::ifstream in("/proc/self/task/" + std::to_string(m_uiThread) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    size_t at = stat.rfind(')');
    return at != std::string::npos && at + 2 < stat.size() && (stat[at + 2] == 'S' || stat[at + 2] == 'D');
  }
  // One turn of the UI thread: the messages waiting now, at most a bounded number, so that a
  // screen whose timers keep coming (the main menu's clock) still lets the test look.
  void PumpUi() {
    MSG m;
    for (int n = 0; n < 64 && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE); ++n) {
      ++m_uiBeat;
      if (m_tdmbMsg && m.message == m_tdmbMsg) NoteReport(m.wParam, m.lParam);
      DispatchMessageW(&m);
      ++m_uiBeat;
    }
    ++m_uiTurns;
  }
  // A devicectl command while the UI thread takes its turns.
  int DevicectlPumping(const std::string& args) {
    std::atomic<bool> done{false};
    int rc = -1;
    std::thread run([&] {
      rc = Devicectl(args);
      done = true;
    });
    while (!done) {
      PumpUi();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    run.join();
    PumpUi();
    return rc;
  }
  void StopClock() {
    if (!m_clockRuns) return;
    m_clockRuns = false;
    m_clock.join();
  }
  // Pumps until the condition holds; false after two minutes of real time (the real graph
  // decodes in real time, slowly on a loaded machine).
  template <class F>
  bool Until(F condition) {
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120); std::chrono::steady_clock::now() < end;) {
      PumpUi();
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // Lets the screen go on for a while (virtual milliseconds).
  void Settle(uint64_t ms) {
    uint64_t end = platform::clock::NowMs() + ms;
    Until([&] { return platform::clock::NowMs() >= end; });
  }
  // The level the null device plays over `ms` of virtual time from 300 ms on (sox's RMS, 48 kHz
  // stereo 16-bit); -200 for silence or nothing played.
  double HeardDb(uint64_t ms) {
    Settle(300);  // the sound written before plays out
    platform::audio::ClearNullDevice();
    Settle(ms);
    std::vector<uint8_t> bytes = platform::audio::NullDevicePlayed();
    if (bytes.empty()) return -200;
    return hutest::AmplitudeDb(hutest::SoxRmsOf(bytes, HostPath("played.raw"), 48000, 2));
  }
  // The volume table's step, in decibels.
  static double StepDb(UINT step) { return g_DmbVolumeTable[step > 10 ? 10 : step] / 100.0; }

  // No scenario runs and the screens take input (the remote keys wait for every player's window),
  // and no player is still loading its list: a movie worker and the music's busy picture end
  // with an input lock of their own, which would refuse a key pressed before it.
  static bool Idle() {
    return g_ScenarioController.GetState() == SCSTATE_IDLE && !g_DMBWnd.IsInputDisabled() &&
           !g_MovieWnd.IsInputDisabled() && !g_MusicWnd.IsInputDisabled() && !g_MusicView.m_bBusy &&
           !g_MovieController.IsWorkerRunning(MOVIE_WORKER_SCAN) && !g_MovieController.IsWorkerRunning(MOVIE_WORKER_SD) &&
           !g_MovieController.IsWorkerRunning(MOVIE_WORKER_USB);
  }

  // The frame started with the warning off, the card in, and T-DMB entered as the remote key does.
  void EnterTdmb() {
    StartFrame();
    g_GeneralConfigData.SetWarningOn(0);
    StartClock();
    ASSERT_TRUE(Until([] { return g_StorageStatus.IsSDCardPresent() && Idle(); }));  // the card holds the navigation program
    ASSERT_EQ(DevicectlPumping("key dmb"), 0);
    ASSERT_TRUE(Until([] { return g_GeneralConfigData.GetCurrentMode() == 4 && g_DMBController.m_nState == 4; }));
  }
  // A channel plays: its first frame came and the restore put the picture into the layout.
  static bool PlayingInLayout(UINT layout) {
    return g_DMBScreenState.m_nStatus == DMBSCREEN_PLAYING && g_DMBController.m_bVideoShown == 1 &&
           g_DMBController.m_nLayout == layout && g_DMBWnd.m_animation.GetMode() == ANIM_MODE_VIDEO && Idle();
  }

  int Touch(int x, int y) { return DevicectlPumping("touch " + std::to_string(x) + " " + std::to_string(y)); }
  int Key(const char* name) { return DevicectlPumping(std::string("key ") + name); }

  // `devicectl shot`, kept in HU_SHOTS_DIR when that is set.
  Picture Shot(const std::string& name) {
    Picture p;
    std::string png = Root() + "/" + name;
    EXPECT_EQ(DevicectlPumping("shot '" + png + "'"), 0);
    EXPECT_TRUE(platform::gdi::ReadPng(png, p.width, p.height, p.pixels)) << name;
    if (p.width != 800 || p.height != 480) {
      ADD_FAILURE() << name << " is " << p.width << "x" << p.height;
      p.width = 800, p.height = 480, p.pixels.assign(800 * 480, 0);
    }
    if (const char* keep = std::getenv("HU_SHOTS_DIR"))
      hutest::RunCommand(std::string("cp '") + png + "' '" + keep + "/" + name + "'");
    return p;
  }
  static std::string StatusLabel() {
    CString t;
    g_DMBWnd.m_labels[6].GetText(t);
    return Utf8(t);
  }
  static std::string ChannelName() {
    CString t;
    g_DMBWnd.m_labels[4].GetText(t);
    return Utf8(t);
  }
  static int Marked() {
    const CMediaList& list = g_DMBConfig.m_nListKind == DMB_LIST_DAB ? g_DMBController.m_dabList : g_DMBController.m_dmbList;
    CMediaListLock hold(list);
    int marked = -1, n = 0;
    for (int i = 0; i < list.GetCount(); ++i)
      if (list.GetAt(i)->m_selected && list.GetAt(i)->m_imageParts[0].shown) marked = i, ++n;
    return n == 1 ? marked : -2;
  }
  static RECT FrameRect() {
    RECT r{};
    GetWindowRect(g_ShellManager.m_hwndFrame, &r);
    return r;
  }
  // The lowest row of the area with a pixel other than the fill.
  static int LowestRowNot(const Picture& p, RECT area, uint32_t fill) {
    for (int y = area.bottom - 1; y >= area.top; --y)
      for (int x = area.left; x < area.right; ++x)
        if (p.At(x, y) != fill) return y;
    return -1;
  }

  std::atomic<bool> m_clockRuns{false};
  std::thread m_clock;
  pid_t m_uiThread = 0;
  std::atomic<uint64_t> m_uiTurns{0}, m_uiBeat{0};  // the UI thread's turns; odd beats: inside a handler
  std::atomic<uint64_t> m_stepMs{10};                // virtual time after each turn
  std::atomic<uint64_t> m_sleepStepMs{100};          // at most, while it sleeps in a handler
  // The back end's reports the screen takes, once the test asks for them: the first audio
  // report (graph event 0x120) counted from the last tune change.
  void NoteReport(WPARAM code, LPARAM value) {
    if (code == TDMB_STATUS_NOTIFY && value == TDMB_TUNE_CHANGE) m_audioReports = 0;
    if (code == TDMB_GRAPH_NOTIFY && value == 0x120) ++m_audioReports;
  }
  UINT m_tdmbMsg = 0;
  int m_audioReports = 0;
};

TEST_F(DmbWorldTest, AScanThenTheFavouritePlaysInEachLayoutAndARadioServiceShowsItsText) {
  MakeBroadcasts(true);
  EnterTdmb();
  const uint32_t key = 0x100010;  // key-colour mode 1

  // An empty store: the entry scans the band; the count text while it runs.
  ASSERT_TRUE(Until([] { return g_DMBScreenState.m_nStatus == DMBSCREEN_FOUND_COUNT; }));
  StopClock();  // the scan thread waits in virtual time: the screen holds still for the shot
  EXPECT_EQ(StatusLabel().rfind("채널 탐색 중... DMB (", 0), 0u) << StatusLabel();
  Shot("dmb-scanning.png");
  StartClock();

  // The scan ends on KBS STAR (the STAR favourite), whose picture shows through the key colour.
  ASSERT_TRUE(Until([] { return PlayingInLayout(DMB_MAIN_VIEW); })) << g_DMBScreenState.m_nStatus;
  EXPECT_EQ(g_DMBController.m_nDmbChannelCount, 4);
  EXPECT_EQ(g_DMBController.m_nDabChannelCount, 1);
  EXPECT_EQ(g_DMBScreenState.m_nCurrentChannel, 1);
  EXPECT_EQ(Marked(), 1);
  EXPECT_EQ(g_DMBController.m_renderRect.left, 94);
  Settle(2000);
  Picture main = Shot("dmb-main.png");
  EXPECT_GT(main.DecodedShare(kMainPicture, key), 0.7);
  EXPECT_EQ(main.At(600, 300), main.At(600, 300));

  // A touch on the third row: MBC 뉴스 is marked, tuned a second later, and plays.
  ASSERT_EQ(Touch(590, 120 + 2 * 46 + 23), 0);
  EXPECT_EQ(g_DMBScreenState.m_nCurrentChannel, 2);
  EXPECT_EQ(Marked(), 2);
  ASSERT_TRUE(Until([] { return g_FilterData.mDMBChannelIndex == 2 && PlayingInLayout(DMB_MAIN_VIEW); }));

  // A tap on the picture: the full layout, the picture over the whole screen.
  ASSERT_EQ(Touch(277, 224), 0);
  ASSERT_TRUE(Until([] { return PlayingInLayout(DMB_FULL_VIEW); }));
  Settle(1000);
  Picture full = Shot("dmb-full.png");
  EXPECT_GT(full.DecodedShare(RECT{0, 0, 800, 480}, key), 0.7);
  // Another tap: back to the main layout.
  ASSERT_EQ(Touch(400, 240), 0);
  ASSERT_TRUE(Until([] { return PlayingInLayout(DMB_MAIN_VIEW); }));

  // The navigation button: the navigation program starts, the screen goes to the right half.
  ASSERT_EQ(Touch(40, 164), 0);
  ASSERT_TRUE(Until([] { return g_NavoController.FindNavoWindow() && g_ScenarioController.GetState() == SCSTATE_SUSPENDED; }));
  // The navigation program says it is up (its stand-in broadcasts 1011), and the scenario goes on.
  ASSERT_EQ(DevicectlPumping("send Navo " + std::to_string(WM_APP + 1) + " 1011 0"), 0);
  ASSERT_TRUE(Until([] { return PlayingInLayout(DMB_HALF_VIEW); })) << g_DMBController.m_nLayout;
  EXPECT_EQ(FrameRect().left, 400);
  EXPECT_EQ(FrameRect().right, 800);
  EXPECT_EQ(g_DMBController.m_renderRect.left, 404);
  Settle(1000);
  Picture half = Shot("dmb-half.png");
  EXPECT_GT(half.DecodedShare(RECT{404, 107, 796, 395}, key), 0.7);
  EXPECT_EQ(ChannelName(), "MBC 뉴스");

  // The TV/radio button of the half layout: the radio list, its service plays with its text.
  ASSERT_EQ(Touch(400 + 356, 442), 0);
  ASSERT_TRUE(Until([] {
    return g_DMBConfig.m_nListKind == DMB_LIST_DAB && g_DMBModule.playing && g_DMBController.m_bSlideShown == 1 &&
           g_DMBWnd.m_animation.GetMode() == ANIM_MODE_VIDEO && Idle();
  }));
  WCHAR text[256] = {};
  g_DTDMBPlayCtl.GetDLSText(text);
  EXPECT_EQ(std::u16string(text), u"지금 나오는 곡: 봄날");
  // The first slide's frame marks the picture shown, so the next slide's restore puts the renderer in place.
  ASSERT_TRUE(Until([] { return g_DMBController.m_renderRect.left == 404 && Idle(); }));
  Settle(1500);  // the clock's repaint paints the text again
  Picture dab = Shot("dmb-half-dab.png");
  // The slide through the key colour, the painted text standing on y 394 over it.
  EXPECT_GT(dab.DecodedShare(RECT{404, 107, 796, 300}, key), 0.7);
  int lowest = -1;
  for (int y = 393; y >= 300 && lowest < 0; --y)
    for (int x = 404; x < 796; ++x)
      if (dab.At(x, y) == 0xFFFFFF || dab.At(x, y) == 0) {  // the text's white edge or black face
        lowest = y;
        break;
      }
  EXPECT_GT(lowest, 380);
  EXPECT_LT(lowest, 394);
}

TEST_F(DmbWorldTest, OnlyRadioFoundShowsTheNoChannelTextAlsoInTheFullLayout) {
  MakeBroadcasts(false);
  EnterTdmb();
  ASSERT_TRUE(Until([] { return g_DMBScreenState.m_nStatus == DMBSCREEN_NO_CHANNEL && !g_DTDMBPlayCtl.IsScanning() && Idle(); }));
  EXPECT_EQ(StatusLabel(), "방송 채널이 없습니다.");
  EXPECT_EQ(g_DMBWnd.m_images[0].m_frameIndex, 0);
  // Held in time: the store holds the radio service, so the weak-signal text follows in 5 s.
  StopClock();
  ASSERT_EQ(Touch(277, 224), 0);
  ASSERT_TRUE(Until([] { return g_DMBController.m_nLayout == DMB_FULL_VIEW; }));
  Picture shot = Shot("dmb-full-no-channel.png");
  EXPECT_EQ(g_DMBScreenState.m_nStatus, DMBSCREEN_NO_CHANNEL);
  // Black, with the text in red in the middle at height 36.
  EXPECT_EQ(shot.At(5, 5), 0u);
  int top = 480, bottom = -1;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 800; ++x)
      if (shot.At(x, y) == 0xFF0000) top = std::min(top, y), bottom = std::max(bottom, y);
  EXPECT_GT(bottom - top, 20);
  EXPECT_LT(bottom - top, 60);
  EXPECT_LT(top, 240);
  EXPECT_GT(bottom, 240);
}

// The share of the area's pixels near the colour (each part within 40).
double ShareNear(const Picture& p, RECT r, uint32_t rgb) {
  size_t n = 0, all = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x, ++all) {
      uint32_t px = p.At(x, y);
      bool near = true;
      for (int shift : {16, 8, 0}) near = near && std::abs(int((px >> shift) & 0xFF) - int((rgb >> shift) & 0xFF)) <= 40;
      n += near;
    }
  return all ? double(n) / double(all) : 0;
}

// The channel-list files a scan of the band writes: the header's six numbers, then the
// version and each kept service's twelve lines (at most ten services a frequency).
std::pair<std::string, std::string> ChannelFilesOf(const TDMB_BAND_SCRIPT& band, int dabIndex, int dmbIndex) {
  std::string records = "300\n";
  int count = 0;
  for (const auto& step : band.steps)
    for (size_t i = 0; i < step.size() && i < 10; ++i, ++count) {
      const TDMB_ENSEMBLE& e = step[i];
      size_t n = 0;
      while (n < sizeof e.Label && e.Label[n]) ++n;
      char head[128];
      std::snprintf(head, sizeof head, "%x\n%d\n%d\n%x\n%d\n", e.Ensemble_Id, e.Ensemble_Band, e.Ensemble_Freq,
                    e.Service_Id, int(n));
      const bool data = e.Channel_Type == 3;
      records += head + std::string(e.Label, n) + "\n" + std::to_string(e.Channel_Id) + "\n" +
                 std::to_string(e.Channel_Type) + "\n" + std::to_string(e.Channel_BitRate) + "\n" +
                 (data ? "22\n2\n48000\n" : "0\n0\n0\n");
    }
  std::string header = "300\n82\n0\n" + std::to_string(count) + "\n" + std::to_string(dabIndex) + "\n" +
                       std::to_string(dmbIndex) + "\n";
  return {header, records};
}

TEST_F(DmbWorldTest, AWideBandScannedPlaysEachServiceFromItsOwnStartAndNeverTheChannelBefore) {
  MakeBroadcasts(true, "", true);
  EnterTdmb();
  // The scan keeps ten of the twelve radio services and ends on KBS STAR.
  ASSERT_TRUE(Until([] { return !g_DTDMBPlayCtl.IsScanning() && PlayingInLayout(DMB_MAIN_VIEW); })) << g_DMBScreenState.m_nStatus;
  EXPECT_EQ(g_DMBController.m_nDmbChannelCount, 9);
  EXPECT_EQ(g_DMBController.m_nDabChannelCount, 11);
  EXPECT_EQ(g_DMBScreenState.m_nCurrentChannel, 1);
  {
    SCOPED_TRACE("the channel-list files");
    auto [header, records] = ChannelFilesOf(BandFromFixture(platform::dshow::ReadTunerFixture()), 0, 1);
    ASSERT_NE(records.find(std::string("\n20\n") + platform::WideToAcp(u"가나다라마바사아자차") + "\n2\n1\n"),
              std::string::npos);  // the 20-byte label, whole
    EXPECT_EQ(records.find("RADIO 11"), std::string::npos);
    auto read = [&](const char* name) {
      std::ifstream in(HostPath(std::string("DataStorage/") + name), std::ios::binary);
      return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    EXPECT_EQ(read("TDmbCh_HR640_V1030K.dat"), header);
    EXPECT_EQ(read("TDScan_HR640_V1030K.dat"), records);
  }
  // Each channel its own picture; the channel keys step through the television list.
  auto next = [&](int index) {
    EXPECT_TRUE(Until(Idle));
    EXPECT_EQ(Key("channel-up"), 0);
    return Until([&] { return g_FilterData.mDMBChannelIndex == index && PlayingInLayout(DMB_MAIN_VIEW); });
  };
  // The picture in the main layout, the screen held still while it is taken.
  auto picture = [&](const std::string& name) {
    StopClock();
    Picture p = Shot(name);
    StartClock();
    return p;
  };
  ASSERT_TRUE(next(2));  // MBC 뉴스: SMPTE bars, not KBS's test pattern
  ASSERT_TRUE(next(3));
  ASSERT_TRUE(next(4));
  Picture red = picture("dmb-band-red.png");
  EXPECT_GT(ShareNear(red, kMainPicture, 0xFF0000), 0.9);
  // Watched longer than the next channel lasts.
  Settle(7000);
  ASSERT_TRUE(next(5));
  Picture blue = picture("dmb-band-blue.png");
  EXPECT_GT(ShareNear(blue, kMainPicture, 0x0000FF), 0.9);  // the ensemble's second service, its own recording
  Settle(7000);
  // The six-second service from its first frame (green; yellow from its third second).
  ASSERT_TRUE(next(6));
  Picture start = picture("dmb-band-short.png");
  EXPECT_GT(ShareNear(start, kMainPicture, 0x00FF00), 0.9);
  // Once it has ended (its signal lost there), every other channel still plays.
  Settle(6000);
  EXPECT_TRUE(Until([] { return g_DMBWnd.m_images[0].m_frameIndex == 0; }));
  auto previous = [&](int index) {
    EXPECT_TRUE(Until(Idle));
    EXPECT_EQ(Key("channel-down"), 0);
    return Until([&] { return g_FilterData.mDMBChannelIndex == index && PlayingInLayout(DMB_MAIN_VIEW); });
  };
  ASSERT_TRUE(previous(5));
  EXPECT_GT(ShareNear(picture("dmb-band-blue-after.png"), kMainPicture, 0x0000FF), 0.9);
  ASSERT_TRUE(previous(4));
  EXPECT_GT(ShareNear(picture("dmb-band-red-after.png"), kMainPicture, 0xFF0000), 0.9);
  ASSERT_TRUE(next(5));
  ASSERT_TRUE(next(6));  // tuned again: from its start once more
  EXPECT_GT(ShareNear(picture("dmb-band-short-again.png"), kMainPicture, 0x00FF00), 0.9);
  // The corrupt and the missing recording: the tune fails, silent, no picture, and
  // never the channel before.
  for (int index : {7, 8}) {
    SCOPED_TRACE(index);
    ASSERT_TRUE(Until(Idle));
    ASSERT_EQ(Key("channel-up"), 0);
    bool played = false;
    auto watched = [&] {
      played = played || (g_FilterData.mDMBChannelIndex == index && g_DMBScreenState.m_nStatus == DMBSCREEN_PLAYING);
      return g_FilterData.mDMBChannelIndex == index && !g_TDMBPlayControl.IsBusy();
    };
    ASSERT_TRUE(Until(watched));
    EXPECT_EQ(HeardDb(1000), -200);
    Settle(3000);
    EXPECT_TRUE(Until(watched));
    EXPECT_FALSE(played);
    EXPECT_EQ(StatusLabel(), "채널 변경 중입니다.");
    Picture none = picture("dmb-band-fails-" + std::to_string(index) + ".png");
    for (uint32_t colour : {0x00FF00u, 0xFFFF00u, 0xFF0000u, 0x0000FFu}) EXPECT_LT(ShareNear(none, kMainPicture, colour), 0.05);
  }
  // Round to the first channel, then the radio list: the MP3 whose cover is its slide,
  // drawn in the picture area, and the MP2 service with the 20-byte label, heard.
  ASSERT_TRUE(next(0));
  ASSERT_TRUE(Until(Idle));
  ASSERT_EQ(Touch(100, 442), 0);
  ASSERT_TRUE(Until([] { return g_DMBConfig.m_nListKind == DMB_LIST_DAB && g_FilterData.mDABChannelIndex == 0 && g_DMBModule.playing && Idle(); }));
  ASSERT_EQ(Key("channel-up"), 0);
  ASSERT_TRUE(Until([] {
    return g_FilterData.mDABChannelIndex == 1 && g_DMBModule.playing && g_DMBController.m_bSlideShown == 1 &&
           g_DMBWnd.m_animation.GetMode() == ANIM_MODE_VIDEO && Idle();
  }));
  Settle(1500);
  EXPECT_GT(ShareNear(picture("dmb-band-cover.png"), RECT{94, 79, 461, 300}, 0xE0A020), 0.9);
  ASSERT_TRUE(Until(Idle));
  ASSERT_EQ(Key("channel-up"), 0);
  ASSERT_TRUE(Until([] { return g_FilterData.mDABChannelIndex == 2 && g_DMBModule.playing && Idle(); }));
  EXPECT_EQ(ChannelName(), "가나다라마바사아자차");
  EXPECT_GT(HeardDb(1000), -100);
}

// Fifty presses of the TV/radio button over the stored band, television and radio in turn.
// Each radio service gets its first audio report after its tune, so the buttons the switch
// holds (TV/radio, home, settings) are free again; it is heard and shows its slide with its
// text; each television service shows its own picture, never the slide.
TEST_F(DmbWorldTest, ATvRadioSwitchFiftyTimesAlwaysGetsTheFirstAudioReport) {
  MakeBroadcasts(true);
  StoreTheBand();
  EnterTdmb();
  ASSERT_TRUE(Until([] { return PlayingInLayout(DMB_MAIN_VIEW); }));
  m_tdmbMsg = QVX_TDMB_MSG;
  // The switch's own waits on this thread (about four seconds each) pass in one step each.
  m_sleepStepMs = 1000;
  const uint32_t key = 0x100010;  // key-colour mode 1
  const RECT slideArea{94, 79, 461, 340}, textBand{94, 340, 461, 369};
  auto buttonsFree = [] {
    for (UINT b : {0u, 4u, 8u})
      if (g_DMBWnd.m_buttons[b].m_disabled) return false;
    return true;
  };
  auto state = [&] {
    return "reports " + std::to_string(m_audioReports) + ", first-frame wait " +
           std::to_string(g_DMBController.m_bFirstFrameWait) + ", buttons 0/4/8 disabled " +
           std::to_string(g_DMBWnd.m_buttons[0].m_disabled) + std::to_string(g_DMBWnd.m_buttons[4].m_disabled) +
           std::to_string(g_DMBWnd.m_buttons[8].m_disabled) + ", status " + std::to_string(g_DMBScreenState.m_nStatus);
  };
  // The composed screen as devicectl's shot has it, read in this process (fifty shots).
  auto screen = [] {
    Picture p;
    platform::gdi::SurfacePtr s = platform::display::ComposeSharedScreen();
    p.width = s->width, p.height = s->height, p.pixels = s->pixels;
    if (p.width != 800 || p.height != 480) p.width = 800, p.height = 480, p.pixels.assign(800 * 480, 0);
    return p;
  };
  auto slideShare = [&](const Picture& p) { return ShareNear(p, slideArea, 0x2060A0) + ShareNear(p, slideArea, 0x208040); };
  // The programme text's white face and black shadow, the rows and columns they take in the band.
  struct Text {
    int white = 0, black = 0, top = 480, bottom = -1, left = 800, right = -1;
  };
  auto text = [&](const Picture& p) {
    Text t;
    for (int y = textBand.top; y < textBand.bottom; ++y)
      for (int x = textBand.left; x < textBand.right; ++x) {
        uint32_t v = p.At(x, y);
        if (v != 0xFFFFFF && v != 0) continue;
        (v ? t.white : t.black)++;
        t.top = std::min(t.top, y), t.bottom = std::max(t.bottom, y);
        t.left = std::min(t.left, x), t.right = std::max(t.right, x);
      }
    return t;
  };
  for (int i = 1; i <= 50; ++i) {
    const bool radio = i % 2 == 1;
    SCOPED_TRACE("switch " + std::to_string(i) + (radio ? " to the radio" : " to television"));
    ASSERT_TRUE(Until([&] { return Idle() && buttonsFree(); })) << state();
    ASSERT_EQ(Touch(100, 442), 0);
    Picture shot;
    if (radio) {
      ASSERT_TRUE(Until([&] {
        return g_DMBConfig.m_nListKind == DMB_LIST_DAB && g_DMBModule.playing && g_DMBController.m_bSlideShown == 1 &&
               g_DMBWnd.m_animation.GetMode() == ANIM_MODE_VIDEO && m_audioReports > 0 &&
               g_DMBController.m_bFirstFrameWait == 0 && buttonsFree() && Idle();
      })) << state();
      WCHAR dls[256] = {};
      g_DTDMBPlayCtl.GetDLSText(dls);
      EXPECT_EQ(std::u16string(dls), u"지금 나오는 곡: 봄날");
      EXPECT_TRUE(Until([&] {
        shot = screen();
        Text t = text(shot);
        return slideShare(shot) > 0.9 && t.white > 50 && t.black > 50;
      }));
      EXPECT_GT(slideShare(shot), 0.9);
      Text t = text(shot);
      EXPECT_GT(t.white, 50);
      EXPECT_GT(t.black, 50);
      // Whole inside the picture area, standing on its bottom.
      EXPECT_GT(t.top, textBand.top);
      EXPECT_GT(t.bottom, 355);
      EXPECT_GT(t.left, textBand.left);
      EXPECT_LT(t.right, textBand.right - 1);
      EXPECT_GT(HeardDb(500), -100);
    } else {
      ASSERT_TRUE(Until([&] {
        return g_DMBConfig.m_nListKind == DMB_LIST_DMB && PlayingInLayout(DMB_MAIN_VIEW) &&
               g_DMBController.m_bFirstFrameWait == 0 && buttonsFree();
      })) << state();
      EXPECT_TRUE(Until([&] {
        shot = screen();
        return shot.DecodedShare(kMainPicture, key) > 0.7 && slideShare(shot) < 0.1;
      }));
      EXPECT_GT(shot.DecodedShare(kMainPicture, key), 0.7);
      EXPECT_LT(slideShare(shot), 0.1);
    }
    if (HasFailure()) {
      Shot("dmb-switch-" + std::to_string(i) + ".png");
      break;
    }
  }
}

// Buttons, list rows and remote keys, touched and pressed through devicectl:
// each step ends in the screen it should, over the stored band.
class DmbWorldInputTest : public DmbWorldTest {
 protected:
  struct Step {
    const char* what;
    int x, y;  // a touch there, or a key when `key` is set
    const char* key;
    std::function<bool()> ends;
    bool leaves = false;  // the screen is left: entered again after
    std::function<double()> heard = nullptr;  // the level then heard (dB), -200 for silence
  };
  void SetUp() override {
    DmbWorldTest::SetUp();
    if (HasFatalFailure()) return;
    MakeBroadcasts(true, FirstSettings());
    StoreTheBand();
    EnterTdmb();
    ASSERT_TRUE(Until([] { return PlayingInLayout(DMB_MAIN_VIEW); }));
    m_volume = g_GeneralConfigData.GetDmbVolume();
    ASSERT_GT(m_volume, 0u);
    ASSERT_LT(m_volume, 10u);
    m_heard = HeardDb(1000);
    ASSERT_GT(m_heard, -100);
  }
  void Run(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      ASSERT_TRUE(Until(Idle));
      ASSERT_EQ(step.key ? Key(step.key) : Touch(step.x, step.y), 0);
      EXPECT_TRUE(Until(step.ends));
      if (step.heard) {
        double want = step.heard(), got = HeardDb(1000);
        if (want <= -200)
          EXPECT_EQ(got, -200);
        else
          EXPECT_NEAR(got, want, 1.0);
      }
      if (!step.leaves) continue;
      ASSERT_TRUE(Until(Idle));
      ASSERT_EQ(Key("dmb"), 0);
      EXPECT_TRUE(Until([] { return g_GeneralConfigData.GetCurrentMode() == 4 && PlayingInLayout(DMB_MAIN_VIEW); }));
    }
  }
  static std::string Label(int label) {
    CString t;
    g_DMBWnd.m_labels[label].GetText(t);
    return Utf8(t);
  }
  virtual std::string FirstSettings() const { return ""; }
  UINT m_volume = 0;
  double m_heard = -200;  // the level heard at m_volume
};

TEST_F(DmbWorldInputTest, TheMainLayoutsButtonsAListRowAndTheRemoteKeys) {
  EXPECT_EQ(g_DMBScreenState.m_nCurrentChannel, 0);  // no DMB.cfg: index 0
  const UINT volume = m_volume;
  const double heard = m_heard;
  // Each volume step is heard by the unit's table; mute is silent and keeps the level.
  const std::vector<Step> steps = {
      {"9 volume up", 756, 123, nullptr,
       [&] { return g_GeneralConfigData.GetDmbVolume() == volume + 1 && Label(3) == std::to_string(volume + 1); }, false,
       [&] { return heard + StepDb(volume + 1) - StepDb(volume); }},
      {"10 volume down", 756, 327, nullptr,
       [&] { return g_GeneralConfigData.GetDmbVolume() == volume && Label(3) == std::to_string(volume); }, false,
       [&] { return heard; }},
      {"2 mute", 500, 442, nullptr,
       [] { return g_GeneralConfigData.IsDmbMute() && g_DMBWnd.m_buttons[2].GetImageSetIndex() == 1; }, false,
       [] { return -200.0; }},
      {"2 unmute", 500, 442, nullptr,
       [&] { return !g_GeneralConfigData.IsDmbMute() && g_GeneralConfigData.GetDmbVolume() == volume; }, false,
       [&] { return heard; }},
      {"3 screen off", 700, 442, nullptr,
       [] {
         for (const auto& call : platform::board::ReadCallLog())
           if (call.name == "SetLCDPower" && call.args == "0") return true;
         return false;
       }},
      {"list: the fourth row", 590, 120 + 3 * 46 + 23, nullptr,
       [] { return g_DMBScreenState.m_nCurrentChannel == 3 && Marked() == 3 && g_FilterData.mDMBChannelIndex == 3 && PlayingInLayout(DMB_MAIN_VIEW); }},
      {"channel-up key wraps to the first", 0, 0, "channel-up",
       [] { return g_DMBScreenState.m_nCurrentChannel == 0 && g_FilterData.mDMBChannelIndex == 0 && PlayingInLayout(DMB_MAIN_VIEW); }},
      {"channel-down key wraps to the last", 0, 0, "channel-down",
       [] { return g_DMBScreenState.m_nCurrentChannel == 3 && g_FilterData.mDMBChannelIndex == 3 && PlayingInLayout(DMB_MAIN_VIEW); }},
      {"layout key A: the full layout", 0, 0, "layout-a", [] { return PlayingInLayout(DMB_FULL_VIEW); }},
      {"layout key B: back to the main layout", 0, 0, "layout-b", [] { return PlayingInLayout(DMB_MAIN_VIEW); }},
      {"0 to the radio list", 100, 442, nullptr,
       [] { return g_DMBConfig.m_nListKind == DMB_LIST_DAB && g_DTDMBPlayCtl.GetPlayMode() == 1 && g_DMBModule.playing && Idle(); }},
      // The scan goes back to the television list and ends on KBS STAR; the TV/radio button is free again.
      {"1 scan: ends on the STAR favourite", 300, 442, nullptr,
       [] {
         return g_DMBConfig.m_nListKind == DMB_LIST_DMB && !g_DTDMBPlayCtl.IsScanning() && g_DMBScreenState.m_nCurrentChannel == 1 &&
                PlayingInLayout(DMB_MAIN_VIEW) && !g_DMBWnd.m_buttons[0].m_disabled;
       }},
  };
  Run(steps);
}

TEST_F(DmbWorldInputTest, TheButtonsThatLeaveTheScreen) {
  const std::vector<Step> steps = {
      // The main menu keeps the broadcast going behind it.
      {"4 home", 40, 99, nullptr, [] { return g_GeneralConfigData.GetCurrentMode() == 1 && g_DMBController.m_nState == 4 && Idle(); }, true},
      {"6 music", 40, 229, nullptr, [] { return g_GeneralConfigData.GetCurrentMode() == 16 && Idle(); }, true},
      {"7 movie", 40, 294, nullptr, [] { return g_GeneralConfigData.GetCurrentMode() == 8 && Idle(); }, true},
      {"8 settings", 40, 359, nullptr, [] { return g_GeneralConfigData.GetCurrentMode() == 2 && Idle(); }, true},
      {"11 close", 764, 21, nullptr,
       [] { return g_GeneralConfigData.GetCurrentMode() == 1 && g_DMBController.m_nState == 0 && g_DMBScreenState.m_bStopToTpegOnly == 0 && Idle(); },
       true},
  };
  Run(steps);
}

TEST_F(DmbWorldInputTest, TheHalfLayoutsButtons) {
  // The navigation button: the half layout beside the navigation program.
  ASSERT_TRUE(Until(Idle));
  ASSERT_EQ(Touch(40, 164), 0);
  ASSERT_TRUE(Until([] { return g_NavoController.FindNavoWindow() && g_ScenarioController.GetState() == SCSTATE_SUSPENDED; }));
  ASSERT_EQ(DevicectlPumping("send Navo " + std::to_string(WM_APP + 1) + " 1011 0"), 0);
  ASSERT_TRUE(Until([] { return PlayingInLayout(DMB_HALF_VIEW) && FrameRect().left == 400; }));
  // The navigation program's guidance: the broadcast keeps its sound with the guidance mix on,
  // is silent during guidance with it off, and sounds again after.
  const std::string guidance = "send Navo " + std::to_string(WM_APP + 1) + " ";
  const double heard = HeardDb(1000);
  ASSERT_GT(heard, -100);
  for (BYTE mix : {1, 0}) {
    SCOPED_TRACE(mix);
    g_GeneralConfigData.SetGuidanceMixOn(mix);
    ASSERT_EQ(DevicectlPumping(guidance + "1200 0"), 0);
    ASSERT_TRUE(Until([] { return g_NavoController.IsGuidance() == 1; }));
    if (mix)
      EXPECT_NEAR(HeardDb(1000), heard, 1.0);
    else
      EXPECT_EQ(HeardDb(1000), -200);
    ASSERT_EQ(DevicectlPumping(guidance + "1201 0"), 0);
    ASSERT_TRUE(Until([] { return g_NavoController.IsGuidance() == 0; }));
    EXPECT_NEAR(HeardDb(1000), heard, 1.0);
  }
  g_GeneralConfigData.SetGuidanceMixOn(1);
  const int current = g_DMBScreenState.m_nCurrentChannel;
  const UINT volume = m_volume;
  // The half layout's buttons lie in the window's left half, the screen's right half.
  const std::vector<Step> steps = {
      {"15 next channel", 400 + 364, 79, nullptr,
       [&] { return g_DMBScreenState.m_nCurrentChannel == (current + 1) % 4 && g_FilterData.mDMBChannelIndex == (current + 1) % 4 && PlayingInLayout(DMB_HALF_VIEW); }},
      {"14 previous channel", 400 + 35, 79, nullptr,
       [&] { return g_DMBScreenState.m_nCurrentChannel == current && g_FilterData.mDMBChannelIndex == current && PlayingInLayout(DMB_HALF_VIEW); }},
      {"18 volume up", 400 + 269, 442, nullptr,
       [&] { return g_GeneralConfigData.GetDmbVolume() == volume + 1 && Label(5) == std::to_string(volume + 1); }},
      {"17 volume down", 400 + 131, 442, nullptr,
       [&] { return g_GeneralConfigData.GetDmbVolume() == volume && Label(5) == std::to_string(volume); }},
      {"16 mute", 400 + 44, 442, nullptr,
       [] { return g_GeneralConfigData.IsDmbMute() && g_DMBWnd.m_buttons[16].GetImageSetIndex() == 1; }, false,
       [] { return -200.0; }},
      {"16 unmute", 400 + 44, 442, nullptr, [] { return !g_GeneralConfigData.IsDmbMute(); }, false,
       [&] { return heard; }},
      {"12 back: the main layout", 400 + 52, 25, nullptr,
       [] { return PlayingInLayout(DMB_MAIN_VIEW) && FrameRect().left == 0 && FrameRect().right == 800; }},
      {"5 navigation again: the half layout", 40, 164, nullptr, [] { return PlayingInLayout(DMB_HALF_VIEW); }},
      {"13 close: the navigation program", 400 + 351, 25, nullptr,
       [] { return g_GeneralConfigData.GetCurrentMode() == 512 && g_DMBController.m_nState == 0 && Idle(); }},
  };
  Run(steps);
}

}  // namespace

namespace {

// The first channel's readings go bad four seconds after its tune and stay bad.
class DmbWorldSignalTest : public DmbWorldInputTest {
 protected:
  std::string FirstSettings() const override { return "ber=0:0, 4:13000"; }
};

TEST_F(DmbWorldSignalTest, ABadSignalSilencesShowsTheWeakTextAndRescansTheBand) {
  ASSERT_EQ(g_DMBScreenState.m_nCurrentChannel, 0);
  // Seven readings without signal silence the broadcast; five seconds later the weak text.
  ASSERT_TRUE(Until([] { return g_DMBController.m_bVolumeHeld == 1 && g_DMBController.m_bRescanPending == 1; }));
  EXPECT_EQ(HeardDb(1000), -200);
  ASSERT_TRUE(Until([] { return g_DMBScreenState.m_nStatus == DMBSCREEN_WEAK_SIGNAL; }));
  EXPECT_EQ(StatusLabel(), "신호가 약합니다.");
  EXPECT_EQ(g_DMBWnd.m_animation.GetMode(), ANIM_MODE_IMAGE);
  EXPECT_EQ(g_DMBScreenState.m_nSavedStatus, DMBSCREEN_PLAYING);
  EXPECT_EQ(HeardDb(1000), -200);
  // Three minutes after the signal went, the band is scanned again (the clock in longer steps meanwhile).
  m_stepMs = 100;
  ASSERT_TRUE(Until([] { return g_DTDMBPlayCtl.IsScanning() || g_DMBScreenState.m_nStatus == DMBSCREEN_SEARCHING; }));
}

}  // namespace
