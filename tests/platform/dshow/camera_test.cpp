// The camera source feeding the renderer, as the preview builds it.
#include <mutex>
#include <vector>

#include "dshow/qvx.h"
#include "gdi/screen.h"
#include "kernel/clock.h"
#include "media.h"

namespace {

using dshowtest::GraphTest;

// The preview's graph: the camera into the renderer at (100,50) 400x240,
// run for half a second.
class CameraTest : public GraphTest {
 protected:
  IMediaControl* RunPreview() {
    IGraphBuilder* g = NewGraph();
    IBaseFilter* cam = NewFilter(CLSID_CAM);
    IBaseFilter* vr = NewFilter(CLSID_VRenderer);
    EXPECT_EQ(g->AddFilter(cam, u"QVXCAMFilter"), S_OK);
    EXPECT_EQ(g->AddFilter(vr, u"QVX Video Renderer"), S_OK);
    IPin *out = nullptr, *in = nullptr;
    EXPECT_EQ(cam->FindPin(u"POut", &out), S_OK);
    EXPECT_EQ(vr->FindPin(u"Input", &in), S_OK);
    if (!out || !in) return nullptr;
    EXPECT_EQ(g->Connect(out, in), S_OK);
    out->Release();
    in->Release();
    IRendererGeometry* geo = nullptr;
    EXPECT_EQ(vr->QueryInterface(IID_IRendererGeometry, reinterpret_cast<void**>(&geo)), S_OK);
    if (!geo) return nullptr;
    RENDERER_RECT_RECORD rect{1, 100, 50, 400, 240, {}};
    EXPECT_EQ(geo->SetRendererRecord(rect), S_OK);
    geo->Release();
    IMediaControl* mc = nullptr;
    g->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&mc));
    if (!mc) return nullptr;
    m_release.push_back(mc);
    mc->Run();
    platform::clock::Advance(500);
    return mc;
  }
};

TEST_F(CameraTest, TheCameraWithoutADeviceShowsTheTestPatternAtTheRectangle) {
  IMediaControl* mc = RunPreview();
  ASSERT_NE(mc, nullptr);
  auto plane = platform::gdi::VideoPlane();
  EXPECT_TRUE(platform::gdi::VideoPlaneHasPicture());
  EXPECT_NE(plane->pixels[size_t(100) * 800 + 150], 0u);  // inside: the pattern's first bar
  EXPECT_EQ(plane->pixels[size_t(10) * 800 + 10], 0u);    // outside: dark
  std::string shots = hutest::BinaryDir() + "/tests/dshow-shots";
  hutest::RunCommand("mkdir -p '" + shots + "'");
  EXPECT_TRUE(platform::gdi::WritePng(plane->pixels.data(), 800, 480, shots + "/camera.png"));
  mc->Stop();
}

// The pattern is one still picture: it stays on the plane untouched while nothing
// else draws there, and is drawn again at the next frame once something did.
TEST_F(CameraTest, TheCameraWithoutADeviceShowsItsStillPictureAgainAfterThePlaneChanged) {
  IMediaControl* mc = RunPreview();
  ASSERT_NE(mc, nullptr);
  auto plane = platform::gdi::VideoPlane();
  auto pixel = [&](int x, int y) {
    std::lock_guard<std::mutex> l(plane->mutex);
    return plane->pixels[size_t(y) * 800 + x];
  };
  ASSERT_TRUE(platform::gdi::VideoPlaneHasPicture());
  const uint32_t bar = pixel(150, 100);
  EXPECT_NE(bar, 0u);
  uint64_t version = platform::gdi::VideoPlaneVersion();
  platform::clock::Advance(500);  // fifteen frames of the same picture
  EXPECT_EQ(platform::gdi::VideoPlaneVersion(), version) << "the still picture is not drawn again";
  // Something else draws over the whole plane: the next frame puts the picture back.
  std::vector<uint32_t> white(size_t(800) * 480, 0xFFFFFF);
  platform::gdi::DrawVideoPlaneRect(white.data(), 800, 480, 800, RECT{0, 0, 800, 480}, true);
  EXPECT_EQ(pixel(10, 10), 0xFFFFFFu);
  platform::clock::Advance(200);
  EXPECT_EQ(pixel(150, 100), bar);
  EXPECT_EQ(pixel(10, 10), 0u) << "outside the rectangle: dark again";
  mc->Stop();
}

}  // namespace
