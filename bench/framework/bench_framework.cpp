// A screen window's full paint against the plain 800x480 copy, and a single button
// redraw against the copy of the button's area.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "framework/window.h"
#include "kernel/devroot.h"

#include "../floor_reporter.h"
#include "../../tests/support/bmp24.h"
#include "../own_root.h"

namespace {

constexpr int W = 800, H = 480;

void WriteBmp(const std::string& path, int w, int h, COLORREF c) {
  hutest::WriteBmpFile(path, hutest::Bmp24(w, h, [&](int x, int y) {
    // Magenta corners, as the skin's buttons have.
    bool corner = (x < 4 || x >= w - 4) && (y < 4 || y >= h - 4);
    return hutest::Rgb(corner ? RGB(255, 0, 255) : c);
  }));
}

struct Screen {
  std::string root;
  HWND main = nullptr;
  std::unique_ptr<CUL2DWindow> wnd;
  Screen() {
    char dir[] = "/tmp/bench_framework.XXXXXX";
    root = mkdtemp(dir);
    platform::SetDeviceRoot(root);
    std::string images = root + "/device/ResidentFlash/System/Images/";
    WriteBmp(images + "Common/bg.bmp", W, H, RGB(20, 24, 32));
    WriteBmp(images + "Common/close_nor.bmp", 110, 64, RGB(50, 60, 80));
    WriteBmp(images + "Common/close_sel.bmp", 110, 64, RGB(40, 130, 210));
    g_Skin.LoadImages(1);
    main = CreateWindowExW(0, u"static", u"main", WS_POPUP | WS_VISIBLE, 0, 0, W, H, nullptr, nullptr, nullptr, nullptr);
    wnd = std::make_unique<CUL2DWindow>();
    wnd->SetDrawer(&g_Skin);
    wnd->SetBackgroundImage(292);
    wnd->Create(main, 0, 0, W, H, 1);
    wnd->SetButtonCount(12);
    for (int i = 0; i < 12; ++i) {
      CUL2DButton& b = wnd->m_buttons[i];
      b.SetRect(20 + (i % 6) * 128, i < 6 ? 330 : 400, 110, 64);
      b.SetImageSetCount(1);
      b.SetImageSet(0, 37, 38, 38);
      b.SetTransparent(1);
      b.SetKeyColor(RGB(255, 0, 255));
    }
    wnd->SetLabelCount(3);
    for (int i = 0; i < 3; ++i) {
      wnd->m_labels[i].SetRect(20, 12 + i * 40, 400, 36);
      wnd->m_labels[i].SetFont(u"", RGB(240, 240, 240), 700, 24, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
      wnd->m_labels[i].SetText(u"Track title and artist");
    }
    wnd->m_progress.SetBarColors(RECT{140, 300, 660, 314}, RECT{140, 290, 660, 324}, RGB(30, 30, 30),
                                 RGB(40, 130, 210));
    wnd->m_progress.SetTotalTime(300);
    wnd->m_progress.SetElapsedTime(120);
    wnd->m_progress.SetVisible(1);
  }
  ~Screen() {
    wnd.reset();
    DestroyWindow(main);
    g_Skin.FreeImages();
    std::filesystem::remove_all(root);
  }
  void FullPaint() {
    InvalidateRect(wnd->GetSafeHwnd(), nullptr, FALSE);
    UpdateWindow(wnd->GetSafeHwnd());
  }
};

Screen& TheScreen() {
  static Screen screen;
  return screen;
}

void BM_CopyFloor(benchmark::State& state) {
  std::vector<uint32_t> a(size_t(W) * H, 0x123456), b(size_t(W) * H);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size() * 4);
    benchmark::DoNotOptimize(b.data());
  }
}
BENCHMARK(BM_CopyFloor);

// The floor of a button redraw: a copy of the button's 110 x 64 area between two frames.
void BM_ButtonAreaCopy(benchmark::State& state) {
  std::vector<uint32_t> a(size_t(W) * H, 0x123456), b(size_t(W) * H);
  const int x = 20 + 3 * 128, y = 330;  // button 3
  for (auto _ : state) {
    for (int row = y; row < y + 64; ++row)
      std::memcpy(b.data() + size_t(row) * W + x, a.data() + size_t(row) * W + x, 110 * 4);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ButtonAreaCopy);

void BM_WindowFullPaint(benchmark::State& state) {
  Screen& s = TheScreen();
  for (auto _ : state) s.FullPaint();
}
BENCHMARK(BM_WindowFullPaint);

void BM_WindowButtonRedraw(benchmark::State& state) {
  Screen& s = TheScreen();
  for (auto _ : state) s.wnd->RedrawButton(3);
}
BENCHMARK(BM_WindowButtonRedraw);

}  // namespace

// Reports each case with its ratio to its floor, in wall and in CPU time: the
// full paint to the frame's copy, the button redraw to the copy of the button's area.
int main(int argc, char** argv) {
  bench::OwnRoot root("bench_framework");
  benchmark::Initialize(&argc, argv);
  FloorRatioReporter reporter("BM_CopyFloor", "x_copy", {{"BM_WindowButtonRedraw", "BM_ButtonAreaCopy"}}, "x_copy_cpu");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
