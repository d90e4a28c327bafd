/*
 * Times window messages sent from one process to another beside the same traffic over bare Unix
 * sockets, and prints two ratios. The program starts itself a second time as the peer, hands it
 * one end of each of two socket pairs, and waits until the peer's window can be found. The cases
 * reach the peer through the globals that main fills in beforehand, and the reporter keeps their
 * times for the ratios. The peer is killed at the end, before the temporary root is removed.
 */
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bus/bus.h"
#include "kernel/devroot.h"
#include "kernel/process.h"
#include "user/messages.h"
#include "user/windows.h"

namespace {

constexpr size_t kPayload = 1024;
constexpr UINT kPing = WM_APP + 1;

// The cases use these unchecked, so main must set all three before it runs the benchmarks.
HWND g_peer = nullptr;
int g_raw = -1, g_oneWay = -1;
// A posted message's size on a bare socket: window, message and both parameters.
constexpr size_t kPostRecord = 32;
size_t g_posts = 0;

// A stream socket may return fewer bytes than asked, so this loops until all n have arrived. End
// of stream and an error both give false.
bool ReadAll(int fd, void* p, size_t n) {
  auto* b = static_cast<char*>(p);
  while (n) {
    ssize_t r = read(fd, b, n);
    if (r <= 0) return false;
    b += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

bool WriteAll(int fd, const void* p, size_t n) {
  auto* b = static_cast<const char*>(p);
  while (n) {
    ssize_t w = write(fd, b, n);
    if (w <= 0) return false;
    b += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

LRESULT CALLBACK PeerProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  // Answers with the byte count it was given, 1024 for the benchmark's payload, which the sender
  // compares to know the data's size came through.
  if (msg == WM_COPYDATA) return static_cast<LRESULT>(reinterpret_cast<const COPYDATASTRUCT*>(lp)->cbData);
  if (msg == kPing) return ++g_posts;
  return DefWindowProcW(h, msg, wp, lp);
}

// The second process: a window for the messages, a bare echo on the socket, and
// a bare reader of one-way records that answers only a record whose first byte is 1.
int RunPeer(int fd, int oneWay) {
  // Both threads are detached and outlive this statement, so they take the descriptors by value.
  std::thread([oneWay] {
    char record[kPostRecord];
    while (ReadAll(oneWay, record, sizeof record))
      if (record[0] == 1 && !WriteAll(oneWay, record, 1)) break;
  }).detach();
  std::thread([fd] {
    std::vector<char> buf(kPayload);
    char reply[16] = {};
    while (ReadAll(fd, buf.data(), buf.size()) && WriteAll(fd, reply, sizeof reply)) {
    }
    _exit(0);
  }).detach();
  WNDCLASSW wc{};
  wc.lpfnWndProc = PeerProc;
  wc.lpszClassName = u"BenchPeer";
  RegisterClassW(&wc);
  // The title is what main searches for, so the two strings must stay equal.
  CreateWindowExW(0, u"BenchPeer", u"bench peer", WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
  return 0;
}

void BM_SocketRoundTrip(benchmark::State& state) {
  std::vector<char> buf(kPayload, 'x');
  char reply[16];
  for (auto _ : state) {
    // One request is in flight at a time: 1024 bytes go out, and the next waits for the 16-byte
    // reply.
    WriteAll(g_raw, buf.data(), buf.size());
    ReadAll(g_raw, reply, sizeof reply);
  }
}
BENCHMARK(BM_SocketRoundTrip);

// The floor of a post: one-way sends of a record, until a last record is answered.
void BM_SocketOneWay(benchmark::State& state) {
  char record[kPostRecord] = {};
  for (auto _ : state) WriteAll(g_oneWay, record, sizeof record);
  // This last exchange comes after the loop, so it is not timed. It drains the socket, so that one
  // repetition's backlog does not slow the next.
  record[0] = 1;
  WriteAll(g_oneWay, record, sizeof record);
  ReadAll(g_oneWay, record, 1);  // every record has been read once this returns
}
BENCHMARK(BM_SocketOneWay);

void BM_SendCopyData1K(benchmark::State& state) {
  std::vector<char> buf(kPayload, 'x');
  COPYDATASTRUCT cds{1, static_cast<DWORD>(buf.size()), buf.data()};
  for (auto _ : state) {
    if (SendMessageW(g_peer, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)) != static_cast<LRESULT>(kPayload))
      state.SkipWithError("the send failed");
  }
}
BENCHMARK(BM_SendCopyData1K);

void BM_Post(benchmark::State& state) {
  for (auto _ : state) PostMessageW(g_peer, kPing, 0, 0);
  SendMessageW(g_peer, WM_NULL, 0, 0);  // every post has been handled once this returns
}
BENCHMARK(BM_Post);

class Collect : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // Repetitions of a case share a name, so the last one stays; the aggregates arrive under names
    // of their own, such as "BM_Post_median".
    for (auto& r : runs) times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  // With --benchmark_repetitions (interleaved on a loaded machine), the median of the repetitions.
  double Time(const std::string& name) {
    auto median = times.find(name + "_median");
    // A case that was filtered out reads as 0 here, which main tests for before it divides.
    return median != times.end() ? median->second : times[name];
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  // The peer's command line is handled first, so the child makes no root and starts no further
  // peer.
  if (argc == 4 && std::string(argv[1]) == "peer") {
    platform::InitProcess(argc, argv, "bench_bus_peer");
    return RunPeer(std::atoi(argv[2]), std::atoi(argv[3]));
  }
  char tmpl[] = "/tmp/hu-bench-bus-XXXXXX";
  std::string root = mkdtemp(tmpl);
  // The peer inherits the environment as it stands at posix_spawn, so this must come before it.
  setenv("OMNIDECK_ROOT", root.c_str(), 1);
  platform::SetDeviceRoot(root);
  if (!platform::bus::Join()) return 1;
  int sv[2], ow[2];
  socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
  socketpair(AF_UNIX, SOCK_STREAM, 0, ow);
  g_raw = sv[0];
  g_oneWay = ow[0];
  // The pairs are made without close-on-exec, so the descriptor numbers still hold in the child
  // and can be passed as text.
  std::string self = "/proc/self/exe", fd = std::to_string(sv[1]), oneWayFd = std::to_string(ow[1]);
  char* args[] = {self.data(), const_cast<char*>("peer"), fd.data(), oneWayFd.data(), nullptr};
  pid_t pid = 0;
  extern char** environ;
  if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, args, environ) != 0) return 1;
  // With the peer's ends closed here, a read returns end of stream if the peer dies, instead of
  // blocking forever.
  close(sv[1]);
  close(ow[1]);
  // Up to 5000 tries with a 1 ms sleep after each miss, so at least five seconds for the peer to
  // show its window.
  for (int i = 0; i < 5000 && !g_peer; ++i) {
    g_peer = FindWindowW(nullptr, u"bench peer");
    if (!g_peer) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!g_peer) return 1;
  benchmark::Initialize(&argc, argv);
  Collect reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Both times are in the same default unit, so it cancels: 12000 over 4000 prints 3.0x.
  auto floor = reporter.Time("BM_SocketRoundTrip");
  if (floor > 0) {
    std::printf("SendMessage with 1 KB WM_COPYDATA / bare socket round trip: %.1fx\n",
                reporter.Time("BM_SendCopyData1K") / floor);
  }
  if (auto oneWay = reporter.Time("BM_SocketOneWay"); oneWay > 0)
    std::printf("PostMessage / bare one-way socket send of %zu bytes: %.2fx\n", kPostRecord,
                reporter.Time("BM_Post") / oneWay);
  // The peer's message loop would run on, so it is killed, then reaped, before its root is
  // deleted.
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  std::string rm = "rm -rf '" + root + "'";
  return std::system(rm.c_str()) == 0 ? 0 : 1;
}
