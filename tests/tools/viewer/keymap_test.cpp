// The viewer's input translation, on events as SDL makes them (no window is
// needed), and its refusal to start without a display.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "bus/bus.h"
#include "device_test.h"
#include "keymap.h"

namespace {

using platform::user::TouchKind;

// Coordinates are in window pixels, as SDL reports them; dividing by the window's scale is left to
// the code under test.
SDL_Event Button(Uint32 type, Uint8 button, int x, int y) {
  SDL_Event e{};
  e.type = type;
  e.button.button = button;
  e.button.x = x;
  e.button.y = y;
  return e;
}

SDL_Event Motion(int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = x;
  e.motion.y = y;
  return e;
}

// The defaults make the short form a first press; a non-zero `repeat` is how SDL marks a key that
// is being held.
SDL_Event Key(SDL_Keycode key, Uint8 repeat = 0, Uint32 type = SDL_KEYDOWN) {
  SDL_Event e{};
  e.type = type;
  e.key.keysym.sym = key;
  e.key.repeat = repeat;
  return e;
}

TEST(ViewerInput, LeftButtonIsTheFingerInScreenCoordinates) {
  // TouchFromEvent keeps its only memory of the gesture here, so the calls below are one sequence:
  // each expectation depends on the presses and releases before it.
  bool down = false;
  EXPECT_FALSE(viewer::TouchFromEvent(Motion(5, 5), 2, &down)) << "a move without a press is no touch";
  EXPECT_FALSE(viewer::TouchFromEvent(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 5, 5), 2, &down));
  auto t = viewer::TouchFromEvent(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 200, 100), 2, &down);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->kind, TouchKind::Down);
  EXPECT_EQ(t->x, 100);  // a window at scale 2
  EXPECT_EQ(t->y, 50);
  EXPECT_FALSE(viewer::TouchFromEvent(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 200, 100), 2, &down))
      << "a second press while down is no second down";
  // At scale 2 the point is (2500, -20), outside an 800x480 screen, so x is held at 799, the last
  // column, and y at 0.
  t = viewer::TouchFromEvent(Motion(5000, -40), 2, &down);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->kind, TouchKind::Move);
  EXPECT_EQ(t->x, 799);  // dragged off the window: held at the screen's edge
  EXPECT_EQ(t->y, 0);
  t = viewer::TouchFromEvent(Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 10, 10), 2, &down);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->kind, TouchKind::Up);
  // The release has to clear the flag, or the second release below would be reported as another Up
  // without a Down.
  EXPECT_FALSE(down);
  EXPECT_FALSE(viewer::TouchFromEvent(Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 10, 10), 2, &down));
}

TEST(ViewerInput, KeysAreRemoteKeys) {
  // The codes are those that devicectl's key table calls volume-up (39), back (41) and next (128).
  EXPECT_EQ(viewer::RemoteKeyFromEvent(Key(SDLK_RIGHT)), 39);
  EXPECT_EQ(viewer::RemoteKeyFromEvent(Key(SDLK_BACKSPACE)), 41);
  EXPECT_EQ(viewer::RemoteKeyFromEvent(Key(SDLK_PERIOD)), 128);
  EXPECT_FALSE(viewer::RemoteKeyFromEvent(Key(SDLK_RIGHT, 1))) << "auto-repeat";
  EXPECT_FALSE(viewer::RemoteKeyFromEvent(Key(SDLK_RIGHT, 0, SDL_KEYUP)));
  EXPECT_FALSE(viewer::RemoteKeyFromEvent(Key(SDLK_F12)));
  // Every binding has its own key.
  const auto& map = viewer::KeyMap();
  // Starting j at i + 1 compares each pair once and no binding with itself.
  for (size_t i = 0; i < map.size(); ++i)
    for (size_t j = i + 1; j < map.size(); ++j) EXPECT_NE(map[i].key, map[j].key) << map[i].label;
}

TEST(ViewerStart, WithoutADisplayItSaysSoAndFails) {
  std::string out;
  // With all three variables removed, SDL is given neither a display nor a driver to fall back on
  // by name; 2>&1 brings the error text into `out`.
  int status = hutest::RunCommand(
      "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " + std::string(VIEWER_PATH) + " 2>&1", &out);
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("no display"), std::string::npos) << out;
  // A display named that nobody serves: not a window drawn offscreen that no one sees.
  out.clear();
  status = hutest::RunCommand("env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:64999 " + std::string(VIEWER_PATH) +
                                  " 2>&1",
                              &out);
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("viewer: cannot open the display :64999"), std::string::npos) << out;
  out.clear();
  EXPECT_EQ(hutest::RunCommand(std::string(VIEWER_PATH) + " --help", &out), 0);
  EXPECT_NE(out.find("code 39"), std::string::npos) << out;
}

class ViewerRun : public hutest::DeviceTest {
 protected:
  void SetUp() override {
    // The viewer runs as a separate process and the test polls it with real sleeps, so virtual
    // time is turned off before the base class sets up.
    m_virtualTime = false;
    DeviceTest::SetUp();
  }
};

TEST_F(ViewerRun, ShowsTheRootHeadlessAndClosesCleanlyWhenAskedTo) {
  if (platform::bus::SelfPid() == 0) GTEST_SKIP() << "the device bus does not carry processes in this build";
  std::string root = Root();
  std::vector<std::string> args = {VIEWER_PATH, "--root", root};
  // posix_spawn wants a null-terminated array of mutable pointers. They point into the strings of
  // `args`, which must stay unchanged until the call returns.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // SDL's dummy video driver: a window nobody sees, the same loop.
  std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=1"};
  // This array is the child's whole environment: a DISPLAY set for the test run does not reach the
  // viewer.
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, VIEWER_PATH, nullptr, nullptr, argv.data(), envp.data()), 0);
  bool joined = false;
  // Up to 1000 looks, 10 ms apart, give the viewer at least about ten seconds to appear on the
  // bus.
  for (int i = 0; i < 1000 && !joined; ++i) {
    auto live = platform::bus::LiveProcesses();
    joined = std::find(live.begin(), live.end(), static_cast<DWORD>(pid)) != live.end();
    if (!joined) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // A failure here does not end the test, so the viewer is still signalled and reaped below.
  EXPECT_TRUE(joined) << "the viewer did not join the root's bus";
  kill(pid, SIGTERM);  // what closing the window does: SDL turns it into a quit
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // With AddressSanitizer built in, a leak gives a non-zero exit status, so this checks for leaks
  // as well as for an orderly end.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

}  // namespace
