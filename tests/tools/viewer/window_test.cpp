// The viewer's window as a person sees it, on a virtual X server (Xvfb): its first picture is the
// screen `devicectl shot` writes (windows of two processes, the video plane under a key colour and
// the overlay over it), it follows a change, and SIGTERM ends it cleanly, leaks checked.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "bus/bus.h"
#include "device_test.h"
#include "gdi/screen.h"

extern char** environ;

namespace {

using hutest::RunCommand;
using Clock = std::chrono::steady_clock;

class ViewerWindowTest : public hutest::DeviceTest {
 protected:
  void SetUp() override {
    m_virtualTime = false;  // an X server and other processes: real time
    DeviceTest::SetUp();
  }
  void TearDown() override {
    for (pid_t p : m_children) {
      kill(p, SIGKILL);
      waitpid(p, nullptr, 0);
    }
    DeviceTest::TearDown();
  }

  pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
              posix_spawn_file_actions_t* actions = nullptr) {
    std::vector<std::string> args2 = args, env2 = env;
    std::vector<char*> argv, envp;
    for (auto& a : args2) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env2) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), envp.data()), 0) << args[0];
    if (pid > 0) m_children.push_back(pid);
    return pid;
  }
  static std::vector<std::string> Environment() {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    return env;
  }

  // A virtual X server of the unit's screen size; its display name once it takes clients.
  // It is kept from resetting when its last client leaves (each grab is one): a client
  // that connects during a reset has its connection dropped.
  std::string StartX() {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "800x480x24", "-nolisten", "tcp", "-noreset"},
          Environment(), &actions);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    EXPECT_FALSE(number.empty()) << "Xvfb did not start (package xvfb)";
    // Its clients are served before any program is pointed at it.
    EXPECT_TRUE(WaitUntil([&] { return !Grab(":" + number).empty(); })) << "Xvfb serves no client";
    return ":" + number;
  }

  // A stand-in program's window, once painted.
  void StartWindow(const std::string& title, RECT r, const char* rgb, std::vector<std::string> extra = {}) {
    std::string log = Root() + "/" + title + ".log";
    std::vector<std::string> args = {STANDIN_PATH, "--root", Root(), title, std::to_string(r.left), std::to_string(r.top),
                                     std::to_string(r.right - r.left), std::to_string(r.bottom - r.top), rgb, log};
    args.insert(args.end(), extra.begin(), extra.end());
    Spawn(args, Environment());
    EXPECT_TRUE(WaitUntil([&] {
      std::ifstream f(log);
      std::stringstream ss;
      ss << f.rdbuf();
      return ss.str().find("ready\n") != std::string::npos;
    })) << title << " did not start";
  }

  // Bounded in real time, generously: a loaded machine's sanitized processes start slowly.
  template <typename F>
  static bool WaitUntil(F done) {
    for (auto end = Clock::now() + std::chrono::seconds(60); Clock::now() < end;) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // What the X server shows, as 0x00RRGGBB.
  std::vector<uint32_t> Grab(const std::string& display) {
    std::string raw;
    RunCommand("import -display " + display + " -window root -depth 8 rgb:- 2>/dev/null", &raw);
    std::vector<uint32_t> px;
    if (raw.size() != size_t(800 * 480 * 3)) return px;
    px.resize(800 * 480);
    for (size_t i = 0; i < px.size(); ++i)
      px[i] = uint32_t(uint8_t(raw[3 * i])) << 16 | uint32_t(uint8_t(raw[3 * i + 1])) << 8 | uint8_t(raw[3 * i + 2]);
    return px;
  }

  std::vector<uint32_t> Shot() {
    std::string png = Root() + "/shot.png", out;
    EXPECT_EQ(RunCommand(std::string(DEVICECTL_PATH) + " --root '" + Root() + "' shot '" + png + "' 2>&1", &out), 0)
        << out;
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    EXPECT_TRUE(platform::gdi::ReadPng(png, w, h, px));
    return px;
  }

  static size_t Differences(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.size() != b.size()) return std::max(a.size(), b.size());
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
  }

  static std::string ReadFile(const std::string& path) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }

  // Whether a spawned program still runs, for a failure's message.
  static std::string ViewerState(pid_t pid) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == 0) return "it still runs";
    if (r != pid) return "its state is unknown";
    if (WIFEXITED(status)) return "it exited with " + std::to_string(WEXITSTATUS(status));
    return "it ended by signal " + std::to_string(WTERMSIG(status));
  }

  std::vector<pid_t> m_children;
};

TEST_F(ViewerWindowTest, FirstPictureIsTheShotThenItFollowsAChangeAndEndsCleanlyOnSigterm) {
  ASSERT_TRUE(platform::bus::SelfPid() != 0) << "the device bus does not carry processes in this build";
  ASSERT_TRUE(hutest::HaveTool("Xvfb")) << "Xvfb is missing (package xvfb)";
  ASSERT_TRUE(hutest::HaveTool("import")) << "import is missing (package imagemagick)";
  const std::string display = StartX();
  ASSERT_FALSE(display.empty());
  // A player with its picture on the plane and an overlay, under a window whose key square
  // lets both through; nothing changes until the test changes it.
  StartWindow("Player", {0, 0, 800, 480}, "204060", {"--video", "00FF00", "--overlay", "FFFF00"});
  StartWindow("Upper", {200, 100, 600, 400}, "C08020", {"--key-square"});
  const std::vector<uint32_t> shot = Shot();
  ASSERT_EQ(shot.size(), size_t(800 * 480));
  ASSERT_EQ(shot[size_t(120) * 800 + 220], 0xFFFF00u) << "the overlay shows through the key square";
  ASSERT_EQ(shot[size_t(120) * 800 + 250], 0x00FF00u) << "the plane shows through the key square";

  std::vector<std::string> env;
  for (const std::string& e : Environment())
    if (e.rfind("DISPLAY=", 0) != 0 && e.rfind("WAYLAND_DISPLAY=", 0) != 0 && e.rfind("SDL_VIDEODRIVER=", 0) != 0 &&
        e.rfind("ASAN_OPTIONS=", 0) != 0)
      env.push_back(e);
  env.push_back("DISPLAY=" + display);
  env.push_back("ASAN_OPTIONS=detect_leaks=1");
  const std::string viewerLog = Root() + "/viewer.log";
  posix_spawn_file_actions_t toLog;
  posix_spawn_file_actions_init(&toLog);
  posix_spawn_file_actions_addopen(&toLog, 2, viewerLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const pid_t viewer = Spawn({VIEWER_PATH, "--root", Root()}, env, &toLog);
  posix_spawn_file_actions_destroy(&toLog);
  // The screen is still, so the first picture that is not the X server's black is the first
  // the viewer drew.
  std::vector<uint32_t> seen;
  std::string state;
  ASSERT_TRUE(WaitUntil([&] {
    seen = Grab(display);
    state.clear();
    if (!seen.empty() && Differences(seen, std::vector<uint32_t>(seen.size(), 0)) > 0) return true;
    state = ViewerState(viewer);
    return state != "it still runs";  // an ended viewer will draw nothing more
  }) && state.empty())
      << "the viewer showed nothing (" << state << "; the last grab " << (seen.empty() ? "failed" : "was black")
      << "); it said: " << ReadFile(viewerLog);
  EXPECT_EQ(Differences(seen, shot), 0u) << "the viewer's first picture is not the shot";

  // A third window: the viewer shows the new screen, again as the shot has it.
  StartWindow("Dialog", {500, 300, 700, 420}, "E0E0E0");
  const std::vector<uint32_t> changed = Shot();
  ASSERT_EQ(changed[size_t(350) * 800 + 600], 0xE0E0E0u);
  EXPECT_TRUE(WaitUntil([&] { return Differences(Grab(display), changed) == 0; })) << "the viewer missed a change";

  ASSERT_EQ(kill(viewer, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(waitpid(viewer, &status, 0), viewer);
  m_children.erase(std::find(m_children.begin(), m_children.end(), viewer));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

}  // namespace
