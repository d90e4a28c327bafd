// The preview window's start and stop: registry, broadcast, COM, the decoder
// input, the stored rectangle and key colour, and the failed start.
#include <fstream>
#include <sstream>

#include "camera_fixture.h"
#include "dshow/graph_private.h"
#include "dshow/qvx_camera.h"
#include "gdi/screen.h"
#include "kernel/clock.h"
#include "kernel/debug.h"
#include "kernel/devroot.h"
#include "kernel/time.h"

namespace {

using cameratest::CameraTest;

const WCHAR kPriority[] = u"SOFTWARE\\Microsoft\\DirectShow\\ThreadPriority";

// Comparing the file's whole text catches a change under any key, not just those a test knows of.
// A file that cannot be opened gives an empty text.
std::string RegistryText() {
  std::ifstream in(platform::RegistryFilePath());
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The unnamed namespace keeps this pointer and Catch apart from those of the same name in the
// graph tests.
std::vector<std::string>* g_lines = nullptr;
void Catch(std::string_view line) {
  if (g_lines) g_lines->emplace_back(line);
}

TEST_F(CameraTest, AStopWhileStoppedChangesNothing) {
  Listen();
  const std::string before = RegistryText();
  const int com = platform::com::ComInitCount();
  // Stopping when already stopped still reports success with 1. The checks below show that it
  // skips the registry, the broadcast, the COM count and the decoder.
  EXPECT_EQ(g_AviPlayCtl.Stop(), 1);
  EXPECT_EQ(RegistryText(), before);
  EXPECT_TRUE(SuspendAcks().empty());
  EXPECT_EQ(platform::com::ComInitCount(), com);
  EXPECT_TRUE(Board("VDC1:IOCTL_VDC_SET_INPUT").empty());
}

TEST_F(CameraTest, StartAppliesTheStoredRectangleAndItsOwnKeyColourThenStopsCompletely) {
  Listen();
  const int com = platform::com::ComInitCount();
  // Before a start both only store.
  g_AviPlayCtl.SetVideoRect(RECT{100, 40, 500, 340});
  g_AviPlayCtl.UpdateRenderer(16, 0, 16);
  EXPECT_EQ(g_AviFilterControl.mpGraph, nullptr);
  EXPECT_TRUE(platform::dshow::PrivateCallLog().empty());
  EXPECT_EQ(g_AviPlayCtl.GetKeyColor(), RGB(16, 0, 16));

  ASSERT_EQ(g_AviPlayCtl.Start(), 1);
  EXPECT_EQ(g_AviPlayCtl.GetPlayState(), 1u);
  // The count is compared with a baseline because the process may already hold COM. A running
  // preview adds exactly one to it.
  EXPECT_EQ(platform::com::ComInitCount(), com + 1);
  EXPECT_EQ(g_AviPlayCtl.GetKeyColor(), RGB(248, 0, 248));
  // The build's placement applies what was stored; the start then applies its own.
  EXPECT_EQ(Args(Calls("IRendererColorKey|3")), (std::vector<std::string>{"16,0,16", "248,0,248"}));
  auto geometry = Calls("IRendererGeometry|4");
  ASSERT_FALSE(geometry.empty());
  // Only the last placement is checked, so earlier ones from the build are allowed. The stored
  // rectangle gives w = 500 - 100 = 400 and h = 340 - 40 = 300.
  EXPECT_EQ(geometry.back(), "QVX Video Renderer|IRendererGeometry|4|flags=1 x=100 y=40 w=400 h=300");
  EXPECT_EQ(Calls("IRendererGeometry|6"), std::vector<std::string>{"QVX Video Renderer|IRendererGeometry|6|1"});
  // These values are written into a key that did not exist on this fresh root, which is why the
  // final stop has to remove the key as well.
  for (const auto& [name, value] : std::initializer_list<std::pair<const WCHAR*, DWORD>>{
           {u"Highest", 249}, {u"AboveNormal", 250}, {u"Normal", 251}, {u"BelowNormal", 252}, {u"Video", 250},
           {u"AsyncVideoRenderer", 249}}) {
    DWORD v = 0;
    EXPECT_TRUE(ReadDword(kPriority, name, &v));
    EXPECT_EQ(v, value);
  }
  // While running, both apply at once.
  platform::dshow::ClearPrivateCallLog();
  g_AviPlayCtl.UpdateRenderer(16, 0, 16);
  g_AviPlayCtl.SetVideoRect(RECT{0, 0, 800, 480});
  // The two calls together give two colour calls but one placement. Both colours are the newly
  // given 16,0,16, not the 248,0,248 that the start had applied.
  EXPECT_EQ(Args(Calls("IRendererColorKey|3")), (std::vector<std::string>{"16,0,16", "16,0,16"}));
  EXPECT_EQ(Args(Calls("IRendererGeometry|4")), std::vector<std::string>{"flags=1 x=0 y=0 w=800 h=480"});

  // A start while running stops completely, broadcast included, and starts again.
  IGraphBuilder* first = g_AviFilterControl.mpGraph;
  ASSERT_EQ(g_AviPlayCtl.Start(), 1);
  EXPECT_EQ(SuspendAcks().size(), 1u);
  EXPECT_NE(g_AviFilterControl.mpGraph, nullptr);
  (void)first;
  // A restart that skipped the stop's COM release would show com + 2 here.
  EXPECT_EQ(platform::com::ComInitCount(), com + 1);

  EXPECT_EQ(g_AviPlayCtl.Stop(), 1);
  EXPECT_EQ(g_AviPlayCtl.GetPlayState(), 0u);
  EXPECT_EQ(platform::com::ComInitCount(), com);
  // The list holds both stops, since the earlier acknowledgement is still kept in m_acks: one from
  // the restart and one from the stop above.
  EXPECT_EQ(SuspendAcks(), (std::vector<std::pair<WPARAM, LPARAM>>{{4, 0}, {4, 0}}));
  // A fresh root had no DirectShow key: none is left.
  EXPECT_FALSE(KeyExists(u"SOFTWARE\\Microsoft\\DirectShow"));
  EXPECT_EQ(g_AviFilterControl.mpGraph, nullptr);
  EXPECT_EQ(g_AviFilterControl.mpCamFilter, nullptr);
  EXPECT_EQ(g_AviFilterControl.mpVideoRenderer, nullptr);
  // The decoder input goes to 0 at each stop, "VDC1:" opened and closed each time.
  EXPECT_EQ(Board("VDC1:IOCTL_VDC_SET_INPUT"), (std::vector<std::string>{"0x0", "0x0"}));
  EXPECT_EQ(Board("VDC1:Open").size(), 2u);
  EXPECT_EQ(Board("VDC1:Close").size(), 2u);
}

TEST_F(CameraTest, TheAvInputSelectsDecoderInputOneAndTheStopZero) {
  EXPECT_EQ(g_AviPlayCtl.SetDecoderMode(1), 1);
  ASSERT_EQ(g_AviPlayCtl.Start(), 1);
  g_AviPlayCtl.Stop();
  EXPECT_EQ(Board("VDC1:IOCTL_VDC_SET_INPUT"), (std::vector<std::string>{"0x1", "0x0"}));
  // The variant that sets input 2 itself, before the priorities.
  platform::board::ClearCallLog();
  // Mode 1 was chosen above, yet only 0x2 and the stop's 0x0 may appear: this start uses its own
  // input in place of the chosen one.
  ASSERT_EQ(g_AviPlayCtl.StartWithDecoderMode(), 1);
  g_AviPlayCtl.Stop();
  EXPECT_EQ(Board("VDC1:IOCTL_VDC_SET_INPUT"), (std::vector<std::string>{"0x2", "0x0"}));
}

TEST_F(CameraTest, AStopPutsBackOnlyThePrioritiesItsStartWrote) {
  // T-DMB and Lenswatch keep their own values under the same key.
  SetDword(kPriority, u"Normal", 100);
  SetDword(u"SOFTWARE\\Microsoft\\DirectShow\\TDMB", u"Tuner", 5);
  ASSERT_EQ(g_AviPlayCtl.Start(), 1);
  // 7 differs from the 250 that the start wrote, which is how the stop can tell that the value is
  // no longer its own and must stay.
  SetDword(kPriority, u"Video", 7);  // another program writes while the preview runs
  g_AviPlayCtl.Stop();
  DWORD v = 0;
  // The values show three outcomes: Normal existed before and returns to 100, Video was changed
  // meanwhile and keeps 7, and Highest and AsyncVideoRenderer did not exist before and are
  // deleted.
  EXPECT_TRUE(ReadDword(kPriority, u"Normal", &v));
  EXPECT_EQ(v, 100u);
  EXPECT_TRUE(ReadDword(kPriority, u"Video", &v));
  EXPECT_EQ(v, 7u);
  EXPECT_FALSE(ReadDword(kPriority, u"Highest", &v));
  EXPECT_FALSE(ReadDword(kPriority, u"AsyncVideoRenderer", &v));
  EXPECT_TRUE(ReadDword(u"SOFTWARE\\Microsoft\\DirectShow\\TDMB", u"Tuner", &v));
  EXPECT_EQ(v, 5u);
}

// Each row makes one class impossible to create, the camera filter or the renderer. Either way the
// start must undo everything it had already done.
TEST_F(CameraTest, AFailedStartShowsItsBoxAndLeavesNothingBehind) {
  const struct {
    const char* absent;
    const char* box;
  } cases[] = {
      {"{5BC39BDC-86AB-471B-8754-7E5EEB8770F5}",
       "MessageBox [Lenswatch] [FAIL]CoCreateInstance(5bc39bdc471b86ab5e7e5487f57087eb), CLSID_CAM fail"},
      {"{7EDAD2AD-E086-447C-B64F-AD59DB6E8621}",
       "MessageBox [Lenswatch] [FAIL]CoCreateInstance(7edad2ad447ce08659ad4fb621866edb), CLSID_VRenderer fail"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.absent);
    hutest::DeviceTest::TearDown();
    hutest::DeviceTest::SetUp();
    Listen();
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before Start tries to create the class.
    std::ofstream(platform::PlatformDir("com") + "/absent.txt") << c.absent << "\n";
    SetDword(kPriority, u"Normal", 100);
    // The text is taken after the test's own write and just before the start. With Normal already
    // at 100, it also shows that an existing priority is put back and not just deleted.
    const std::string before = RegistryText();
    const int com = platform::com::ComInitCount();
    std::vector<std::string> lines;
    g_lines = &lines;
    platform::SetDebugHook(Catch);
    EXPECT_EQ(g_AviPlayCtl.Start(), 0);
    platform::SetDebugHook(nullptr);
    g_lines = nullptr;
    std::vector<std::string> boxes;
    for (const std::string& l : lines)
      if (l.find("MessageBox") != std::string::npos) boxes.push_back(l.substr(l.find("MessageBox")));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].substr(0, std::string(c.box).size()), c.box);
    EXPECT_EQ(g_AviPlayCtl.GetPlayState(), 0u);
    EXPECT_EQ(g_AviFilterControl.mpGraph, nullptr);
    EXPECT_EQ(g_AviFilterControl.mpCamFilter, nullptr);
    EXPECT_EQ(g_AviFilterControl.mpVideoRenderer, nullptr);
    EXPECT_EQ(RegistryText(), before);
    EXPECT_EQ(platform::com::ComInitCount(), com);
    // A failed start must not announce a stop: the broadcast belongs to a preview that was
    // running.
    EXPECT_TRUE(SuspendAcks().empty());
    DestroyWindow(m_listener);
    // Each pass makes its own listener. Without the null, the fixture's TearDown would destroy the
    // last window a second time.
    m_listener = nullptr;
  }
}

TEST_F(CameraTest, TheHiddenRectangleKeepsTheGraphRunningWithNoCameraPixelOnScreen) {
  g_AviPlayCtl.SetVideoRect(RECT{0, 0, 800, 480});
  ASSERT_EQ(g_AviPlayCtl.Start(), 1);
  platform::clock::Advance(500);
  ASSERT_TRUE(platform::gdi::VideoPlaneHasPicture());
  // The left edge is 800 and the visible columns end at 799, so the whole rectangle lies to the
  // right of the screen.
  g_AviPlayCtl.SetVideoRect(RECT{800, 16, 810, 484});
  platform::clock::Advance(500);
  auto plane = platform::gdi::VideoPlane();
  // The mask drops the top byte, so only the three colour bytes must be zero.
  EXPECT_TRUE(std::all_of(plane->pixels.begin(), plane->pixels.end(), [](uint32_t p) { return (p & 0xFFFFFF) == 0; }));
  EXPECT_EQ(g_AviPlayCtl.GetPlayState(), 1u);
  IMediaControl* mc = nullptr;
  g_AviFilterControl.mpGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&mc));
  OAFilterState s = -1;
  mc->GetState(0, &s);
  mc->Release();
  EXPECT_EQ(s, State_Running);
  // Back in sight, the camera is there again.
  g_AviPlayCtl.SetVideoRect(RECT{0, 0, 800, 480});
  platform::clock::Advance(500);
  plane = platform::gdi::VideoPlane();
  // Row 100, column 50 of an 800-pixel-wide plane is index 100 * 800 + 50 = 80050, well inside the
  // restored rectangle.
  EXPECT_NE(plane->pixels[size_t(100) * 800 + 50] & 0xFFFFFF, 0u);
}

// The chip maker's MP4 multiplexer, which the platform does not carry: it only takes the name.
struct NameTakingMux : platform::dshow::Filter, IMP4FileName {
  NameTakingMux() : Filter(CLSID_QVXMP4MUXER, u"QVX MP4Mux Filter") {}
  // Both bases declare the IUnknown methods, so these three forward to Filter. That gives the
  // object one reference count, whichever interface it is held by.
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override { return Filter::QueryInterface(iid, out); }
  STDMETHODIMP_(ULONG) AddRef() override { return Filter::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return Filter::Release(); }
  // The cast matters because the IMP4FileName part lies at another address than the Filter part,
  // and a void pointer can no longer be adjusted afterwards.
  void* Interface(REFIID iid) override { return iid == IID_IMP4FileName ? static_cast<IMP4FileName*>(this) : nullptr; }
  STDMETHODIMP SetFileName(LPCWSTR path) override {
    names.emplace_back(path);
    return S_OK;
  }
  std::vector<std::u16string> names;
};

TEST_F(CameraTest, TheRecordFileNameFollowsStorageKindAndSystemTime) {
  SYSTEMTIME t{};
  // Every field after the year has one digit, so the expected name proves the zero padding: 2013,
  // 07, 04, 09, 05, 03 becomes 20130704090503.
  t.wYear = 2013;
  t.wMonth = 7;
  t.wDay = 4;
  t.wHour = 9;
  t.wMinute = 5;
  t.wSecond = 3;
  ASSERT_TRUE(SetSystemTime(&t));
  auto* mux = new NameTakingMux;
  g_AviFilterControl.mpMuxer = mux;
  EXPECT_TRUE(g_AviFilterControl.SetRecordFileName(0, 0));
  EXPECT_EQ(mux->names, std::vector<std::u16string>{u"\\NAND\\Camera\\Cam_20130704090503.mp4"});
  // Setting the name also has to create the folder, which a fresh root does not have.
  EXPECT_TRUE(HostExists("NAND/Camera"));
  // Without a multiplexer the name goes nowhere.
  g_AviFilterControl.RemoveCaptureFilters();
  EXPECT_TRUE(g_AviFilterControl.SetRecordFileName(1, 0));
  std::vector<std::string> lines;
  g_lines = &lines;
  platform::SetDebugHook(Catch);
  // The first argument is the kind and the second the storage. A value of 4 in either place gives
  // FALSE quietly, without a single debug line.
  EXPECT_FALSE(g_AviFilterControl.SetRecordFileName(0, 4));  // no such storage
  EXPECT_FALSE(g_AviFilterControl.SetRecordFileName(4, 0));  // no such kind
  platform::SetDebugHook(nullptr);
  g_lines = nullptr;
  EXPECT_TRUE(lines.empty());
}

}  // namespace
