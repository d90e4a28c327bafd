/*
 * Keeps the simulated board in files under the device root, so that all programs on that root see
 * one board. The state is a single fixed-size record, changed by reading it, applying a callback
 * and writing it back under one file lock; the same lock guards the log of calls, one line each. A
 * table ties text names to record members, and configuration, reading, setting and printing by
 * name all go through it. A missing or damaged record is replaced by defaults plus the root's
 * configuration.
 */
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "board/board_private.h"
#include "kernel/debug.h"
#include "kernel/devroot.h"

namespace platform::board {

namespace {

std::string StatePath() { return detail::BoardDir() + "/state.bin"; }
std::string LogPath() { return detail::BoardDir() + "/calls.log"; }

// Exactly one of the two member pointers is set, and the code tests u to tell which; an entry with
// both null would crash on use.
struct Field {
  const char* name;
  uint32_t BoardState::*u;  // unsigned fields
  int32_t BoardState::*i;   // signed fields
  int64_t lo = 0, hi = -1;  // the values the board can hold; hi < lo: the whole width
};

constexpr int64_t kSwitch = 1;  // on/off fields hold 0 or 1

// The order here is the order of FieldNames and FormatState. The ranges bind only values set by
// name, through ApplyField; code that changes the state through UpdateState has to keep them
// itself.
const Field kFields[] = {
    {"board-type", &BoardState::boardType, nullptr},
    {"rear-camera", &BoardState::rearCamera, nullptr, 0, kSwitch},
    {"acc", &BoardState::acc, nullptr},
    {"parking", &BoardState::parking, nullptr},
    {"sd-write-protect", &BoardState::sdWriteProtect, nullptr, 0, kSwitch},
    {"lcd-power", &BoardState::lcdPower, nullptr, 0, kSwitch},
    {"brightness", nullptr, &BoardState::brightness, 0, 10},
    {"touch", &BoardState::touchEnabled, nullptr, 0, kSwitch},
    {"touch-calibrations", &BoardState::touchCalibrations, nullptr},
    {"fmt-power", &BoardState::fmtPower, nullptr, 0, kSwitch},
    {"fmt-frequency-khz", &BoardState::fmtFrequencyKHz, nullptr, 87500, 108000},
    {"avin", &BoardState::avinOn, nullptr, 0, kSwitch},
    {"avin-volume", nullptr, &BoardState::avinVolume},
    {"audio-source", nullptr, &BoardState::audioSource},
    {"audio-output", &BoardState::audioOutput, nullptr},
    {"parking-line-mode", &BoardState::parkingLineMode, nullptr, 0, kSwitch},
    {"guide-reloads", &BoardState::guideReloadTotal, nullptr},
    {"booting-done", &BoardState::bootingDone, nullptr, 0, kSwitch},
    {"boot-done", &BoardState::bootDone, nullptr, 0, 255},
    {"usb-mode", &BoardState::usbMode, nullptr},
    {"video-input", &BoardState::videoInput, nullptr},
    {"front-camera", &BoardState::frontCamera, nullptr},
    {"video-handoffs", &BoardState::videoHandoffs, nullptr},
    {"status", &BoardState::status, nullptr},
    {"flag", &BoardState::flag, nullptr, 0, 255},
    {"written-value", &BoardState::writtenValue, nullptr},
    {"reset-requests", &BoardState::resetRequests, nullptr},
    {"vdc-input", &BoardState::vdcInput, nullptr},
    {"vdc-output", &BoardState::vdcOutput, nullptr},
    {"overlay-sets", &BoardState::overlaySets, nullptr},
    {"video-plane", &BoardState::videoPlane, nullptr, 0, kSwitch},
    {"tv-vertical", nullptr, &BoardState::tvVertical},
    {"tv-horizontal", nullptr, &BoardState::tvHorizontal},
    {"tv-bright", nullptr, &BoardState::tvBright},
    {"tv-contrast", nullptr, &BoardState::tvContrast},
    {"disp-information", nullptr, &BoardState::dispInformation},
    {"format-disks", &BoardState::formatDisks, nullptr},
};

BoardState Defaults() {
  BoardState s;
  // Clears any padding as well, since the record is written to the file byte for byte.
  std::memset(&s, 0, sizeof s);
  s.magic = kBoardMagic;
  s.lcdPower = 1;
  s.brightness = 5;
  s.touchEnabled = 1;
  s.fmtFrequencyKHz = 88100;
  s.status = 0;
  const char16_t version[] = u"1.00";
  // Copies five units, the four characters and the terminating null.
  std::memcpy(s.versionText, version, sizeof version);
  s.keyColour = {0, 248, 0, 248};
  s.tvBright = 5;
  s.tvContrast = 5;
  return s;
}

// Also returns null for "version" and "fail-code", which are not in the table; callers handle
// those names first.
const Field* FindField(std::string_view name) {
  for (const Field& f : kFields)
    if (name == f.name) return &f;
  return nullptr;
}

// Gives "0..10" for brightness, and the full unsigned or signed width for a field without limits
// of its own.
std::string RangeText(const Field& f) {
  if (f.hi >= f.lo) return std::to_string(f.lo) + ".." + std::to_string(f.hi);
  return f.u ? "0..4294967295" : "-2147483648..2147483647";
}

// Accepts on/off words and numbers in decimal, hexadecimal or octal; "0x10" is 16. Text after the
// number, even a space, refuses the whole value.
bool ParseNumber(std::string_view text, int64_t* value) {
  std::string t(text);
  if (t.empty()) return false;
  if (t == "on" || t == "true") return *value = 1, true;
  if (t == "off" || t == "false") return *value = 0, true;
  char* end = nullptr;
  long long v = std::strtoll(t.c_str(), &end, 0);
  if (!end || *end) return false;
  // Wide enough for signed and unsigned fields together; ApplyField narrows it. Thus 4294967295
  // passes here but is refused for "avin-volume". A number too long for strtoll comes back as its
  // extreme value and fails here too.
  if (v < INT32_MIN || v > UINT32_MAX) return false;
  *value = v;
  return true;
}

// Changes one field; false with the reason in *error when the name or value is refused.
bool ApplyField(BoardState& s, std::string_view name, std::string_view value, std::string* error) {
  if (name == "version") {
    std::u16string v = FromUtf8(value);
    // Counts UTF-16 units, so a character outside the basic plane takes two. The fifth unit stays
    // free for the terminating null.
    if (v.size() > 4) return *error = "version holds at most 4 characters", false;
    // Without the clearing, "2.0" written over "1.00" would read back as "2.00".
    std::memset(s.versionText, 0, sizeof s.versionText);
    std::memcpy(s.versionText, v.data(), v.size() * 2);
    return true;
  }
  const Field* f = FindField(name);
  if (!f) return *error = "no board field \"" + std::string(name) + "\"", false;
  int64_t v = 0;
  // The limits come from the table or else from the member's type: brightness gets 0 to 10, "acc"
  // 0 to 4294967295. They are held in 64 bits so that both types compare correctly.
  int64_t lo = f->hi >= f->lo ? f->lo : f->u ? 0 : INT32_MIN;
  int64_t hi = f->hi >= f->lo ? f->hi : f->u ? int64_t(UINT32_MAX) : INT32_MAX;
  if (!ParseNumber(value, &v) || v < lo || v > hi)
    return *error = "\"" + std::string(value) + "\" is not a value of " + f->name + " (" + RangeText(*f) + ")", false;
  // Nothing is stored until every check has passed, so a refused value leaves the record as it
  // was.
  if (f->u) s.*(f->u) = uint32_t(v);
  else s.*(f->i) = int32_t(v);
  return true;
}

// The root's configuration: "name value" lines applied when the board is first made.
void ApplyConfig(BoardState& s) {
  std::string text, line;
  ReadPlatformFile(PlatformDir("board") + "/board.conf", text, 64 << 10);
  std::istringstream in(text);
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string name, value;
    // Words after the second are ignored, and a name given twice takes its last good value.
    if (!(ls >> name >> value) || name[0] == '#') continue;
    std::string why;
    // One bad line is reported and skipped; the rest of the configuration still applies.
    if (!ApplyField(s, name, value, &why)) platform::DebugWrite("board.conf: bad setting \"" + line + "\": " + why + "\n");
  }
}

// The caller must hold BoardLock. A fresh board is returned but not saved, so until the first
// update writes the file, each read applies the configuration anew.
BoardState ReadUnlocked() {
  BoardState s;
  std::string bytes;
  if (ReadPlatformFile(StatePath(), bytes, sizeof s) && bytes.size() == sizeof s) {
    std::memcpy(&s, bytes.data(), sizeof s);
    if (s.magic == kBoardMagic) {
      // Readers of the version text run to the null, so one is forced even if the file's bytes
      // have none.
      s.versionText[4] = 0;
      return s;
    }
  }
  // Missing or damaged: a fresh board from the configuration.
  s = Defaults();
  ApplyConfig(s);
  return s;
}

// 0 when the state was replaced, else the errno of the failed step.
int WriteUnlocked(const BoardState& s) {
  // A state file of the record's size is written over in place (its readers
  // hold the lock too); anything else there is replaced whole.
  std::string path = StatePath();
  // O_NOFOLLOW refuses a symbolic link and O_NONBLOCK keeps a pipe under this name from hanging
  // the open; both cases then go to the replacement below.
  int in = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (in >= 0) {
    struct stat st;
    bool ok = ::fstat(in, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == off_t(sizeof s) &&
              ::pwrite(in, &s, sizeof s, 0) == ssize_t(sizeof s);
    // An error reported by close counts as a failed write, and the record is then written again as
    // a new file.
    if (::close(in) == 0 && ok) return 0;
  }
  // The fixed name serves all processes because writers hold the board lock.
  std::string tmp = path + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  ssize_t n = ::write(fd, &s, sizeof s);
  // A short write sets no errno, so it is reported as a full disk.
  int error = n == ssize_t(sizeof s) ? 0 : n < 0 ? errno : ENOSPC;
  // Keeps the first error, which is the cause; a later close error would hide it.
  if (::close(fd) != 0 && !error) error = errno;
  if (!error && platform::RenameReplacing(tmp, path) != 0) error = errno;
  if (error) ::unlink(tmp.c_str());
  return error;
}

// The log has one call per line with tabs between its parts, so a tab or line break inside a text
// would shift or split them: "a", tab, "b" becomes "a b".
std::string Clean(std::string_view text) {
  std::string t(text);
  for (char& c : t)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return t;
}

// The process's name, read once (a program keeps its name).
std::string ProgramName() {
  static const std::string name = [] {
    std::ifstream in("/proc/self/comm");
    std::string n;
    std::getline(in, n);
    return Clean(n);
  }();
  return name;
}

// The process's id, asked of the host once (and again in a forked child): every
// control call writes it in its line.
std::atomic<pid_t> g_processId{0};
pid_t ProcessId() {
  pid_t id = g_processId.load(std::memory_order_relaxed);
  if (id == 0) {
    static std::once_flag watched;
    // The handler is set up before the id is stored, so a fork after that clears the child's copy
    // and the child asks for its own id. It is set up once because each pthread_atfork call adds
    // another handler.
    std::call_once(watched, [] { pthread_atfork(nullptr, nullptr, [] { g_processId = 0; }); });
    id = ::getpid();
    g_processId.store(id, std::memory_order_relaxed);
  }
  return id;
}

}  // namespace

// The copy is out of date as soon as the lock is released. A change that depends on the old value
// belongs inside UpdateState, not between a read and a later write.
BoardState ReadState() {
  detail::BoardLock lock;
  return ReadUnlocked();
}

// Returns 0 or an errno. The callback runs once, under the lock, on either path below; if the
// lock's file cannot be opened it does not run at all.
int UpdateStateRaw(void (*change)(BoardState&, void*), void* context) {
  detail::BoardLock lock;
  if (lock.error()) return lock.error();
  // A state file of the record's size is read and written over through one descriptor.
  int fd = OpenPlatformFileForUpdate(StatePath());
  if (fd >= 0) {
    BoardState s;
    // A byte more than the record: the read gives exactly the record only from a file of its size.
    char bytes[sizeof s + 1];
    if (::pread(fd, bytes, sizeof bytes, 0) == ssize_t(sizeof s)) {
      std::memcpy(&s, bytes, sizeof s);
      if (s.magic == kBoardMagic) {
        s.versionText[4] = 0;
      } else {  // damaged: a fresh board from the configuration
        s = Defaults();
        ApplyConfig(s);
      }
      change(s, context);
      // Set after the callback, so no change can make the record look damaged to the next reader.
      s.magic = kBoardMagic;
      bool ok = ::pwrite(fd, &s, sizeof s, 0) == ssize_t(sizeof s);
      if (::close(fd) == 0 && ok) return 0;
      // The overwrite may have left the file half changed, so the same record, with its change
      // already applied, goes out again by the other route.
      return WriteUnlocked(s);
    }
    ::close(fd);
  }
  // Reached when the file is missing, cannot be opened or has another size.
  BoardState s = ReadUnlocked();
  change(s, context);
  s.magic = kBoardMagic;
  return WriteUnlocked(s);
}

// The line is built before the lock is taken and written by one call under it, so lines from
// different programs do not mix.
void RecordCall(std::string_view name, std::string_view args, std::string_view result) {
  std::string line = std::to_string(ProcessId()) + "\t" + ProgramName() + "\t" + Clean(name) + "\t" +
                     Clean(args) + "\t" + Clean(result) + "\n";
  detail::BoardLock lock;
  int fd = OpenPlatformFileForAppend(LogPath());
  // Losing a log line is accepted: the recorded call still returns its own result.
  if (fd < 0) return;
  ssize_t n = ::write(fd, line.data(), line.size());
  (void)n;
  ::close(fd);
}

std::vector<CallRecord> ReadCallLog() {
  detail::BoardLock lock;
  std::vector<CallRecord> calls;
  std::string text, line;
  ReadPlatformFile(LogPath(), text, size_t(256) << 20);
  std::istringstream in(text);
  while (std::getline(in, line)) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
      size_t tab = line.find('\t', start);
      // Empty parts are kept, so a call without arguments still has five.
      parts.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    // Skips a line cut short by a failed write, or any text not in the five-part form.
    if (parts.size() != 5) continue;
    CallRecord r;
    r.process = std::atoi(parts[0].c_str());
    r.program = parts[1];
    r.name = parts[2];
    r.args = parts[3];
    r.result = parts[4];
    calls.push_back(std::move(r));
  }
  return calls;
}

void ClearCallLog() {
  detail::BoardLock lock;
  ::unlink(LogPath().c_str());
}

std::vector<std::string> FieldNames() {
  std::vector<std::string> names;
  for (const Field& f : kFields) names.push_back(f.name);
  // These two have no table entry; GetField and SetField treat them separately under the same
  // spellings.
  names.push_back("version");
  names.push_back("fail-code");
  return names;
}

// An unknown name returns false and leaves the output string alone.
bool GetField(std::string_view name, std::string* value) {
  if (name == "fail-code") {
    *value = FailingControls();
    return true;
  }
  BoardState s = ReadState();
  if (name == "version") {
    *value = ToUtf8(std::u16string_view(s.versionText));
    return true;
  }
  const Field* f = FindField(name);
  if (!f) return false;
  *value = f->u ? std::to_string(s.*(f->u)) : std::to_string(s.*(f->i));
  return true;
}

bool SetField(std::string_view name, std::string_view value, std::string* error) {
  std::string why;
  // A caller may pass null for the reason; the rest of the function can then write to it without
  // checking.
  if (!error) error = &why;
  if (name == "fail-code") {
    bool done = SetFailingControl(value);
    if (done) RecordCall("devicectl:set", "fail-code=" + std::string(value), "1");
    else *error = "cannot add \"" + std::string(value) + "\" to the failing controls";
    return done;
  }
  // The value is checked first, so a bad one is named as such on any root.
  BoardState probe{};
  if (!ApplyField(probe, name, value, error)) return false;
  // The inner result can be ignored: whether ApplyField accepts depends on the name and value
  // alone, and the probe has just passed with both.
  int failed = UpdateState([&](BoardState& s) { ApplyField(s, name, value, error); });
  if (failed) {
    *error = "cannot write the board state in " + PlatformDir("board") + ": " + std::strerror(failed);
    return false;
  }
  // Logged only once the state is stored, so the log shows settings that took effect.
  RecordCall("devicectl:set", std::string(name) + "=" + std::string(value), "1");
  return true;
}

std::string FormatState() {
  // One read for the whole text, so all its lines show the board at the same moment.
  BoardState s = ReadState();
  std::string out;
  for (const Field& f : kFields) {
    out += f.name;
    out += " = ";
    out += f.u ? std::to_string(s.*(f.u)) : std::to_string(s.*(f.i));
    out += "\n";
  }
  auto rect = [](const int32_t* r) {
    return std::to_string(r[0]) + "," + std::to_string(r[1]) + "," + std::to_string(r[2]) + "," + std::to_string(r[3]);
  };
  out += "avin-rect = " + rect(s.avinRect) + "\n";
  out += "bvoyra-rect = " + rect(s.bvoyraRect) + "\n";
  out += "version = " + ToUtf8(std::u16string_view(s.versionText)) + "\n";
  return out;
}

namespace detail {

// Only builds the path; creating the folder is left to the lock below.
std::string BoardDir() { return DeviceRoot() + "/platform/board"; }

namespace {
// The lock this thread holds: how deep, and the error of its outer hold.
thread_local int t_lockDepth = 0;
// Kept per thread because an inner hold takes no lock itself but must report whether the outer one
// failed.
thread_local int t_lockError = 0;
}  // namespace

// Nested holds in one thread only count. Opening and locking the file a second time would wait for
// the first descriptor's lock, that is, for the thread itself, as when a change callback reads the
// state.
BoardLock::BoardLock() {
  if (t_lockDepth++ > 0) {
    m_error = t_lockError;
    return;
  }
  m_outer = true;
  // A file of its own, since the state file can be replaced by a rename, and a lock on the old
  // file would not stop those who open the new one.
  std::string path = BoardDir() + "/lock";
  m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (m_fd < 0 && errno == ENOENT) {  // a new root: its board folder is made once
    PlatformDir("board");
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  }
  if (m_fd < 0) m_error = errno;
  if (m_fd >= 0)
    while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
    }
  // Also stores 0, which clears an error left by an earlier hold.
  t_lockError = m_error;
}

BoardLock::~BoardLock() {
  --t_lockDepth;
  // Closing the descriptor releases the lock. The lock file itself stays, so that every process
  // keeps locking the same one.
  if (m_outer && m_fd >= 0) ::close(m_fd);
}

// The longest text, "0x" with eight digits and the null, takes 11 of the 16 bytes; 255 gives
// "0xFF".
std::string Hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%X", v);
  return b;
}

BOOL Logged(std::string_view name, const std::string& args, BOOL ok) {
  RecordCall(name, args, std::to_string(ok));
  return ok;
}

}  // namespace detail

}  // namespace platform::board
