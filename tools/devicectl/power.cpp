// The unit's power: one run per root holds PlatformDir("run")/lock while the
// unit is on and names itself in "unit" (pid, start time). It is the
// subreaper of what it starts, so a start-up program that the board restarts
// at a reset (started by the one before, which then ends) stays its own.
#include "power.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "board/board.h"
#include "display/display.h"
#include "kernel/devroot.h"
#include "kernel/process.h"
#include "windows.h"

#if __has_include("bus/bus.h")
#include "bus/bus.h"
#define HU_HAVE_BUS 1
#endif

namespace devicectl {

namespace {

using Clock = std::chrono::steady_clock;

// How long the programs have to end after their WM_CLOSE before they are ended.
constexpr auto kCloseGrace = std::chrono::seconds(5);
// How long the unit may have no program during a board reset (the old
// programs ended, the start-up program not yet registered) before it counts as ended.
constexpr auto kResetGrace = std::chrono::seconds(15);
constexpr auto kPoll = std::chrono::milliseconds(50);

volatile std::sig_atomic_t g_powerOff = 0;
void OnPowerOffSignal(int) { g_powerOff = 1; }

// The run's own lines, on the standard error it was started with (the
// programs' output may go to a log).
int g_notes = 2;

void Note(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void Note(const char* fmt, ...) {
  char text[1024];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  std::string line = std::string("[power] ") + text + "\n";
  (void)!write(g_notes, line.data(), line.size());
}

int Refuse(int status, const char* fmt, const std::string& a = {}, const std::string& b = {}) {
  std::string f = std::string("devicectl: ") + fmt + "\n";
  std::fprintf(stderr, f.c_str(), a.c_str(), b.c_str());
  return status;
}

std::string RunDir() { return platform::PlatformDir("run"); }

int OpenLock() {
  return open((RunDir() + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

// The process that powers the root: its pid, 0 when none holds the lock, -1
// when one holds it but has not named itself (yet).
long PoweringProcess() {
  int lock = OpenLock();
  if (lock < 0) return 0;
  if (flock(lock, LOCK_EX | LOCK_NB) == 0) {
    close(lock);
    return 0;
  }
  close(lock);
  std::ifstream f(RunDir() + "/unit");
  unsigned long pid = 0;
  unsigned long long start = 0;
  if (!(f >> pid >> start) || pid == 0 || platform::HostProcessStartTime(DWORD(pid)) != start) return -1;
  return long(pid);
}

// The root's programs other than this process.
std::vector<platform::RootProcess> Programs() {
  std::vector<platform::RootProcess> out;
  for (const auto& p : platform::ListRootProcesses())
    if (p.pid != DWORD(getpid())) out.push_back(p);
  return out;
}

// Children of this process that still run: the ones it started and, as the
// subreaper, the orphans of those. Ended orphans are reaped on the way; the
// children CreateProcessW started are reaped by its own watcher.
std::vector<pid_t> LiveChildren(const std::set<pid_t>& started) {
  std::vector<pid_t> out;
  DIR* d = opendir("/proc");
  if (!d) return out;
  const pid_t self = getpid();
  while (dirent* e = readdir(d)) {
    char* end = nullptr;
    long pid = std::strtol(e->d_name, &end, 10);
    if (pid <= 0 || *end) continue;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char buf[512];
    ssize_t n = read(fd, buf, sizeof buf - 1);
    close(fd);
    if (n <= 0) continue;
    buf[n] = 0;
    const char* close = std::strrchr(buf, ')');
    char state = 0;
    long ppid = 0;
    if (!close || std::sscanf(close + 1, " %c %ld", &state, &ppid) != 2 || ppid != self) continue;
    if (state == 'Z' || state == 'X') {
      if (!started.count(pid_t(pid))) waitpid(pid_t(pid), nullptr, WNOHANG);
      continue;
    }
    out.push_back(pid_t(pid));
  }
  closedir(d);
  return out;
}

bool UnitRuns(const std::set<pid_t>& started) { return !Programs().empty() || !LiveChildren(started).empty(); }

// The board's power going off: every program's windows get WM_CLOSE through
// the device bus; what has not ended after the grace is ended. The records
// stay as the programs left them, as after a power cut.
void PowerOffUnit(const std::set<pid_t>& started) {
  std::set<DWORD> programs;
  for (const auto& p : Programs()) programs.insert(p.pid);
  size_t closed = 0;
#ifdef HU_HAVE_BUS
  if (!programs.empty() && platform::display::Join()) {
    for (const auto& w : platform::bus::TopWindows())
      if (programs.count(w.pid) && PostMessageW(w.hwnd, WM_CLOSE, 0, 0)) ++closed;
  }
#endif
  Note("power off: WM_CLOSE to %zu windows of %zu programs", closed, programs.size());
  auto deadline = Clock::now() + kCloseGrace;
  while (Clock::now() < deadline && UnitRuns(started)) std::this_thread::sleep_for(kPoll);
  size_t ended = 0;
  // What a program still starts while it is ended is ended too.
  for (int round = 0; round < 100; ++round) {
    std::set<pid_t> left;
    for (const auto& p : Programs()) left.insert(pid_t(p.pid));
    for (pid_t pid : LiveChildren(started)) left.insert(pid);
    if (left.empty()) break;
    for (pid_t pid : left)
      if (kill(pid, SIGKILL) == 0) ++ended;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  Note("power off: %zu programs ended after the grace; the unit is off", ended);
}

void OnSignals(void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &sa, nullptr);
}

}  // namespace

int PowerShow(const Args&) {
  long run = PoweringProcess();
  auto programs = Programs();
  if (run == 0 && programs.empty()) {
    std::fprintf(stdout, "off\n");
    return 0;
  }
  if (run > 0) std::fprintf(stdout, "on (powered by process %ld)\n", run);
  else if (run < 0) std::fprintf(stdout, "on (powered by a run that is starting)\n");
  else std::fprintf(stdout, "on (no run powers it: its programs were started otherwise)\n");
  for (const auto& p : programs) std::fprintf(stdout, "%u %s\n", unsigned(p.pid), p.programName.c_str());
  return 0;
}

int PowerOn(const Args& a) {
  std::string log;
  if (a.size() == 2 && a[0] == "--log") log = a[1];
  else if (a.size() == 1 && a[0].rfind("--log=", 0) == 0) log = a[0].substr(6);
  else if (!a.empty()) return Refuse(2, "power on: say \"power on [--log FILE]\"");
  if (!a.empty() && log.empty()) return Refuse(2, "power on: --log needs a file");

  int lock = OpenLock();
  if (lock < 0) return Refuse(1, "power on: cannot use %s (%s)", RunDir() + "/lock", std::strerror(errno));
  if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
    long run = PoweringProcess();
    return Refuse(1, "power on: the unit on %s is already on (powered by process %s)", platform::DeviceRoot(),
                  run > 0 ? std::to_string(run) : std::string("?"));
  }
  if (auto programs = Programs(); !programs.empty())
    return Refuse(1, "power on: the unit on %s is already on (%s runs)", platform::DeviceRoot(),
                  programs[0].programName + " " + std::to_string(programs[0].pid));
  std::u16string path, line;
  if (!platform::board::StartUpProgram(&path, &line))
    return Refuse(1, "power on: the board names no start-up program in %s",
                  platform::PlatformDir("board") + "/startup.txt");
  if (platform::LookupProgram(path).empty())
    return Refuse(1, "power on: the program table of %s has no program \"%s\"", platform::DeviceRoot(),
                  platform::ToUtf8(path));

  g_notes = fcntl(2, F_DUPFD_CLOEXEC, 3);
  if (g_notes < 0) g_notes = 2;
  if (!log.empty()) {
    int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) return Refuse(1, "power on: cannot write the log %s (%s)", log, std::strerror(errno));
    // The programs' standard output and error, and whatever a program started beside them writes.
    dup2(fd, 1);
    dup2(fd, 2);
    close(fd);
  }
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  OnSignals(OnPowerOffSignal);
  {
    std::string tmp = RunDir() + "/unit.new";
    std::ofstream f(tmp, std::ios::trunc);
    f << getpid() << "\n" << platform::HostProcessStartTime(DWORD(getpid())) << "\n";
    f.close();
    std::rename(tmp.c_str(), (RunDir() + "/unit").c_str());
  }
  // The unit in a process group of its own: a Ctrl+C at the terminal reaches
  // this process, which powers the unit off in order, not each program.
  pid_t group = getpgrp();
  bool moved = setpgid(0, 0) == 0;
  PROCESS_INFORMATION pi{};
  BOOL ok = CreateProcessW(path.c_str(), line.empty() ? nullptr : line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                           nullptr, nullptr, &pi);
  if (moved) setpgid(0, group);
  if (!ok) {
    std::remove((RunDir() + "/unit").c_str());
    return Refuse(1, "power on: \"%s\" could not be started", platform::ToUtf8(path));
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  std::set<pid_t> started{pid_t(pi.dwProcessId)};
  Note("on: %s runs as process %u", platform::ToUtf8(path).c_str(), unsigned(pi.dwProcessId));

  uint32_t resets = platform::board::ReadState().resetRequests;
  Clock::time_point resetAt{};
  while (!g_powerOff) {
    std::this_thread::sleep_for(kPoll);
    // The programs first, then the board: a reset is counted before its programs end.
    bool runs = UnitRuns(started);
    uint32_t now = platform::board::ReadState().resetRequests;
    if (now != resets) {
      resets = now;
      resetAt = Clock::now();
      Note("the board resets: the unit starts again");
    }
    if (runs) continue;
    if (resetAt != Clock::time_point{} && Clock::now() - resetAt < kResetGrace) continue;
    Note("the unit has ended");
    break;
  }
  if (g_powerOff) PowerOffUnit(started);
  std::remove((RunDir() + "/unit").c_str());
  close(lock);
  return 0;
}

int PowerOff(const Args&) {
  long run = PoweringProcess();
  if (run < 0) return Refuse(1, "power off: the run that powers %s is still starting", platform::DeviceRoot());
  if (run > 0) {
    kill(pid_t(run), SIGTERM);
    // It closes the programs and gives them their grace: real time, bounded.
    auto deadline = Clock::now() + kCloseGrace + std::chrono::seconds(20);
    while (Clock::now() < deadline && PoweringProcess() != 0) std::this_thread::sleep_for(kPoll);
    if (PoweringProcess() != 0) return Refuse(1, "power off: process %s did not power the unit off", std::to_string(run));
    std::fprintf(stdout, "off\n");
    return 0;
  }
  if (Programs().empty()) return Refuse(1, "power off: the unit on %s is already off", platform::DeviceRoot());
  PowerOffUnit({});
  std::fprintf(stdout, "off\n");
  return 0;
}

bool OpenRunOutput(int* out, int* err) {
  long run = PoweringProcess();
  if (run <= 0) return false;
  std::string fd = "/proc/" + std::to_string(run) + "/fd/";
  *out = open((fd + "1").c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC);
  *err = open((fd + "2").c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC);
  if (*out >= 0 && *err >= 0) return true;
  if (*out >= 0) close(*out);
  if (*err >= 0) close(*err);
  return false;
}

}  // namespace devicectl
