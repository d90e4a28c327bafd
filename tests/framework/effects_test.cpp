/*
 * Checks the picture transitions pixel by pixel, from the bitmap workers that combine pictures A
 * and B into Q to the effects that draw on a DC over several frames. Pic24 gives a test direct
 * access to the pixels of a bitmap that GDI can draw on at the same time. CountFrames runs an
 * effect on a second thread and moves the virtual clock, so that a sleep counts as one frame.
 * Expected values come from integer formulas, from ImageMagick or from a slower way to the same
 * picture. Rows are stored bottom up: DC row y of a picture h high is stored row h - 1 - y.
 */
#include "framework/effects.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "device_test.h"
#include "framework/window.h"
#include "kernel/clock.h"

namespace {

// A 24-bit bottom-up effect picture in its own memory DC, pixels reachable directly.
struct Pic24 {
  // The struct owns the bitmap and the DC, which is why it cannot be copied: two owners would free
  // the same handles. The pointer to the bits is valid as long as the bitmap lives.
  HBITMAP bitmap = nullptr;
  HDC dc = nullptr;
  HGDIOBJ old = nullptr;
  BYTE* bits = nullptr;
  int width = 0, height = 0, stride = 0;

  Pic24(int w, int h) : width(w), height(h) {
    bitmap = CreateDib24(nullptr, w, h);
    BITMAP bm{};
    GetObjectW(bitmap, sizeof(bm), &bm);
    bits = static_cast<BYTE*>(bm.bmBits);
    // The stride is read from the bitmap because stored rows are padded to four bytes: 7 pixels
    // take 21 bytes but a row takes 24.
    stride = bm.bmWidthBytes;
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, bitmap);
  }
  ~Pic24() {
    // The old bitmap is selected back first, since GDI does not delete a bitmap that is still
    // selected into a DC.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  Pic24(const Pic24&) = delete;
  Pic24& operator=(const Pic24&) = delete;

  // Channel c (0 blue, 1 green, 2 red) of the pixel at column x, stored row r.
  BYTE& At(int x, int r, int c) { return bits[r * stride + x * 3 + c]; }
  // The same seed gives the same picture for the same size, so failures can be repeated. The
  // padding bytes at the row ends are left alone.
  void FillNoise(uint32_t seed) {
    for (int r = 0; r < height; ++r)
      for (int i = 0; i < width * 3; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods.
        bits[r * stride + i] = static_cast<BYTE>(seed >> 24);
      }
  }
  // The arguments run blue, green, red, the reverse of RGB(): FillColor(10, 20, 30) makes a
  // picture whose red is 30.
  void FillColor(BYTE b, BYTE g, BYTE r) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) At(x, y, 0) = b, At(x, y, 1) = g, At(x, y, 2) = r;
  }
  // Compares width * 3 bytes a row, so padding cannot make equal pictures differ. The size is this
  // picture's own, and the other one must be at least as large.
  bool SamePixels(Pic24& other) {
    for (int r = 0; r < height; ++r)
      if (std::memcmp(bits + r * stride, other.bits + r * other.stride, size_t(width) * 3) != 0) return false;
    return true;
  }
  // Binary PPM, rows top-down, red green blue.
  void WritePpm(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    // The highest stored row is the top of the picture, so it is written first, with the channels
    // turned from blue-first to red-first.
    for (int row = height - 1; row >= 0; --row)
      for (int x = 0; x < width; ++x) out.put(char(At(x, row, 2))).put(char(At(x, row, 1))).put(char(At(x, row, 0)));
  }
};

// Reads a binary PPM of the given size back as stored-row-ordered BGR bytes of width*3 a row.
std::vector<BYTE> ReadPpm(const std::string& path, int width, int height) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  // Takes the single whitespace character after the maximum value. Without this the pixel data
  // would be read one byte late.
  in.get();
  // A wrong header gives an empty vector, which the caller notices by its size.
  if (magic != "P6" || w != width || h != height || max != 255) return {};
  std::vector<BYTE> rgb(static_cast<size_t>(w) * h * 3);
  in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
  std::vector<BYTE> stored(rgb.size());
  // Undoes both reversals: with h = 5 the file's row 0 becomes stored row 4, and blue (c = 0)
  // comes from the third byte. The result has no padding, so it is indexed by w * 3 and not by a
  // bitmap's stride.
  for (int row = 0; row < h; ++row)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c)
        stored[(static_cast<size_t>(h - 1 - row) * w + x) * 3 + c] = rgb[(static_cast<size_t>(row) * w + x) * 3 + (2 - c)];
  return stored;
}

class EffectsTest : public hutest::DeviceTest {
 protected:
  // Runs `effect` on a thread and counts its frames by its sleeps in virtual
  // time, calling `atFrame` with the frame number while the frame shows.
  int CountFrames(const std::function<void()>& effect, const std::function<void(int)>& atFrame = {}) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
      effect();
      done = true;
    });
    int frames = 0;
    while (!done) {
      // A deadline means the worker is asleep between two frames, so the callback can read the
      // destination while nothing draws on it.
      if (platform::clock::NextDeadline() != UINT64_MAX) {
        ++frames;
        if (atFrame) atFrame(frames);
        // The effects counted here are started with a delay of 10, so one advance ends exactly one
        // sleep. A longer delay would be counted as several frames.
        platform::clock::Advance(10);
      } else {
        // The worker is computing or has not started yet, so there is no frame to count.
        std::this_thread::yield();
      }
    }
    worker.join();
    return frames;
  }
};

TEST_F(EffectsTest, WorkersRefuseMismatchedPicturesAndLeaveQAlone) {
  Pic24 a(6, 4), b(6, 4), q(6, 4), small(5, 4);
  a.FillNoise(1);
  b.FillNoise(2);
  q.FillColor(9, 9, 9);
  // A second picture with Q's fill, to show that none of the refused calls below wrote a pixel.
  Pic24 before(6, 4);
  before.FillColor(9, 9, 9);
  EXPECT_EQ(BlendDibs(a.bitmap, b.bitmap, q.bitmap, 256), 0) << "level 256";
  EXPECT_EQ(BlendDibsByTable(a.bitmap, small.bitmap, q.bitmap, 10), 0) << "sizes differ";
  EXPECT_EQ(FadeDib(a.bitmap, b.bitmap, nullptr, 10, 1), 0) << "no Q";
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 6, 4, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* p = nullptr;
  HBITMAP deep = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
  EXPECT_EQ(IrisDib(a.bitmap, deep, q.bitmap, 3, 2, 2), 0) << "32-bit B";
  DeleteObject(deep);
  EXPECT_TRUE(q.SamePixels(before));
  EXPECT_EQ(BlendDibs(a.bitmap, b.bitmap, q.bitmap, 0), 1);
  // Level 0 gives B the weight 255, but the division is by 256, so even a pure B comes out
  // slightly darker: 255 becomes 254.
  for (int r = 0; r < 4; ++r)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(q.At(x, r, 1), (b.At(x, r, 1) * 255) >> 8);
}

// ImageMagick's -fx computes the same pixels independently.
TEST_F(EffectsTest, BlendFadeAndTintMatchImageMagick) {
  if (!hutest::HaveTool("convert")) GTEST_SKIP() << "ImageMagick convert not installed";
  const int w = 7, h = 5;  // an odd width pads every stored row
  Pic24 a(w, h), b(w, h), q(w, h);
  a.FillNoise(11);
  b.FillNoise(12);
  const std::string dir = Root() + "/";
  a.WritePpm(dir + "a.ppm");
  b.WritePpm(dir + "b.ppm");
  // In -fx the channels run from 0 to 1. These expressions turn them back into whole bytes so that
  // the integer arithmetic can be repeated exactly.
  const std::string U = "floor(u*255+0.5)", V = "floor(v*255+0.5)";
  // Runs one expression and reads the result back. A failed command is reported here, and an
  // unreadable result comes back empty and stops check at its size test.
  auto fx = [&](const std::string& inputs, const std::string& expr, const std::string& out) {
    std::string cmd = "convert " + inputs + " -fx '" + expr + "' -depth 8 " + dir + out;
    EXPECT_EQ(hutest::RunCommand(cmd), 0) << cmd;
    return ReadPpm(dir + out, w, h);
  };
  auto check = [&](const std::vector<BYTE>& want, const char* what, int channel = -1) {
    ASSERT_EQ(want.size(), static_cast<size_t>(w * h * 3)) << what;
    for (int r = 0; r < h; ++r)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c) {
          if (channel >= 0 && c != channel) continue;
          // A channel-only oracle run holds its result in every channel.
          ASSERT_EQ(q.At(x, r, c), want[(static_cast<size_t>(r) * w + x) * 3 + c])
              << what << " at " << x << "," << r << " channel " << c;
        }
  };
  const std::string ab = dir + "a.ppm " + dir + "b.ppm";
  for (int level : {0, 1, 77, 128, 255}) {
    SCOPED_TRACE(level);
    // The two weights add up to 255, not 256, which is where the slight darkening in the expected
    // values comes from.
    const std::string L = std::to_string(level), M = std::to_string(255 - level);
    ASSERT_EQ(BlendDibs(a.bitmap, b.bitmap, q.bitmap, static_cast<UINT>(level)), 1);
    check(fx(ab, "floor((" + U + "*" + L + "+" + V + "*" + M + ")/256)/255", "blend.ppm"), "blend");
    ASSERT_EQ(BlendDibsByTable(a.bitmap, b.bitmap, q.bitmap, static_cast<UINT>(level)), 1);
    // The table version rounds each product down before adding, while BlendDibs rounds the sum.
    // With bytes 1 and 2 at level 128 the sum 128 + 254 gives 1, but the separate quotients are 0
    // and 0.
    check(fx(ab, "(floor(" + U + "*" + L + "/256)+floor(" + V + "*" + M + "/256))/255", "table.ppm"), "table");
  }
  ASSERT_EQ(FadeDib(a.bitmap, a.bitmap, q.bitmap, 100, 1), 1);
  check(fx(dir + "a.ppm", "floor(" + U + "*100/256)/255", "fade.ppm"), "fade 100");
  // Mode 2 takes B and reverses the level: 100 becomes the weight 255 - 100 = 155.
  ASSERT_EQ(FadeDib(a.bitmap, b.bitmap, q.bitmap, 100, 2), 1);
  check(fx(dir + "b.ppm", "floor(" + U + "*155/256)/255", "fade2.ppm"), "fade mode 2");

  // Tint: the 32-bit result copied back into a 24-bit picture for comparison.
  const COLORREF col0 = RGB(250, 120, 10), col1 = RGB(5, 60, 200);
  // TintDib is given no colours. It uses the ramp built here, so this call has to come first.
  BuildColorRamp(col0, col1);
  for (double percent : {0.0, 40.0, 100.0}) {
    SCOPED_TRACE(percent);
    HBITMAP tinted = TintDib(a.bitmap, percent);
    ASSERT_NE(tinted, nullptr);
    HDC t = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(t, tinted);
    // The copy converts the 32-bit result to 24 bits, so the same check can read it from q.
    BitBlt(q.dc, 0, 0, w, h, t, 0, 0, SRCCOPY);
    SelectObject(t, old);
    DeleteDC(t);
    // TintDib hands over a new bitmap at each call, which is freed here after it has been selected
    // out of the DC.
    DeleteObject(tinted);
    // The percentage becomes a weight out of 255, rounded down: 40 per cent gives 102.
    const std::string L = std::to_string(static_cast<int>(255 * percent / 100));
    // The luminance weights add up to 255 and the sum is divided by 256, so white reaches 254 and
    // not 255.
    const std::string Y = "floor((54*floor(u.r*255+0.5)+182*floor(u.g*255+0.5)+19*floor(u.b*255+0.5))/256)";
    const struct {
      int channel;
      int c0, c1;
      const char* own;
    } channels[] = {{2, 250, 5, "u.r"}, {1, 120, 60, "u.g"}, {0, 10, 200, "u.b"}};
    for (const auto& ch : channels) {
      // Bright pixels move towards the first colour and dark ones towards the second. At luminance
      // 0 the red entry is 5 * 255 / 256, rounded down to 4.
      const std::string ramp = "floor((" + std::to_string(ch.c0) + "*" + Y + "+" + std::to_string(ch.c1) +
                               "*(255-" + Y + "))/256)";
      const std::string own = std::string("floor(") + ch.own + "*255+0.5)";
      // The expression is written for one channel's constants, so the other two channels of its
      // result are not compared.
      check(fx(dir + "a.ppm", "floor((" + ramp + "*" + L + "+" + own + "*(255-" + L + "))/256)/255", "tint.ppm"),
            "tint", ch.channel);
    }
  }
}

TEST_F(EffectsTest, FadeDCDimsTheNewPicture) {
  Pic24 dest(9, 3), src(9, 3);
  src.FillNoise(5);
  dest.FillColor(1, 2, 3);
  // The destination's old colour has no part in the result: a source byte of 200 at level 100
  // becomes 20000 >> 8 = 78.
  FadeDC(dest.dc, 0, 0, 9, 3, src.dc, 0, 0, 100);
  for (int r = 0; r < 3; ++r)
    for (int x = 0; x < 9; ++x)
      for (int c = 0; c < 3; ++c) ASSERT_EQ(dest.At(x, r, c), (src.At(x, r, c) * 100) >> 8);
}

TEST_F(EffectsTest, CrossFadeRunsItsLevelsAndEndsOnTheNewPictureDarkened) {
  Pic24 dest(4, 2), src(4, 2), current(4, 2);
  src.FillNoise(7);
  dest.FillNoise(8);
  // The effect overwrites its destination, so the old picture is kept here for the expected values
  // of later frames.
  BitBlt(current.dc, 0, 0, 4, 2, dest.dc, 0, 0, SRCCOPY);
  // Step n of 10 has the level n * 255 / 10 rounded down, so step 1 gives 25 and step 3 gives 76.
  const int levels[] = {25, 51, 76, 102, 127, 153, 178, 204, 229, 255};
  const int frames = CountFrames([&] { BlendDC2(dest.dc, 0, 0, 4, 2, src.dc, 0, 0, 10, 10); },
                                 [&](int frame) {
                                   const int level = levels[frame - 1];
                                   // Each product is shifted before the sum, as in the table
                                   // blend. The blend starts from the saved old picture at each
                                   // frame, not from the frame before.
                                   const int want = ((src.At(1, 1, 2) * level) >> 8) +
                                                    ((current.At(1, 1, 2) * (255 - level)) >> 8);
                                   EXPECT_EQ(dest.At(1, 1, 2), want) << "frame " << frame;
                                 });
  EXPECT_EQ(frames, 10);
  // The last frame has level 255 and no plain copy follows it, so a white source pixel ends as
  // 254.
  for (int r = 0; r < 2; ++r)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(dest.At(x, r, 0), (src.At(x, r, 0) * 255) >> 8);
}

TEST_F(EffectsTest, FadeThroughBlackGoesDownThenUp) {
  Pic24 dest(5, 3), src(5, 3), current(5, 3);
  src.FillNoise(41);
  dest.FillNoise(42);
  BitBlt(current.dc, 0, 0, 5, 3, dest.dc, 0, 0, SRCCOPY);
  const int frames = CountFrames([&] { FadeThroughBlackDC(dest.dc, 0, 0, 5, 3, src.dc, 0, 0, 4, 10); },
                                 [&](int frame) {
                                   // Levels 63, 127, 191, 255 for the old picture going, then the new coming.
                                   const int level = ((frame - 1) % 4 + 1) * 255 / 4;
                                   // Frames 1 to 4 weigh the old picture with 255 - level, and
                                   // frame 4 reaches 0, full black. Frame 5 starts again at level
                                   // 63, now with the new picture.
                                   const int want = frame <= 4 ? (current.At(2, 1, 1) * (255 - level)) >> 8
                                                               : (src.At(2, 1, 1) * level) >> 8;
                                   EXPECT_EQ(dest.At(2, 1, 1), want) << "frame " << frame;
                                 });
  EXPECT_EQ(frames, 8);
}

TEST_F(EffectsTest, SingleBlendsReadWhereTheirWrappersSay) {
  Pic24 src(12, 4), dest(12, 4);
  src.FillNoise(51);
  dest.FillNoise(52);
  Pic24 current(12, 4);
  BitBlt(current.dc, 0, 0, 12, 4, dest.dc, 0, 0, SRCCOPY);
  // BlendDC reads both pictures at (0, 0) of their DCs, whatever the coordinates.
  BlendDC(dest.dc, 6, 0, 6, 4, src.dc, 3, 0, 0, 0, 0, 0, 128);
  // The area starts at column 6 and the source at column 3, yet both operands come from column 0.
  // This blend adds the products before shifting.
  EXPECT_EQ(dest.At(6, 2, 0), (src.At(0, 2, 0) * 128 + current.At(0, 2, 0) * 127) >> 8);
  EXPECT_EQ(dest.At(0, 2, 0), current.At(0, 2, 0)) << "outside the area";
  BlendDC(dest.dc, 0, 0, 6, 4, src.dc, 0, 0, 0, 0, 0, 0, 256);
  EXPECT_EQ(dest.At(0, 2, 0), current.At(0, 2, 0)) << "a refused level draws nothing";
  // The first blend changed the destination, so the saved copy is renewed before the next expected
  // value is taken from it.
  BitBlt(current.dc, 0, 0, 12, 4, dest.dc, 0, 0, SRCCOPY);
  BlendDCOnce(dest.dc, 6, 0, 6, 4, src.dc, 3, 0, 128);
  // Here the coordinates count: the source is read at column 3 and the destination at column 6,
  // and each product is shifted on its own.
  EXPECT_EQ(dest.At(6, 2, 0), ((src.At(3, 2, 0) * 128) >> 8) + ((current.At(6, 2, 0) * 127) >> 8));
}

TEST_F(EffectsTest, IrisDrawsOneFrameFewerThanItsStepsThenTheSourceAtTheOrigin) {
  for (BOOL open : {TRUE, FALSE}) {
    SCOPED_TRACE(open);
    // The source is 10 columns wider than the destination, so frames read from column 10 still
    // find 20 columns.
    Pic24 dest(20, 12), src(30, 12);
    src.FillNoise(3);
    dest.FillColor(0, 0, 0);
    // srcX = 10: the frames read there, the last blit reads (0, 0) all the same.
    const int frames = CountFrames([&] { IrisDC(dest.dc, 0, 0, 20, 12, src.dc, 10, 0, open, 10, 10); });
    EXPECT_EQ(frames, 9);
    // Opening and closing must end alike. The comparison uses source column x and not x + 10,
    // which proves that the last copy starts at the origin.
    for (int r = 0; r < 12; ++r)
      for (int x = 0; x < 20; ++x) ASSERT_EQ(dest.At(x, r, 1), src.At(x, r, 1));
  }
}

TEST_F(EffectsTest, IrisKeepsTheNewPictureInsideTheCircle) {
  Pic24 a(40, 40), b(40, 40), q(40, 40);
  a.FillColor(200, 200, 200);
  b.FillColor(10, 10, 10);
  // With the centre at (20, 20) and radius 10, the point (2, 20) is 18 away and (20, 35) is 15
  // away, so both lie outside the circle.
  ASSERT_EQ(IrisDib(a.bitmap, b.bitmap, q.bitmap, 20, 20, 10), 1);
  EXPECT_EQ(q.At(20, 20, 0), 10) << "centre from B";
  EXPECT_EQ(q.At(2, 20, 0), 200) << "left of the circle from A";
  EXPECT_EQ(q.At(20, 35, 0), 200) << "above the circle from A";
  ASSERT_EQ(IrisDib(a.bitmap, b.bitmap, q.bitmap, 20, 20, 1000), 1);
  EXPECT_EQ(q.At(0, 0, 0), 10) << "a circle past the edges is all B";
}

TEST_F(EffectsTest, RotationByZeroAndNinetyShrinksAHundredPixelsToNinetyNine) {
  // RotateDibAtCentre turns about (400, 240). Later source rows and right
  // neighbours overwrite a target, so each picture ends where the lit pixel is
  // the last to reach it: no row above it at 0 degrees, no column right of it at 90.
  struct Case {
    int angle;
    int w, h;
    int wantX, wantRow;      // 99 pixels from the centre
    int exactX, exactRow;    // where an unscaled turn would put it
  } cases[] = {{0, 512, 241, 499, 240, 500, 240}, {90, 501, 344, 400, 339, 400, 340}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    Pic24 a(c.w, c.h), b(c.w, c.h), q(c.w, c.h);
    // A height of 241 makes row 240 the top one in the first case, and a width of 501 makes column
    // 500 the last in the second, so no later pixel can overwrite the target.
    a.At(500, 240, 2) = 255;  // 100 columns right of the centre
    ASSERT_EQ(RotateDibAtCentre(a.bitmap, b.bitmap, q.bitmap, 0, 0, c.angle), 1);
    EXPECT_EQ(q.At(c.wantX, c.wantRow, 2), 255);
    EXPECT_EQ(q.At(c.exactX, c.exactRow, 2), 0);
  }
}

TEST_F(EffectsTest, LastFramesShowTheNewPictureWhole) {
  const int w = 800, h = 480;
  Pic24 src(w, h);
  src.FillNoise(21);
  struct Case {
    const char* name;
    std::function<void(HDC)> run;
  } cases[] = {
      {"fan wipe", [&](HDC d) { FanWipeDC(d, 0, 0, w, h, src.dc, 0, 0, 10, 0); }},
      {"zoom out", [&](HDC d) { ZoomOutDC(d, 0, 0, w, h, src.dc, 0, 0, 10, 0); }},
      {"brick blinds", [&](HDC d) { BrickBlindsDC(d, 0, 0, w, h, src.dc, 0, 0, 10, 0, 10, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pic24 dest(w, h);
    // A plain colour unlike the noise, so any pixel the effect leaves out shows up in the
    // comparison.
    dest.FillColor(40, 80, 120);
    c.run(dest.dc);
    // The comparison is exact: unlike the cross fade, these effects must end without the darkening
    // by 255/256.
    EXPECT_TRUE(dest.SamePixels(src));
  }
}

TEST_F(EffectsTest, TurningEffectsEndWithTheSourceAtTheOrigin) {
  const int w = 800, h = 480;
  // The extra 16 columns keep the frames, which read from column 16, inside the source.
  Pic24 src(w + 16, h);
  src.FillNoise(31);
  struct Case {
    const char* name;
    std::function<void(HDC)> run;
  } cases[] = {
      // srcX = 16: the frames read there, the last blit reads (0, 0).
      {"action effect", [&](HDC d) { RunActionEffect(d, 0, 0, w, h, src.dc, 16, 0, 4); }},
      {"roto-zoom", [&](HDC d) { RotoZoomDC(d, 0, 0, w, h, src.dc, 16, 0, 4, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pic24 dest(w, h);
    c.run(dest.dc);
    // Every seventh row and fifth column is compared, about 11000 points instead of 384000. A
    // picture shifted by 16 columns would still be noticed in the noise.
    for (int r = 0; r < h; r += 7)
      for (int x = 0; x < w; x += 5) ASSERT_EQ(dest.At(x, r, 0), src.At(x, r, 0)) << x << "," << r;
  }
}

TEST_F(EffectsTest, DrawRotatedLeavesBlackTransparent) {
  const int w = 800, h = 480;
  Pic24 dest(w, h), hand(w, h);
  dest.FillColor(10, 20, 30);
  // A 20 x 2 white bar at DC (0, 0) of the source, placed 50 columns right of the centre.
  for (int r = h - 2; r < h; ++r)
    for (int x = 0; x < 20; ++x) hand.At(x, r, 0) = hand.At(x, r, 1) = hand.At(x, r, 2) = 255;
  DrawRotatedDC(dest.dc, 0, 0, w, h, hand.dc, 450, 233, 20, 2, 0);
  // DC rows 233 and 234 are stored rows 246 and 245; both land on RotateDib's centre row 245.
  EXPECT_EQ(dest.At(449, 245, 2), 255) << "50 columns right scaled to 49";
  // Column 450 is where an unscaled turn would put the bar's start, but this row lies just above
  // the turned bar and keeps the background's red, 30.
  EXPECT_EQ(dest.At(450, 246, 2), 30);
  EXPECT_EQ(dest.At(300, 246, 2), 30) << "black of the turned picture left the destination alone";
  EXPECT_EQ(dest.At(0, 0, 0), 10);
}

// The clock's hands turn only their own part of the frame: what lands on the
// destination is what turning the whole frame (A black but for the picture) and
// drawing all of Q over it leaves, to the pixel, at the edges and past them too.
TEST_F(EffectsTest, DrawRotatedDrawsWhatTurningTheWholeFrameDraws) {
  struct Case {
    const char* name;
    bool alt;
    // The first four numbers are the frame on the destination, the next four the picture's place
    // within that frame. The place may reach past the edges, as -40 does.
    int x, y, w, h, px, py, pw, ph;
    std::vector<int> angles;
    bool draws = true;  // each angle leaves some of the picture on the destination
  } cases[] = {
      {"hour hand", false, 0, 0, 800, 480, 334, 168, 132, 132, {0, -90}},
      {"minute hand", true, 0, 0, 800, 480, 297, 131, 206, 206, {-180, -270}},
      {"over the frame's corner", false, 0, 0, 800, 480, -40, 400, 120, 120, {0}},
      {"another angle", true, 0, 0, 800, 480, 500, 40, 90, 70, {37}},
      {"an area inside the frame", false, 12, 7, 640, 400, 300, 150, 100, 100, {-90}},
      {"the centre outside the frame", false, 0, 0, 300, 200, 100, 50, 80, 80, {-90}, false},
  };
  Pic24 untouched(800, 480);
  untouched.FillColor(10, 20, 30);
  for (const Case& c : cases) {
    for (int angle : c.angles) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(angle));
      // The source is read from (x, y) on, so it has to be larger than the picture by that offset:
      // 12 + 100 columns by 7 + 100 rows for the area inside the frame.
      Pic24 hand(c.x + c.pw, c.y + c.ph);
      // Adding 1000 keeps the seed positive for the negative angles: -270 gives 730.
      hand.FillNoise(uint32_t(angle + 1000));
      // A third of the picture black, as around a hand.
      for (int r = 0; r < hand.height; ++r)
        for (int x = 0; x < hand.width; ++x)
          if ((x * 7 + r * 13) % 3 == 0) hand.At(x, r, 0) = hand.At(x, r, 1) = hand.At(x, r, 2) = 0;
      Pic24 want(800, 480), got(800, 480);
      BitBlt(want.dc, 0, 0, 800, 480, untouched.dc, 0, 0, SRCCOPY);
      BitBlt(got.dc, 0, 0, 800, 480, untouched.dc, 0, 0, SRCCOPY);
      {
        Pic24 a(c.w, c.h), b(c.w, c.h), q(c.w, c.h);
        // The slow way to the expected picture: the hand is copied into an otherwise black frame,
        // and the frame is then turned as a whole. BitBlt clips what lies past the edges.
        BitBlt(a.dc, c.px, c.py, c.pw, c.ph, hand.dc, c.x, c.y, SRCCOPY);
        ASSERT_EQ((c.alt ? RotateDibAlt : RotateDib)(a.bitmap, b.bitmap, q.bitmap, angle), 1);
        // Colour 0 is the transparent one, so black parts of the turned frame leave the
        // destination as it was.
        TransparentImage(want.dc, c.x, c.y, c.w, c.h, q.dc, c.x, c.y, c.w, c.h, 0);
      }
      (c.alt ? DrawRotatedDCAlt : DrawRotatedDC)(got.dc, c.x, c.y, c.w, c.h, hand.dc, c.px, c.py, c.pw, c.ph, angle);
      EXPECT_TRUE(got.SamePixels(want));
      // Guards against a comparison of two untouched pictures, which would pass without anything
      // being drawn. The last case is exempt.
      if (c.draws) EXPECT_FALSE(want.SamePixels(untouched));
      // Nothing is drawn outside the area the turn reports it may draw on.
      const RECT area = RotatedDCArea(c.x, c.y, c.w, c.h, c.px, c.py, c.pw, c.ph, angle, c.alt);
      // The stray pixels are counted and checked once, so a wrong area gives one message with its
      // bounds instead of thousands.
      size_t outside = 0;
      for (int r = 0; r < 480; ++r)  // stored rows run bottom up
        for (int x = 0, y = 479 - r; x < 800; ++x)
          if ((x < area.left || x >= area.right || y < area.top || y >= area.bottom) &&
              (got.At(x, r, 0) != 10 || got.At(x, r, 1) != 20 || got.At(x, r, 2) != 30))
            ++outside;
      EXPECT_EQ(outside, 0u) << "area " << area.left << "," << area.top << "-" << area.right << "," << area.bottom;
    }
  }
}

TEST_F(EffectsTest, BrickBlindsShiftEvenBandsByHalfASegment) {
  Pic24 a(40, 8), b(40, 8), q(40, 8);
  a.FillColor(255, 255, 255);
  // Columns count in segments of 20 with the first 5 taken from A, in bands 4 rows high. B is left
  // as created and shows as 0.
  ASSERT_EQ(BrickBlindsDib(a.bitmap, b.bitmap, q.bitmap, 5, 20, 4, 2), 1);
  // Odd band (rows 4..7): columns 0..4 and 20..24 from A.
  EXPECT_EQ(q.At(0, 5, 0), 255);
  EXPECT_EQ(q.At(5, 5, 0), 0);
  EXPECT_EQ(q.At(24, 5, 0), 255);
  // Even band (rows 0..3): segment position starts at 10, so A at columns 10..14 and 30..34.
  EXPECT_EQ(q.At(0, 1, 0), 0);
  // In the even band the position is (column + 10) % 20. Column 10 gives 0 and starts the part
  // from A, column 34 gives 4 and is its last, and column 35 gives 5 and belongs to B.
  EXPECT_EQ(q.At(10, 1, 0), 255);
  EXPECT_EQ(q.At(34, 1, 0), 255);
  EXPECT_EQ(q.At(35, 1, 0), 0);
}

TEST_F(EffectsTest, CaptureScreenRectClampsToTheScreen) {
  // The first rectangle is cut at 800 and 480 and leaves 10 by 10. The second loses its negative
  // part and leaves 20 by 10. An empty rectangle and one wholly to the right of the screen give
  // null.
  struct Case {
    RECT rect;
    int wantW, wantH;  // 0: null
  } cases[] = {
      {{790, 470, 900, 600}, 10, 10},
      {{-5, -5, 20, 10}, 20, 10},
      {{10, 10, 10, 50}, 0, 0},
      {{900, 10, 950, 50}, 0, 0},
  };
  for (const Case& c : cases) {
    HBITMAP bitmap = CaptureScreenRect(&c.rect);
    if (c.wantW == 0) {
      EXPECT_EQ(bitmap, nullptr);
      continue;
    }
    ASSERT_NE(bitmap, nullptr);
    BITMAP bm{};
    GetObjectW(bitmap, sizeof(bm), &bm);
    EXPECT_EQ(bm.bmWidth, c.wantW);
    EXPECT_EQ(bm.bmHeight, c.wantH);
    // The captured bitmap belongs to the caller and is freed here.
    DeleteObject(bitmap);
  }
  EXPECT_EQ(CaptureScreenRect(nullptr), nullptr);
}

TEST_F(EffectsTest, TintedScreenDrawsTheTintedAreaAndPutsThePictureBack) {
  Pic24 src(800, 480), dest(30, 20);
  src.FillColor(0, 0, 0);  // black: luminance 0, so the ramp's entry 0 (col1 darkened)
  const RECT area{0, 0, 10, 10};
  DrawTintedScreen(src.dc, RGB(255, 255, 255), RGB(0, 0, 255), 100.0, dest.dc, area, 5, 5);
  // The blue 255 is darkened twice, once in the ramp and once in the tint: 255 becomes 254 and
  // then 253. The area is drawn at DC row 5 of a picture 20 high, which is stored row 14.
  EXPECT_EQ(dest.At(5, 14, 0), (255 * 255 >> 8) * 255 >> 8) << "blue of the ramp at weight 255/256";
  EXPECT_EQ(dest.At(5, 14, 2), 0);
  EXPECT_EQ(dest.At(4, 14, 0), 0) << "outside the area";
  // The effect may select other bitmaps into the source DC while it works. Afterwards the DC must
  // hold its own bitmap again, or Pic24 would later free the wrong state.
  EXPECT_EQ(GetCurrentObject(src.dc, OBJ_BITMAP), src.bitmap);
  // The window's entry point draws the same through class-library DCs.
  Pic24 again(30, 20);
  CUL2DWindow::DrawTintedScreen(CDC::FromHandle(src.dc), RGB(255, 255, 255), RGB(0, 0, 255), 100.0,
                                CDC::FromHandle(again.dc), CRect(area), 5, 5);
  // All pixels are compared, also those outside the area, so the two entry points must agree on
  // the position as well as on the colour.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x)
      for (int c = 0; c < 3; ++c) ASSERT_EQ(again.At(x, y, c), dest.At(x, y, c)) << x << "," << y;
}

}  // namespace
