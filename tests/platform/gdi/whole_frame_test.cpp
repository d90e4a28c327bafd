// A window painted whole from a memory bitmap: the window shows the bitmap's
// picture, the bitmap keeps it whatever happens to the window afterwards, no
// alpha byte reaches the window, and a fresh bitmap starts black.
#include <algorithm>
#include <memory>

#include "gdi/surface.h"
#include "gdi_fixture.h"

using hutest::Canvas32;
using platform::gdi::ColorFromPixel;
using platform::gdi::PixelFromColor;

namespace {

constexpr int W = 800, H = 480;
const COLORREF kRed = RGB(200, 20, 20), kBlue = RGB(20, 40, 220), kGreen = RGB(10, 200, 30),
               kYellow = RGB(230, 220, 10);

class WholeFrameTest : public hutest::DeviceTest {};

// A window surface with a DC over all of it.
struct Window {
  platform::gdi::SurfacePtr surface = platform::gdi::CreateSurface(W, H);
  HDC dc = platform::gdi::CreateSurfaceDC(surface, {0, 0}, {{0, 0, W, H}});
  ~Window() { DeleteDC(dc); }
  uint32_t Raw(int x, int y) {
    std::lock_guard<std::mutex> g(surface->mutex);
    return surface->pixels[size_t(y) * surface->width + x];
  }
  COLORREF At(int x, int y) { return ColorFromPixel(Raw(x, y) & 0xFFFFFF); }
  // Every pixel's X byte is 0, as drawing on a window keeps it.
  bool XBytesClear() {
    std::lock_guard<std::mutex> g(surface->mutex);
    for (uint32_t v : surface->pixels)
      if (v >> 24) return false;
    return true;
  }
};

// A screen-sized compatible bitmap in a memory DC.
struct Frame {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, W, H);
  HGDIOBJ old = SelectObject(dc, bitmap);
  ~Frame() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  void Fill(RECT r, COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
  COLORREF At(int x, int y) { return GetPixel(dc, x, y); }
};

void Fill(HDC dc, RECT r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

// Red with a blue square at (100, 100)-(200, 200).
void PaintRedAndBlue(Frame& f) {
  f.Fill({0, 0, W, H}, kRed);
  f.Fill({100, 100, 200, 200}, kBlue);
}

TEST_F(WholeFrameTest, TheBitmapKeepsItsPictureAfterTheWindowShowsIt) {
  Window window;
  Frame frame;
  PaintRedAndBlue(frame);
  ASSERT_TRUE(BitBlt(window.dc, 0, 0, W, H, frame.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(window.At(5, 5), kRed);
  EXPECT_EQ(window.At(150, 150), kBlue);
  EXPECT_EQ(window.At(W - 1, H - 1), kRed);

  // The window drawn on afterwards: the bitmap still holds its own picture.
  Fill(window.dc, {0, 0, 50, 50}, kGreen);
  EXPECT_EQ(window.At(10, 10), kGreen);
  EXPECT_EQ(frame.At(10, 10), kRed);
  EXPECT_EQ(frame.At(150, 150), kBlue);

  // Drawn on again and shown again: the window shows the whole new picture.
  frame.Fill({300, 300, 400, 400}, kYellow);
  ASSERT_TRUE(BitBlt(window.dc, 0, 0, W, H, frame.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(window.At(10, 10), kRed) << "the green corner is painted over";
  EXPECT_EQ(window.At(150, 150), kBlue);
  EXPECT_EQ(window.At(350, 350), kYellow);

  // The bitmap drawn on, the window not: the window keeps what it was shown.
  frame.Fill({0, 0, W, H}, kGreen);
  EXPECT_EQ(window.At(350, 350), kYellow);
  EXPECT_EQ(frame.At(350, 350), kGreen);

  // The screen's picture of the window is the same.
  ASSERT_TRUE(BitBlt(window.dc, 0, 0, W, H, frame.dc, 0, 0, SRCCOPY));
  auto screen = platform::gdi::ComposeScreen({{RECT{0, 0, W, H}, window.surface}});
  EXPECT_EQ(ColorFromPixel(screen->pixels[size_t(150) * W + 150] & 0xFFFFFF), kGreen);
}

TEST_F(WholeFrameTest, TheBitmapKeepsItsPictureWhenTheWindowChangesOrGoes) {
  Frame frame;
  {
    Window window;
    PaintRedAndBlue(frame);
    ASSERT_TRUE(BitBlt(window.dc, 0, 0, W, H, frame.dc, 0, 0, SRCCOPY));
    platform::gdi::ResizeSurface(*window.surface, 400, 240);
    EXPECT_EQ(window.At(150, 150), kBlue) << "a resize keeps what fits";
    EXPECT_EQ(frame.At(150, 150), kBlue);
    EXPECT_EQ(frame.At(W - 1, H - 1), kRed);
  }
  {
    auto window = std::make_unique<Window>();
    frame.Fill({100, 100, 200, 200}, kYellow);
    ASSERT_TRUE(BitBlt(window->dc, 0, 0, W, H, frame.dc, 0, 0, SRCCOPY));
    window.reset();
    EXPECT_EQ(frame.At(150, 150), kYellow) << "the window gone";
    EXPECT_EQ(frame.At(5, 5), kRed);
  }
  {
    // Written other than through a DC (another process's DC): prepared first.
    Window window;
    ASSERT_TRUE(BitBlt(window.dc, 0, 0, W, H, frame.dc, 0, 0, SRCCOPY));
    {
      std::lock_guard<std::mutex> g(window.surface->mutex);
      platform::gdi::PrepareSurfaceWrite(*window.surface);
      std::fill(window.surface->pixels.begin(), window.surface->pixels.end(), PixelFromColor(kGreen));
    }
    EXPECT_EQ(frame.At(150, 150), kYellow);
    EXPECT_EQ(window.At(150, 150), kGreen);
  }
}

TEST_F(WholeFrameTest, TwoBitmapsShownInTurnEachKeepTheirPicture) {
  Window window;
  Frame a, b;
  a.Fill({0, 0, W, H}, kRed);
  b.Fill({0, 0, W, H}, kBlue);
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(BitBlt(window.dc, 0, 0, W, H, a.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(window.At(400, 240), kRed) << round;
    ASSERT_TRUE(BitBlt(window.dc, 0, 0, W, H, b.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(window.At(400, 240), kBlue) << round;
    EXPECT_EQ(a.At(400, 240), kRed) << round;
    EXPECT_EQ(b.At(400, 240), kBlue) << round;
  }
  // One bitmap copied whole into the other after each was shown.
  ASSERT_TRUE(BitBlt(a.dc, 0, 0, W, H, b.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(a.At(400, 240), kBlue);
  EXPECT_EQ(window.At(400, 240), kBlue);
  a.Fill({0, 0, 10, 10}, kGreen);
  EXPECT_EQ(b.At(5, 5), kBlue);
  EXPECT_EQ(window.At(5, 5), kBlue);
}

// A whole copy of one bitmap into another: the copy is the source's picture at
// the time of copying, whatever is drawn on either afterwards.
TEST_F(WholeFrameTest, AWholeCopyIsTheSourceAsItWasWhenCopied) {
  Window window;
  for (int round = 0; round < 3; ++round) {
    auto background = std::make_unique<Frame>();
    PaintRedAndBlue(*background);
    Frame frame, other;
    ASSERT_TRUE(BitBlt(frame.dc, 0, 0, W, H, background->dc, 0, 0, SRCCOPY));
    frame.Fill({0, 0, W, 20}, kYellow);  // the top rows drawn on
    switch (round) {
      case 0: background->Fill({0, 0, W, H}, kGreen); break;  // the source drawn on
      case 1: background.reset(); break;                       // the source gone
      case 2: ASSERT_TRUE(BitBlt(background->dc, 0, 0, W, H, other.dc, 0, 0, SRCCOPY)); break;  // overwritten
    }
    EXPECT_EQ(frame.At(5, 5), kYellow) << round;
    EXPECT_EQ(frame.At(5, 30), kRed) << round;
    EXPECT_EQ(frame.At(150, 150), kBlue) << round;
    EXPECT_EQ(frame.At(W - 1, H - 1), kRed) << round;
    // Copied on as a source, and shown.
    ASSERT_TRUE(BitBlt(other.dc, 0, 0, W, H, frame.dc, 0, 0, SRCCOPY));
    ASSERT_TRUE(TransparentImage(frame.dc, 0, 0, W, H, other.dc, 0, 0, W, H, kYellow));
    ASSERT_TRUE(BitBlt(window.dc, 0, 0, W, H, frame.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(window.At(5, 5), kYellow) << round;
    EXPECT_EQ(window.At(150, 150), kBlue) << round;
    EXPECT_EQ(window.At(400, 470), kRed) << round;
    EXPECT_EQ(other.At(150, 150), kBlue) << round;
  }
}

// Pictures with X bytes set (a DIB section's own bytes) drawn into the frame in
// each way: the window still gets none of them.
TEST_F(WholeFrameTest, NoAlphaByteReachesTheWindow) {
  Canvas32 picture(W, H);
  for (int i = 0; i < W * H; ++i) picture.bits[i] = 0xFF000000u | PixelFromColor(kBlue);
  for (int i = 0; i < 50; ++i) picture.bits[i] = 0xFF000000u | PixelFromColor(RGB(255, 0, 255));
  struct Case {
    const char* name;
    void (*draw)(Frame&, Canvas32&);
    COLORREF at150;
  } cases[] = {
      {"whole copy", [](Frame& f, Canvas32& p) { BitBlt(f.dc, 0, 0, W, H, p.dc, 0, 0, SRCCOPY); }, kBlue},
      {"part copy", [](Frame& f, Canvas32& p) { BitBlt(f.dc, 100, 100, 100, 100, p.dc, 0, 0, SRCCOPY); }, kBlue},
      {"keyed", [](Frame& f, Canvas32& p) { TransparentImage(f.dc, 0, 0, W, H, p.dc, 0, 0, W, H, RGB(255, 0, 255)); },
       kBlue},
      {"stretched", [](Frame& f, Canvas32& p) { StretchBlt(f.dc, 0, 0, W, H, p.dc, 0, 0, W / 2, H / 2, SRCCOPY); },
       kBlue},
      {"inverted", [](Frame& f, Canvas32&) { PatBlt(f.dc, 0, 0, W, H, DSTINVERT); }, RGB(255, 255, 255)},
      {"whiteness", [](Frame& f, Canvas32&) { PatBlt(f.dc, 100, 100, 100, 100, WHITENESS); }, RGB(255, 255, 255)},
      {"not source", [](Frame& f, Canvas32& p) { BitBlt(f.dc, 0, 0, W, H, p.dc, 0, 0, NOTSRCCOPY); },
       RGB(235, 215, 35)},
  };
  for (const Case& c : cases) {
    Window window;
    Frame frame;
    c.draw(frame, picture);
    ASSERT_TRUE(BitBlt(window.dc, 0, 0, W, H, frame.dc, 0, 0, SRCCOPY)) << c.name;
    EXPECT_EQ(window.At(150, 150), c.at150) << c.name;
    EXPECT_TRUE(window.XBytesClear()) << c.name;
  }
}

TEST_F(WholeFrameTest, FreshBitmapsStartBlack) {
  for (int round = 0; round < 3; ++round) {
    {
      Frame used;
      used.Fill({0, 0, W, H}, kYellow);
      Window window;
      ASSERT_TRUE(BitBlt(window.dc, 0, 0, W, H, used.dc, 0, 0, SRCCOPY));
    }
    Window window;
    Frame fresh;
    fresh.Fill({0, 0, 10, 10}, kGreen);
    EXPECT_EQ(fresh.At(400, 240), RGB(0, 0, 0)) << round;
    ASSERT_TRUE(BitBlt(window.dc, 0, 0, W, H, fresh.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(window.At(5, 5), kGreen) << round;
    EXPECT_EQ(window.At(400, 240), RGB(0, 0, 0)) << round;
    EXPECT_EQ(window.At(W - 1, H - 1), RGB(0, 0, 0)) << round;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = W;
    bi.bmiHeader.biHeight = -H;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(section, nullptr);
    const auto* p = static_cast<const uint32_t*>(bits);
    EXPECT_TRUE(std::all_of(p, p + W * H, [](uint32_t v) { return v == 0; })) << round;
    DeleteObject(section);
  }
}

// A black fill as a screen's start-up clear does it (the background colour,
// an opaque rectangle and no text), over the whole bitmap or a part, whatever
// the bitmap held: a fresh one, one drawn on, one made on a buffer freed by a
// bitmap drawn yellow.
TEST_F(WholeFrameTest, ABlackFillShowsBlackWhateverTheBitmapHeld) {
  struct Case {
    const char* name;
    bool drawnFirst;   // yellow all over before the fill
    bool reusedBuffer;  // made after a yellow bitmap of its size was freed
    RECT fill;
  };
  const Case cases[] = {
      {"fresh, whole", false, false, {0, 0, W, H}},
      {"fresh, part", false, false, {0, 0, W / 2, H}},
      {"drawn on, whole", true, false, {0, 0, W, H}},
      {"drawn on, part", true, false, {0, 0, W / 2, H}},
      {"reused buffer, whole", false, true, {0, 0, W, H}},
      {"reused buffer, part", false, true, {0, 0, W / 2, H}},
  };
  for (const Case& c : cases) {
    if (c.reusedBuffer) {
      Frame used;
      used.Fill({0, 0, W, H}, kYellow);
      ASSERT_EQ(used.At(10, 10), kYellow) << c.name;
    }
    Frame frame;
    if (c.drawnFirst) frame.Fill({0, 0, W, H}, kYellow);
    SetBkColor(frame.dc, RGB(0, 0, 0));
    ASSERT_TRUE(ExtTextOutW(frame.dc, 0, 0, ETO_OPAQUE, &c.fill, nullptr, 0, nullptr)) << c.name;
    frame.Fill({700, 400, 720, 420}, kGreen);
    Window window;
    Fill(window.dc, {0, 0, W, H}, kBlue);
    ASSERT_TRUE(BitBlt(window.dc, 0, 0, W, H, frame.dc, 0, 0, SRCCOPY)) << c.name;
    const COLORREF outside = c.drawnFirst ? kYellow : RGB(0, 0, 0);
    EXPECT_EQ(window.At(10, 10), RGB(0, 0, 0)) << c.name;
    EXPECT_EQ(window.At(W / 2 - 1, H - 1), RGB(0, 0, 0)) << c.name;
    EXPECT_EQ(window.At(W / 2 + 10, 10), c.fill.right == W ? RGB(0, 0, 0) : outside) << c.name;
    EXPECT_EQ(window.At(710, 410), kGreen) << c.name;
    EXPECT_EQ(frame.At(W - 1, 0), c.fill.right == W ? RGB(0, 0, 0) : outside) << c.name;
  }
}

}  // namespace
