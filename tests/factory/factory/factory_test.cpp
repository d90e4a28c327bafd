// Factory's dialog in-process on a test root, against the board's call log.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

#include "afxwin.h"
#include "board/board.h"
#include "bus/bus.h"
#include "answered_boxes.h"
#include "device_test.h"
#include "dialog_check.h"
#include "gdi/gdi.h"
#include "gdi/screen.h"
#include "factory.h"
#include "kernel/devroot.h"
#include "kernel/process.h"

namespace {

const bool kResources = (AddFactoryResources(), true);
// The application object, so message boxes carry the program's name.
CFactoryApp g_app;

// The message boxes of this process, as the headless platform writes them.
std::mutex g_boxesLock;
std::vector<std::string> g_boxes;
void CatchBox(std::string_view line) {
  if (line.rfind("MessageBox [", 0) != 0) return;
  std::lock_guard<std::mutex> g(g_boxesLock);
  g_boxes.emplace_back(line.substr(0, line.find_last_not_of("\r\n") + 1));
}
std::vector<std::string> Boxes() {
  std::lock_guard<std::mutex> g(g_boxesLock);
  return g_boxes;
}

bool Eventually(const std::function<bool()>& condition) {
  for (int i = 0; i < 10000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return condition();
}

// A stand-in for the programs Factory starts: notes the device path it was
// started as and its arguments, one line per start.
const char kStandIn[] =
    "#!/bin/sh\n"
    "printf '%s|%s|%s\\n' \"$OMNIDECK_PROGRAM\" \"$#\" \"$*\" >> \"$OMNIDECK_ROOT/launches.txt\"\n";

// Top-level windows of this thread that note the WM_CLOSE they get.
std::vector<std::u16string> g_closed;
LRESULT CALLBACK ClosingProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CLOSE) {
    WCHAR title[32] = {};
    GetWindowTextW(h, title, 32);
    g_closed.push_back(title);
    DestroyWindow(h);
    return 0;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

// "" when Factory's dialog `d` shows on `screen` as its template gives it:
// the template's size is the whole 800×480 screen the dialog covers, the
// banner's blue reaches both edges, each control stands where the template
// places it, and every text and every line of the version list shows whole.
std::string ShownAsItsTemplate(const hutest::Picture& screen, HWND d) {
  platform::user::DialogTemplate t;
  if (!platform::user::FindDialogTemplate(CFactoryDlg::IDD, &t)) return "no template";
  std::string out;
  const RECT full{0, 0, 800, 480};
  RECT size{0, 0, t.cx, t.cy}, shown{};
  MapDialogRect(d, &size);
  GetWindowRect(d, &shown);
  if (!EqualRect(&size, &full)) out += " the template is " + hutest::Describe(size) + ";";
  if (!EqualRect(&shown, &full)) out += " the dialog is at " + hutest::Describe(shown) + ";";
  int blue = 0;
  for (int y = 0; y < 36; ++y)
    for (int x = 0; x < screen.width; ++x) {
      uint32_t v = screen.At(x, y);
      blue += (v & 0xFF) >= 100 && (v >> 16) < 60;
    }
  if (blue != 800 * 36) out += " the banner's blue covers " + std::to_string(blue) + " of 800x36 pixels;";
  out += hutest::TemplatePlacement(d, CFactoryDlg::IDD);
  out += hutest::TextsShownWhole(screen, d, CFactoryDlg::IDD);
  // A list line is whole when all the ink it leaves unclipped shows in its row.
  HWND list = GetDlgItem(d, 1016);
  auto font = reinterpret_cast<HFONT>(SendMessageW(list, WM_GETFONT, 0, 0));
  if (!font) font = platform::user::ControlFont();
  int lines = int(SendMessageW(list, LB_GETCOUNT, 0, 0)), sel = int(SendMessageW(list, LB_GETCURSEL, 0, 0));
  for (int i = 0; i < lines; ++i) {
    WCHAR text[256] = {};
    SendMessageW(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
    RECT row{};
    SendMessageW(list, LB_GETITEMRECT, WPARAM(i), reinterpret_cast<LPARAM>(&row));
    MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&row), 2);
    uint32_t ink = i == sel ? 0xFFFFFF : 0x000000;
    RECT got = hutest::InkBounds(screen, row, [&](uint32_t v) { return hutest::Near(v, ink, 48); });
    SIZE whole = hutest::UnclippedInk(font, text, ink, screen.At(row.left, row.top));
    if (got.right - got.left < whole.cx || got.bottom - got.top < whole.cy)
      out += " list line " + platform::ToUtf8(text) + " shows " + hutest::Describe(got) + " of its " +
             std::to_string(whole.cx) + "x" + std::to_string(whole.cy) + ";";
  }
  return out;
}

class Factory : public hutest::DeviceTest {
 protected:
  // The program's message boxes, answered by their default button.
  hutest::AnsweredBoxes m_boxes;

 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    platform::board::RegisterBoard();
    ASSERT_TRUE(platform::bus::Join());
    {
      std::lock_guard<std::mutex> g(g_boxesLock);
      g_boxes.clear();
    }
    platform::SetDebugHook(CatchBox);
  }
  // Runs the program's start (the dialog, modally) on a platform thread until
  // it ends; gives the dialog's window.
  HWND Start() {
    m_ui = CreateThread(nullptr, 0, [](LPVOID) -> DWORD {
      DWORD more = g_app.InitInstance() ? 1 : 0;
      g_app.m_pMainWnd = nullptr;
      return more;
    }, nullptr, 0, nullptr);
    // This process's dialog: on a running unit the unit's own Factory has the same title.
    HWND h = nullptr;
    for (int i = 0; i < 5000 && !h; ++i) {
      for (const auto& w : platform::bus::TopWindows())
        if (w.title == u"QB_FACTORY" && w.visible && w.pid == GetCurrentProcessId()) h = w.hwnd;
      if (!h) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    platform::clock::Advance(1);
    return h;
  }
  bool Ended() {
    for (int i = 0; i < 100; ++i) {
      if (WaitForSingleObject(m_ui, 0) == WAIT_OBJECT_0) return true;
      platform::clock::Advance(50);
    }
    return false;
  }
  void TearDown() override {
    if (m_ui) {
      if (HWND h = FindWindowW(nullptr, u"QB_FACTORY")) PostMessageW(h, WM_CLOSE, 0, 0);
      Ended();
      CloseHandle(m_ui);
    }
    platform::SetDebugHook(nullptr);
    platform::bus::Leave();
    DeviceTest::TearDown();
  }
  static std::u16string Item(HWND d, int id) {
    WCHAR buf[200] = {0};
    GetDlgItemTextW(d, id, buf, 200);
    return buf;
  }
  static std::vector<std::string> UsbModes() {
    std::vector<std::string> v;
    for (auto& r : platform::board::ReadCallLog())
      if (r.name == "QBI1:IOCTL_QBI_SET_USB_MODE") v.push_back(r.args);
    return v;
  }
  int Devicectl(const std::string& args) {
    return hutest::RunCommand(hutest::BinaryDir() + "/tools/devicectl/devicectl --root " + Root() + " " + args +
                              " >/dev/null 2>&1");
  }
  // Maps a device program path to the stand-in.
  void MapStandIn(const WCHAR* path) {
    std::string script = Root() + "/standin.sh";
    if (!std::ifstream(script)) {
      std::ofstream(script) << kStandIn;
      chmod(script.c_str(), 0755);
    }
    ASSERT_TRUE(platform::RegisterProgram(path, script));
  }
  std::vector<std::string> Launches() {
    std::ifstream in(Root() + "/launches.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
  }
  static void Click(HWND d, int id) {
    SendMessageW(GetDlgItem(d, id), BM_CLICK, 0, 0);
    platform::clock::Advance(0);
  }
  HANDLE m_ui = nullptr;
};

const std::string kTallowMissing = "MessageBox [Factory] dll을 불러오다 오류가 났습니다.";
const std::string kNoFormatDisk = "MessageBox [Factory] FormatDisk 함수를 불러오다 오류가 났습니다.";
const std::string kCompleted = "MessageBox [Initialization] Initialization Completed !!";

TEST_F(Factory, ReadOutsUsbModeAndInputs) {
  WriteHostFile("ResidentFlash/System/info.txt", "SYS 2.1\n");
  WriteHostFile("ResidentFlash/System/app.exe", "x");
  WriteHostFile("ResidentFlash/System/APP2.EXE", "x");
  WriteHostFile("ResidentFlash/System/.exe", "x");
  platform::VersionRecord v;
  v.productVersion[0] = 1, v.productVersion[1] = 2, v.productVersion[2] = 3, v.productVersion[3] = 4;
  platform::RegisterProgram(u"\\ResidentFlash\\System\\app.exe", "/bin/true", &v);
  platform::RegisterProgram(u"\\ResidentFlash\\System\\APP2.EXE", "/bin/true", &v);
  // A folder with a program's name and a version of its own is no program.
  WriteHostFile("ResidentFlash/System/tools.exe/keep", "");
  platform::RegisterProgram(u"\\ResidentFlash\\System\\tools.exe", "/bin/true", &v);
  platform::board::SetField("version", "E1.5");
  platform::board::SetField("board-type", "3");
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"\\Platform\\OS");
  HWND d = Start();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Item(d, 1021), u"SYS 2.1");
  EXPECT_EQ(Item(d, 1026), u"");
  std::string version;
  platform::board::GetField("version", &version);
  EXPECT_EQ(platform::ToUtf8(Item(d, 1019)), version);
  EXPECT_EQ(Item(d, 1049), u"3");
  EXPECT_EQ(Item(d, 1018), u"");  // no "\Platform\OS"
  EXPECT_EQ(Item(d, 1023), u"");
  HWND list = GetDlgItem(d, 1016);
  ASSERT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 1);
  WCHAR line[200];
  SendMessageW(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(line));
  EXPECT_EQ(std::u16string(line), u" \\ResidentFlash\\System\\app.exe : 1.2.3.4");
  EXPECT_EQ(UsbModes(), std::vector<std::string>{"0x1"});
  EXPECT_EQ(IsDlgButtonChecked(d, 1036), 1u);
  SendMessageW(GetDlgItem(d, 1035), BM_CLICK, 0, 0);
  EXPECT_EQ(UsbModes(), (std::vector<std::string>{"0x1", "0x0"}));
  EXPECT_EQ(IsDlgButtonChecked(d, 1035), 1u);
  EXPECT_EQ(IsDlgButtonChecked(d, 1036), 0u);
  SendMessageW(GetDlgItem(d, 1036), BM_CLICK, 0, 0);
  EXPECT_EQ(UsbModes(), (std::vector<std::string>{"0x1", "0x0", "0x1"}));
  EXPECT_EQ(IsDlgButtonChecked(d, 1035), 0u);
  EXPECT_EQ(IsDlgButtonChecked(d, 1036), 1u);
  EXPECT_EQ(g_nUsbMode, 1);
  struct Case {
    const char *acc, *parking;
    const char16_t *accText, *parkingText;
  } cases[] = {{"1", "0", u"ON", u"LOW"}, {"0", "1", u"OFF", u"HIGH"}};
  for (const Case& c : cases) {
    platform::board::SetField("acc", c.acc);
    platform::board::SetField("parking", c.parking);
    for (int i = 0; i < 10; ++i) platform::clock::Advance(100);
    EXPECT_EQ(Item(d, 1046), c.accText);
    EXPECT_EQ(Item(d, 1047), c.parkingText);
  }
}

TEST_F(Factory, InitializationFormatsThenCloses) {
  HWND d = Start();
  ASSERT_NE(d, nullptr);
  PostMessageW(d, WM_COMMAND, MAKEWPARAM(1006, BN_CLICKED), 0);
  EXPECT_TRUE(Ended());
  EXPECT_EQ(platform::board::ReadState().formatDisks, 1u);
}

TEST_F(Factory, BoardRevisionFailureAndMissingTallowStillClose) {
  platform::board::SetField("fail-code", "IOCTL_QBI_GET_BOARD_TYPE");
  WriteHostFile("../platform/libraries/absent.txt", "Tallow.dll\n");
  HWND d = Start();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Item(d, 1049), u"");
  PostMessageW(d, WM_COMMAND, MAKEWPARAM(1006, BN_CLICKED), 0);
  EXPECT_TRUE(Ended());
  EXPECT_EQ(platform::board::ReadState().formatDisks, 0u);
}

TEST_F(Factory, InitializationByWhatTallowOffers) {
  struct Case {
    const char* name;
    const char* absent;  // marks in the root's absent list
    std::vector<std::string> atStart, atInitialization;
    unsigned formats;
  } cases[] = {
      {"Tallow with FormatDisk", "", {}, {kCompleted}, 1},
      {"no Tallow", "Tallow.dll\n", {kTallowMissing}, {}, 0},
      {"Tallow without FormatDisk", "Tallow.dll:FormatDisk\n", {kNoFormatDisk}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteHostFile("ResidentFlash/System/info.txt", "1\n2\n");
    WriteHostFile("../platform/libraries/absent.txt", c.absent);
    {
      std::lock_guard<std::mutex> g(g_boxesLock);
      g_boxes.clear();
    }
    platform::board::ClearCallLog();
    HWND d = Start();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Boxes(), c.atStart);
    PostMessageW(d, WM_COMMAND, MAKEWPARAM(1006, BN_CLICKED), 0);
    platform::clock::Advance(199);
    // The 200 ms wait comes before the message and the close.
    EXPECT_EQ(Boxes(), c.atStart);
    EXPECT_EQ(WaitForSingleObject(m_ui, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    platform::clock::Advance(1);
    ASSERT_TRUE(Ended());
    DWORD more = 1;
    GetExitCodeThread(m_ui, &more);
    EXPECT_EQ(more, 0u);  // InitInstance gives FALSE: the program ends
    CloseHandle(m_ui);
    m_ui = nullptr;
    std::vector<std::string> all = c.atStart;
    all.insert(all.end(), c.atInitialization.begin(), c.atInitialization.end());
    EXPECT_EQ(Boxes(), all);
    EXPECT_EQ(platform::board::ReadState().formatDisks, c.formats);
    std::vector<std::string> formats;
    for (auto& r : platform::board::ReadCallLog())
      if (r.name == "Tallow:FormatDisk") formats.push_back(r.args + "=" + r.result);
    EXPECT_EQ(formats, c.formats ? std::vector<std::string>{"DSK1:,Part00=1"} : std::vector<std::string>{});
    platform::board::UpdateState([](platform::board::BoardState& s) { s.formatDisks = 0; });
  }
  EXPECT_EQ(std::u16string(g_app.m_pszRegistryKey), u"로컬 응용 프로그램 마법사에서 생성된 응용 프로그램");
}

TEST_F(Factory, MissingInfoFileAndUnreadableBoardRevisionAreReported) {
  platform::board::SetField("fail-code", "IOCTL_QBI_GET_BOARD_TYPE");
  HWND d = Start();
  ASSERT_NE(d, nullptr);
  // In the order of the read-outs; the dialog goes on.
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"MessageBox [Factory] It is unable to read about Board Rev. Info.",
                                               "MessageBox [Factory] system info file not found"}));
  EXPECT_EQ(Item(d, 1021), u"");
  EXPECT_EQ(Item(d, 1026), u"");
  EXPECT_EQ(Item(d, 1018), u"6.00");  // the unit's own "\Platform\OS"
  EXPECT_EQ(Item(d, 1023), u"2012/02/02");
  EXPECT_TRUE(IsWindow(d));
}

TEST_F(Factory, LaunchButtonsStartTheirProgramsAndShellHandsTheUnitBack) {
  const std::pair<int, const char16_t*> launches[] = {
      {1000, u"\\SDMMC DISK\\Fleetpath_NaVo\\Bin\\NaVo_CW.exe"},
      {1001, u"\\ResidentFlash\\System\\Multimedia\\MP3.exe"},
      {1002, u"\\ResidentFlash\\System\\Factory\\LCD.exe"},
      {1003, u"\\ResidentFlash\\System\\Factory\\FMT_Test.exe"},
      {1004, u"\\ResidentFlash\\System\\CairnTDMB\\CairnTDMB.exe"},
      {1007, u"\\ResidentFlash\\System\\Multimedia\\Viewer.exe"},
      {1008, u"\\ResidentFlash\\System\\Factory\\GPS_RF.exe"},
      {1009, u"\\ResidentFlash\\System\\Factory\\Sound.exe"},
      {1010, u"\\ResidentFlash\\System\\Factory\\Lenswatch.exe"},
      {1011, u"\\ResidentFlash\\System\\Multimedia\\MMP.exe"},
      {1028, u"\\ResidentFlash\\System\\Factory\\RS232Test.exe"},
  };
  WriteHostFile("ResidentFlash/System/info.txt", "1\n2\n");
  HWND d = Start();
  ASSERT_NE(d, nullptr);
  // Unmapped, every start fails without a word and the dialog goes on.
  for (const auto& [id, path] : launches) Click(d, id);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_TRUE(IsWindow(d));

  std::vector<std::string> expected;
  for (const auto& [id, path] : launches) {
    MapStandIn(path);
    expected.push_back(platform::ToUtf8(path) + "|0|");
  }
  std::sort(expected.begin(), expected.end());
  for (const auto& [id, path] : launches) Click(d, id);
  ASSERT_TRUE(Eventually([&] { return Launches().size() >= expected.size(); }));
  EXPECT_EQ(Launches(), expected);
  EXPECT_TRUE(Boxes().empty());

  // "Shell": the platform shell starts, the navigation helpers are asked to close, and so is Factory.
  WNDCLASSW wc{};
  wc.lpfnWndProc = ClosingProc;
  wc.lpszClassName = u"FactoryTestClosing";
  RegisterClassW(&wc);
  g_closed.clear();
  for (const WCHAR* title : {u"TPEGSHELL", u"DemodProc"})
    ASSERT_NE(CreateWindowExW(0, u"FactoryTestClosing", title, WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                              nullptr), nullptr);
  MapStandIn(u"\\Windows\\explorer.exe");
  Click(d, 1012);
  EXPECT_TRUE(Ended());
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  EXPECT_EQ(g_closed, (std::vector<std::u16string>{u"TPEGSHELL", u"DemodProc"}));
  expected.push_back("\\Windows\\explorer.exe|0|");
  std::sort(expected.begin(), expected.end());
  ASSERT_TRUE(Eventually([&] { return Launches().size() >= expected.size(); }));
  EXPECT_EQ(Launches(), expected);
}

// On a unit whose program table `./do setup` fills: GPS starts the GPS test
// screen and Serial the serial-port test, each over Factory on the screen.
// The programs run in processes of their own, in real time: the waits for
// their windows are bounded in real time.
TEST_F(Factory, GpsAndSerialStartTheUnitsGpsScreenAndSerialTest) {
  std::string out;
  ASSERT_EQ(hutest::RunCommand(std::string(HU_PROGRAMTABLE) + " '" + hutest::BinaryDir() + "' '" +
                                   hutest::SourceDir() + "/setup/programs.txt' --root '" + Root() + "' 2>&1",
                               &out),
            0)
      << out;
  WriteHostFile("ResidentFlash/System/info.txt", "1\n2\n");
  HWND d = Start();
  ASSERT_NE(d, nullptr);
  struct Case {
    int button;
    const char16_t *cls, *title;
    const char* shot;
  } cases[] = {{1008, nullptr, u"Satview", "factory-gps.png"},
               {1028, u"PORTCHECK", u"Gps Serial Test Program", "factory-serial.png"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shot);
    Click(d, c.button);
    HWND w = nullptr;
    ASSERT_TRUE(Eventually([&] { return (w = FindWindowW(c.cls, c.title)) != nullptr && IsWindowVisible(w); }));
    // The started program's window is what shows at the middle of the screen.
    auto middle = [] {
      for (const auto& t : platform::bus::TopWindows())
        if (t.visible && t.rect.left <= 400 && 400 < t.rect.right && t.rect.top <= 240 && 240 < t.rect.bottom)
          return t.hwnd;
      return HWND(nullptr);
    };
    HWND shown = nullptr;
    ASSERT_TRUE(Eventually([&] { return (shown = middle()) == w; })) << shown;
    std::string shot = Root() + "/" + c.shot;
    ASSERT_EQ(Devicectl("shot '" + shot + "'"), 0);
    if (const char* keep = std::getenv("HU_SHOTS_DIR"))
      hutest::RunCommand("cp '" + shot + "' '" + std::string(keep) + "/" + c.shot + "'");
    PostMessageW(w, WM_CLOSE, 0, 0);
    EXPECT_TRUE(Eventually([&] { return !IsWindow(w); }));
  }
  EXPECT_TRUE(IsWindow(d));
  // Whatever still runs of what Factory started ends with the test.
  for (const auto& p : platform::ListRootProcesses()) {
    if (p.pid == GetCurrentProcessId()) continue;
    if (HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, p.pid)) {
      TerminateProcess(h, 9);
      CloseHandle(h);
    }
  }
}

// Factory itself in a process of its own on a unit whose table `./do setup`
// fills, driven as a person would: touches by devicectl at the buttons' places
// (the template's dialog units in the dialog font), the screen by `devicectl
// shot`. The programs run in real time: the waits are bounded in real time.
TEST_F(Factory, OnARunningUnitTouchesStartTheGpsScreenAndSerialTestAndItsBoxIsOnTheScreen) {
  m_virtualTime = false;
  platform::clock::UseRealTime();
  std::string out;
  ASSERT_EQ(hutest::RunCommand(std::string(HU_PROGRAMTABLE) + " '" + hutest::BinaryDir() + "' '" +
                                   hutest::SourceDir() + "/setup/programs.txt' --root '" + Root() + "' 2>&1",
                               &out),
            0)
      << out;
  platform::user::DialogTemplate t;
  ASSERT_TRUE(platform::user::FindDialogTemplate(CFactoryDlg::IDD, &t));
  LONG base = GetDialogBaseUnits();
  auto centre = [&](int id) {
    for (const auto& item : t.items)
      if (int(item.id) == id)
        return POINT{(2 * item.x + item.cx) * LOWORD(base) / 8, (2 * item.y + item.cy) * HIWORD(base) / 16};
    return POINT{-1, -1};
  };
  auto touch = [&](POINT p) { return Devicectl("touch " + std::to_string(p.x) + " " + std::to_string(p.y)); };
  auto top = [] {
    for (const auto& w : platform::bus::TopWindows())
      if (w.visible) return w;
    return platform::bus::TopWindow{};
  };
  auto shot = [&](const std::string& name, hutest::Picture* screen) {
    std::string png = Root() + "/" + name;
    ASSERT_EQ(Devicectl("shot '" + png + "'"), 0);
    ASSERT_TRUE(platform::gdi::ReadPng(png, screen->width, screen->height, screen->pixels));
    if (const char* keep = std::getenv("HU_SHOTS_DIR"))
      hutest::RunCommand("cp '" + png + "' '" + std::string(keep) + "/" + name + "'");
  };

  // Without info.txt Factory's start shows its box over the dialog; a touch on OK answers it.
  ASSERT_EQ(Devicectl("start '\\ResidentFlash\\System\\Factory.exe'"), 0);
  platform::bus::TopWindow box;
  ASSERT_TRUE(Eventually([&] { return (box = top()).title == u"Factory" && box.topmost; })) << "no box";
  hutest::Picture screen;
  shot("factory-box-on-screen.png", &screen);
  RECT inside = box.rect;
  InflateRect(&inside, -2, -2);
  EXPECT_GT(hutest::CountNear(screen, inside, 0x000000), 20) << "the box's text is not on the screen";
  // Its one button, centred at the bottom of its client area.
  POINT ok{(box.rect.left + box.rect.right) / 2, box.rect.bottom - 2 - (7 + 7) * HIWORD(base) / 8};
  ASSERT_EQ(touch(ok), 0);
  HWND factory = nullptr;
  ASSERT_TRUE(Eventually([&] {
    auto w = top();
    return w.title == u"QB_FACTORY" && (factory = w.hwnd) != nullptr;
  })) << "the box stays";

  // A button whose program the unit lacks starts nothing and says nothing: the screen stays as it was.
  // ACC and PARKING fill at the first tick of Factory's one-second timer, in real time.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  hutest::Picture before, after;
  shot("factory-on-unit.png", &before);
  ASSERT_EQ(touch(centre(1002)), 0);  // LCD
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // a box would come within this, if one came
  EXPECT_EQ(top().hwnd, factory);
  shot("factory-missing-program.png", &after);
  EXPECT_EQ(hutest::Differing(before, after, RECT{0, 0, 800, 480}), 0);

  struct Case {
    int button;
    const char16_t* title;
    const char* shot;
  } cases[] = {{1008, u"Satview", "factory-gps-satview.png"},
               {1028, u"Gps Serial Test Program", "factory-serial-portcheck.png"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shot);
    ASSERT_EQ(touch(centre(c.button)), 0);
    platform::bus::TopWindow w;
    ASSERT_TRUE(Eventually([&] { return (w = top()).title == c.title; })) << platform::ToUtf8(top().title);
    hutest::Picture shown;
    shot(c.shot, &shown);
    // The started program's window covers Factory where it lies.
    EXPECT_GT(hutest::Differing(before, shown, w.rect), (w.rect.right - w.rect.left) * (w.rect.bottom - w.rect.top) / 4);
    PostMessageW(w.hwnd, WM_CLOSE, 0, 0);
    EXPECT_TRUE(Eventually([&] { return top().hwnd == factory; }));
  }

  // The same program in the test's process on this unit shows the same dialog
  // over the unit's: its controls give the places and texts by which the
  // unit's screen is checked.
  HWND twin = Start();
  ASSERT_NE(twin, nullptr);
  ASSERT_TRUE(Eventually([&] { return !Item(twin, 1046).empty() && top().hwnd == twin; }));
  std::string twinPng = Root() + "/twin.png";
  ASSERT_EQ(Devicectl("shot '" + twinPng + "'"), 0);
  hutest::Picture twinShown;
  ASSERT_TRUE(platform::gdi::ReadPng(twinPng, twinShown.width, twinShown.height, twinShown.pixels));
  EXPECT_EQ(hutest::Differing(before, twinShown, RECT{0, 0, 800, 480}), 0);
  EXPECT_EQ(ShownAsItsTemplate(before, twin), "");
  PostMessageW(twin, WM_CLOSE, 0, 0);
  EXPECT_EQ(WaitForSingleObject(m_ui, 10000), WAIT_OBJECT_0);
  PostMessageW(factory, WM_CLOSE, 0, 0);
  for (const auto& p : platform::ListRootProcesses()) {
    if (p.pid == GetCurrentProcessId()) continue;
    if (HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, p.pid)) {
      TerminateProcess(h, 9);
      CloseHandle(h);
    }
  }
}

TEST_F(Factory, DevicectlBoardFieldsReachTheReadOutsAndTheScreenshot) {
  WriteHostFile("ResidentFlash/System/info.txt", "SYS 2.1.0\n2026-12-01\n");
  struct Program {
    const char* file;
    WORD version[4];
  } programs[] = {
      {"ResidentFlash/System/Omnideck.exe", {3, 1, 0, 12}},
      {"ResidentFlash/System/Satlink.exe", {1, 2, 0, 7}},
      {"ResidentFlash/System/MultiMedia/MP3.exe", {2, 0, 4, 1}},
      {"ResidentFlash/System/Pravik/Pravik.exe", {1, 0, 0, 3}},
  };
  for (const Program& p : programs) {
    WriteHostFile(p.file, "x");
    platform::VersionRecord v;
    std::copy(p.version, p.version + 4, v.productVersion);
    std::string device = "\\" + std::string(p.file);
    std::replace(device.begin(), device.end(), '/', '\\');
    ASSERT_TRUE(platform::RegisterProgram(platform::FromUtf8(device), "/bin/true", &v));
  }
  ASSERT_EQ(Devicectl("board set version V2.7"), 0);
  ASSERT_EQ(Devicectl("board set board-type 5"), 0);
  HWND d = Start();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Item(d, 1019), u"V2.7");
  EXPECT_EQ(Item(d, 1049), u"5");
  EXPECT_EQ(Item(d, 1021), u"SYS 2.1.0");
  EXPECT_EQ(Item(d, 1026), u"2026-12-01");
  EXPECT_EQ(SendMessageW(GetDlgItem(d, 1016), LB_GETCOUNT, 0, 0), 4);
  struct Case {
    const char *acc, *parking;
    const char16_t *accText, *parkingText;
  } cases[] = {{"0", "1", u"OFF", u"HIGH"}, {"1", "0", u"ON", u"LOW"}, {"1", "1", u"ON", u"HIGH"}};
  for (const Case& c : cases) {
    ASSERT_EQ(Devicectl(std::string("board set acc ") + c.acc), 0);
    ASSERT_EQ(Devicectl(std::string("board set parking ") + c.parking), 0);
    platform::clock::Advance(1000);
    EXPECT_EQ(Item(d, 1046), c.accText) << c.acc;
    EXPECT_EQ(Item(d, 1047), c.parkingText) << c.parking;
  }
  EXPECT_TRUE(Boxes().empty());

  std::string shot = Root() + "/factory.png";
  ASSERT_EQ(Devicectl("shot '" + shot + "'"), 0);
  hutest::Picture screen;
  ASSERT_TRUE(platform::gdi::ReadPng(shot, screen.width, screen.height, screen.pixels));
  EXPECT_EQ(screen.width, 800);
  EXPECT_EQ(screen.height, 480);
  EXPECT_EQ(ShownAsItsTemplate(screen, d), "");
  if (const char* keep = std::getenv("HU_SHOTS_DIR"))
    hutest::RunCommand("cp '" + shot + "' '" + std::string(keep) + "/factory.png'");
}

}  // namespace
