// The main menu's paint with the clock beside the framework's plain full paint of the same window.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "framework/progress.h"
#include "kernel/devroot.h"
#include "kernel/time.h"
#include "screens/main_menu.h"
#include "shell/general_config.h"
#include "shell/records.h"
#include "user/windows.h"

#include "../floor_reporter.h"
#include "../../tests/support/bmp24.h"
#include "../own_root.h"

namespace {

void WriteBmp(const std::string& path, int w, int h, bool hand) {
  hutest::WriteBmpFile(path, hutest::Bmp24(w, h, [&](int x, int row) -> uint32_t {
    // A hand is a bar in the middle of the upper half, pointing at twelve: for w = 132, x runs
    // from 63 to 69. Without `hand` the whole picture is filled.
    bool on = hand ? (x > w / 2 - 4 && x < w / 2 + 4 && row > h / 2) : true;  // rows are bottom-up
    uint32_t v = on ? (hand ? 230u : 40u) : 0u;
    // The same value in all three channels gives a grey.
    return v << 16 | v << 8 | v;
  }));
}

struct Menu {
  std::string root;
  HWND main = nullptr;
  Menu() {
    char dir[] = "/tmp/bench_screens.XXXXXX";
    root = mkdtemp(dir);
    platform::SetDeviceRoot(root);
    std::string images = root + "/device/ResidentFlash/System/Images/";
    WriteBmp(images + "Main/main_bg.bmp", 800, 480, false);
    WriteBmp(images + "Main/main_clock_bg.bmp", 370, 370, false);
    // The clock is fixed at 10:08 because only the two hand pictures for that time are written
    // below.
    SYSTEMTIME t{};
    t.wYear = 2026, t.wMonth = 3, t.wDay = 7, t.wHour = 10, t.wMinute = 8;
    SetLocalTime(&t);
    MainMenuView::HandChoice c = MainMenuView::ChooseHands(10, 8);
    WriteBmp(images + "Main/Clock/main_clock_hour_" + std::to_string(c.hourPicture) + ".bmp", 132, 132, true);
    WriteBmp(images + "Main/Clock/main_clock_min_" + std::to_string(c.minutePicture) + ".bmp", 206, 206, true);
    // The bitmaps must be on disk by now, and the images loaded before the view is set up.
    g_Skin.LoadImages(1);
    main = CreateWindowExW(0, u"static", u"TrkProcMgr", WS_POPUP | WS_VISIBLE, 0, 0, 800, 480, nullptr, nullptr,
                           nullptr, nullptr);
    UL2DSetMainWindow(main);
    g_GeneralConfigData.SetCurrentMode(1);
    g_MainMenuView.Init(main);
  }
  ~Menu() {
    // Undone in reverse: the menu's window before its parent, then the images, and the files last.
    g_MainMenuWnd.DestroyWindow();
    DestroyWindow(main);
    g_Skin.FreeImages();
    std::filesystem::remove_all(root);
  }
  void FullPaint() {
    InvalidateRect(g_MainMenuWnd.GetSafeHwnd(), nullptr, FALSE);
    // UpdateWindow sends WM_PAINT straight to the window, so the paint is finished on return and
    // no message loop is needed.
    UpdateWindow(g_MainMenuWnd.GetSafeHwnd());
  }
};

Menu& TheMenu() {
  static Menu menu;
  return menu;
}

void BM_PlainFullPaint(benchmark::State& state) {
  Menu& m = TheMenu();
  // Without the callback the framework paints alone, which is the floor. It is switched on again
  // afterwards because the next case uses the same menu.
  g_MainMenuWnd.EnablePaintCallback(0);
  for (auto _ : state) m.FullPaint();
  g_MainMenuWnd.EnablePaintCallback(1);
}
BENCHMARK(BM_PlainFullPaint)->UseRealTime();

void BM_MainMenuPaintWithClock(benchmark::State& state) {
  Menu& m = TheMenu();
  UINT before = g_MainMenuView.PaintCount();
  for (auto _ : state) m.FullPaint();
  // Without this check, paints that left out the clock would pass as a good time.
  if (g_MainMenuView.PaintCount() == before) state.SkipWithError("the clock was not painted");
}
BENCHMARK(BM_MainMenuPaintWithClock)->UseRealTime();

}  // namespace

// Reports each case with its ratio to the plain full paint.
int main(int argc, char** argv) {
  bench::OwnRoot root("bench_screens");
  benchmark::Initialize(&argc, argv);
  // UseRealTime adds "/real_time" to a case's name, so the floor must be named with it.
  FloorRatioReporter reporter("BM_PlainFullPaint/real_time", "x_floor");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
