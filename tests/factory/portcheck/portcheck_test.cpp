// Portcheck in the test's process over socat pseudo-terminals: loop-backs
// (the far end runs cat), a far end that only reads, and ports that are not
// mapped. The program's threads run in virtual time; the far ends run on their
// own, so each wait for an echo is for an outcome, bounded in real time.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bus/bus.h"
#include "device_test.h"
#include "dialog_check.h"
#include "gdi/gdi.h"
#include "gdi/screen.h"
#include "kernel/devroot.h"
#include "portcheck.h"
#include "screen_check.h"

namespace {

const HINSTANCE kInstance = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x10000));
// The comma expression runs AddPortcheckResources while the program's globals are initialised, so
// the dialog and other resources are registered before a test creates a window.
const bool kResources = (AddPortcheckResources(), true);

// Polls in real time on steady_clock, so a wait here leaves the virtual clock where it is. The
// condition runs many times, and callers use that to assign a handle inside it and keep the last
// value.
bool Eventually(const std::function<bool()>& condition, int seconds = 20) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < until) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // One last look after the deadline, so an outcome that came during the final sleep still counts.
  return condition();
}

// socat on one pseudo-terminal, whose other end echoes every byte (cat) or
// only reads. `socat -x` dumps what passed; Sent() is what the program wrote.
class FarEnd {
 public:
  // Starts socat in a child process and returns once its link exists. If the link does not come
  // within ten seconds, for example because socat is not installed and the child exits with 127,
  // Stop() reaps the child and Ok() gives false.
  FarEnd(const std::string& folder, const std::string& name, bool echo)
      : m_link(folder + "/" + name), m_dump(m_link + ".dump") {
    // Raw mode without echo keeps the terminal itself from returning or translating bytes.
    // Otherwise a far end that only reads would still seem to answer.
    std::string pty = "pty,raw,echo=0,link=" + m_link;
    // With cat, data runs both ways and each byte comes back. With -u it runs one way, from the
    // terminal to /dev/null, so nothing returns.
    std::vector<std::string> args = echo ? std::vector<std::string>{"socat", "-x", pty, "EXEC:cat"}
                                         : std::vector<std::string>{"socat", "-u", "-x", pty, "OPEN:/dev/null"};
    m_pid = fork();
    if (m_pid == 0) {
      // socat writes its -x dump to standard error, so that descriptor becomes the dump file
      // Sent() reads.
      int err = open(m_dump.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (err >= 0) dup2(err, 2);
      // The child inherits the test's open descriptors. Closing them keeps socat from holding the
      // test's files and ports open after the test has closed them.
      for (int fd = 3; fd < 256; ++fd) close(fd);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      // Reached when exec fails. _exit skips the static destructors and buffered output the child
      // copied from the test process.
      _exit(127);
    }
    if (!Eventually([&] { return access(m_link.c_str(), F_OK) == 0; }, 10)) Stop();
  }
  ~FarEnd() { Stop(); }
  bool Ok() const { return m_pid > 0; }
  const std::string& Link() const { return m_link; }
  // The bytes of the dump's "> " records (pseudo-terminal to the far end).
  std::string Sent() const {
    // The file is read afresh on each call, so a caller can poll while socat is still writing.
    // After a "> " header, a line " 30 31" adds "01"; a "< " header turns collecting off until the
    // next "> ".
    std::ifstream in(m_dump);
    std::string line, bytes;
    bool outgoing = false;
    while (std::getline(in, line)) {
      if (line.rfind("> ", 0) == 0) outgoing = true;
      else if (line.rfind("< ", 0) == 0) outgoing = false;
      else if (outgoing && !line.empty() && line[0] == ' ') {
        std::istringstream hex(line);
        unsigned v;
        while (hex >> std::hex >> v) bytes += char(v);
      }
    }
    return bytes;
  }

 private:
  // May be called twice: the first call sets m_pid to -1 and the second returns at once. The guard
  // also matters because kill with -1 would signal every process this user may signal. waitpid
  // makes sure socat is gone before the call returns.
  void Stop() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }
  // The order of these two counts: m_dump is built from m_link, and members are initialised in the
  // order of their declaration.
  std::string m_link, m_dump;
  pid_t m_pid = -1;
};

PORTCHECK_PORT* const kPorts[] = {&g_Com2Port, &g_Com3Port, &g_Com4Port, &g_Com5Port};

using Lines = std::vector<std::u16string>;

// One list entry a digit: "01" gives the two lines "0" and "1".
Lines Digits(const char* digits) {
  Lines v;
  for (const char* p = digits; *p; ++p) v.push_back(std::u16string(1, char16_t(*p)));
  return v;
}
// Appends without sorting. The program's lists are sorted, so callers must pass the parts in
// sorted order: digits come before the "COM" messages.
Lines Plus(Lines v, const Lines& more) {
  v.insert(v.end(), more.begin(), more.end());
  return v;
}

// Every LB_ADDSTRING a list got, also once its window is gone.
std::map<HWND, std::pair<WNDPROC, Lines>> g_added;
// Stands in front of a list's own window procedure, which Record() stored under the same handle,
// and passes each message on so the list works as before.
LRESULT CALLBACK RecordingProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto& entry = g_added[h];
  if (msg == LB_ADDSTRING) entry.second.push_back(reinterpret_cast<LPCWSTR>(lp));
  return CallWindowProcW(entry.first, h, msg, wp, lp);
}

// Runs Portcheck on a thread of the test process, so tests can read its global ports and list
// handles directly. Far() comes before the START that is to open that port; Start() comes before
// anything that uses a window.
class Portcheck : public hutest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    platform::serial::RegisterPorts();
    ASSERT_TRUE(platform::bus::Join());
    const WCHAR* names[] = {u"COM2", u"COM3", u"COM4", u"COM5"};
    const WCHAR* devices[] = {u"COM2:", u"COM3:", u"COM4:", u"COM5:"};
    // The ports are globals of the program and outlive a test, so each test puts them back to
    // unopened, with the name the lists show and the device name that is opened.
    for (int i = 0; i < 4; ++i) *kPorts[i] = PORTCHECK_PORT{names[i], devices[i], INVALID_HANDLE_VALUE};
    g_added.clear();
  }
  // The order matters: the program's thread ends first, then the ports are stopped, and after that
  // the far ends go, so no port is still in use when its pseudo-terminal disappears.
  void TearDown() override {
    if (m_ui) {
      if (IsWindow(m_main)) PostMessageW(m_main, WM_COMMAND, IDC_EXIT, 0);
      // A test may already have seen the thread end; the handle stays signalled, so this second
      // wait succeeds at once.
      EXPECT_TRUE(Ended());
      CloseHandle(m_ui);
    }
    // A close by Alt+F4 leaves the ports to the end of the process: this process goes on.
    for (PORTCHECK_PORT* port : kPorts) StopPortcheckPort(port);
    m_far.clear();
    platform::bus::Leave();
    DeviceTest::TearDown();
  }

  // The port is mapped after the link exists. A port number without this call stays absent, and
  // the program's attempt to open it fails.
  void Far(int n, bool echo) {
    auto end = std::make_unique<FarEnd>(Root(), "com" + std::to_string(n), echo);
    ASSERT_TRUE(end->Ok()) << "socat made no pseudo-terminal";
    platform::serial::MapPort(n, end->Link());
    m_far[n] = std::move(end);
  }
  void Start() {
    // PortcheckWinMain's return value becomes the thread's exit code, which Ended() can hand to
    // the test.
    m_ui = CreateThread(nullptr, 0, [](LPVOID) -> DWORD {
      return static_cast<DWORD>(PortcheckWinMain(kInstance, nullptr, nullptr, SW_SHOW));
    }, nullptr, 0, nullptr);
    ASSERT_TRUE(Eventually([&] { return (m_main = FindWindowW(u"PORTCHECK", u"Gps Serial Test Program")) != nullptr; }));
    platform::clock::Advance(0);
  }
  // The program's threads settled after a step of virtual time.
  static void Settle() { platform::clock::Advance(0); }
  // Polls with a zero timeout and moves the clock itself, because a blocking wait would leave
  // virtual time standing. 200 steps of 10 ms give the program two seconds of virtual time to end.
  bool Ended(DWORD* code = nullptr) {
    for (int i = 0; i < 200; ++i) {
      if (WaitForSingleObject(m_ui, 0) == WAIT_OBJECT_0) {
        if (code) GetExitCodeThread(m_ui, code);
        return true;
      }
      platform::clock::Advance(10);
    }
    return false;
  }
  void Click(HWND button) {
    SendMessageW(button, BM_CLICK, 0, 0);
    Settle();
  }
  // LB_GETTEXT takes no buffer size, so entries must stay below 64 characters.
  static Lines Items(HWND list) {
    Lines v;
    LRESULT n = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      WCHAR text[64] = {};
      SendMessageW(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
      v.push_back(text);
    }
    return v;
  }
  // Waits for at least n entries, so one too many passes here; the exact contents are checked with
  // Items().
  static bool HasCount(HWND list, size_t n) {
    return Eventually([&] { return size_t(SendMessageW(list, LB_GETCOUNT, 0, 0)) >= n; });
  }
  // Strings added before this call are not noted. SetWindowLongPtrW returns the previous
  // procedure, which RecordingProc needs for forwarding.
  static void Record(HWND list) {
    g_added[list].first = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(RecordingProc)));
  }
  // Alt goes down before the key and up after it, so the program sees Alt held for the whole
  // press.
  static void Key(UINT vk, bool alt) {
    if (alt) platform::user::InjectKey(VK_MENU, true);
    platform::user::InjectKey(vk, true);
    platform::user::InjectKey(vk, false);
    if (alt) platform::user::InjectKey(VK_MENU, false);
    Settle();
  }

  // Null means no program thread was started, and TearDown then skips ending it.
  HANDLE m_ui = nullptr;
  HWND m_main = nullptr;
  std::map<int, std::unique_ptr<FarEnd>> m_far;
};

TEST_F(Portcheck, TenWritePeriodsOverLoopBacksAReadingEndAndAnAbsentPort) {
  Far(2, true);
  Far(3, true);
  Far(4, false);
  Start();
  Click(g_hStartButton);
  // One digit a period: each looped digit is back before the next period starts.
  for (size_t k = 1; k <= 10; ++k) {
    ASSERT_TRUE(HasCount(g_Com2Port.hRightList, k)) << k;
    ASSERT_TRUE(HasCount(g_Com3Port.hRightList, k)) << k;
    // The first digit goes out at START itself, so ten digits take nine steps, 4500 ms. Stepping
    // after the tenth would begin the next period before the lists are compared.
    if (k < 10) platform::clock::Advance(500);
  }
  const Lines ten = Digits("0123456789");
  // The left list holds the digits written and the result of opening, the right list the digits
  // read back. COM4 therefore writes all ten but has an empty right list.
  struct Expect {
    PORTCHECK_PORT* port;
    Lines left, right;
  } cases[] = {
      {&g_Com2Port, Plus(ten, {u"COM2 Open success!"}), ten},
      {&g_Com3Port, Plus(ten, {u"COM3 Open success!"}), ten},
      {&g_Com4Port, Plus(ten, {u"COM4 Open success!"}), {}},
      {&g_Com5Port, {u"COM5 Open fail!"}, {}},
  };
  for (const Expect& c : cases) {
    EXPECT_EQ(Items(c.port->hTitleList), Lines{std::u16string(c.port->name) + u" SERIAL TEST!"});
    EXPECT_EQ(Items(c.port->hLeftList), c.left) << platform::ToUtf8(c.port->name);
    EXPECT_EQ(Items(c.port->hRightList), c.right) << platform::ToUtf8(c.port->name);
  }
  for (int n : {2, 3, 4}) {
    // The dump is written by another process and may lag behind, so the length is awaited before
    // the exact bytes are compared.
    EXPECT_TRUE(Eventually([&] { return m_far[n]->Sent().size() >= 10; })) << n;
    EXPECT_EQ(m_far[n]->Sent(), "0123456789") << n;
  }

  std::string shot = Root() + "/portcheck.png";
  ASSERT_EQ(hutest::RunCommand(hutest::BinaryDir() + "/tools/devicectl/devicectl --root " + Root() + " shot '" + shot +
                               "' >/dev/null 2>&1"),
            0);
  std::string size;
  hutest::RunCommand("identify -format %wx%h '" + shot + "'", &size);
  EXPECT_EQ(size, "800x480");
  if (const char* keep = std::getenv("HU_SHOTS_DIR"))
    hutest::RunCommand("cp '" + shot + "' '" + std::string(keep) + "/portcheck.png'");

  // The eleventh period starts the digits again: the sorted lists gather the repeats.
  platform::clock::Advance(500);
  // The digit after 9 is 0 again, so the sorted list begins 0, 0, 1 and has eleven entries.
  ASSERT_TRUE(HasCount(g_Com2Port.hRightList, 11));
  EXPECT_EQ(Items(g_Com2Port.hRightList), Plus({u"0"}, ten));
  EXPECT_EQ(Items(g_Com4Port.hLeftList), Plus(Plus({u"0"}, ten), {u"COM4 Open success!"}));
}

std::mutex g_logLock;
std::vector<std::string> g_log;
void CatchLog(std::string_view line) {
  std::lock_guard<std::mutex> g(g_logLock);
  // Cuts line ends. For a line of nothing but line ends, find_last_not_of gives npos, and adding 1
  // wraps to 0, which stores an empty string.
  g_log.emplace_back(line.substr(0, line.find_last_not_of("\r\n") + 1));
}

TEST_F(Portcheck, StartAgainReportsOpenPortsAsFailedAndOpensAPortMappedSince) {
  Far(2, true);
  Start();
  platform::SetDebugHook(CatchLog);
  Click(g_hStartButton);
  Click(g_hStartButton);
  platform::SetDebugHook(nullptr);
  {
    std::lock_guard<std::mutex> g(g_logLock);
    // An unmapped port fails in CreateFile with code 2, file not found, while the second START on
    // the open COM2 is reported by the CreateEvent line.
    const std::string lines[] = {"COM2 Port Open Success!", "COM3::CreateFile Failed --> 2",
                                 "COM2::CreateEvent() FAILED!", "COM5::CreateFile Failed --> 2"};
    for (const std::string& want : lines)
      EXPECT_NE(std::find(g_log.begin(), g_log.end(), want), g_log.end()) << want;
  }
  // A single "0" after two STARTs shows that the failed second opening wrote no digit of its own.
  EXPECT_EQ(Items(g_Com2Port.hLeftList), (Lines{u"0", u"COM2 Open fail!", u"COM2 Open success!"}));
  EXPECT_EQ(Items(g_Com5Port.hLeftList), (Lines{u"COM5 Open fail!", u"COM5 Open fail!"}));

  Far(5, true);
  PostMessageW(m_main, WM_COMMAND, IDM_START, 0);  // the menu's START
  Settle();
  EXPECT_EQ(Items(g_Com5Port.hLeftList), (Lines{u"0", u"COM5 Open fail!", u"COM5 Open fail!", u"COM5 Open success!"}));
  EXPECT_EQ(Items(g_Com3Port.hLeftList), (Lines{u"COM3 Open fail!", u"COM3 Open fail!", u"COM3 Open fail!"}));
  // Each first digit looped back before the period ends: a reader that takes
  // it only later would wait out its pause in a period already over.
  ASSERT_TRUE(HasCount(g_Com2Port.hRightList, 1));
  ASSERT_TRUE(HasCount(g_Com5Port.hRightList, 1));
  platform::clock::Advance(500);
  // The first opening of COM2 goes on as before, one digit a period.
  ASSERT_TRUE(HasCount(g_Com2Port.hRightList, 2));
  ASSERT_TRUE(HasCount(g_Com5Port.hRightList, 2));
  EXPECT_EQ(Items(g_Com2Port.hRightList), Digits("01"));
  EXPECT_EQ(Items(g_Com5Port.hRightList), Digits("01"));
  // Two refused openings of COM2 sent nothing: the far end got just the first opening's two
  // digits.
  EXPECT_TRUE(Eventually([&] { return m_far[2]->Sent() == "01"; })) << m_far[2]->Sent();
}

TEST_F(Portcheck, GpsOpenAndExitStopEveryOpenPort) {
  Far(2, true);
  Far(4, false);
  Start();
  PostMessageW(m_main, WM_COMMAND, IDM_GPS_OPEN, 0);
  Settle();
  PostMessageW(m_main, WM_COMMAND, IDM_GPS_OPEN, 0);
  Settle();
  EXPECT_EQ(Items(g_Com2Port.hLeftList), (Lines{u"0", u"GPS port Open fail!", u"GPS port Open success!"}));
  Click(g_hStartButton);
  // Recording begins after the opening messages, so what is noted below comes from the exit alone.
  Record(g_Com2Port.hLeftList);
  Record(g_Com4Port.hLeftList);
  Record(g_Com5Port.hLeftList);
  // The handles are kept because they are the keys into g_added after the windows are destroyed.
  HWND com2 = g_Com2Port.hLeftList, com4 = g_Com4Port.hLeftList, com5 = g_Com5Port.hLeftList;
  Click(g_hExitButton);
  DWORD code = 1;
  ASSERT_TRUE(Ended(&code));
  EXPECT_EQ(code, 0u);
  EXPECT_FALSE(IsWindow(m_main));
  EXPECT_EQ(g_added[com2].second, (Lines{u"COM2 port close success!"}));
  EXPECT_EQ(g_added[com4].second, (Lines{u"COM4 port close success!"}));
  EXPECT_EQ(g_added[com5].second, Lines{});  // never opened: nothing to stop
  for (PORTCHECK_PORT* port : kPorts) {
    EXPECT_FALSE(port->bOpen);
    EXPECT_EQ(port->hReadThread, nullptr);
    EXPECT_EQ(port->hEvents[0], nullptr);
  }
  // The ports are free again.
  for (const WCHAR* device : {u"COM2:", u"COM4:"}) {
    // Share mode 0 asks for the port exclusively, so success shows the program's own handle is
    // closed.
    HANDLE again = CreateFileW(device, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(again, INVALID_HANDLE_VALUE) << platform::ToUtf8(device);
    if (again != INVALID_HANDLE_VALUE) CloseHandle(again);
  }
}

TEST_F(Portcheck, AltSlashShowsTheAboutDialogCentredAndAltF4Closes) {
  Far(2, true);
  Start();
  Click(g_hStartButton);
  struct Press {
    UINT vk;
    bool alt;
  } nothing[] = {{VK_OEM_2, false}, {VK_F4, false}};
  for (const Press& p : nothing) {
    Key(p.vk, p.alt);
    EXPECT_EQ(FindWindowW(nullptr, u"About Portcheck"), nullptr) << p.vk;
    EXPECT_TRUE(IsWindow(m_main)) << p.vk;
  }

  Key(VK_OEM_2, true);
  HWND about = FindWindowW(nullptr, u"About Portcheck");
  ASSERT_NE(about, nullptr);
  RECT parent{}, r{};
  GetClientRect(m_main, &parent);
  GetWindowRect(about, &r);
  // The client rectangle starts at 0, so its right edge is its width: a client area 800 wide and a
  // dialog 300 wide would put the left edge at 250.
  EXPECT_EQ(r.left, (parent.right - (r.right - r.left)) / 2);
  EXPECT_EQ(r.top, (parent.bottom - (r.bottom - r.top)) / 2);
  WCHAR text[64] = {};
  GetDlgItemTextW(about, 1001, text, 64);
  EXPECT_EQ(std::u16string(text), u"Portcheck Version 1.0");

  // On the screen: icon 101 whole at the icon static's place, which takes the
  // icon's size, and the version text and the button's caption inside their controls.
  std::string shot = Root() + "/portcheck-about.png";
  ASSERT_EQ(hutest::RunCommand(hutest::BinaryDir() + "/tools/devicectl/devicectl --root " + Root() + " shot '" + shot +
                               "' >/dev/null 2>&1"),
            0);
  if (const char* keep = std::getenv("HU_SHOTS_DIR"))
    hutest::RunCommand("cp '" + shot + "' '" + std::string(keep) + "/portcheck-about.png'");
  hutest::Picture screen;
  ASSERT_TRUE(platform::gdi::ReadPng(shot, screen.width, screen.height, screen.pixels));
  std::ifstream bmp(hutest::SourceDir() + "/factory/portcheck/res/portcheck.bmp", std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::string bytes((std::istreambuf_iterator<char>(bmp)), std::istreambuf_iterator<char>());
  platform::gdi::Picture icon;
  ASSERT_TRUE(platform::gdi::DecodeBmp(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), icon));
  RECT at{};
  GetWindowRect(GetDlgItem(about, 1000), &at);
  // The pixel loop below runs over the icon's size, so the static must match it for the comparison
  // to cover the whole control.
  EXPECT_EQ(at.right - at.left, icon.width);
  EXPECT_EQ(at.bottom - at.top, icon.height);
  int wrong = 0;
  for (int y = 0; y < icon.height; ++y)
    for (int x = 0; x < icon.width; ++x)
      wrong += screen.At(at.left + x, at.top + y) != (icon.pixels[size_t(y * icon.width + x)] & 0xFFFFFF);
  EXPECT_EQ(wrong, 0) << "of the icon's " << icon.width * icon.height << " pixels";
  // Each control where the template places it; the version text on one line,
  // whole, and the button's caption inside its frame.
  EXPECT_EQ(hutest::TemplatePlacement(about, IDD_ABOUT), "");
  EXPECT_EQ(hutest::TextShownWhole(screen, GetDlgItem(about, 1001), 0x000000), "");
  EXPECT_EQ(hutest::TextShownWhole(screen, GetDlgItem(about, IDOK), 0x000000, 2), "");
  Click(GetDlgItem(about, IDOK));
  EXPECT_FALSE(IsWindow(about));

  // Alt+F4 ends the program without stopping the port.
  Key(VK_F4, true);
  // Starts at 1, so the 0 expected below must come from the ended thread.
  DWORD code = 1;
  ASSERT_TRUE(Ended(&code));
  EXPECT_EQ(code, 0u);
  EXPECT_FALSE(IsWindow(m_main));
  // The port is still open here; TearDown's StopPortcheckPort loop closes it.
  EXPECT_TRUE(g_Com2Port.bOpen);
}

// The built program in a process of its own: closing by 40002 ends it with
// its ports still open, and the platform frees them with the process.
TEST_F(Portcheck, TheProgramEndsByItsCloseCommandAndTheProcessFreesThePorts) {
  // The started process runs by real time, so the test leaves virtual time too. m_ui stays null,
  // and the process is followed by its handle instead.
  m_virtualTime = false;
  platform::clock::UseRealTime();
  Far(2, true);
  ASSERT_TRUE(platform::RegisterProgram(u"\\ResidentFlash\\System\\Portcheck.exe", HU_PORTCHECK_PROGRAM));
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(u"\\ResidentFlash\\System\\Portcheck.exe", nullptr, nullptr, nullptr, FALSE, 0,
                             nullptr, nullptr, nullptr, &pi));
  HWND main = nullptr;
  ASSERT_TRUE(Eventually([&] { return (main = FindWindowW(u"PORTCHECK", u"Gps Serial Test Program")) != nullptr; }));
  PostMessageW(main, WM_COMMAND, IDC_START, 0);
  // A byte at the far end proves the port is open and in use before the close command is posted.
  ASSERT_TRUE(Eventually([&] { return !m_far[2]->Sent().empty(); }));
  PostMessageW(main, WM_COMMAND, IDM_EXIT, 0);
  // GetExitCodeProcess also succeeds while the process runs and then gives STILL_ACTIVE, so the
  // wait checks both the call and the value.
  DWORD code = STILL_ACTIVE;
  EXPECT_TRUE(Eventually([&] { return GetExitCodeProcess(pi.hProcess, &code) && code != STILL_ACTIVE; }));
  EXPECT_EQ(code, 0u);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  HANDLE again = CreateFileW(u"COM2:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(again, INVALID_HANDLE_VALUE);
  if (again != INVALID_HANDLE_VALUE) CloseHandle(again);
}

}  // namespace
