// A movie start, MoviePlayCtl::Play to the first-frame event and to the first
// audio sample at the null device, beside GStreamer taking the same file to
// its first frame and first sample in this process and beside gst-launch-1.0
// playing it into fake sinks, per format in one run; prints the medians and
// their ratios.
#define PLATFORM_PRINTF_TO_STDOUT
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "audio/waveout.h"
#include "kernel/devroot.h"
#include "mfc/app.h"
#include "playback/movie.h"
#include "user/windows.h"
#include "../gst_peer.h"
#include "../peer_timing.h"

namespace {

using bench::Clock;
using bench::Median;
using bench::Ms;

bool s_firstFrame = false;

// One gst-launch-1.0 run, in milliseconds; negative when it failed. A branch
// left unlinked now and then stalls gst-launch-1.0's demuxer: such a run is
// cut off after 30 s and made once more.
double Gst(const std::string& pipeline) {
  std::string cmd = "timeout 30 gst-launch-1.0 -q " + pipeline + " >/dev/null 2>&1";
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto t0 = Clock::now();
    if (std::system(cmd.c_str()) == 0) return Ms(t0);
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each line as it is measured
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  char tmpl[] = "/tmp/hu-bench-movie-XXXXXX";
  std::string root = mkdtemp(tmpl);
  std::string device = root + "/device";
  std::filesystem::create_directories(device + "/Movies");
  std::filesystem::create_directories(device + "/ResidentFlash/System");
  std::filesystem::create_directories(device + "/DataStorage");
  const struct {
    const char* name;
    const char* codecs;
  } formats[] = {{"m.mp4", "-c:v libx264 -pix_fmt yuv420p -c:a aac"},
                 {"m.avi", "-c:v mpeg4 -vtag XVID -c:a libmp3lame"},
                 {"m.mkv", "-c:v libx264 -pix_fmt yuv420p -c:a aac"},
                 {"m.wmv", "-c:v wmv2 -c:a wmav2"}};
  for (auto f : formats) {
    std::string cmd = std::string("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=640x360:rate=25:duration=10 "
                                  "-f lavfi -i sine=frequency=440:duration=10 -shortest ") +
                      f.codecs + " '" + device + "/Movies/" + f.name + "'";
    if (std::system(cmd.c_str()) != 0) {
      std::fprintf(stderr, "ffmpeg could not make %s\n", f.name);
      return 1;
    }
  }
  platform::SetDeviceRoot(root);
  platform::audio::ForceOutput(platform::audio::Output::Null);
  platform::mfc::RunStartupWork();
  HWND frame = CreateWindowExW(0, u"static", u"frame", WS_POPUP, 0, 0, 800, 480, nullptr, nullptr, nullptr, nullptr);
  g_MoviePlayCtl.Create(frame, 8192);
  g_MoviePlayCtl.SetVolume(10);
  g_MoviePlayCtl.SetFirstFrameCallback([] { s_firstFrame = true; });
  int rc = 0;
  double launch = 0;  // gst-launch-1.0's own start, as last timed
  std::printf("%-4s %-44s %10s %10s %7s\n", "", "figure (from MoviePlayCtl::Play)", "ms", "peer ms", "ratio");
  for (auto f : formats) {
    std::vector<double> frameMs, audioMs, inVideo, inAudio;
    bench::LessStart gstVideo, gstAudio;
    std::u16string path = u"\\Movies\\" + platform::FromUtf8(f.name);
    const std::string host = device + "/Movies/" + f.name;
    const std::string video = "filesrc location=\"" + host +
                              "\" ! decodebin ! videoconvert ! video/x-raw,format=BGRx ! appsink name=out sync=false";
    const std::string sound = "filesrc location=\"" + host +
                              "\" ! decodebin ! audioconvert ! audio/x-raw,format=S16LE ! appsink name=out sync=false";
    bench::GstInProcess(video, false);  // their plugins loaded, as the player's are after its first run
    bench::GstInProcess(sound, false);
    bool ok = true;
    for (int i = 0; i < runs && ok; ++i) {
      platform::audio::ClearNullDevice();
      s_firstFrame = false;
      double frameAt = -1, audioAt = -1;
      auto t0 = Clock::now();
      if (!g_MoviePlayCtl.Play(CString(path.c_str()))) {
        std::fprintf(stderr, "%s did not play\n", f.name);
        ok = false;
        break;
      }
      // The graph's events reach the player window through its queue.
      while ((frameAt < 0 || audioAt < 0) && Clock::now() - t0 < std::chrono::seconds(10)) {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
        if (frameAt < 0 && s_firstFrame) frameAt = Ms(t0);
        if (audioAt < 0 && !platform::audio::NullDevicePlayed().empty()) audioAt = Ms(t0);
        std::this_thread::yield();
      }
      g_MoviePlayCtl.Stop();
      if (frameAt < 0 || audioAt < 0) {
        std::fprintf(stderr, "%s: no %s within 10 s\n", f.name, frameAt < 0 ? "first frame" : "audio");
        ok = false;
        break;
      }
      frameMs.push_back(frameAt);
      audioMs.push_back(audioAt);
      double iv = bench::GstInProcess(video, false), ia = bench::GstInProcess(sound, false);
      if (iv < 0 || ia < 0) {
        std::fprintf(stderr, "the in-process peer failed on %s\n", f.name);
        ok = false;
        break;
      }
      inVideo.push_back(iv);
      inAudio.push_back(ia);
      double v = Gst("filesrc location='" + host +
                     "' ! decodebin ! videoconvert ! video/x-raw,format=BGRx ! fakesink num-buffers=1 sync=false");
      double a = Gst("filesrc location='" + host + "' ! decodebin ! audioconvert ! fakesink num-buffers=1 sync=false");
      if (v < 0 || a < 0) {
        std::fprintf(stderr, "gst-launch-1.0 failed on %s\n", f.name);
        ok = false;
        break;
      }
      gstVideo.Add(v);
      gstAudio.Add(a);
    }
    if (!ok) {
      rc = 1;
      continue;
    }
    const char* ext = f.name + 2;
    double fr = Median(frameMs), au = Median(audioMs), gv = gstVideo.Work(), ga = gstAudio.Work();
    double iv = Median(inVideo), ia = Median(inAudio);
    launch = gstVideo.Start();
    // A peer whose start outweighed its work in this run has no ratio (0.00).
    auto ratio = [](double x, double y) { return y > 0 ? x / y : 0.0; };
    std::printf("%-4s %-44s %10.1f %10.1f %7.2f\n", ext, "first frame, peer in this process", fr, iv, ratio(fr, iv));
    std::printf("%-4s %-44s %10.1f %10.1f %7.2f\n", ext, "first frame, peer gst-launch-1.0", fr, gv, ratio(fr, gv));
    std::printf("%-4s %-44s %10.1f %10.1f %7.2f\n", ext, "first audio sample, peer in this process", au, ia,
                ratio(au, ia));
    std::printf("%-4s %-44s %10.1f %10.1f %7.2f\n", ext, "first audio sample, peer gst-launch-1.0", au, ga,
                ratio(au, ga));
  }
  std::printf("(medians of %d; peers: GStreamer decoding the same file to its first sample in this process, and\n"
              " gst-launch-1.0 decoding it into a fake sink, process start to exit, less its own start with a pipeline\n"
              " of one empty buffer timed right after each run, last %.1f ms)\n",
              runs, launch);
  g_MoviePlayCtl.DestroyWindow();
  DestroyWindow(frame);
  std::filesystem::remove_all(root);
  return rc;
}
