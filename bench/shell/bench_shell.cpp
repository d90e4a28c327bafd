// A message through the main frame's fan-out against a bare window procedure.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kernel/devroot.h"
#include "mfc/app.h"
#include "shell/app.h"
#include "shell/main_frame.h"
#include "user/messages.h"
#include "user/windows.h"

#include "../floor_reporter.h"
#include "../own_root.h"

namespace {

// Times one SendMessageW call to the application's main frame beside the same call to a window
// that has only default handling. The first case to run builds both windows on a temporary device
// root, and the later one reuses them. The reporter in main takes BM_BareWindowProc as the base
// for its ratios.
struct Windows {
  std::string root;
  HWND bare = nullptr;
  HWND frame = nullptr;
  Windows() {
    char tmpl[] = "/tmp/hu-bench-shell-XXXXXX";
    root = mkdtemp(tmpl);
    std::filesystem::create_directories(root + "/device/ResidentFlash/System");
    platform::SetDeviceRoot(root);
    platform::mfc::RunStartupWork();
    bare = CreateWindowExW(0, u"static", u"bare", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // The static class brings a procedure of its own; putting DefWindowProcW in its place leaves
    // only the default handling to be timed.
    SetWindowLongPtrW(bare, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DefWindowProcW));
    theApp.InitInstance();
    frame = theApp.m_pMainWnd ? theApp.m_pMainWnd->m_hWnd : nullptr;
  }
  ~Windows() { std::filesystem::remove_all(root); }
};

Windows& TheWindows() {
  static Windows w;
  return w;
}

void BM_BareWindowProc(benchmark::State& state) {
  // Fetched before the loop, so building the windows is not part of the measured time.
  HWND h = TheWindows().bare;
  for (auto _ : state) benchmark::DoNotOptimize(SendMessageW(h, WM_APP + 7, 1, 2));
}
BENCHMARK(BM_BareWindowProc);

void BM_FrameFanOut(benchmark::State& state) {
  HWND h = TheWindows().frame;
  // After SkipWithError the loop below runs no iterations, so the null handle is not sent to.
  if (!h) state.SkipWithError("no frame");
  for (auto _ : state) benchmark::DoNotOptimize(SendMessageW(h, WM_APP + 7, 1, 2));
}
BENCHMARK(BM_FrameFanOut);

}  // namespace

// Reports each case with its ratio to the bare window procedure.
int main(int argc, char** argv) {
  bench::OwnRoot root("bench_shell");
  benchmark::Initialize(&argc, argv);
  FloorRatioReporter reporter("BM_BareWindowProc", "x_bare");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // _Exit runs no static destructors, so the folder is removed here and not by ~Windows.
  std::filesystem::remove_all(TheWindows().root);
  std::_Exit(0);  // the frame's folder watch runs for the process's life
}
