// Trackmark as its own process: it waits for the camera, shows over the
// camera picture and ends on a close from another process.
#include <chrono>
#include <thread>

#include "bus/bus.h"
#include "kernel/process.h"
#include "kernel/sync.h"
#include "playback/camera.h"
#include "trackmark_fixture.h"

namespace {

class TrackmarkProgram : public tmtest::TrackmarkTest {
 protected:
  void SetUp() override {
    m_virtualTime = false;  // the program runs in real time
    TrackmarkTest::SetUp();
    ASSERT_TRUE(platform::bus::Join());  // windows of other processes
    ASSERT_TRUE(platform::RegisterProgram(u"\\ResidentFlash\\System\\Trackmark.exe", HU_TRACKMARK));
  }
  HANDLE Launch() {
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(u"\\ResidentFlash\\System\\Trackmark.exe", nullptr, nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, nullptr, &pi))
      return nullptr;
    CloseHandle(pi.hThread);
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
    platform::bus::Leave();
    TrackmarkTest::TearDown();
  }
  std::string Devicectl(const std::string& args) {
    std::string out;
    hutest::RunCommand(std::string(HU_DEVICECTL) + " --root '" + Root() + "' " + args + " 2>&1", &out);
    return out;
  }
};

TEST_F(TrackmarkProgram, WaitsForTheCameraShowsOverItAndEndsOnACloseFromAnotherProcess) {
  // This process holds the camera: Trackmark shows nothing until it lets go.
  g_AviFilterControl.ReleaseCameraMutex();  // the fixture's start-up work took it
  HANDLE camera = CreateMutexW(nullptr, TRUE, u"QVCAMERAMANAGER");
  ASSERT_NE(camera, nullptr);
  // The default skin, so the screenshots show the unit's pictures.
  ASSERT_EQ(hutest::RunCommand(std::string(HU_SKINGEN) + " --root '" + Root() + "' > /dev/null"), 0);
  HANDLE program = Launch();
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(WaitForFrame(10), nullptr);
  ReleaseMutex(camera);
  CloseHandle(camera);
  HWND frame = WaitForFrame(300);
  ASSERT_NE(frame, nullptr);

  std::filesystem::create_directories(hutest::BinaryDir() + "/shots");
  std::string shot = hutest::BinaryDir() + "/shots/trackmark.png";
  // A loaded machine may leave a busy program out of a shot: take it until the frame is in.
  std::string info;
  for (int i = 0; i < 100; ++i) {
    Devicectl("shot '" + shot + "'");
    info.clear();
    hutest::RunCommand("convert '" + shot + "' -format '%[pixel:p{300,300}] %[pixel:p{20,20}]' info:", &info);
    if (info.find("srgb(0,0,0)") == std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // The background shows the camera's test pattern (white at the top left), not its own colour.
  EXPECT_EQ(info.find("srgb(16,0,16)"), std::string::npos) << info;
  EXPECT_NE(info.find("srgb(255,255,255)"), std::string::npos) << info;

  Devicectl("touch 671 37");  // save
  for (int i = 0; i < 3000 && !HostExists("DataStorage/Parking.dat"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::string guide = hutest::BinaryDir() + "/shots/trackmark-guide.png";
  for (int i = 0; i < 3000; ++i) {
    if (Devicectl("guide '" + guide + "'").empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(std::filesystem::exists(guide));

  PostMessageW(frame, WM_CLOSE, 0, 0);
  ASSERT_EQ(WaitForSingleObject(program, 30000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeProcess(program, &code);
  EXPECT_EQ(code, 1u);
  CloseHandle(program);
  EXPECT_EQ(BoardCalls().back(), "SetChangeParkingLineMode(0)");
}

}  // namespace
