// One tick of Lenswatch's clock overlay (a new 800x480 16-bit bitmap, the
// outlined text, the descriptor to "COD0:", which copies the pixels) against
// copying the 768,000 bytes of such a bitmap.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "board/board.h"
#include "kernel/devroot.h"
#include "lenswatch.h"

#include "../floor_reporter.h"

namespace {

struct Overlay {
  std::string root;
  CLenswatchDlg dlg;
  Overlay() {
    char tmpl[] = "/tmp/hu-bench-lenswatch-XXXXXX";
    root = mkdtemp(tmpl);
    std::filesystem::create_directories(root + "/device");
    platform::SetDeviceRoot(root);
    platform::board::RegisterBoard();
    dlg.m_nOverlayWidth = 800;
    dlg.m_nOverlayHeight = 480;
    HDC screen = GetDC(nullptr);
    dlg.m_hMemDC = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    SetBkMode(dlg.m_hMemDC, TRANSPARENT);
    dlg.m_hCod = CreateFileW(u"COD0:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
};

Overlay& TheOverlay() {
  static Overlay o;
  return o;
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
  Overlay& o = TheOverlay();
  for (auto _ : state) o.dlg.UpdateOverlay();
  if (!o.dlg.m_pOverlayPixels) state.SkipWithError("no overlay bitmap");
}
BENCHMARK(BM_OverlayTick);

}  // namespace

// Reports each case with its ratio to the copy.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  FloorRatioReporter reporter("BM_Copy768000", "x_copy");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::filesystem::remove_all(TheOverlay().root);
  std::_Exit(0);
}
