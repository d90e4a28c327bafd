/*
 * Starts, watches and ends host processes on behalf of device programs, and answers queries about
 * program versions. A table file maps device paths to host programs: RegisterProgram rewrites it,
 * while CreateProcessW and the version calls read it again when they need it. A started or opened
 * process gets a detached thread that waits for its end, then records the exit code under
 * KernelLock and wakes the waiters. InitProcess settles the device root first and then leaves a
 * file named after the pid, which ListRootProcesses checks and OpenProcess relies on to decide
 * what may be opened.
 */
#include "kernel/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <map>
#include <sstream>
#include <thread>

#include "kernel/debug.h"
#include "kernel/devroot.h"
#include "kernel/errors.h"
#include "kernel/sync.h"
#include "kernel/thread_private.h"
#include "kernel/threads.h"

extern char** environ;

namespace platform {

namespace {

// Shared by its handles and by the thread that watches the process; the process table refers to it
// only weakly. Once ended is set it is not cleared, so the object stays signaled for later waits
// too.
class ProcessObject : public KernelObject {
 public:
  explicit ProcessObject(pid_t pid) : KernelObject(ObjectKind::Process), pid(pid) {}
  bool IsWaitable() const override { return true; }
  bool IsSignaled(DWORD) const override { return ended; }
  pid_t pid;
  // Under KernelLock.
  bool ended = false;
  // Set by TerminateProcess before it sends the signal, so MarkEnded reports the code the caller
  // asked for: terminating with 7 yields 7, not the 0x80000009 that SIGKILL would give.
  bool terminated = false;
  DWORD exitCode = STILL_ACTIVE;
  DWORD terminateCode = 0;
  // Set only for children made by CreateProcessW; null for this process itself and for processes
  // opened by id.
  std::shared_ptr<detail::ThreadObject> mainThread;
};

// The pointers are weak so that the table keeps no object alive. An entry can therefore have
// expired, and its lock() result must be tested before use.
struct ProcessTable {
  std::mutex mutex;
  std::map<pid_t, std::weak_ptr<ProcessObject>> byPid;
};
// Allocated once and never destroyed, so a thread still running while the process exits finds the
// table valid.
ProcessTable& Processes() {
  static ProcessTable* t = new ProcessTable;
  return *t;
}

// Empty until InitProcess sets it; OwnProgramPath has a fallback for that time.
std::string g_programName;

// The codes and both ended flags change under one hold of KernelLock, so a woken waiter that asks
// for the exit code gets the final one. The main thread ends with its process and takes the same
// code.
void MarkEnded(ProcessObject& p, DWORD code) {
  std::lock_guard<std::mutex> g(KernelLock());
  p.exitCode = p.terminated ? p.terminateCode : code;
  p.ended = true;
  if (p.mainThread) {
    p.mainThread->exitCode = p.exitCode;
    p.mainThread->ended = true;
  }
  KernelNotifyAll();
}

// Children are reaped by a thread of their own, so their handles signal when they end.
void ReapChild(std::shared_ptr<ProcessObject> p) {
  // An interrupted wait is repeated; giving up there would signal the handles while the child
  // still runs.
  int status = 0;
  pid_t r;
  do {
    r = waitpid(p->pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  DWORD code = 0;
  // An exit with status 3 gives 3; an end by signal 11 gives 0x8000000B, so the high bit tells the
  // two apart.
  if (r == p->pid && WIFEXITED(status)) code = static_cast<DWORD>(WEXITSTATUS(status));
  else if (r == p->pid && WIFSIGNALED(status)) code = 0x80000000u | static_cast<DWORD>(WTERMSIG(status));
  MarkEnded(*p, code);
}

// A process that is not our child: watched through a pidfd; its exit code is unknown (0).
void WatchOther(std::shared_ptr<ProcessObject> p, int pidfd) {
  // A pidfd turns readable when its process ends, and -1 waits without a time limit. This thread
  // owns the descriptor and closes it.
  pollfd pfd{pidfd, POLLIN, 0};
  while (poll(&pfd, 1, -1) < 0 && errno == EINTR) {
  }
  close(pidfd);
  MarkEnded(*p, 0);
}

std::shared_ptr<ProcessObject> ProcessOf(HANDLE h) {
  return LookupHandleAs<ProcessObject>(h, ObjectKind::Process);
}

std::string TrimAscii(std::string s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  size_t b = s.find_last_not_of(" \t\r\n");
  // Text of blanks alone must be caught here, since substr throws when it starts at npos.
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Device program paths compare rooted, with backslashes, without regard to case.
std::string ProgramKey(std::u16string_view devicePath) {
  // For example "windows/app.exe" becomes "\WINDOWS\APP.EXE". Only ASCII letters are folded; the
  // bytes of other UTF-8 characters lie outside a to z and pass unchanged.
  std::string s = ToUtf8(devicePath);
  for (char& c : s) {
    if (c == '/') c = '\\';
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  s = TrimAscii(s);
  if (s.empty() || s[0] != '\\') s.insert(s.begin(), '\\');
  return s;
}

// One section of the program table, its lines kept in file order. Get ignores case and takes the
// first match; a missing key and an empty value both come back as an empty string.
struct ProgramEntry {
  std::string section;  // device path as written
  std::vector<std::pair<std::string, std::string>> values;
  std::string Get(const std::string& key) const {
    for (auto& [k, v] : values)
      if (strcasecmp(k.c_str(), key.c_str()) == 0) return v;
    return {};
  }
};

std::string TablePath() { return PlatformDir("programs") + "/programs.ini"; }

std::vector<ProgramEntry> ReadTable() {
  std::vector<ProgramEntry> entries;
  std::string text, line;
  // The result needs no test: a refused or absent file leaves the text empty, which parses to an
  // empty table. The limit is 1 MiB.
  ReadPlatformFile(TablePath(), text, 1 << 20);
  std::istringstream f(text);
  while (std::getline(f, line)) {
    line = TrimAscii(line);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      entries.push_back({line.substr(1, line.size() - 2), {}});
      continue;
    }
    // The line is split at its first '=', so a value may hold more of them but a key may not;
    // RegisterProgram refuses such keys for that reason.
    size_t eq = line.find('=');
    if (eq == std::string::npos || entries.empty()) continue;  // a stray line is skipped
    entries.back().values.emplace_back(TrimAscii(line.substr(0, eq)), TrimAscii(line.substr(eq + 1)));
  }
  return entries;
}

// The result points into the caller's table and is good only while that vector lives unchanged.
// The first matching section wins.
const ProgramEntry* FindEntry(const std::vector<ProgramEntry>& table, std::u16string_view devicePath) {
  std::string key = ProgramKey(devicePath);
  for (const ProgramEntry& e : table)
    if (ProgramKey(FromUtf8(e.section)) == key) return &e;
  return nullptr;
}

// Missing parts count as 0 and large ones are capped: "5.2" gives 5,2,0,0 and "1.70000" gives
// 1,65535,0,0. Without a leading number it returns false and leaves out untouched.
bool ParseVersion(const std::string& text, WORD out[4]) {
  unsigned v[4] = {0, 0, 0, 0};
  int n = std::sscanf(text.c_str(), "%u.%u.%u.%u", &v[0], &v[1], &v[2], &v[3]);
  if (n < 1) return false;
  for (int i = 0; i < 4; ++i) out[i] = static_cast<WORD>(v[i] > 0xFFFF ? 0xFFFF : v[i]);
  return true;
}

std::string VersionText(const WORD v[4]) {
  // The longest text, "65535.65535.65535.65535", is 23 characters, so 32 leaves room for the
  // terminator.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", v[0], v[1], v[2], v[3]);
  return buf;
}

// Version records held in memory for this process, keyed by ProgramKey. Callers must hold
// g_recordsMutex while they use the map.
std::map<std::string, VersionRecord>& OwnRecords() {
  static auto* m = new std::map<std::string, VersionRecord>;
  return *m;
}
std::mutex g_recordsMutex;

// A record registered in this process wins over the table file. It is copied out under the lock,
// so the caller's copy does not change with a later registration.
bool FindVersion(std::u16string_view path, VersionRecord* out) {
  {
    std::lock_guard<std::mutex> g(g_recordsMutex);
    auto it = OwnRecords().find(ProgramKey(path));
    if (it != OwnRecords().end()) {
      *out = it->second;
      return true;
    }
  }
  auto table = ReadTable();
  const ProgramEntry* e = FindEntry(table, path);
  if (!e) return false;
  VersionRecord r;
  bool any = ParseVersion(e->Get("FileVersion"), r.fileVersion);
  ParseVersion(e->Get("ProductVersion"), r.productVersion);
  for (auto& [k, v] : e->values) {
    // The host path is no version text and stays out of the block. The two version keys do go in
    // as strings, so BuildBlock finds them there and keeps their wording.
    if (strcasecmp(k.c_str(), "program") == 0) continue;
    r.strings.emplace_back(FromUtf8(k), FromUtf8(v));
    any = true;
  }
  // An entry that holds nothing but its program line counts as having no version information.
  if (!any) return false;
  *out = std::move(r);
  return true;
}

// The version block handed to programs: our own layout, read back only by VerQueryValueW.
constexpr DWORD kBlockMagic = 0x52564855;  // "UHVR"
// Starts the block; stringCount pairs of name and value follow it directly. Each string is a WORD
// count of characters with the terminating zero included, then the UTF-16 text and that zero. The
// language and codePage fields must stay adjacent, because VerQueryValueW hands them out as one
// 4-byte value.
struct BlockHeader {
  DWORD magic;
  DWORD size;
  VS_FIXEDFILEINFO fixed;
  WORD language;
  WORD codePage;
  DWORD stringCount;
};
// The members add up to 4 + 4 + 52 + 2 + 2 + 4 = 68 bytes, so there is no padding. The header is
// copied as raw bytes and the strings begin right at its end.
static_assert(sizeof(BlockHeader) == 68);

std::vector<BYTE> BuildBlock(const VersionRecord& r) {
  BlockHeader h{};
  h.magic = kBlockMagic;
  h.fixed.dwSignature = VS_FFI_SIGNATURE;
  h.fixed.dwStrucVersion = 0x00010000;
  h.fixed.dwFileVersionMS = (DWORD(r.fileVersion[0]) << 16) | r.fileVersion[1];
  h.fixed.dwFileVersionLS = (DWORD(r.fileVersion[2]) << 16) | r.fileVersion[3];
  h.fixed.dwProductVersionMS = (DWORD(r.productVersion[0]) << 16) | r.productVersion[1];
  h.fixed.dwProductVersionLS = (DWORD(r.productVersion[2]) << 16) | r.productVersion[3];
  h.fixed.dwFileFlagsMask = 0x3F;
  h.fixed.dwFileOS = 0x00050004;  // the device's OS, 32-bit
  h.fixed.dwFileType = VFT_APP;
  h.language = 0x0409;
  h.codePage = 0x04B0;
  auto strings = r.strings;
  auto has = [&](std::u16string_view n) {
    for (auto& s : strings)
      if (s.first == n) return true;
    return false;
  };
  // Where the record has no text for these two names, it is made from the numbers, so a query by
  // name finds an answer.
  if (!has(u"FileVersion")) strings.emplace_back(u"FileVersion", FromUtf8(VersionText(r.fileVersion)));
  if (!has(u"ProductVersion")) strings.emplace_back(u"ProductVersion", FromUtf8(VersionText(r.productVersion)));
  h.stringCount = static_cast<DWORD>(strings.size());
  // Room for the header comes first; it is filled in at the end, when the total size is known.
  std::vector<BYTE> out(sizeof h);
  // Writes "abc" as the count 4, six bytes of text and two zero bytes. Every string takes an even
  // number of bytes, so the text stays at even offsets in the block.
  auto put16 = [&](std::u16string_view s) {
    WORD n = static_cast<WORD>(s.size() + 1);
    out.insert(out.end(), reinterpret_cast<BYTE*>(&n), reinterpret_cast<BYTE*>(&n) + 2);
    const BYTE* p = reinterpret_cast<const BYTE*>(s.data());
    out.insert(out.end(), p, p + s.size() * 2);
    out.push_back(0);
    out.push_back(0);
  };
  for (auto& [name, value] : strings) {
    // Cut to 32767 characters, so that the count with its zero, at most 32768, fits the WORD.
    put16(name.substr(0, 0x7FFF));
    put16(value.substr(0, 0x7FFF));
  }
  h.size = static_cast<DWORD>(out.size());
  std::memcpy(out.data(), &h, sizeof h);
  return out;
}

// Quotes group characters and are dropped, and a backslash is an ordinary character. For example a
// "b c" "" gives three arguments: a, b c and an empty one.
std::vector<std::string> SplitCommandLine(std::u16string_view line) {
  std::vector<std::string> args;
  std::string s = ToUtf8(line), cur;
  bool quoted = false, any = false;
  for (char c : s) {
    if (c == '"') {
      quoted = !quoted;
      // Lets an empty pair of quotes count as an argument, which the empty text alone could not
      // show.
      any = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (any) args.push_back(cur);
      cur.clear();
      any = false;
    } else {
      cur += c;
      any = true;
    }
  }
  // The last argument has no blank after it; a quote left open runs to the end of the line.
  if (any) args.push_back(cur);
  return args;
}

// True while the process exists and has not ended.
bool ProcessRunning(pid_t pid) { return HostProcessStartTime(static_cast<DWORD>(pid)) != 0; }

// Empty until InitProcess has chosen the path, in which case RemovePidFile does nothing.
std::string g_pidFile;
void (*g_startHook)() = nullptr;
// Runs at a normal exit through atexit. TerminateProcess calls it directly when a process ends
// itself, as _exit skips those handlers.
void RemovePidFile() {
  if (!g_pidFile.empty()) unlink(g_pidFile.c_str());
}

}  // namespace

// The single object for the calling process. No thread watches it, so it stays unsignaled for as
// long as the process runs.
ObjectPtr detail::SelfProcessObject() {
  static auto* self = new std::shared_ptr<ProcessObject>(std::make_shared<ProcessObject>(getpid()));
  return *self;
}

// Replaces the program's entry by rewriting the whole table: lock, read, drop the old entry,
// append the new one, write a temporary file and rename it into place. Readers take no lock; the
// rename gives them either the old table or the new one, never part of one.
bool RegisterProgram(std::u16string_view devicePath, const std::string& hostProgram, const VersionRecord* version) {
  // One line per value: text that would break the table's lines is refused.
  auto fits = [](const std::string& v) { return v.find_first_of("\r\n") == std::string::npos; };
  bool clean = fits(ToUtf8(devicePath)) && ToUtf8(devicePath).find(']') == std::string::npos && fits(hostProgram);
  if (version)
    for (auto& [k, v] : version->strings) clean = clean && fits(ToUtf8(k)) && fits(ToUtf8(v)) && k.find(u'=') == k.npos;
  if (!clean || devicePath.empty() || hostProgram.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  std::string lockPath = PlatformDir("programs") + "/.lock";
  // The lock is on a file of its own because the rename replaces the table: a lock on the table
  // would stay with the old file, and the next writer would lock the new one.
  int lockFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lockFd >= 0) flock(lockFd, LOCK_EX);
  auto table = ReadTable();
  std::string key = ProgramKey(devicePath);
  // Compared by key, so an entry written with other case or slashes is replaced and not doubled.
  std::erase_if(table, [&](const ProgramEntry& e) { return ProgramKey(FromUtf8(e.section)) == key; });
  ProgramEntry e{ToUtf8(devicePath), {{"program", hostProgram}}};
  if (version) {
    e.values.emplace_back("FileVersion", VersionText(version->fileVersion));
    e.values.emplace_back("ProductVersion", VersionText(version->productVersion));
    // The numbers above have already supplied these two keys; writing the strings as well would
    // repeat them in the section.
    for (auto& [k, v] : version->strings)
      if (k != u"FileVersion" && k != u"ProductVersion") e.values.emplace_back(ToUtf8(k), ToUtf8(v));
  }
  table.push_back(std::move(e));
  // Beside the table, since a rename works only within one file system; the pid keeps programs
  // from sharing a temporary name.
  std::string tmp = TablePath() + ".tmp" + std::to_string(getpid());
  bool ok = false;
  if (FILE* f = std::fopen(tmp.c_str(), "w")) {
    for (auto& entry : table) {
      std::fprintf(f, "[%s]\n", entry.section.c_str());
      for (auto& [k, v] : entry.values) std::fprintf(f, "%s=%s\n", k.c_str(), v.c_str());
      std::fprintf(f, "\n");
    }
    // The contents must reach the disk before the rename, or a crash could leave the table's name
    // on an incomplete file.
    ok = std::fflush(f) == 0 && fsync(fileno(f)) == 0;
    // fclose stands first so that it runs even when the flush has failed.
    ok = (std::fclose(f) == 0) && ok;
    ok = ok && RenameReplacing(tmp, TablePath()) == 0;
    if (!ok) unlink(tmp.c_str());
  }
  // Closing the descriptor also gives up the flock, so this must come after the rename.
  if (lockFd >= 0) close(lockFd);
  return ok;
}

// Gives an empty string both for an unknown path and for an entry without a program line;
// CreateProcessW treats either as a missing file.
std::string LookupProgram(std::u16string_view devicePath) {
  auto table = ReadTable();
  const ProgramEntry* e = FindEntry(table, devicePath);
  return e ? e->Get("program") : std::string();
}

// Kept in memory only, so other processes do not see it. A later record for the same path replaces
// the earlier one.
void RegisterVersionRecord(std::u16string_view devicePath, VersionRecord record) {
  std::lock_guard<std::mutex> g(g_recordsMutex);
  OwnRecords()[ProgramKey(devicePath)] = std::move(record);
}

void InitProcess(int& argc, char** argv, const char* programName) {
  // Must come first: the checks and directories below depend on which root is in use.
  TakeRootArgument(argc, argv);
  // A program on a root it cannot read would run on defaults and report nothing.
  if (std::string why = DeviceRootProblem(); !why.empty()) {
    std::fprintf(stderr, "%s: the device root cannot be used: %s\n", programName ? programName : "program", why.c_str());
    std::exit(1);
  }
  g_programName = programName ? programName : "";
  SetProgramName(g_programName);
  // Named events, mutexes and semaphores are the root's, in every program of
  // the suite, whether or not it joins the bus.
  SetNamedObjectTable(SharedNamedObjectTable());
  std::string dir = PlatformDir("processes");
  g_pidFile = dir + "/" + std::to_string(getpid());
  // Written under another name and then renamed, so ListRootProcesses never reads a half-written
  // entry. It also skips the temporary file, as "1234.tmp" is not a plain number.
  std::string tmp = g_pidFile + ".tmp";
  if (FILE* f = std::fopen(tmp.c_str(), "w")) {
    // The start time marks this particular process; the pid alone could later belong to another.
    std::string start = std::to_string(HostProcessStartTime(static_cast<DWORD>(getpid())));
    std::fprintf(f, "%s\n%s\n", g_programName.c_str(), start.c_str());
    std::fclose(f);
    std::rename(tmp.c_str(), g_pidFile.c_str());
  }
  // Keeps a second call from registering the exit handler again.
  static bool registered = false;
  if (!registered) std::atexit(RemovePidFile);
  registered = true;
  // Runs last, when the root, the named objects and the pid file have been dealt with.
  if (g_startHook) g_startHook();
}

// Has to be called before InitProcess to take effect there. Only one hook is held; a later one
// replaces it.
void SetProcessStartHook(void (*hook)()) { g_startHook = hook; }

// Reading the list also tidies it: entries whose process has ended are deleted on the way.
std::vector<RootProcess> ListRootProcesses() {
  std::vector<RootProcess> out;
  std::string dir = PlatformDir("processes");
  DIR* d = opendir(dir.c_str());
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    char* end = nullptr;
    long pid = std::strtol(e->d_name, &end, 10);
    // Passes over ".", ".." and names with anything after the digits.
    if (pid <= 0 || *end != '\0') continue;
    std::string path = dir + "/" + e->d_name;
    std::string text, name, start;
    ReadPlatformFile(path, text, 4096);
    std::istringstream f(text);
    std::getline(f, name);
    std::getline(f, start);
    // Signal 0 only tests for existence, and EPERM means the process exists under another user.
    // One that has ended but is not yet reaped still passes; its start time reads as 0, so the
    // comparison below drops it.
    bool alive = kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
    // A reused pid shows another start time: the entry is stale.
    if (alive && !start.empty() && std::to_string(HostProcessStartTime(static_cast<DWORD>(pid))) != start)
      alive = false;
    if (!alive) {
      unlink(path.c_str());
      continue;
    }
    out.push_back({static_cast<DWORD>(pid), name});
  }
  closedir(d);
  return out;
}

// Returns 0 for a process that is absent, has ended or cannot be read, so callers can use it both
// as a test for life and as a mark that tells a reused pid apart.
uint64_t HostProcessStartTime(DWORD pid) {
  if (pid == 0) return 0;
  // Read with read(2): the process may end while it is read, which streams throw on.
  int fd = open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buf[1024];
  ssize_t n;
  do {
    n = read(fd, buf, sizeof buf - 1);
  } while (n < 0 && errno == EINTR);
  close(fd);
  if (n <= 0) return 0;
  std::string stat(buf, static_cast<size_t>(n));
  // The name in parentheses may hold anything; the fields follow the last ')'.
  size_t end = stat.rfind(')');
  if (end == std::string::npos || end + 2 >= stat.size()) return 0;
  // Skips the parenthesis and the blank after it: from "42 (a) b) S 1" the rest is "S 1", so
  // counting starts at field 3.
  std::istringstream rest(stat.substr(end + 2));
  std::string field;
  // Field 3 is the state, field 22 the start time.
  for (int i = 3; i <= 22 && rest >> field; ++i) {
    // A process that has ended but still awaits its parent's wait keeps its entry in /proc; it
    // counts as ended here.
    if (i == 3 && (field == "Z" || field == "X" || field == "x")) return 0;
    if (i == 22) return std::strtoull(field.c_str(), nullptr, 10);
  }
  return 0;
}

std::u16string OwnProgramPath() {
  // CreateProcessW gives a child its device path in this variable. A program started in another
  // way gets a path made from its name, such as "\Windows\program.exe" when no name is known.
  if (const char* p = std::getenv("OMNIDECK_PROGRAM"); p && *p) return FromUtf8(p);
  std::string name = g_programName.empty() ? ProgramName() : g_programName;
  if (name.empty()) name = "program";
  return FromUtf8("\\Windows\\" + name + ".exe");
}

}  // namespace platform

using namespace platform;

// Looks up the device path, starts the host program registered for it and returns handles to the
// process and its main thread. The unnamed parameters have no effect here.
BOOL CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
                    BOOL, DWORD, LPVOID, LPCWSTR, LPSTARTUPINFOW, LPPROCESS_INFORMATION lpProcessInformation) {
  std::u16string app;
  std::vector<std::string> args;
  if (lpApplicationName && *lpApplicationName) {
    app = lpApplicationName;
    // With the application named, the whole line is arguments. Without it, the first word is the
    // program and is taken off: "\Apps\a.exe -x" leaves just "-x".
    if (lpCommandLine) args = SplitCommandLine(lpCommandLine);
  } else if (lpCommandLine) {
    args = SplitCommandLine(lpCommandLine);
    if (!args.empty()) {
      app = FromUtf8(args.front());
      args.erase(args.begin());
    }
  }
  if (app.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string host = LookupProgram(app);
  if (host.empty() || access(host.c_str(), X_OK) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);  // as on a unit that lacks the program
    return FALSE;
  }
  std::vector<std::string> argvStore{host};
  argvStore.insert(argvStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of argvStore, so it must be complete by now; adding to it
  // later could move them. The same holds for envStore below.
  for (auto& a : argvStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> envStore;
  // Inherited values of these two are left out, so the child sees one value of each: this root and
  // its own device path.
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "OMNIDECK_ROOT=", 14) != 0 && std::strncmp(*e, "OMNIDECK_PROGRAM=", 17) != 0)
      envStore.emplace_back(*e);
  envStore.push_back("OMNIDECK_ROOT=" + DeviceRoot());
  envStore.push_back("OMNIDECK_PROGRAM=" + ToUtf8(app));
  std::vector<char*> envp;
  for (auto& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  int rc = posix_spawn(&pid, host.c_str(), nullptr, nullptr, argv.data(), envp.data());
  if (rc != 0) {
    // posix_spawn returns its error number directly, so rc is examined and not errno.
    SetLastError(rc == ENOENT ? ERROR_FILE_NOT_FOUND : rc == EACCES ? ERROR_ACCESS_DENIED : ERROR_GEN_FAILURE);
    return FALSE;
  }
  auto proc = std::make_shared<ProcessObject>(pid);
  // Stands for the child's first thread, whose id on Linux equals the pid. MarkEnded ends it
  // together with the process.
  proc->mainThread = std::make_shared<detail::ThreadObject>();
  proc->mainThread->id = static_cast<DWORD>(pid);
  {
    std::lock_guard<std::mutex> g(Processes().mutex);
    Processes().byPid[pid] = proc;
  }
  // The thread holds its own reference, so the child is reaped even if the caller closes both
  // handles at once or asked for none.
  std::thread(ReapChild, proc).detach();
  if (lpProcessInformation) {
    lpProcessInformation->hProcess = InsertHandle(proc);
    lpProcessInformation->hThread = InsertHandle(proc->mainThread);
    lpProcessInformation->dwProcessId = static_cast<DWORD>(pid);
    lpProcessInformation->dwThreadId = static_cast<DWORD>(pid);
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL ShellExecuteExW(LPSHELLEXECUTEINFOW info) {
  if (!info || !info->lpFile || info->cbSize < sizeof(SHELLEXECUTEINFOW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // No verb, an empty one and "open" all mean starting the program.
  if (info->lpVerb && *info->lpVerb && strcasecmp(ToUtf8(info->lpVerb).c_str(), "open") != 0) {
    info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(SE_ERR_NOASSOC));
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  // A copy, because CreateProcessW takes a writable command line. The file is passed as the
  // application, so all of this text becomes arguments.
  std::u16string params = info->lpParameters ? info->lpParameters : u"";
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(info->lpFile, params.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi)) {
    info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(SE_ERR_FNF));
    return FALSE;
  }
  // The structure has no place for a thread handle, so it must be closed here or it would leak.
  CloseHandle(pi.hThread);
  info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(33));  // > 32: success
  if (info->fMask & SEE_MASK_NOCLOSEPROCESS)
    info->hProcess = pi.hProcess;
  else
    CloseHandle(pi.hProcess);
  return TRUE;
}

HANDLE OpenProcess(DWORD, BOOL, DWORD dwProcessId) {
  pid_t pid = static_cast<pid_t>(dwProcessId);
  if (pid == getpid()) return InsertHandle(detail::SelfProcessObject());
  {
    std::lock_guard<std::mutex> g(Processes().mutex);
    auto it = Processes().byPid.find(pid);
    if (it != Processes().byPid.end())
      if (auto p = it->second.lock()) return InsertHandle(p);
  }
  // Beyond its own children, a process opens only the programs of its root:
  // another root's, or any other host process, is not the device's to end.
  bool inRoot = false;
  for (const RootProcess& p : ListRootProcesses()) inRoot |= p.pid == dwProcessId;
  // An id above 0x7FFFFFFF turns negative as a pid_t and is turned away before any system call
  // gets it.
  if (pid <= 0 || !inRoot) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The descriptor refers to the process itself and not to its number. It passes to WatchOther,
  // which closes it.
  int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);  // no such process
    return nullptr;
  }
  auto proc = std::make_shared<ProcessObject>(pid);
  {
    std::lock_guard<std::mutex> g(Processes().mutex);
    Processes().byPid[pid] = proc;
  }
  std::thread(WatchOther, proc, fd).detach();
  return InsertHandle(proc);
}

BOOL TerminateProcess(HANDLE hProcess, UINT uExitCode) {
  auto p = ProcessOf(hProcess);
  if (!p) return FALSE;
  if (p->pid == getpid()) {
    // _exit runs no exit handlers and flushes no streams, so both are done by hand first. A host
    // exit status carries only 8 bits: 0x102 becomes 2.
    RemovePidFile();
    std::fflush(nullptr);
    _exit(static_cast<int>(uExitCode & 0xFF));
  }
  {
    std::lock_guard<std::mutex> g(KernelLock());
    // A process that has already ended keeps the exit code it had, and the call succeeds.
    if (p->ended) return TRUE;
    // Recorded before the signal, because the watching thread may run MarkEnded as soon as the
    // process dies.
    p->terminated = true;
    p->terminateCode = uExitCode;
  }
  // Taken before the signal, so it is of this process even if its pid is used again.
  int whole = static_cast<int>(syscall(SYS_pidfd_open, p->pid, 0));
  // ESRCH means the process has gone in the meantime, which is the wanted result.
  if (kill(p->pid, SIGKILL) != 0 && errno != ESRCH) {
    if (whole >= 0) close(whole);
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // The signal lands a moment later: wait (briefly) until the process has
  // ended, all its threads (the bus tells a live process by that), so what it
  // owned in the root (windows, bus entries) is gone on return.
  BlockingScope blocking;
  if (whole >= 0) {
    // Waits at most 2000 ms for each poll, starting over when a signal interrupts it.
    pollfd ended{whole, POLLIN, 0};
    while (poll(&ended, 1, 2000) < 0 && errno == EINTR) {
    }
    close(whole);
  }
  // Adds up to 400 sleeps of 5 ms, about 2 seconds. Without a pidfd this is the only wait.
  for (int i = 0; i < 400 && ProcessRunning(p->pid); ++i) usleep(5000);
  return TRUE;
}

// Reports STILL_ACTIVE until the watching thread has run MarkEnded, which can be a moment after
// the host process ended.
BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode) {
  auto p = ProcessOf(hProcess);
  if (!p) return FALSE;
  if (!lpExitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(KernelLock());
  *lpExitCode = p->ended ? p->exitCode : STILL_ACTIVE;
  return TRUE;
}

// Goes through std::exit, so the exit handlers run and the pid file is removed. Only the low 8
// bits of the code are kept.
void ExitProcess(UINT uExitCode) { std::exit(static_cast<int>(uExitCode & 0xFF)); }

DWORD GetFileVersionInfoSizeW(LPCWSTR lptstrFilename, LPDWORD lpdwHandle) {
  if (lpdwHandle) *lpdwHandle = 0;
  VersionRecord r;
  if (!lptstrFilename || !FindVersion(lptstrFilename, &r)) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return 0;
  }
  // The block is built just to be measured. GetFileVersionInfoW builds it again from the data of
  // that moment, so a table changed in between can need a larger buffer and fail there.
  return static_cast<DWORD>(BuildBlock(r).size());
}

BOOL GetFileVersionInfoW(LPCWSTR lptstrFilename, DWORD, DWORD dwLen, LPVOID lpData) {
  VersionRecord r;
  if (!lptstrFilename || !lpData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!FindVersion(lptstrFilename, &r)) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
  }
  std::vector<BYTE> block = BuildBlock(r);
  if (dwLen < block.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(lpData, block.data(), block.size());
  return TRUE;
}

// The results point into the caller's block and last only as long as it does; nothing is
// allocated. Slashes and backslashes both work in the query, and names match without regard to
// ASCII case.
BOOL VerQueryValueW(LPCVOID pBlock, LPCWSTR lpSubBlock, LPVOID* lplpBuffer, PUINT puLen) {
  auto fail = [] {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
  };
  if (!pBlock || !lpSubBlock || !lplpBuffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto* base = static_cast<const BYTE*>(pBlock);
  BlockHeader h;
  // Copied out because the caller's buffer need not be aligned for the structure.
  std::memcpy(&h, base, sizeof h);
  if (h.magic != kBlockMagic || h.size < sizeof h) return fail();
  std::string sub = ToUtf8(lpSubBlock);
  for (char& c : sub)
    if (c == '/') c = '\\';
  if (sub == "\\" || sub.empty()) {
    *lplpBuffer = const_cast<BYTE*>(base + offsetof(BlockHeader, fixed));
    if (puLen) *puLen = sizeof(VS_FIXEDFILEINFO);
    return TRUE;
  }
  if (strcasecmp(sub.c_str(), "\\VarFileInfo\\Translation") == 0) {
    *lplpBuffer = const_cast<BYTE*>(base + offsetof(BlockHeader, language));
    // Two WORDs, the language and then the code page.
    if (puLen) *puLen = 4;
    return TRUE;
  }
  // "\StringFileInfo\<8 hex digits>\<Name>"
  const std::string prefix = "\\StringFileInfo\\";
  // The 10 are the 8 digits, a backslash and at least one character of the name. The digits
  // themselves are not compared, since the block holds a single set of strings.
  if (sub.size() < prefix.size() + 10 || strncasecmp(sub.c_str(), prefix.c_str(), prefix.size()) != 0 ||
      sub[prefix.size() + 8] != '\\')
    return fail();
  std::u16string want = FromUtf8(sub.substr(prefix.size() + 9));
  size_t at = sizeof h;
  // Reads the count at pos and moves pos on to the text. It returns false when the count is zero
  // or the text would run past the block's stated size.
  auto readString = [&](size_t& pos, size_t& len) {
    WORD n;
    if (pos + 2 > h.size) return false;
    std::memcpy(&n, base + pos, 2);
    if (n == 0 || pos + 2 + size_t(n) * 2 > h.size) return false;
    len = n;
    pos += 2;
    return true;
  };
  for (DWORD i = 0; i < h.stringCount; ++i) {
    size_t nameLen, valueLen;
    if (!readString(at, nameLen)) return fail();
    // The count includes the terminating zero, which is left out of the comparison.
    std::u16string name(nameLen - 1, u'\0');
    std::memcpy(name.data(), base + at, (nameLen - 1) * 2);
    at += nameLen * 2;
    if (!readString(at, valueLen)) return fail();
    bool same = name.size() == want.size();
    for (size_t k = 0; same && k < name.size(); ++k) {
      char16_t a = name[k], b = want[k];
      if (a >= u'a' && a <= u'z') a -= 32;
      if (b >= u'a' && b <= u'z') b -= 32;
      same = a == b;
    }
    if (same) {
      *lplpBuffer = const_cast<BYTE*>(base + at);
      // Given in characters with the terminating zero, not in bytes: "1.0" gives 4.
      if (puLen) *puLen = static_cast<UINT>(valueLen);
      return TRUE;
    }
    at += valueLen * 2;
  }
  return fail();
}
