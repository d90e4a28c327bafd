// The full-screen paint path against the memcpy floor, and JPEG thumbnails against libjpeg-turbo's
// own scaled decode of the same file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "com/imaging.h"
#include "gdi/gdi.h"
#include "gdi/screen.h"
#include "../own_root.h"

namespace {

// Times three kinds of work on one 800 by 480 frame: composing it from sprites and text, only
// blitting it, and a plain memcpy of as many 32-bit pixels. A second pair decodes one generated
// JPEG through the platform's picture decoder and through libjpeg directly. Drawing cases build
// their own DCs before the timed loop, while the decode cases share a single encoded picture. The
// reporter in main keeps each case's times as they arrive and prints a ratio once a case and its
// floor have both run.
constexpr int W = 800, H = 480;

// Pixels flow from background and skin into mem, where the frame is composed, and then in one blit
// to window, a DC over surface. Reading surface->pixels therefore sees only finished frames.
struct Frame {
  HDC mem, background, skin, window;
  HBITMAP memBm, bgBm, skinBm;
  HFONT font;
  platform::gdi::SurfacePtr surface;
  Frame() {
    mem = CreateCompatibleDC(nullptr);
    background = CreateCompatibleDC(nullptr);
    skin = CreateCompatibleDC(nullptr);
    memBm = CreateCompatibleBitmap(mem, W, H);
    bgBm = CreateCompatibleBitmap(mem, W, H);
    skinBm = CreateCompatibleBitmap(mem, 100, 100);
    SelectObject(mem, memBm);
    SelectObject(background, bgBm);
    SelectObject(skin, skinBm);
    HBRUSH grey = CreateSolidBrush(RGB(40, 40, 60)), key = CreateSolidBrush(RGB(255, 0, 255)),
           blue = CreateSolidBrush(RGB(30, 90, 200));
    // Right and bottom edges are exclusive, so knob covers 20 to 79 each way: 3,600 of the skin's
    // 10,000 pixels are blue and the other 6,400 keep the key colour that TransparentImage skips.
    RECT all{0, 0, W, H}, skinAll{0, 0, 100, 100}, knob{20, 20, 80, 80};
    FillRect(background, &all, grey);
    FillRect(skin, &skinAll, key);
    FillRect(skin, &knob, blue);
    DeleteObject(grey);
    DeleteObject(key);
    DeleteObject(blue);
    font = CreateFontW(22, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, ANTIALIASED_QUALITY, 0, u"DIR540");
    SelectObject(mem, font);
    SetBkMode(mem, TRANSPARENT);
    SetTextColor(mem, RGB(255, 255, 255));
    surface = platform::gdi::CreateSurface(W, H);
    window = platform::gdi::CreateSurfaceDC(surface, {0, 0}, {{0, 0, W, H}});
  }
  void Paint() {
    // Covers the whole frame, wiping the previous pass's sprites and text so that every iteration
    // draws over the same pixels.
    BitBlt(mem, 0, 0, W, H, background, 0, 0, SRCCOPY);
    // Seven sprites to a row: i = 19 lands in column 5, row 2, at (550, 280), and ends at y = 380,
    // clear of the text that starts at 400.
    for (int i = 0; i < 20; ++i)
      TransparentImage(mem, (i % 7) * 110, (i / 7) * 140, 100, 100, skin, 0, 0, 100, 100, RGB(255, 0, 255));
    for (int i = 0; i < 10; ++i) {
      // Two rows of five cells, each 160 by 40: i = 7 gives (320, 440) to (480, 480), which ends
      // exactly at the frame's bottom edge.
      RECT r{(i % 5) * 160, 400 + (i / 5) * 40, (i % 5) * 160 + 160, 440 + (i / 5) * 40};
      DrawTextW(mem, u"Navigation 한글", -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    BitBlt(window, 0, 0, W, H, mem, 0, 0, SRCCOPY);
  }
};

void BM_FullScreenPaint(benchmark::State& state) {
  Frame f;
  for (auto _ : state) {
    f.Paint();
    benchmark::DoNotOptimize(f.surface->pixels.data());
  }
}
BENCHMARK(BM_FullScreenPaint)->Unit(benchmark::kMicrosecond);

// The paint's copying alone: its two full-frame blits (the background into the
// memory DC, the memory DC to the window), each one memcpy's work.
void BM_FullScreenCopies(benchmark::State& state) {
  Frame f;
  for (auto _ : state) {
    BitBlt(f.mem, 0, 0, W, H, f.background, 0, 0, SRCCOPY);
    BitBlt(f.window, 0, 0, W, H, f.mem, 0, 0, SRCCOPY);
    benchmark::DoNotOptimize(f.surface->pixels.data());
  }
}
BENCHMARK(BM_FullScreenCopies)->Unit(benchmark::kMicrosecond);

void BM_MemcpyFloor(benchmark::State& state) {
  // 384,000 pixels of 4 bytes make 1,536,000 bytes per copy. Both vectors are filled on
  // construction, so their pages are already touched before timing starts.
  std::vector<uint32_t> a(size_t(W) * H, 1), b(size_t(W) * H);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size() * 4);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MemcpyFloor)->Unit(benchmark::kMicrosecond);

// Encodes a synthetic RGB picture in memory. The standard error manager ends the process on a
// fatal libjpeg error, so no failure is returned to the caller.
std::vector<uint8_t> MakeJpeg(int w, int h) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // With a null buffer and zero size the library allocates and grows the output itself; the caller
  // must release it with free.
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = JDIMENSION(w);
  c.image_height = JDIMENSION(h);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 85, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(size_t(w) * 3);
  while (c.next_scanline < c.image_height) {
    for (int x = 0; x < w; ++x) {
      // Casting to a byte wraps the ramps every 256 pixels: x = 300 stores 44.
      row[x * 3] = uint8_t(x);
      row[x * 3 + 1] = uint8_t(c.next_scanline);
      row[x * 3 + 2] = uint8_t(x ^ c.next_scanline);
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  // The size is final only after jpeg_finish_compress has flushed the output, and the copy must be
  // taken before out is freed.
  std::vector<uint8_t> bytes(out, out + size);
  jpeg_destroy_compress(&c);
  std::free(out);
  return bytes;
}

const std::vector<uint8_t>& Photo() {
  // Encoded on the first call and reused afterwards. Both decode cases call this ahead of their
  // loops, which keeps the encoding out of the timings.
  static std::vector<uint8_t> photo = MakeJpeg(4000, 3000);
  return photo;
}

void BM_JpegThumbnail(benchmark::State& state) {
  const auto& photo = Photo();
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  for (auto _ : state) {
    platform::com::DecodePicture(photo.data(), photo.size(), 131, 111, 0, px, w, h);
    benchmark::DoNotOptimize(px.data());
  }
  state.counters["decoded_width"] = w;
}
BENCHMARK(BM_JpegThumbnail)->Unit(benchmark::kMillisecond);

// The outside peer of the thumbnail: libjpeg-turbo's own decode of the same file at 1/8
// (as `djpeg -scale 1/8` does), in this process, into 32-bit rows.
void BM_LibjpegEighthDecode(benchmark::State& state) {
  const auto& photo = Photo();
  std::vector<uint8_t> px;
  JDIMENSION w = 0;
  for (auto _ : state) {
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, photo.data(), static_cast<unsigned long>(photo.size()));
    jpeg_read_header(&d, TRUE);
    // Scale and colour space must be set after jpeg_read_header, which fills in defaults, and
    // before jpeg_start_decompress, which fixes the output size. Here 4000 by 3000 becomes 500 by
    // 375, or 750,000 bytes at 4 per pixel.
    d.scale_num = 1;
    d.scale_denom = 8;
    d.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&d);
    w = d.output_width;
    px.resize(size_t(d.output_width) * d.output_height * 4);
    while (d.output_scanline < d.output_height) {
      // jpeg_read_scanlines advances output_scanline, so the row address is worked out afresh each
      // pass and the loop ends by itself.
      JSAMPROW row = px.data() + size_t(d.output_scanline) * d.output_width * 4;
      jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    benchmark::DoNotOptimize(px.data());
  }
  state.counters["decoded_width"] = w;
}
BENCHMARK(BM_LibjpegEighthDecode)->Unit(benchmark::kMillisecond);

}  // namespace

// Prints each case beside its floor: the paint against the memcpy, the
// thumbnail against libjpeg-turbo's 1/8 decode.
int main(int argc, char** argv) {
  bench::OwnRoot root("bench_gdi");
  benchmark::Initialize(&argc, argv);
  struct Reporter : benchmark::ConsoleReporter {
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run>& runs) override {
      static const std::map<std::string, std::string> kFloors = {{"BM_FullScreenPaint", "BM_MemcpyFloor"},
                                                                 {"BM_FullScreenCopies", "BM_MemcpyFloor"},
                                                                 {"BM_JpegThumbnail", "BM_LibjpegEighthDecode"}};
      for (const Run& r : runs) {
        // With --benchmark_repetitions, the medians are set side by side.
        const std::string name = r.run_name.str();
        ConsoleReporter::ReportRuns({r});
        if (!(r.aggregate_name.empty() || r.aggregate_name == "median")) continue;
        const double unit = benchmark::GetTimeUnitMultiplier(r.time_unit);
        // The multiplier is units per second, so dividing brings microsecond and millisecond cases
        // to seconds: 2.5 ms / 1000 = 0.0025 s, printed as 2500.0 us.
        seconds[name] = r.GetAdjustedRealTime() / unit;
        cpu[name] = r.GetAdjustedCPUTime() / unit;
      }
      // Figure, floor and ratio, in wall time and in CPU time (the steadier on a busy machine).
      for (auto& [name, floor] : kFloors)
        if (seconds.count(name) && seconds.count(floor) && !printed.count(name)) {
          // ReportRuns is called repeatedly as cases finish; this mark keeps a pair from being
          // printed again on later calls. If a filter leaves out the floor, its pair prints no
          // line.
          printed[name] = true;
          std::printf("%s %.1f us, floor %s %.1f us: %.2fx (CPU time %.1f us / %.1f us: %.2fx)\n", name.c_str(),
                      seconds[name] * 1e6, floor.c_str(), seconds[floor] * 1e6, seconds[name] / seconds[floor],
                      cpu[name] * 1e6, cpu[floor] * 1e6, cpu[name] / cpu[floor]);
        }
    }
    std::map<std::string, bool> printed;
    std::map<std::string, double> cpu;
  } reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
