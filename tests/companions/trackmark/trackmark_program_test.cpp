// Trackmark as a program of the device: mapped by the suite's program list,
// it waits without a window while Omnideck holds the camera, shows over the
// camera picture, saves by touch and ends on a close from another process.
#include <chrono>
#include <cstdlib>
#include <thread>

#include "bus/bus.h"
#include "kernel/process.h"
#include "kernel/sync.h"
#include "playback/camera.h"
#include "trackmark_fixture.h"

namespace {

constexpr const WCHAR* kTrackmarkPath = u"\\ResidentFlash\\System\\Trackmark.exe";

class TrackmarkProgram : public tmtest::TrackmarkTest {
 protected:
  void SetUp() override {
    m_virtualTime = false;  // the program runs in real time
    TrackmarkTest::SetUp();
    ASSERT_TRUE(platform::bus::Join());  // windows of other processes
    // The table as `./do setup` fills it, from the suite's program list.
    std::string out;
    ASSERT_EQ(hutest::RunCommand(std::string(HU_PROGRAMTABLE) + " '" + hutest::BinaryDir() + "' '" +
                                     hutest::SourceDir() + "/setup/programs.txt' --root '" + Root() + "' 2>&1",
                                 &out),
              0)
        << out;
    std::string mapped = platform::LookupProgram(kTrackmarkPath);
    ASSERT_FALSE(mapped.empty());
    ASSERT_TRUE(std::filesystem::equivalent(mapped, HU_TRACKMARK)) << mapped;
    // The default skin, so the screenshots show the unit's pictures.
    ASSERT_EQ(hutest::InstallDefaultSkin(Root()), "");
  }
  HANDLE Launch(const WCHAR* path, DWORD* pid = nullptr) {
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(path, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi)) return nullptr;
    CloseHandle(pi.hThread);
    if (pid) *pid = pi.dwProcessId;
    return pi.hProcess;
  }
  // Real time, bounded: the frame once it shows.
  static HWND WaitForFrame(int tenths) {
    for (int i = 0; i < tenths * 10; ++i) {
      HWND h = FindWindowW(nullptr, u"TRACKMARK");
      if (h && IsWindowVisible(h)) return h;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return nullptr;
  }
  void TearDown() override {
    // What the programs started (Omnideck starts its companions) ends with the test.
    for (const auto& p : platform::ListRootProcesses()) {
      if (p.pid == GetCurrentProcessId()) continue;
      if (HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, p.pid)) {
        TerminateProcess(h, 9);
        CloseHandle(h);
      }
    }
    platform::bus::Leave();
    TrackmarkTest::TearDown();
  }
  int Devicectl(const std::string& args, std::string* out = nullptr) {
    std::string text;
    int rc = hutest::RunCommand(std::string(HU_DEVICECTL) + " --root '" + Root() + "' " + args + " 2>&1", &text);
    if (out) *out = text;
    return rc;
  }
  static std::string ShotsDir() {
    const char* keep = std::getenv("HU_SHOTS_DIR");
    std::string dir = keep ? keep : hutest::BinaryDir() + "/shots";
    std::filesystem::create_directories(dir);
    return dir;
  }
};

TEST_F(TrackmarkProgram, WaitsWithoutAWindowWhileOmnideckHoldsTheCameraAndEndsWithCode1OnACloseFromAnotherProcess) {
  g_AviFilterControl.ReleaseCameraMutex();  // the fixture's start-up work took it
  WriteHostFile("ResidentFlash/System/Sound/.keep", "");
  // Omnideck takes the camera for its whole life.
  HANDLE deck = Launch(u"\\ResidentFlash\\System\\Omnideck.exe");
  ASSERT_NE(deck, nullptr);
  HWND deckFrame = nullptr;
  for (int i = 0; i < 12000 && !deckFrame; ++i) {
    deckFrame = FindWindowW(nullptr, u"TrkProcMgr");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_NE(deckFrame, nullptr);
  DWORD pid = 0;
  HANDLE program = Launch(kTrackmarkPath, &pid);
  ASSERT_NE(program, nullptr);
  // No window at all, and still there, while Omnideck runs.
  for (int i = 0; i < 300; ++i) {
    ASSERT_EQ(FindWindowW(nullptr, u"TRACKMARK"), nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(program, &code));
  EXPECT_EQ(code, DWORD(STILL_ACTIVE));
  // Omnideck ends: Trackmark goes on.
  PostMessageW(deckFrame, WM_DESTROY, 0, 0);
  EXPECT_EQ(WaitForSingleObject(deck, 60000), WAIT_OBJECT_0);
  CloseHandle(deck);
  HWND frame = WaitForFrame(300);
  ASSERT_NE(frame, nullptr);

  PostMessageW(frame, WM_CLOSE, 0, 0);
  ASSERT_EQ(WaitForSingleObject(program, 30000), WAIT_OBJECT_0);
  GetExitCodeProcess(program, &code);
  EXPECT_EQ(code, 1u);
  CloseHandle(program);
  std::vector<std::string> calls;
  for (const auto& c : platform::board::ReadCallLog())
    if (DWORD(c.process) == pid) calls.push_back(c.name + "(" + c.args + ")");
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), "SetChangeParkingLineMode(1)");
  EXPECT_EQ(calls.back(), "SetChangeParkingLineMode(0)");
}

TEST_F(TrackmarkProgram, DevicectlStartsItOverTheCameraAndTheSaveReachesTheBoard) {
  g_AviFilterControl.ReleaseCameraMutex();  // Trackmark takes the camera
  // Its output to a file: the program keeps it open after devicectl ends.
  std::string started = Root() + "/started.txt";
  ASSERT_EQ(hutest::RunCommand(std::string(HU_DEVICECTL) + " --root '" + Root() + "' start '" +
                               platform::ToUtf8(kTrackmarkPath) + "' > '" + started + "' 2>&1"),
            0);
  HWND frame = WaitForFrame(300);
  ASSERT_NE(frame, nullptr);
  DWORD pid = 0;
  GetWindowThreadProcessId(frame, &pid);
  // devicectl prints the id once the program runs, so the program's own lines may come first.
  std::string printed;
  hutest::RunCommand("grep -x '" + std::to_string(pid) + "' '" + started + "'", &printed);
  EXPECT_EQ(printed, std::to_string(pid) + "\n");
  HANDLE program = OpenProcess(SYNCHRONIZE, FALSE, pid);
  ASSERT_NE(program, nullptr);

  std::string dir = ShotsDir();
  std::string shot = dir + "/trackmark.png";
  // A loaded machine may leave a busy program out of a shot, and the camera
  // comes a moment after the frame: take it until both are in.
  std::string info;
  for (int i = 0; i < 150; ++i) {
    Devicectl("shot '" + shot + "'");
    info.clear();
    hutest::RunCommand("convert '" + shot + "' -format '%[pixel:p{300,300}] %[pixel:p{20,20}]' info:", &info);
    if (info.find("srgb(0,0,0)") == std::string::npos && info.find("srgb(16,0,16)") == std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // The background shows the camera's test pattern (white at the top left), not its own colour.
  EXPECT_EQ(info.find("srgb(16,0,16)"), std::string::npos) << info;
  EXPECT_NE(info.find("srgb(255,255,255)"), std::string::npos) << info;

  Devicectl("touch 671 37");  // save
  for (int i = 0; i < 3000 && !HostExists("DataStorage/Parking.dat"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::string guide = dir + "/trackmark-guide.png";
  for (int i = 0; i < 3000; ++i) {
    if (Devicectl("guide '" + guide + "'") == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The board shows the picture just saved, byte for byte.
  std::string bgr;
  EXPECT_EQ(hutest::RunCommand("convert '" + guide + "' -depth 8 bgr:-", &bgr), 0);
  EXPECT_EQ(bgr.size(), 1152000u);
  EXPECT_TRUE(bgr == ReadHostFile("DataStorage/Parking.dat"));

  // Closed from a third process, as the shell's camera handler does.
  Devicectl("send TRACKMARK WM_CLOSE 0 0");
  EXPECT_EQ(WaitForSingleObject(program, 30000), WAIT_OBJECT_0);
  CloseHandle(program);
  EXPECT_EQ(FindWindowW(nullptr, u"TRACKMARK"), nullptr);
}

}  // namespace
