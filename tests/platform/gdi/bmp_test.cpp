// The BMP loader against ImageMagick's decoder on files made here.
#include <cstring>
#include <fstream>

#include "gdi_fixture.h"
#include "kernel/devroot.h"

namespace {

// Builds BMP files byte by byte in many depths and layouts and checks what SHLoadDIBitmap makes of
// them. MakeBmp turns a Variant and a size into a whole file with a predictable pattern; the tests
// write it below the device root and load it by its device path. The pixels are compared with
// ImageMagick's decoding in one test and with the pattern's own formula in another, so that
// formula has to stay the same in both places. Damaged files, missing files and folders must give
// null.
class BmpTest : public hutest::DeviceTest {};

// One file layout. The masks stand in the order red, green, blue, alpha and are used for 16-bit
// pixels and for 32-bit ones with a compression set; zero alpha means no such channel. topDown is
// written as a negative height.
struct Variant {
  const char* name;
  int bpp;
  bool topDown;
  DWORD compression;
  DWORD masks[4];
  int headerSize;
};

// BMP fields are little-endian, so the low byte goes first: 0x0102 becomes 02 01.
void Put16(std::string& s, uint32_t v) { s.push_back(char(v)), s.push_back(char(v >> 8)); }
void Put32(std::string& s, uint32_t v) { Put16(s, v & 0xFFFF), Put16(s, v >> 16); }

// Scales each 8-bit channel to the width of its mask by dropping low bits. With mask 0xF800 (5
// bits, shift 11), 0x80 becomes 0x10 and then 0x8000. The colour masks must not be zero, as
// counting the trailing zeros of 0 is undefined; alpha is tested first and always written opaque.
uint32_t PackMasked(uint32_t rgb, const DWORD* m) {
  auto pack = [](uint32_t c8, DWORD mask) {
    int shift = __builtin_ctz(mask), bits = __builtin_popcount(mask);
    return ((c8 >> (8 - std::min(bits, 8))) << shift) & mask;
  };
  return pack((rgb >> 16) & 0xFF, m[0]) | pack((rgb >> 8) & 0xFF, m[1]) | pack(rgb & 0xFF, m[2]) |
         (m[3] ? pack(0xFF, m[3]) : 0);
}

// A W x H picture where pixel i gets colour table entry (i * 7 + 3) mod the table size.
std::string MakeBmp(const Variant& v, int w, int h) {
  std::vector<uint32_t> table;
  int entries = v.bpp <= 8 ? (1 << v.bpp) : 64;
  for (int i = 0; i < entries; ++i) table.push_back(uint32_t((i * 97 + 13) * 2654435761u) & 0xFFFFFF);
  table[0] = 0xFF00FF;  // the key colour survives every depth
  std::string pixels;
  // Rows are padded to a multiple of 4 bytes. Five pixels of 24 bits are 15 bytes, and (120 + 31)
  // / 32 * 4 gives 16.
  int stride = ((w * v.bpp + 31) / 32) * 4;
  for (int row = 0; row < h; ++row) {
    // A bottom-up file stores its last row first: with 3 rows, stored row 0 is picture row 2. The
    // pattern follows the picture row, so both orders show the same image.
    int y = v.topDown ? row : h - 1 - row;
    std::string line(size_t(stride), '\0');
    for (int x = 0; x < w; ++x) {
      // Pixel 10 with 64 entries gets 70 % 64 = 6. Pixel 0 gets entry 0, so the top left corner
      // has the key colour in every variant.
      int index = (y * w + x) * 7 % entries;
      uint32_t c = table[index];
      switch (v.bpp) {
        // The leftmost pixel takes the highest bit, and in the 4-bit case below the high half of
        // the byte.
        case 1: line[x / 8] |= char((index & 1) << (7 - x % 8)); break;
        case 4: line[x / 2] |= char(index << ((x & 1) ? 0 : 4)); break;
        case 8: line[x] = char(index); break;
        case 16: { uint32_t p = PackMasked(c, v.masks); line[x * 2] = char(p); line[x * 2 + 1] = char(p >> 8); break; }
        case 24: line[x * 3] = char(c), line[x * 3 + 1] = char(c >> 8), line[x * 3 + 2] = char(c >> 16); break;
        case 32: { uint32_t p = v.compression ? PackMasked(c, v.masks) : c; std::memcpy(&line[x * 4], &p, 4); break; }
      }
    }
    pixels += line;
  }
  std::string info;
  Put32(info, uint32_t(v.headerSize));
  Put32(info, uint32_t(w));
  Put32(info, uint32_t(v.topDown ? -h : h));
  Put16(info, 1);
  Put16(info, uint32_t(v.bpp));
  Put32(info, v.compression);
  Put32(info, uint32_t(pixels.size()));
  Put32(info, 2835), Put32(info, 2835);
  Put32(info, v.bpp <= 8 ? uint32_t(entries) : 0);
  Put32(info, 0);
  // The 108-byte header carries the masks itself, directly after the 40 bytes written so far; its
  // remaining fields stay zero.
  if (v.headerSize >= 108) {
    for (int i = 0; i < 4; ++i) Put32(info, v.masks[i]);
    Put32(info, 0x73524742);  // sRGB
    info.resize(size_t(v.headerSize), '\0');
  }
  // With the short header the three masks follow it as an extra 12 bytes, which moves the pixels
  // from offset 54 to 66. The 5-5-5 variant writes none, as that is the standard layout of
  // uncompressed 16-bit pixels.
  if (v.headerSize == 40 && v.compression == BI_BITFIELDS)
    for (int i = 0; i < 3; ++i) Put32(info, v.masks[i]);
  if (v.bpp <= 8)
    for (uint32_t c : table) Put32(info, c);
  std::string file = "BM";
  Put32(file, uint32_t(14 + info.size() + pixels.size()));
  Put32(file, 0);
  Put32(file, uint32_t(14 + info.size()));
  return file + info + pixels;
}

TEST_F(BmpTest, EveryVariantLoadsLikeImageMagickDecodesIt) {
  if (!hutest::HaveTool("convert")) GTEST_SKIP() << "ImageMagick is installed by the set-up";
  const Variant variants[] = {
      {"1bit", 1, false, BI_RGB, {}, 40},
      {"4bit", 4, false, BI_RGB, {}, 40},
      {"8bit", 8, true, BI_RGB, {}, 40},
      {"16bit555", 16, false, BI_RGB, {0x7C00, 0x03E0, 0x001F, 0}, 40},
      {"16bit565", 16, false, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F, 0}, 40},
      {"16bit565topdown", 16, true, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F, 0}, 40},
      {"24bit", 24, false, BI_RGB, {}, 40},
      {"24bittopdown", 24, true, BI_RGB, {}, 40},
      {"32bit", 32, false, BI_RGB, {}, 40},
      {"32bitmasks", 32, false, BI_BITFIELDS, {0x00FF0000, 0x0000FF00, 0x000000FF, 0}, 40},
      {"32bitv4alpha", 32, true, BI_BITFIELDS, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, 108},
  };
  // An odd width leaves padding at the end of the 24-bit rows and a half-used byte in the 4-bit
  // ones, so a wrong stride or nibble order shows.
  const int w = 5, h = 3;
  for (const Variant& v : variants) {
    std::string rel = std::string("Images/") + v.name + ".bmp";
    WriteHostFile(rel, MakeBmp(v, w, h));
    std::string raw = HostPath(std::string("Images/") + v.name + ".rgb");
    ASSERT_EQ(hutest::RunCommand("convert '" + HostPath(rel) + "' -depth 8 'rgb:" + raw + "' 2>&1"), 0) << v.name;
    std::ifstream in(raw, std::ios::binary);
    std::string want((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 45 bytes, three per pixel without padding. This must hold before the loop below indexes into
    // the data.
    ASSERT_EQ(want.size(), size_t(w * h * 3)) << v.name;
    HBITMAP bm = SHLoadDIBitmap(platform::FromUtf8("\\" + rel).c_str());
    ASSERT_NE(bm, nullptr) << v.name;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bm);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const auto* p = reinterpret_cast<const uint8_t*>(want.data()) + (y * w + x) * 3;
        EXPECT_EQ(GetPixel(dc, x, y), RGB(p[0], p[1], p[2])) << v.name << " at " << x << "," << y;
      }
    // A bitmap cannot be deleted while it is selected into a device context, so the former one
    // goes back first.
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
  }
}

TEST_F(BmpTest, DamagedFilesGiveNull) {
  Variant v{"24bit", 24, false, BI_RGB, {}, 40};
  std::string good = MakeBmp(v, 5, 3);
  std::string bigWidth = good;
  // Offset 18 is the width, which becomes 16777215 with only a few bytes of pixels behind it.
  bigWidth[18] = char(0xFF), bigWidth[19] = char(0xFF), bigWidth[20] = char(0xFF);
  std::string badDepth = good;
  // Offset 28 is the bit depth, and 7 is not one a BMP can have.
  badDepth[28] = 7;
  std::string badOffset = good;
  // Offset 10 says where the pixels begin; 0xFFF0 is 65520, far past the end of this 102-byte
  // file.
  badOffset[10] = char(0xF0), badOffset[11] = char(0xFF);
  const std::string cases[] = {"", "BM", good.substr(0, good.size() - 1), good.substr(0, 30), bigWidth, badDepth,
                               badOffset, "XX" + good.substr(2)};
  int i = 0;
  for (const std::string& bytes : cases) {
    std::string rel = "bad" + std::to_string(i++) + ".bmp";
    WriteHostFile(rel, bytes);
    EXPECT_EQ(SHLoadDIBitmap(platform::FromUtf8("\\" + rel).c_str()), nullptr) << rel;
  }
  EXPECT_EQ(SHLoadDIBitmap(u"\\nothere.bmp"), nullptr);
  WriteHostFile("good.bmp", good);
  HBITMAP bm = SHLoadDIBitmap(u"\\GOOD.BMP");
  ASSERT_NE(bm, nullptr) << "names resolve without regard to case";
  BITMAP b{};
  GetObject(bm, sizeof b, &b);
  EXPECT_EQ(b.bmWidth, 5);
  EXPECT_EQ(b.bmHeight, 3);
  DeleteObject(bm);
}


// Many pictures loaded, some freed and others loaded into the room they left,
// each read back whole: every picture keeps its own pixels (one large enough to
// be placed apart among them).
TEST_F(BmpTest, PicturesLoadedAfterOthersWereFreedKeepTheirOwnPixels) {
  Variant v{"24bit", 24, false, BI_RGB, {}, 40};
  struct Shown {
    HBITMAP bitmap;
    int w, h;
  };
  std::vector<Shown> live;
  auto load = [&](int w, int h) {
    std::string rel = "Pictures/p" + std::to_string(w) + "x" + std::to_string(h) + ".bmp";
    WriteHostFile(rel, MakeBmp(v, w, h));
    HBITMAP bm = SHLoadDIBitmap(platform::FromUtf8("\\" + rel).c_str());
    ASSERT_NE(bm, nullptr) << rel;
    live.push_back({bm, w, h});
  };
  for (int i = 0; i < 24; ++i) load(i * 37 + 1, i * 11 + 1);
  load(2100, 1100);
  // Of the 25 pictures the 13 with even indexes are freed, the large one at index 24 included,
  // which leaves gaps of many sizes between the 12 that stay.
  for (size_t i = 0; i < live.size(); i += 2) DeleteObject(live[i].bitmap), live[i].bitmap = nullptr;
  std::erase_if(live, [](const Shown& s) { return !s.bitmap; });
  for (int i = 0; i < 24; ++i) load(i * 29 + 3, i * 13 + 2);
  for (const Shown& s : live) {
    DIBSECTION ds{};
    ASSERT_EQ(GetObject(s.bitmap, sizeof ds, &ds), int(sizeof ds));
    // The loaded bitmap is read as 32-bit pixels, top row first and without row padding, although
    // the file has 24 bits and is stored bottom-up.
    const auto* px = static_cast<const uint32_t*>(ds.dsBm.bmBits);
    ASSERT_NE(px, nullptr);
    size_t wrong = 0;
    for (int y = 0; y < s.h; ++y)
      for (int x = 0; x < s.w; ++x) {
        int index = (y * s.w + x) * 7 % 64;
        // Repeats MakeBmp's colour table, with the key colour at entry 0. The whole 32-bit value
        // is compared, so the top byte has to be zero too.
        uint32_t want = index == 0 ? 0xFF00FFu : uint32_t((index * 97 + 13) * 2654435761u) & 0xFFFFFF;
        wrong += px[size_t(y) * s.w + x] != want;
      }
    EXPECT_EQ(wrong, 0u) << s.w << "x" << s.h;
  }
  for (const Shown& s : live) DeleteObject(s.bitmap);
}

}  // namespace

TEST_F(BmpTest, AFolderGivesNull) {
  // The file is written only so that its folders exist; the paths loaded below name the folders,
  // with and without a closing backslash.
  WriteHostFile("Pictures/inner/x.bmp", "BM");
  EXPECT_EQ(SHLoadDIBitmap(u"\\Pictures\\inner"), nullptr);
  EXPECT_EQ(SHLoadDIBitmap(u"\\Pictures\\"), nullptr);
}
