// The camera graph in the platform's three forms, its building blocks and its teardown.
#include "camera_fixture.h"
#include "kernel/debug.h"
#include "dshow/qvx_camera.h"

namespace {

using cameratest::CameraTest;

// One row of the table: the three flags prepare the registry, and the remaining fields are what
// the build must then have done. Empty lists mean that the slot must not be called.
struct Form {
  const char* name;
  bool scaler, multiDisplay, records;
  // What the build asks of the renderers, in order.
  std::vector<std::string> outputs;   // IRendererOutputPath slot 5
  // A rectangle's right and bottom edges are exclusive, so 411 - 10 gives 401. With two displays
  // the stored width is halved in whole numbers: 501 / 2 = 250, one half at x=100 and the other at
  // 100 + 250 = 350.
  std::vector<std::string> geometry;  // IRendererGeometry slot 4
  int renderers;
  const CLSID* rendererClass;
  const WCHAR* rendererPin;
};

// Video rectangle (10, 20, 411, 260): 401 wide; "Cam1" (100, 50, 601, 350): 501 wide.
const Form kForms[] = {
    {"no scaler", false, false, false, {}, {"flags=1 x=10 y=20 w=401 h=240"}, 1, &CLSID_VRenderer, u"Input"},
    {"one display, records", true, false, true, {"0,3"}, {"flags=1 x=100 y=50 w=501 h=300"}, 1,
     &CLSID_QVVideoRenderer, u"In"},
    {"one display, no records", true, false, false, {"1,0"}, {}, 1, &CLSID_QVVideoRenderer, u"In"},
    {"two displays, records", true, true, true, {"1,2", "1,0"},
     {"flags=1 x=350 y=50 w=250 h=300", "flags=1 x=100 y=50 w=250 h=300"}, 2, &CLSID_QVVideoRenderer, u"In"},
    {"two displays, no records", true, true, false, {"1,0", "1,2"}, {}, 2, &CLSID_QVVideoRenderer, u"In"},
};

// A null filter, an unknown pin and an unconnected pin all give false. FindPin and ConnectedTo
// each hand out a reference, so both are released before returning.
bool Connected(IBaseFilter* f, const WCHAR* pin) {
  IPin* p = nullptr;
  if (!f || FAILED(f->FindPin(pin, &p))) return false;
  IPin* peer = nullptr;
  bool linked = SUCCEEDED(p->ConnectedTo(&peer));
  if (peer) peer->Release();
  p->Release();
  return linked;
}

TEST_F(CameraTest, ThePlatformFormsBuildTheirChainsAndTearDownInOrder) {
  for (const Form& f : kForms) {
    SCOPED_TRACE(f.name);
    // The qualified calls change only the root and skip the fixture's own clean-up. That works
    // because each pass ends by emptying the filter control.
    hutest::DeviceTest::TearDown();  // a root of its own for each form
    hutest::DeviceTest::SetUp();
    platform::dshow::ClearPrivateCallLog();
    // The flag lives in a global that a new root does not touch. Left at 1 by a form with records,
    // it would be carried into the next form.
    g_AviFilterControl.m_bDispInfoLoaded = 0;
    if (f.scaler) MakeScaler(f.multiDisplay);
    if (f.records) MakeRecords(DISP_INFO{100, 50, 601, 350, 0, 3, 1});
    CAviFilterControl& g = g_AviFilterControl;
    ASSERT_TRUE(g.CreateFilterGraph());
    EXPECT_EQ(g.BuildPreviewGraph(RECT{10, 20, 411, 260}), TRUE);
    EXPECT_EQ(g.m_bDispInfoLoaded, f.records ? 1 : 0);

    EXPECT_EQ(Args(Calls("ICamCaptureControl|3")), std::vector<std::string>{"0"});
    EXPECT_EQ(Args(Calls("IRendererOutputPath|5")), f.outputs);
    // Slot 7 is expected once for each slot 5 call, with argument 1: two outputs give {"1", "1"},
    // and the form without a scaler gives an empty list.
    EXPECT_EQ(Args(Calls("IRendererOutputPath|7")), std::vector<std::string>(f.outputs.size(), "1"));
    EXPECT_EQ(Args(Calls("IRendererGeometry|4")), f.geometry);
    // This call and the mode call below are expected exactly once, even in the forms with two
    // renderers.
    EXPECT_EQ(Args(Calls("IRendererInfo|14")), std::vector<std::string>{"word0=1"});
    EXPECT_EQ(Args(Calls("IRendererMode|3")), std::vector<std::string>{"0"});
    EXPECT_EQ(Calls("IDuplicatorControl|3"),
              f.multiDisplay ? std::vector<std::string>{"QVVideoDuplicator|IDuplicatorControl|3|2"}
                             : std::vector<std::string>{});
    // Searching backwards from position 0 can only match at the start, so this is a prefix test on
    // the filter's name.
    for (const std::string& l : Calls("IRendererGeometry|4")) EXPECT_EQ(l.rfind("QVX Video Renderer|", 0), 0u) << l;

    // The filters the graph holds, with their names and classes.
    int renderers = 0;
    IEnumFilters* e = nullptr;
    ASSERT_EQ(g.mpGraph->EnumFilters(&e), S_OK);
    IBaseFilter* filter;
    while (e->Next(1, &filter, nullptr) == S_OK) {
      FILTER_INFO info{};
      filter->QueryFilterInfo(&info);
      // QueryFilterInfo adds a reference to the graph it reports. Without this release the graph
      // would outlive ReleaseFilterGraph.
      if (info.pGraph) info.pGraph->Release();
      CLSID c{};
      filter->GetClassID(&c);
      // Both renderers of a two-display form are expected under the same name, so counting by name
      // gives 2 there.
      if (std::u16string(info.achName) == u"QVX Video Renderer") {
        ++renderers;
        EXPECT_TRUE(c == *f.rendererClass);
        EXPECT_TRUE(Connected(filter, f.rendererPin));
      }
      filter->Release();
    }
    e->Release();
    EXPECT_EQ(renderers, f.renderers);
    EXPECT_EQ(g.mpVideoDuplicator != nullptr, f.multiDisplay);
    EXPECT_TRUE(Connected(g.mpCamFilter, u"POut"));
    if (f.multiDisplay) {
      EXPECT_TRUE(Connected(g.mpVideoDuplicator, u"Out0"));
      EXPECT_TRUE(Connected(g.mpVideoDuplicator, u"Out1"));
    }

    // The stop's teardown: every filter out, every field empty.
    EXPECT_TRUE(g.DeleteFiltersForPlaying());
    // Taking the filters out leaves the graph itself alive, so it can still be enumerated. S_FALSE
    // on the first Next means that it holds nothing. The control's own references go next, and the
    // graph last.
    e = nullptr;
    g.mpGraph->EnumFilters(&e);
    EXPECT_EQ(e->Next(1, &filter, nullptr), S_FALSE);
    e->Release();
    g.ReleasePreviewFilters();
    g.ReleaseFilterGraph();
    for (IUnknown* p : std::initializer_list<IUnknown*>{g.mpGraph, g.mpCamFilter, g.mpVideoRenderer,
                                                        g.mpVideoRenderer2, g.mpVideoDuplicator})
      EXPECT_EQ(p, nullptr);
  }
}

// The flag is 1 as soon as one side of the 800x480 input exceeds the display: 400 wide or 240 high
// is enough. Equal sizes count as not larger, so 800x480 gives 0.
TEST_F(CameraTest, TheInputSizeTellsTheRendererWhetherTheVideoIsLarger) {
  const struct {
    int displayWidth, displayHeight;
    const char* larger;
  } cases[] = {{800, 480, "0"}, {400, 480, "1"}, {800, 240, "1"}, {1024, 600, "0"}};
  CAviFilterControl& g = g_AviFilterControl;
  ASSERT_TRUE(g.CreateFilterGraph());
  ASSERT_TRUE(g.BuildPreviewGraph(RECT{0, 0, 800, 480}));
  for (const auto& c : cases) {
    // The build and the previous case have logged calls of their own. Clearing here lets each list
    // below be compared whole, with exactly one entry.
    platform::dshow::ClearPrivateCallLog();
    EXPECT_TRUE(g.SetVideoInputSize(800, 480, 30, c.displayWidth, c.displayHeight));
    EXPECT_EQ(Calls("ICamCaptureControl|4"), std::vector<std::string>{"QVXCAMFilter|ICamCaptureControl|4|800,480,30"});
    EXPECT_EQ(Args(Calls("IRendererGeometry|4")),
              std::vector<std::string>{"flags=1 x=0 y=0 w=" + std::to_string(c.displayWidth) +
                                       " h=" + std::to_string(c.displayHeight)});
    EXPECT_EQ(Args(Calls("IRendererGeometry|6")), std::vector<std::string>{c.larger});
  }
}

TEST_F(CameraTest, FindPinComparesNamesExactlyAndByDirection) {
  IBaseFilter* cam = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_CAM, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&cam)),
            S_OK);
  const struct {
    PIN_DIRECTION dir;
    const WCHAR* name;
    HRESULT result;
  } cases[] = {{PINDIR_OUTPUT, u"POut", S_OK}, {PINDIR_OUTPUT, u"pout", E_FAIL}, {PINDIR_OUTPUT, u"POut ", E_FAIL},
               {PINDIR_INPUT, u"POut", E_FAIL}, {PINDIR_OUTPUT, u"COut", S_OK}};
  for (const auto& c : cases) {
    // The pointer starts as a non-null dummy, so a failing FindPin has to write null itself. A
    // value left in place would fail the second check.
    IPin* pin = reinterpret_cast<IPin*>(1);
    EXPECT_EQ(g_AviFilterControl.FindPin(cam, c.dir, c.name, &pin), c.result);
    EXPECT_EQ(pin != nullptr, c.result == S_OK);
    if (pin) pin->Release();
  }
  cam->Release();
}

TEST_F(CameraTest, RunStopAndPauseFollowTheRunningByte) {
  CAviFilterControl& g = g_AviFilterControl;
  EXPECT_FALSE(g.RunGraph());  // no graph
  EXPECT_FALSE(g.StopGraph());
  ASSERT_TRUE(g.CreateFilterGraph());
  // Never run: nothing is asked of the graph.
  EXPECT_TRUE(g.StopGraph());
  EXPECT_EQ(g.m_bGraphRunning, 0);
  ASSERT_TRUE(g.BuildPreviewGraph(RECT{0, 0, 800, 480}));
  EXPECT_TRUE(g.RunGraph());
  EXPECT_EQ(g.m_bGraphRunning, 1);
  IMediaControl* mc = nullptr;
  g.mpGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&mc));
  // -1 is none of the filter states, so the check passes only if GetState really wrote its answer.
  OAFilterState s = -1;
  mc->GetState(0, &s);
  EXPECT_EQ(s, State_Running);
  EXPECT_TRUE(g.PauseGraph());
  // Pausing leaves the byte at 1. StopGraph asks nothing of the graph when the byte is 0, so
  // clearing it here would leave the graph paused at the stop below.
  EXPECT_EQ(g.m_bGraphRunning, 1);
  EXPECT_TRUE(g.StopGraph());
  EXPECT_EQ(g.m_bGraphRunning, 0);
  mc->GetState(0, &s);
  EXPECT_EQ(s, State_Stopped);
  mc->Release();
}

}  // namespace

namespace {

// The debug hook is a plain function and cannot carry a capture, so the list it fills is reached
// through this pointer. Lines that arrive while it is null are dropped.
std::vector<std::string>* g_lines = nullptr;
void Catch(std::string_view line) {
  if (g_lines) g_lines->emplace_back(line);
}

TEST_F(CameraTest, TheOperationsNothingCallsReachTheirSlotsOrShowTheirBoxes) {
  CAviFilterControl& g = g_AviFilterControl;
  ASSERT_TRUE(g.CreateFilterGraph());
  ASSERT_TRUE(g.BuildPreviewGraph(RECT{0, 0, 800, 480}));
  platform::dshow::ClearPrivateCallLog();
  EXPECT_TRUE(g.SetCropRect(1, 2, 3, 4));
  EXPECT_TRUE(g.SetCaptureSize(640, 480));
  EXPECT_TRUE(g.SetCameraMode2());
  EXPECT_TRUE(g.SetCameraMode4());
  EXPECT_TRUE(g.SetRendererOption(7));
  // The whole log is compared, so the five operations must make one call each, in this order, and
  // no others.
  EXPECT_EQ(platform::dshow::PrivateCallLog(),
            (std::vector<std::string>{"QVXCAMFilter|ICamCrop|6|1,2,3,4", "QVXCAMFilter|ICamCaptureControl|5|640,480",
                                      "QVXCAMFilter|ICamCaptureControl|3|2", "QVXCAMFilter|ICamCaptureControl|3|4",
                                      "QVX Video Renderer|IRendererColorKey|4|7"}));
  DISP_INFO d{};
  RECT r{};
  // Only the returned pointer is checked: each getter hands back the buffer it was given.
  EXPECT_EQ(g.GetDisplayRecord(&d, kDispPathCam1), &d);
  EXPECT_EQ(g.GetDisplayRect(&r, kDispPathCam1), &r);

  // The platform carries no encoder, multiplexer or screen capture.
  std::vector<std::string> lines;
  g_lines = &lines;
  platform::SetDebugHook(Catch);
  // Each of these four calls must fail with a single box. CreateRecordFilters(0, 0) therefore ends
  // at the encoder and does not go on to show a second box for the multiplexer.
  EXPECT_FALSE(g.CaptureScreen(0, 0));
  EXPECT_FALSE(g.CreateRecordFilters(0, 0));
  EXPECT_FALSE(g.CreateStillFilter());
  EXPECT_FALSE(g.CreateRecordFilters(3, 0));  // no such multiplexer: only the encoder is tried
  // The hook is taken off before the pointer is cleared and before the local list goes out of
  // scope.
  platform::SetDebugHook(nullptr);
  g_lines = nullptr;
  std::vector<std::string> boxes;
  // Cutting at "MessageBox" drops whatever the debug line puts before it, so the checks below can
  // compare from position 0.
  for (const std::string& l : lines)
    if (l.find("MessageBox") != std::string::npos) boxes.push_back(l.substr(l.find("MessageBox")));
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[0].rfind("MessageBox [Error] CaptureScreen Interface Function failed!", 0), 0u) << boxes[0];
  const std::string encoder =
      "MessageBox [Lenswatch] [FAIL]CoCreateInstance(7b527cf74b1d9a41daa23db7f7d27bee), CLSID_VPUENC fail";
  EXPECT_EQ(boxes[1].rfind(encoder, 0), 0u) << boxes[1];
  EXPECT_EQ(boxes[2].rfind("MessageBox [Lenswatch] [FAIL]CoCreateInstance(4a05784a4cbd13c9f557159bbfb4b5c4), "
                           "CLSID_QVXJPGENCFILTER fail", 0), 0u) << boxes[2];
  EXPECT_EQ(boxes[3].rfind(encoder, 0), 0u) << boxes[3];
  // A failed creation must leave its field null, because later clean-up works from these fields.
  for (IBaseFilter* f : {g.mpVideoEncoder, g.mpAudioEncoder, g.mpMuxer, g.mpJpegEncoder}) EXPECT_EQ(f, nullptr);
}

}  // namespace
