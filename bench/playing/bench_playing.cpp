// The players playing in real time beside GStreamer doing the same work: the
// peak memory a movie adds to the process, beside what playbin adds to an
// empty gst-launch-1.0; the CPU a second of music costs, beside playbin synced
// to the clock in this process and as gst-launch-1.0.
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
#include "playback/music.h"
#include "shell/records.h"
#include "user/windows.h"
#include "../gst_peer.h"
#include "../peer_timing.h"

namespace {

using bench::Clock;
using bench::Median;
using bench::Ms;

// Set by the player's first-frame callback and polled in MovieMemory. It is never cleared, as each
// process plays just one movie.
bool s_firstFrame = false;

// Serves the window's queue for `ms`, asleep between messages as the
// program's UI thread is; a thread timer ends the last sleep.
void Pump(double ms) {
  auto t0 = Clock::now();
  // Held to at least 1 ms, since a fraction such as 0.4 would become 0 and a negative double
  // cannot be converted to UINT.
  UINT_PTR timer = SetTimer(nullptr, 0, UINT(std::max(1.0, ms)), nullptr);
  for (;;) {
    MSG m;
    // The thread timer's message has no window and serves only to wake the loop, so it is dropped;
    // the rest is dispatched, as the player's window gets its events this way.
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
      if (m.hwnd || m.message != WM_TIMER) DispatchMessageW(&m);
    // Tested after the queue is drained and before sleeping, so even a wait of 0 serves the
    // pending messages once.
    if (Ms(t0) >= ms) break;
    WaitMessage();
  }
  // A timer left running would go on waking the thread during later pumps.
  KillTimer(nullptr, timer);
}

bool Make(const std::string& path, const std::string& args) {
  std::string cmd = "ffmpeg -nostdin -loglevel error -y " + args + " '" + path + "'";
  return std::system(cmd.c_str()) == 0;
}

// One movie played to its end by the player, or by playbin in this process,
// as the first play of a fresh process: "idle peak" in kB on stdout.
int MovieMemory(bool ours, const std::string& root) {
  // The parent made this file; the child only reads it and leaves the root for the parent to
  // remove.
  const std::string movie = root + "/device/Movies/m.mp4";
  long idleKb = 0;
  if (!ours) {
    // Read before playbin is built, so what it loads for its first play counts as added memory.
    idleKb = bench::ProcessKb("VmRSS");
    // The peak is reset after the idle reading, so that VmHWM below tells of the play and not of
    // anything before it.
    bench::ResetPeakRss();
    if (bench::GstInProcessToEos("playbin uri=file://" + movie +
                                 " video-sink=\"fakesink sync=true\" audio-sink=\"fakesink sync=true\"") < 0)
      return 1;
  } else {
    platform::SetDeviceRoot(root);
    platform::audio::ForceOutput(platform::audio::Output::Null);
    platform::mfc::RunStartupWork();
    HWND frame = CreateWindowExW(0, u"static", u"frame", WS_POPUP, 0, 0, 800, 480, nullptr, nullptr, nullptr, nullptr);
    g_MoviePlayCtl.Create(frame, 8192);
    g_MoviePlayCtl.SetVolume(10);
    g_MoviePlayCtl.SetFirstFrameCallback([] { s_firstFrame = true; });
    // Lets the messages left by the setup be served before the idle reading, which then holds the
    // player's window but no movie.
    Pump(200);
    idleKb = bench::ProcessKb("VmRSS");
    bench::ResetPeakRss();
    auto t0 = Clock::now();
    if (!g_MoviePlayCtl.Play(CString(u"\\Movies\\m.mp4"))) return 1;
    while (!s_firstFrame && Ms(t0) < 10000) Pump(10);
    if (!s_firstFrame) return 1;
    // Counted from Play and not from the first frame: with the frame at 300 ms this pumps 10,200
    // ms more, so the 10 s movie has half a second to spare.
    Pump(10500 - Ms(t0));
    g_MoviePlayCtl.Stop();
  }
  // Child scans for this line of two numbers. VmHWM is a high-water mark, so stopping the player
  // first does not lower it.
  std::printf("%ld %ld\n", idleKb, bench::ProcessKb("VmHWM"));
  return 0;
}

// Runs this program again in `mode`; its "idle peak" line.
bool Child(const char* self, const char* mode, const std::string& root, long* idleKb, long* peakKb) {
  std::string cmd = std::string("'") + self + "' " + mode + " '" + root + "' 2>/dev/null";
  FILE* f = popen(cmd.c_str(), "r");
  if (!f) return false;
  char line[256];
  bool ok = false;
  // Reads to the end of the output and passes over lines that do not begin with two numbers; if
  // several do, the last one counts.
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "%ld %ld", idleKb, peakKb) == 2) ok = true;
  // Both are needed, a parsed line and a zero exit, since a child may print its figures and still
  // fail.
  return pclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // The modes Child starts come first, because such a run must use the parent's root and make no
  // files of its own.
  if (argc == 3 && (std::string(argv[1]) == "movie-memory" || std::string(argv[1]) == "playbin-memory"))
    return MovieMemory(std::string(argv[1]) == "movie-memory", argv[2]);
  // Text that is not a number reads as 0 and is raised to 1, so the medians below have at least
  // one value.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  char tmpl[] = "/tmp/hu-bench-playing-XXXXXX";
  std::string root = mkdtemp(tmpl);
  std::string device = root + "/device";
  for (const char* d : {"/Movies", "/Music", "/ResidentFlash/System", "/DataStorage"})
    std::filesystem::create_directories(device + d);
  const std::string movie = device + "/Movies/m.mp4", song = device + "/Music/s.mp3";
  // The 10 s lengths are relied on later, by the wait in MovieMemory and by `seconds` in the music
  // part.
  if (!Make(movie, "-f lavfi -i testsrc=size=800x480:rate=25:duration=10 -f lavfi -i sine=frequency=440:duration=10 "
                   "-c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac") ||
      !Make(song, "-f lavfi -i sine=frequency=440:duration=10 -ac 2 -c:a libmp3lame -b:a 128k")) {
    std::fprintf(stderr, "ffmpeg could not make the files\n");
    return 1;
  }
  int rc = 0;

  // Memory: each play the first of a fresh process, from idle to the movie's end.
  std::vector<double> ours, peer, emptyKb, playbinKb;
  for (int i = 0; i < runs; ++i) {
    long idle = 0, peak = 0;
    if (!Child(argv[0], "movie-memory", root, &idle, &peak)) {
      std::fprintf(stderr, "the movie did not play to its end\n");
      return 1;
    }
    // From kB to MB: idle 40,960 and peak 92,160 give 50 MB added.
    ours.push_back(double(peak - idle) / 1024);
    if (!Child(argv[0], "playbin-memory", root, &idle, &peak)) {
      std::fprintf(stderr, "playbin did not play the movie\n");
      return 1;
    }
    peer.push_back(double(peak - idle) / 1024);
    // The empty pipeline shows what gst-launch-1.0 needs by itself, to be taken off playbin's
    // peak.
    bench::ChildUse e = bench::GstLaunch("fakesrc num-buffers=1 ! fakesink");
    bench::ChildUse p = bench::GstLaunch("playbin uri=file://" + movie +
                                         " video-sink=\"fakesink sync=true\" audio-sink=\"fakesink sync=true\"");
    if (!e.ok || !p.ok) {
      std::fprintf(stderr, "gst-launch-1.0 failed\n");
      return 1;
    }
    emptyKb.push_back(double(e.peakKb) / 1024);
    playbinKb.push_back(double(p.peakKb) / 1024);
  }
  // The last figure is a difference of medians, as the two launches are separate processes: 90 MB
  // with playbin and 30 MB empty give 60.
  double added = Median(ours), peerAdded = Median(peer), launchAdded = Median(playbinKb) - Median(emptyKb);
  std::printf("%-52s %9s %9s %7s\n", "figure", "ours", "peer", "ratio");
  std::printf("%-52s %9.1f %9.1f %7.2f\n", "movie 800x480 H.264: MB added, peer playbin in process", added, peerAdded,
              added / peerAdded);
  std::printf("%-52s %9.1f %9.1f %7.2f\n", "movie 800x480 H.264: MB added, peer gst-launch-1.0", added, launchAdded,
              added / launchAdded);
  std::printf("  (gst-launch-1.0 playbin %.1f MB, empty gst-launch-1.0 %.1f MB)\n", Median(playbinKb), Median(emptyKb));

  // The player is set up in this process only now; the memory part ran in children that did their
  // own setup.
  platform::SetDeviceRoot(root);
  platform::audio::ForceOutput(platform::audio::Output::Null);
  platform::mfc::RunStartupWork();
  HWND frame = CreateWindowExW(0, u"static", u"frame", WS_POPUP, 0, 0, 800, 480, nullptr, nullptr, nullptr, nullptr);
  g_MusicPlayCtl.Create(frame, 16384);
  g_MusicController.m_nState = 4;

  // CPU: a second of music, start included, as the peers count theirs.
  std::vector<double> music, inProcess, launched;
  const double seconds = 10;
  for (int i = 0; i < runs; ++i) {
    // Both the wait for the first sample and the played length below read this buffer, so the last
    // run's samples must be gone.
    platform::audio::ClearNullDevice();
    g_MusicTime.SetPosition(0);
    double cpu0 = bench::ProcessCpuMs();
    auto t0 = Clock::now();
    if (g_MusicController.PlayFile(CString(u"\\Music\\s.mp3")) != 1) {
      std::fprintf(stderr, "the song did not start\n");
      return 1;
    }
    while (platform::audio::NullDevicePlayed().empty() && Ms(t0) < 10000) Pump(5);
    // The 10 s start at the first sample, so a slow start does not shorten the music that is
    // played.
    Pump(seconds * 1000);
    // Taken before Stop, so ending the playback is not charged to the music.
    double cpu = bench::ProcessCpuMs() - cpu0;
    WAVEFORMATEX f = platform::audio::NullDeviceFormat();
    // Bytes over the byte rate give seconds: at 44.1 kHz, stereo, 16 bits, 1,764,000 / 176,400 =
    // 10. A rate of 0 counts as nothing played.
    double played = f.nAvgBytesPerSec ? double(platform::audio::NullDevicePlayed().size()) / f.nAvgBytesPerSec : 0;
    g_MusicPlayCtl.Stop();
    // Half a second is allowed for. A shorter play makes the exit code 1, but its figure is still
    // recorded and the runs go on.
    if (played < seconds - 0.5) {
      std::fprintf(stderr, "the song played %.1f s of %.0f\n", played, seconds);
      rc = 1;
    }
    // CPU milliseconds per second of music: 750 ms over the 10 s give 75.
    music.push_back(cpu / seconds);

    cpu0 = bench::ProcessCpuMs();
    if (bench::GstInProcessToEos("playbin uri=file://" + song + " audio-sink=\"fakesink sync=true\"") < 0) {
      std::fprintf(stderr, "the in-process playbin failed\n");
      return 1;
    }
    inProcess.push_back((bench::ProcessCpuMs() - cpu0) / seconds);
    bench::ChildUse p = bench::GstLaunch("playbin uri=file://" + song + " audio-sink=\"fakesink sync=true\"");
    if (!p.ok) {
      std::fprintf(stderr, "gst-launch-1.0 playbin failed\n");
      return 1;
    }
    launched.push_back(p.cpuMs / seconds);
  }
  double a = Median(music), b = Median(inProcess), c = Median(launched);
  std::printf("%-52s %9.1f %9.1f %7.2f\n", "music MP3: CPU ms per second, peer playbin in process", a, b, a / b);
  std::printf("%-52s %9.1f %9.1f %7.2f\n", "music MP3: CPU ms per second, peer gst-launch-1.0", a, c, a / c);
  std::printf("(medians of %d; peers synced to the clock into fake sinks)\n", runs);
  DestroyWindow(frame);
  std::filesystem::remove_all(root);
  return rc;
}
