// The main dialog against the board's call log: initialisation, the source
// buttons (the B-VOYRA size call failing too), layouts, crop edits, the
// clock overlay, the close, and screenshots taken with devicectl.
#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "gdi/screen.h"
#include "lenswatch_fixture.h"

namespace {

using lwtest::LenswatchTest;

const char16_t kPriorityKey[] = u"SOFTWARE\\Microsoft\\DirectShow\\ThreadPriority";

// Stands in for the platform's task bar.
HWND MakeTaskBar() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"HHTaskBar";
  RegisterClassW(&wc);
  return CreateWindowExW(0, u"HHTaskBar", u"", WS_POPUP | WS_VISIBLE, 0, 440, 800, 40, nullptr, nullptr, nullptr,
                         nullptr);
}

TEST_F(LenswatchTest, InitialisationButtonsAndCloseAgainstTheBoardLog) {
  HWND bar = MakeTaskBar();
  // Values the camera preview or T-DMB left: put back at the close.
  SetDword(kPriorityKey, u"Highest", 7);
  SetDword(kPriorityKey, u"Other", 3);
  HWND d = Start();
  ASSERT_NE(d, nullptr) << m_result.load();
  EXPECT_FALSE(IsWindowVisible(bar));
  std::vector<std::string> init = Controls();
  ASSERT_GE(init.size(), 2u);
  EXPECT_EQ(init[0], "DWD0:IOCTL_DWD_SET_WINDOW(0x0,0x1,0x1,0x320,0x1E0,0x10,0x1,0x10,0x0,0x10)=1");
  EXPECT_EQ(init[1], "VDC1:IOCTL_VDC_SET_INPUT(0x1)=1");
  const std::pair<const char16_t*, DWORD> priorities[] = {{u"Highest", 249}, {u"AboveNormal", 250}, {u"Normal", 251},
                                                          {u"BelowNormal", 252}, {u"Video", 250}, {u"AsyncVideoRenderer", 249}};
  for (auto [name, value] : priorities) {
    DWORD v = 0;
    EXPECT_TRUE(GetDword(kPriorityKey, name, &v));
    EXPECT_EQ(v, value);
  }
  // The overlay, every 50 ms through the one "COD0:" handle.
  uint32_t sets = platform::board::ReadState().overlaySets;
  Advance(200);
  EXPECT_GE(platform::board::ReadState().overlaySets, sets + 3);
  EXPECT_EQ(Count("COD0:Open"), 1);
  CodOverlayDescriptor o = platform::board::ReadState().overlay;
  EXPECT_EQ(o.width, 800u);
  EXPECT_EQ(o.height, 480u);
  EXPECT_EQ(o.format, 18u);
  EXPECT_NE(o.pixels, 0u);
  EXPECT_EQ(o.textWidth % 16, 0u);
  EXPECT_EQ(o.textHeight % 16, 0u);
  EXPECT_GT(o.textWidth, 2u * 43u);  // twice the text's 43 characters, at least a pixel each

  // A tap outside the controls shows them (layout 1); then the buttons.
  Tap(200, 200);
  ASSERT_TRUE(IsWindowVisible(GetDlgItem(d, 1001)));
  struct Case {
    int button;
    const char* fail;  // a control the board is set to fail
    std::vector<std::string> calls;
  } cases[] = {
      {1001, nullptr, {"VDC1:IOCTL_VDC_SET_INPUT(0x0)=1"}},
      {1002, nullptr, {"QBI1:IOCTL_QBI_SET_VIDEO_INPUT(0x0)=1"}},
      {1003, nullptr, {"QBI1:IOCTL_QBI_SET_BVOYRA_SIZE(0x0,0x0,0x190,0xF0)=1", "QBI1:IOCTL_QBI_SET_VIDEO_INPUT(0x1)=1"}},
      {1004, nullptr, {}},
      {1005, nullptr, {"QBI1:IOCTL_QBI_SET_FRONT_CAMERA(0x1)=1"}},
      {1003, "IOCTL_QBI_SET_BVOYRA_SIZE", {"QBI1:IOCTL_QBI_SET_BVOYRA_SIZE(0x0,0x0,0x190,0xF0)=ERROR_GEN_FAILURE"}},
  };
  for (const Case& c : cases) {
    if (c.fail) platform::board::SetField("fail-code", c.fail);
    size_t from = LogSize();
    TapItem(d, c.button);
    std::vector<std::string> got = Controls(from);
    got.erase(std::remove_if(got.begin(), got.end(), [](const std::string& s) { return s.rfind("COD0:", 0) == 0; }),
              got.end());
    EXPECT_EQ(got, c.calls) << c.button;
  }
  EXPECT_TRUE(Saw("IOCTL_QBI_SET_BVOYRA_SIZE -- Error ( FALSE ) "));
  platform::board::SetField("fail-code", "none");

  // Exit: the input back to 0, the registry as it was, the task bar shown again.
  size_t from = LogSize();
  TapItem(d, 1000);
  ASSERT_TRUE(Ended());
  std::vector<std::string> closing = Controls(from);
  ASSERT_FALSE(closing.empty());
  EXPECT_EQ(closing[0], "VDC1:IOCTL_VDC_SET_INPUT(0x0)=1");
  EXPECT_EQ(Count("COD0:Close"), 1);
  DWORD v = 0;
  EXPECT_TRUE(GetDword(kPriorityKey, u"Highest", &v));
  EXPECT_EQ(v, 7u);
  EXPECT_TRUE(GetDword(kPriorityKey, u"Other", &v));
  EXPECT_EQ(v, 3u);
  EXPECT_FALSE(GetDword(kPriorityKey, u"Normal", &v));
  EXPECT_TRUE(IsWindowVisible(bar));
  DestroyWindow(bar);
}

// Layout 1: the controls in the column right of the preview, in the dialog's pixels.
struct Place {
  int id, x, y, w, h;
};
const Place kLayoutOne[] = {
    {1007, 405, 5, 390, 40},   {1008, 410, 25, 380, 15},  {1009, 405, 50, 390, 70},  {1010, 410, 70, 380, 20},
    {1011, 410, 95, 380, 20},  {1013, 405, 125, 390, 50}, {1012, 410, 145, 380, 25}, {1001, 410, 180, 185, 50},
    {1002, 605, 180, 185, 50}, {1003, 410, 235, 185, 50}, {1004, 605, 235, 185, 50}, {1005, 410, 290, 185, 50},
    {1000, 605, 290, 185, 50}, {1014, 405, 345, 390, 130}, {1015, 410, 363, 130, 24}, {1016, 410, 392, 130, 24},
    {1017, 410, 421, 130, 24}, {1018, 410, 450, 130, 24}, {1070, 545, 360, 110, 24}, {1072, 545, 389, 110, 24},
    {1074, 545, 418, 110, 24}, {1076, 545, 447, 110, 24}, {1071, 660, 360, 130, 24}, {1073, 660, 389, 130, 24},
    {1075, 660, 418, 130, 24}, {1077, 660, 447, 130, 24},
};

TEST_F(LenswatchTest, LayoutOneControlPositionsAndATapBackToLayoutZero) {
  HWND d = Start();
  ASSERT_NE(d, nullptr);
  for (int id : {1000, 1007, 1014, 1070, 1071}) EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, id))) << id;
  size_t geometry = Private("IRendererGeometry").size();
  Tap(600, 100);
  for (const Place& p : kLayoutOne) {
    RECT r;
    GetWindowRect(GetDlgItem(d, p.id), &r);
    EXPECT_EQ(r.left, p.x) << p.id;
    EXPECT_EQ(r.top, p.y) << p.id;
    EXPECT_EQ(r.right - r.left, p.w) << p.id;
    EXPECT_EQ(r.bottom - r.top, p.h) << p.id;
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, p.id))) << p.id;
  }
  RECT preview;
  GetWindowRect(GetDlgItem(d, 1006), &preview);
  EXPECT_EQ(preview.right, 400);
  // Back to layout 0: every control hidden, the renderer left where it was.
  Tap(200, 200);
  for (const Place& p : kLayoutOne) EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, p.id))) << p.id;
  EXPECT_EQ(Private("IRendererGeometry").size(), geometry);
}

TEST_F(LenswatchTest, CropValuesGoToTheCameraAsTypedInLeftRightTopBottomOrder) {
  HWND d = Start();
  ASSERT_NE(d, nullptr);
  std::vector<std::string> crops = Private("ICamCrop");
  ASSERT_FALSE(crops.empty());
  EXPECT_EQ(crops.back(), "QVXCAMFilter|ICamCrop|6|0,0,6,4");  // top 6, bottom 4 at start
  Tap(600, 100);
  struct Case {
    int edit;
    const char* typed;
    const char* last;  // the last crop call
  } cases[] = {{1070, "12", "|ICamCrop|6|12,0,6,4"},  {1072, "300", "|ICamCrop|6|12,300,6,4"},
               {1074, "-3", "|ICamCrop|6|12,300,-3,4"}, {1076, "9", "|ICamCrop|6|12,300,-3,9"}};
  for (const Case& c : cases) {
    HWND edit = GetDlgItem(d, c.edit);
    SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u""));
    TapItem(d, c.edit);
    size_t before = Private("ICamCrop").size();
    for (const char* k = c.typed; *k; ++k) {
      UINT vk = *k == '-' ? VK_OEM_MINUS : static_cast<UINT>(*k);
      platform::user::InjectKey(vk, true);
      platform::user::InjectKey(vk, false);
      Settle();
    }
    crops = Private("ICamCrop");
    EXPECT_EQ(crops.size(), before + strlen(c.typed)) << c.typed;  // one call per character
    EXPECT_NE(crops.back().find(c.last), std::string::npos) << crops.back();
  }
  // The range check applies only when the dialog's data are saved.
  ASSERT_NE(m_dlg, nullptr);
  EXPECT_EQ(m_dlg.load()->m_nCropRight, 300);
}

TEST_F(LenswatchTest, ScreenshotsOfBothLayoutsWithTheCameraAndTheClockOverlay) {
  HWND d = Start();
  ASSERT_NE(d, nullptr);
  // The camera's first pictures (real time for the pipeline, bounded).
  for (int i = 0; i < 2000 && !platform::gdi::VideoPlaneHasPicture(); ++i) {
    Advance(10);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(platform::gdi::VideoPlaneHasPicture());
  Advance(200);
  CodOverlayDescriptor o = platform::board::ReadState().overlay;
  hutest::Picture zero = Screen(Shot("lenswatch-layout0.png"));
  ASSERT_FALSE(zero.Empty());
  // Layout 0: the preview over the whole dialog, the hidden controls where the template puts them.
  EXPECT_EQ(hutest::TemplatePlacement(d, CLenswatchDlg::IDD, {1006}), "");
  EXPECT_EQ(hutest::PlacedAt(d, 1006, hutest::Box(0, 0, 800, 480)), "");
  // The camera picture everywhere (its bars differ), none of the dialog's key
  // colour left, and the clock's outlined text, white in black, inside its box.
  EXPECT_NE(zero.At(50, 300), zero.At(750, 300));
  EXPECT_EQ(hutest::KeyColourPixels(zero, kDialogKey), "");
  RECT box = hutest::Box(0, 0, std::min<int>(800, int(o.textWidth)), int(o.textHeight));
  EXPECT_GT(hutest::CountNear(zero, box, 0xFFFFFF, 8), 50);
  RECT outline = hutest::InkBounds(zero, hutest::Box(0, 0, 800, 120), [](uint32_t v) { return v == 0; });
  EXPECT_GT(outline.right - outline.left, 300) << hutest::Describe(outline);
  EXPECT_LE(outline.bottom, box.bottom) << hutest::Describe(outline) << " in " << hutest::Describe(box);
  EXPECT_LT(outline.right, 800) << hutest::Describe(outline);

  // A tap: layout 1, the preview on the left half and every control in the column right of it.
  Tap(200, 200);
  Advance(200);
  hutest::Picture one = Screen(Shot("lenswatch-layout1.png"));
  ASSERT_FALSE(one.Empty());
  std::string misplaced = hutest::PlacedAt(d, 1006, hutest::Box(0, 0, 400, 480));
  for (const Place& p : kLayoutOne) misplaced += hutest::PlacedAt(d, p.id, hutest::Box(p.x, p.y, p.w, p.h));
  EXPECT_EQ(misplaced, "");
  EXPECT_EQ(hutest::TextsShownWhole(one, d, CLenswatchDlg::IDD), "");
  // The camera in the preview only: no key colour, and none of the picture's magenta right of it.
  EXPECT_EQ(hutest::KeyColourPixels(one, kDialogKey), "");
  EXPECT_EQ(hutest::CountNear(one, hutest::Box(400, 0, 400, 480), hutest::kSkinKeyPixel, 0), 0);
  EXPECT_GT(hutest::CountNear(one, hutest::Box(0, 0, 400, 480), hutest::kSkinKeyPixel, 0), 0);
}

// The clock overlay's ticks without a window, as the dialog's timer makes them.
struct ClockOverlay {
  CLenswatchDlg dlg;
  ClockOverlay() {
    dlg.m_nOverlayWidth = 800;
    dlg.m_nOverlayHeight = 480;
    HDC screen = GetDC(nullptr);
    dlg.m_hMemDC = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    SetBkMode(dlg.m_hMemDC, TRANSPARENT);
    dlg.m_hCod = CreateFileW(u"COD0:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
  }
  ~ClockOverlay() {
    SelectObject(dlg.m_hMemDC, dlg.m_hOldBitmap);
    DeleteObject(dlg.m_hMemBitmap);
    DeleteDC(dlg.m_hMemDC);
    CloseHandle(dlg.m_hCod);
  }
  // The overlay layer the screen mixes into the video after one tick.
  std::vector<uint32_t> Tick() {
    dlg.UpdateOverlay();
    platform::gdi::SurfacePtr o = platform::gdi::OverlaySurface();
    std::lock_guard<std::mutex> g(o->mutex);
    return o->pixels;
  }
};

TEST_F(LenswatchTest, TheClockOverlayKeptBetweenTicksShowsWhatANewOneWouldAsTheSecondsGoBy) {
  // Saturday 23:59:57.5: on to midnight every digit and the day's name change,
  // and the proportional digits leave the text narrower or wider than before.
  SYSTEMTIME start{2026, 10, 6, 31, 23, 59, 57, 500};
  ASSERT_TRUE(SetLocalTime(&start));
  ClockOverlay kept;
  std::vector<uint32_t> before = kept.Tick();
  for (int second = 0; second < 4; ++second) {
    Advance(1000);
    kept.Tick();  // a tick within the second changes nothing
    std::vector<uint32_t> shown = kept.Tick();
    std::vector<uint32_t> fresh = ClockOverlay().Tick();
    ASSERT_EQ(shown.size(), fresh.size());
    size_t differ = 0, white = 0;
    for (size_t i = 0; i < shown.size(); ++i) differ += shown[i] != fresh[i], white += shown[i] == 0xFFFFFF;
    EXPECT_EQ(differ, 0u) << "second " << second;
    EXPECT_GT(white, 50u) << "second " << second;
    EXPECT_NE(shown, before) << "second " << second;  // the clock moved on
    before = shown;
  }
}

TEST_F(LenswatchTest, DriverPresenceDecidesTheModuleTypeTheCaptureTextAndTheClose) {
  struct Case {
    bool module, decoder;
    bool opens;
    const char16_t* captureText;
  } cases[] = {
      {true, false, true, u"Input Size : 0 x 0"},
      {false, true, true, u"Input Size : 720 x 480"},
      {false, false, false, nullptr},
  };
  for (const Case& c : cases) {
    if (!c.module) RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Drivers\\BuiltIn\\CamModuleDrv");
    if (!c.decoder) RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Drivers\\BuiltIn\\TVP5150");
    if (c.decoder) {  // as the unit ships it (an earlier case took it away)
      SetDword(u"Drivers\\BuiltIn\\TVP5150", u"CaptureWidth", 720);
      SetDword(u"Drivers\\BuiltIn\\TVP5150", u"CaptureHeight", 480);
      HKEY k = nullptr;
      RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Drivers\\BuiltIn\\TVP5150", 0, KEY_ALL_ACCESS, &k);
      RegSetValueExW(k, u"Prefix", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"DEC"), 8);
      RegCloseKey(k);
    }
    platform::board::ClearCallLog();
    WNDCLASSW wc{};
    static std::atomic<int> acks{0};
    static std::atomic<UINT> ackMsg{0};
    ackMsg = RegisterWindowMessageW(u"QV_SUSPEND_ACK");
    acks = 0;
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
      if (m == ackMsg && w == 4 && l == 0) ++acks;
      return DefWindowProcW(h, m, w, l);
    };
    wc.lpszClassName = u"AckListener";
    RegisterClassW(&wc);
    HWND listener = CreateWindowExW(0, u"AckListener", u"ack", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    HWND d = Start();
    if (c.opens) {
      ASSERT_NE(d, nullptr) << c.module << c.decoder << " " << m_result.load() << " " << Saw("Camera Driver");
      EXPECT_EQ(m_dlg.load()->m_DeviceSelectDlg.m_nModuleType, 4);
      EXPECT_EQ(Item(d, 1012), c.captureText);
      EXPECT_FALSE(Private("ICamCaptureControl").empty());  // the preview built
      DWORD type = 0;
      EXPECT_TRUE(GetDword(u"Drivers\\Qorvex\\CONFIG", u"CIFMODULE_TYPE", &type));
      EXPECT_EQ(type, 4u);
      PostMessageW(d, WM_CLOSE, 0, 0);
    }
    ASSERT_TRUE(Ended());
    CloseHandle(m_ui);
    m_ui = nullptr;
    if (!c.opens) EXPECT_TRUE(Saw("MessageBox [Lenswatch] Camera Driver doesn't exist"));
    std::vector<std::string> calls = Controls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "VDC1:IOCTL_VDC_SET_INPUT(0x0)=1");  // the whole close path ran
    MSG m;
    for (int i = 0; i < 50 && !acks; ++i) {
      while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(acks.load(), 1);
    DestroyWindow(listener);
    std::memset(static_cast<void*>(&g_LenswatchFilterControl), 0, sizeof g_LenswatchFilterControl);
  }
}

}  // namespace
