// A recorded broadcast through the real graph: ffmpeg makes the transport
// stream of a DMB service (H.264 and AAC) and the MP2 audio of a DAB service;
// the scripted band carries them at its frequencies, and the T-DMB filters
// decode them to the video plane and the null audio device.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "audio/waveout.h"
#include "backend_fixture.h"
#include "gdi/gdi.h"
#include "gdi/screen.h"

namespace tdmbtest {
namespace {

const TDMB_ENSEMBLE kDmb = Service(0x1004, 181280, 0xa1, "KBS STAR", 1, 2);
const TDMB_ENSEMBLE kDab = Service(0x1005, 183008, 0xb2, "KBS MUSIC", 2, 1);
const TDMB_ENSEMBLE kTpeg = Service(0x1004, 181280, 0xF1E00448, "TPEG", 4, 3);

constexpr RECT kHole{94, 73, 94 + 367, 73 + 290};  // the main layout's picture

class BroadcastTest : public BackEndTest {
 protected:
  void SetUp() override {
    BackEndTest::SetUp();
    for (const char* tool : {"ffmpeg", "ffprobe"})
      ASSERT_TRUE(hutest::HaveTool(tool)) << tool << " is missing (Debian package ffmpeg)";
  }
  void TearDown() override {
    if (m_screen) DestroyWindow(m_screen);
    BackEndTest::TearDown();
  }

  void WritePlatformFile(const std::string& relative, const std::string& text) {
    std::string path = Root() + "/platform/" + relative;
    hutest::RunCommand("mkdir -p \"$(dirname '" + path + "')\"");
    std::ofstream(path, std::ios::binary) << text;
  }

  // Makes the recording with ffmpeg and returns what ffprobe finds in it.
  std::string Record(const std::string& relative, const std::string& args) {
    std::string path = HostPath(relative);
    hutest::RunCommand("mkdir -p \"$(dirname '" + path + "')\"");
    EXPECT_EQ(hutest::RunCommand("ffmpeg -v error -y " + args + " '" + path + "'"), 0);
    std::string streams;
    hutest::RunCommand("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + path + "'", &streams);
    return streams;
  }

  static LRESULT CALLBACK Keyed(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg != WM_PAINT) return DefWindowProcW(hwnd, msg, wParam, lParam);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT all{0, 0, 800, 480};
    HBRUSH grey = CreateSolidBrush(RGB(40, 40, 40));
    FillRect(dc, &all, grey);
    DeleteObject(grey);
    HBRUSH key = CreateSolidBrush(RGB(248, 0, 248));
    FillRect(dc, &kHole, key);
    DeleteObject(key);
    EndPaint(hwnd, &ps);
    return 0;
  }

  // The screen above the video plane: grey with a key-coloured hole.
  void ShowScreen() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Keyed;
    wc.lpszClassName = u"TdmbKeyedScreen";
    RegisterClassW(&wc);
    m_screen = CreateWindowExW(0, u"TdmbKeyedScreen", u"screen", WS_POPUP | WS_VISIBLE, 0, 0, 800, 480, nullptr,
                               nullptr, nullptr, nullptr);
    UpdateWindow(m_screen);
    Pump();
  }

  // Moves virtual time until `done` holds; the decoders run in real time, so
  // each step also gives them a moment. The bound is generous on purpose.
  template <class Fn>
  bool AdvanceUntil(Fn done) {
    for (int i = 0; i < 1500; ++i) {
      if (done()) return true;
      platform::clock::Advance(40);
      Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    return done();
  }

  int Shot(const std::string& png) {
    std::atomic<bool> finished{false};
    int rc = -1;
    std::thread run([&] {
      rc = hutest::RunCommand(hutest::BinaryDir() + "/tools/devicectl/devicectl --root " + Root() + " shot '" + png +
                              "' >/dev/null 2>&1");
      finished = true;
    });
    while (!finished) {
      Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    run.join();
    return rc;
  }

  // Feedsift's window: keeps the bytes of every data block it is handed.
  static inline std::vector<uint8_t> s_data;
  static LRESULT CALLBACK Listen(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COPYDATA) {
      auto* cd = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      if (cd && cd->dwData == 1) s_data.insert(s_data.end(), static_cast<const uint8_t*>(cd->lpData),
                                               static_cast<const uint8_t*>(cd->lpData) + cd->cbData);
      return TRUE;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  HWND DataListener() {
    s_data.clear();
    WNDCLASSW wc{};
    wc.lpfnWndProc = Listen;
    wc.lpszClassName = u"TdmbDataListener";
    RegisterClassW(&wc);
    return CreateWindowExW(0, u"TdmbDataListener", u"FEEDSIFT", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                           nullptr);
  }

  std::vector<TdmbNote> m_seen;
  bool Saw(TdmbNote n) {
    for (const auto& x : TakeNotes()) m_seen.push_back(x);
    return Count(m_seen, n) > 0;
  }

  HWND m_screen = nullptr;
};

TEST_F(BroadcastTest, ADmbServicePlaysItsPictureInTheKeyColouredHoleAndItsDataPackets) {
  std::string payload = HostPath("payload.bin");
  ASSERT_EQ(hutest::RunCommand("head -c 30000 /dev/urandom > '" + payload + "'"), 0);
  std::string streams = Record("DataStorage/kbs-star.ts",
                               "-f lavfi -i testsrc=size=320x240:rate=15 -f lavfi -i sine=frequency=440:sample_rate=48000 "
                               "-f data -i '" + payload + "' -map 0 -map 1 -map 2 "
                               "-t 6 -c:v libx264 -pix_fmt yuv420p -g 15 -c:a aac -b:a 96k -c:d copy -f mpegts");
  for (const char* codec : {"h264", "aac", "bin_data"}) EXPECT_NE(streams.find(codec), std::string::npos) << codec;
  // The data service's packets as tstools counts them.
  std::string report;
  hutest::RunCommand("tsreport -justpid 0x102 '" + HostPath("DataStorage/kbs-star.ts") + "' | tail -1", &report);
  size_t with = report.find(" with PID");
  ASSERT_NE(with, std::string::npos) << report;
  size_t packets = std::stoul(report.substr(report.rfind(' ', with - 1) + 1));
  ASSERT_GT(packets, 100u);
  // The band comes from the root's tuner fixture.
  WritePlatformFile("dshow/tuner.conf",
                "# frequency | ensemble | service | channel | type | bit rate | data PID | recording | label\n"
                "181280 | 0x1004 | 0xa1 | 1 | 2 | 544 | 0x102 | \\DataStorage\\kbs-star.ts | KBS STAR\n");
  DestroyWindow(m_feedsift);
  m_feedsift = DataListener();
  ResetTDMBBandScript();
  RunWhileClockRuns([&] { ASSERT_TRUE(g_DTDMBPlayCtl.InitTDMB(6, 1, 1, m_frame, 0)); });
  m_started = true;
  Pump();
  ShowScreen();
  Store({kDmb, kTpeg});
  ASSERT_TRUE(g_DTDMBPlayCtl.ChangeChannel(0, TRUE));
  ASSERT_TRUE(g_DTDMBPlayCtl.SetRendererMode(kHole.left, kHole.top, kHole.right - kHole.left,
                                             kHole.bottom - kHole.top, TRUE));
  // The renderer's own events, from real decoding, reach the frame as graph notices.
  EXPECT_TRUE(AdvanceUntil([&] { return Saw({TDMB_GRAPH_NOTIFY, 0x8100}); }));
  EXPECT_TRUE(Saw({TDMB_GRAPH_NOTIFY, 73}));
  // The audio's first samples too.
  EXPECT_TRUE(AdvanceUntil([&] { return Saw({TDMB_GRAPH_NOTIFY, 0x120}) && Saw({TDMB_GRAPH_NOTIFY, 0x8195}); }));
  EXPECT_EQ(Count(m_seen, Status(TDMB_RSSI_START)), 1);
  int w = 0, h = 0;
  EXPECT_TRUE(g_TsPlayer.GetVideoSize(&w, &h));
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
  // The data acquisition handed on exactly the data service's packets, in order.
  EXPECT_TRUE(AdvanceUntil([&] { return s_data.size() >= packets * 188; }));
  ASSERT_EQ(s_data.size(), packets * 188);
  for (size_t i = 0; i < packets; ++i) {
    const uint8_t* p = s_data.data() + i * 188;
    ASSERT_TRUE(p[0] == 0x47 && (((p[1] & 0x1F) << 8) | p[2]) == 0x102) << "packet " << i;
  }

  ResetTDMBBandScript();
  std::string png = Root() + "/tdmb-dmb-main.png";
  ASSERT_EQ(Shot(png), 0);
  int sw = 0, sh = 0;
  std::vector<uint32_t> shot;
  ASSERT_TRUE(platform::gdi::ReadPng(png, sw, sh, shot));
  ASSERT_EQ(sw, 800);
  size_t picture = 0, hole = 0, outside = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 800; ++x) {
      uint32_t px = shot[size_t(y) * 800 + size_t(x)] & 0xFFFFFF;
      bool in = x >= kHole.left && x < kHole.right && y >= kHole.top && y < kHole.bottom;
      if (in) {
        ++hole;
        if (px != 0xF800F8 && px != 0) ++picture;
      } else if (px != 0x282828) {
        ++outside;
      }
    }
  EXPECT_EQ(outside, 0u);          // the screen, untouched by the video
  EXPECT_GT(picture, hole * 3 / 4);  // testsrc's picture (an eighth of it is its black bar)
  if (const char* keep = std::getenv("HU_SHOTS_DIR"))
    hutest::RunCommand(std::string("cp '") + png + "' '" + keep + "/tdmb-dmb-main.png'");
}

TEST_F(BroadcastTest, ADabServicePlaysItsAudioAndReportsItsTextAndSlide) {
  // The DAB service's programme data: the text in the title, the slide as the cover.
  std::string slide = HostPath("slide.png");
  ASSERT_EQ(hutest::RunCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=320x240 -frames:v 1 '" + slide + "'"), 0);
  std::string streams = Record("DataStorage/kbs-music.mp3",
                               "-f lavfi -i sine=frequency=600:sample_rate=48000 -i '" + slide +
                                   "' -map 0 -map 1 -t 4 -c:a libmp3lame -b:a 128k -c:v copy -id3v2_version 3 "
                                   "-metadata title='KBS 음악 FM' -metadata:s:v comment='Cover (front)'");
  EXPECT_EQ(streams.rfind("mp3", 0), 0u);
  TDMB_BAND_SCRIPT band;
  band.services[{183008, kDab.Service_Id}].broadcast.recording = u"\\DataStorage\\kbs-music.mp3";
  Start(band);
  Store({kDab, kTpeg});
  g_DTDMBPlayCtl.SetPlayMode(1);
  platform::audio::ForceOutput(platform::audio::Output::Null);
  platform::audio::ClearNullDevice();
  ASSERT_TRUE(g_DTDMBPlayCtl.ChangeChannel(0, TRUE));
  EXPECT_TRUE(AdvanceUntil([&] { return Saw(Status(TDMB_DLS_CALLBACK)) && Saw(Status(TDMB_SLS_CALLBACK)); }));
  WCHAR text[256];
  g_DTDMBPlayCtl.GetDLSText(text);
  EXPECT_EQ(std::u16string(text), u"KBS 음악 FM");
  // A second of 48 kHz stereo 16-bit samples reaches the null device.
  EXPECT_TRUE(AdvanceUntil([&] { return platform::audio::NullDevicePlayed().size() > 48000 * 4; }));
  platform::audio::ForceOutput(platform::audio::Output::Auto);
}

}  // namespace
}  // namespace tdmbtest
