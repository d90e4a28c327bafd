// Omnideck's boot: from its start to the main menu drawn (the first composed
// screen within 3% of the menu's pixels), beside the platform's floor, a
// program whose one full-screen window paints a single colour (bench_one_window),
// on a device root of its own. Omnideck runs twice a turn, as it is and with
// OMNIDECK_BOOT_NO_PAUSES (the pauses its own rules ask for take no time); each
// run's OMNIDECK_BOOT_TRACE lines give the table of where the time goes.
//   bench_boot [RUNS]   (default 5; a build without sanitizers)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "display/display.h"
#include "gdi/screen.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr double kWithin = 0.03;      // the share of the screen's pixels that may differ
constexpr int kChannelSlack = 24;     // a pixel differs when a channel is further off than this
constexpr double kTimeoutSec = 30.0;

double Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void SleepSec(double s) {
  timespec ts{time_t(s), long((s - double(time_t(s))) * 1e9)};
  nanosleep(&ts, nullptr);
}

[[noreturn]] void Die(const std::string& why) {
  std::fprintf(stderr, "bench_boot: %s\n", why.c_str());
  std::exit(1);
}

using Picture = std::vector<uint32_t>;

Picture Screen() {
  platform::gdi::SurfacePtr s = platform::display::ComposeSharedScreen();
  std::lock_guard<std::mutex> g(s->mutex);
  return s->pixels;
}

double DifferingShare(const Picture& a, const Picture& b) {
  if (a.size() != b.size() || a.empty()) return 1.0;
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    uint32_t x = a[i], y = b[i];
    for (int shift = 0; shift < 24; shift += 8) {
      int d = int((x >> shift) & 0xFF) - int((y >> shift) & 0xFF);
      if (d > kChannelSlack || d < -kChannelSlack) {
        ++n;
        break;
      }
    }
  }
  return double(n) / double(a.size());
}

struct Mark {
  double at;  // seconds from the start
  std::string program;
  std::string phase;
};

struct Run {
  double drawn = -1;  // seconds from the start to the picture, -1 when it never came
  std::vector<double> composing;  // seconds each composition of the screen took
  std::vector<Mark> marks;
};

std::string g_build, g_root;

void RunTool(const std::vector<std::string>& args) {
  std::string line;
  for (const std::string& a : args) line += "'" + a + "' ";
  line += ">/dev/null 2>&1";
  if (std::system(line.c_str()) != 0) Die("failed: " + line);
}

// Ends every process the run started (the bench is their subreaper) and waits for them.
void EndAll(pid_t leader) {
  kill(-leader, SIGKILL);
  for (;;) {
    pid_t p = waitpid(-1, nullptr, 0);
    if (p < 0 && errno == ECHILD) break;
    if (p < 0 && errno != EINTR) break;
    // A program the leader started may sit in a group of its own: end what is left.
    if (p == leader) kill(-leader, SIGKILL);
  }
}

// Starts `program` on the root and waits until the composed screen comes
// within kWithin of `want`; with no `want`, until the screen has held still
// for `settle` seconds (then `want` is set to it).
Run Boot(const std::string& program, bool noPauses, Picture* want, double settle = 0) {
  std::string log = g_root + "/../boot-trace.txt";
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string v(*e);
    if (v.rfind("OMNIDECK_BOOT_", 0) == 0 || v.rfind("OMNIDECK_AUDIO", 0) == 0) continue;
    env.push_back(v);
  }
  env.push_back("OMNIDECK_ROOT=" + g_root);
  env.push_back("OMNIDECK_AUDIO=null");
  env.push_back("OMNIDECK_NULL_AUDIO_FILE=" + g_root + "/../null-audio.pcm");
  env.push_back("OMNIDECK_BOOT_TRACE=1");
  if (noPauses) env.push_back("OMNIDECK_BOOT_NO_PAUSES=1");
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string path = program, rootArg = g_root;
  char rootFlag[] = "--root";
  char* argv[] = {path.data(), rootFlag, rootArg.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  Run run;
  pid_t pid = 0;
  const double t0 = Now();
  if (posix_spawn(&pid, path.c_str(), &actions, &attr, argv, envp.data()) != 0) Die("cannot start " + path);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  Picture last;
  double stillSince = t0;
  while (Now() - t0 < kTimeoutSec) {
    const double asked = Now();
    Picture now = Screen();
    run.composing.push_back(Now() - asked);
    if (want && !want->empty()) {
      if (DifferingShare(now, *want) <= kWithin) {
        run.drawn = Now() - t0;
        break;
      }
    } else {
      if (last.empty() || DifferingShare(now, last) > 0.001) stillSince = Now();
      last = std::move(now);
      if (Now() - stillSince >= settle && Now() - t0 >= settle + 1.0) {
        *want = last;
        run.drawn = stillSince - t0;
        break;
      }
      SleepSec(0.05);
    }
  }
  EndAll(pid);
  std::ifstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("boot ", 0) != 0) continue;
    std::istringstream words(line.substr(5));
    long long us = 0;
    Mark m;
    if (!(words >> us >> m.program)) continue;
    std::getline(words, m.phase);
    if (!m.phase.empty() && m.phase[0] == ' ') m.phase.erase(0, 1);
    m.at = double(us) * 1e-6 - t0;
    run.marks.push_back(m);
  }
  return run;
}

double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The table: each phase's median time from the start and since the phase before it
// (the same program's), in the order of the first run.
void PrintTable(const char* title, const std::vector<Run>& runs) {
  std::printf("\n%s (median of %zu, ms)\n", title, runs.size());
  std::printf("%-58s %9s %9s\n", "phase", "at", "took");
  if (runs.empty()) return;
  std::vector<std::pair<std::string, std::string>> order;
  std::map<std::pair<std::string, std::string>, std::vector<double>> at, took;
  for (const Run& r : runs) {
    std::map<std::string, double> previous;
    for (const Mark& m : r.marks) {
      auto key = std::make_pair(m.program, m.phase);
      if (!at.count(key)) order.push_back(key);
      at[key].push_back(m.at);
      double before = previous.count(m.program) ? previous[m.program] : 0.0;
      took[key].push_back(m.at - before);
      previous[m.program] = m.at;
    }
  }
  for (const auto& key : order) {
    std::string name = key.first + ": " + key.second;
    if (name.size() > 58) name.resize(58);
    std::printf("%-58s %9.1f %9.1f\n", name.c_str(), Median(at[key]) * 1e3, Median(took[key]) * 1e3);
  }
  std::vector<double> drawn;
  for (const Run& r : runs) drawn.push_back(r.drawn);
  std::printf("%-58s %9.1f\n", "the screen drawn (composed, within 3%)", Median(drawn) * 1e3);
  // The screen is seen at most one composition after it is drawn: how long one takes.
  std::vector<double> composing;
  for (const Run& r : runs) composing.insert(composing.end(), r.composing.begin(), r.composing.end());
  std::printf("%-58s %9.1f\n", "one composition of the screen (median)", Median(composing) * 1e3);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  if (runs < 1) Die("usage: bench_boot [RUNS]");
  g_build = fs::canonical("/proc/self/exe").parent_path().parent_path().parent_path().string();
  const std::string omnideck = g_build + "/shell/omnideck/omnideck";
  const std::string floor = g_build + "/bench/startup/bench_one_window";
  for (const std::string& tool : {omnideck, floor, g_build + "/tools/skingen/skingen",
                                  g_build + "/tools/programtable/programtable"})
    if (access(tool.c_str(), X_OK) != 0) Die("not built: " + tool);
  char dir[] = "/tmp/hu-bench-boot-XXXXXX";
  if (!mkdtemp(dir)) Die("cannot make a folder in /tmp");
  g_root = std::string(dir) + "/root";
  fs::create_directories(g_root);
  setenv("OMNIDECK_ROOT", g_root.c_str(), 1);
  RunTool({g_build + "/tools/skingen/skingen", "--root", g_root});
  RunTool({g_build + "/tools/programtable/programtable", g_build, HU_SOURCE_DIR "/setup/programs.txt", "--root",
           g_root});
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  if (!platform::display::Join()) Die("cannot join the device bus of " + g_root);

  // The first boot writes the record files; the second, on them, gives the menu as it settles.
  Picture menu, plain;
  Boot(omnideck, false, &menu, 3.0);
  menu.clear();
  Boot(omnideck, false, &menu, 3.0);
  Boot(floor, false, &plain, 1.0);
  const Picture empty = Screen();
  if (DifferingShare(menu, empty) <= kWithin) Die("Omnideck's settled screen is the empty screen");
  if (DifferingShare(plain, empty) <= kWithin) Die("the floor's settled screen is the empty screen");
  platform::gdi::WritePng(menu.data(), 800, 480, std::string(dir) + "/menu.png");

  std::vector<Run> floorRuns, withRuns, withoutRuns;
  for (int i = 0; i < runs; ++i) {
    floorRuns.push_back(Boot(floor, false, &plain));
    withRuns.push_back(Boot(omnideck, false, &menu));
    withoutRuns.push_back(Boot(omnideck, true, &menu));
    for (const Run* r : {&floorRuns.back(), &withRuns.back(), &withoutRuns.back()})
      if (r->drawn < 0) Die("run " + std::to_string(i) + ": the screen was not drawn within 30 s");
  }
  PrintTable("Omnideck to the main menu drawn", withRuns);
  PrintTable("Omnideck to the main menu drawn, its pauses taking no time", withoutRuns);
  PrintTable("the floor: one full-screen window painted", floorRuns);

  auto median = [](const std::vector<Run>& v) {
    std::vector<double> d;
    for (const Run& r : v) d.push_back(r.drawn);
    return Median(d);
  };
  double f = median(floorRuns), w = median(withRuns), wo = median(withoutRuns);
  std::printf("\n%-58s %9s %9s\n", "start to the screen drawn (median)", "ms", "x_floor");
  std::printf("%-58s %9.0f %9.2f\n", "Omnideck, main menu", w * 1e3, w / f);
  std::printf("%-58s %9.0f %9.2f\n", "Omnideck, main menu, its pauses taking no time", wo * 1e3, wo / f);
  std::printf("%-58s %9.0f %9.2f\n", "floor: one full-screen window", f * 1e3, 1.0);
  std::printf("(the pauses asked for on the way: the one-second pause of the switch to TPEG-only reception)\n");
  fs::remove_all(dir);
  return 0;
}
