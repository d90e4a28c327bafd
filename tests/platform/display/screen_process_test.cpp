// The shared screen and devicectl with real processes on a temporary root:
// stand-in programs own coloured windows and log what reaches them.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "bus/bus.h"
#include "device_test.h"
#include "display/display.h"
#include "gdi/gdi.h"
#include "gdi/screen.h"
#include "user/windows.h"

extern char** environ;

namespace {

using hutest::RunCommand;

// Owns the started processes through m_children, in the order they were started. A test that kills
// one itself must reap it and take it off the list, or TearDown would signal a process id that may
// by then belong to another process.
class SharedScreenTest : public hutest::DeviceTest {
 protected:
  void SetUp() override {
    // Cleared before the base SetUp runs. The children are separate processes, and the waits here
    // sleep in real time.
    m_virtualTime = false;
    DeviceTest::SetUp();
  }
  // A build whose bus is still the interface alone carries nothing between processes.
  static bool BusCarries() { return platform::bus::SelfPid() != 0; }
  void TearDown() override {
    // Waiting after the kill makes sure each process is really gone before the base class takes
    // the device down.
    for (pid_t p : m_children) {
      kill(p, SIGKILL);
      waitpid(p, nullptr, 0);
    }
    DeviceTest::TearDown();
  }

  // Starts a stand-in with a window; returns its log's path once it has painted.
  std::string Start(const std::string& title, RECT r, const char* rgb, std::vector<std::string> extra = {}) {
    std::string log = Root() + "/" + title + ".log";
    // The rectangle is passed as left, top, width and height: {200, 100, 600, 400} becomes 200 100
    // 400 300.
    std::vector<std::string> args = {STANDIN_PATH, "--root", Root(), title, std::to_string(r.left), std::to_string(r.top),
                                     std::to_string(r.right - r.left), std::to_string(r.bottom - r.top), rgb, log};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of args, so args must be complete by now and stay
    // unchanged until the spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, STANDIN_PATH, nullptr, nullptr, argv.data(), environ), 0);
    // Recorded before the wait, so a child that never reports ready is still killed in TearDown.
    m_children.push_back(pid);
    EXPECT_TRUE(WaitFor(log, "ready")) << title << " did not start";
    return log;
  }

  // A file that does not exist yet reads as an empty string, which lets WaitFor poll a log before
  // its process has created it.
  static std::string Read(const std::string& path) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }

  // Polls a log for a line; bounded, so a lost message fails rather than hangs.
  static bool WaitFor(const std::string& path, const std::string& line) {
    // At most 1000 tries with 10 ms between them, so about ten seconds before giving up.
    for (int i = 0; i < 1000; ++i) {
      // The newlines on both sides match whole lines only: "up 50 50" is not found in "up 50 500",
      // and a line still being written does not count. The one put in front lets the first line
      // match too.
      if (("\n" + Read(path)).find("\n" + line + "\n") != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Returns the exit status. Error output is joined to normal output, so tests can look for
  // messages in one string.
  int Devicectl(const std::string& args, std::string* out = nullptr) {
    return RunCommand(std::string(DEVICECTL_PATH) + " --root '" + Root() + "' " + args + " 2>&1", out);
  }

  std::vector<pid_t> m_children;
};

TEST_F(SharedScreenTest, ShotShowsTheTopWindowOfTwoProcessesAndThePlaneUnderTheKey) {
  ASSERT_TRUE(BusCarries()) << "the device bus does not carry processes in this build";
  Start("Lower", {0, 0, 400, 300}, "FF0000");
  // Started second, so it lies over Lower where the two overlap, from 200,100 to 400,300.
  Start("Upper", {200, 100, 600, 400}, "0000FF", {"--key-square"});
  std::string png = Root() + "/shot.png";
  std::string out;
  ASSERT_EQ(Devicectl("shot '" + png + "'", &out), 0) << out;

  int w = 0, h = 0;
  std::vector<uint32_t> px;
  ASSERT_TRUE(platform::gdi::ReadPng(png, w, h, px));
  ASSERT_EQ(w, 800);
  ASSERT_EQ(h, 480);
  auto at = [&](int x, int y) { return px[size_t(y) * 800 + x]; };
  EXPECT_EQ(at(100, 50), 0xFF0000u);   // only the lower window
  EXPECT_EQ(at(300, 200), 0x0000FFu);  // both: the upper one wins
  EXPECT_EQ(at(500, 350), 0x0000FFu);
  // The upper window's key-colour square is a hole: black while no process shows video.
  EXPECT_EQ(at(220, 120), 0u);
}

TEST_F(SharedScreenTest, ThePlaneOfTheVideoProcessShowsAndAnEndedProcessLeavesTheScreen) {
  ASSERT_TRUE(BusCarries()) << "the device bus does not carry processes in this build";
  Start("Lower", {0, 0, 400, 300}, "FF0000");
  // Its own window is a small white one in the corner, overlapping neither of the others, so video
  // or overlay colours seen elsewhere come from its plane and not from its window.
  Start("Player", {700, 400, 800, 480}, "FFFFFF", {"--video", "00FF00", "--overlay", "FFFF00"});
  Start("Upper", {200, 100, 600, 400}, "0000FF", {"--key-square"});
  std::string png = Root() + "/shot.png", out;
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  // Clears the old pixels first, so a shot that fails cannot be judged by the picture before it.
  auto shot = [&] {
    px.clear();
    EXPECT_EQ(Devicectl("shot '" + png + "'", &out), 0) << out;
    EXPECT_TRUE(platform::gdi::ReadPng(png, w, h, px));
    EXPECT_EQ(px.size(), size_t(800 * 480));
  };
  // With no picture this returns a colour that no check expects, so the checks fail instead of
  // reading past the end.
  auto at = [&](int x, int y) { return px.empty() ? 0xDEADu : px[size_t(y) * 800 + x]; };
  shot();
  EXPECT_EQ(at(750, 450), 0xFFFFFFu);
  EXPECT_EQ(at(75, 10), 0xFF0000u) << "the player's overlay is mixed into the video: a window over it hides it";
  EXPECT_EQ(at(220, 120), 0xFFFF00u) << "where a window lets the video through, the overlay lies over it";
  // Both points lie in Upper's key-colour square. At 220,120 the overlay has a colour of its own;
  // at 250,120 it holds its key colour, so the green video shows.
  EXPECT_EQ(at(250, 120), 0x00FF00u)
      << "another process's key colour shows the player's picture, through the overlay's key colour";

  // A killed process's windows, plane and overlay are gone from the next screen.
  kill(m_children[2], SIGKILL);
  // kill returns at once. Waiting for the process to end keeps the next shot from racing with it.
  waitpid(m_children[2], nullptr, 0);
  kill(m_children[1], SIGKILL);
  waitpid(m_children[1], nullptr, 0);
  // Only Lower is left for TearDown.
  m_children.resize(1);
  shot();
  EXPECT_EQ(at(300, 200), 0xFF0000u);
  // No window covers this corner any more, so it is black.
  EXPECT_EQ(at(750, 450), 0u);
  EXPECT_EQ(at(75, 10), 0xFF0000u);
}

// One compositor composing again and again, as a viewer does: each screen shows
// the pictures received for it, whatever the pictures before it held.
TEST_F(SharedScreenTest, EachCompositionShowsOnlyThePicturesReceivedForIt) {
  ASSERT_TRUE(BusCarries()) << "the device bus does not carry processes in this build";
  // The screen is composed in this process rather than by devicectl, so this process has to join
  // first.
  ASSERT_TRUE(platform::display::Join());
  Start("Left", {0, 0, 400, 300}, "FF0000");
  Start("Right", {400, 0, 800, 300}, "0000FF");
  struct Spot {
    int x, y;
    uint32_t rgb;
  };
  // Returns nothing, so ASSERT is allowed inside, but a failure there leaves only this lambda and
  // the test goes on. The lock is held while the pixels are read.
  auto expect = [](const char* when, std::initializer_list<Spot> spots) {
    platform::gdi::SurfacePtr s = platform::display::ComposeSharedScreen();
    ASSERT_TRUE(s) << when;
    std::lock_guard<std::mutex> g(s->mutex);
    for (const Spot& p : spots)
      EXPECT_EQ(s->pixels[size_t(p.y) * 800 + p.x] & 0xFFFFFF, p.rgb) << when << " at " << p.x << "," << p.y;
  };
  expect("both", {{100, 100, 0xFF0000}, {500, 100, 0x0000FF}, {100, 400, 0}});
  // Nothing has changed in between, so whatever the compositor keeps from the first time must not
  // alter the result.
  expect("both again", {{100, 100, 0xFF0000}, {500, 100, 0x0000FF}, {100, 400, 0}});
  kill(m_children[1], SIGKILL);
  waitpid(m_children[1], nullptr, 0);
  m_children.resize(1);
  expect("the right one gone", {{100, 100, 0xFF0000}, {500, 100, 0}, {100, 400, 0}});
  Start("Wide", {0, 300, 800, 480}, "00FF00");
  // The new window is wider than the ones before. 799,479 is its very last pixel, and 500,100 must
  // stay black where the ended process used to draw.
  expect("a wider one come", {{100, 100, 0xFF0000}, {500, 100, 0}, {100, 400, 0x00FF00}, {799, 479, 0x00FF00}});
}

// A window's picture is taken once its paint is over, not half drawn; a paint
// that does not end within the wait is shown as far as it got.
TEST_F(SharedScreenTest, AWindowIsComposedOnceItsPaintEndsOrAsFarAsALongPaintGot) {
  ASSERT_TRUE(BusCarries()) << "the device bus does not carry processes in this build";
  ASSERT_TRUE(platform::display::Join());
  // The paints run on a thread of their own, as a program's do, while this one composes.
  static std::atomic<int> s_mode{0};
  // The window procedure is a lambda without captures, as a plain function pointer requires, so it
  // reaches the promises through statics. They are pointers because a promise can be set only
  // once: the second stopped paint needs a fresh one.
  static std::promise<void>*s_halfDrawn, *s_goOn;
  WNDCLASSW wc{};
  wc.lpszClassName = u"HalfPainter";
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m != WM_PAINT) return DefWindowProcW(h, m, w, l);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    // Mode 0 paints blue without stopping, mode 1 paints red with a short pause halfway, and mode
    // 2 paints green and stops halfway until told to go on.
    COLORREF c = s_mode == 0 ? RGB(0, 0, 255) : s_mode == 1 ? RGB(255, 0, 0) : RGB(0, 255, 0);
    HBRUSH b = CreateSolidBrush(c);
    RECT left{0, 0, 100, 100}, right{100, 0, 200, 100};
    FillRect(dc, &left, b);
    if (s_mode != 0) {
      // Tells the test that the left half is done and the right half is not.
      s_halfDrawn->set_value();
      // Real time: the compositor's wait for the paint is what is looked at.
      if (s_mode == 1) std::this_thread::sleep_for(std::chrono::milliseconds(30));
      else s_goOn->get_future().wait();
    }
    FillRect(dc, &right, b);
    DeleteObject(b);
    EndPaint(h, &ps);
    return 0;
  };
  ASSERT_TRUE(RegisterClassW(&wc));
  std::promise<void> half1, half2, goOn, made, composed;
  s_halfDrawn = &half1;
  s_goOn = &goOn;
  // Creates the window and paints it on this thread. It uses the promises by reference, so it must
  // be joined before they go out of scope.
  std::thread painter([&] {
    HWND h = CreateWindowExW(0, u"HalfPainter", u"HalfPainter", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                             nullptr, nullptr, nullptr);
    UpdateWindow(h);
    made.set_value();
    for (int mode : {1, 2}) {
      if (mode == 2) {
        // Holds back the green paint until the first composition has been checked, so that one can
        // only meet the red paint.
        composed.get_future().wait();
        s_halfDrawn = &half2;
      }
      // Set after the promise has been swapped and before the window is invalidated, so the paint
      // finds both in place.
      s_mode = mode;
      // FALSE leaves the old picture in place, so the right half stays red until the next paint
      // reaches it. The last check relies on this.
      InvalidateRect(h, nullptr, FALSE);
      // Sends WM_PAINT straight to the window procedure, so the thread needs no message loop and
      // returns only when the paint is over.
      UpdateWindow(h);
    }
    DestroyWindow(h);
  });
  made.get_future().wait();
  auto at = [](const platform::gdi::SurfacePtr& s, int x, int y) {
    std::lock_guard<std::mutex> g(s->mutex);
    return s->pixels[size_t(y) * 800 + x] & 0xFFFFFF;
  };
  half1.get_future().wait();
  // The paint is now in its 30 ms pause with only the left half red. The compositor has to wait
  // for its end to get the right half red as well; without the wait that half would still be blue.
  platform::gdi::SurfacePtr whole = platform::display::ComposeSharedScreen();
  EXPECT_EQ(at(whole, 50, 50), 0xFF0000u);
  EXPECT_EQ(at(whole, 150, 50), 0xFF0000u) << "the picture was taken half drawn";
  composed.set_value();
  half2.get_future().wait();
  // This paint cannot end before goOn is set below, so the compositor's wait must run out. It then
  // shows the new green on the left and the old red on the right.
  platform::gdi::SurfacePtr partial = platform::display::ComposeSharedScreen();
  EXPECT_EQ(at(partial, 50, 50), 0x00FF00u);
  EXPECT_EQ(at(partial, 150, 50), 0xFF0000u);
  // Must come before the join, which would otherwise wait for ever on the stopped paint.
  goOn.set_value();
  painter.join();
}

TEST_F(SharedScreenTest, TouchAndDragReachTheTopWindowsProcessInClientCoordinates) {
  ASSERT_TRUE(BusCarries()) << "the device bus does not carry processes in this build";
  std::string lower = Start("Lower", {0, 0, 400, 300}, "FF0000");
  std::string upper = Start("Upper", {200, 100, 600, 400}, "0000FF");
  std::string out;
  // 300,200 lies in both windows. Upper is on top and starts at 200,100, so it gets 100,100.
  ASSERT_EQ(Devicectl("touch 300 200", &out), 0) << out;
  EXPECT_TRUE(WaitFor(upper, "down 100 100"));
  EXPECT_TRUE(WaitFor(upper, "up 100 100"));
  ASSERT_EQ(Devicectl("touch 50 40", &out), 0) << out;
  EXPECT_TRUE(WaitFor(lower, "down 50 40"));
  // Has to be checked before the drag, which itself puts "down 50 50" into this log.
  EXPECT_EQ(Read(upper).find("down 50"), std::string::npos);

  // A drag that leaves the window keeps going to the window that took the down.
  ASSERT_EQ(Devicectl("drag 250 150 700 450", &out), 0) << out;
  EXPECT_TRUE(WaitFor(upper, "down 50 50"));
  // 700,450 less the window's corner 200,100 is 500,350, beyond its 400x300 area. It is reported
  // as it is, not clamped to the edge.
  EXPECT_TRUE(WaitFor(upper, "move 500 350"));
  EXPECT_TRUE(WaitFor(upper, "up 500 350"));
  EXPECT_EQ(Read(lower).find("move"), std::string::npos);
}

TEST_F(SharedScreenTest, ATouchInjectedInOneProcessGoesToTheProcessOnTop) {
  ASSERT_TRUE(BusCarries()) << "the device bus does not carry processes in this build";
  std::string lower = Start("Lower", {0, 0, 400, 300}, "FF0000");
  std::string upper = Start("Upper", {200, 100, 600, 400}, "0000FF");
  std::string out;
  // The lower window's process injects a tap where the upper window covers its own.
  ASSERT_EQ(Devicectl("send Lower TEST_TAP 250 150", &out), 0) << out;
  // 250,150 is inside both windows. The tap is injected by Lower, yet Upper gets it, as 50,50 in
  // its own coordinates.
  EXPECT_TRUE(WaitFor(upper, "up 50 50"));
  // And where its own window is on top, the tap stays with it.
  ASSERT_EQ(Devicectl("send Lower TEST_TAP 20 30", &out), 0) << out;
  // Waiting for the end of the second tap means both taps have been delivered before the logs are
  // searched for strays below.
  EXPECT_TRUE(WaitFor(lower, "up 20 30"));
  EXPECT_EQ(Read(lower).find("down 250"), std::string::npos);
  EXPECT_EQ(Read(upper).find("down 20"), std::string::npos);
}

TEST_F(SharedScreenTest, CardInsertAndRemoveFireTheFolderWatch) {
  std::string log = Start("Watcher", {0, 0, 100, 100}, "00FF00", {"--watch"});
  // The card must not go in before the watch is set, or the change could be missed.
  ASSERT_TRUE(WaitFor(log, "watching"));
  std::string source = Root() + "/card";
  ASSERT_EQ(RunCommand("mkdir -p '" + source + "/Music' && echo x > '" + source + "/Music/a.mp3'"), 0);
  std::string out;
  ASSERT_EQ(Devicectl("card insert '" + source + "'", &out), 0) << out;
  EXPECT_TRUE(WaitFor(log, "change"));
  EXPECT_TRUE(HostExists("SDMMC DISK/Music/a.mp3"));  // whole when it appears

  ASSERT_EQ(Devicectl("card remove", &out), 0) << out;
  // Removing the card takes away the whole folder, not just its contents.
  EXPECT_FALSE(HostExists("SDMMC DISK"));
  ASSERT_EQ(Devicectl("usb 2 insert", &out), 0) << out;
  // The port number becomes part of the folder name.
  EXPECT_TRUE(HostExists("USB DISK2"));
  // The removed card kept its files for the next insert.
  ASSERT_EQ(Devicectl("card insert", &out), 0) << out;
  // This insert named no source, so the music can only come from what was kept at the removal.
  EXPECT_TRUE(HostExists("SDMMC DISK/Music/a.mp3"));
  EXPECT_NE(Devicectl("card insert", &out), 0);
  EXPECT_NE(out.find("already inserted"), std::string::npos) << out;
}

TEST_F(SharedScreenTest, KeysCameraSendAndWindowsReachPrograms) {
  ASSERT_TRUE(BusCarries()) << "the device bus does not carry processes in this build";
  // The title matters: key presses are delivered to the window named TrkProcMgr, and without one
  // the key command fails.
  std::string shell = Start("TrkProcMgr", {0, 0, 800, 480}, "202020");
  std::string out;
  ASSERT_EQ(Devicectl("key volume-up", &out), 0) << out;
  EXPECT_TRUE(WaitFor(shell, "remote-key 0x27 0"));
  // Codes from 128 arrive sign-extended from 8 bits, as the key driver sends them.
  ASSERT_EQ(Devicectl("key next", &out), 0) << out;
  // The key called next has code 128, 0x80. Its top bit is set, so it widens to 0xffffff80; 135,
  // 0x87, becomes 0xffffff87 in the same way.
  EXPECT_TRUE(WaitFor(shell, "remote-key 0xffffff80 0"));
  ASSERT_EQ(Devicectl("key 135", &out), 0) << out;
  EXPECT_TRUE(WaitFor(shell, "remote-key 0xffffff87 0"));

  ASSERT_EQ(Devicectl("camera on", &out), 0) << out;
  EXPECT_TRUE(WaitFor(shell, "camera 1 1"));
  ASSERT_EQ(Devicectl("camera off", &out), 0) << out;
  EXPECT_TRUE(WaitFor(shell, "camera 0 2"));
  ASSERT_EQ(Devicectl("board", &out), 0);
  EXPECT_NE(out.find("rear-camera = 0"), std::string::npos) << out;

  // Emptied because the next check compares the whole output and not just a part of it.
  out.clear();
  // The title is given in lower case and still finds TrkProcMgr. The program adds 40 and 2, and
  // its answer comes back to be printed.
  ASSERT_EQ(Devicectl("send trkprocmgr TEST_SUM 40 2", &out), 0) << out;
  EXPECT_EQ(out, "42\n");
  out.clear();
  ASSERT_EQ(Devicectl("windows", &out), 0) << out;
  EXPECT_NE(out.find("\"Standin\" \"TrkProcMgr\""), std::string::npos) << out;
}

// Reverse engaged: the board shows the camera full screen and the root's guide
// lines over it, whatever the programs draw; reverse off gives the screen back.
TEST_F(SharedScreenTest, TheBoardShowsTheRearCameraWithItsGuideLinesWhileReverseIsEngaged) {
  ASSERT_TRUE(BusCarries()) << "the device bus does not carry processes in this build";
  Start("TrkProcMgr", {0, 0, 800, 480}, "202020");
  // The guide picture as the guide-line adjustment saves it: lines on black, B, G, R.
  std::string guide(800 * 480 * 3, '\0');
  // Sets the middle byte of each B, G, R triple, which makes a green bar over columns 100 to 699
  // and rows 300 to 303. Pixel 400,301 has its green at byte (301 * 800 + 400) * 3 + 1 = 723601.
  for (int x = 100; x < 700; ++x)
    for (int y = 300; y < 304; ++y) guide[(size_t(y) * 800 + size_t(x)) * 3 + 1] = char(0xFF);
  WriteHostFile("DataStorage/parking.dat", guide);
  std::string png = Root() + "/shot.png", out;
  auto shot = [&] {
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    EXPECT_EQ(Devicectl("shot '" + png + "'", &out), 0) << out;
    EXPECT_TRUE(platform::gdi::ReadPng(png, w, h, px));
    // Brings the picture to full size even if reading failed, so the indexes below stay in range
    // and the colour checks fail instead.
    px.resize(800 * 480);
    return px;
  };
  std::vector<uint32_t> px = shot();
  EXPECT_EQ(px[200 * 800 + 50], 0x202020u);
  ASSERT_EQ(Devicectl("camera on", &out), 0) << out;
  px = shot();
  // All three points lie off the guide bar, so they must show the bare camera picture.
  for (POINT p : {POINT{50, 200}, POINT{400, 100}, POINT{780, 400}})
    EXPECT_EQ(px[size_t(p.y) * 800 + size_t(p.x)], platform::gdi::CameraPicturePixel(p.x, p.y)) << p.x << "," << p.y;
  EXPECT_EQ(px[301 * 800 + 400], 0x00FF00u) << "the guide line over the camera";
  ASSERT_EQ(Devicectl("guide '" + png + "'", &out), 0) << out;
  int w = 0, h = 0;
  std::vector<uint32_t> lines;
  ASSERT_TRUE(platform::gdi::ReadPng(png, w, h, lines));
  EXPECT_EQ(lines[301 * 800 + 400], 0x00FF00u);
  // The saved guide picture holds the lines alone: the camera that is still on does not appear
  // behind them.
  EXPECT_EQ(lines[200 * 800 + 50], 0u);
  ASSERT_EQ(Devicectl("camera off", &out), 0) << out;
  px = shot();
  EXPECT_EQ(px[200 * 800 + 50], 0x202020u);
  // The guide line has to go together with the camera.
  EXPECT_EQ(px[301 * 800 + 400], 0x202020u);
}

// One command line with the exit status it must give and a piece of the text it must print. In the
// tables below, 2 goes with a usage message and 1 with the other refusals.
struct BadCase {
  const char* args;
  int status;
  const char* says;
};

// Looks for a part of the message only, so its wording may grow around that part. The arguments
// are printed on failure to tell the cases apart.
void ExpectRefused(const BadCase& c, int status, const std::string& out) {
  EXPECT_EQ(status, c.status) << c.args << ": " << out;
  EXPECT_NE(out.find(c.says), std::string::npos) << c.args << ": " << out;
}

TEST_F(SharedScreenTest, BadArgumentsAreRefusedBeforeAnythingIsSent) {
  const BadCase cases[] = {
      {"touch 800 10", 1, "not a point"},
      {"touch -1 10", 1, "not a point"},
      {"touch 10", 2, "usage"},
      {"drag 1 2 3 x", 1, "not a point"},
      {"key warp-drive", 1, "neither a key code"},
      {"key 256", 1, "neither a key code"},
      {"send TrkProcMgr NOT-A-NAME! 0 0", 1, "neither a message number"},
      {"send TrkProcMgr 0 0 0", 1, "neither a message number"},
      {"send TrkProcMgr 0x8000 99999999999 0", 1, "32-bit numbers"},
      {"usb 0 insert", 1, "not a USB port"},
      {"usb 1", 2, "usage"},
      {"card eject", 1, "insert"},
      {"card remove", 1, "not inserted"},
      {"card insert /no/such/folder", 1, "not a folder"},
      {"camera sideways", 1, "on\" or \"off"},
      {"fly", 2, "usage"},
  };
  for (const BadCase& c : cases) {
    std::string out;
    int status = Devicectl(c.args, &out);
    ExpectRefused(c, status, out);
  }
}

TEST_F(SharedScreenTest, NoRunningProgramOrWindowIsAClearError) {
  ASSERT_TRUE(BusCarries()) << "the device bus does not carry processes in this build";
  // These arguments are well formed, so each command gets as far as looking for a program and must
  // say that there is none.
  const BadCase none[] = {
      {"shot x.png", 1, "no program is running"},
      {"touch 10 10", 1, "no program is running"},
      {"key back", 1, "no program is running"},
      {"windows", 1, "no program is running"},
      {"send A 0x8000 0 0", 1, "no program is running"},
      {"camera on", 1, "no program was told"},
  };
  for (const BadCase& c : none) {
    std::string out;
    int status = Devicectl(c.args, &out);
    ExpectRefused(c, status, out);
  }
  // Now a program is running but has the wrong title, so the same kind of command must name the
  // missing window instead.
  Start("Other", {0, 0, 100, 100}, "202020");
  const BadCase noWindow[] = {
      {"key back", 1, "no window titled \"TrkProcMgr\""},
      {"send Nobody 0x8000 0 0", 1, "no window titled"},
  };
  for (const BadCase& c : noWindow) {
    std::string out;
    int status = Devicectl(c.args, &out);
    ExpectRefused(c, status, out);
  }
}

}  // namespace
