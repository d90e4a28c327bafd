// The camera mutex and QV_SUSPEND_ACK between real processes of one root.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "bus/bus.h"
#include "camera_fixture.h"
#include "kernel/process.h"

namespace {

class CameraProgramsTest : public cameratest::CameraTest {
 protected:
  void SetUp() override {
    CameraTest::SetUp();
    ASSERT_TRUE(platform::bus::Join());
    // Joined, the root's numbers are shared with the programs.
    g_uQvSuspendAck = RegisterWindowMessageW(u"QV_SUSPEND_ACK");
    ASSERT_TRUE(platform::RegisterProgram(u"\\ResidentFlash\\System\\CameraProgram.exe", HU_CAMERA_PROGRAM));
    // This process holds no camera: the programs share the root's mutex among themselves.
    g_AviFilterControl.ReleaseCameraMutex();
  }
  void TearDown() override {
    for (HANDLE p : m_processes) {
      TerminateProcess(p, 9);
      CloseHandle(p);
    }
    platform::bus::Leave();
    CameraTest::TearDown();
  }
  // The program has opened a named object of the root: its start-up reached the camera mutex,
  // the first named object it makes, and it now waits there while another program holds it.
  bool OpenedANamedObject(DWORD pid) {
    const std::string objects = Root() + "/platform/bus/objects/";
    std::error_code ec;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
      std::error_code linkError;
      const std::string target = std::filesystem::read_symlink(fd.path(), linkError).string();
      if (!linkError && target.rfind(objects, 0) == 0) return true;
    }
    return false;
  }
  HANDLE Start(const std::u16string& title, DWORD* pid = nullptr) {
    PROCESS_INFORMATION pi{};
    std::u16string cmd = title;
    std::vector<WCHAR> line(cmd.begin(), cmd.end());
    line.push_back(0);
    if (!CreateProcessW(u"\\ResidentFlash\\System\\CameraProgram.exe", line.data(), nullptr, nullptr, FALSE, 0,
                        nullptr, nullptr, nullptr, &pi))
      return nullptr;
    CloseHandle(pi.hThread);
    if (pid) *pid = pi.dwProcessId;
    m_processes.push_back(pi.hProcess);
    return pi.hProcess;
  }
  // Real time: the programs run on their own clocks.
  template <class F>
  bool Eventually(F condition, int tenths = 200) {
    for (int i = 0; i < tenths * 10; ++i) {
      MSG m;
      while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
        if (m.message == g_uQvSuspendAck && m.hwnd == m_listener) m_acks.emplace_back(m.wParam, m.lParam);
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  static bool Ended(HANDLE p) {
    DWORD code = 0;
    return GetExitCodeProcess(p, &code) && code != DWORD(STILL_ACTIVE);
  }
  std::string Log() {
    std::ifstream in(Root() + "/platform/log/camera-program.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::vector<HANDLE> m_processes;
};

TEST_F(CameraProgramsTest, TheSecondProgramWaitsBeforeItsWindowUntilTheFirstEnds) {
  const struct {
    const char* how;
    UINT message;  // how the first one ends
    const char* line;
  } ends[] = {{"released at exit", WM_CLOSE, "[CAM APP]WAIT_OBJECT_0.....................[CAviFilterControl::CAviFilterControl]["},
              {"abandoned", WM_APP + 2, nullptr}};
  for (const auto& e : ends) {
    SCOPED_TRACE(e.how);
    HANDLE first = Start(u"CAMERA_ONE");
    ASSERT_NE(first, nullptr);
    HWND one = nullptr;
    ASSERT_TRUE(Eventually([&] { return (one = FindWindowW(nullptr, u"CAMERA_ONE")) != nullptr; }));
    DWORD secondPid = 0;
    HANDLE second = Start(u"CAMERA_TWO", &secondPid);
    ASSERT_NE(second, nullptr);
    // A loaded machine can take longer than the check below to start the second program.
    ASSERT_TRUE(Eventually([&] { return OpenedANamedObject(secondPid); }));
    EXPECT_FALSE(Eventually([] { return FindWindowW(nullptr, u"CAMERA_TWO") != nullptr; }, 10));
    EXPECT_FALSE(Ended(second));
    PostMessageW(one, e.message, 0, 0);
    ASSERT_TRUE(Eventually([&] { return Ended(first); }));
    HWND two = nullptr;
    ASSERT_TRUE(Eventually([&] { return (two = FindWindowW(nullptr, u"CAMERA_TWO")) != nullptr; }));
    const std::string log = Log();
    if (e.line) {
      EXPECT_NE(log.find(std::string("\033[42m ") + e.line), std::string::npos) << log;
      EXPECT_NE(log.find("] WaitForSingleObject returns.................... \033[0m"), std::string::npos) << log;
    } else {
      EXPECT_EQ(log.find("[CAM APP]"), std::string::npos) << log;  // an abandoned mutex prints nothing
    }
    PostMessageW(two, WM_CLOSE, 0, 0);
    ASSERT_TRUE(Eventually([&] { return Ended(second); }));
    std::remove((Root() + "/platform/log/camera-program.log").c_str());
  }
}

TEST_F(CameraProgramsTest, AWindowOfAnotherProcessHearsEachStop) {
  Listen();
  HANDLE program = Start(u"CAMERA_ONE");
  ASSERT_NE(program, nullptr);
  HWND one = nullptr;
  ASSERT_TRUE(Eventually([&] { return (one = FindWindowW(nullptr, u"CAMERA_ONE")) != nullptr; }));
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(SendMessageW(one, WM_APP, 0, 0), 1);
    EXPECT_EQ(SendMessageW(one, WM_APP + 1, 0, 0), 1);
    ASSERT_TRUE(Eventually([&] { return m_acks.size() == size_t(i + 1); }));
  }
  EXPECT_EQ(SendMessageW(one, WM_APP + 1, 0, 0), 1);  // stopped already: no broadcast
  PostMessageW(one, WM_CLOSE, 0, 0);
  ASSERT_TRUE(Eventually([&] { return Ended(program); }));
  EXPECT_EQ(m_acks, (std::vector<std::pair<WPARAM, LPARAM>>{{4, 0}, {4, 0}}));
}

}  // namespace
