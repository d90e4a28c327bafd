// Windows, messages and names across real processes of one device root.
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "bus/bus.h"
#include "bus/manager.h"
#include "bus/table.h"
#include "device_test.h"
#include "gdi/dc.h"
#include "kernel/clock.h"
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

constexpr UINT kEcho = WM_APP + 1;
constexpr UINT kSendBack = WM_APP + 2;
constexpr UINT kNested = WM_APP + 3;
constexpr UINT kStartSends = WM_APP + 4;
constexpr UINT kBroadcastSeen = WM_APP + 6;
constexpr UINT kSendsDone = WM_APP + 7;
constexpr UINT kWhoSent = WM_APP + 8;
constexpr UINT kHang = WM_APP + 9;
constexpr UINT kPostsThenAnswer = WM_APP + 10;
constexpr UINT kCounted = WM_APP + 11;
constexpr UINT kAnswerThenEnd = WM_APP + 12;

struct Seen {
  UINT msg;
  WPARAM wp;
  LPARAM lp;
  DWORD from;
};
std::vector<Seen> g_seen;
UINT g_broadcast = 0;

LRESULT CALLBACK MainProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == kNested) return static_cast<LRESULT>(wp) * 2;
  if (msg >= WM_APP || msg == WM_ACTIVATE || (g_broadcast && msg == g_broadcast)) {
    g_seen.push_back({msg, wp, lp, GetMessageSenderProcessId()});
    return 0;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

class BusTest : public hutest::DeviceTest {
 protected:
  BusTest() { m_virtualTime = false; }

  void SetUp() override {
    DeviceTest::SetUp();
    g_seen.clear();
    ASSERT_TRUE(bus::Join());
    ASSERT_TRUE(RegisterProgram(u"\\Windows\\bus_peer.exe", HU_BUS_PEER));
    g_broadcast = RegisterWindowMessageW(u"BusTestBroadcast");
    WNDCLASSW wc{};
    wc.lpfnWndProc = MainProc;
    wc.lpszClassName = u"BusTestMain";
    RegisterClassW(&wc);
    m_main = CreateWindowExW(0, u"BusTestMain", u"bus test main", WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(m_main, nullptr);
  }

  void TearDown() override {
    for (auto& pi : m_started) {
      TerminateProcess(pi.hProcess, 9);
      WaitForSingleObject(pi.hProcess, 5000);
      CloseHandle(pi.hProcess);
      CloseHandle(pi.hThread);
    }
    if (m_main) DestroyWindow(m_main);  // the next test in this process has a root and a window of its own
    DeviceTest::TearDown();
  }

  // Starts the peer with a role and waits until it says it is ready.
  PROCESS_INFORMATION Start(const std::u16string& args, const std::string& ready) {
    PROCESS_INFORMATION pi{};
    std::u16string line = args;
    EXPECT_TRUE(CreateProcessW(u"\\Windows\\bus_peer.exe", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               nullptr, &pi));
    m_started.push_back(pi);
    EXPECT_TRUE(PumpUntil([&] { return HostExists("ready." + ready); })) << "the peer did not get ready: " << ready;
    return pi;
  }

  std::vector<Seen> SeenOf(UINT msg) {
    std::vector<Seen> out;
    for (auto& s : g_seen)
      if (s.msg == msg) out.push_back(s);
    return out;
  }

  size_t CountSeen(UINT msg) {
    size_t n = 0;
    for (auto& s : g_seen) n += s.msg == msg;
    return n;
  }

  HWND m_main = nullptr;
  std::vector<PROCESS_INFORMATION> m_started;
};

TEST_F(BusTest, FindsAnotherProcessWindowSendsCopyDataAndGetsAPostBack) {
  PROCESS_INFORMATION b = Start(u"window PeerB", "PeerB");
  HWND peer = FindWindowW(nullptr, u"pEERb");  // titles match without regard to case
  ASSERT_NE(peer, nullptr);
  EXPECT_EQ(FindWindowW(u"buspeer", nullptr), peer);
  DWORD pid = 0;
  EXPECT_NE(GetWindowThreadProcessId(peer, &pid), 0u);
  EXPECT_EQ(pid, b.dwProcessId);
  EXPECT_TRUE(IsWindow(peer));
  EXPECT_TRUE(IsWindowVisible(peer));
  RECT r{};
  EXPECT_TRUE(GetWindowRect(peer, &r));
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.bottom, 120);
  WCHAR title[32];
  EXPECT_EQ(GetWindowTextW(peer, title, 32), 5);
  EXPECT_EQ(std::u16string(title), u"PeerB");

  // UTF-16 text with a surrogate pair; the buffer is overwritten as soon as the call returns.
  std::u16string text = u"Grüße \U0001F600 aus A";
  COPYDATASTRUCT cds{7, static_cast<DWORD>(text.size() * 2), text.data()};
  UINT tag = RegisterWindowMessageW(u"BusTestTag");
  LRESULT got = SendMessageW(peer, WM_COPYDATA, tag, reinterpret_cast<LPARAM>(&cds));
  LPARAM sum = 0;
  for (char16_t c : text) sum += c;
  text.assign(text.size(), u'x');
  EXPECT_EQ(got, static_cast<LRESULT>(cds.cbData) * 1000 + 7);
  ASSERT_TRUE(PumpUntil([&] { return CountSeen(kEcho) == 1; }));
  EXPECT_EQ(SeenOf(kEcho)[0].wp, tag);  // wParam arrives as it was passed
  EXPECT_EQ(SeenOf(kEcho)[0].lp, sum);
  EXPECT_EQ(SeenOf(kEcho)[0].from, b.dwProcessId);  // the receiver can tell who posted

  // Sent with SendNotifyMessageW, the payload is copied before the call returns.
  std::u16string second = u"zweite";
  COPYDATASTRUCT cds2{0, static_cast<DWORD>(second.size() * 2), second.data()};
  LPARAM sum2 = 0;
  for (char16_t c : second) sum2 += c;
  EXPECT_TRUE(SendNotifyMessageW(peer, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds2)));
  second.assign(second.size(), u'\0');
  ASSERT_TRUE(PumpUntil([&] { return CountSeen(kEcho) == 2; }));
  EXPECT_EQ(SeenOf(kEcho)[1].lp, sum2);

  EXPECT_EQ(static_cast<DWORD>(SendMessageW(peer, kWhoSent, 0, 0)), GetCurrentProcessId());
  // Its own messages name its own process.
  SendMessageW(m_main, WM_APP + 20, 0, 0);
  EXPECT_EQ(g_seen.back().from, GetCurrentProcessId());
  EXPECT_FALSE(PostMessageW(peer, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)));  // only sends carry a payload
  // A pointer into this process's memory cannot cross.
  SetLastError(0);
  EXPECT_EQ(SendMessageW(peer, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"new")), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// Frames larger than a socket's buffer leave in parts and arrive in many reads.
TEST_F(BusTest, LargeCopyDataArrivesWholeAndInOrderBetweenSmallOnes) {
  Start(u"window PeerB", "PeerB");
  HWND peer = FindWindowW(nullptr, u"PeerB");
  ASSERT_NE(peer, nullptr);
  constexpr ULONG_PTR kWeighedSum = 0x5753;  // the peer weighs each unit by its place
  for (size_t units : {size_t(3), size_t(1) << 20, size_t(1), (size_t(1) << 19) + 7}) {
    std::u16string text(units, u'\0');
    LPARAM sum = 0;
    for (size_t i = 0; i < units; ++i) {
      text[i] = static_cast<char16_t>((i * 7919 + 13) % 65521);
      sum += static_cast<LPARAM>(text[i]) * static_cast<LPARAM>(i + 1);
    }
    COPYDATASTRUCT cds{kWeighedSum, static_cast<DWORD>(units * 2), text.data()};
    size_t before = CountSeen(kEcho);
    EXPECT_EQ(SendMessageW(peer, WM_COPYDATA, units, reinterpret_cast<LPARAM>(&cds)),
              static_cast<LRESULT>(cds.cbData) * 1000 + static_cast<LRESULT>(kWeighedSum))
        << units;
    ASSERT_TRUE(PumpUntil([&] { return CountSeen(kEcho) == before + 1; })) << units;
    EXPECT_EQ(SeenOf(kEcho).back().wp, units);
    EXPECT_EQ(SeenOf(kEcho).back().lp, sum) << units << " units came changed or out of order";
  }
}

TEST_F(BusTest, BroadcastReachesTheWindowsOfThreeProcesses) {
  PROCESS_INFORMATION b = Start(u"window PeerB", "PeerB");
  PROCESS_INFORMATION c = Start(u"window PeerC", "PeerC");
  EXPECT_EQ(bus::LiveProcesses().size(), 3u);
  EXPECT_TRUE(PostMessageW(HWND_BROADCAST, g_broadcast, 0, 0));
  ASSERT_TRUE(PumpUntil([&] { return CountSeen(kBroadcastSeen) == 2 && CountSeen(g_broadcast) == 1; }));
  std::vector<DWORD> from;
  for (auto& s : g_seen)
    if (s.msg == kBroadcastSeen) from.push_back(static_cast<DWORD>(s.wp));
  EXPECT_NE(std::find(from.begin(), from.end(), b.dwProcessId), from.end());
  EXPECT_NE(std::find(from.begin(), from.end(), c.dwProcessId), from.end());
  // A sent broadcast returns once every process has handled it.
  g_seen.clear();
  SendMessageW(HWND_BROADCAST, g_broadcast, 0, 0);
  EXPECT_EQ(CountSeen(g_broadcast), 1u);
  ASSERT_TRUE(PumpUntil([&] { return CountSeen(kBroadcastSeen) == 2; }));
}

TEST_F(BusTest, TwoProcessesSendingToEachOtherBothComplete) {
  Start(u"window PeerB", "PeerB");
  HWND peer = FindWindowW(nullptr, u"PeerB");
  ASSERT_NE(peer, nullptr);
  // Nested: the peer sends back to this thread while this thread waits on it.
  EXPECT_EQ(SendMessageW(peer, kSendBack, 21, 0), 43);
  // At the same time: the peer sends to us while we send to it.
  constexpr WPARAM kRounds = 50;
  ASSERT_TRUE(PostMessageW(peer, kStartSends, kRounds, 0));
  int answered = 0;
  for (WPARAM i = 0; i < kRounds; ++i) answered += SendMessageW(peer, kSendBack, i, 0) == static_cast<LRESULT>(i * 2 + 1);
  EXPECT_EQ(answered, static_cast<int>(kRounds));
  ASSERT_TRUE(PumpUntil([&] { return CountSeen(kSendsDone) == 1; }));
  for (auto& s : g_seen)
    if (s.msg == kSendsDone) EXPECT_EQ(s.wp, kRounds);
  DWORD_PTR result = 0;
  EXPECT_TRUE(SendMessageTimeoutW(peer, kSendBack, 1, 0, SMTO_NORMAL, 2000, &result));
  EXPECT_EQ(result, 3u);
}

// The answer of a send comes after the posts its handler made: they are in the
// sender's queue, in their order, once the send returns.
TEST_F(BusTest, PostsMadeBeforeAnAnswerAreQueuedWhenTheSendReturns) {
  Start(u"window PeerB", "PeerB");
  HWND peer = FindWindowW(nullptr, u"PeerB");
  ASSERT_NE(peer, nullptr);
  for (WPARAM posts : {WPARAM(1), WPARAM(40), WPARAM(2000)}) {
    ASSERT_EQ(SendMessageW(peer, kPostsThenAnswer, posts, 0), static_cast<LRESULT>(posts));
    std::vector<WPARAM> got;
    MSG m;
    while (PeekMessageW(&m, nullptr, kCounted, kCounted, PM_REMOVE)) got.push_back(m.wParam);
    ASSERT_EQ(got.size(), posts);
    for (WPARAM i = 0; i < posts; ++i) ASSERT_EQ(got[i], i) << posts;
  }
}

// A window thread that read frames in its message wait and then stays busy in
// its procedure holds back nothing meant for the rest of its process.
TEST_F(BusTest, ABusyWindowThreadDoesNotHoldBackRequestsOfOtherAreas) {
  PROCESS_INFORMATION b = Start(u"window PeerB", "PeerB");
  HWND peer = FindWindowW(nullptr, u"PeerB");
  ASSERT_NE(peer, nullptr);
  std::vector<uint8_t> reply;
  ASSERT_TRUE(bus::Request(b.dwProcessId, 0x100, std::vector<uint8_t>{1, 2}, &reply, 5000));
  EXPECT_TRUE(SendNotifyMessageW(peer, kHang, 0, 0));  // its thread stays in its procedure from now on
  ASSERT_TRUE(PumpUntil([&] { return HostExists("ready.hang"); }));
  for (uint8_t i = 0; i < 20; ++i) {
    reply.clear();
    ASSERT_TRUE(bus::Request(b.dwProcessId, 0x100, std::vector<uint8_t>{i, 7}, &reply, 5000)) << int(i);
    ASSERT_GE(reply.size(), 2u);
    EXPECT_EQ(reply[0], 7);
    EXPECT_EQ(reply[1], i);
  }
}

TEST_F(BusTest, NamedMutexIsSharedAndAbandonedByAKilledOwner) {
  PROCESS_INFORMATION owner = Start(u"mutex BusTestLock", "mutex");
  HANDLE m = CreateMutexW(nullptr, FALSE, u"bustestlock");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(WaitForSingleObject(m, 30), static_cast<DWORD>(WAIT_TIMEOUT));
  std::atomic<DWORD> waited{0xFFFF};
  std::thread waiter([&] { waited = WaitForSingleObject(m, 5000); });
  ASSERT_TRUE(TerminateProcess(owner.hProcess, 1));
  waiter.join();
  EXPECT_EQ(waited.load(), static_cast<DWORD>(WAIT_ABANDONED));
  // The waiter owned it and its thread ended: abandoned again, for us.
  EXPECT_EQ(WaitForSingleObject(m, 1000), static_cast<DWORD>(WAIT_ABANDONED));
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_EQ(WaitForSingleObject(m, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_TRUE(ReleaseMutex(m));
  CloseHandle(m);
}

TEST_F(BusTest, NamedEventsAndSemaphoresCrossProcessesAndKindsStayApart) {
  HANDLE e = CreateEventW(nullptr, TRUE, FALSE, u"BusTestEvent");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  HANDLE s = CreateSemaphoreW(nullptr, 0, 2, u"BusTestSemaphore");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(WaitForSingleObject(s, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  // The peer finds both, is refused a mutex of the event's name, then signals them.
  Start(u"event bustestevent BusTestSemaphore", "event-ok");
  EXPECT_EQ(WaitForSingleObject(e, 5000), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(WaitForSingleObject(s, 5000), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(WaitForSingleObject(s, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_TRUE(ReleaseSemaphore(s, 2, nullptr));
  EXPECT_FALSE(ReleaseSemaphore(s, 1, nullptr));  // above its maximum
  CloseHandle(s);
  CloseHandle(e);
  // A pulse of another process releases a waiter here, and leaves the event unsignalled.
  HANDLE p = CreateEventW(nullptr, FALSE, FALSE, u"BusTestPulse");
  ASSERT_NE(p, nullptr);
  Start(u"pulse BusTestPulse", "pulse");
  EXPECT_EQ(WaitForSingleObject(p, 5000), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(WaitForSingleObject(p, 5000), static_cast<DWORD>(WAIT_OBJECT_0));
  CloseHandle(p);
}

TEST_F(BusTest, AWaitThatTimesOutLeavesSharedObjectsToOthers) {
  HANDLE s = CreateSemaphoreW(nullptr, 1, 1, u"BusTestGiveBack");
  HANDLE e = CreateEventW(nullptr, TRUE, FALSE, u"BusTestNeverSet");
  ASSERT_TRUE(s && e);
  HANDLE both[] = {s, e};
  // The semaphore is free, the event never set: the wait for both takes nothing.
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 20), static_cast<DWORD>(WAIT_TIMEOUT));
  Start(u"take BusTestGiveBack", "take-ok");
  EXPECT_EQ(WaitForSingleObject(s, 0), static_cast<DWORD>(WAIT_TIMEOUT));  // the peer has it now
  CloseHandle(s);
  CloseHandle(e);
}

TEST_F(BusTest, RegisteredMessagesAgreeAcrossProcesses) {
  UINT first = RegisterWindowMessageW(u"BusTestFirst");
  ASSERT_GE(first, 0xC000u);
  Start(u"register busTESTfirst BusTestSecond", "register");
  UINT second = 0;
  HWND w = nullptr;
  for (auto& t : bus::TopWindows())
    if (t.title.rfind(u"registered ", 0) == 0) w = t.hwnd;
  ASSERT_NE(w, nullptr);
  WCHAR title[64];
  GetWindowTextW(w, title, 64);
  std::string narrow = ToUtf8(title);
  unsigned a = 0, b = 0;
  ASSERT_EQ(std::sscanf(narrow.c_str(), "registered %x %x", &a, &b), 2);
  EXPECT_EQ(a, first);
  second = RegisterWindowMessageW(u"BUSTESTSECOND");
  EXPECT_EQ(b, second);
  EXPECT_NE(a, b);
}

// Numbers come from the names' file as it stands: one written again (by
// another process, or a root set up afresh) gives its own numbers, whatever an
// earlier reading of it held.
TEST_F(BusTest, RegisteredNumbersFollowTheNamesFileAsItStands) {
  const std::string names = platform::DeviceRoot() + "/platform/bus/messages";
  auto writeNames = [&](const std::string& rows) {
    {
      std::ofstream out(names + ".new");
      out << rows;
    }
    std::filesystem::rename(names + ".new", names);
  };
  writeNames("C000\tBUSTESTBROADCAST\nC001\tBUSTESTNAMESN\n");
  EXPECT_EQ(RegisterWindowMessageW(u"BusTestNamesA"), 0xC002u);
  writeNames("C000\tBUSTESTBROADCAST\nC001\tBUSTESTNAMESA\nC002\tBUSTESTOTHER\nC003\tBUSTESTNAMESN\n");
  EXPECT_EQ(RegisterWindowMessageW(u"BusTestNamesN"), 0xC003u);
  EXPECT_EQ(RegisterWindowMessageW(u"BusTestNamesB"), 0xC004u);
}

TEST_F(BusTest, TerminatedProcessLosesItsWindowsAtOnceAndMessagesToItFail) {
  PROCESS_INFORMATION b = Start(u"window PeerB", "PeerB");
  HWND peer = FindWindowW(nullptr, u"PeerB");
  ASSERT_NE(peer, nullptr);
  EXPECT_NE(GetForegroundWindow(), nullptr);
  ASSERT_TRUE(TerminateProcess(b.hProcess, 5));
  EXPECT_EQ(FindWindowW(nullptr, u"PeerB"), nullptr);
  EXPECT_FALSE(IsWindow(peer));
  SetLastError(0);
  EXPECT_EQ(SendMessageW(peer, kSendBack, 1, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_FALSE(PostMessageW(peer, WM_APP, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  ASSERT_EQ(WaitForSingleObject(b.hProcess, 5000), static_cast<DWORD>(WAIT_OBJECT_0));
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(b.hProcess, &code));
  EXPECT_EQ(code, 5u);
  // The process's record and windows leave the table at the next change.
  bus::detail::Mutate([](bus::detail::Table&) {});
  for (auto& p : bus::detail::ReadLive().processes) EXPECT_NE(p.pid, b.dwProcessId);
}

TEST_F(BusTest, AnAnswerThatLeftBeforeThePeerEndedIsTaken) {
  // The peer's end is seen at about the time its answer is: the answer wins.
  for (int i = 0; i < 12; ++i) {
    std::u16string title = u"Ending" + FromUtf8(std::to_string(i));
    PROCESS_INFORMATION p = Start(u"window " + title, ToUtf8(title));
    HWND peer = FindWindowW(nullptr, title.c_str());
    ASSERT_NE(peer, nullptr);
    DWORD_PTR result = 0;
    EXPECT_TRUE(SendMessageTimeoutW(peer, kAnswerThenEnd, 0, 0, SMTO_NORMAL, 10000, &result)) << "round " << i;
    EXPECT_EQ(result, 7u);
    EXPECT_EQ(WaitForSingleObject(p.hProcess, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
  }
}

TEST_F(BusTest, WindowOfAProcessThatEndsWhileWeWaitFailsTheSend) {
  PROCESS_INFORMATION b = Start(u"window PeerB", "PeerB");
  HWND peer = FindWindowW(nullptr, u"PeerB");
  ASSERT_NE(peer, nullptr);
  // The peer sits in its procedure, serving nothing, until it is killed.
  DWORD_PTR result = 1;
  EXPECT_FALSE(SendMessageTimeoutW(peer, kHang, 0, 0, SMTO_NORMAL, 30, &result));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  EXPECT_EQ(result, 0u);
  // A timed broadcast does not hang on it either.
  EXPECT_TRUE(SendMessageTimeoutW(HWND_BROADCAST, WM_APP + 30, 0, 0, SMTO_NORMAL, 30, &result));
  std::thread killer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    TerminateProcess(b.hProcess, 1);
  });
  SetLastError(0);
  EXPECT_EQ(SendMessageW(peer, kHang, 0, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  killer.join();
}

TEST_F(BusTest, ForegroundAndZOrderAcrossProcesses) {
  Start(u"window PeerB", "PeerB");
  HWND peer = FindWindowW(nullptr, u"PeerB");
  ASSERT_NE(peer, nullptr);
  EXPECT_EQ(GetForegroundWindow(), peer);  // shown last
  g_seen.clear();
  EXPECT_TRUE(SetForegroundWindow(m_main));
  EXPECT_EQ(GetForegroundWindow(), m_main);
  EXPECT_EQ(GetWindow(m_main, GW_HWNDFIRST), m_main);
  EXPECT_EQ(GetWindow(m_main, GW_HWNDNEXT), peer);
  // The other process's window moves, and comes to the front, on its own thread.
  EXPECT_TRUE(SetWindowPos(peer, HWND_TOP, 50, 60, 300, 200, 0));
  RECT r{};
  EXPECT_TRUE(GetWindowRect(peer, &r));
  EXPECT_EQ(r.left, 50);
  EXPECT_EQ(r.right, 350);
  EXPECT_EQ(GetWindow(m_main, GW_HWNDFIRST), peer);
  EXPECT_TRUE(SetForegroundWindow(peer));
  EXPECT_EQ(GetForegroundWindow(), peer);
  // The window that lost the foreground is told.
  ASSERT_TRUE(PumpUntil([&] {
    for (auto& s : g_seen)
      if (s.msg == WM_ACTIVATE && LOWORD(s.wp) == WA_INACTIVE && s.lp == reinterpret_cast<LPARAM>(peer)) return true;
    return false;
  }));
  EXPECT_TRUE(ShowWindow(peer, SW_HIDE));
  EXPECT_FALSE(IsWindowVisible(peer));
  // WM_CLOSE to the other process: its window goes, and the process ends.
  SendMessageW(peer, WM_CLOSE, 0, 0);
  EXPECT_TRUE(PumpUntil([&] { return !IsWindow(peer); }));
}

TEST_F(BusTest, MalformedFramesAreRefusedAndThePeerKeepsWorking) {
  PROCESS_INFORMATION b = Start(u"window PeerB", "PeerB");
  HWND peer = FindWindowW(nullptr, u"PeerB");
  ASSERT_NE(peer, nullptr);
  bus::WireMessage m;
  m.hwnd = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(peer));
  m.msg = WM_COPYDATA;
  m.copyData = true;
  m.payload = {1, 2, 3, 4};
  std::vector<uint8_t> body = bus::EncodeMessage(m);
  body.pop_back();  // cbData says 4, 3 bytes follow
  uint64_t id = bus::StartRequest(b.dwProcessId, bus::kSend, body);
  ASSERT_NE(id, 0u);
  bus::ReplyRecord reply{};
  {
    std::unique_lock<std::mutex> lock(KernelLock());
    KernelWait(lock, DeadlineAfter(5000), [&] { return bus::ReplyStateLocked(id) != bus::ReplyState::Waiting; });
    ASSERT_TRUE(bus::TakeReplyLocked(id, &reply, nullptr));
  }
  EXPECT_EQ(reply.status, static_cast<uint32_t>(bus::kReplyRefused));
  EXPECT_EQ(SendMessageW(peer, kSendBack, 4, 0), 9);
  // A request of a kind nobody serves is answered as such.
  std::vector<uint8_t> out;
  EXPECT_FALSE(bus::Request(b.dwProcessId, 0x1FF, {}, &out, 2000));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
}

TEST_F(BusTest, RequestsOfOtherAreasAreAnsweredWithTheSender) {
  PROCESS_INFORMATION b = Start(u"window PeerB", "PeerB");
  std::vector<uint8_t> big(300000);  // larger than a socket buffer, both ways
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
  std::vector<uint8_t> reply;
  ASSERT_TRUE(bus::Request(b.dwProcessId, 0x100, big, &reply, 5000));
  ASSERT_EQ(reply.size(), big.size() + 4);
  EXPECT_TRUE(std::equal(big.rbegin(), big.rend(), reply.begin()));
  DWORD from = 0;
  for (int i = 0; i < 4; ++i) from |= static_cast<DWORD>(reply[big.size() + i]) << (8 * i);
  EXPECT_EQ(from, GetCurrentProcessId());
  EXPECT_TRUE(bus::Notify(b.dwProcessId, 0x100, big));
  // A process that is not on this root's bus is not reached.
  EXPECT_FALSE(bus::Request(999999, 0x100, {}, &reply, 500));
}

// Requests made together are under way together: each peer answers only once
// the other has its request too, which asked one after the other never happens.
// Each ask gets its own answer or its own failure.
TEST_F(BusTest, RequestsMadeTogetherAreAnsweredSideBySide) {
  PROCESS_INFORMATION b = Start(u"window PeerB", "PeerB");
  PROCESS_INFORMATION c = Start(u"window PeerC", "PeerC");
  // Held here as well, so neither event ends before the other peer opens it.
  HANDLE atB = CreateEventW(nullptr, TRUE, FALSE, u"BusTestAtB"), atC = CreateEventW(nullptr, TRUE, FALSE, u"BusTestAtC");
  ASSERT_TRUE(atB && atC);
  const std::string toB = "BusTestAtB|BusTestAtC", toC = "BusTestAtC|BusTestAtB";
  const std::vector<uint8_t> bodyB(toB.begin(), toB.end()), bodyC(toC.begin(), toC.end()), two{1, 2};
  std::vector<bus::Ask> asks(5);
  asks[0] = {b.dwProcessId, 0x101, bodyB};
  asks[1] = {999999, 0x100, two};          // no such process
  asks[2] = {c.dwProcessId, 0x101, bodyC};
  asks[3] = {c.dwProcessId, 0x1FF, two};   // a kind nobody serves
  asks[4] = {c.dwProcessId, 0x100, two};
  bus::RequestAll(asks, 20000);
  for (size_t i : {size_t(0), size_t(2)}) {
    ASSERT_TRUE(asks[i].ok) << i;
    EXPECT_EQ(asks[i].reply, std::vector<uint8_t>{1}) << "peer " << i << " was asked only after the other answered";
  }
  EXPECT_FALSE(asks[1].ok);
  EXPECT_EQ(asks[1].error, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(asks[3].ok);
  EXPECT_EQ(asks[3].error, static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  ASSERT_TRUE(asks[4].ok);
  ASSERT_GE(asks[4].reply.size(), 2u);
  EXPECT_EQ(asks[4].reply[0], 2);
  EXPECT_EQ(asks[4].reply[1], 1);
  CloseHandle(atB);
  CloseHandle(atC);
}

TEST_F(BusTest, DCOfAnotherProcessWindowDrawsIntoItsSurface) {
  Start(u"window PeerB", "PeerB");
  HWND peer = FindWindowW(nullptr, u"PeerB");
  ASSERT_NE(peer, nullptr);
  const COLORREF key = RGB(255, 0, 255);
  HDC dc = GetDC(peer);
  ASSERT_NE(dc, nullptr);
  HBRUSH brush = CreateSolidBrush(key);
  RECT r{0, 0, 50, 40};
  FillRect(dc, &r, brush);
  DeleteObject(brush);
  EXPECT_EQ(ReleaseDC(peer, dc), 1);
  // A new DC shows what the window's process now holds.
  dc = GetDC(peer);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetPixel(dc, 10, 10), key);
  EXPECT_EQ(GetPixel(dc, 49, 39), key);
  EXPECT_NE(GetPixel(dc, 60, 50), key);
  EXPECT_EQ(ReleaseDC(peer, dc), 1);
}

TEST_F(BusTest, StaleEntriesOfDeadProcessesAreReaped) {
  // A record left by a process that died without leaving, with a window.
  pid_t dead = fork();
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  ASSERT_TRUE(bus::detail::Mutate([&](bus::detail::Table& t) {
    t.processes.push_back({static_cast<uint32_t>(dead), 77, 12345});
    bus::detail::WindowRecord w{};
    w.hwnd = (77u << 20) | 5;
    w.pid = static_cast<uint32_t>(dead);
    w.flags = bus::detail::kWindowVisible;
    const char16_t* title = u"Ghost";
    for (int i = 0; title[i]; ++i) w.title[i] = title[i];
    t.windows.insert(t.windows.begin(), w);
  }));
  EXPECT_EQ(FindWindowW(nullptr, u"Ghost"), nullptr);
  EXPECT_EQ(bus::PidOfSlot(77), 0u);
  for (DWORD p : bus::LiveProcesses()) EXPECT_NE(p, static_cast<DWORD>(dead));
  bus::detail::Mutate([](bus::detail::Table&) {});
  std::ifstream f(Root() + "/platform/bus/table", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  bus::detail::Table t;
  ASSERT_TRUE(bus::detail::DecodeTable(bytes, &t));
  EXPECT_EQ(t.processes.size(), 1u);
  // A garbled table is refused, not trusted.
  EXPECT_FALSE(bus::detail::DecodeTable(bytes.substr(0, bytes.size() - 1), &t));
}

TEST_F(BusTest, TwoRootsUsedAtTheSameTimeNeverSeeEachOther) {
  char tmpl[] = "/tmp/hu-root2-XXXXXX";
  std::string other = mkdtemp(tmpl);
  std::string env = "OMNIDECK_ROOT=" + other;
  std::string peer = HU_BUS_PEER;
  char* argv[] = {peer.data(), const_cast<char*>("window"), const_cast<char*>("PeerB"), nullptr};
  char* envp[] = {env.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, peer.c_str(), nullptr, nullptr, argv, envp), 0);
  // The peer ends with the test however it ends: a peer left running would hold the run's output open.
  struct Ended {
    pid_t pid;
    std::string root;
    ~Ended() {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      hutest::RunCommand("rm -rf '" + root + "'");
    }
  } ended{pid, other};
  struct stat st;
  ASSERT_TRUE(PumpUntil([&] { return stat((other + "/device/ready.PeerB").c_str(), &st) == 0; }));
  EXPECT_EQ(FindWindowW(nullptr, u"PeerB"), nullptr);
  for (DWORD p : bus::LiveProcesses()) EXPECT_NE(p, static_cast<DWORD>(pid));
  EXPECT_FALSE(bus::Request(static_cast<DWORD>(pid), 0x100, {}, nullptr, 500));
}

}  // namespace
