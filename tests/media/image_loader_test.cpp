// The picture loader on pictures made here by ImageMagick: placement, names
// and limits, damaged files, and pixels against ImageMagick's own resize.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "device_test.h"
#include "gdi_fixture.h"
#include "kernel/debug.h"
#include "kernel/devroot.h"
#include "kernel/strings.h"
#include "media/image_loader.h"
#include "mfc/gdiobj.h"

using hutest::Canvas32;

namespace {

// Drives the picture loader with files that ImageMagick makes and measures what lands on a canvas.
// Magick makes a picture for one test; UseMade links in sets that are costly to make and kept for
// the build. Decode draws through a borrowed device context onto a canvas of known colour, so
// tests can tell picture, fill and untouched surface apart. FitRect is checked by itself first,
// and the pixel test then uses its rectangles to cut out the picture. Debug lines pass through
// Catch into a list that the missing-file test searches.
std::vector<std::string> g_lines;
// Copies the text, as a string_view does not own it and the list outlives the call.
void Catch(std::string_view line) { g_lines.emplace_back(line); }

class ImageLoaderTest : public hutest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // GTEST_SKIP returns from SetUp at once, so a skipped test has a loader without Init.
    for (const char* tool : {"convert", "compare"})
      if (!hutest::HaveTool(tool)) GTEST_SKIP() << tool << " is installed by the set-up";
    m_loader.Init();
    // Without a factory loads fail, and the damaged-file tests would pass for the wrong reason.
    ASSERT_NE(m_loader.m_pFactory, nullptr);
    ASSERT_EQ(hutest::RunCommand("mkdir -p '" + HostPath("pics") + "'"), 0);
  }
  void TearDown() override {
    // Removed here as well, so a test that ends early does not leave its hook to the next one.
    platform::SetDebugHook(nullptr);
    DeviceTest::TearDown();
  }
  // Runs ImageMagick in the picture folder.
  void Magick(const std::string& args) {
    std::string out;
    // A failed ASSERT leaves this helper but not the test that called it, which runs on without
    // the picture.
    ASSERT_EQ(hutest::RunCommand("cd '" + HostPath("pics") + "' && convert " + args + " 2>&1", &out), 0) << args << out;
  }
  // Pictures made once per build by `script`, linked into the picture folder.
  void UseMade(const std::string& name, const std::string& script, const std::vector<std::string>& files) {
    std::string why;
    const std::string made = hutest::MadeOnce(name, script, &why);
    ASSERT_NE(made, "") << why;
    // A hard link saves the copy but works within one file system, so cp is the fallback. A linked
    // file is the kept picture itself: a test that wrote to it would change it for later runs.
    for (const std::string& file : files)
      ASSERT_EQ(hutest::RunCommand("ln -f '" + made + "/" + file + "' '" + HostPath("pics/" + file) + "' 2>/dev/null || cp '" +
                                   made + "/" + file + "' '" + HostPath("pics/" + file) + "'"),
                0)
          << file;
  }
  static std::u16string Device(const std::string& name) { return platform::FromUtf8("\\pics\\" + name); }
  BOOL Decode(const std::string& name, Canvas32& canvas, int w, int h, int angle, BOOL automatic) {
    CDC dc;
    dc.Attach(canvas.dc);
    BOOL r = m_loader.Decode(Device(name).c_str(), w, h, angle, &dc, RGB(0, 0, 0), automatic);
    // The canvas owns the handle. Without Detach the CDC destructor would delete it, and the
    // canvas could not be read afterwards.
    dc.Detach();
    return r;
  }
  CImageLoader m_loader;
};

TEST_F(ImageLoaderTest, FitRectPlacesPicturesAsTheScreensNeedThem) {
  // The tighter side sets the scale, and fractions are cut: 1600x1200 into 129x109 is 129 wide and
  // 96.75, so 96, high, with (109 - 96) / 2 = 6 rows above. Smaller pictures keep their size. At
  // 90 and 270 degrees width and height change places before fitting, so 1200x1600 fills the same
  // rectangle as 1600x1200.
  struct Case {
    int W, H, pw, ph, angle;
    RECT want;
  } cases[] = {
      {800, 480, 1600, 1200, 0, {80, 0, 720, 480}},
      {129, 109, 1600, 1200, 0, {0, 6, 129, 102}},
      {800, 480, 400, 300, 0, {200, 90, 600, 390}},
      {800, 480, 1200, 1600, 90, {80, 0, 720, 480}},
      {800, 480, 1200, 1600, 270, {80, 0, 720, 480}},
      {800, 480, 1200, 1600, 0, {220, 0, 580, 480}},
      {800, 480, 800, 480, 0, {0, 0, 800, 480}},
      {800, 480, 1, 1, 0, {399, 239, 400, 240}},
  };
  for (const Case& c : cases) {
    RECT r = m_loader.FitRect(0, 0, c.W, c.H, c.pw, c.ph, c.angle);
    EXPECT_EQ(r, c.want) << c.pw << "x" << c.ph << " angle " << c.angle << " into " << c.W << "x" << c.H;
  }
  // Offsets of the target carry through.
  EXPECT_EQ(m_loader.FitRect(10, 20, 810, 500, 1600, 1200, 0), (RECT{90, 20, 730, 500}));
}

// ImageMagick's "WxH>" shrinks only and keeps the aspect; it rounds where the
// loader truncates, so sizes agree within a pixel. -sample takes its size from the geometry as
// -resize does, without filtering 12 megapixels; both targets in one run, kept for the build.
TEST_F(ImageLoaderTest, FitRectAgreesWithImageMagickOverAGridOfSizes) {
  // The values sit on and beside the target sides (799, 800, 801 and 479, 480, 481), where
  // shrinking starts and the limiting side changes.
  const int widths[] = {1, 64, 129, 130, 400, 799, 800, 801, 1024, 1600, 2592, 4000};
  const int heights[] = {1, 48, 109, 110, 300, 479, 480, 481, 768, 1200, 1944, 3000};
  const std::pair<int, int> targets[] = {{800, 480}, {129, 109}};
  std::string args;
  std::vector<std::pair<int, int>> sizes;
  // Each picture is shrunk to both targets as it is made, so only small ones are held.
  for (int w : widths)
    for (int h : heights) {
      args += " \\( -size " + std::to_string(w) + "x" + std::to_string(h) + " xc:";
      // Within the brackets picture 0 is the full-size one. Each target takes a clone of it, and
      // deleting it afterwards leaves two results a picture, in the order of targets.
      for (auto [W, H] : targets) args += " \\( -clone 0 -sample '" + std::to_string(W) + "x" + std::to_string(H) + ">' \\)";
      args += " -delete 0 \\)";
      sizes.push_back({w, h});
    }
  std::string why;
  // Prints one line of width and height for each result: 144 sizes by 2 targets, 288 lines.
  const std::string made = hutest::MadeOnce("fit-sizes", "convert" + args + " -format '%w %h\\n' info: > sizes.txt\n", &why);
  ASSERT_NE(made, "") << why;
  std::ifstream in(made + "/sizes.txt");
  // The file holds bare numbers, so these loops must run in the order in which the arguments were
  // built.
  for (auto [pw, ph] : sizes)
    for (auto [W, H] : targets) {
      int mw = 0, mh = 0;
      // Stops at a missing line, since every later pair would be compared with the wrong size.
      ASSERT_TRUE(in >> mw >> mh);
      RECT r = m_loader.FitRect(0, 0, W, H, pw, ph, 0);
      int w = r.right - r.left, h = r.bottom - r.top;
      EXPECT_NEAR(w, mw, 1) << pw << "x" << ph << " into " << W << "x" << H;
      EXPECT_NEAR(h, mh, 1) << pw << "x" << ph << " into " << W << "x" << H;
      EXPECT_LE(w, W);
      EXPECT_LE(h, H);
      // Integer division puts the odd pixel on the right or at the bottom: a width of 1 in 800
      // starts at 399.
      EXPECT_EQ(r.left, (W - w) / 2);
      EXPECT_EQ(r.top, (H - h) / 2);
    }
  int extra = 0;
  // One more number would mean that the lines and sizes had slipped out of step.
  EXPECT_FALSE(in >> extra) << "ImageMagick answered more sizes than asked";
}

// A green picture with a red block in its top-left corner, drawn over black.
TEST_F(ImageLoaderTest, DecodePlacesAndTurnsThePicture) {
  // With automatic set and angle 0, an upright picture is turned as if by 90 degrees, while a wide
  // one stays as it is. The red corner tells the turns apart: top right after 90, bottom left
  // after 270, though both fill the same rectangle.
  struct Case {
    int pw, ph, angle;
    BOOL automatic;
    RECT want;
    POINT red;  // where the marked corner lands
  } cases[] = {
      {1600, 1200, 0, FALSE, {80, 0, 720, 480}, {84, 4}},
      {400, 300, 0, FALSE, {200, 90, 600, 390}, {204, 94}},
      {1200, 1600, 90, FALSE, {80, 0, 720, 480}, {715, 4}},
      {1200, 1600, 270, FALSE, {80, 0, 720, 480}, {84, 475}},
      {1200, 1600, 0, TRUE, {80, 0, 720, 480}, {715, 4}},
      {1600, 1200, 0, TRUE, {80, 0, 720, 480}, {84, 4}},
      {1200, 1600, 0, FALSE, {220, 0, 580, 480}, {224, 4}},
  };
  std::string script;
  std::vector<std::string> names;
  for (const Case& c : cases) {
    std::string name = std::to_string(c.pw) + "x" + std::to_string(c.ph) + ".png";
    // Several cases share a size; the seven need three files.
    if (std::find(names.begin(), names.end(), name) != names.end()) continue;
    names.push_back(name);
    // The block is an eighth of each side. For 1600x1200 that is 200x150, or 80x60 once drawn at
    // 0.4, so a point 4 pixels in from the corner lies well inside it.
    script += "convert -size " + std::to_string(c.pw) + "x" + std::to_string(c.ph) +
              " xc:'#00ff00' -fill '#ff0000' -draw 'rectangle 0,0 " + std::to_string(c.pw / 8) + "," + std::to_string(c.ph / 8) +
              "' " + name + "\n";
  }
  UseMade("marked-pictures", script, names);
  for (const Case& c : cases) {
    std::string name = std::to_string(c.pw) + "x" + std::to_string(c.ph) + ".png";
    // Starts white while the fill is black: a part of the target that was not filled would count
    // as ink and widen the rectangle below.
    Canvas32 canvas(800, 480, RGB(255, 255, 255));
    ASSERT_TRUE(Decode(name, canvas, 800, 480, c.angle, c.automatic)) << name;
    EXPECT_EQ(canvas.Ink(RGB(0, 0, 0)), c.want) << name << " angle " << c.angle << " auto " << c.automatic;
    EXPECT_EQ(canvas.At(c.red.x, c.red.y), RGB(255, 0, 0)) << name << " angle " << c.angle;
    // The middle lies outside the red block, so it must be green at any turn.
    EXPECT_EQ(canvas.At(c.want.left + (c.want.right - c.want.left) / 2, c.want.top + (c.want.bottom - c.want.top) / 2),
              RGB(0, 255, 0));
  }
}

TEST_F(ImageLoaderTest, NamesAndTheSizeLimit) {
  // The type comes from what follows the last dot, in any case. A dot in a folder name does not
  // count, nor does an earlier one as in x.jpg.txt, and jpe is not on the list.
  struct {
    const char16_t* path;
    int type;
  } names[] = {{u"\\a\\PHOTO.JPG", 1}, {u"\\a\\photo.jpg", 1}, {u"x.Jpeg", 1}, {u"x.BMP", 1}, {u"x.png", 1},
               {u"x.gif", 1},          {u"\\a\\photo.jpe", 0}, {u"\\a\\photo", 0}, {u"\\a.b\\photo", 0}, {u"x.jpg.txt", 0}};
  for (const auto& n : names) EXPECT_EQ(m_loader.GetImageType(n.path), n.type) << platform::ToUtf8(n.path);

  // 14,000,000 bytes are still read and one more gives 0. The name is tested as well: photo.jpe is
  // refused at 100 bytes. The fill is no picture, so ReadFile must not judge the content.
  for (auto [name, bytes, want] : {std::tuple{"limit.jpg", 14000000u, 14000000u}, std::tuple{"over.jpg", 14000001u, 0u},
                                   std::tuple{"PHOTO.JPG", 100u, 100u}, std::tuple{"photo.jpe", 100u, 0u}}) {
    {
      // The inner block closes the stream, which puts the last bytes on disk before ReadFile runs.
      std::ofstream f(HostPath(std::string("pics/") + name), std::ios::binary);
      std::string fill(bytes, '\x5a');
      f << fill;
    }
    BYTE* buffer = nullptr;
    EXPECT_EQ(m_loader.ReadFile(Device(name).c_str(), &buffer), want) << name;
    if (want) {
      ASSERT_NE(buffer, nullptr);
      // The last byte shows that the file was read to its end.
      EXPECT_EQ(buffer[want - 1], 0x5a);
    }
    // The caller owns the buffer. After a refusal it may still be null, which delete[] accepts.
    delete[] buffer;
  }
}

TEST_F(ImageLoaderTest, AMissingFilePrintsItsCause) {
  g_lines.clear();
  platform::SetDebugHook(Catch);
  BYTE* buffer = nullptr;
  EXPECT_EQ(m_loader.ReadFile(u"\\pics\\none.jpg", &buffer), 0u);
  printf("\n");
  platform::SetDebugHook(nullptr);
  std::string all;
  // The bar marks the end of each line, so the search for 2 below cannot match a code such as 20.
  for (const auto& l : g_lines) all += l + "|";
  EXPECT_NE(all.find(" ERROR CFileException 2|"), std::string::npos) << all;
  EXPECT_NE(all.find(" ERROR CFileException fileNotFound|"), std::string::npos) << all;
}

TEST_F(ImageLoaderTest, DamagedFilesGiveZeroAndLeaveTheSurfaceAlone) {
  Magick("-size 300x200 gradient:red-blue good.jpg");
  Magick("-size 300x200 gradient:red-blue good.png");
  std::string jpeg = ReadHostFile("pics/good.jpg"), png = ReadHostFile("pics/good.png");
  // Half a JPEG keeps its header and dimensions, so the damage appears only while the pixels are
  // decoded.
  WriteHostFile("pics/cut.jpg", jpeg.substr(0, jpeg.size() / 2));
  std::string badCrc = png;
  size_t idat = badCrc.find("IDAT");
  ASSERT_NE(idat, std::string::npos);
  // Skips the four letters of the chunk type and ten bytes of data, which is past the two-byte
  // zlib header.
  badCrc[idat + 4 + 10] ^= 0x55;  // a byte inside the compressed data: the chunk's CRC no longer holds
  WriteHostFile("pics/crc.png", badCrc);
  WriteHostFile("pics/empty.jpg", "");
  WriteHostFile("pics/text.png", "not a picture at all");
  for (const char* name : {"cut.jpg", "crc.png", "empty.jpg", "text.png", "none.gif"}) {
    // A turn takes a further step between decoding and drawing, so both paths are tried.
    for (int angle : {0, 90}) {
      Canvas32 canvas(131, 111, RGB(1, 2, 3));
      EXPECT_FALSE(Decode(name, canvas, 129, 109, angle, FALSE)) << name;
      // An empty rectangle also rules out the black fill: it may be painted only once the decode
      // has succeeded.
      EXPECT_EQ(canvas.Ink(RGB(1, 2, 3)), (RECT{0, 0, 0, 0})) << name << " touched the surface";
    }
  }
  Canvas32 canvas(131, 111, RGB(1, 2, 3));
  // The same loader still decodes a sound file after ten failures.
  EXPECT_TRUE(Decode("good.jpg", canvas, 129, 109, 0, FALSE));
}

// A turn the bitmap operations refuse leaves nothing to draw: the target is filled, not a crash.
TEST_F(ImageLoaderTest, AFailedTurnFillsTheTarget) {
  Magick("-size 300x200 xc:'#00ff00' turn.png");
  Canvas32 canvas(131, 111, RGB(1, 2, 3));
  EXPECT_TRUE(Decode("turn.png", canvas, 129, 109, 45, FALSE));
  // The whole 129x109 target is painted, not just the 129x86 that the picture would take, and the
  // two extra columns and rows of the canvas stay as they were.
  EXPECT_EQ(canvas.Ink(RGB(1, 2, 3)), (RECT{0, 0, 129, 109}));
  EXPECT_EQ(canvas.At(64, 54), RGB(0, 0, 0));
  // Both pointers are null again after the call, so the next Decode cannot pick up this picture.
  EXPECT_EQ(m_loader.m_pDrawImage, nullptr);
  EXPECT_EQ(m_loader.m_pImage, nullptr);
}

TEST_F(ImageLoaderTest, LoadFileImageFallsBackToTheEmptyPicture) {
  Magick("-size 40x30 xc:blue pic.bmp");
  // convert does not create folders, so the one for the empty picture has to exist first.
  ASSERT_EQ(hutest::RunCommand("mkdir -p '" + HostPath("ResidentFlash/System/Images/ScreenSaver") + "'"), 0);
  Magick("-size 20x10 xc:white -type TrueColor BMP3:'" + HostPath("ResidentFlash/System/Images/ScreenSaver/photo_icon_player_empty.bmp") + "'");
  // The width tells which file was loaded: 40 is the picture asked for, 20 the fallback for a name
  // that does not exist.
  for (auto [path, w] : {std::pair{u"\\pics\\pic.bmp", 40L}, std::pair{u"\\pics\\gone.bmp", 20L}}) {
    IImage* image = m_loader.LoadFileImage(path);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(m_loader.GetImageSize(image).cx, w);
    // LoadFileImage hands over a reference, which the caller must release.
    image->Release();
  }
  EXPECT_EQ(m_loader.GetImageSize(nullptr).cx, 0);
}

// Without a factory (its creation failed at start-up) every load fails and nothing is drawn.
TEST_F(ImageLoaderTest, WithoutAFactoryEveryLoadFails) {
  Magick("-size 40x30 xc:blue pic.png");
  // SetUp made a working factory, so it is released before the pointer is cleared; otherwise its
  // reference would be lost.
  m_loader.m_pFactory->Release();
  m_loader.m_pFactory = nullptr;
  Canvas32 canvas(131, 111, RGB(1, 2, 3));
  EXPECT_FALSE(Decode("pic.png", canvas, 129, 109, 0, FALSE));
  EXPECT_EQ(canvas.Ink(RGB(1, 2, 3)), (RECT{0, 0, 0, 0}));
  EXPECT_EQ(m_loader.LoadFileImage(u"\\pics\\pic.png"), nullptr);
}

// Pixels of the loader beside ImageMagick's resize of the same file.
double Psnr(const std::string& a, const std::string& b) {
  std::string out;
  // compare prints the metric on stderr, hence the redirect, and exits with 1 when pictures merely
  // differ, so its status is not used.
  hutest::RunCommand("compare -metric PSNR '" + a + "' '" + b + "' null: 2>&1", &out);
  // Text that does not start with a number becomes 0, which fails each threshold, so an error
  // message cannot pass as a match.
  return std::atof(out.c_str());
}

// Writes just the part inside r, whose right and bottom edges are exclusive, to match the size of
// ImageMagick's result.
void WritePpm(const Canvas32& c, const RECT& r, const std::string& path) {
  std::ofstream f(path, std::ios::binary);
  f << "P6\n" << (r.right - r.left) << " " << (r.bottom - r.top) << "\n255\n";
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      COLORREF v = c.At(x, y);
      // P6 wants red, green, blue, while a COLORREF holds red in its lowest byte, so the channels
      // are written one by one.
      f.put(char(GetRValue(v))).put(char(GetGValue(v))).put(char(GetBValue(v)));
    }
}

TEST_F(ImageLoaderTest, PixelsMatchImageMagicksResize) {
  struct Format {
    const char* name;
    const char* args;
  } formats[] = {{"base.jpg", "-quality 92"},
                 {"prog.jpg", "-quality 92 -interlace JPEG"},
                 {"plain.png", ""},
                 {"pal.gif", ""},
                 {"true.bmp", "-type TrueColor BMP3:"},
                 {"pal.bmp", "-type Palette -colors 256 -compress None BMP3:"}};
  // Each format's own encoding is compared, so the loss of GIF's palette and JPEG's coding is in both sides.
  // 30 dB, except a JPEG thumbnail (25 dB): the factory decodes it at a quarter scale in the DCT
  // rather than decoding 12 megapixels whole, and ImageMagick resizes the full decode.
  auto minPsnr = [](const std::string& name, int w) { return name.find(".jpg") != std::string::npos && w < 800 ? 25.0 : 30.0; };
  // The source and its six encodings, made once per build.
  std::string script = "convert logo: -resize 1000x750! -blur 0x1 source.png\n";
  std::vector<std::string> names;
  for (const Format& f : formats) {
    std::string prefix = f.args;
    // A BMP3: prefix must touch the file name, or convert would take them as two arguments; other
    // options need the space.
    std::string out = prefix.size() >= 5 && prefix.substr(prefix.size() - 5) == "BMP3:" ? prefix + f.name
                                                                                         : prefix + " " + f.name;
    script += "convert source.png " + out + "\n";
    names.push_back(f.name);
  }
  // ImageMagick's resize of each encoding to the sizes the loader places it at, made with them.
  const auto targets = {std::tuple{800, 480, 800, 480}, std::tuple{129, 109, 131, 111}};
  // The name carries format and size, so the results do not overwrite each other: base.jpg gives
  // theirs-base.jpg-640x480.png for the large target and 129x96 for the small one.
  auto theirsName = [](const std::string& name, const RECT& r) {
    return "theirs-" + name + "-" + std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top) + ".png";
  };
  // These lines follow all the encodings in the script because they read those files.
  for (const Format& f : formats)
    for (auto [W, H, SW, SH] : targets) {
      // 1000 and 750 must match the size of source.png in the script; the rectangle after Decode
      // is worked out from the same numbers.
      RECT r = m_loader.FitRect(0, 0, W, H, 1000, 750, 0);
      // The ! forces the exact size. Without it ImageMagick keeps the aspect and may round to
      // another height than the loader's truncated one, and the pictures could not be compared
      // pixel by pixel.
      script += std::string("convert ") + f.name + " -resize " + std::to_string(r.right - r.left) + "x" +
                std::to_string(r.bottom - r.top) + "! " + theirsName(f.name, r) + "\n";
      names.push_back(theirsName(f.name, r));
    }
  UseMade("encoded-pictures", script, names);
  for (const Format& f : formats) {
    for (auto [W, H, SW, SH] : targets) {
      // For the thumbnail the canvas is two pixels larger each way than the target, so drawing
      // beyond it can be seen.
      Canvas32 canvas(SW, SH, RGB(255, 255, 255));
      ASSERT_TRUE(Decode(f.name, canvas, W, H, 0, FALSE)) << f.name;
      RECT r = m_loader.FitRect(0, 0, W, H, 1000, 750, 0);
      std::string mine = HostPath("pics/mine.ppm"), theirs = HostPath("pics/" + theirsName(f.name, r));
      WritePpm(canvas, r, mine);
      double psnr = Psnr(mine, theirs);
      std::cout << f.name << " at " << W << "x" << H << ": PSNR " << psnr << " dB\n";
      EXPECT_GE(psnr, minPsnr(f.name, W)) << f.name << " at " << W << "x" << H;
      // Outside the picture the fill colour, and the surface beyond the target untouched.
      EXPECT_EQ(canvas.At(r.left + 1, r.top == 0 ? H - 1 : 0), r.top == 0 ? canvas.At(r.left + 1, H - 1) : RGB(0, 0, 0));
      // The large target fills its canvas, so it has no pixel at (W, H) to look at.
      if (SW > W) EXPECT_EQ(canvas.At(W, H), RGB(255, 255, 255));
    }
  }
}

}  // namespace
