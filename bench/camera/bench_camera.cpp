// AviPlayCtl::Start to the first camera frame on the video plane (the wait a
// driver sees after shifting into reverse), beside GStreamer taking the same
// source to its first frame in this process and beside gst-launch-1.0 taking
// it to a fake sink, in one run; prints the medians and their ratios.
#define PLATFORM_PRINTF_TO_STDOUT
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "gdi/screen.h"
#include "kernel/devroot.h"
#include "mfc/app.h"
#include "playback/camera.h"
#include "../gst_peer.h"
#include "../peer_timing.h"

namespace {

using bench::Clock;
using bench::Median;
using bench::Ms;

bool CameraShown() {
  auto plane = platform::gdi::VideoPlane();
  return plane && (plane->pixels[size_t(240) * 800 + 50] & 0xFFFFFF) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  char tmpl[] = "/tmp/hu-bench-camera-XXXXXX";
  std::string root = mkdtemp(tmpl);
  std::filesystem::create_directories(root + "/device");
  platform::SetDeviceRoot(root);
  platform::mfc::RunStartupWork();
  const uint32_t black = 0;
  const std::string peer =
      "videotestsrc pattern=smpte ! video/x-raw,width=800,height=480,framerate=30/1 ! videoconvert ! "
      "video/x-raw,format=BGRx ! appsink name=out sync=false";
  bench::GstInProcess(peer, false);  // its plugins loaded, as the preview's are after its first start
  std::vector<double> start, inProcess;
  bench::LessStart gst;
  for (int i = 0; i < runs; ++i) {
    platform::gdi::SetVideoPlanePicture(&black, 1, 1);
    auto t0 = Clock::now();
    if (g_AviPlayCtl.Start() != 1) {
      std::fprintf(stderr, "the preview did not start\n");
      return 1;
    }
    while (!CameraShown() && Clock::now() - t0 < std::chrono::seconds(10)) std::this_thread::yield();
    start.push_back(Ms(t0));
    g_AviPlayCtl.Stop();
    double in = bench::GstInProcess(peer, false);
    if (in < 0) {
      std::fprintf(stderr, "the in-process peer failed\n");
      return 1;
    }
    inProcess.push_back(in);

    t0 = Clock::now();
    int rc = std::system(
        "gst-launch-1.0 -q videotestsrc pattern=smpte num-buffers=1 ! "
        "video/x-raw,width=800,height=480,framerate=30/1 ! videoconvert ! video/x-raw,format=BGRx ! "
        "fakesink >/dev/null 2>&1");
    gst.Add(Ms(t0));
    if (rc != 0) {
      std::fprintf(stderr, "gst-launch-1.0 failed\n");
      return 1;
    }
  }
  std::filesystem::remove_all(root);
  double a = Median(start), b = gst.Work(), c = Median(inProcess);
  std::printf("camera start to first frame: %.1f ms (median of %d)\n", a, runs);
  std::printf("GStreamer in this process to its first frame: %.1f ms, ratio %.2f\n", c, a / c);
  std::printf("gst-launch-1.0 to a fake sink: %.1f ms, less its own start (%.1f ms): %.1f ms\n", gst.Whole(),
              gst.Start(), b);
  if (b > 0) std::printf("ratio to gst-launch-1.0 less its start: %.2f\n", a / b);
  else std::printf("ratio to gst-launch-1.0 less its start: n/a (its start outweighed its work in this run)\n");
  return 0;
}
