// `./do run`'s wrapper (tools/run-main) with the unit's real programs on the
// test's own root: it powers the unit on, follows a board reset that starts
// Omnideck again, attaches a second run instead of starting a second unit,
// and on SIGINT powers the unit off, leaving no program and whole records.
// The programs run in real time, as separate processes: the waits are real
// time, bounded.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/board.h"
#include "board/halport.h"
#include "device_test.h"
#include "kernel/devroot.h"
#include "kernel/process.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Real time, bounded: the programs are other processes.
bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return done();
}

// The environment of a person's shell without a display, so no viewer starts.
std::vector<std::string> HeadlessEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string v = *e;
    if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("WAYLAND_DISPLAY=", 0) == 0 || v.rfind("OMNIDECK_", 0) == 0) continue;
    env.push_back(v);
  }
  return env;
}

// Starts argv with its standard output and error on `out` (a file, or -1 for
// the write end given in `fd`); returns the pid.
pid_t Spawn(const std::vector<std::string>& args, int outFd, int errFd) {
  std::vector<std::string> envStore = HeadlessEnvironment();
  std::vector<char*> argv, envp;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (auto& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, outFd, 1);
  posix_spawn_file_actions_adddup2(&fa, errFd, 2);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  return rc == 0 ? pid : -1;
}

// Every host process whose environment names this root, the test excepted:
// programs of the root whether or not they registered.
std::vector<pid_t> ProcessesOfRoot(const std::string& root) {
  std::vector<pid_t> out;
  const std::string mark = "OMNIDECK_ROOT=" + root;
  DIR* d = opendir("/proc");
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    char* end = nullptr;
    long pid = std::strtol(e->d_name, &end, 10);
    if (pid <= 0 || *end || pid == getpid()) continue;
    if (platform::HostProcessStartTime(DWORD(pid)) == 0) continue;  // a zombie
    std::string env = ReadAll("/proc/" + std::to_string(pid) + "/environ");
    std::istringstream in(env);
    for (std::string v; std::getline(in, v, '\0');)
      if (v == mark) out.push_back(pid_t(pid));
  }
  closedir(d);
  return out;
}

std::set<std::string> ProgramNames() {
  std::set<std::string> names;
  for (const auto& p : platform::ListRootProcesses()) names.insert(p.programName);
  return names;
}

DWORD PidOf(const std::string& program) {
  for (const auto& p : platform::ListRootProcesses())
    if (p.programName == program) return p.pid;
  return 0;
}

class RunMainTest : public hutest::DeviceTest {
 protected:
  RunMainTest() { m_virtualTime = false; }
  void SetUp() override {
    DeviceTest::SetUp();
    m_out = Root() + "/run.out";
    m_log = Root() + "/unit.log";
  }
  void TearDown() override {
    // A failed case leaves nothing running on the machine.
    if (m_run > 0 && waitpid(m_run, nullptr, WNOHANG) == 0) {
      kill(m_run, SIGTERM);
      WaitFor([&] { return waitpid(m_run, nullptr, WNOHANG) != 0; }, 30s);
    }
    for (pid_t pid : ProcessesOfRoot(Root())) kill(pid, SIGKILL);
    DeviceTest::TearDown();
  }
  pid_t StartRun(const std::string& outPath, std::vector<std::string> extra = {}) {
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    std::vector<std::string> args{"/bin/bash", HU_RUN_MAIN, hutest::BinaryDir(), "--root", Root()};
    args.insert(args.end(), extra.begin(), extra.end());
    pid_t pid = Spawn(args, out, out);
    close(out);
    return pid;
  }
  // Runs a command with its standard output a pipe and waits for the pipe's
  // end (every writer gone), bounded; false when it did not come.
  bool RunToPipeEnd(const std::vector<std::string>& args, std::string* text, int* status) {
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) return false;
    int err = open((Root() + "/command.err").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    pid_t pid = Spawn(args, p[1], err);
    close(p[1]);
    close(err);
    bool ended = false;
    auto deadline = std::chrono::steady_clock::now() + 30s;
    char buf[512];
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd fd{p[0], POLLIN, 0};
      if (poll(&fd, 1, 100) <= 0) continue;
      ssize_t n = read(p[0], buf, sizeof buf);
      if (n <= 0) {
        ended = true;
        break;
      }
      text->append(buf, size_t(n));
    }
    close(p[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return ended;
  }

  std::string m_out, m_log;
  pid_t m_run = -1;
};

TEST_F(RunMainTest, PowersTheUnitOnFollowsABoardResetAttachesASecondRunAndPowersOffOnSigint) {
  m_run = StartRun(m_out, {"--log", m_log});
  ASSERT_GT(m_run, 0);
  // Omnideck starts its companions.
  ASSERT_TRUE(WaitFor([] { return ProgramNames().count("omnideck") && ProgramNames().count("satlink"); }, 90s))
      << ReadAll(m_out);
  DWORD first = PidOf("omnideck");
  // The programs' lines go to the log, each under its program's name.
  EXPECT_TRUE(WaitFor([&] { return ReadAll(m_log).find("[satlink] ") != std::string::npos; }, 60s)) << ReadAll(m_log);

  // A board reset, as a theme change asks for (here asked by the test, on the
  // root): the programs end and the start-up program starts again with a new
  // pid; the run stays with the unit.
  // The programs the board starts write where the asker's output goes: the run's log, as when Omnideck asks.
  int log = open(m_log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  int savedOut = dup(1), savedErr = dup(2);
  dup2(log, 1);
  dup2(log, 2);
  BOOL reset = ResetSystem();
  dup2(savedOut, 1);
  dup2(savedErr, 2);
  close(savedOut);
  close(savedErr);
  close(log);
  ASSERT_TRUE(reset);
  ASSERT_TRUE(WaitFor([&] { return PidOf("omnideck") != 0 && PidOf("omnideck") != first; }, 90s)) << ReadAll(m_out);
  EXPECT_GE(platform::board::ReadState().resetRequests, 1u);
  ASSERT_TRUE(WaitFor([] { return ProgramNames().count("satlink") != 0; }, 90s)) << ReadAll(m_out);
  EXPECT_EQ(waitpid(m_run, nullptr, WNOHANG), 0) << "the run ended with the first Omnideck\n" << ReadAll(m_out);
  DWORD second = PidOf("omnideck");

  // A second run on the running root attaches: it says so, shows the commands and leaves.
  std::string secondOut = Root() + "/second.out";
  pid_t again = StartRun(secondOut);
  int st = 0;
  ASSERT_TRUE(WaitFor([&] { return waitpid(again, &st, WNOHANG) == again; }, 60s));
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  std::string attached = ReadAll(secondOut);
  EXPECT_NE(attached.find("is already on: attaching"), std::string::npos) << attached;
  EXPECT_NE(attached.find("devicectl --root '" + Root() + "' shot screen.png"), std::string::npos) << attached;
  int omnidecks = 0;
  for (const auto& p : platform::ListRootProcesses()) omnidecks += p.programName == "omnideck";
  EXPECT_EQ(omnidecks, 1);
  EXPECT_EQ(PidOf("omnideck"), second);

  // `devicectl start` with its standard output a pipe returns while the
  // started program runs on; the program's lines go to the run's log.
  std::string printed;
  int status = -1;
  ASSERT_TRUE(RunToPipeEnd({HU_DEVICECTL, "--root", Root(), "start", "\\ResidentFlash\\System\\Trackmark.exe"},
                           &printed, &status))
      << "devicectl start did not return while Trackmark runs";
  EXPECT_EQ(status, 0) << ReadAll(Root() + "/command.err");
  DWORD trackmark = DWORD(std::strtoul(printed.c_str(), nullptr, 10));
  ASSERT_NE(trackmark, 0u) << printed;
  EXPECT_TRUE(WaitFor([&] { return PidOf("trackmark") == trackmark; }, 60s));
  EXPECT_TRUE(WaitFor([&] { return ReadAll(m_log).find("[trackmark] ") != std::string::npos; }, 60s))
      << ReadAll(m_log);

  // The records as they stand before the power goes off.
  std::vector<fs::path> records;
  for (const auto& e : fs::recursive_directory_iterator(Root() + "/device"))
    if (e.is_regular_file() && e.file_size() > 0) records.push_back(e.path());
  const std::string registry = platform::PlatformDir("registry") + "/registry.txt";
  // The programs write it when they first read a setting, which may come after their first lines.
  ASSERT_TRUE(WaitFor([&] { return fs::exists(registry); }, 60s));

  // Ctrl+C: every program closes or is ended; none of the root is left.
  ASSERT_EQ(kill(m_run, SIGINT), 0);
  ASSERT_TRUE(WaitFor([&] { return waitpid(m_run, &st, WNOHANG) == m_run; }, 60s)) << ReadAll(m_out);
  m_run = -1;
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
  EXPECT_TRUE(platform::ListRootProcesses().empty());
  EXPECT_TRUE(ProcessesOfRoot(Root()).empty());
  std::string out = ReadAll(m_out);
  EXPECT_NE(out.find("[power] power off: WM_CLOSE to "), std::string::npos) << out;
  EXPECT_NE(out.find("the unit is off"), std::string::npos) << out;

  // The records whole: each one still there with its bytes, the registry undamaged, the board's state readable.
  for (const auto& r : records) {
    SCOPED_TRACE(r.string());
    EXPECT_TRUE(fs::exists(r));
    if (fs::exists(r)) EXPECT_GT(fs::file_size(r), 0u);
  }
  EXPECT_FALSE(fs::exists(registry + ".damaged"));
  EXPECT_GT(fs::file_size(registry), 0u);
  EXPECT_NE(platform::board::FormatState().find("reset"), std::string::npos);

  // The programs' lines went to the log, not to the terminal.
  EXPECT_NE(ReadAll(m_log).find("[omnideck] "), std::string::npos);
  EXPECT_EQ(out.find("[omnideck] "), std::string::npos) << out;
}

// Without a run, the started program writes on the command's standard error;
// its standard output, a pipe here, still ends when devicectl does.
TEST_F(RunMainTest, DevicectlStartReturnsWithoutARunWhileTheProgramRuns) {
  std::string text;
  ASSERT_EQ(hutest::RunCommand(hutest::BinaryDir() + "/tools/programtable/programtable '" + hutest::BinaryDir() +
                                   "' '" + hutest::SourceDir() + "/setup/programs.txt' --root '" + Root() + "' 2>&1",
                               &text),
            0)
      << text;
  std::string printed;
  int status = -1;
  ASSERT_TRUE(RunToPipeEnd({HU_DEVICECTL, "--root", Root(), "start", "\\ResidentFlash\\System\\Trackmark.exe"},
                           &printed, &status))
      << "devicectl start did not return while Trackmark runs";
  EXPECT_EQ(status, 0);
  DWORD pid = DWORD(std::strtoul(printed.c_str(), nullptr, 10));
  ASSERT_NE(pid, 0u) << printed;
  EXPECT_TRUE(WaitFor([&] { return PidOf("trackmark") == pid; }, 60s));
  EXPECT_EQ(platform::HostProcessStartTime(pid) != 0, true);
  // `power off` ends it as the power going off would.
  ASSERT_EQ(hutest::RunCommand(std::string(HU_DEVICECTL) + " --root '" + Root() + "' power off 2>&1", &text), 0)
      << text;
  EXPECT_TRUE(WaitFor([] { return platform::ListRootProcesses().empty(); }, 30s));
}

}  // namespace
