// The unit as a person uses it: the programs start on one fresh root as the
// main job starts them (tools/run-main), and the test drives them only as the
// hardware does, through devicectl, looking at the composed screen after each
// step. Each step's screenshot is kept in the build (tests/session/shots).
//
// Real time: the programs are separate processes on their own clocks, and the
// music and the camera are real GStreamer graphs; every wait polls the screen
// or a record with a generous bound, so a loaded machine only takes longer.
// An input a busy screen let pass is given again, as a person would, and each
// step's time is in the log.
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "device_test.h"
#include "gdi/screen.h"
#include "gps_support.h"
#include "kernel/process.h"
#include "kernel/time.h"
#include "made_media.h"
#include "screen_check.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using hutest::Box;
using hutest::Picture;

constexpr int kWaitSeconds = 120;  // a step's bound on a loaded machine
constexpr int kBootSeconds = 240;  // the programs' start on a loaded machine, sanitizers on
constexpr uint32_t kTimeInk = 0xC9E9A2;  // the title bar's time in the default theme
const RECT kMenuClock = Box(733, 11, 43, 22);
const RECT kMenuRight = Box(585, 60, 215, 340);  // the menu's right column: gone when a screen opens

class SessionTest : public hutest::DeviceTest {
 protected:
  void SetUp() override {
    m_virtualTime = false;
    DeviceTest::SetUp();
    m_build = hutest::BinaryDir();
    m_shots = m_build + "/tests/session/shots";
    fs::create_directories(m_shots);
  }
  void TearDown() override {
    StopUnit();
    DeviceTest::TearDown();
  }

  // The root as the main job's set-up leaves it: the default skin, the program
  // table and the unit's start-up program.
  void InstallRoot() {
    ASSERT_EQ(hutest::RunCommand(m_build + "/tools/skingen/skingen --root '" + Root() + "' >/dev/null 2>&1"), 0)
        << "skingen";
    ASSERT_EQ(hutest::RunCommand(m_build + "/tools/programtable/programtable '" + m_build + "' '" + hutest::SourceDir() +
                                 "/setup/programs.txt' --root '" + Root() + "' >/dev/null 2>&1"),
              0)
        << "programtable";
    fs::create_directories(Root() + "/platform/board");
    std::FILE* f = std::fopen((Root() + "/platform/board/startup.txt").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("\\ResidentFlash\\System\\Omnideck.exe\n", f);
    std::fclose(f);
    // The unit's system information, which Factory reads out.
    WriteHostFile("ResidentFlash/System/info.txt", "SYS 2.1.0\n2026-12-01\n");
  }

  // Power on: the main job, headless; its output to `output`.
  void StartUnit(const std::string& output = "/dev/null") {
    std::vector<std::string> args = {hutest::SourceDir() + "/tools/run-main", m_build, "--root", Root()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string v(*e);
      if (v.rfind("DISPLAY=", 0) != 0 && v.rfind("WAYLAND_DISPLAY=", 0) != 0 && v.rfind("OMNIDECK_AUDIO", 0) != 0 && v.rfind("OMNIDECK_NULL", 0) != 0)
        env.push_back(v);
    }
    // What the unit plays goes to the null device, which keeps the samples in
    // a file for the test to hear.
    env.push_back("OMNIDECK_AUDIO=null");
    env.push_back("OMNIDECK_NULL_AUDIO_FILE=" + SoundFile());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ASSERT_EQ(posix_spawn(&m_main, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
  }

  // The main menu after power-on: the brand picture at the top left, the clock in its place.
  Picture BootToMenu(const std::string& name) {
    return WaitFor(name, [&](const Picture& p) {
      return hutest::CountNear(p, kMenuClock, kTimeInk, 48) > 6 && hutest::CountNear(p, Box(0, 0, 215, 45), 0, 8) < 9000;
    }, kBootSeconds);
  }

  // A power cut: every program of the root ends at once.
  void PowerCut() {
    // The process that powers the unit goes with it, or the next power-on finds the unit still on.
    long power = 0;
    if (std::istringstream(ReadHostFile("platform/run/unit")) >> power; power > 0) kill(pid_t(power), SIGKILL);
    for (const auto& p : platform::ListRootProcesses()) kill(pid_t(p.pid), SIGKILL);
    if (m_main > 0) {
      kill(m_main, SIGKILL);
      waitpid(m_main, nullptr, 0);
      m_main = -1;
    }
    for (int i = 0; i < 100 && !platform::ListRootProcesses().empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // A killed process lets go of the power lock only once it has exited.
    std::string state;
    for (int i = 0; i < 200 && !(Devicectl("power", &state) == 0 && state.rfind("off", 0) == 0); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  void StopUnit() { PowerCut(); }

  int Devicectl(const std::string& args, std::string* out = nullptr) {
    return hutest::RunCommand(m_build + "/tools/devicectl/devicectl --root '" + Root() + "' " + args + " 2>&1", out);
  }

  // The composed screen now, as devicectl writes it.
  Picture Shot(const std::string& name) {
    Picture p;
    std::string png = m_shots + "/" + name + ".png";
    std::string out;
    if (Devicectl("shot '" + png + "'", &out) != 0) return p;
    std::vector<uint32_t> px;
    if (!platform::gdi::ReadPng(png, p.width, p.height, px)) return Picture{};
    p.pixels = std::move(px);
    m_last = p;
    return p;
  }

  using Clock = std::chrono::steady_clock;
  // How long a step took, in the test's log: what a slow machine stretches.
  static void Took(const std::string& name, Clock::time_point since, int given = 0) {
    double s = std::chrono::duration<double>(Clock::now() - since).count();
    if (given) std::printf("[ step     ] %s: %.1f s, given %d time(s)\n", name.c_str(), s, given);
    else std::printf("[ step     ] %s: %.1f s\n", name.c_str(), s);
  }

  // Takes shots until the screen shows what `ready` looks for; the last shot is kept.
  Picture WaitFor(const std::string& name, const std::function<bool(const Picture&)>& ready, int seconds = kWaitSeconds) {
    Picture p;
    const auto start = Clock::now(), end = start + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
      p = Shot(name);
      if (!p.Empty() && ready(p)) {
        Took(name, start);
        return p;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    ADD_FAILURE() << name << ": the screen did not show it in " << seconds << " s";
    return p;
  }

  bool WaitForFile(const std::string& relative, const std::function<bool(const std::string&)>& ok) {
    for (int i = 0; i < kWaitSeconds * 4; ++i) {
      if (HostExists(relative) && ok(ReadHostFile(relative))) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return false;
  }

  void Tap(int x, int y) {
    std::string out;
    EXPECT_EQ(Devicectl("touch " + std::to_string(x) + " " + std::to_string(y), &out), 0) << out;
  }
  void Key(const std::string& key) {
    std::string out;
    EXPECT_EQ(Devicectl("key " + key, &out), 0) << out;
  }

  // Gives an input until the screen shows what `ready` looks for, as a person
  // gives it again when a screen still busy with its last step let it pass (an
  // input lock, a list still being read). It is given again only once `watch`,
  // where the screen answers it first, has held still for a while, and each
  // time after longer: a loaded machine that took it but is slow to show it is
  // not given it twice.
  Picture GiveUntil(const std::string& name, const std::string& what, const std::function<void()>& give, RECT watch,
                    const std::function<bool(const Picture&)>& ready) {
    const auto start = Clock::now(), end = start + std::chrono::seconds(kWaitSeconds);
    Picture at = m_last, p;
    int given = 0;
    while (Clock::now() < end) {
      give();
      ++given;
      const auto patience = std::chrono::seconds(6 + 4 * given);
      auto still = Clock::now();
      while (Clock::now() < end && Clock::now() - still < patience) {
        p = Shot(name);
        if (!p.Empty() && ready(p)) {
          Took(name, start, given);
          return p;
        }
        if (!p.Empty() && (at.Empty() || hutest::Differing(p, at, watch) > 0)) {
          at = p;
          still = Clock::now();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
      }
    }
    ADD_FAILURE() << name << ": the screen did not show it in " << kWaitSeconds << " s of " << what << " (" << given
                  << " times)";
    return p;
  }
  Picture TapUntil(int x, int y, const std::string& name, RECT watch, const std::function<bool(const Picture&)>& ready) {
    return GiveUntil(name, "taps at " + std::to_string(x) + "," + std::to_string(y), [=, this] { Tap(x, y); }, watch, ready);
  }
  Picture KeyUntil(const std::string& key, const std::string& name, RECT watch, const std::function<bool(const Picture&)>& ready) {
    return GiveUntil(name, "the key " + key, [=, this] { Key(key); }, watch, ready);
  }

  // Shots 1.2 s apart until `r` holds still in two of them: a time text that no longer moves.
  Picture WaitStill(const std::string& name, RECT r) {
    const auto start = Clock::now();
    Picture a = Shot(name);
    for (int i = 0; i < kWaitSeconds; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1200));
      Picture b = Shot(name);
      if (!a.Empty() && !b.Empty() && hutest::Differing(a, b, r) == 0) {
        Took(name, start);
        return b;
      }
      a = b;
    }
    ADD_FAILURE() << name << ": " << hutest::Describe(r) << " kept changing";
    return a;
  }

  // What the unit played at the null device: 16-bit samples.
  std::string SoundFile() const { return Root() + "/sound.raw"; }
  long SoundBytes() const {
    std::error_code e;
    auto n = fs::file_size(SoundFile(), e);
    return e ? 0 : long(n);
  }
  // The RMS of the last tenth of a second written.
  double SoundLevel() const {
    std::FILE* f = std::fopen(SoundFile().c_str(), "rb");
    if (!f) return 0;
    std::vector<int16_t> s(8820);
    long from = std::max(0L, SoundBytes() - long(s.size() * 2)) & ~1L;
    std::fseek(f, from, SEEK_SET);
    size_t n = std::fread(s.data(), 2, s.size(), f);
    std::fclose(f);
    double sum = 0;
    for (size_t i = 0; i < n; ++i) sum += double(s[i]) * s[i];
    return n ? std::sqrt(sum / double(n)) : 0;
  }
  // The level (dB) of what is playing, the mean of five tenths of a second
  // taken over a second, each after new samples came.
  double SoundDb() const {
    double sum = 0;
    for (int i = 0; i < 5; ++i) {
      long before = SoundBytes();
      for (int wait = 0; wait < 40 && SoundBytes() == before; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      sum += SoundLevel();
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return sum > 0 ? 20 * std::log10(sum / 5) : -200;
  }
  // Sound is heard: samples keep coming, and they are not silence.
  bool Heard() const {
    for (int i = 0; i < kWaitSeconds * 2; ++i) {
      long before = SoundBytes();
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      if (SoundBytes() > before && SoundLevel() > 40) return true;
    }
    return false;
  }
  // Nothing more is played: no sample comes for a second and a half.
  bool Quiet() const {
    for (int i = 0; i < kWaitSeconds; ++i) {
      long before = SoundBytes();
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      if (SoundBytes() == before) return true;
    }
    return false;
  }

  // What every screen must never show: the skin's key colour.
  static void ExpectNoKeyColour(const Picture& p, const std::string& step) {
    EXPECT_EQ(hutest::KeyColourPixels(p), "") << step;
  }

  // The AV-in camera's bars, as its test source draws them, where the screen lets the video through.
  static bool ShowsAvinCamera(const Picture& p) {
    const struct {
      int x, y;
      uint32_t rgb;
    } bars[] = {{57, 150, 0xFFFFFF}, {171, 150, 0xFFFF00}, {285, 150, 0x00FFFF}, {399, 150, 0x00FF00}, {628, 150, 0xFF0000},
                {742, 200, 0x0000FF}};
    for (const auto& b : bars)
      if (!hutest::Near(p.At(b.x, b.y), b.rgb, 40)) return false;
    return true;
  }
  // The camera's magenta bars are its picture's; no other pixel has the key colour.
  static void ExpectNoKeyColourOutsideBars(const Picture& p, const std::string& step) {
    Picture q = p;
    for (RECT r : {Box(457, 0, 115, 320), Box(228, 320, 115, 40)})
      for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) q.pixels[size_t(y) * size_t(q.width) + size_t(x)] = 0;
    EXPECT_EQ(hutest::KeyColourPixels(q), "") << step;
  }

  // The board's state field `name`, as devicectl prints it; -1 when it is not there.
  int BoardField(const std::string& name) {
    std::string out;
    if (Devicectl("board", &out) != 0) return -1;
    const std::string field = "\n" + name + " = ";
    size_t at = ("\n" + out).find(field);
    if (at == std::string::npos) return -1;
    return std::atoi(out.c_str() + at + field.size() - 1);
  }
  bool BoardLogHas(const std::string& call) {
    std::string out;
    return Devicectl("board log", &out) == 0 && out.find(call) != std::string::npos;
  }
  static void ExpectTextInside(const Picture& p, RECT r, uint32_t ink, const std::string& what) {
    EXPECT_EQ(hutest::TextWhole(p, r, ink), "") << what;
  }

  // The receiver wired to Satlink's port: a pseudo-terminal pair, mapped in
  // the root before the unit starts.
  void WireReceiver() {
    m_pty = std::make_unique<gpstest::PtyPair>(Root());
    ASSERT_TRUE(m_pty->Ok()) << "socat";
    fs::create_directories(Root() + "/platform/serial");
    std::FILE* f = std::fopen((Root() + "/platform/serial/ports.conf").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "COM1: %s\n", m_pty->Near().c_str());
    std::fclose(f);
  }
  // A drive's log: position, fix and satellites each second, from 05:06:07 UTC on 4 July 2031.
  static std::string WriteGpsLog(const std::string& path) {
    auto nmea = [](const std::string& body) {
      unsigned sum = 0;
      for (char c : body) sum ^= static_cast<unsigned char>(c);
      char tail[8];
      std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
      return "$" + body + tail;
    };
    std::string log;
    for (int s = 7; s < 27; ++s) {
      char t[16];
      std::snprintf(t, sizeof t, "0506%02d", s);
      log += nmea(std::string("GPGGA,") + t + ",3730.323,N,12706.183,E,1,08,0.9,45.4,M,20.1,M,,");
      log += nmea("GPGSV,2,1,08,01,40,083,46,02,17,308,41,03,07,344,39,04,22,228,45");
      log += nmea("GPGSV,2,2,08,05,40,083,46,06,17,308,41,07,07,344,39,08,22,228,45");
      log += nmea(std::string("GPRMC,") + t + ",A,3730.323,N,12706.183,E,030.0,084.4,040731,,");
    }
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (f) {
      std::fputs(log.c_str(), f);
      std::fclose(f);
    }
    return path;
  }

  std::unique_ptr<gpstest::PtyPair> m_pty;
  std::string m_build, m_shots;
  Picture m_last;  // the last shot taken
  pid_t m_main = -1;
};

// The media of the card: MP3s with Korean tags and a cover, and JPEGs in DCIM.
std::string MakeCard(const std::string& dir) {
  std::string card = dir + "/card";
  fs::create_directories(card + "/Music");
  fs::create_directories(card + "/DCIM");
  std::string cover = dir + "/cover.jpg";
  EXPECT_EQ(hutest::RunCommand("convert -size 300x300 plasma:orange-purple -seed 5 'jpg:" + cover + "' 2>/dev/null"), 0)
      << "convert (imagemagick)";
  const char* titles[] = {"서울의 밤", "부산 바다", "제주 바람"};
  for (int i = 0; i < 3; ++i) {
    std::string mp3 = card + "/Music/0" + std::to_string(i + 1) + " " + titles[i] + ".mp3";
    EXPECT_EQ(hutest::RunCommand("ffmpeg -nostdin -loglevel error -f lavfi -i sine=frequency=" + std::to_string(400 + 100 * i) +
                                 ":duration=240 -i '" + cover +
                                 "' -map 0 -map 1 -c:a libmp3lame -b:a 64k -c:v copy -id3v2_version 3 -metadata title='" +
                                 titles[i] + "' -metadata artist='한강 밴드' -disposition:v attached_pic -f mp3 '" + mp3 + "'"),
              0)
        << "ffmpeg";
  }
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(hutest::RunCommand("convert -size 640x480 plasma:red-blue -seed " + std::to_string(i + 1) + " 'jpg:" + card +
                                 "/DCIM/p" + std::to_string(i + 1) + ".jpg' 2>/dev/null"),
              0);
  // A plain dark movie, so the only white in its picture is its caption's.
  fs::create_directories(card + "/Movies");
  EXPECT_EQ(hutest::RunCommand("ffmpeg -nostdin -loglevel error -f lavfi -i color=c=0x203050:size=320x240:rate=25:duration=120"
                               " -f lavfi -i sine=frequency=500:duration=120 -c:v libx264 -pix_fmt yuv420p -c:a aac"
                               " -shortest '" + card + "/Movies/trip.mp4'"),
            0)
      << "ffmpeg";
  std::FILE* srt = std::fopen((card + "/Movies/trip.srt").c_str(), "w");
  EXPECT_NE(srt, nullptr);
  if (srt) {
    std::fputs("1\r\n00:00:00,500 --> 00:02:00,000\r\nHELLO CAPTION\r\n", srt);
    std::fclose(srt);
  }
  return card;
}

TEST_F(SessionTest, AWholeSessionLooksRightAtEveryStep) {
  for (const char* tool : {"ffmpeg", "convert"}) ASSERT_TRUE(hutest::HaveTool(tool)) << tool << " (ffmpeg, imagemagick)";
  std::string card = MakeCard(Root() + "/media");
  InstallRoot();
  WireReceiver();
  StartUnit();

  // 1. Boot to the main menu: the brand picture at the top left, the clock whole.
  const RECT menuClock = kMenuClock;
  Picture menu = BootToMenu("01-boot-menu");
  ExpectNoKeyColour(menu, "boot");
  ExpectTextInside(menu, menuClock, kTimeInk, "the main menu's clock");
  // The corners of the button columns are holes of a video layer that is off.
  for (POINT c : {POINT{168, 147}, POINT{169, 146}, POINT{168, 232}, POINT{631, 232}, POINT{630, 233}})
    EXPECT_NE(menu.At(c.x, c.y), 0xFFFF00u) << c.x << "," << c.y;
  EXPECT_NE(menu.At(631, 232), 0x0000FFu);

  // 2. The card goes in.
  std::string out;
  ASSERT_EQ(Devicectl("card insert '" + card + "'", &out), 0) << out;

  // 3. Music: the card's folder, its Music folder and the first track; while it
  // plays its progress strip shows the bar and both times, the elapsed time moving.
  // A list takes no tap while it reads a folder and for a second after, so each
  // tap is given until the list answers.
  const RECT menuRight = kMenuRight;
  const RECT elapsed = Box(94, 359, 90, 22), total = Box(199, 359, 90, 22), firstRow = Box(330, 128, 360, 22);
  const RECT musicList = Box(320, 110, 400, 270);
  Picture list = TapUntil(660, 360, "03-music-card", menuRight,
                          [&](const Picture& p) { return hutest::CountNear(p, firstRow, 0xD0D0D0, 60) > 20; });
  for (const char* step : {"03-music-folder", "03-music-files"}) {
    const Picture at = list;
    list = TapUntil(420, 139, step, musicList, [&](const Picture& p) {
      return hutest::Differing(p, at, firstRow) > 30 && hutest::CountNear(p, firstRow, 0xD0D0D0, 60) > 20;
    });
  }
  // Playing: the labels, the cover and the list's mark answer the tap.
  Picture music = TapUntil(420, 139, "03-music-playing", Box(94, 110, 626, 272), [&](const Picture& p) {
    return hutest::CountNear(p, elapsed, 0x545454, 30) > 10 && hutest::CountNear(p, total, 0x545454, 30) > 10 &&
           hutest::Differing(p, list, elapsed) > 20;
  });
  // The elapsed time moves while the track plays (a loaded machine may take a while to show it).
  Picture later = WaitFor("03-music-later", [&](const Picture& p) { return hutest::Differing(p, music, elapsed) > 10; });
  EXPECT_GT(hutest::CountNear(later, elapsed, 0x545454, 30), 10) << "the elapsed time while playing";
  EXPECT_GT(hutest::CountNear(later, total, 0x545454, 30), 10) << "the total time while playing";
  ExpectTextInside(later, Box(685, 14, 43, 22), kTimeInk, "the music screen's clock");
  ExpectNoKeyColour(later, "music playing");

  EXPECT_TRUE(Heard()) << "the track at the null device";

  // Pause: the button shows play as before the track, the elapsed time stands
  // and nothing is heard; play again: it moves on.
  const RECT playButton = Box(86, 405, 82, 74);
  TapUntil(127, 442, "03-music-pause", playButton, [&](const Picture& p) { return hutest::Differing(p, list, playButton) < 20; });
  Picture paused = WaitStill("03-music-paused", elapsed);
  EXPECT_TRUE(Quiet()) << "sound while paused";
  Picture resumed = TapUntil(127, 442, "03-music-resumed", playButton, [&](const Picture& p) {
    return hutest::Differing(p, paused, elapsed) > 10 && hutest::Differing(p, list, playButton) > 100;
  });
  EXPECT_TRUE(Heard()) << "the track again after the pause";

  // Next: another track's title, whole in its label.
  const RECT title = Box(99, 72, 196, 24);
  Picture second = TapUntil(299, 442, "03-music-next", title, [&](const Picture& p) { return hutest::Differing(p, resumed, title) > 30; });
  ExpectTextInside(second, title, 0xD2D2D2, "the next track's title");
  ExpectNoKeyColour(second, "the next track");
  // The equaliser's next preset: its button shows it and the record keeps it.
  const RECT eqButton = Box(515, 404, 84, 76);
  // (The button's pressed look alone also differs: the record tells it from the preset.)
  auto presetKept = [&] {
    std::string b = ReadHostFile("DataStorage/GeneralMusicConfig.cfg");
    return b.size() == 540 && b[0] == 1;
  };
  TapUntil(557, 442, "03-music-eq", eqButton,
           [&](const Picture& p) { return hutest::Differing(p, second, eqButton) > 100 && presetKept(); });
  EXPECT_TRUE(presetKept()) << "the equaliser preset in the music record";

  // The card out while the music plays: the music stops, its time stands; then the card goes back in.
  ASSERT_EQ(Devicectl("card remove", &out), 0) << out;
  WaitStill("03-music-card-out", elapsed);
  EXPECT_TRUE(Quiet()) << "sound after the card went out";
  ASSERT_EQ(Devicectl("card insert '" + card + "'", &out), 0) << out;

  // 4. The movie beside its caption file: in its hole with the cue at the foot
  // of the picture, then full screen with the cue at the foot of the screen.
  // The card coming back resumes the music; the menu once that has settled.
  auto isMenu = [&](const Picture& p) { return hutest::Differing(p, menu, Box(215, 49, 370, 370)) < 40000; };
  KeyUntil("menu", "04-menu-for-movie", musicList, isMenu);
  const RECT movieRow = Box(505, 128, 180, 24), movieList = Box(497, 110, 225, 270);
  // The warning first, then the list with the card's folder.
  Picture movies = TapUntil(715, 188, "04-movie-card", menuRight,
                            [&](const Picture& p) { return hutest::CountNear(p, movieRow, 0xD0D0D0, 60) > 20; });
  for (const char* step : {"04-movie-folder", "04-movie-files"}) {
    const Picture at = movies;
    movies = TapUntil(590, 143, step, movieList, [&](const Picture& p) { return hutest::Differing(p, at, movieRow) > 30; });
  }
  const uint32_t kDark = 0x203050;
  const RECT bottomRow = Box(0, 404, 800, 76);
  Picture windowed = TapUntil(590, 143, "04-movie-windowed", Box(94, 73, 628, 307), [&](const Picture& p) {
    return hutest::CountNear(p, Box(104, 83, 350, 150), kDark, 24) > 40000 &&
           hutest::CountNear(p, Box(94, 273, 370, 60), 0xFFFFFF, 24) > 150;
  });
  EXPECT_EQ(hutest::CountNear(windowed, Box(94, 73, 370, 190), 0xFFFFFF, 24), 0) << "white above the caption";
  ExpectNoKeyColour(windowed, "the movie in its hole");
  Picture full = TapUntil(200, 200, "04-movie-full", bottomRow, [&](const Picture& p) {
    return hutest::CountNear(p, Box(0, 0, 800, 400), kDark, 24) > 250000 &&
           hutest::CountNear(p, Box(0, 420, 800, 60), 0xFFFFFF, 24) > 150;
  });
  // The first full frame may still be on its way: the screen as it stays has no white above the cue.
  full = WaitFor("04-movie-full-settled", [&](const Picture& p) {
    return hutest::CountNear(p, Box(0, 0, 800, 400), kDark, 24) > 250000 &&
           hutest::CountNear(p, Box(0, 420, 800, 60), 0xFFFFFF, 24) > 150 &&
           hutest::CountNear(p, Box(0, 0, 800, 400), 0xFFFFFF, 24) == 0;
  });
  EXPECT_EQ(hutest::CountNear(full, Box(0, 0, 800, 400), 0xFFFFFF, 24), 0) << "white above the full-screen caption";
  ExpectNoKeyColour(full, "the movie full screen");
  Picture windowedAgain = TapUntil(400, 200, "04-movie-windowed-again", bottomRow, [&](const Picture& p) {
    return hutest::CountNear(p, Box(94, 273, 370, 60), 0xFFFFFF, 24) > 150 &&
           hutest::Differing(p, windowed, Box(497, 110, 225, 270)) < 500;
  });
  ExpectNoKeyColour(windowedAgain, "the movie windowed again");

  // 5. Back to the menu, then the photos of DCIM: the card's folder in the list
  // once the card has been read (a loading panel stands over it meanwhile).
  KeyUntil("menu", "05-menu", movieList, isMenu);
  TapUntil(715, 275, "05-photo-folders", menuRight, [&](const Picture& p) {
    return hutest::CountNear(p, Box(245, 148, 40, 20), 0x91E231, 40) > 20 &&
           hutest::CountNear(p, Box(240, 150, 320, 140), 0x2882D2, 30) < 50;
  });
  // The screen as it stays, the clock's title bar aside.
  Picture photos = WaitStill("05-photo-settled", Box(0, 60, 800, 420));
  ExpectNoKeyColour(photos, "photo folders");
  ExpectTextInside(photos, Box(685, 14, 43, 22), kTimeInk, "the photo screen's clock");

  // 6. Lenswatch runs over the unit, then ends: its overlay leaves with it.
  const Picture& before = photos;
  // Its output goes to a file: a started program keeps the command's output open.
  ASSERT_EQ(hutest::RunCommand(m_build + "/tools/devicectl/devicectl --root '" + Root() +
                               "' start '\\ResidentFlash\\System\\Factory\\Lenswatch.exe' >/dev/null 2>&1"),
            0);
  WaitFor("06-lenswatch", [&](const Picture& p) { return hutest::Differing(p, before, Box(0, 0, 800, 480)) > 5000; });
  // Asked to close until it has gone: a program still starting may not yet take the message.
  Picture after = GiveUntil("06-lenswatch-ended", "WM_CLOSE to Lenswatch",
                            [&] { Devicectl("send Lenswatch WM_CLOSE 0 0"); }, Box(0, 0, 800, 480),
                            [&](const Picture& p) { return hutest::Differing(p, before, Box(0, 60, 800, 420)) < 2000; });
  EXPECT_LT(hutest::Differing(after, before, Box(0, 0, 400, 60)), 200) << "no overlay of an ended program";
  ExpectNoKeyColour(after, "after Lenswatch");

  // 7. Reverse: the board shows the rear camera full screen; then the unit again.
  ASSERT_EQ(Devicectl("camera on", &out), 0) << out;
  Picture rear = WaitFor("07-camera-on", [&](const Picture& p) {
    return p.At(400, 100) == platform::gdi::CameraPicturePixel(400, 100) &&
           p.At(50, 300) == platform::gdi::CameraPicturePixel(50, 300);
  });
  ASSERT_EQ(Devicectl("camera off", &out), 0) << out;
  Picture unit = WaitFor("07-camera-off", [&](const Picture& p) {
    return p.At(400, 100) != platform::gdi::CameraPicturePixel(400, 100);
  });
  ExpectNoKeyColour(unit, "after the camera");

  // The photos: DCIM's thumbnails, its slide show (the next picture after the
  // interval), a touch back to the thumbnails, and each screen's X: the
  // thumbnails' back to the folders, the folders' to the main menu.
  // The page is kept once all three of its pictures are drawn: the screen the
  // slide show goes back to is whole, so one kept half drawn never matches it.
  const RECT thumbArea = Box(150, 80, 570, 310);
  const RECT thumbSlots[] = {Box(157, 87, 124, 92), Box(299, 87, 124, 92), Box(441, 87, 124, 92)};
  Picture thumbs = TapUntil(380, 157, "07-photo-thumbnails", thumbArea, [&](const Picture& p) {
    return hutest::Differing(p, photos, thumbArea) > 10000 &&
           std::all_of(std::begin(thumbSlots), std::end(thumbSlots),
                       [&](RECT slot) { return hutest::CountNear(p, slot, 0x0C0F15, 30) < 500; });
  });
  ExpectNoKeyColour(thumbs, "the thumbnails");
  Picture slide = TapUntil(99, 442, "07-slide-show", bottomRow,
                           [&](const Picture& p) { return hutest::Differing(p, thumbs, bottomRow) > 30000; });
  ExpectNoKeyColour(slide, "the slide show");
  WaitFor("07-slide-next", [&](const Picture& p) { return hutest::Differing(p, slide, Box(100, 60, 600, 340)) > 50000; });
  // The slide show changes the whole screen by itself: a touch is given again on a clock.
  Picture touched = TapUntil(400, 240, "07-slide-touched", Box(0, 0, 0, 0), [&](const Picture& p) {
    return hutest::Differing(p, thumbs, bottomRow) < 500 && hutest::Differing(p, thumbs, thumbArea) < 8000;
  });
  ExpectNoKeyColour(touched, "the thumbnails after the slide show");
  TapUntil(763, 21, "07-photo-x-folders", thumbArea,
           [&](const Picture& p) { return hutest::Differing(p, photos, Box(0, 60, 800, 420)) < 2000; });
  Picture closed = TapUntil(763, 21, "07-photo-x-menu", Box(0, 60, 800, 420), isMenu);
  ExpectNoKeyColour(closed, "the menu after the photos");

  // 8. A power cut and a boot: the unit comes back with its records: the
  // music's last track (a file of the card) and preset, and the movie's last file.
  PowerCut();
  StartUnit();
  Picture again = WaitFor("08-boot-again", [&](const Picture& p) { return isMenu(p) && hutest::CountNear(p, menuClock, kTimeInk, 48) > 6; },
                          kBootSeconds);
  ExpectNoKeyColour(again, "boot after the cut");
  auto holds = [](const std::string& record, const std::u16string& text) {
    return record.find(std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2)) != std::string::npos;
  };
  EXPECT_TRUE(WaitForFile("DataStorage/GeneralMusicConfig.cfg", [&](const std::string& b) {
    return b.size() == 540 && b[0] == 1 && holds(b, u"\\SDMMC DISK\\Music\\0");
  })) << "the music record keeps its track and the preset through the cut";
  EXPECT_TRUE(WaitForFile("DataStorage/GeneralMovieConfig.cfg", [&](const std::string& b) { return holds(b, u"trip.mp4"); }))
      << "the movie record keeps its last file through the cut";
  // Music again: the last track's title shows as before the cut.
  TapUntil(660, 360, "08-music-again", menuRight, [&](const Picture& p) { return hutest::Differing(p, second, title) < 30; });
  EXPECT_TRUE(Heard()) << "the last track playing after the boot";

  // 9. Settings: the brightness one step down (its level and bar, the board's
  // brightness), the volume one step down while the music plays (quieter at
  // the null device), and another theme: the unit asks, then restarts in it.
  KeyUntil("menu", "09-menu", musicList, isMenu);
  const RECT tabs = Box(82, 60, 703, 53), levelBox = Box(309, 132, 42, 30), volumeBox = Box(309, 138, 42, 30);
  const RECT bar = Box(433, 125, 250, 50);
  constexpr uint32_t kLevelInk = 0x91EC31;
  Picture settings = TapUntil(96, 360, "09-settings", menuRight, [&](const Picture& p) {
    return !isMenu(p) && hutest::CountNear(p, tabs, 0x24785C, 16) > 2000;
  });
  ExpectNoKeyColour(settings, "settings");
  Picture bright = TapUntil(291, 88, "09-settings-brightness", tabs,
                            [&](const Picture& p) { return hutest::CountNear(p, levelBox, kLevelInk, 60) > 12; });
  ExpectTextInside(bright, levelBox, kLevelInk, "the brightness level");
  const int brightness = BoardField("brightness");
  Picture dimmer = TapUntil(397, 146, "09-brightness-down", Box(305, 120, 440, 60), [&](const Picture& p) {
    return hutest::Differing(p, bright, levelBox) > 10 && hutest::Differing(p, bright, bar) > 50;
  });
  ExpectTextInside(dimmer, levelBox, kLevelInk, "the brightness level after a step down");
  EXPECT_EQ(BoardField("brightness"), brightness - 1) << "the board's brightness";
  EXPECT_TRUE(BoardLogHas("SetBrightness(" + std::to_string(brightness - 1) + ") = 1"));
  ExpectNoKeyColour(dimmer, "brightness");

  Picture sound = TapUntil(432, 88, "09-settings-sound", tabs, [&](const Picture& p) {
    return hutest::Differing(p, dimmer, tabs) > 500 && hutest::CountNear(p, volumeBox, kLevelInk, 60) > 12;
  });
  ExpectTextInside(sound, volumeBox, kLevelInk, "the volume level");
  EXPECT_TRUE(Heard()) << "the music while the settings show";
  const double loud = SoundDb();
  // The step shows in the level box and in the title bar's volume.
  Picture quieter = TapUntil(397, 153, "09-volume-down", Box(305, 125, 440, 60), [&](const Picture& p) {
    return hutest::Differing(p, sound, volumeBox) > 10 && hutest::Differing(p, sound, Box(502, 14, 20, 22)) > 5;
  });
  ExpectTextInside(quieter, volumeBox, kLevelInk, "the volume level after a step down");
  // Steps 8 and 7 of the volume table set the master volume to 0xDDDD and 0xCCCC of 0xFFFF.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the buffers queued before the step play out
  EXPECT_NEAR(SoundDb() - loud, 20 * std::log10(double(0xCCCC) / 0xDDDD), 0.3) << "the music a step quieter";
  ExpectNoKeyColour(quieter, "volume");

  Picture other = TapUntil(572, 88, "09-settings-other", tabs,
                           [&](const Picture& p) { return hutest::Differing(p, quieter, Box(88, 120, 700, 280)) > 3000; });
  const RECT popupBox = Box(150, 160, 500, 210);
  Picture ask = TapUntil(479, 287, "09-theme-ask", Box(88, 120, 700, 280),
                         [&](const Picture& p) { return hutest::Differing(p, other, popupBox) > 30000; });
  ExpectNoKeyColour(ask, "the theme question");
  TapUntil(333, 327, "09-theme-yes", popupBox, [&](const Picture& p) { return hutest::Differing(p, ask, popupBox) > 30000; });
  // The unit restarts: the main menu again, in the other theme.
  // (The screen goes dark while the unit restarts: the menu is lit and in the other theme's title band.)
  Picture themed = WaitFor("09-theme-menu", [&](const Picture& p) {
    return hutest::CountNear(p, Box(0, 49, 800, 431), 0x000000, 6) < 100000 &&
           hutest::Differing(p, menu, Box(0, 0, 800, 45)) > 20000 && hutest::Differing(p, ask, popupBox) > 30000;
  }, kBootSeconds);
  EXPECT_EQ(BoardField("lcd-power"), 1) << "the screen lit after the restart";
  EXPECT_TRUE(BoardLogHas("ResetSystem() = 1")) << "the board was asked to restart";
  EXPECT_TRUE(WaitForFile("DataStorage/MainThemeConfig.cfg", [](const std::string& b) { return !b.empty() && b[0] == 2; }))
      << "the theme in its record";
  Picture menu2 = WaitStill("09-theme-menu-settled", Box(0, 60, 215, 340));
  ExpectNoKeyColour(menu2, "the menu in the other theme");
  auto isMenu2 = [&](const Picture& p) { return hutest::Differing(p, menu2, Box(0, 49, 215, 431)) < 500; };

  // 10. AV-in: the camera's picture through the key colour, the close button
  // over it; the close button leaves for the menu, the camera's picture with it.
  Picture avin = TapUntil(85, 274, "10-avin", menuRight, [&](const Picture& p) { return ShowsAvinCamera(p); });
  ExpectNoKeyColourOutsideBars(avin, "AV-in");
  // The close button shows for ten seconds after a touch: a person touches the
  // picture to bring it back, then the button. (The camera's noise at the
  // bottom right keeps moving: the watch leaves it out.)
  Picture avinClosed = GiveUntil("10-avin-closed", "a touch and then the close button",
                                 [&] {
                                   Tap(400, 160);
                                   std::this_thread::sleep_for(std::chrono::seconds(1));
                                   Tap(756, 36);
                                 },
                                 Box(0, 0, 600, 320), isMenu2);
  ExpectNoKeyColour(avinClosed, "after AV-in");
  EXPECT_FALSE(ShowsAvinCamera(avinClosed)) << "the camera's picture after AV-in closed";

  // 11. Factory over the unit: its read-outs follow the board (USB mode set at
  // its start, a Host tap, ACC on); Video-In starts Lenswatch over it, whose
  // end leaves Factory as it was; GPS starts the GPS test screen, whose status
  // line shows, and its end leaves Factory as it was; Factory's end leaves the menu.
  ASSERT_EQ(hutest::RunCommand(m_build + "/tools/devicectl/devicectl --root '" + Root() +
                               "' start '\\ResidentFlash\\System\\Factory.exe' >/dev/null 2>&1"),
            0);
  constexpr uint32_t kFace = 0xD8D8D8;
  const RECT factoryButtons = Box(406, 50, 384, 410), accBox = Box(212, 389, 70, 20);  // inside the read-out's frame
  Picture factory = WaitFor("11-factory", [&](const Picture& p) {
    return hutest::CountNear(p, factoryButtons, kFace, 4) > 80000 && hutest::CountNear(p, accBox, 0x000000, 60) > 6;
  });
  ExpectNoKeyColour(factory, "Factory");
  ExpectTextInside(factory, accBox, 0x000000, "Factory's ACC read-out");
  EXPECT_EQ(BoardField("usb-mode"), 1) << "ActiveSync at Factory's start";
  EXPECT_TRUE(BoardLogHas("IOCTL_QBI_SET_USB_MODE"));
  TapUntil(15, 398, "11-factory-host", Box(0, 370, 160, 50), [&](const Picture& p) { return BoardField("usb-mode") == 0; });
  ASSERT_EQ(Devicectl("board set acc 1", &out), 0) << out;
  Picture accOn = WaitFor("11-factory-acc-on", [&](const Picture& p) { return hutest::Differing(p, factory, accBox) > 20; });
  ExpectTextInside(accOn, accBox, 0x000000, "Factory's ACC read-out after ACC came on");
  Picture factoryShown = accOn;

  Picture videoIn = TapUntil(728, 254, "11-video-in", factoryButtons, [&](const Picture& p) { return ShowsAvinCamera(p); });
  ExpectNoKeyColourOutsideBars(videoIn, "Video-In");
  Picture videoInEnded = GiveUntil("11-video-in-ended", "WM_CLOSE to Lenswatch", [&] { Devicectl("send Lenswatch WM_CLOSE 0 0"); },
                                   Box(0, 0, 800, 480), [&](const Picture& p) {
                                     return hutest::Differing(p, factoryShown, Box(0, 40, 800, 440)) < 200;
                                   });
  EXPECT_LT(hutest::Differing(videoInEnded, factoryShown, Box(0, 0, 800, 40)), 200) << "no overlay of the ended Lenswatch";
  ExpectNoKeyColour(videoInEnded, "Factory after Video-In");

  // The GPS test screen finds the receiver's port taken by Satlink, so it keeps preparing.
  const RECT status = Box(53, 78, 694, 14);
  Picture gps = TapUntil(468, 254, "11-gps", factoryButtons, [&](const Picture& p) {
    return hutest::CountNear(p, Box(0, 100, 800, 380), 0x00FFFF, 0) > 100000 && hutest::CountNear(p, status, 0x000000, 60) > 30;
  });
  ExpectNoKeyColour(gps, "the GPS test screen");
  // EXIT, touched while it still prepares, ends it and takes it off the screen.
  TapUntil(637, 395, "11-gps-closed", Box(0, 0, 800, 480),
           [&](const Picture& p) { return hutest::Differing(p, factoryShown, Box(0, 40, 800, 440)) < 200; });
  auto satviewRuns = [] {
    for (const auto& p : platform::ListRootProcesses())
      if (p.programName == "satview") return true;
    return false;
  };
  for (int i = 0; i < 100 && satviewRuns(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(satviewRuns()) << "the GPS test screen's program ended on EXIT";
  Picture factoryEnded = GiveUntil("11-factory-ended", "WM_CLOSE to Factory", [&] { Devicectl("send QB_FACTORY WM_CLOSE 0 0"); },
                                   Box(0, 0, 800, 480), isMenu2);
  ExpectNoKeyColour(factoryEnded, "the menu after Factory");

  // 12. Satlink fed a GPS log on its port: the unit's clock takes the log's
  // time (the title bar's date and time change, the backup-time record holds it).
  const RECT titleTime = Box(560, 0, 240, 45);
  Picture beforeFix = Shot("12-satlink-before");
  gpstest::NmeaFeeder feeder(m_pty->Far(), WriteGpsLog(Root() + "/media/drive.nmea"));
  ASSERT_TRUE(feeder.Ok()) << "the NMEA feeder (python3-serial, gpsd's packet loader)";
  auto backupHolds = [&] {
    std::string b = ReadHostFile("DataStorage/BackupTime");
    return b.size() == 16 && uint8_t(b[0]) + 256 * uint8_t(b[1]) == 2031 && b[2] == 7 && b[6] == 4 && b[8] == 5;
  };
  Picture fixed;
  const auto fedFrom = Clock::now();
  for (int i = 0; i < feeder.Count() && !backupHolds(); ++i) {
    ASSERT_TRUE(feeder.Send());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  Took("12-satlink-fed", fedFrom);
  EXPECT_TRUE(backupHolds()) << "the log's time in the backup-time record";
  fixed = WaitFor("12-satlink-clock", [&](const Picture& p) { return hutest::Differing(p, beforeFix, titleTime) > 60; });
  ExpectNoKeyColour(fixed, "the menu after the GPS time");
}

// The band the root's tuner receives, as recorded streams: two frequencies of
// television, each service a picture of one colour and a quiet tone, and a radio
// frequency whose service plays a tone 16 dB louder, with its programme text
// and a slide. (A made recording is named by what makes it: MadeMedium keeps it by name.)
struct TvService {
  const char* label;
  const char* colour;  // ffmpeg's name of the picture's colour
  uint32_t rgb;
};
constexpr TvService kTv[] = {{"RED TV", "red", 0xFF0000}, {"BLUE TV", "blue", 0x0000FF}, {"GREEN TV", "lime", 0x00FF00}};
constexpr uint32_t kSlide = 0x2060A0;
constexpr char kProgrammeText[] = "지금 나오는 곡: 봄날";

TEST_F(SessionTest, TdmbScansChangesAChannelAndPlaysRadio) {
  for (const char* tool : {"ffmpeg", "ffprobe"}) ASSERT_TRUE(hutest::HaveTool(tool)) << tool << " (ffmpeg)";
  InstallRoot();
  const std::string tv = " -f lavfi -i sine=frequency=440:sample_rate=48000 -t 30 -af volume=0.3 -c:v libx264 -preset ultrafast"
                         " -pix_fmt yuv420p -g 10 -c:a aac -b:a 64k -f mpegts";
  for (const TvService& s : kTv)
    ASSERT_TRUE(PutMadeMedium(std::string("session-tv-") + s.colour + ".ts",
                              std::string("-f lavfi -i color=c=") + s.colour + ":size=160x120:rate=10" + tv,
                              HostPath(std::string("DataStorage/Broadcast/") + s.colour + ".ts"), {"h264", "aac"}))
        << "ffmpeg: " << s.label;
  ASSERT_TRUE(PutMadeMedium("session-slide.png", "-f lavfi -i color=c=0x2060a0:size=320x240 -frames:v 1 -f image2",
                            HostPath("DataStorage/Broadcast/slide.png"), {"png"}));
  ASSERT_TRUE(PutMadeMedium("session-radio-loud.mp3",
                            "-f lavfi -i sine=frequency=600:sample_rate=48000 -t 30 -af volume=2 -c:a libmp3lame -b:a 128k -f mp3",
                            HostPath("DataStorage/Broadcast/radio.mp3"), {"mp3"}));
  std::string band = "# frequency | ensemble | service | channel | type | bit rate | data PID | recording | label\n";
  const char* where[] = {"181280 | 0x1001 | 0xa1 | 1", "181280 | 0x1001 | 0xa2 | 2", "183008 | 0x1002 | 0xb1 | 1"};
  for (int i = 0; i < 3; ++i)
    band += std::string(where[i]) + " | 2 | 544 | -1 | \\DataStorage\\Broadcast\\" + kTv[i].colour + ".ts | " + kTv[i].label + "\n";
  band += std::string("205280 | 0x1003 | 0xc1 | 1 | 1 | 128 | -1 | \\DataStorage\\Broadcast\\radio.mp3 | 음악 FM | ") +
          kProgrammeText + " | \\DataStorage\\Broadcast\\slide.png\n";
  fs::create_directories(Root() + "/platform/dshow");
  std::FILE* f = std::fopen((Root() + "/platform/dshow/tuner.conf").c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(band.c_str(), f);
  std::fclose(f);
  StartUnit();
  ExpectNoKeyColour(BootToMenu("dmb-01-boot-menu"), "boot");

  // T-DMB from the menu: the driving warning for four seconds, then the screen,
  // which finds nothing stored and scans the band: the list shows the television
  // channels, each name whole in its row.
  const RECT list = Box(501, 113, 217, 262), picture = Box(94, 79, 367, 290), clock = Box(685, 14, 43, 22);
  auto row = [](int i) { return Box(509, 126 + 46 * i, 172, 24); };
  constexpr uint32_t kRowInk = 0xD2D2D2, kMarkedInk = 0x91E231;  // a channel's name; the current channel's
  auto hasText = [](const Picture& p, RECT r) {
    return hutest::CountNear(p, r, kRowInk, 40) > 20 || hutest::CountNear(p, r, kMarkedInk, 40) > 20;
  };
  auto marked = [&](const Picture& p, int i) { return hutest::CountNear(p, row(i), kMarkedInk, 40) > 20; };
  Picture scanned = TapUntil(663, 102, "dmb-02-scanned", kMenuRight, [&](const Picture& p) {
    return hasText(p, row(0)) && hasText(p, row(1)) && hasText(p, row(2)) && !hasText(p, row(3));
  });
  for (int i = 0; i < 3; ++i)
    ExpectTextInside(scanned, row(i), marked(scanned, i) ? kMarkedInk : kRowInk, std::string("the scanned channel ") + kTv[i].label);
  ExpectNoKeyColour(scanned, "the scanned list");

  // A channel plays: its own picture, one colour, over the video area.
  auto shows = [&](uint32_t rgb) {
    return [=](const Picture& p) { return hutest::CountNear(p, picture, rgb, 40) > 367 * 290 * 9 / 10; };
  };
  Picture first = WaitFor("dmb-03-first-channel", [&](const Picture& p) { return shows(kTv[0].rgb)(p) && marked(p, 0); });
  ExpectTextInside(first, row(0), kMarkedInk, "the playing channel, marked");
  ExpectTextInside(first, clock, kTimeInk, "the T-DMB screen's clock");
  ExpectNoKeyColour(first, "the first channel");

  // A tap on the second row: the list marks it, then its picture.
  TapUntil(590, 120 + 46 + 23, "dmb-04-tap-channel", list, [&](const Picture& p) { return marked(p, 1); });
  Picture tapped = WaitFor("dmb-04-tapped-channel", shows(kTv[1].rgb));
  ExpectTextInside(tapped, row(1), kMarkedInk, "the tapped channel, marked");
  ExpectNoKeyColour(tapped, "the tapped channel");
  auto heard = Clock::now();
  EXPECT_TRUE(Heard()) << "the television channel's sound";
  const double tvDb = SoundDb();
  Took("dmb-04-tv-heard", heard);

  // The channel key: the next channel, on the other frequency.
  KeyUntil("channel-up", "dmb-05-channel-key", list, [&](const Picture& p) { return marked(p, 2); });
  Picture changed = WaitFor("dmb-05-channel-changed", shows(kTv[2].rgb));
  ExpectTextInside(changed, row(2), kMarkedInk, "the next channel, marked");
  ExpectNoKeyColour(changed, "the next channel");

  // The TV/radio button: the radio list with its one service, which plays: its
  // slide over the picture area, its programme text at the foot, its tone heard.
  TapUntil(100, 442, "dmb-06-radio-list", list, [&](const Picture& p) { return hasText(p, row(0)) && !hasText(p, row(1)); });
  const RECT slideArea = Box(94, 79, 367, 200), textArea = Box(94, 300, 367, 69);
  Picture radio = WaitFor("dmb-06-radio", [&](const Picture& p) {
    return hutest::CountNear(p, slideArea, kSlide, 30) > 367 * 200 * 9 / 10 && hutest::CountNear(p, textArea, 0xFFFFFF, 40) > 20;
  });
  // The screen as it stays: the text painted again over the slide.
  radio = WaitStill("dmb-06-radio-settled", picture);
  ExpectTextInside(radio, row(0), kMarkedInk, "the radio service, marked");
  ExpectTextInside(radio, picture, 0xFFFFFF, "the radio service's programme text");
  ExpectNoKeyColour(radio, "the radio service");
  heard = Clock::now();
  EXPECT_TRUE(Heard()) << "the radio service's sound";
  EXPECT_GT(SoundDb(), tvDb + 10) << "the radio service's tone, not the television's";
  Took("dmb-06-radio-heard", heard);
}

// A FIFO named like a movie beside a good one: the user plays the FIFO, it is
// refused at once, the next file plays, the clock goes on and the frame answers.
TEST_F(SessionTest, AMovieThatIsAFifoIsPassedOverAndTheUnitGoesOn) {
  ASSERT_TRUE(hutest::HaveTool("ffmpeg")) << "ffmpeg (package ffmpeg) makes the movie";
  const std::string card = Root() + "/media/card";
  fs::create_directories(card + "/Movie");
  ASSERT_EQ(hutest::RunCommand("ffmpeg -nostdin -loglevel error -f lavfi -i color=c=0x203050:size=320x240:rate=25:duration=120"
                               " -f lavfi -i sine=frequency=500:duration=120 -c:v libx264 -pix_fmt yuv420p -c:a aac"
                               " -shortest '" + card + "/Movie/b.mp4'"),
            0)
      << "ffmpeg";
  InstallRoot();
  const std::string output = Root() + "/unit.out";
  auto said = [&](const std::string& line) { return ReadHostFile("../unit.out").find(line) != std::string::npos; };
  StartUnit(output);
  Picture menu = BootToMenu("fifo-01-boot-menu");
  std::string out;
  ASSERT_EQ(Devicectl("card insert '" + card + "'", &out), 0) << out;
  // The card holds the FIFO too (a card's copy cannot carry one): first in its Movie folder.
  ASSERT_EQ(mkfifo(HostPath("SDMMC DISK/Movie/a-fifo.mp4").c_str(), 0644), 0);

  const RECT menuRight = kMenuRight, movieRow = Box(505, 128, 180, 24), movieList = Box(497, 110, 225, 270);
  Picture movies = TapUntil(715, 188, "fifo-02-movie-card", menuRight,
                            [&](const Picture& p) { return hutest::CountNear(p, movieRow, 0xD0D0D0, 60) > 20; });
  for (const char* step : {"fifo-03-movie-folder", "fifo-04-movie-files"}) {
    const Picture at = movies;
    movies = TapUntil(590, 143, step, movieList, [&](const Picture& p) { return hutest::Differing(p, at, movieRow) > 30; });
  }
  // The first row is the FIFO: given until the unit says it plays it.
  TapUntil(590, 143, "fifo-05-play-fifo", Box(94, 73, 628, 307),
           [&](const Picture&) { return said("MoviePlayCtl::Play \\SDMMC DISK\\Movie\\a-fifo.mp4"); });
  // Refused, and the next file plays in the movie's hole.
  const uint32_t kDark = 0x203050;
  const RECT hole = Box(104, 83, 350, 150);
  Picture playing = WaitFor("fifo-06-next-plays", [&](const Picture& p) {
    return hutest::CountNear(p, hole, kDark, 24) > 40000 && said("MoviePlayCtl::Play \\SDMMC DISK\\Movie\\b.mp4");
  });
  EXPECT_TRUE(said("ERROR_FILEPLAY_RENDERFILEFAIL")) << "the FIFO refused";
  ExpectNoKeyColour(playing, "the next movie");
  EXPECT_TRUE(WaitForFile("DataStorage/GeneralMovieConfig.cfg", [](const std::string& b) {
    const std::u16string name = u"b.mp4";
    return b.find(std::string(reinterpret_cast<const char*>(name.data()), name.size() * 2)) != std::string::npos;
  })) << "the movie record keeps the file that plays";

  // The title bar's clock turns: the device clock set five seconds short of a
  // minute shows, then the next minute (on a slow machine perhaps one more).
  SYSTEMTIME t{};
  t.wYear = 2024, t.wMonth = 5, t.wDay = 17, t.wHour = 12, t.wMinute = 34, t.wSecond = 55;
  ASSERT_TRUE(SetLocalTime(&t));
  const RECT clock = Box(685, 14, 43, 22);
  Picture before = WaitFor("fifo-07-clock-set", [&](const Picture& p) {
    return hutest::CountNear(p, clock, kTimeInk, 48) > 6 && hutest::Differing(p, playing, clock) > 5;
  });
  Picture after = WaitFor("fifo-08-clock-turned", [&](const Picture& p) {
    return hutest::CountNear(p, clock, kTimeInk, 48) > 6 && hutest::Differing(p, before, clock) > 5;
  });
  ExpectTextInside(before, clock, kTimeInk, "the movie screen's clock");
  ExpectTextInside(after, clock, kTimeInk, "the movie screen's clock a minute on");
  EXPECT_GT(hutest::CountNear(after, hole, kDark, 24), 40000) << "the movie still plays";

  // The frame answers a message.
  EXPECT_EQ(Devicectl("send TrkProcMgr 0x7FFF 0 0", &out), 0) << out;
}

}  // namespace
