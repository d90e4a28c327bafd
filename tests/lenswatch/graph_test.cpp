// The camera graph on registry fixtures: which filters, which pins, where the
// picture goes, and the driver records.
#include "lenswatch_fixture.h"

namespace {

using lwtest::LenswatchTest;

// Runs each test on the global filter control inside a COM apartment. The helpers write scaler
// settings to the registry and read back which pins the built graph has joined.
class GraphFixture : public LenswatchTest {
 protected:
  void SetUp() override {
    LenswatchTest::SetUp();
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // Set after the base SetUp, which zeroes the whole global control and would wipe these values.
    g_LenswatchFilterControl.m_nKeyRed = 16;
    g_LenswatchFilterControl.m_nKeyBlue = 16;
  }
  void TearDown() override {
    // Stop, release the filters, release the graph, and only then leave COM, as no interface may
    // be released after CoUninitialize.
    g_LenswatchFilterControl.StopGraph();
    g_LenswatchFilterControl.ReleasePreviewFilters();
    g_LenswatchFilterControl.ReleaseFilterGraph();
    CoUninitialize();
    LenswatchTest::TearDown();
  }
  // Only the kCam1Path entry gets a real rectangle: 10 to 410 and 20 to 260, so 400 by 240, the
  // size the placement cases expect. Its LCDC 2 and Image 3 come back as "2,3" in the output path
  // call. The key named by missingPath is not written at all.
  static void Scaler(bool multi, const char16_t* missingPath) {
    SetDword(u"Drivers\\BuiltIn\\MSC", u"MultiDisplay", multi ? 1 : 0);
    SetDword(u"Drivers\\BuiltIn\\VCU", u"Present", 1);
    for (int i = 0; i < kScalerPaths; ++i) {
      if (missingPath && std::u16string(missingPath) == kScalerPathNames[i]) continue;
      CString key;
      key.Format(u"Drivers\\BuiltIn\\MSC\\%s", kScalerPathNames[i]);
      bool cam = i == kCam1Path;
      SetDword(key, u"left", cam ? 10 : 0);
      SetDword(key, u"top", cam ? 20 : 0);
      SetDword(key, u"right", cam ? 410 : 0);
      SetDword(key, u"bottom", cam ? 260 : 0);
      SetDword(key, u"LCDC", cam ? 2 : 0);
      SetDword(key, u"Image", cam ? 3 : 0);
    }
  }
  // Names the other end of a connection as "filter.pin". An absent filter, an unknown pin and an
  // unconnected pin all give an empty string.
  static std::string PeerOf(IBaseFilter* f, const char16_t* pin) {
    if (!f) return "";
    IPin* p = nullptr;
    if (FAILED(f->FindPin(pin, &p)) || !p) return "";
    IPin* peer = nullptr;
    std::string name;
    if (SUCCEEDED(p->ConnectedTo(&peer)) && peer) {
      PIN_INFO info{};
      peer->QueryPinInfo(&info);
      FILTER_INFO fi{};
      if (info.pFilter) {
        info.pFilter->QueryFilterInfo(&fi);
        // QueryFilterInfo adds a reference to the graph and QueryPinInfo one to the filter. Both
        // must be given back, or the objects would outlive the teardown.
        if (fi.pGraph) fi.pGraph->Release();
        info.pFilter->Release();
      }
      name = platform::ToUtf8(std::u16string(fi.achName)) + "." + platform::ToUtf8(std::u16string(info.achName));
      peer->Release();
    }
    p->Release();
    return name;
  }
};

// Builds the same 400 by 480 preview from four registry states. In the multi-display case the
// 400-pixel camera rectangle is shared by two renderers, 200 each, at x=10 and x=10+200=210.
TEST_F(GraphFixture, RegistryDecidesTheRenderersPinsAndPlacement) {
  struct Case {
    const char* name;
    bool scaler, multi;
    const char16_t* missingPath;
    const char* cameraPeer;                // what the camera's "POut" feeds
    std::vector<std::string> paths;        // IRendererOutputPath calls
    std::vector<std::string> geometry;     // IRendererGeometry placements
  } cases[] = {
      {"no scaler drivers", false, false, nullptr, "QVX Video Renderer.Input", {},
       {"QVX Video Renderer|IRendererGeometry|4|flags=1 x=0 y=0 w=400 h=480"}},
      {"scaler, all paths", true, false, nullptr, "QVX Video Renderer.In",
       {"QVX Video Renderer|IRendererOutputPath|5|2,3", "QVX Video Renderer|IRendererOutputPath|7|1"},
       {"QVX Video Renderer|IRendererGeometry|4|flags=1 x=10 y=20 w=400 h=240"}},
      {"scaler, a path missing", true, false, u"Broad2", "QVX Video Renderer.In",
       {"QVX Video Renderer|IRendererOutputPath|5|1,0", "QVX Video Renderer|IRendererOutputPath|7|1"},
       {}},
      {"multi-display", true, true, nullptr, "QVVideoDuplicator.In",
       {"QVX Video Renderer|IRendererOutputPath|5|1,2", "QVX Video Renderer|IRendererOutputPath|7|1",
        "QVX Video Renderer|IRendererOutputPath|5|1,0", "QVX Video Renderer|IRendererOutputPath|7|1"},
       {"QVX Video Renderer|IRendererGeometry|4|flags=1 x=210 y=20 w=200 h=240",
        "QVX Video Renderer|IRendererGeometry|4|flags=1 x=10 y=20 w=200 h=240"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one registry and one call log, so what the previous case wrote is removed
    // before this one sets up its own.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Drivers\\BuiltIn\\MSC");
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Drivers\\BuiltIn\\VCU");
    if (c.scaler) Scaler(c.multi, c.missingPath);
    platform::dshow::ClearPrivateCallLog();
    CFilterControl& fc = g_LenswatchFilterControl;
    fc.m_nModuleType = 4;
    ASSERT_TRUE(fc.CreateFilterGraph());
    ASSERT_EQ(fc.BuildPreviewGraph(0, 0, 400, 480), TRUE);
    EXPECT_EQ(PeerOf(fc.mpCamera, u"POut"), c.cameraPeer);
    EXPECT_EQ(fc.mpDuplicator != nullptr, c.multi);
    EXPECT_EQ(fc.mpRenderer2 != nullptr, c.multi);
    // Here the camera feeds the duplicator instead of a renderer, so the chain is followed one
    // link further, from Out1.
    if (c.multi) {
      EXPECT_EQ(Private("IDuplicatorControl"), std::vector<std::string>{"QVVideoDuplicator|IDuplicatorControl|3|2"});
      EXPECT_EQ(PeerOf(fc.mpDuplicator, u"Out1"), "QVX Video Renderer.In");
    }
    // Whole vectors are compared, so an extra call, a missing one or a changed order fails the
    // case.
    EXPECT_EQ(Private("IRendererOutputPath"), c.paths);
    EXPECT_EQ(Private("IRendererGeometry"), c.geometry);
    // The flag needs both the scaler and every path key, so the second and fourth cases expect 1
    // and the other two 0.
    EXPECT_EQ(fc.m_bScalerPathLoaded, c.scaler && !c.missingPath ? 1 : 0);
    // A decoder module's renderer record gets its first word set, and mode 0.
    EXPECT_EQ(Private("IRendererInfo").size(), 2u);
    EXPECT_EQ(Private("IRendererMode"), std::vector<std::string>{"QVX Video Renderer|IRendererMode|3|0"});
    // Never run: stopping asks nothing of the graph.
    EXPECT_TRUE(fc.StopGraph());
    EXPECT_EQ(fc.m_bRunning, 0);
    // The global control is reused, so the next case must start from null pointers, which the
    // checks below confirm.
    fc.ReleasePreviewFilters();
    fc.ReleaseFilterGraph();
    EXPECT_EQ(fc.mpCamera, nullptr);
    EXPECT_EQ(fc.mpRenderer, nullptr);
  }
}

// The counterpart to module type 4 above: the graph is built the same way, but no renderer record
// or mode call may appear. This graph is also really run, so m_bRunning is seen going to 1 and
// back.
TEST_F(GraphFixture, ModuleTypeOneLeavesTheRendererRecordAlone) {
  CFilterControl& fc = g_LenswatchFilterControl;
  fc.m_nModuleType = 1;
  ASSERT_TRUE(fc.CreateFilterGraph());
  ASSERT_TRUE(fc.BuildPreviewGraph(0, 0, 800, 480));
  EXPECT_TRUE(Private("IRendererInfo").empty());
  EXPECT_TRUE(Private("IRendererMode").empty());
  EXPECT_TRUE(fc.RunGraph());
  EXPECT_EQ(fc.m_bRunning, 1);
  EXPECT_TRUE(fc.StopGraph());
  EXPECT_EQ(fc.m_bRunning, 0);
}

TEST_F(GraphFixture, WithoutAGraphTheStepsSayNoAndCreationFailuresAreBoxed) {
  CFilterControl& fc = g_LenswatchFilterControl;
  // The fixture zeroed the control and no graph was created, so each of these steps meets a null
  // mpGraph.
  EXPECT_FALSE(fc.RunGraph());
  EXPECT_FALSE(fc.StopGraph());
  EXPECT_FALSE(fc.SetDisplayRect(0, 0, 10, 10));
  EXPECT_FALSE(fc.SetCropRect(1, 2, 3, 4));
  EXPECT_TRUE(Saw("[LENSWATCH][CFilterControl::RunGraph] mpGraph is NULL"));
  EXPECT_TRUE(Saw("[LENSWATCH][CFilterControl::StopGraph] mpGraph is NULL"));
  HRESULT hr = S_OK;
  IBaseFilter* f = nullptr;
  const GUID bogus = {0x11223344, 0x5566, 0x7788, {0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00}};
  EXPECT_FALSE(fc.CreateInstance(hr, bogus, IID_IBaseFilter, reinterpret_cast<void**>(&f), u"bogus fail"));
  EXPECT_TRUE(FAILED(hr));
  // The GUID is printed as four 32-bit words in memory order, without leading zeros. 5566 and 7788
  // form 77885566, the bytes 99 AA BB CC form ccbbaa99, and DD EE FF 00 form 00ffeedd, shown as
  // ffeedd.
  EXPECT_TRUE(Saw("MessageBox [Lenswatch] [FAIL]CoCreateInstance(1122334477885566ccbbaa99ffeedd), bogus fail"));
  // A failed accumulator makes the next step do nothing.
  EXPECT_FALSE(fc.CreateInstance(hr, CLSID_CAM, IID_IBaseFilter, reinterpret_cast<void**>(&f), u"CLSID_CAM fail"));
  // hr still holds the failure of the bogus class, as it is passed by reference and not reset
  // between the calls.
  EXPECT_EQ(f, nullptr);
}

TEST_F(GraphFixture, DriverRecordsAndTheScalerPathsRoundTrip) {
  CAPTURE_DRIVER_RECORD r[2] = {};
  CFilterControl::ReadCaptureDrivers(r);
  // The prefix is compared by length, three characters, so the check does not depend on a
  // terminator in the record.
  EXPECT_EQ(std::u16string(r[0].prefix, 3), u"MOD");
  EXPECT_EQ(r[1].CaptureWidth, 720u);
  // A width missing: the height is not read either.
  HKEY k = nullptr;
  RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Drivers\\BuiltIn\\TVP5150", 0, KEY_ALL_ACCESS, &k);
  // Only the width is removed. The height value is left alone, so a zero height below shows that
  // reading stopped at the missing width.
  RegDeleteValueW(k, u"CaptureWidth");
  RegCloseKey(k);
  CAPTURE_DRIVER_RECORD s[2] = {};
  CFilterControl::ReadCaptureDrivers(s);
  // The array starts zeroed, so 0 means the field was not filled, while the prefix is still read.
  EXPECT_EQ(s[1].CaptureWidth, 0u);
  EXPECT_EQ(s[1].CaptureHeight, 0u);
  EXPECT_EQ(std::u16string(s[1].prefix, 3), u"DEC");

  EXPECT_EQ(CFilterControl::IsMultiDisplay(FALSE, 0), 0u);
  // Writing any value creates the MSC key, which the next calls need to store their own value in.
  SetDword(u"Drivers\\BuiltIn\\MSC", u"Dummy", 0);
  // TRUE writes and FALSE reads. The write returns 0 rather than the new value, and the read after
  // it gives back the stored 5 unchanged, not reduced to 0 or 1.
  EXPECT_EQ(CFilterControl::IsMultiDisplay(TRUE, 5), 0u);
  EXPECT_EQ(CFilterControl::IsMultiDisplay(FALSE, 0), 5u);
  EXPECT_FALSE(CFilterControl::HasScalerDrivers());
  CAMERA_DISPLAY_RECORD paths[kScalerPaths] = {};
  // No path has been written yet, so reading fails until the TRUE call below stores all of them.
  EXPECT_FALSE(CFilterControl::ReadScalerPath(paths, FALSE));
  // Path 0 holds 0 to 6, path 1 holds 1 to 7 and so on. Neighbouring fields and paths differ, so a
  // swapped field or key would show in the byte comparison.
  for (int i = 0; i < kScalerPaths; ++i) paths[i] = {i, i + 1, i + 2, i + 3, i + 4, i + 5, i + 6};
  EXPECT_TRUE(CFilterControl::ReadScalerPath(paths, TRUE));
  CAMERA_DISPLAY_RECORD back[kScalerPaths] = {};
  EXPECT_TRUE(CFilterControl::ReadScalerPath(back, FALSE));
  EXPECT_EQ(std::memcmp(paths, back, sizeof paths), 0);
  // The module type goes into the first CONFIG key that opens.
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Drivers\\Qorvex\\CONFIG");
  // With the first key gone this one is the first that opens. It starts at 0, so the 3 read back
  // can only come from the call under test.
  SetDword(u"Drivers\\Corvina\\CONFIG", u"CIFMODULE_TYPE", 0);
  CFilterControl::WriteCameraModuleType(3);
  DWORD v = 0;
  EXPECT_TRUE(GetDword(u"Drivers\\Corvina\\CONFIG", u"CIFMODULE_TYPE", &v));
  EXPECT_EQ(v, 3u);
}

}  // namespace
