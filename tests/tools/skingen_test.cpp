// The default skin generator: it refuses a target it cannot write before it draws anything, and
// the skin drawn once per build gives every record of the image table, in every theme, a picture
// that fits where the screens show it.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "device_test.h"
#include "framework/skin.h"
#include "gdi/screen.h"
#include "kernel/devroot.h"

namespace {

namespace fs = std::filesystem;

class SkingenTest : public hutest::DeviceTest {
 protected:
  void TearDown() override {
    m_skin.FreeImages();
    DeviceTest::TearDown();
  }
  CUL2DSkin m_skin;
};

TEST_F(SkingenTest, RefusesATargetItCannotWriteWithOneLineBeforeDrawing) {
  const std::string file = Root() + "/a-file", missing = Root() + "/no-such-folder";
  std::ofstream(file) << "x";
  const struct {
    std::string args, line;
  } cases[] = {
      {"--root '" + file + "'", "skingen: cannot use the root " + file + ": " + file + " is not a folder"},
      {"--root '" + file + "/sub'", "skingen: cannot use the root " + file + "/sub: " + file + "/sub: Not a directory"},
      {"--root '" + Root() + "/fresh' --sheet '" + missing + "/sheet.png'", "skingen: cannot write " + missing + "/sheet.png"},
      {"--sheet", "usage: skingen [--root DIR] [--sheet FILE.png]"},
      {"--colour red", "usage: skingen [--root DIR] [--sheet FILE.png]"},
  };
  for (const auto& c : cases) {
    std::string out;
    const int status = hutest::RunCommand(hutest::BinaryDir() + "/tools/skingen/skingen " + c.args + " 2>&1", &out);
    EXPECT_NE(status, 0) << c.args;
    EXPECT_EQ(out, c.line + "\n") << c.args;
  }
  EXPECT_FALSE(fs::exists(Root() + "/fresh")) << "a refused sheet makes no root";
}

// What the screens make of each record: the size of the element or area that shows it (a strip of
// n frames is n frames of the element's width; the record's own size where no screen shows it),
// the colour it is keyed on ('M' magenta, 'B' black, 'W' white, '-' drawn opaque) and its frames.
struct Placed {
  int first, last, w, h;
  char key;
  int frames;
};
constexpr Placed kPlaced[] = {
    // The main menu, in each theme's folder.
    {0, 1, 170, 85, '-', 1}, {2, 2, 800, 480, '-', 1}, {3, 14, 170, 85, '-', 1}, {15, 16, 160, 61, '-', 1},
    {17, 18, 170, 85, '-', 1}, {19, 26, 160, 61, '-', 1}, {27, 27, 370, 370, '-', 1}, {29, 29, 18, 18, 'W', 1},
    {30, 30, 215, 45, '-', 1},
    // Popups, the photo viewer's and the players' shared pictures.
    {31, 31, 279, 48, '-', 1}, {32, 32, 350, 42, '-', 1}, {33, 34, 800, 480, '-', 1}, {35, 35, 161, 25, 'M', 7},
    {36, 36, 18, 18, 'M', 1}, {37, 38, 47, 42, '-', 1}, {39, 39, 800, 480, '-', 1}, {40, 43, 198, 76, '-', 1},
    {44, 45, 58, 34, '-', 1}, {46, 46, 19, 15, 'M', 1}, {47, 48, 198, 76, '-', 1}, {49, 59, 238, 18, '-', 1},
    {60, 60, 334, 46, '-', 1}, {62, 64, 46, 25, 'M', 2}, {65, 72, 60, 51, 'M', 1}, {73, 76, 398, 76, '-', 1},
    {77, 77, 800, 480, '-', 1}, {78, 83, 133, 46, '-', 1}, {84, 84, 458, 100, '-', 1}, {85, 87, 458, 100, 'W', 1},
    {88, 89, 133, 46, '-', 1}, {90, 90, 800, 480, '-', 1}, {91, 94, 133, 46, '-', 1}, {95, 95, 340, 100, 'W', 1},
    {96, 107, 47, 48, 'M', 1}, {108, 109, 27, 262, '-', 1}, {110, 110, 27, 55, 'M', 1}, {111, 111, 686, 81, 'W', 2},
    {112, 117, 44, 93, '-', 1},
    // T-DMB.
    {118, 118, 800, 480, '-', 1}, {119, 122, 199, 76, '-', 1}, {123, 127, 198, 76, '-', 1}, {128, 129, 104, 50, '-', 1},
    {130, 130, 800, 480, '-', 1}, {131, 134, 52, 43, 'M', 1}, {135, 136, 104, 50, '-', 1}, {137, 140, 88, 77, '-', 1},
    {141, 141, 198, 50, '-', 2}, {142, 145, 88, 76, '-', 1}, {146, 149, 58, 77, '-', 1}, {150, 150, 319, 135, '-', 1},
    {151, 151, 334, 46, '-', 1}, {152, 152, 46, 25, 'M', 2},
    // The movie screen.
    {153, 154, 217, 262, '-', 1}, {155, 155, 179, 46, '-', 1}, {156, 156, 319, 135, '-', 1}, {157, 157, 369, 8, '-', 1},
    {158, 158, 420, 240, '-', 1}, {159, 159, 800, 480, '-', 1}, {160, 163, 98, 76, '-', 1}, {164, 164, 800, 480, '-', 1},
    {165, 165, 465, 20, '-', 3}, {166, 167, 52, 43, 'M', 1}, {168, 168, 98, 76, '-', 1}, {169, 170, 52, 43, 'M', 1},
    {171, 171, 158, 20, '-', 2}, {172, 172, 98, 76, '-', 1}, {173, 173, 158, 20, '-', 2}, {174, 177, 98, 76, '-', 1},
    {178, 179, 99, 76, '-', 1}, {180, 181, 98, 76, '-', 1}, {182, 182, 369, 8, '-', 1}, {183, 183, 800, 480, '-', 1},
    {184, 189, 88, 77, '-', 1},
    // The music screen.
    {190, 190, 319, 135, '-', 1}, {191, 191, 800, 480, '-', 1}, {192, 203, 84, 76, '-', 1}, {204, 204, 195, 194, '-', 1},
    {205, 212, 84, 76, '-', 1}, {213, 214, 83, 76, '-', 1}, {215, 222, 84, 76, '-', 1}, {223, 224, 195, 8, '-', 1},
    {225, 225, 800, 480, '-', 1},
    // The photo viewer and the screen saver.
    {226, 229, 41, 72, 'M', 1}, {230, 230, 158, 20, '-', 2}, {231, 231, 316, 20, '-', 4}, {232, 232, 339, 20, '-', 3},
    {233, 234, 52, 43, '-', 1}, {235, 235, 394, 262, '-', 1}, {236, 236, 415, 255, '-', 1}, {237, 237, 319, 135, '-', 1},
    {238, 238, 800, 480, '-', 1}, {239, 241, 198, 76, '-', 1}, {242, 242, 800, 480, '-', 1}, {243, 244, 59, 109, '-', 1},
    {245, 245, 800, 480, '-', 1}, {246, 247, 199, 76, '-', 1}, {248, 249, 59, 109, '-', 1}, {250, 250, 131, 111, 'M', 1},
    {251, 253, 198, 76, '-', 1}, {254, 254, 557, 308, '-', 1}, {255, 256, 52, 43, '-', 1}, {257, 257, 45, 255, '-', 1},
    {258, 259, 131, 111, '-', 1}, {260, 260, 19, 12, 'M', 1}, {261, 262, 47, 48, 'M', 1}, {263, 263, 182, 152, 'B', 1},
    // AV in, the settings and their popups.
    {264, 265, 52, 52, 'M', 1}, {266, 267, 154, 43, 'M', 1}, {268, 268, 800, 480, '-', 1}, {269, 270, 54, 43, 'M', 1},
    {271, 271, 1372, 81, 'W', 4}, {272, 272, 686, 81, 'W', 2}, {273, 274, 54, 43, 'M', 1}, {275, 276, 34, 34, 'M', 1},
    {277, 278, 800, 76, '-', 1}, {279, 280, 154, 43, 'M', 1}, {281, 284, 124, 43, 'M', 1}, {285, 285, 800, 480, '-', 1},
    {286, 286, 346, 18, '-', 1}, {287, 287, 800, 480, '-', 1}, {288, 289, 154, 43, 'M', 1}, {290, 290, 800, 480, '-', 1},
    {291, 291, 458, 100, '-', 1}, {292, 292, 800, 480, '-', 1}, {293, 296, 27, 49, 'M', 1}, {297, 298, 174, 45, 'M', 1},
    {299, 300, 34, 34, 'M', 1}, {301, 304, 154, 43, 'M', 1}, {305, 305, 433, 73, '-', 1}, {306, 306, 576, 305, '-', 1},
    {307, 310, 133, 46, '-', 1}, {311, 322, 62, 46, '-', 1}, {323, 323, 660, 263, '-', 1}, {324, 325, 154, 43, 'M', 1},
    {326, 326, 800, 480, '-', 1}, {329, 331, 154, 43, 'M', 1},
    // The guide-line adjustment.
    {332, 333, 74, 55, 'M', 1}, {334, 335, 71, 55, 'M', 1}, {336, 339, 72, 55, 'M', 1}, {340, 341, 71, 55, 'M', 1},
    {342, 342, 260, 254, 'B', 1}, {343, 343, 230, 254, 'B', 1}, {344, 344, 200, 254, 'B', 1}, {345, 345, 170, 254, 'B', 1},
    {346, 346, 130, 254, 'B', 1}, {347, 347, 260, 254, 'B', 1}, {348, 348, 230, 254, 'B', 1}, {349, 349, 200, 254, 'B', 1},
    {350, 350, 170, 254, 'B', 1}, {351, 351, 130, 254, 'B', 1}, {352, 353, 74, 55, 'M', 1}, {354, 354, 396, 177, '-', 1},
    {355, 355, 442, 42, 'B', 1},
};

const Placed* PlacedOf(int id) {
  for (const Placed& p : kPlaced)
    if (id >= p.first && id <= p.last) return &p;
  return nullptr;
}

// A loaded picture's pixels, top row first.
struct Pixels {
  int w = 0, h = 0;
  std::vector<COLORREF> at;
  COLORREF operator()(int x, int y) const { return at[size_t(y) * size_t(w) + size_t(x)]; }
};

Pixels Read(HBITMAP bitmap) {
  Pixels p;
  BITMAP bm{};
  GetObjectW(bitmap, sizeof bm, &bm);
  p.w = bm.bmWidth, p.h = bm.bmHeight;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = p.w;
  bi.bmiHeader.biHeight = -p.h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  std::vector<uint32_t> raw(size_t(p.w) * size_t(p.h));
  HDC dc = CreateCompatibleDC(nullptr);
  GetDIBits(dc, bitmap, 0, UINT(p.h), raw.data(), &bi, DIB_RGB_COLORS);
  DeleteDC(dc);
  for (uint32_t px : raw) p.at.push_back(platform::gdi::ColorFromPixel(px & 0xFFFFFF));
  return p;
}

// The skin's caption colour, as the antialiased text's full strokes and their near neighbours show it.
bool IsInk(COLORREF c, COLORREF key) {
  return c != key && GetRValue(c) >= 196 && GetGValue(c) >= 200 && GetBValue(c) >= 204;
}

COLORREF KeyColour(char key) {
  return key == 'M' ? RGB(255, 0, 255) : key == 'B' ? RGB(0, 0, 0) : key == 'W' ? RGB(255, 255, 255) : CLR_INVALID;
}

// Every record of the table in every theme: the file loads, at the size the screens give it; a keyed
// picture has the key colour in each frame's corners and an opaque one has no magenta at all; no
// caption or symbol reaches a frame's edge, where a cut one would end.
TEST_F(SkingenTest, EveryRecordInEveryThemeHasItsPlacedSizeKeyedCornersAndCaptionsInside) {
  ASSERT_EQ(hutest::InstallDefaultSkin(Root()), "");
  EXPECT_TRUE(fs::exists(hutest::SharedSkinRoot() + "/sheet.png"));
  std::map<int, std::vector<Pixels>> themed;  // the theme records, theme by theme
  for (int theme = 1; theme <= 3; ++theme) {
    ASSERT_EQ(m_skin.LoadImages(theme), 1);
    for (int i = 0; i < SKIN_IMAGE_COUNT; ++i) {
      const SKIN_IMAGE& r = m_skin.Table()[i];
      if (r.id == 28) continue;  // a blank path, never a picture
      const std::string what = "theme " + std::to_string(theme) + ", record " + std::to_string(r.id) + " (" +
                               platform::ToUtf8(r.path) + ")";
      const Placed* placed = PlacedOf(r.id);
      ASSERT_NE(placed, nullptr) << what;
      if (!r.bitmap) {
        ADD_FAILURE() << what << ": no picture";
        continue;
      }
      const Pixels p = Read(r.bitmap);
      if (r.id <= 30) themed[r.id].push_back(p);
      if (p.w != placed->w || p.h != placed->h) {
        ADD_FAILURE() << what << ": " << p.w << "x" << p.h << ", placed at " << placed->w << "x" << placed->h;
        continue;
      }
      const COLORREF key = KeyColour(placed->key);
      const int fw = p.w / placed->frames;
      for (int f = 0; f < placed->frames; ++f) {
        const int x0 = f * fw, x1 = x0 + fw - 1;
        if (placed->key != '-')
          for (auto [x, y] : {std::pair{x0, 0}, {x1, 0}, {x0, p.h - 1}, {x1, p.h - 1}})
            EXPECT_EQ(p(x, y), key) << what << ": frame " << f << " corner " << x << "," << y;
        int edgeInk = 0;
        for (int x = x0; x <= x1; ++x) edgeInk += IsInk(p(x, 0), key) + IsInk(p(x, p.h - 1), key);
        for (int y = 1; y < p.h - 1; ++y) edgeInk += IsInk(p(x0, y), key) + IsInk(p(x1, y), key);
        EXPECT_EQ(edgeInk, 0) << what << ": frame " << f << " has caption ink on its edge";
      }
      if (placed->key == '-')
        EXPECT_EQ(std::count(p.at.begin(), p.at.end(), RGB(255, 0, 255)), 0) << what << ": magenta in an opaque picture";
    }
    m_skin.FreeImages();
  }
  // The themes differ in their colours: each theme's background and pressed buttons are its own.
  for (int id : {2, 1, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26}) {
    ASSERT_EQ(themed[id].size(), 3u) << id;
    EXPECT_NE(themed[id][0].at, themed[id][1].at) << id;
    EXPECT_NE(themed[id][1].at, themed[id][2].at) << id;
    EXPECT_NE(themed[id][0].at, themed[id][2].at) << id;
  }
}

}  // namespace
