// The unit as a person uses it: the programs start on one fresh root as the
// main job starts them (tools/run-main), and the test drives them only as the
// hardware does, through devicectl, looking at the composed screen after each
// step. Each step's screenshot is kept in the build (tests/session/shots).
//
// Real time: the programs are separate processes on their own clocks, and the
// music and the camera are real GStreamer graphs; every wait polls the screen
// or a record with a generous bound, so a loaded machine only takes longer.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "device_test.h"
#include "gdi/screen.h"
#include "kernel/process.h"
#include "screen_check.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using hutest::Box;
using hutest::Picture;

constexpr int kWaitSeconds = 120;  // a step's bound on a loaded machine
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

  // Power on: the main job, headless.
  void StartUnit() {
    std::vector<std::string> args = {hutest::SourceDir() + "/tools/run-main", m_build, "--root", Root()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
      if (std::string(*e).rfind("DISPLAY=", 0) != 0 && std::string(*e).rfind("WAYLAND_DISPLAY=", 0) != 0) env.push_back(*e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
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
    return p;
  }

  // Takes shots until the screen shows what `ready` looks for; the last shot is kept.
  Picture WaitFor(const std::string& name, const std::function<bool(const Picture&)>& ready) {
    Picture p;
    for (int i = 0; i < kWaitSeconds * 4; ++i) {
      p = Shot(name);
      if (!p.Empty() && ready(p)) return p;
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    ADD_FAILURE() << name << ": the screen did not show it in " << kWaitSeconds << " s";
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

  // Taps until the screen shows what `ready` looks for, as a person taps again
  // when a screen still busy with its last step let a tap pass.
  Picture TapUntil(int x, int y, const std::string& name, const std::function<bool(const Picture&)>& ready) {
    Picture p;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kWaitSeconds);
    while (std::chrono::steady_clock::now() < end) {
      Tap(x, y);
      const auto next = std::chrono::steady_clock::now() + std::chrono::seconds(8);
      while (std::chrono::steady_clock::now() < next) {
        p = Shot(name);
        if (!p.Empty() && ready(p)) return p;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
      }
    }
    ADD_FAILURE() << name << ": the screen did not show it in " << kWaitSeconds << " s of taps at " << x << "," << y;
    return p;
  }

  // What every screen must never show: the skin's key colour.
  static void ExpectNoKeyColour(const Picture& p, const std::string& step) {
    EXPECT_EQ(hutest::KeyColourPixels(p), "") << step;
  }

  static void ExpectTextInside(const Picture& p, RECT r, uint32_t ink, const std::string& what) {
    EXPECT_EQ(hutest::TextWhole(p, r, ink), "") << what;
  }

  std::string m_build, m_shots;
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
  });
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
  Tap(660, 360);
  const RECT elapsed = Box(94, 359, 90, 22), total = Box(199, 359, 90, 22), firstRow = Box(330, 128, 360, 22);
  Picture list = WaitFor("03-music-card", [&](const Picture& p) { return hutest::CountNear(p, firstRow, 0xD0D0D0, 60) > 20; });
  for (const char* step : {"03-music-folder", "03-music-files"}) {
    Tap(420, 139);
    list = WaitFor(step, [&](const Picture& p) { return hutest::Differing(p, list, firstRow) > 30; });
  }
  // A tap on the track while the list is still busy may pass: tapped again until it plays.
  Picture music = TapUntil(420, 139, "03-music-playing", [&](const Picture& p) {
    return hutest::CountNear(p, elapsed, 0x545454, 30) > 10 && hutest::CountNear(p, total, 0x545454, 30) > 10 &&
           hutest::Differing(p, list, elapsed) > 20;
  });
  // The elapsed time moves while the track plays (a loaded machine may take a while to show it).
  Picture later = WaitFor("03-music-later", [&](const Picture& p) { return hutest::Differing(p, music, elapsed) > 10; });
  EXPECT_GT(hutest::CountNear(later, elapsed, 0x545454, 30), 10) << "the elapsed time while playing";
  EXPECT_GT(hutest::CountNear(later, total, 0x545454, 30), 10) << "the total time while playing";
  ExpectTextInside(later, Box(685, 14, 43, 22), kTimeInk, "the music screen's clock");
  ExpectNoKeyColour(later, "music playing");

  // 4. Back to the menu, then the photos of DCIM.
  ASSERT_EQ(Devicectl("key menu", &out), 0) << out;
  WaitFor("04-menu", [&](const Picture& p) { return hutest::Differing(p, menu, Box(215, 49, 370, 370)) < 40000; });
  Tap(715, 275);
  Picture photos = WaitFor("04-photo-folders", [&](const Picture& p) { return hutest::Differing(p, menu, Box(0, 400, 800, 80)) > 1000; });
  ExpectNoKeyColour(photos, "photo folders");
  ExpectTextInside(photos, Box(685, 14, 43, 22), kTimeInk, "the photo screen's clock");

  // 5. Lenswatch runs over the unit, then ends: its overlay leaves with it.
  Picture before = Shot("05-before-lenswatch");
  // Its output goes to a file: a started program keeps the command's output open.
  ASSERT_EQ(hutest::RunCommand(m_build + "/tools/devicectl/devicectl --root '" + Root() +
                               "' start '\\ResidentFlash\\System\\Factory\\Lenswatch.exe' >/dev/null 2>&1"),
            0);
  WaitFor("05-lenswatch", [&](const Picture& p) { return hutest::Differing(p, before, Box(0, 0, 800, 480)) > 5000; });
  ASSERT_EQ(Devicectl("send Lenswatch WM_CLOSE 0 0", &out), 0) << out;
  Picture after = WaitFor("05-lenswatch-ended", [&](const Picture& p) {
    return hutest::Differing(p, before, Box(0, 60, 800, 420)) < 2000;
  });
  EXPECT_LT(hutest::Differing(after, before, Box(0, 0, 400, 60)), 200) << "no overlay of an ended program";
  ExpectNoKeyColour(after, "after Lenswatch");

  // 6. Reverse: the board shows the rear camera full screen; then the unit again.
  ASSERT_EQ(Devicectl("camera on", &out), 0) << out;
  Picture rear = WaitFor("06-camera-on", [&](const Picture& p) {
    return p.At(400, 100) == platform::gdi::CameraPicturePixel(400, 100) &&
           p.At(50, 300) == platform::gdi::CameraPicturePixel(50, 300);
  });
  ASSERT_EQ(Devicectl("camera off", &out), 0) << out;
  Picture back = WaitFor("06-camera-off", [&](const Picture& p) {
    return p.At(400, 100) != platform::gdi::CameraPicturePixel(400, 100);
  });
  ExpectNoKeyColour(back, "after the camera");

  // 7. A power cut and a boot: the unit comes back with its records.
  PowerCut();
  StartUnit();
  Picture again = WaitFor("07-boot-again", [&](const Picture& p) { return hutest::CountNear(p, Box(0, 0, 800, 60), 0, 8) < 40000; });
  ExpectNoKeyColour(again, "boot after the cut");
  EXPECT_TRUE(WaitForFile("DataStorage/GeneralMusicConfig.cfg", [](const std::string& b) { return b.size() == 540; }))
      << "the music record survives the cut";
}

}  // namespace
