// The media graph beside GStreamer doing the same work in this process (and
// beside gst-launch-1.0): a file's first frame, and a whole 60-second 800x480
// H.264 file decoded into the video plane unsynchronised, in time and CPU.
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
#include "../gst_peer.h"
#include "../peer_timing.h"

namespace {

using bench::Clock;
using bench::Median;
using bench::Ms;

// A file left by an earlier run is reused as it is. A new one is written under a temporary name
// and moved into place only if ffmpeg succeeds, so an interrupted encode is never taken for a
// finished file.
bool Make(const std::string& path, int seconds) {
  if (std::filesystem::exists(path)) return true;
  // At 25 frames a second, 60 seconds make 1500 frames, with a key frame at least every 50 frames,
  // or two seconds.
  std::string cmd = "ffmpeg -v error -y -f lavfi -i testsrc=size=800x480:rate=25 -t " + std::to_string(seconds) +
                    " -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 50 '" + path + ".part.mp4' && mv '" + path +
                    ".part.mp4' '" + path + "'";
  return std::system(cmd.c_str()) == 0;
}

// Builds and runs the graph of `file`; waits for `until` (0x8100 or EC_COMPLETE).
// The ms from the graph's making to the event, as the peer's run from its parse
// to its sample (the graph's stop and release after it left out); negative when it never came.
double Play(const char16_t* file, LONG until) {
  const auto t0 = Clock::now();
  // Stays negative unless the awaited event arrives, which is how the callers tell failure from a
  // time.
  double ms = -1;
  IGraphBuilder* g = nullptr;
  if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                              reinterpret_cast<void**>(&g))))
    return ms;
  IMediaControl* c = nullptr;
  IMediaEventEx* e = nullptr;
  g->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&c));
  g->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&e));
  // Run is tried only if RenderFile succeeded. If either fails, the loop is skipped and the
  // interfaces are still released below.
  bool ok = SUCCEEDED(g->RenderFile(file, nullptr)) && SUCCEEDED(c->Run());
  bool seen = false;
  while (ok && !seen && Clock::now() - t0 < std::chrono::seconds(120)) {
    LONG code;
    LONG_PTR a, b;
    // A timeout of 0 makes this a poll, so the loop can also watch its 120-second limit; it yields
    // when no event is waiting.
    if (e->GetEvent(&code, &a, &b, 0) == S_OK) {
      // The parameters of every event taken are freed, including those of events that are not the
      // awaited one.
      e->FreeEventParams(code, a, b);
      seen = code == until;
      // The time is taken here, so stopping and releasing the graph do not count.
      if (seen) ms = Ms(t0);
    } else {
      std::this_thread::yield();
    }
  }
  c->Stop();
  e->Release();
  c->Release();
  g->Release();
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  // Text that is not a number reads as 0 and is raised to one run.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  // A fixed folder that is not removed at the end, so later runs skip the encoding.
  std::string cache = "/tmp/hu-bench-dshow";
  std::filesystem::create_directories(cache + "/device");
  // The peers open these files by host path, while Play names them from the device root, as
  // \ten.mp4 and \sixty.mp4.
  if (!Make(cache + "/device/ten.mp4", 10) || !Make(cache + "/device/sixty.mp4", 60)) {
    std::fprintf(stderr, "ffmpeg could not make the files\n");
    return 1;
  }
  platform::SetDeviceRoot(cache);
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);

  // The same decode and sink format as the renderer's pipeline, in this process.
  const std::string peer = " ! decodebin ! videoconvert ! video/x-raw,format=BGRx ! appsink name=out sync=false";
  bench::GstInProcess("filesrc location=\"" + cache + "/device/ten.mp4\"" + peer, false);  // plugins loaded, as ours are
  std::vector<double> first, inFirst;
  bench::LessStart gstFirst, gstWhole;
  for (int i = 0; i < runs; ++i) {
    // Each round runs all three contenders in turn, so a slow spell of the machine falls on all of
    // them and not on one alone.
    double in = bench::GstInProcess("filesrc location=\"" + cache + "/device/ten.mp4\"" + peer, false);
    if (in < 0) {
      std::fprintf(stderr, "the in-process peer failed\n");
      return 1;
    }
    inFirst.push_back(in);
    double ours = Play(u"\\ten.mp4", 0x8100);
    if (ours < 0) {
      std::fprintf(stderr, "no first frame\n");
      return 1;
    }
    first.push_back(ours);
    auto t0 = Clock::now();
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
  // Tells the clock thread to stop; it must be set before the join, or the join would never
  // return.
  std::atomic<bool> done{false};
  std::atomic<double> clockCpu{0};  // the driving thread's CPU is the benchmark's, not the graph's
  std::thread clock([&] {
    while (!done) {
      // Published before each step, so the main thread can read this thread's CPU time while it
      // runs.
      clockCpu = bench::ThreadCpuMs();
      // UINT64_MAX means that nothing is waiting on the clock, so there is nothing to jump to.
      if (platform::clock::NextDeadline() != UINT64_MAX)
        platform::clock::Advance(platform::clock::NextDeadline() - platform::clock::NowMs() + 1);
      else
        std::this_thread::yield();
    }
  });
  std::vector<double> whole, inWhole, wholeCpu, inCpu;
  // A third of the short runs, but at least one: 9 gives 3, and 2 gives 1.
  const int wholeRuns = std::max(1, runs / 3);
  for (int i = 0; i < wholeRuns; ++i) {
    double cpu0 = bench::ProcessCpuMs();
    double in = bench::GstInProcess("filesrc location=\"" + cache + "/device/sixty.mp4\"" + peer, true);
    inCpu.push_back(bench::ProcessCpuMs() - cpu0);
    if (in < 0) {
      std::fprintf(stderr, "the in-process peer did not reach the end\n");
      // Destroying a thread that is still joinable ends the program, so it is stopped and joined
      // before returning.
      done = true;
      clock.join();
      return 1;
    }
    inWhole.push_back(in);
    cpu0 = bench::ProcessCpuMs();
    double clock0 = clockCpu;
    auto t0 = Clock::now();
    // The returned time serves only as a success check here. The figure kept is measured around
    // the whole call, so unlike the first-frame figure it includes stopping and releasing the
    // graph.
    if (Play(u"\\sixty.mp4", EC_COMPLETE) < 0) {
      std::fprintf(stderr, "the 60-second file did not end\n");
      done = true;
      clock.join();
      return 1;
    }
    whole.push_back(Ms(t0));
    // If the process used 900 ms and the clock thread 150 ms of it, the graph is charged with 750
    // ms.
    wholeCpu.push_back(bench::ProcessCpuMs() - cpu0 - (clockCpu - clock0));
    t0 = Clock::now();
    // Without num-buffers the fake sink runs to the end of the file, and sync=false keeps it from
    // waiting for the frames' times.
    std::string cmd = "gst-launch-1.0 -q filesrc location='" + cache +
                      "/device/sixty.mp4' ! decodebin ! videoconvert ! video/x-raw,format=BGRx ! "
                      "fakesink sync=false >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return 1;
    gstWhole.Add(Ms(t0));
  }
  done = true;
  clock.join();
  // a to d are times of the graph and of gst-launch-1.0, first frame then whole file; e and f are
  // the in-process peer's times for the same two, and g and h the CPU times of graph and peer.
  double a = Median(first), b = gstFirst.Work(), c = Median(whole), d = gstWhole.Work();
  double e = Median(inFirst), f = Median(inWhole), g = Median(wholeCpu), h = Median(inCpu);
  // The peer's work is its time less its start, which can come out at zero or below, and then the
  // ratio is given as 0. Otherwise 300 ms against 200 ms gives 1.50, and a value above 1 means
  // that the graph took longer.
  auto ratio = [](double x, double y) { return y > 0 ? x / y : 0.0; };
  std::printf("%-44s %10s %10s %7s\n", "figure", "ms", "peer ms", "ratio");
  std::printf("%-44s %10.1f %10.1f %7.2f\n", "first frame, peer GStreamer in this process", a, e, ratio(a, e));
  std::printf("%-44s %10.1f %10.1f %7.2f\n", "first frame, peer gst-launch-1.0", a, b, ratio(a, b));
  std::printf("%-44s %10.0f %10.0f %7.2f\n", "60 s decoded, peer GStreamer in this process", c, f, ratio(c, f));
  std::printf("%-44s %10.0f %10.0f %7.2f\n", "60 s decoded, peer gst-launch-1.0", c, d, ratio(c, d));
  std::printf("%-44s %10.0f %10.0f %7.2f\n", "60 s decoded, CPU ms, peer in this process", g, h, ratio(g, h));
  std::printf("(first frames: medians of %d, the graph's making, RenderFile and Run to the renderer's first frame;\n"
              " 60 s: medians of %d, to the graph's release;\n"
              " gst-launch-1.0 figures: the median of each run less its own start timed right after it, %.1f ms;\n"
              " a ratio of 0 means the peer's start outweighed its work in this run)\n",
              runs, wholeRuns, gstFirst.Start());
  return 0;
}
