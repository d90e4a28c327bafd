// The photo viewer's card scan against find, and its first thumbnail page
// against vipsthumbnail, each on the same files.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "framework/skin.h"
#include "kernel/devroot.h"
#include "media/image_loader.h"
#include "photo/photo.h"
#include "user/windows.h"
#include "../own_root.h"

namespace fs = std::filesystem;

namespace {

struct Card {
  std::string root;
  std::string card;
  Card() {
    char tmpl[] = "/tmp/hu-bench-photo-XXXXXX";
    root = mkdtemp(tmpl);
    card = root + "/device/SDMMC DISK";
    // 2,000 folders in 40 groups, each with 20 files: 5 pictures and 15 others.
    for (int g = 0; g < 40; ++g)
      for (int f = 0; f < 50; ++f) {
        fs::path dir = fs::path(card) / ("Group" + std::to_string(g)) / ("Folder" + std::to_string(f));
        fs::create_directories(dir);
        for (int i = 0; i < 20; ++i) {
          std::string name = i < 5 ? "IMG_" + std::to_string(i) + ".JPG" : "note" + std::to_string(i) + ".txt";
          std::ofstream(dir / name) << "x";
        }
      }
    fs::path photos = fs::path(root) / "device/Photos";
    fs::create_directories(photos);
    std::string first = (photos / "p0.jpg").string();
    std::system(("convert -size 4000x3000 plasma:fractal -seed 3 -quality 90 '" + first + "'").c_str());
    for (int i = 1; i < 8; ++i) fs::copy_file(first, photos / ("p" + std::to_string(i) + ".jpg"));
    platform::SetDeviceRoot(root);
  }
  ~Card() { fs::remove_all(root); }
};

Card& TheCard() {
  static Card c;
  return c;
}

// Seconds per run of a shell command, over a few runs.
double CommandSeconds(const std::string& command, int runs) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i)
    if (std::system(command.c_str()) != 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs;
}

void BM_ScanCard(benchmark::State& state) {
  Card& c = TheCard();
  double peer = CommandSeconds("find '" + c.card + "' > /dev/null", 5);
  int entries = 0;
  for (auto _ : state) {
    CMediaList list;
    PhotoController::ScanRoot(list, u"\\SDMMC DISK", 4, TRUE);
    entries = list.GetCount();
  }
  state.counters["entries"] = entries;
  state.counters["find_s"] = peer;
  state.counters["x_peer"] = benchmark::Counter(peer, benchmark::Counter::kIsIterationInvariantRate |
                                                                benchmark::Counter::kInvert);
}
BENCHMARK(BM_ScanCard)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_FirstThumbnailPage(benchmark::State& state) {
  Card& c = TheCard();
  std::string out = c.root + "/vips";
  fs::create_directories(out);
  std::string vips;
  for (int i = 0; i < 8; ++i)
    vips += "vipsthumbnail '" + c.root + "/device/Photos/p" + std::to_string(i) + ".jpg' -s 129x109 -o '" + out +
            "/t%s.jpg' && ";
  vips += "true";
  double peer = CommandSeconds(vips, 3);
  HDC screen = GetDC(nullptr);
  CDC ref;
  ref.Attach(screen);
  int decoded = 0;
  for (auto _ : state) {
    CImageLoader loader;
    loader.Init();
    decoded = 0;
    for (int i = 0; i < 8; ++i) {
      CUL2DMemDC cell;
      cell.Create(ref, 131, 111);
      std::u16string path = u"\\Photos\\p" + std::u16string(1, char16_t(u'0' + i)) + u".jpg";
      decoded += loader.Decode(reinterpret_cast<LPCWSTR>(path.c_str()), 129, 109, 0, &cell, RGB(0, 0, 0), FALSE) ? 1 : 0;
      cell.Release();
    }
  }
  ref.Detach();
  ReleaseDC(nullptr, screen);
  state.counters["decoded"] = decoded;
  state.counters["vips_s"] = peer;
  state.counters["x_peer"] = benchmark::Counter(peer, benchmark::Counter::kIsIterationInvariantRate |
                                                                benchmark::Counter::kInvert);
}
BENCHMARK(BM_FirstThumbnailPage)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  bench::OwnRoot root("bench_photo");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
