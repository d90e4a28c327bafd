// devicectl: changes and shows a device root from outside its programs, and
// acts as the unit's hardware would (touches, remote keys, cards, camera).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "board/board.h"
#include "display/display.h"
#include "gdi/screen.h"
#include "kernel/devroot.h"
#include "kernel/process.h"
#include "power.h"
#include "windows.h"

#if __has_include("bus/bus.h")
#include "bus/bus.h"
// ProgramsRun and Windows compile their bus calls only when this is defined. Without it
// ProgramsRun reports that no program can be reached and returns false, so the commands that ask
// it stop there.
#define HU_HAVE_BUS 1
#endif

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// The shell's main frame, where the key driver delivers remote keys.
constexpr char16_t kMainFrameTitle[] = u"TrkProcMgr";
// How long `send` waits for the window to answer.
constexpr UINT kSendTimeoutMs = 10000;

// Returns 1 so that a command can end with `return Fail(...)`. The format may use at most two %s;
// arguments it does not use are ignored.
int Fail(const char* fmt, const std::string& a = {}, const std::string& b = {}) {
  std::fputs("devicectl: ", stderr);
  std::fprintf(stderr, fmt, a.c_str(), b.c_str());
  std::fputc('\n', stderr);
  return 1;
}

// A whole-string number: decimal, 0x hex, or negative; none of it left over.
std::optional<long long> ParseNumber(const std::string& text, long long lo, long long hi) {
  // strtoll would read an empty text as 0 with nothing left over, so it has to be refused before
  // the call.
  if (text.empty()) return std::nullopt;
  // strtoll sets errno on overflow but does not clear it on success; an older error would
  // otherwise reject a good number.
  errno = 0;
  char* end = nullptr;
  // Base 0 picks the base from the prefix: "0x1F" is 31, and a leading zero means octal, so "010"
  // is 8.
  long long v = std::strtoll(text.c_str(), &end, 0);
  if (errno || *end || v < lo || v > hi) return std::nullopt;
  return v;
}

// A 32-bit message parameter as the device carries it: wParam unsigned,
// lParam signed, so "-128" and "0xFFFFFF80" are the same value.
std::optional<uint32_t> ParseParam(const std::string& text) {
  // The LL suffix matters: as a plain 32-bit constant 0x80000000 is unsigned, and negating it
  // would give the same positive number instead of the lower bound.
  auto v = ParseNumber(text, -0x80000000LL, 0xFFFFFFFFLL);
  if (!v) return std::nullopt;
  return static_cast<uint32_t>(*v);
}

// Both outputs are written only when both texts are valid; on false they keep what they held,
// which in Touch and Drag is uninitialised, so callers must return.
bool ScreenPoint(const std::string& xs, const std::string& ys, int* x, int* y) {
  auto vx = ParseNumber(xs, 0, platform::gdi::kScreenWidth - 1);
  auto vy = ParseNumber(ys, 0, platform::gdi::kScreenHeight - 1);
  if (!vx || !vy) return false;
  *x = int(*vx);
  *y = int(*vy);
  return true;
}

// Commands that talk to programs need some to be running on the root.
bool ProgramsRun() {
  // Each failure prints its own reason here, so a caller only has to return 1.
  if (!fs::is_directory(platform::DeviceRoot())) {
    Fail("the device root %s does not exist", platform::DeviceRoot());
    return false;
  }
#ifdef HU_HAVE_BUS
  // Joining is also what the callers' later window, touch and screen calls build on, so this check
  // has to come before them.
  if (!platform::display::Join()) {
    Fail("cannot join the device bus of %s", platform::DeviceRoot());
    return false;
  }
  // This process has just joined the bus itself, so its own id must not count as a running
  // program.
  for (DWORD pid : platform::bus::LiveProcesses())
    if (pid != platform::bus::SelfPid()) return true;
  Fail("no program is running on the device root %s", platform::DeviceRoot());
#else
  Fail("this build has no device bus, so no program of %s can be reached", platform::DeviceRoot());
#endif
  return false;
}

// ---- board

int BoardShow(const Args&) {
  std::fputs(platform::board::FormatState().c_str(), stdout);
  return 0;
}

int BoardSet(const Args& a) {
  std::string why;
  if (!platform::board::SetField(a[0], a[1], &why)) return Fail("board set: %s", why);
  return 0;
}

int BoardLog(const Args&) {
  for (const auto& r : platform::board::ReadCallLog())
    std::fprintf(stdout, "%d %s %s(%s) = %s\n", r.process, r.program.c_str(), r.name.c_str(), r.args.c_str(), r.result.c_str());
  return 0;
}

// ---- screen and input

// A picture file is written where its folder exists and may be written; checked before the
// screen is asked for.
bool CanWritePicture(const std::string& file) {
  std::error_code ec;
  // A bare name such as "a.png" has an empty parent path; made absolute first, its folder is the
  // current directory.
  fs::path folder = fs::absolute(file, ec).parent_path();
  // Creating a file in a folder takes both write and search permission on it. This is only an
  // early check: the write can still fail, and the callers report that separately.
  if (file.empty() || fs::is_directory(file, ec) || !fs::is_directory(folder, ec) ||
      access(folder.c_str(), W_OK | X_OK) != 0) {
    Fail("cannot write %s", file);
    return false;
  }
  return true;
}

int Shot(const Args& a) {
  // The file is checked first, so a bad path is reported without joining the bus.
  if (!CanWritePicture(a[0]) || !ProgramsRun()) return 1;
  platform::gdi::SurfacePtr screen = platform::display::ComposeSharedScreen();
  if (!platform::gdi::WritePng(*screen, a[0])) return Fail("cannot write %s", a[0]);
  return 0;
}

// The guide lines the board shows over the rear camera, as a picture.
int Guide(const Args& a) {
  if (!CanWritePicture(a[0])) return 1;
  std::vector<uint8_t> bgr;
  if (!platform::board::ShownGuidePicture(&bgr)) return Fail("the board shows no guide lines");
  std::vector<uint32_t> pixels(bgr.size() / 3);
  // The board's bytes come as blue, green, red and WritePng takes 0x00RRGGBB: the bytes 10 20 30
  // (hex) become 0x00302010.
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = uint32_t(bgr[3 * i + 2]) << 16 | uint32_t(bgr[3 * i + 1]) << 8 | bgr[3 * i];
  // The size comes from the constants and not from the vector, so the picture must hold exactly
  // kGuideWidth * kGuideHeight pixels.
  if (!platform::gdi::WritePng(pixels.data(), platform::board::kGuideWidth, platform::board::kGuideHeight, a[0]))
    return Fail("cannot write %s", a[0]);
  return 0;
}

void NoteEmptyPoint(int x, int y) {
  // This is only a remark on standard error: the caller still injects the touch, and the exit
  // status stays 0.
  if (!platform::display::OwnerAt(x, y)) std::fprintf(stderr, "devicectl: no window at %d,%d; the touch is lost\n", x, y);
}

int Touch(const Args& a) {
  int x, y;
  // The point is checked before the root, so a typing mistake is reported even when no program
  // runs.
  if (!ScreenPoint(a[0], a[1], &x, &y)) return Fail("touch: \"%s %s\" is not a point of the 800x480 screen", a[0], a[1]);
  if (!ProgramsRun()) return 1;
  NoteEmptyPoint(x, y);
  platform::user::InjectTouch(platform::user::TouchKind::Down, x, y);
  platform::user::InjectTouch(platform::user::TouchKind::Up, x, y);
  return 0;
}

int Drag(const Args& a) {
  int x1, y1, x2, y2;
  if (!ScreenPoint(a[0], a[1], &x1, &y1)) return Fail("drag: \"%s %s\" is not a point of the 800x480 screen", a[0], a[1]);
  if (!ScreenPoint(a[2], a[3], &x2, &y2)) return Fail("drag: \"%s %s\" is not a point of the 800x480 screen", a[2], a[3]);
  if (!ProgramsRun()) return 1;
  // Only the starting point is looked up; the drag may end where there is no window.
  NoteEmptyPoint(x1, y1);
  using platform::user::TouchKind;
  platform::user::InjectTouch(TouchKind::Down, x1, y1);
  // A move about every 10 pixels, as a finger reports them.
  int steps = std::max(1, std::max(std::abs(x2 - x1), std::abs(y2 - y1)) / 10);
  // From (0,0) to (95,30) there are 95 / 10 = 9 steps, the first at (10,3). Multiplying before
  // dividing makes the last step land exactly on the end point, and a drag shorter than 10 pixels
  // still gets one move.
  for (int i = 1; i <= steps; ++i)
    platform::user::InjectTouch(TouchKind::Move, x1 + (x2 - x1) * i / steps, y1 + (y2 - y1) * i / steps);
  platform::user::InjectTouch(TouchKind::Up, x2, y2);
  return 0;
}

// The remote's keys by action; the code is what the key driver reports.
struct KeyName {
  const char* name;
  int code;
};
// Key looks names up in this table and Usage prints it, so a new row serves both. Codes without a
// row can still be sent by number.
const KeyName kKeys[] = {
    {"volume-down", 37},     {"channel-down", 38}, {"volume-up", 39},   {"channel-up", 40},
    {"back", 41},            {"navigation-key", 47}, {"mute", 113},     {"ok", 114},
    {"brightness-down", 115}, {"menu", 116},        {"brightness-up", 117}, {"navigation", 118},
    {"dmb", 119},            {"music", 120},        {"movie", 121},     {"photo", 123},
    {"layout-a", 124},       {"layout-b", 125},     {"previous", 126},  {"play-pause", 127},
    {"next", 128},           {"rewind", 129},       {"stop", 130},      {"forward", 131},
    {"repeat", 132},         {"shuffle", 134},      {"navigation-key-2", 135},
};

// The key driver reports an 8-bit code, sign-extended into the 32-bit wParam.
WPARAM KeyWParam(int code) { return static_cast<WPARAM>(static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(code)))); }

int Key(const Args& a) {
  std::optional<int> code;
  // Names must match exactly, including case; only a text that is no name is then tried as a
  // number, so "volume-up", "39" and "0x27" all give 39.
  for (const KeyName& k : kKeys)
    if (a[0] == k.name) code = k.code;
  if (!code)
    if (auto v = ParseNumber(a[0], 0, 255)) code = int(*v);
  if (!code) return Fail("key: \"%s\" is neither a key code 0..255 nor a key name (see devicectl --help)", a[0]);
  if (!ProgramsRun()) return 1;
  // The window is found by its title alone, whatever its class.
  HWND frame = FindWindowW(nullptr, kMainFrameTitle);
  if (!frame) return Fail("key: no window titled \"TrkProcMgr\" (the shell) takes remote keys");
  // Posting returns without waiting for the shell to handle the key. Codes from 128 up arrive
  // sign-extended: 128 becomes 0xFFFFFF80, while 39 stays 39.
  if (!PostMessageW(frame, RegisterWindowMessageW(u"WM_REMOKEYEVENT"), KeyWParam(*code), 0))
    return Fail("key: the shell's window did not take the key");
  return 0;
}

// A registered message's name: letters, digits and '_', not starting with a digit.
bool IsMessageName(const std::string& s) {
  // The cast is needed because the character functions are undefined for negative values, which
  // the bytes of non-ASCII text can be where char is signed.
  if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

int Send(const Args& a) {
  // A number is tried first. A text such as "12ab" fails as a number and, since names may not
  // begin with a digit, is refused instead of being registered as a message.
  std::optional<long long> number = ParseNumber(a[1], 1, 0xFFFF);
  if (!number && !IsMessageName(a[1]))
    return Fail("send: \"%s\" is neither a message number 1..0xFFFF nor a message name", a[1]);
  auto wp = ParseParam(a[2]);
  auto lp = ParseParam(a[3]);
  if (!wp || !lp) return Fail("send: wParam \"%s\" and lParam \"%s\" must be 32-bit numbers", a[2], a[3]);
  if (!ProgramsRun()) return 1;  // before any window call, so they reach the bus
  // WM_CLOSE is a fixed system message, and registering its name would yield a different number.
  // It is the only standard name translated here; others have to be given by number.
  UINT msg = number             ? UINT(*number)
             : a[1] == "WM_CLOSE" ? UINT(WM_CLOSE)
                                  : RegisterWindowMessageW(platform::FromUtf8(a[1]).c_str());
  if (!msg) return Fail("send: the name \"%s\" cannot be registered", a[1]);
  HWND h = FindWindowW(nullptr, platform::FromUtf8(a[0]).c_str());
  if (!h) return Fail("send: no window titled \"%s\"", a[0]);
  DWORD_PTR result = 0;
  // The two parameters widen differently: on a 64-bit host 0xFFFFFF80 becomes 4294967168 as wParam
  // but -128 as lParam. The call gives up after kSendTimeoutMs, so a hung window cannot block the
  // command for ever.
  if (!SendMessageTimeoutW(h, msg, static_cast<WPARAM>(*wp), static_cast<LPARAM>(static_cast<int32_t>(*lp)), SMTO_NORMAL,
                           kSendTimeoutMs, &result))
    return Fail("send: the window \"%s\" did not answer (it ended, or is busy)", a[0]);
  // LRESULT is signed, so an answer of -1 is printed as -1 and not as a large positive number.
  std::fprintf(stdout, "%lld\n", static_cast<long long>(static_cast<LRESULT>(result)));
  return 0;
}

int Windows(const Args&) {
  if (!ProgramsRun()) return 1;
#ifdef HU_HAVE_BUS
  std::map<DWORD, std::string> programs;
  // A window on the bus carries only a process id, so the names are collected first from the
  // root's process list.
  for (const auto& p : platform::ListRootProcesses()) programs[p.pid] = p.programName;
  std::fprintf(stdout, "%-3s %-10s %-7s %-7s %-16s %-16s %-19s %s\n", "Z", "HWND", "PID", "TID", "PROGRAM", "STATE",
               "RECT", "CLASS / TITLE");
  int z = 0;
  for (const auto& w : platform::bus::TopWindows()) {
    // The list of processes and the list of windows are taken at different moments, so an owner
    // may be absent; it is then shown as "?".
    std::string program = programs.count(w.pid) ? programs[w.pid] : "?";
    std::string state = w.visible ? "visible" : "hidden";
    if (w.topmost) state += ",topmost";
    char rect[48];
    // Four 32-bit values of up to 11 characters and three commas make 47 characters, so the buffer
    // just holds them with the terminating zero.
    std::snprintf(rect, sizeof rect, "%ld,%ld,%ld,%ld", long(w.rect.left), long(w.rect.top), long(w.rect.right),
                  long(w.rect.bottom));
    std::fprintf(stdout, "%-3d 0x%08x %-7u %-7u %-16s %-16s %-19s \"%s\" \"%s\"\n", z++,
                unsigned(reinterpret_cast<uintptr_t>(w.hwnd)), unsigned(w.pid), unsigned(w.tid), program.c_str(),
                state.c_str(), rect,
                platform::ToUtf8(w.cls).c_str(), platform::ToUtf8(w.title).c_str());
  }
#endif
  return 0;
}

// ---- storage volumes: a volume is present while its folder exists in the
// device's root folder; a removed one keeps its files for the next insert.

std::string KeptVolume(const std::string& name) { return platform::PlatformDir("volumes") + "/" + name; }

// The host folder of "\NAME", spelled as it exists; "" when the root has no device folder.
std::string VolumeFolder(const std::string& name, bool* exists) {
  platform::ResolvedPath r = platform::ResolveDevicePathA("\\" + name);
  if (r.status == platform::PathStatus::ParentMissing) {
    std::error_code ec;
    // The error is not looked at, because resolving the path again shows whether the folder is
    // there now.
    fs::create_directories(platform::DeviceRoot() + "/device", ec);
    r = platform::ResolveDevicePathA("\\" + name);
  }
  *exists = r.exists;
  return r.status == platform::PathStatus::Ok ? r.hostPath : std::string();
}

// Puts a whole folder at `target` in one rename, so a folder watch sees the
// volume appear at once with its files in it.
bool MoveInto(const fs::path& from, const fs::path& target, std::error_code& ec) {
  // A rename works only within one file system and does not replace a folder that has files in it;
  // callers must be ready for false and find the reason in `ec`.
  fs::rename(from, target, ec);
  return !ec;
}

int VolumeInsert(const std::string& name, const std::string& label, const std::string& from) {
  bool exists = false;
  std::string target = VolumeFolder(name, &exists);
  if (target.empty()) return Fail("the device root %s is not usable", platform::DeviceRoot());
  if (exists) return Fail("%s is already inserted", label);
  std::error_code ec;
  // Files given by the user take precedence: a volume kept from an earlier remove is neither used
  // nor deleted here, but the next remove replaces it.
  if (!from.empty()) {
    if (!fs::is_directory(from)) return Fail("%s: \"%s\" is not a folder", label, from);
    // Copying takes time, so it happens away from the device's folder and only the finished copy
    // is moved in. The process id keeps two commands running at once from sharing a staging
    // folder.
    fs::path staging = platform::PlatformDir("volumes") + "/.incoming-" + std::to_string(getpid());
    // A process that had the same id may have left a half-made copy; its files would otherwise mix
    // with the new ones.
    fs::remove_all(staging, ec);
    fs::copy(from, staging, fs::copy_options::recursive, ec);
    // The move is tried only after a complete copy. The clean-up overwrites `ec`, which is why the
    // message names the folder and not the system's reason.
    if (ec || !MoveInto(staging, target, ec)) {
      fs::remove_all(staging, ec);
      return Fail("%s: cannot copy the files of \"%s\"", label, from);
    }
    return 0;
  }
  // Without a folder, the volume last removed comes back with its files; only if none is kept is
  // an empty one made below.
  if (fs::is_directory(KeptVolume(name))) {
    if (!MoveInto(KeptVolume(name), target, ec)) return Fail("%s: cannot put the volume back (%s)", label, ec.message());
    return 0;
  }
  if (!fs::create_directory(target, ec)) return Fail("%s: cannot make the volume (%s)", label, ec.message());
  return 0;
}

int VolumeRemove(const std::string& name, const std::string& label) {
  bool exists = false;
  std::string target = VolumeFolder(name, &exists);
  if (!exists) return Fail("%s is not inserted", label);
  std::error_code ec;
  // The rename below cannot replace a folder with files in it, so the older kept copy goes first.
  // Only the contents of the latest removal survive.
  fs::remove_all(KeptVolume(name), ec);
  if (!MoveInto(target, KeptVolume(name), ec)) {
    // Another file system: the files cannot be kept, the volume still goes.
    fs::remove_all(target, ec);
    // By now `ec` holds the outcome of the deletion, no longer that of the failed rename.
    if (ec) return Fail("%s: cannot remove the volume (%s)", label, ec.message());
  }
  return 0;
}

int Volume(const std::string& name, const std::string& label, const Args& a) {
  // The first word is there for both callers: the command table demands at least one value for
  // `card` and two for `usb`, of which the port is already taken off.
  if (a[0] == "insert") return VolumeInsert(name, label, a.size() > 1 ? a[1] : std::string());
  // A folder after "remove" is refused with the usage message instead of being ignored.
  if (a[0] == "remove" && a.size() == 1) return VolumeRemove(name, label);
  return Fail("%s: say \"insert [FOLDER]\" or \"remove\"", label);
}

int Card(const Args& a) { return Volume("SDMMC DISK", "the SD card", a); }

int Usb(const Args& a) {
  auto n = ParseNumber(a[0], 1, 9);
  if (!n) return Fail("usb: \"%s\" is not a USB port 1..9", a[0]);
  // The first port's folder has no number: port 1 is "USB DISK", port 2 is "USB DISK2".
  std::string name = *n == 1 ? "USB DISK" : "USB DISK" + std::to_string(*n);
  return Volume(name, "USB disk " + a[0], Args(a.begin() + 1, a.end()));
}

// ---- rear camera

int Camera(const Args& a) {
  bool on = a[0] == "on";
  if (!on && a[0] != "off") return Fail("camera: say \"on\" or \"off\", not \"%s\"", a[0]);
  // The board changes before the event goes out, so a program that reads the board on receiving it
  // finds the new state. The change also stays when no program runs, although the command then
  // returns 1.
  platform::board::UpdateState([on](platform::board::BoardState& s) { s.rearCamera = on ? 1 : 0; });
  if (!ProgramsRun()) return Fail("camera: the board's rear camera is %s, but no program was told", on ? "on" : "off");
  // The camera side's values: on is wParam 1, lParam 1; off is wParam 0, lParam 2.
  if (!PostMessageW(HWND_BROADCAST, RegisterWindowMessageW(u"WM_CAMIN_EVENT"), on ? 1 : 0, on ? 1 : 2))
    return Fail("camera: the event could not be broadcast");
  return 0;
}

// ---- programs

// A program of the root's table, started as the unit's file explorer would:
// nothing on the unit starts some of them (Trackmark). Prints its process id.
int Start(const Args& a) {
  std::u16string path = platform::FromUtf8(a[0]);
  if (platform::LookupProgram(path).empty())
    return Fail("start: the program table of %s has no program \"%s\"", platform::DeviceRoot(), a[0]);
  // This holds the arguments only; the program's path is passed to CreateProcessW separately.
  std::u16string line;
  for (size_t i = 1; i < a.size(); ++i) {
    if (i > 1) line += u' ';
    // Arguments that are empty or hold a space need quotes to stay one argument each: a, b c and
    // an empty one become a "b c" "".
    bool quote = a[i].empty() || a[i].find(' ') != std::string::npos;
    line += quote ? u"\"" + platform::FromUtf8(a[i]) + u"\"" : platform::FromUtf8(a[i]);
  }
  // The program's output goes where the unit's programs' goes (the run's log
  // or terminal), or without a run to this command's standard error: never to
  // its standard output, so `devicectl start ... | tee` returns at once.
  int ownOut = fcntl(1, F_DUPFD_CLOEXEC, 3), ownErr = fcntl(2, F_DUPFD_CLOEXEC, 3);
  int out = -1, err = -1;
  if (devicectl::OpenRunOutput(&out, &err)) {
    // A descriptor made by dup2 is not closed on exec, so the new program inherits the run's
    // output as its 1 and 2; the originals are then no longer needed.
    dup2(out, 1);
    dup2(err, 2);
    close(out);
    close(err);
  } else if (ownErr >= 0) {
    // No run to write to: standard output is pointed at this command's standard error for the
    // length of the start.
    dup2(ownErr, 1);
  }
  PROCESS_INFORMATION pi{};
  BOOL started = CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi);
  // Both streams are restored before anything is printed, or the process id and the error message
  // below would go to the program's output.
  if (ownOut >= 0) dup2(ownOut, 1), close(ownOut);
  if (ownErr >= 0) dup2(ownErr, 2), close(ownErr);
  if (!started) return Fail("start: \"%s\" could not be started", a[0]);
  // Closing the handles does not end the program; it runs on after this command returns.
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  std::fprintf(stdout, "%u\n", unsigned(pi.dwProcessId));
  return 0;
}

// `run` gets only the values after the command's words, and main has already checked their number
// against minArgs and maxArgs. The handlers therefore index their arguments without testing the
// size, so lowering minArgs means changing the handler too.
struct Command {
  std::vector<std::string> words;  // the command's words
  size_t minArgs, maxArgs;         // values after them
  // A usage text may span lines; a continued line carries its own two-space indent to match what
  // Usage puts before the first.
  const char* usage;
  int (*run)(const Args&);
};

// The order of rows decides only the order in the help, since main chooses the match with the most
// words.
const Command kCommands[] = {
    {{"board", "set"}, 2, 2, "board set NAME VALUE    change a board field", BoardSet},
    {{"board", "log"}, 0, 0, "board log               list the recorded board calls", BoardLog},
    {{"board"}, 0, 0, "board                   print the board state", BoardShow},
    {{"shot"}, 1, 1, "shot FILE.png           write the composed screen", Shot},
    {{"guide"}, 1, 1, "guide FILE.png          write the board's guide-line picture", Guide},
    {{"touch"}, 2, 2, "touch X Y               tap the screen", Touch},
    {{"drag"}, 4, 4, "drag X1 Y1 X2 Y2        move a finger across the screen", Drag},
    {{"key"}, 1, 1, "key CODE|NAME           press a remote key (codes 0..255)", Key},
    {{"card"}, 1, 2, "card insert [FOLDER]    insert the SD card (its files from FOLDER)\n"
                     "  card remove             remove the SD card", Card},
    {{"usb"}, 2, 3, "usb N insert [FOLDER]   insert a USB disk at port N (1..9)\n"
                    "  usb N remove            remove it", Usb},
    {{"camera"}, 1, 1, "camera on|off           the rear camera comes on or goes off", Camera},
    {{"windows"}, 0, 0, "windows                 list the top-level windows, top first", Windows},
    {{"send"}, 4, 4, "send TITLE MSG WP LP    send a message (a number or a registered name)", Send},
    {{"start"}, 1, 16, "start PATH [ARG...]     start a program of the root's table (prints its id)", Start},
    {{"power", "on"}, 0, 2, "power on [--log FILE]   power the unit on and stay while it runs (Ctrl+C powers it off)",
     devicectl::PowerOn},
    {{"power", "off"}, 0, 0, "power off               close every program of the unit, then end what is left",
     devicectl::PowerOff},
    {{"power"}, 0, 0, "power                   print whether the unit is on, and its programs", devicectl::PowerShow},
};

// The caller picks stream and status: a request for help goes to standard output with 0, an
// unknown command to standard error with 2.
int Usage(FILE* out, int status) {
  std::fprintf(out, "usage: devicectl [--root DIR] COMMAND   (the root defaults to OMNIDECK_ROOT)\n");
  for (const Command& c : kCommands) std::fprintf(out, "  %s\n", c.usage);
  std::fprintf(out, "board fields:");
  for (const auto& n : platform::board::FieldNames()) std::fprintf(out, " %s", n.c_str());
  std::fprintf(out, "\nkey names:");
  for (const KeyName& k : kKeys) std::fprintf(out, " %s=%d", k.name, k.code);
  std::fprintf(out, "\n");
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // This comes before `args` is built because commands are matched from the first argument, where
  // `--root DIR` would be in the way.
  platform::TakeRootArgument(argc, argv);
  Args args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) return Usage(stdout, 0);
  const Command* best = nullptr;
  for (const Command& c : kCommands) {
    // The size test has to come first: std::equal would read past the end of `args` when fewer
    // words were typed than the command has.
    if (args.size() < c.words.size() || !std::equal(c.words.begin(), c.words.end(), args.begin())) continue;
    // "board set NAME VALUE" matches both "board" and "board set"; the longer one wins, or `set`
    // would be counted as a value.
    if (!best || c.words.size() > best->words.size()) best = &c;
  }
  if (!best) return Usage(stderr, 2);
  size_t n = args.size() - best->words.size();
  if (n < best->minArgs || n > best->maxArgs) {
    std::fprintf(stderr, "devicectl: wrong arguments; usage:\n  %s\n", best->usage);
    return 2;
  }
  // The root is examined only once the command line is valid, so usage mistakes return 2 whatever
  // the state of the root, and a bad root returns 1.
  if (std::string why = platform::DeviceRootProblem(); !why.empty())
    return Fail("the device root cannot be used: %s", why);
  return best->run(Args(args.begin() + long(best->words.size()), args.end()));
}
