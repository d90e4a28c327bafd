// Joining the bus at any moment: a process with no window of its own, and a
// process that leaves one root's bus and joins another's.
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "bus/bus.h"
#include "device_test.h"
#include "kernel/devroot.h"
#include "kernel/errors.h"
#include "kernel/object.h"
#include "kernel/process.h"
#include "kernel/sync.h"
#include "kernel/threads.h"
#include "pump.h"
#include "user/messages.h"
#include "user/windows.h"

using namespace platform;

namespace {

using bustest::PumpUntil;

constexpr UINT kSendBack = WM_APP + 2;  // the peer sends kNested to "bus test main", returns its answer + 1
constexpr UINT kNested = WM_APP + 3;
constexpr UINT kWhoSent = WM_APP + 8;   // the peer returns the sender's pid

LRESULT CALLBACK MainProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == kNested) return static_cast<LRESULT>(wp) * 2;
  return DefWindowProcW(h, msg, wp, lp);
}

class BusJoinTest : public hutest::DeviceTest {
 protected:
  BusJoinTest() { m_virtualTime = false; }

  void TearDown() override {
    StopPeer();
    DeviceTest::TearDown();
  }

  // Starts the peer's window in the current root; false when it never got ready.
  bool StartPeer(const std::string& title) {
    if (!RegisterProgram(u"\\Windows\\bus_peer.exe", HU_BUS_PEER)) return false;
    std::u16string line = u"window " + FromUtf8(title);
    if (!CreateProcessW(u"\\Windows\\bus_peer.exe", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        nullptr, &m_peer))
      return false;
    std::string ready = DeviceRoot() + "/device/ready." + title;
    return PumpUntil([&] {
      struct stat st;
      return stat(ready.c_str(), &st) == 0;
    });
  }

  void StopPeer() {
    if (!m_peer.hProcess) return;
    TerminateProcess(m_peer.hProcess, 9);
    WaitForSingleObject(m_peer.hProcess, 5000);
    CloseHandle(m_peer.hProcess);
    CloseHandle(m_peer.hThread);
    m_peer = {};
  }

  PROCESS_INFORMATION m_peer{};
};

TEST_F(BusJoinTest, AProcessWithoutWindowsFindsAnotherProcessWindowAndSendsToIt) {
  // The window manager starts before the process joins, as in a tool that looks first.
  EXPECT_EQ(FindWindowW(nullptr, u"PeerB"), nullptr);
  HWND early = CreateWindowExW(0, u"static", u"made alone", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(early, nullptr);
  ASSERT_TRUE(bus::Join());
  // A window made before the join stays this process's own.
  EXPECT_TRUE(IsWindow(early));
  EXPECT_EQ(FindWindowW(nullptr, u"made alone"), early);
  EXPECT_TRUE(DestroyWindow(early));
  ASSERT_TRUE(StartPeer("PeerB"));
  HWND peer = FindWindowW(nullptr, u"peerb");
  ASSERT_NE(peer, nullptr);
  EXPECT_EQ(static_cast<DWORD>(SendMessageW(peer, kWhoSent, 0, 0)), GetCurrentProcessId());
  std::u16string text = u"hallo";
  COPYDATASTRUCT cds{3, static_cast<DWORD>(text.size() * 2), text.data()};
  EXPECT_EQ(SendMessageW(peer, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 10 * 1000 + 3);
}

TEST_F(BusJoinTest, ALeaveAndAJoinInANewRootCarryMessagesBothWays) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = MainProc;
  wc.lpszClassName = u"BusJoinMain";
  ASSERT_TRUE(RegisterClassW(&wc));
  char tmpl[] = "/tmp/hu-root-join-XXXXXX";
  std::string first = mkdtemp(tmpl);
  std::vector<HANDLE> mutexes;
  // Two tests' worth in one process: each on its own root, with its own peer.
  for (const std::string& root : {first, Root()}) {
    SCOPED_TRACE(root);
    SetDeviceRoot(root);
    ASSERT_TRUE(bus::Join());
    // A named object still open from the root before is not this root's.
    mutexes.push_back(CreateMutexW(nullptr, FALSE, u"BusJoinMutex"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    HWND main = CreateWindowExW(0, u"BusJoinMain", u"bus test main", WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(StartPeer("PeerB"));
    HWND peer = FindWindowW(nullptr, u"PeerB");
    ASSERT_NE(peer, nullptr);
    // The peer finds this process's window and sends to it while it answers.
    EXPECT_EQ(SendMessageW(peer, kSendBack, 21, 0), 43);
    EXPECT_EQ(static_cast<DWORD>(SendMessageW(peer, kWhoSent, 0, 0)), GetCurrentProcessId());
    StopPeer();
    DestroyWindow(main);
    bus::Leave();
  }
  for (HANDLE m : mutexes) CloseHandle(m);
  hutest::RunCommand("rm -rf '" + first + "'");
}

}  // namespace
