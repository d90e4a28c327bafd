// The camera on the shared screen: shot with devicectl through either key
// colour, camera pixels exactly where the screen held the key colour.
#include <atomic>
#include <chrono>
#include <thread>

#include "bus/bus.h"
#include "camera_fixture.h"
#include "gdi/gdi.h"
#include "gdi/screen.h"
#include "kernel/clock.h"

namespace {

// Paints a screen-sized window in a key colour with a black rectangle in it, starts the camera,
// has a tool save the composed screen as a PNG, and compares that picture with the video plane
// pixel by pixel. The test body passes the colour of the round to the window procedure through
// s_key, so it must be set before the window exists. The bus is joined after the base set-up and
// left before the base tear-down.
class CameraScreenTest : public cameratest::CameraTest {
 protected:
  void SetUp() override {
    CameraTest::SetUp();
    ASSERT_TRUE(platform::bus::Join());
  }
  void TearDown() override {
    if (m_screen) DestroyWindow(m_screen);
    platform::bus::Leave();
    CameraTest::TearDown();
  }
  static void Pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  }
  // Returns the tool's result, 0 on success. The tool runs on a second thread because the window
  // belongs to the calling thread, which has to go on handling messages while the shot is taken.
  int Shot(const std::string& png) {
    std::atomic<bool> done{false};
    int rc = -1;
    std::thread run([&] {
      rc = hutest::RunCommand(hutest::BinaryDir() + "/tools/devicectl/devicectl --root " + Root() + " shot '" + png +
                              "' >/dev/null 2>&1");
      // Set after rc; the caller reads rc only after the join, so the plain int needs no lock.
      done = true;
    });
    while (!done) {
      Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    run.join();
    return rc;
  }
  static LRESULT CALLBACK Paint(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg != WM_PAINT) return DefWindowProcW(hwnd, msg, wParam, lParam);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    HBRUSH key = CreateSolidBrush(s_key);
    RECT all{0, 0, 800, 480};
    FillRect(dc, &all, key);
    DeleteObject(key);
    HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
    FillRect(dc, &kBlack, black);
    DeleteObject(black);
    EndPaint(hwnd, &ps);
    return 0;
  }
  static inline COLORREF s_key = 0;
  // Right and bottom are exclusive, as FillRect takes them: 200 by 120 pixels that are not in the
  // key colour.
  static constexpr RECT kBlack{300, 180, 500, 300};
  HWND m_screen = nullptr;
};

TEST_F(CameraScreenTest, TheCameraShowsExactlyWhereTheScreenHoldsTheKeyColour) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = Paint;
  wc.lpszClassName = u"KeyedScreen";
  RegisterClassW(&wc);
  const struct {
    int r, g, b;
    const char* name;
  } keys[] = {{16, 0, 16, "camera-key-16-0-16.png"}, {248, 0, 248, "camera-key-248-0-248.png"}};
  for (const auto& k : keys) {
    SCOPED_TRACE(k.name);
    s_key = RGB(k.r, k.g, k.b);
    if (m_screen) DestroyWindow(m_screen);
    m_screen = CreateWindowExW(0, u"KeyedScreen", u"keyed", WS_POPUP | WS_VISIBLE, 0, 0, 800, 480, nullptr, nullptr,
                               nullptr, nullptr);
    ASSERT_NE(m_screen, nullptr);
    // Paints at once, so the key colour is on the screen before the camera starts.
    UpdateWindow(m_screen);
    Pump();
    // As the shell does: start, then the key colour of its mode.
    ASSERT_EQ(g_AviPlayCtl.Start(), 1);
    g_AviPlayCtl.UpdateRenderer(k.r, k.g, k.b);
    // The renderer's thread presents as virtual time goes on.
    bool shown = false;
    // At most 100 rounds: 10 seconds of virtual time and about 2 of real time. Both the key colour
    // and a non-black pixel at x 50, y 100 must have arrived.
    for (int i = 0; i < 100 && !shown; ++i) {
      platform::clock::Advance(100);
      auto p = platform::gdi::VideoPlane();
      shown = platform::gdi::GetVideoKeyColor() == s_key && (p->pixels[size_t(100) * 800 + 50] & 0xFFFFFF) != 0;
      if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(shown);
    std::string png = Root() + "/" + k.name;
    ASSERT_EQ(Shot(png), 0);
    int w = 0, h = 0;
    std::vector<uint32_t> shot;
    ASSERT_TRUE(platform::gdi::ReadPng(png, w, h, shot));
    ASSERT_EQ(w, 800);
    ASSERT_EQ(h, 480);
    auto plane = platform::gdi::VideoPlane();
    size_t camera = 0, wrong = 0;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 800; ++x) {
        size_t i = size_t(y) * 800 + size_t(x);
        bool keyed = !(x >= kBlack.left && x < kBlack.right && y >= kBlack.top && y < kBlack.bottom);
        uint32_t want = keyed ? plane->pixels[i] & 0xFFFFFF : 0;
        // The top byte is masked off on both sides. Every mismatch is counted, but only the first
        // is printed.
        if ((shot[i] & 0xFFFFFF) != want && wrong++ == 0)
          ADD_FAILURE() << "first at " << x << "," << y << ": shot " << std::hex << shot[i] << " want " << want;
        // Green is 0 in both keys and is left out: 16, 0, 16 gives 0x100010.
        if (keyed && want != (uint32_t(k.r) << 16 | uint32_t(k.b))) ++camera;
      }
    EXPECT_EQ(wrong, 0u);
    // The keyed area is 384000 - 24000 = 360000 pixels, of which more than 192000 must differ from
    // the key.
    EXPECT_GT(camera, size_t(800 * 480 / 2));  // the picture, not the key colour
    if (const char* keep = std::getenv("HU_SHOTS_DIR"))
      hutest::RunCommand(std::string("cp '") + png + "' '" + keep + "/" + k.name + "'");
    g_AviPlayCtl.Stop();
  }
}

}  // namespace
