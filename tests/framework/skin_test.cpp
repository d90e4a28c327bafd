// The skin's image table, loading by theme, and the drawer's image operations.
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "framework_fixture.h"
#include "kernel/devroot.h"

namespace {

using hutest::Canvas32;
using hutest::SolidBmp;
using SkinTest = hutest::SkinTest;

// Finds the record by id and not by index, since the ids have gaps at 61, 327 and 328 and so run
// ahead of the indices. A record without a file gives an empty path, which stays distinct from the
// "<absent>" of an id with no record. The loop runs over the whole array, the end record included.
std::u16string PathOf(int id) {
  for (const SKIN_IMAGE& r : g_SkinImages)
    if (r.id == id) return r.path;
  return u"<absent>";
}

TEST(SkinTable, HoldsEveryRecordOnceAndEndsWithTheEndRecord) {
  // The array is one longer than SKIN_IMAGE_COUNT: the element at that index is the end record,
  // with an empty path and the next id after the last picture.
  EXPECT_EQ(g_SkinImages[SKIN_IMAGE_COUNT].id, 356);
  EXPECT_EQ(g_SkinImages[SKIN_IMAGE_COUNT].path[0], 0);
  std::set<int> ids;
  for (int i = 0; i < SKIN_IMAGE_COUNT; ++i) ids.insert(g_SkinImages[i].id);
  // Ids 0 to 355 make 356 values, and the three gaps leave 353. Together with the lowest and
  // highest id checked below, this pins the exact set.
  EXPECT_EQ(ids.size(), 353u);
  for (int absent : {61, 327, 328}) EXPECT_EQ(ids.count(absent), 0u) << absent;
  EXPECT_EQ(*ids.begin(), 0);
  EXPECT_EQ(*ids.rbegin(), 355);
}

TEST(SkinTable, KeepsThePathsAsTheFilesAreNamed) {
  struct Case {
    int id;
    const char16_t* path;
  } cases[] = {
      {28, u" "},
      {29, u"Main2\\Clock\\main_clock_circle.bmp"},
      {94, u"Common\\popup_pipdel_sel.bmp.bmp"},
      {110, u"Common\\scroll-button.bmp"},
      {130, u"DMB\\NIP_BG.BMP"},
      {152, u"Common\\meta_ind_mtue.bmp"},
      {260, u"Photo\\icon_folder2.bmp"},
      {323, u"Setting\\K716_qr_1.bmp"},
      {355, u"Rearguide\\trackmark_text.bmp"},
  };
  for (const Case& c : cases) EXPECT_TRUE(PathOf(c.id) == c.path) << c.id;
  // Shared files: each record has its own path copy and loads its own bitmap.
  EXPECT_TRUE(PathOf(33) == PathOf(34));
  EXPECT_TRUE(PathOf(112) == PathOf(114));
}

TEST_F(SkinTest, ThemeThreeNamesTheMainMenuRecordsInMain3) {
  WriteSkinFile("Main3\\main_bg.bmp", SolidBmp(8, 4, RGB(10, 20, 30)));
  WriteSkinFile("Main3\\main_bi_red.bmp", SolidBmp(2, 2, RGB(200, 0, 0)));
  WriteSkinFile("Main2\\Clock\\main_clock_circle.bmp", SolidBmp(3, 3, RGB(0, 0, 200)));
  // A load that does its work returns 1, and it also rewrites the paths of the main menu records
  // in the table, so PathOf gives the theme's names only after it.
  EXPECT_EQ(m_skin.LoadImages(3), 1);
  EXPECT_TRUE(PathOf(2) == u"Main3\\main_bg.bmp");
  EXPECT_TRUE(PathOf(30) == u"Main3\\main_bi_red.bmp");
  EXPECT_TRUE(PathOf(27) == u"Main3\\main_clock_bg.bmp");
  // Record 29 keeps its Main2 path under theme 3 although its neighbours 27 and 30 move to Main3,
  // so the theme is not a plain swap of the folder name in a range of ids.
  EXPECT_TRUE(PathOf(29) == u"Main2\\Clock\\main_clock_circle.bmp");
  EXPECT_EQ(m_skin.GetImageInfo(2).bmWidth, 8);
  EXPECT_EQ(m_skin.GetImageInfo(30).bmWidth, 2);
  EXPECT_EQ(m_skin.GetImageInfo(29).bmHeight, 3);

  // A second load changes nothing.
  HBITMAP before = m_skin.FindImage(2)->bitmap;
  // Theme 1 is asked for here, but pictures are already loaded: the call returns 0 before it
  // touches the paths or the bitmaps.
  EXPECT_EQ(m_skin.LoadImages(1), 0);
  EXPECT_EQ(m_skin.FindImage(2)->bitmap, before);
  EXPECT_TRUE(PathOf(2) == u"Main3\\main_bg.bmp");
}

TEST_F(SkinTest, ThemeOutsideOneToThreeLeavesTheMainMenuWithoutImages) {
  WriteSkinFile("Main\\main_bg.bmp", SolidBmp(4, 4, RGB(1, 2, 3)));
  WriteSkinFile("Common\\BALL.bmp", SolidBmp(4, 4, RGB(1, 2, 3)));
  // An unknown theme is no failure of the load. Record 2 loses its path, so it stays without a
  // bitmap even though a main_bg.bmp exists, while record 36, which no theme renames, loads as
  // usual.
  EXPECT_EQ(m_skin.LoadImages(4), 1);
  EXPECT_EQ(m_skin.FindImage(2)->bitmap, nullptr);
  EXPECT_EQ(PathOf(2), u"");
  EXPECT_NE(m_skin.FindImage(36)->bitmap, nullptr);
}

TEST_F(SkinTest, MissingOrDamagedFilesLeaveTheirRecordEmptyAndOthersLoad) {
  // Records 33 and 34 both name this one file.
  WriteSkinFile("Common\\16bit_photo_full_screen_bg.bmp", SolidBmp(4, 4, RGB(0, 255, 0)));
  WriteSkinFile("Common\\BALL.bmp", "BM this is not a picture");
  WriteSkinFile("Common\\close_nor.bmp", SolidBmp(4, 4, RGB(0, 255, 0)).substr(0, 60));  // cut short
  WriteSkinFile("Common\\close_sel.bmp", SolidBmp(5, 5, RGB(0, 0, 255)));
  ASSERT_EQ(m_skin.LoadImages(1), 1);
  EXPECT_NE(m_skin.FindImage(33)->bitmap, nullptr);
  EXPECT_NE(m_skin.FindImage(34)->bitmap, nullptr);
  // Two handles for one file: each record owns its bitmap, so freeing one can't take the other's
  // picture away.
  EXPECT_NE(m_skin.FindImage(33)->bitmap, m_skin.FindImage(34)->bitmap);
  EXPECT_EQ(m_skin.FindImage(36)->bitmap, nullptr);
  EXPECT_EQ(m_skin.FindImage(37)->bitmap, nullptr);
  EXPECT_NE(m_skin.FindImage(38)->bitmap, nullptr);

  Canvas32 canvas(10, 10, RGB(9, 9, 9));
  CDC* dc = CDC::FromHandle(canvas.dc);
  for (int id : {36, 37}) m_skin.DrawImageAt(dc, id, 0, 0);
  // Ink is the box around the pixels that differ from the given colour, and all zeros when there
  // are none. Drawing a record without a bitmap must leave the canvas as it was.
  EXPECT_EQ(canvas.Ink(RGB(9, 9, 9)), (RECT{0, 0, 0, 0}));
  m_skin.DrawImageAt(dc, 38, 1, 1);
  // Right and bottom are exclusive: a 5x5 picture at (1, 1) covers 1 to 5 and gives 6.
  EXPECT_EQ(canvas.Ink(RGB(9, 9, 9)), (RECT{1, 1, 6, 6}));
  EXPECT_EQ(m_skin.GetImageInfo(36).bmWidth, 0);

  m_skin.FreeImages();
  EXPECT_EQ(m_skin.FindImage(33)->bitmap, nullptr);
  EXPECT_FALSE(m_skin.ImagesLoaded());
  m_skin.FreeImages();  // nothing loaded: no change
}

// The pictures decode side by side: each record must still show its own file's
// picture, whole, whatever its width (rows of 1 to 9 pixels, past a multiple of four).
TEST_F(SkinTest, EveryRecordShowsItsOwnFilesPicture) {
  m_skin.LoadImages(1);  // names the theme's records
  // Without this free the load further down would find pictures present, return 0 and never read
  // the files written in between.
  m_skin.FreeImages();
  std::map<std::u16string, int> files;  // path -> index of its picture
  // Gives a different colour for each index the table can produce: red runs from 20 to 219, then
  // green steps up by 60. Index 5 is (25, 10, 77) and index 205 is (25, 70, 77). Blue stays 77, so
  // no picture matches the canvas's (9, 9, 9).
  auto colourOf = [](int i) { return RGB(i % 200 + 20, (i / 200) * 60 + 10, 77); };
  auto widthOf = [](int i) { return 1 + i % 9; };
  for (int i = 0; i < SKIN_IMAGE_COUNT; ++i) {
    std::u16string path = g_SkinImages[i].path;
    // Skips records that name no file, by an empty path or a single space, and paths already
    // written. Records that share a file therefore expect the same picture.
    if (path.empty() || path == u" " || files.count(path)) continue;
    int index = int(files.size());
    files[path] = index;
    WriteSkinFile(platform::ToUtf8(path), SolidBmp(widthOf(index), 2, colourOf(index)));
  }
  // Keeps the test from passing on a nearly empty map, where the loop below would check next to
  // nothing.
  ASSERT_GT(files.size(), 300u);
  ASSERT_EQ(m_skin.LoadImages(1), 1);
  Canvas32 canvas(12, 3, RGB(9, 9, 9));
  CDC* dc = CDC::FromHandle(canvas.dc);
  for (int i = 0; i < SKIN_IMAGE_COUNT; ++i) {
    auto it = files.find(g_SkinImages[i].path);
    if (it == files.end()) continue;
    int id = g_SkinImages[i].id, w = widthOf(it->second);
    canvas.Fill(RGB(9, 9, 9));
    m_skin.DrawImageAt(dc, id, 0, 0);
    // The box proves the width and height; the loop after it proves the colour of each pixel in
    // the second row, so a picture mixed from two files would show.
    ASSERT_EQ(canvas.Ink(RGB(9, 9, 9)), (RECT{0, 0, w, 2})) << id;
    for (int x = 0; x < w; ++x)
      ASSERT_EQ(canvas.At(x, 1), colourOf(it->second)) << id << " at " << x;
  }
}

TEST_F(SkinTest, IdsNotInTheTableDrawNothing) {
  m_skin.LoadImages(1);
  Canvas32 canvas(20, 20, RGB(9, 9, 9));
  CDC* dc = CDC::FromHandle(canvas.dc);
  // Id 28 has a record whose path is a single space; 61, 327 and 328 are the gaps; 356 belongs to
  // the end record, which a lookup must not return; the rest lie outside the table on both sides.
  for (int id : {28, 61, 327, 328, 356, -1, 400, 100000}) {
    // The conditional keeps the other ids from being dereferenced, as FindImage gives null for
    // them.
    EXPECT_EQ(id == 28 ? m_skin.FindImage(id)->bitmap : nullptr, nullptr) << id;
    if (id != 28) EXPECT_EQ(m_skin.FindImage(id), nullptr) << id;
    m_skin.DrawImage(dc, id);
    m_skin.DrawImageAt(dc, id, 1, 1);
    m_skin.DrawImageRect(dc, id, 0, 0, 5, 5);
    m_skin.DrawImageStretch(dc, id, 0, 0, 5, 5);
    m_skin.DrawImageFrame(dc, id, 2, 1, 0, 0, SRCCOPY);
  }
  m_skin.DrawBitmap(dc, nullptr, 0, 0, 5, 5);
  m_skin.DrawBitmapStretch(dc, nullptr, 0, 0, 5, 5);
  EXPECT_EQ(canvas.Ink(RGB(9, 9, 9)), (RECT{0, 0, 0, 0}));
}

// Four 50-pixel columns of different colours, side by side, as one 200×10 image.
COLORREF FrameColour(int x, int) {
  static const COLORREF c[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 0)};
  // Valid for x from 0 to 199, which is what the 200-pixel picture asks for; x = 120 gives index
  // 2, blue.
  return c[x / 50];
}

TEST_F(SkinTest, DrawImageFrameReadsTheRightFrame) {
  WriteSkinFile("Common\\BALL.bmp", hutest::MakeBmp24(200, 10, FrameColour));
  m_skin.LoadImages(1);
  Canvas32 canvas(120, 40, RGB(9, 9, 9));
  CDC* dc = CDC::FromHandle(canvas.dc);

  m_skin.DrawImageFrame(dc, 36, 0, 0, 0, 0, SRCCOPY);  // count 0: zero width
  EXPECT_EQ(canvas.Ink(RGB(9, 9, 9)), (RECT{0, 0, 0, 0}));

  // Four frames in 200 pixels are 50 wide, so frame 2 is read from x = 100 to 149, the blue
  // column. Drawn at (10, 20) it ends before (60, 30).
  m_skin.DrawImageFrame(dc, 36, 4, 2, 10, 20, SRCCOPY);
  EXPECT_EQ(canvas.Ink(RGB(9, 9, 9)), (RECT{10, 20, 60, 30}));
  EXPECT_EQ(canvas.At(10, 20), RGB(0, 0, 255));
  EXPECT_EQ(canvas.At(59, 29), RGB(0, 0, 255));

  canvas.Fill(RGB(9, 9, 9));
  m_skin.DrawImageFrame(dc, 36, 4, 3, -1, 25, SRCCOPY);  // -1 draws at the origin
  // The -1 in x alone sends the picture to (0, 0): the y of 25 is dropped as well.
  EXPECT_EQ(canvas.Ink(RGB(9, 9, 9)), (RECT{0, 0, 50, 10}));
  EXPECT_EQ(canvas.At(0, 0), RGB(255, 255, 0));
}

TEST_F(SkinTest, DrawImageScaledStretchesOnlyWhenBothSidesDiffer) {
  WriteSkinFile("Common\\BALL.bmp", SolidBmp(10, 10, RGB(0, 200, 0)));
  m_skin.LoadImages(1);
  Canvas32 canvas(40, 40, RGB(9, 9, 9));
  CDC* dc = CDC::FromHandle(canvas.dc);
  m_skin.DrawImageScaled(dc, 36, 0, 0, 10, 30);  // same width: unscaled 10×30 area, only 10 rows of picture
  EXPECT_EQ(canvas.At(5, 5), RGB(0, 200, 0));
  EXPECT_NE(canvas.At(5, 25), RGB(0, 200, 0));
  canvas.Fill(RGB(9, 9, 9));
  // Now width and height both differ from the picture's 10x10, so it is stretched over the whole
  // area.
  m_skin.DrawImageScaled(dc, 36, 0, 0, 30, 30);
  EXPECT_EQ(canvas.Ink(RGB(9, 9, 9)), (RECT{0, 0, 30, 30}));
}

TEST_F(SkinTest, TransparentBlitsLeaveTheKeyColourOut) {
  // Left half magenta, right half white.
  WriteSkinFile("Common\\BALL.bmp",
                hutest::MakeBmp24(8, 4, [](int x, int) { return x < 4 ? RGB(255, 0, 255) : RGB(255, 255, 255); }));
  m_skin.LoadImages(1);
  Canvas32 canvas(8, 4, RGB(9, 9, 9));
  CDC* dc = CDC::FromHandle(canvas.dc);

  m_skin.SetTransparent(1, RGB(255, 0, 255));
  m_skin.DrawImageRop(dc, 36, 0, 0, BLACKNESS);  // the raster operation has no effect in this mode
  EXPECT_EQ(canvas.At(1, 1), RGB(9, 9, 9));
  EXPECT_EQ(canvas.At(6, 1), RGB(255, 255, 255));
  m_skin.SetTransparent(0, 0);

  // BlitDC keys on magenta whatever the skin's key colour.
  m_skin.SetTransparent(0, RGB(255, 255, 255));
  Canvas32 source(8, 4);
  // Transparency is off at this point, so both halves, magenta included, reach the source surface.
  // The blit below then has a key colour to leave out.
  m_skin.DrawImage(CDC::FromHandle(source.dc), 36);
  canvas.Fill(RGB(9, 9, 9));
  // The skin's key is white now. Were it used here, the white half would vanish and the magenta
  // half would show, the reverse of what is checked next.
  m_skin.BlitDC(dc, 0, 0, 8, 4, CDC::FromHandle(source.dc), 0, 0, SRCCOPY, 1);
  EXPECT_EQ(canvas.At(1, 1), RGB(9, 9, 9));
  EXPECT_EQ(canvas.At(6, 1), RGB(255, 255, 255));
  // With the last argument 0 the same blit is a plain copy, and the magenta arrives.
  m_skin.BlitDC(dc, 0, 0, 8, 4, CDC::FromHandle(source.dc), 0, 0, SRCCOPY, 0);
  EXPECT_EQ(canvas.At(1, 1), RGB(255, 0, 255));
}

TEST_F(SkinTest, MemDCIsMadeOnceUntilReleased) {
  Canvas32 reference(4, 4);
  CUL2DMemDC mem;
  EXPECT_EQ(mem.Create(*CDC::FromHandle(reference.dc), 30, 20), 1);
  // A second Create while the surface exists returns 0 and keeps it; a new size, as at the end of
  // the test, takes a Release first.
  EXPECT_EQ(mem.Create(*CDC::FromHandle(reference.dc), 30, 20), 0);
  BITMAP bm{};
  mem.m_bitmap.GetBitmap(&bm);
  EXPECT_EQ(bm.bmWidth, 30);
  mem.FillSolidRect(0, 0, 30, 20, RGB(1, 2, 3));
  EXPECT_EQ(mem.GetPixel(29, 19), RGB(1, 2, 3));
  mem.Release();
  EXPECT_FALSE(mem.IsCreated());
  EXPECT_EQ(mem.Create(*CDC::FromHandle(reference.dc), 5, 5), 1);
}

}  // namespace

namespace {

TEST_F(SkinTest, DrawTextUsesTheGivenHeightAndColourInsideTheRectangle) {
  Canvas32 canvas(200, 60, RGB(0, 0, 0));
  RECT r{10, 10, 190, 50};
  m_skin.DrawText_DC(canvas.dc, &r, 30, RGB(255, 255, 0), DT_CENTER | DT_VCENTER | DT_SINGLELINE, CString(u"Hello"));
  RECT ink = canvas.Ink(RGB(0, 0, 0));
  EXPECT_GE(ink.left, 10);
  EXPECT_LE(ink.right, 190);
  // A loose bound, since the height of the drawn letters depends on the font as well as on the 30
  // asked for.
  EXPECT_GT(ink.bottom - ink.top, 12);
  // One pixel of the exact colour is enough, because smoothed glyph edges may blend with the
  // background.
  bool yellow = false;
  for (int y = ink.top; y < ink.bottom; ++y)
    for (int x = ink.left; x < ink.right; ++x) yellow |= canvas.At(x, y) == RGB(255, 255, 0);
  EXPECT_TRUE(yellow);
  m_skin.DrawText_DC(nullptr, &r, 30, 0, 0, CString(u"x"));  // no DC: nothing
}

}  // namespace

namespace {

TEST_F(SkinTest, ASkinOverItsOwnTableDrawsFromItAndLeavesTheShellsTableAlone) {
  WriteSkinFile("Own\\a.bmp", hutest::SolidBmp(5, 3, RGB(1, 2, 3)));
  WriteSkinFile("Common\\BALL.bmp", hutest::SolidBmp(4, 4, RGB(9, 9, 9)));
  SKIN_IMAGE table[] = {{0, u"", nullptr}, {7, u"Own\\a.bmp", nullptr}, {8, u"Own\\missing.bmp", nullptr}};
  CUL2DSkin own(table, 2);  // the third record lies past the table's size
  EXPECT_EQ(own.LoadImages(1), 1);
  EXPECT_EQ(own.LoadImages(1), 0);
  EXPECT_EQ(own.GetImageInfo(7).bmWidth, 5);
  // Null here means that the id was not found at all. A record inside the table whose file is
  // missing is still found, with a null bitmap.
  EXPECT_EQ(own.FindImage(8), nullptr);
  EXPECT_EQ(own.FindImage(36), nullptr);  // a shell id is not in this table
  EXPECT_EQ(table[2].bitmap, nullptr);
  // BALL.bmp exists and would load for the shell's record 36, so a null bitmap shows that the load
  // stayed within its own table.
  EXPECT_EQ(g_SkinImages[36].bitmap, nullptr);
  // ReloadImage takes an id, not an index. The file exists, but no record has id 2, so the call
  // fails.
  EXPECT_FALSE(own.ReloadImage(2, u"\\ResidentFlash\\System\\Images\\Own\\a.bmp"));
  own.FreeImages();
  EXPECT_EQ(table[1].bitmap, nullptr);
}

}  // namespace

namespace {

// A table whose pictures take a while to decode, so the skin is used while they
// still do; its last record has a small picture of its own.
class DecodingSkinTest : public SkinTest {
 protected:
  static constexpr int kRecords = 200;
  static constexpr COLORREF kBig = RGB(40, 40, 40), kLast = RGB(0, 200, 0), kOther = RGB(200, 0, 0);

  void SetUp() override {
    SkinTest::SetUp();
    WriteSkinFile("Big\\big.bmp", SolidBmp(128, 64, kBig));
    WriteSkinFile("Big\\last.bmp", SolidBmp(4, 4, kLast));
    WriteSkinFile("Big\\other.bmp", SolidBmp(4, 4, kOther));
  }
  // Ids equal indices here, so kRecords - 1 serves both as the id to draw and as the index into
  // Table(). Records 0 to 198 share the big picture, which puts the small one last behind 199
  // decodings.
  static std::unique_ptr<SKIN_IMAGE[]> MakeTable() {
    auto table = std::make_unique<SKIN_IMAGE[]>(kRecords);
    for (int i = 0; i < kRecords; ++i) {
      table[i].id = i;
      std::u16string path = i + 1 < kRecords ? u"Big\\big.bmp" : u"Big\\last.bmp";
      // Copies no terminator: make_unique has zeroed the array, so the characters after the path
      // are already 0.
      std::copy(path.begin(), path.end(), table[i].path);
      table[i].bitmap = nullptr;
    }
    return table;
  }
  // The colour the last record draws at (1, 1), or the canvas's own when it draws nothing.
  static COLORREF DrawnLast(CUL2DSkin& skin) {
    Canvas32 canvas(4, 4, RGB(9, 9, 9));
    skin.DrawImageAt(CDC::FromHandle(canvas.dc), kRecords - 1, 0, 0);
    return canvas.At(1, 1);
  }
};

// LoadImages may return before the pictures are decoded, so each access has to wait by itself. A
// way that did not wait would find the last record still empty and give another colour than kLast.
TEST_F(DecodingSkinTest, EachWayToTheLastRecordRightAfterTheLoadWaitsForItsPicture) {
  struct Case {
    const char* way;
    std::function<COLORREF(CUL2DSkin&)> use;  // the last record's colour as that way sees it
  } cases[] = {
      {"drawn", [](CUL2DSkin& skin) { return DrawnLast(skin); }},
      {"measured", [](CUL2DSkin& skin) { return skin.GetImageInfo(kRecords - 1).bmWidth == 4 ? kLast : 0; }},
      {"whole table",
       [](CUL2DSkin& skin) {
         Canvas32 canvas(4, 4, RGB(9, 9, 9));
         skin.DrawBitmap(CDC::FromHandle(canvas.dc), skin.Table()[kRecords - 1].bitmap, 0, 0, 4, 4);
         return canvas.At(1, 1);
       }},
      // Its own decoding must not overwrite the reloaded picture afterwards.
      {"reloaded",
       [](CUL2DSkin& skin) {
         if (!skin.ReloadImage(kRecords - 1, u"\\ResidentFlash\\System\\Images\\Big\\other.bmp")) return RGB(9, 9, 9);
         // Table() waits for every record. A late decoding of last.bmp would have replaced the
         // reloaded picture by now, and the draw below would show it.
         skin.Table();
         return DrawnLast(skin) == kOther ? kLast : RGB(9, 9, 9);
       }},
  };
  for (const Case& c : cases) {
    // A fresh table and skin for each case, since one way's wait would leave the picture ready for
    // the next. The skin is declared after the table and so is destroyed before it.
    auto table = MakeTable();
    CUL2DSkin skin(table.get(), kRecords);
    ASSERT_EQ(skin.LoadImages(0), 1);
    EXPECT_EQ(c.use(skin), kLast) << c.way;
  }
}

// Nothing decodes into the table once it is freed (the whole table is waited for
// first), or once the skin is gone (the address sanitizer sees the write).
TEST_F(DecodingSkinTest, FreeingOrDestroyingTheSkinWhileItDecodesEndsCleanly) {
  auto table = MakeTable();
  CUL2DSkin freed(table.get(), kRecords);
  ASSERT_EQ(freed.LoadImages(0), 1);
  freed.FreeImages();
  EXPECT_FALSE(freed.ImagesLoaded());
  for (int i = 0; i < kRecords; ++i) ASSERT_EQ(freed.Table()[i].bitmap, nullptr) << i;
  ASSERT_EQ(freed.LoadImages(0), 1);  // loads again after a free
  EXPECT_EQ(DrawnLast(freed), kLast);
  // Frees before the table goes, because this skin outlives the table it points to.
  freed.FreeImages();
  table.reset();

  table = MakeTable();
  { CUL2DSkin destroyed(table.get(), kRecords); ASSERT_EQ(destroyed.LoadImages(0), 1); }
  // The skin's destructor has run at the closing brace above. A decoding still going at that point
  // would write into the memory released here.
  table.reset();
}

}  // namespace
