// The bus serves only the root owner's processes and keeps answering while
// hostile peers hold connections and unfinished frames.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bus/bus.h"
#include "device_test.h"
#include "kernel/debug.h"
#include "kernel/devroot.h"
#include "kernel/object.h"
#include "kernel/process.h"
#include "kernel/sync.h"
#include "pump.h"
#include "user/messages.h"
#include "user/windows.h"

using namespace platform;

namespace {

// Runs strangers against the bus and checks that its windows survive and still answer. The fixture
// joins the bus, registers the peer program and makes a main window; each test then points
// strangers at one process's socket, whose path is built from its pid. One test targets this
// process and counts refusals through the debug hook, the other targets a started peer and
// measures its peak memory. TearDown kills the strangers and the peer.
constexpr UINT kWhoSent = WM_APP + 8;  // the peer returns GetMessageSenderProcessId

std::atomic<int> g_refusedLines{0};
// Matches on the wording of the debug line, so a reworded refusal would leave the count at 0 and
// fail the test.
void CountRefusals(std::string_view line) {
  if (line.find("not the root owner's") != std::string_view::npos) ++g_refusedLines;
}

// Peak resident memory of a process, in KiB.
long PeakRssKb(pid_t pid) {
  // Reads word by word, so "VmHWM: 5120 kB" gives 5120. The mark does not fall when memory is
  // freed, so a short spike counts too. A missing file or key gives -1.
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  long value = -1;
  while (f >> key) {
    if (key == "VmHWM:") {
      f >> value;
      break;
    }
  }
  return value;
}

class BusHostileTest : public hutest::DeviceTest {
 protected:
  BusHostileTest() { m_virtualTime = false; }
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(bus::Join());
    ASSERT_TRUE(RegisterProgram(u"\\Windows\\bus_peer.exe", HU_BUS_PEER));
    WNDCLASSW wc{};
    // DefWindowProcW destroys a window on WM_CLOSE, so a close that got through would show as
    // m_main being gone.
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"BusHostileMain";
    RegisterClassW(&wc);
    m_main = CreateWindowExW(0, u"BusHostileMain", u"bus test main", WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(m_main, nullptr);
  }
  void TearDown() override {
    for (pid_t p : m_strangers) {
      kill(p, SIGKILL);
      waitpid(p, nullptr, 0);
    }
    if (m_peer.hProcess) {
      TerminateProcess(m_peer.hProcess, 9);
      WaitForSingleObject(m_peer.hProcess, 5000);
      CloseHandle(m_peer.hProcess);
      CloseHandle(m_peer.hThread);
    }
    if (IsWindow(m_main)) DestroyWindow(m_main);
    SetDebugHook(nullptr);
    DeviceTest::TearDown();
  }
  std::string SocketOf(DWORD pid) { return Root() + "/platform/bus/sockets/" + std::to_string(pid); }

  // Starts a stranger and waits for its "ready" line.
  void Stranger(const std::vector<std::string>& args) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t p = fork();
    ASSERT_GE(p, 0);
    if (p == 0) {
      dup2(out[1], 1);
      std::vector<char*> argv{const_cast<char*>(HU_BUS_STRANGER)};
      for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(HU_BUS_STRANGER, argv.data());
      _exit(127);
    }
    // With this write end closed, a stranger that dies before writing makes read return 0 instead
    // of blocking.
    close(out[1]);
    // Recorded before the checks on its output, so TearDown kills it even when no "ready" comes.
    m_strangers.push_back(p);
    char buf[64] = {};
    ASSERT_GT(read(out[0], buf, sizeof buf - 1), 0);
    close(out[0]);
    EXPECT_EQ(std::string(buf).rfind("ready", 0), 0u) << buf;
  }

  HWND m_main = nullptr;
  PROCESS_INFORMATION m_peer{};
  std::vector<pid_t> m_strangers;
};

TEST_F(BusHostileTest, AnotherUsersProcessIsRefusedAndItsBroadcastCloseEndsNothing) {
  if (geteuid() != 0 || !hutest::HaveTool("setpriv")) GTEST_SKIP() << "needs root to run a peer as another user";
  std::string socket = SocketOf(DWORD(getpid()));
  struct stat st;
  ASSERT_EQ(stat((Root() + "/platform/bus/sockets").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  const std::string stranger = "setpriv --reuid=65534 --regid=65534 --clear-groups " HU_BUS_STRANGER " close '" +
                               socket + "'";
  // As made, the sockets' folder keeps the other user out.
  EXPECT_EQ(hutest::RunCommand(stranger), 3);
  // Opened up by mistake, the credentials of the connection still refuse it.
  ASSERT_EQ(hutest::RunCommand("chmod 755 '" + Root() + "' '" + Root() + "/platform' '" + Root() +
                               "/platform/bus' && chmod 777 '" + Root() + "/platform/bus/sockets' '" + socket + "'"),
            0);
  // Reset before the hook goes in, so only refusals from the second run count.
  g_refusedLines = 0;
  SetDebugHook(CountRefusals);
  EXPECT_EQ(hutest::RunCommand(stranger), 0);  // closed on it
  EXPECT_GE(g_refusedLines.load(), 1);
  // The pump dispatches what is queued until the queue is empty, so a close already delivered
  // would be handled before IsWindow looks.
  EXPECT_TRUE(bustest::PumpUntil([] {
    MSG m;
    return !PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
  }));
  EXPECT_TRUE(IsWindow(m_main));
}

TEST_F(BusHostileTest, PeersHoldingFramesAndConnectionsLeaveTheProcessAnswering) {
  // The peer runs with few descriptors, so idle connections pass its limit.
  rlimit old{};
  getrlimit(RLIMIT_NOFILE, &old);
  rlimit low = old;
  // Only the soft limit drops, so it can be raised again without privilege. The peer inherits 128;
  // this process gets its old limit back right after the start.
  low.rlim_cur = 128;
  setrlimit(RLIMIT_NOFILE, &low);
  // Freed buffers count as freed: the sanitizer's quarantine would keep them resident.
  const char* asan = std::getenv("ASAN_OPTIONS");
  // Copied because setenv may invalidate the pointer from getenv; afterwards asan only tells
  // whether the variable was set.
  std::string oldAsan = asan ? asan : "";
  setenv("ASAN_OPTIONS", (oldAsan + (oldAsan.empty() ? "" : ":") + "quarantine_size_mb=1").c_str(), 1);
  std::u16string line = u"window PeerB";
  bool started = CreateProcessW(u"\\Windows\\bus_peer.exe", line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                nullptr, nullptr, &m_peer);
  setrlimit(RLIMIT_NOFILE, &old);
  if (asan) setenv("ASAN_OPTIONS", oldAsan.c_str(), 1);
  else unsetenv("ASAN_OPTIONS");
  ASSERT_TRUE(started);
  ASSERT_TRUE(bustest::PumpUntil([&] { return HostExists("ready.PeerB"); }));
  HWND peer = FindWindowW(nullptr, u"PeerB");
  ASSERT_NE(peer, nullptr);
  pid_t victim = pid_t(m_peer.dwProcessId);
  long before = PeakRssKb(victim);
  ASSERT_GT(before, 0);
  std::string socket = SocketOf(m_peer.dwProcessId);
  // 60 connections each holding 4 MiB of a frame that claims the largest body,
  // then 400 idle connections from 25 processes.
  for (int i = 0; i < 4; ++i) Stranger({"hold", socket, "15", "4"});
  for (int i = 0; i < 25; ++i) Stranger({"idle", socket, "16"});
  DWORD_PTR result = 0;
  // The timeout turns a stuck peer into a failure after 10 seconds. The return value tells only
  // whether an answer came; the answer itself is in result.
  ASSERT_NE(SendMessageTimeoutW(peer, kWhoSent, 0, 0, SMTO_NORMAL, 10000, &result), 0);
  EXPECT_EQ(result, DWORD_PTR(getpid()));
  long after = PeakRssKb(victim);
  // 4 strangers x 15 connections x 4 MiB offer 240 MiB, so growth below 96 MiB means the peer did
  // not hold it all at once.
  EXPECT_LT(after - before, 96 * 1024) << "peak resident KiB grew from " << before << " to " << after;
  EXPECT_EQ(kill(victim, 0), 0);
}

}  // namespace
