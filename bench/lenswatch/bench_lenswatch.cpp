// Lenswatch as the unit runs it. One tick of its clock overlay (a new 800x480
// 16-bit bitmap, the outlined text, the descriptor to "COD0:", which copies
// the pixels) against copying the 768,000 bytes of such a bitmap; the built
// program showing its camera: the share of a core it takes (`cores`), and how
// long it takes to answer a message sent from another process beside
// Portcheck, an idle program, answering the same (`x_peer`).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/board.h"
#include "bus/bus.h"
#include "kernel/devroot.h"
#include "kernel/process.h"
#include "lenswatch.h"
#include "../own_root.h"

namespace {

struct Overlay {
  CLenswatchDlg dlg;
  Overlay() {
    dlg.m_nOverlayWidth = 800;
    dlg.m_nOverlayHeight = 480;
    HDC screen = GetDC(nullptr);
    dlg.m_hMemDC = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    SetBkMode(dlg.m_hMemDC, TRANSPARENT);
    dlg.m_hCod = CreateFileW(u"COD0:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
};

// A root of its own with the built programs in its table, on the bus.
struct Unit {
  std::string root;
  Unit() {
    char tmpl[] = "/tmp/hu-bench-lenswatch-XXXXXX";
    root = mkdtemp(tmpl);
    std::filesystem::create_directories(root + "/device");
    platform::SetDeviceRoot(root);
    platform::board::RegisterBoard();
    // The programs beside this benchmark in the build: <build>/bench/lenswatch/bench_lenswatch.
    std::string build = std::filesystem::canonical("/proc/self/exe").parent_path().parent_path().parent_path();
    platform::RegisterProgram(u"\\ResidentFlash\\System\\Factory\\Lenswatch.exe", build + "/lenswatch/lenswatch");
    platform::RegisterProgram(u"\\ResidentFlash\\System\\Factory\\RS232Test.exe",
                              build + "/factory/portcheck/portcheck");
    platform::bus::Join();
  }
};

Unit& TheUnit() {
  static Unit u;
  return u;
}

struct Program {
  PROCESS_INFORMATION pi{};
  HWND window = nullptr;
};
std::vector<Program*> g_started;  // ended at the close

// Starts a program of the table and waits (real time, bounded) for its window.
Program Start(const char16_t* path, const char16_t* cls, const char16_t* title) {
  Program p;
  if (!CreateProcessW(path, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &p.pi)) return p;
  for (int i = 0; i < 3000 && !p.window; ++i) {
    p.window = FindWindowW(cls, title);
    if (!p.window) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return p;
}

Program& TheLenswatch() {
  static Program p = [] {
    TheUnit();
    Program s = Start(u"\\ResidentFlash\\System\\Factory\\Lenswatch.exe", nullptr, u"Lenswatch");
    // Shown once the clock overlay ticks; the camera has started by then.
    uint32_t sets = platform::board::ReadState().overlaySets;
    for (int i = 0; i < 1000 && platform::board::ReadState().overlaySets < sets + 20; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    return s;
  }();
  static bool noted = (g_started.push_back(&p), true);
  (void)noted;
  return p;
}

Program& ThePeer() {
  static Program p = [] {
    TheUnit();
    return Start(u"\\ResidentFlash\\System\\Factory\\RS232Test.exe", u"PORTCHECK", nullptr);
  }();
  static bool noted = (g_started.push_back(&p), true);
  (void)noted;
  return p;
}

// Seconds of processor time the process has used.
double CpuSeconds(DWORD pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t end = stat.rfind(')');
  if (end == std::string::npos) return 0;
  std::istringstream rest(stat.substr(end + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

void Cores(benchmark::State& state, Program& p) {
  if (!p.window) return state.SkipWithError("the program did not start");
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    double before = CpuSeconds(p.pi.dwProcessId);
    auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    cpu += CpuSeconds(p.pi.dwProcessId) - before;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  state.counters["cores"] = wall > 0 ? cpu / wall : 0;
}

void Answer(benchmark::State& state, Program& p) {
  if (!p.window) return state.SkipWithError("the program did not start");
  for (auto _ : state) {
    DWORD_PTR r = 0;
    if (!SendMessageTimeoutW(p.window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &r))
      return state.SkipWithError("no answer within 5 s");
  }
}

void BM_Copy768000(benchmark::State& state) {
  std::vector<uint8_t> a(768000, 1), b(768000);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Copy768000);

void BM_OverlayTick(benchmark::State& state) {
  TheUnit();
  static Overlay o;
  for (auto _ : state) o.dlg.UpdateOverlay();
  if (!o.dlg.m_pOverlayPixels) state.SkipWithError("no overlay bitmap");
}
BENCHMARK(BM_OverlayTick);

void BM_PeerAnswers(benchmark::State& state) { Answer(state, ThePeer()); }
BENCHMARK(BM_PeerAnswers)->UseRealTime();

void BM_LenswatchAnswers(benchmark::State& state) { Answer(state, TheLenswatch()); }
BENCHMARK(BM_LenswatchAnswers)->UseRealTime();

void BM_PeerCoresIdle(benchmark::State& state) { Cores(state, ThePeer()); }
BENCHMARK(BM_PeerCoresIdle)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

void BM_LenswatchCoresWithTheCamera(benchmark::State& state) { Cores(state, TheLenswatch()); }
BENCHMARK(BM_LenswatchCoresWithTheCamera)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// Each case beside its floor: the tick beside the copy, Lenswatch's answer beside the peer's.
class Reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    static const std::map<std::string, std::pair<std::string, std::string>> kFloors = {
        {"BM_OverlayTick", {"BM_Copy768000", "x_copy"}},
        {"BM_LenswatchAnswers/real_time", {"BM_PeerAnswers/real_time", "x_peer"}}};
    for (const Run& r : runs) {
      Run copy = r;
      m_times[r.benchmark_name()] = r.GetAdjustedRealTime();
      auto f = kFloors.find(r.benchmark_name());
      if (f != kFloors.end() && m_times.count(f->second.first) && m_times[f->second.first] > 0)
        copy.counters[f->second.second] = benchmark::Counter(r.GetAdjustedRealTime() / m_times[f->second.first]);
      ConsoleReporter::ReportRuns({copy});
    }
  }

 private:
  std::map<std::string, double> m_times;
};

}  // namespace

int main(int argc, char** argv) {
  bench::OwnRoot root("bench_lenswatch");
  benchmark::Initialize(&argc, argv);
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  for (Program* p : g_started)
    if (p->pi.hProcess) TerminateProcess(p->pi.hProcess, 0);
  std::filesystem::remove_all(TheUnit().root);
  root.Remove();
  std::_Exit(0);
}
