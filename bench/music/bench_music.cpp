// A track start, MusicController::PlayFile to the first sample at the null
// device, beside GStreamer decoding the same file to its first sample in this
// process and beside gst-launch-1.0 decoding it to a fake sink, per format in
// one run; prints the medians and their ratios.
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
#include "playback/music.h"
#include "shell/records.h"
#include "user/windows.h"
#include "../gst_peer.h"
#include "../peer_timing.h"

namespace {

using bench::Clock;
using bench::Median;
using bench::Ms;

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  char tmpl[] = "/tmp/hu-bench-music-XXXXXX";
  std::string root = mkdtemp(tmpl);
  std::string device = root + "/device";
  std::filesystem::create_directories(device + "/Music");
  std::filesystem::create_directories(device + "/DataStorage");
  const struct {
    const char* name;
    const char* codec;
  } formats[] = {{"t.mp3", "-c:a libmp3lame -b:a 128k"},
                 {"t.wma", "-c:a wmav2 -b:a 128k"},
                 {"t.ogg", "-c:a libvorbis -q:a 4"},
                 {"t.wav", "-c:a pcm_s16le"},
                 {"t.m4a", "-c:a aac -b:a 128k"}};
  for (auto f : formats) {
    std::string cmd = std::string("ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=frequency=440:duration=5 -ac 2 ") +
                      f.codec + " '" + device + "/Music/" + f.name + "'";
    if (std::system(cmd.c_str()) != 0) {
      std::fprintf(stderr, "ffmpeg could not make %s\n", f.name);
      return 1;
    }
  }
  platform::SetDeviceRoot(root);
  platform::audio::ForceOutput(platform::audio::Output::Null);
  platform::mfc::RunStartupWork();
  HWND frame = CreateWindowExW(0, u"static", u"frame", WS_POPUP, 0, 0, 800, 480, nullptr, nullptr, nullptr, nullptr);
  g_MusicPlayCtl.Create(frame, 16384);
  g_MusicController.m_nState = 4;
  // The peer to its first decoded sample too, less what any gst-launch-1.0 run pays first.
  for (auto f : formats) {
    std::vector<double> start, inProcess;
    bench::LessStart gst;
    const std::string peer = "filesrc location=\"" + device + "/Music/" + f.name +
                             "\" ! decodebin ! audioconvert ! audio/x-raw,format=S16LE ! appsink name=out sync=false";
    bench::GstInProcess(peer, false);  // its plugins loaded, as the player's are after its first run
    std::u16string path = u"\\Music\\" + platform::FromUtf8(f.name);
    for (int i = 0; i < runs; ++i) {
      platform::audio::ClearNullDevice();
      g_MusicTime.SetPosition(0);
      auto t0 = Clock::now();
      if (g_MusicController.PlayFile(CString(path.c_str())) != 1) {
        std::fprintf(stderr, "%s did not start\n", f.name);
        return 1;
      }
      // The graph's outcome reaches the player window through its queue.
      while (platform::audio::NullDevicePlayed().empty() && Clock::now() - t0 < std::chrono::seconds(10)) {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
        std::this_thread::yield();
      }
      start.push_back(Ms(t0));
      g_MusicPlayCtl.Stop();
      double in = bench::GstInProcess(peer, false);
      if (in < 0) {
        std::fprintf(stderr, "the in-process peer failed on %s\n", f.name);
        return 1;
      }
      inProcess.push_back(in);

      std::string cmd = "gst-launch-1.0 -q filesrc location='" + device + "/Music/" + f.name +
                        "' ! decodebin ! audioconvert ! fakesink num-buffers=1 sync=false >/dev/null 2>&1";
      t0 = Clock::now();
      int rc = std::system(cmd.c_str());
      gst.Add(Ms(t0));
      if (rc != 0) {
        std::fprintf(stderr, "gst-launch-1.0 failed on %s\n", f.name);
        return 1;
      }
    }
    double a = Median(start), b = gst.Work(), c = Median(inProcess);
    std::printf("%s: PlayFile to first sample %.1f ms; GStreamer in this process %.1f ms, ratio %.2f; "
                "gst-launch-1.0 to its first sample %.1f ms less its own start %.1f ms, ratio %s (medians of %d)\n",
                f.name + 2, a, c, c > 0 ? a / c : 0.0, b, gst.Start(),
                b > 0 ? std::to_string(a / b).c_str() : "n/a (its start outweighed its work in this run)", runs);
  }
  DestroyWindow(frame);
  std::filesystem::remove_all(root);
  return 0;
}
