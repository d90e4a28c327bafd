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

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "device_test.h"
#include "gdi/screen.h"
#include "kernel/process.h"
#include "kernel/time.h"
#include "screen_check.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using hutest::Box;
using hutest::Picture;

constexpr int kWaitSeconds = 120;  // a step's bound on a loaded machine
constexpr int kBootSeconds = 240;  // the programs' start on a loaded machine, sanitizers on
constexpr uint32_t kTimeInk = 0xC9E9A2;  // the title bar's time in the default theme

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

  // A power cut: every program of the root ends at once.
  void PowerCut() {
    for (const auto& p : platform::ListRootProcesses()) kill(pid_t(p.pid), SIGKILL);
    if (m_main > 0) {
      kill(m_main, SIGKILL);
      waitpid(m_main, nullptr, 0);
      m_main = -1;
    }
    for (int i = 0; i < 100 && !platform::ListRootProcesses().empty(); ++i)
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

  static void ExpectTextInside(const Picture& p, RECT r, uint32_t ink, const std::string& what) {
    EXPECT_EQ(hutest::TextWhole(p, r, ink), "") << what;
  }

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
  StartUnit();

  // 1. Boot to the main menu: the brand picture at the top left, the clock whole.
  const RECT menuClock = Box(733, 11, 43, 22);
  Picture menu = WaitFor("01-boot-menu", [&](const Picture& p) {
    return hutest::CountNear(p, menuClock, kTimeInk, 48) > 6 && hutest::CountNear(p, Box(0, 0, 215, 45), 0, 8) < 9000;
  }, kBootSeconds);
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
  const RECT menuRight = Box(585, 60, 215, 340);  // the menu's right column: gone when a screen opens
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
  const RECT thumbArea = Box(150, 80, 570, 310), firstThumb = Box(157, 87, 124, 92);
  Picture thumbs = TapUntil(380, 157, "07-photo-thumbnails", thumbArea, [&](const Picture& p) {
    return hutest::Differing(p, photos, thumbArea) > 10000 && hutest::CountNear(p, firstThumb, 0x0C0F15, 30) < 500;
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
  const RECT menuClock = Box(733, 11, 43, 22);
  Picture menu = WaitFor("fifo-01-boot-menu", [&](const Picture& p) {
    return hutest::CountNear(p, menuClock, kTimeInk, 48) > 6 && hutest::CountNear(p, Box(0, 0, 215, 45), 0, 8) < 9000;
  }, kBootSeconds);
  std::string out;
  ASSERT_EQ(Devicectl("card insert '" + card + "'", &out), 0) << out;
  // The card holds the FIFO too (a card's copy cannot carry one): first in its Movie folder.
  ASSERT_EQ(mkfifo(HostPath("SDMMC DISK/Movie/a-fifo.mp4").c_str(), 0644), 0);

  const RECT menuRight = Box(585, 60, 215, 340), movieRow = Box(505, 128, 180, 24), movieList = Box(497, 110, 225, 270);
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
