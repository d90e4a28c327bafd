// The built Satview as a real process on the test's root, fed over a socat
// pair in real time, keys posted with devicectl send, the screen shot with
// devicectl shot (English, and Korean with a "\네트워크" folder).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "bus/bus.h"
#include "device_test.h"
#include "gdi/screen.h"
#include "gps_support.h"
#include "kernel/process.h"
#include "screen_check.h"
#include "serial/serial.h"
#include "windows.h"

namespace {

constexpr const WCHAR* kSatviewPath = u"\\ResidentFlash\\Satview.exe";

std::string Nmea(const std::string& body) {
  unsigned sum = 0;
  for (char c : body) sum ^= static_cast<unsigned char>(c);
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
  return "$" + body + tail;
}

// One receiver second: twelve satellites in view, the fix or not.
std::string Cycle(bool fix) {
  std::string out;
  out += Nmea(fix ? "GPGGA,123519,4807.038,N,01131.000,E,1,06,0.9,545.4,M,46.9,M,,"
                  : "GPGGA,123519,4807.038,N,01131.000,E,0,00,,,M,,M,,");
  if (fix) out += Nmea("GPGSA,A,3,02,05,08,11,14,17,,,,,,,1.8,0.9,1.2");
  out += Nmea("GPGSV,3,1,12,02,75,040,44,05,52,110,41,08,33,190,38,11,21,260,35");
  out += Nmea("GPGSV,3,2,12,14,60,300,43,17,12,020,29,20,40,150,33,23,05,230,22");
  out += Nmea("GPGSV,3,3,12,26,28,080,36,29,66,340,40,31,15,280,27,32,45,200,31");
  out += Nmea(fix ? "GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,151226,003.1,W"
                  : "GPRMC,123519,V,4807.038,N,01131.000,E,,,151226,,");
  out += Nmea("GPVTG,084.4,T,081.3,M,022.4,N,041.5,K,A");
  return out;
}

struct Language {
  const char* name;
  bool korean;
};
void PrintTo(const Language& l, std::ostream* os) { *os << l.name; }

class SatviewProcessTest : public hutest::DeviceTest, public ::testing::WithParamInterface<Language> {
 protected:
  void SetUp() override {
    m_virtualTime = false;
    DeviceTest::SetUp();
    if (GetParam().korean) WriteHostFile("네트워크/.keep", "");
    ASSERT_TRUE(platform::bus::Join());
    ASSERT_TRUE(platform::RegisterProgram(kSatviewPath, HU_SATVIEW_PROGRAM));
    platform::serial::RegisterPorts();
    m_pty = std::make_unique<gpstest::PtyPair>(Root());
    ASSERT_TRUE(m_pty->Ok());
    platform::serial::MapPort(1, m_pty->Near());
    m_receiver = std::make_unique<gpstest::UbloxResponder>(m_pty->Far(), nullptr);
    ASSERT_TRUE(m_receiver->Ok());
  }
  void TearDown() override {
    StopTalking();
    if (HWND w = FindWindowW(nullptr, u"Satview")) PostMessageW(w, WM_CLOSE, 0, 0);
    gpstest::Eventually([] { return !FindWindowW(nullptr, u"Satview"); });
    m_receiver.reset();
    m_pty.reset();
    platform::bus::Leave();
    DeviceTest::TearDown();
  }
  // The receiver talks on its own, twice a second.
  void Talk(bool fix) {
    StopTalking();
    m_talk = true;
    m_talker = std::thread([this, fix] {
      std::string cycle = Cycle(fix);
      while (m_talk) {
        m_receiver->Send(cycle);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
      }
    });
  }
  void StopTalking() {
    m_talk = false;
    if (m_talker.joinable()) m_talker.join();
  }
  int Devicectl(const std::string& args) {
    return hutest::RunCommand(hutest::BinaryDir() + "/tools/devicectl/devicectl --root " + Root() + " " + args +
                              " >/dev/null 2>&1");
  }
  // Shoots the screen until `colour` shows `least` times in the area (x, y, w, h).
  bool ShotShows(const std::string& png, const char* colour, int least, const char* area) {
    return gpstest::Eventually(
        [&] {
          if (Devicectl("shot '" + png + "'") != 0) return false;
          std::string out;
          hutest::RunCommand("convert '" + png + "' -crop " + area + " +repage -format %c histogram:info:- 2>/dev/null",
                             &out);
          size_t at = out.find(colour);
          if (at == std::string::npos) return false;
          size_t line = out.rfind('\n', at);
          return std::atoi(out.c_str() + (line == std::string::npos ? 0 : line + 1)) >= least;
        },
        30);
  }
  void Keep(const std::string& png, const std::string& name) {
    if (const char* keep = std::getenv("HU_SHOTS_DIR"))
      hutest::RunCommand("cp '" + png + "' '" + keep + "/satview-" + GetParam().name + "-" + name + ".png'");
  }

  std::unique_ptr<gpstest::PtyPair> m_pty;
  std::unique_ptr<gpstest::UbloxResponder> m_receiver;
  std::thread m_talker;
  std::atomic<bool> m_talk{false};
};

TEST_P(SatviewProcessTest, SearchingThenAFixThenTheSkyViewAndTheLogList) {
  HANDLE noRestart = CreateEventW(nullptr, TRUE, TRUE, u"MC_None_Auto_Restart");
  ASSERT_NE(noRestart, nullptr);
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(kSatviewPath, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
  ASSERT_TRUE(gpstest::Eventually([] { return FindWindowW(nullptr, u"Satview") != nullptr; }));
  Talk(false);
  // Searching: red bars for the satellites in view, none used.
  const char* panel = "600x200+90+103";
  std::string searching = Root() + "/searching.png";
  ASSERT_TRUE(ShotShows(searching, "#FF0000", 11 * 27 * 10, panel));
  Keep(searching, "searching");

  Talk(true);
  std::string fix = Root() + "/fix.png";
  ASSERT_TRUE(ShotShows(fix, "#0000FF", 6 * 27 * 10, panel)) << "blue bars for the six used";
  Keep(fix, "fix");

  ASSERT_EQ(Devicectl("send Satview 256 114 0"), 0);  // WM_KEYDOWN F3
  std::string sky = Root() + "/sky.png";
  ASSERT_TRUE(ShotShows(sky, "#0000FF", 6 * 60, "120x110+5+150")) << "the used satellites on the chart";
  Keep(sky, "sky");

  ASSERT_EQ(Devicectl("send Satview 256 115 0"), 0);  // F4
  std::string list = Root() + "/list.png";
  bool shown = ShotShows(list, "#FFFFFF", 100 * 40, "100x100+100+100");
  Keep(list, "list");
  ASSERT_TRUE(shown) << "the white log list over the bars";

  StopTalking();
  ASSERT_EQ(Devicectl("send Satview WM_CLOSE 0 0"), 0);
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 30000), DWORD(WAIT_OBJECT_0));
  EXPECT_EQ(WaitForSingleObject(noRestart, 0), DWORD(WAIT_TIMEOUT)) << "MC_None_Auto_Restart is reset at the end";
  CloseHandle(pi.hProcess);
  if (pi.hThread) CloseHandle(pi.hThread);
  CloseHandle(noRestart);
}

// EXIT touched while the probe is still under way, with the receiver's port
// taken by another program (as Satlink takes it on the unit) or giving nothing:
// the program ends and its window leaves the screen. Satview is started with
// devicectl, so its lines land in a file the test reads.
TEST_P(SatviewProcessTest, ExitTouchedDuringTheProbeEndsTheProgramAndItsWindowLeavesTheScreen) {
  struct Case {
    const char* name;
    bool held;
  } cases[] = {{"held", true}, {"silent", false}};
  constexpr uint32_t kBackground = 0xA6D2FF;  // the window's light blue
  auto read = [](const std::string& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  auto shot = [&](const std::string& png) {
    hutest::Picture p;
    if (Devicectl("shot '" + png + "'") != 0 || !platform::gdi::ReadPng(png, p.width, p.height, p.pixels)) p = {};
    return p;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HANDLE holder = INVALID_HANDLE_VALUE;
    if (c.held) {
      holder = CreateFileW(u"COM1:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    }
    // devicectl prints the program's id on its output; the program's own lines go to its error
    // output, apart, so they cannot come before the id.
    const std::string lines = Root() + "/satview-" + c.name + ".txt", id = Root() + "/satview-" + c.name + ".pid";
    ASSERT_EQ(hutest::RunCommand(hutest::BinaryDir() + "/tools/devicectl/devicectl --root " + Root() +
                                 " start '\\ResidentFlash\\Satview.exe' >'" + id + "' 2>'" + lines + "'"),
              0)
        << read(lines);
    // The program joins the root just after.
    HANDLE process = nullptr;
    ASSERT_TRUE(gpstest::Eventually([&] {
      return (process = OpenProcess(SYNCHRONIZE, FALSE, DWORD(std::atoi(read(id).c_str())))) != nullptr;
    }, 30)) << read(id) << read(lines);
    hutest::Picture before;
    ASSERT_TRUE(gpstest::Eventually([&] {
      before = shot(Root() + "/exit-before.png");
      return hutest::CountNear(before, hutest::Box(0, 0, 800, 480), kBackground, 0) > 10000;
    }, 30)) << "Satview on the screen";
    // The first attempt has failed; nine more, a second apart, are to come:
    // the touch follows at once.
    ASSERT_TRUE(gpstest::Eventually([&] { return read(lines).find("!! try Create CommOpen(1)") != std::string::npos; }, 30))
        << read(lines);
    ASSERT_EQ(Devicectl("touch 637 395"), 0);
    bool ended = WaitForSingleObject(process, 30000) == WAIT_OBJECT_0;
    if (!ended) TerminateProcess(process, 9);  // a hung one is not left behind
    EXPECT_TRUE(ended) << "Satview still runs after EXIT\n" << read(lines);
    const std::string text = read(lines);
    size_t exit = text.find("EXIT!!!!!!!!!!!!!!!!!!!!!!!!!");
    ASSERT_NE(exit, std::string::npos) << text;
    EXPECT_NE(text.find("Exit CommPort Thread!! (0)", exit), std::string::npos) << "the probe gives up after EXIT\n" << text;
    EXPECT_EQ(FindWindowW(nullptr, u"Satview"), nullptr);
    hutest::Picture after = shot(Root() + "/exit-after.png");
    ASSERT_FALSE(after.Empty());
    EXPECT_EQ(hutest::CountNear(after, hutest::Box(0, 0, 800, 480), kBackground, 0), 0) << "Satview's window left on the screen";
    CloseHandle(process);
    if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, SatviewProcessTest,
                         ::testing::Values(Language{"english", false}, Language{"korean", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
