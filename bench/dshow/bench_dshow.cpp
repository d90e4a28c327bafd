// The media graph beside gst-launch-1.0: a file's first frame, and a whole
// 60-second 800x480 H.264 file decoded into the video plane unsynchronised.
#define PLATFORM_PRINTF_TO_STDOUT
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "dshow/dshow.h"
#include "kernel/clock.h"
#include "kernel/devroot.h"
#include "../peer_timing.h"

namespace {

using bench::Clock;
using bench::Median;
using bench::Ms;

bool Make(const std::string& path, int seconds) {
  if (std::filesystem::exists(path)) return true;
  std::string cmd = "ffmpeg -v error -y -f lavfi -i testsrc=size=800x480:rate=25 -t " + std::to_string(seconds) +
                    " -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 50 '" + path + ".part.mp4' && mv '" + path +
                    ".part.mp4' '" + path + "'";
  return std::system(cmd.c_str()) == 0;
}

// Builds and runs the graph of `file`; waits for `until` (0x8100 or EC_COMPLETE).
bool Play(const char16_t* file, LONG until) {
  IGraphBuilder* g = nullptr;
  if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                              reinterpret_cast<void**>(&g))))
    return false;
  IMediaControl* c = nullptr;
  IMediaEventEx* e = nullptr;
  g->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&c));
  g->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&e));
  bool ok = SUCCEEDED(g->RenderFile(file, nullptr)) && SUCCEEDED(c->Run());
  bool seen = false;
  auto t0 = Clock::now();
  while (ok && !seen && Clock::now() - t0 < std::chrono::seconds(120)) {
    LONG code;
    LONG_PTR a, b;
    if (e->GetEvent(&code, &a, &b, 0) == S_OK) {
      e->FreeEventParams(code, a, b);
      seen = code == until;
    } else {
      std::this_thread::yield();
    }
  }
  c->Stop();
  e->Release();
  c->Release();
  g->Release();
  return seen;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  std::string cache = "/tmp/hu-bench-dshow";
  std::filesystem::create_directories(cache + "/device");
  if (!Make(cache + "/device/ten.mp4", 10) || !Make(cache + "/device/sixty.mp4", 60)) {
    std::fprintf(stderr, "ffmpeg could not make the files\n");
    return 1;
  }
  platform::SetDeviceRoot(cache);
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);

  std::vector<double> first;
  bench::LessStart gstFirst, gstWhole;
  for (int i = 0; i < runs; ++i) {
    auto t0 = Clock::now();
    if (!Play(u"\\ten.mp4", 0x8100)) {
      std::fprintf(stderr, "no first frame\n");
      return 1;
    }
    first.push_back(Ms(t0));
    t0 = Clock::now();
    std::string cmd = "gst-launch-1.0 -q filesrc location='" + cache +
                      "/device/ten.mp4' ! decodebin ! videoconvert ! video/x-raw,format=BGRx ! "
                      "fakesink num-buffers=1 sync=false >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) {
      std::fprintf(stderr, "gst-launch-1.0 failed\n");
      return 1;
    }
    gstFirst.Add(Ms(t0));
  }

  // The whole file, as fast as it decodes: virtual time jumps to each deadline.
  platform::clock::UseVirtualTime();
  std::atomic<bool> done{false};
  std::thread clock([&] {
    while (!done) {
      if (platform::clock::NextDeadline() != UINT64_MAX)
        platform::clock::Advance(platform::clock::NextDeadline() - platform::clock::NowMs() + 1);
      else
        std::this_thread::yield();
    }
  });
  std::vector<double> whole;
  const int wholeRuns = std::max(1, runs / 3);
  for (int i = 0; i < wholeRuns; ++i) {
    auto t0 = Clock::now();
    if (!Play(u"\\sixty.mp4", EC_COMPLETE)) {
      std::fprintf(stderr, "the 60-second file did not end\n");
      done = true;
      clock.join();
      return 1;
    }
    whole.push_back(Ms(t0));
    t0 = Clock::now();
    std::string cmd = "gst-launch-1.0 -q filesrc location='" + cache +
                      "/device/sixty.mp4' ! decodebin ! videoconvert ! video/x-raw,format=BGRx ! "
                      "fakesink sync=false >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return 1;
    gstWhole.Add(Ms(t0));
  }
  done = true;
  clock.join();
  double a = Median(first), b = gstFirst.Work(), c = Median(whole), d = gstWhole.Work();
  std::printf("gst-launch-1.0's own start (its figures below are less it): %.1f ms\n", gstFirst.Start());
  std::printf("RenderFile and Run to the first frame: %.1f ms (median of %d)\n", a, runs);
  std::printf("gst-launch-1.0 to its first frame:     %.1f ms\n", b);
  std::printf("ratio to gst-launch-1.0: %.2f\n", b > 0 ? a / b : 0.0);
  std::printf("60 s of 800x480 H.264 into the plane:  %.0f ms (median of %d)\n", c, wholeRuns);
  std::printf("gst-launch-1.0 into fakesink:          %.0f ms\n", d);
  std::printf("ratio to gst-launch-1.0: %.2f\n", d > 0 ? c / d : 0.0);
  return 0;
}
