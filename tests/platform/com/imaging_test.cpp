// The imaging factory on pictures made here by ImageMagick.
#include <cstring>
#include <fstream>

#include "com/imaging.h"
#include "gdi_fixture.h"
#include "kernel/devroot.h"

using hutest::Canvas32;

namespace {

// Runs pictures through the imaging factory and through the decoding functions beneath it, and
// compares sizes and pixels with what ImageMagick was told to draw. SetUp creates the factory that
// the tests share and TearDown releases it; Make writes the marked picture into the device root,
// and Bytes reads a file back for tests that decode from memory. The red and blue areas show at
// once whether a picture was scaled, turned or mirrored correctly. Later fixtures call the decoder
// directly to check scaling and the memory limit.
class ImagingTest : public hutest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // A skip here leaves SetUp early, and the test body does not run, but TearDown still does,
    // with m_factory null.
    if (!hutest::HaveTool("convert")) GTEST_SKIP() << "ImageMagick is installed by the set-up";
    ASSERT_EQ(CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
                               reinterpret_cast<void**>(&m_factory)),
              S_OK);
  }
  void TearDown() override {
    // Null after a skip or a failed creation. The factory goes before the base class takes the
    // device down.
    if (m_factory) m_factory->Release();
    DeviceTest::TearDown();
  }
  // A 40x30 red picture with a 10x10 blue square at the top-left corner.
  std::string Make(const std::string& name, const std::string& extra = "") {
    std::string path = HostPath(name);
    // The rectangle includes both corners, so 0,0 to 9,9 is 10x10. ImageMagick picks the format
    // from the name's extension. This is an EXPECT because ASSERT cannot be used in a function
    // that returns a value.
    EXPECT_EQ(hutest::RunCommand("convert -size 40x30 xc:'#ff0000' -fill '#0000ff' -draw 'rectangle 0,0 9,9' " +
                                 extra + " '" + path + "'"),
              0);
    return path;
  }
  std::string Bytes(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  IImagingFactory* m_factory = nullptr;
};

// Compares each channel by itself. With a tolerance of 40, RGB(30, 10, 230) is near RGB(0, 0,
// 255), but RGB(50, 0, 255) is not.
bool Near(COLORREF a, COLORREF b, int tol) {
  return std::abs(int(GetRValue(a)) - GetRValue(b)) <= tol && std::abs(int(GetGValue(a)) - GetGValue(b)) <= tol &&
         std::abs(int(GetBValue(a)) - GetBValue(b)) <= tol;
}

TEST_F(ImagingTest, EachFormatDecodesToItsSizeAndPixels) {
  struct Case {
    const char* name;
    // JPEG is lossy and may shift the colours; the other three must give them back exactly.
    int tolerance;
  } cases[] = {{"pic.jpg", 40}, {"pic.png", 0}, {"pic.gif", 0}, {"pic.bmp", 0}};
  for (const Case& c : cases) {
    Make(c.name);
    IImage* image = nullptr;
    ASSERT_EQ(m_factory->CreateImageFromFile(platform::FromUtf8(std::string("\\") + c.name).c_str(), &image), S_OK)
        << c.name;
    ImageInfo info{};
    ASSERT_EQ(image->GetImageInfo(&info), S_OK);
    EXPECT_EQ(info.Width, 40u) << c.name;
    EXPECT_EQ(info.Height, 30u) << c.name;
    // Green occurs nowhere in the picture, so a Draw that does nothing fails both pixel checks.
    Canvas32 canvas(40, 30, RGB(0, 255, 0));
    RECT r{0, 0, 40, 30};
    ASSERT_EQ(image->Draw(canvas.dc, &r, nullptr), S_OK) << c.name;
    // Both sample points lie away from the colour edge at 10, where JPEG smears the two colours.
    EXPECT_TRUE(Near(canvas.At(3, 3), RGB(0, 0, 255), c.tolerance)) << c.name << " " << std::hex << canvas.At(3, 3);
    EXPECT_TRUE(Near(canvas.At(30, 20), RGB(255, 0, 0), c.tolerance)) << c.name << " " << std::hex << canvas.At(30, 20);
    image->Release();
  }
}

TEST_F(ImagingTest, DecoderPushesIntoABitmapsSink) {
  std::string bytes = Bytes(Make("art.png"));
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  std::memcpy(GlobalLock(mem), bytes.data(), bytes.size());
  IStream* stream = nullptr;
  // TRUE hands the memory to the stream, which frees it on its last release, so the test does not
  // free it.
  ASSERT_EQ(CreateStreamOnHGlobal(mem, TRUE, &stream), S_OK);
  IImageDecoder* decoder = nullptr;
  ASSERT_EQ(m_factory->CreateImageDecoder(stream, DecoderInitFlagBuiltIn1st, &decoder), S_OK);
  ImageInfo info{};
  ASSERT_EQ(decoder->GetImageInfo(&info), S_OK);
  UINT frames = 0;
  ASSERT_EQ(decoder->GetFrameCount(&FrameDimensionPage, &frames), S_OK);
  EXPECT_EQ(frames, 1u);
  ASSERT_EQ(decoder->SelectActiveFrame(&FrameDimensionPage, 0), S_OK);
  IBitmapImage* bitmap = nullptr;
  // The bitmap takes the size and pixel format the decoder reported. The decoder writes through
  // its sink interface and the test draws through its image interface, both on the same object.
  ASSERT_EQ(m_factory->CreateNewBitmap(info.Width, info.Height, info.PixelFormat, &bitmap), S_OK);
  IImageSink* sink = nullptr;
  IImage* image = nullptr;
  ASSERT_EQ(bitmap->QueryInterface(IID_IImageSink, reinterpret_cast<void**>(&sink)), S_OK);
  ASSERT_EQ(bitmap->QueryInterface(IID_IImage, reinterpret_cast<void**>(&image)), S_OK);
  ASSERT_EQ(decoder->BeginDecode(sink, nullptr), S_OK);
  HRESULT hr;
  // E_PENDING means there is more to decode. Any other result ends the loop and is handed to
  // EndDecode, so a failure is not lost.
  while ((hr = decoder->Decode()) == E_PENDING) {
  }
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(decoder->EndDecode(hr), S_OK);
  Canvas32 canvas(20, 15);
  // Drawing 40x30 into 20x15 halves everything: the blue square shrinks to 5x5, so 1,1 is blue,
  // and 15,10 comes from about 30,20, which is red.
  RECT half{0, 0, 20, 15};
  ASSERT_EQ(image->Draw(canvas.dc, &half, nullptr), S_OK);
  EXPECT_EQ(canvas.At(1, 1), RGB(0, 0, 255));
  EXPECT_EQ(canvas.At(15, 10), RGB(255, 0, 0));
  // Each QueryInterface added a reference of its own, so sink, image and bitmap are released
  // separately.
  sink->Release();
  image->Release();
  bitmap->Release();
  decoder->Release();
  stream->Release();
}

TEST_F(ImagingTest, DamagedPicturesFailWithAnHresultAndDrawNothing) {
  std::string jpeg = Bytes(Make("whole.jpg"));
  std::string truncated = jpeg.substr(0, jpeg.size() / 2);
  Canvas32 canvas(40, 30, RGB(0, 255, 0));
  RECT r{0, 0, 40, 30};
  IImage* image = nullptr;
  HRESULT hr = m_factory->CreateImageFromBuffer(truncated.data(), UINT(truncated.size()), BufferDisposalFlagNone, &image);
  // Half a JPEG still has a valid header, so the factory may accept it and the error may come only
  // at Draw. Either place is allowed, as long as one of them fails.
  if (SUCCEEDED(hr)) {
    hr = image->Draw(canvas.dc, &r, nullptr);
    image->Release();
  }
  EXPECT_TRUE(FAILED(hr));
  // The canvas began in this same green, so an empty rectangle means not even the rows that could
  // be decoded were drawn.
  EXPECT_EQ(canvas.Ink(RGB(0, 255, 0)), (RECT{0, 0, 0, 0}));
  // In turn: no bytes, the start of a JPEG, a PNG signature without a valid chunk, a GIF cut off
  // in its screen descriptor, and plain text.
  const std::string junk[] = {"", "\xFF\xD8\xFF", "\x89PNG\r\n\x1a\nxxxx", "GIF89a\x01", "not a picture"};
  for (const std::string& bytes : junk) {
    // Reset each time, so that the null check below is about this call and not an earlier one.
    image = nullptr;
    hr = m_factory->CreateImageFromBuffer(bytes.data(), UINT(bytes.size()), BufferDisposalFlagNone, &image);
    EXPECT_TRUE(FAILED(hr)) << bytes.size();
    EXPECT_EQ(image, nullptr);
  }
  EXPECT_TRUE(FAILED(m_factory->CreateImageFromFile(u"\\missing.jpg", &image)));
}

TEST_F(ImagingTest, RotateSwapsSidesAndMovesTheMarkedCorner) {
  Make("corner.png");
  IImage* image = nullptr;
  ASSERT_EQ(m_factory->CreateImageFromFile(u"\\corner.png", &image), S_OK);
  IBitmapImage* bitmap = nullptr;
  // Asks for the picture's own size, so no scaling blurs the corner before it is turned.
  ASSERT_EQ(m_factory->CreateBitmapFromImage(image, 40, 30, PixelFormatDontCare, InterpolationHintDefault, &bitmap), S_OK);
  IBasicBitmapOps* ops = nullptr;
  ASSERT_EQ(bitmap->QueryInterface(IID_IBasicBitmapOps, reinterpret_cast<void**>(&ops)), S_OK);
  IBitmapImage* turned = nullptr;
  // A clockwise quarter turn takes x,y of the 40x30 picture to 29-y,x. The blue corner 0,0 lands
  // at 29,0, and the red 0,29 lands at 0,0.
  ASSERT_EQ(ops->Rotate(90.0f, InterpolationHintDefault, &turned), S_OK);
  SIZE s{};
  turned->GetSize(&s);
  EXPECT_EQ(s.cx, 30);
  EXPECT_EQ(s.cy, 40);
  BitmapData bd{};
  ASSERT_EQ(turned->LockBits(nullptr, ImageLockModeRead, PixelFormat32bppARGB, &bd), S_OK);
  // Stride counts bytes, so it is divided by 4 to step in 32-bit pixels. The mask drops alpha.
  auto px = [&](int x, int y) { return static_cast<uint32_t*>(bd.Scan0)[y * (bd.Stride / 4) + x] & 0xFFFFFF; };
  EXPECT_EQ(px(29, 0), 0x0000FFu) << "top-left went to the top-right";
  EXPECT_EQ(px(0, 0), 0xFF0000u);
  turned->UnlockBits(&bd);
  IBitmapImage* odd = nullptr;
  EXPECT_TRUE(FAILED(ops->Rotate(45.0f, InterpolationHintDefault, &odd)));
  IBitmapImage* flipped = nullptr;
  // Mirrors left to right only: the blue corner moves from column 0 to column 39 of the first row.
  ASSERT_EQ(ops->Flip(TRUE, FALSE, &flipped), S_OK);
  ASSERT_EQ(flipped->LockBits(nullptr, ImageLockModeRead, PixelFormat32bppARGB, &bd), S_OK);
  EXPECT_EQ(static_cast<uint32_t*>(bd.Scan0)[39] & 0xFFFFFF, 0x0000FFu);
  flipped->UnlockBits(&bd);
  IImage* thumb = nullptr;
  // 8x6 has the same 4:3 shape as 40x30, so both sides can be met exactly.
  ASSERT_EQ(image->GetThumbnail(8, 6, &thumb), S_OK);
  ImageInfo info{};
  thumb->GetImageInfo(&info);
  EXPECT_EQ(info.Width, 8u);
  EXPECT_EQ(info.Height, 6u);
  thumb->Release();
  flipped->Release();
  turned->Release();
  ops->Release();
  bitmap->Release();
  image->Release();
}

TEST_F(ImagingTest, AnimatedGifReportsItsFrames) {
  std::string path = HostPath("anim.gif");
  ASSERT_EQ(hutest::RunCommand("convert -size 8x8 xc:'#ff0000' xc:'#00ff00' xc:'#0000ff' '" + path + "'"), 0);
  std::string bytes = Bytes(path);
  UINT frames = 0;
  ImageInfo info{};
  ASSERT_EQ(platform::com::ProbePicture(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), info, frames), S_OK);
  EXPECT_EQ(frames, 3u);
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  // The two zeros ask for no particular size, and 2 is the frame index counted from zero: the
  // third frame, blue.
  ASSERT_EQ(platform::com::DecodePicture(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0, 0, 2, px, w, h), S_OK);
  EXPECT_EQ(px[0] & 0xFFFFFF, 0x0000FFu);
}

TEST_F(ImagingTest, GifFramesDecodeAsImageMagickDrawsThemInterlacedOrAfterAnEmptyComment) {
  // Nine rows of their own colour catch a row put back in the wrong place.
  std::string plain = HostPath("rows.gif"), laced = HostPath("laced.gif");
  ASSERT_EQ(hutest::RunCommand("convert -size 5x9 gradient:'#ff0000'-'#0000ff' -colors 9 '" + plain + "' && "
                               "convert '" + plain + "' -interlace GIF '" + laced + "'"),
            0);
  std::string want;
  // Raw RGB without a header, three bytes a pixel, row by row. This is the reference both variants
  // must match.
  ASSERT_EQ(hutest::RunCommand("convert '" + plain + "' -depth 8 rgb:-", &want), 0);
  ASSERT_EQ(want.size(), 5u * 9 * 3);
  std::string commented = Bytes(plain);
  // A comment with no text at all, where a record may start: right after the colour table.
  size_t records = 13 + ((commented[10] & 0x80) ? 3u * (2u << (commented[10] & 7)) : 0);
  // The records start after the 6-byte signature, the 7-byte screen descriptor and the colour
  // table, if bit 7 of byte 10 announces one. With low bits 3 the table has 2 << 3 = 16 entries,
  // 48 bytes, so the insert goes to offset 61. The length 3 must be given, because the last byte
  // is a zero that would otherwise end the literal.
  commented.insert(records, "\x21\xFE\x00", 3);
  std::string laceBytes = Bytes(laced), how;
  // If ImageMagick had silently written a plain file, the interlaced case would pass without
  // testing anything.
  ASSERT_EQ(hutest::RunCommand("identify -format '%[interlace]' '" + laced + "'", &how), 0);
  ASSERT_EQ(how, "GIF") << "ImageMagick wrote no interlaced frame";
  // Interlacing changes only the stored row order and a comment draws nothing, so one reference
  // serves both.
  for (const std::string* bytes : {&laceBytes, &commented}) {
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    ASSERT_EQ(platform::com::DecodePicture(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size(), 0, 0, 0,
                                           px, w, h),
              S_OK);
    ASSERT_EQ(w * h, 45);
    for (int i = 0; i < 45; ++i) {
      // The cast to uint8_t matters where char is signed: 0xFF would otherwise become -1 and spill
      // into the other channels.
      uint32_t rgb = uint32_t(uint8_t(want[3 * i])) << 16 | uint8_t(want[3 * i + 1]) << 8 | uint8_t(want[3 * i + 2]);
      ASSERT_EQ(px[i] & 0xFFFFFF, rgb) << "pixel " << i % 5 << "," << i / 5 << (bytes == &commented ? " (commented)" : "");
    }
  }
}

TEST_F(ImagingTest, APngChunkLongerThanTheFileIsRefusedBeforeAnyAllocation) {
  // A 6x4 picture whose text chunk claims 1.2 GB; libpng would allocate that first.
  std::string bytes;
  ASSERT_EQ(hutest::RunCommand("echo iVBORw0KGgoAAAANSUhEUgAAAAYAAAAEAgMAAADQaqbQAAAABGdBTUEAALGPC/xhBQAAACBjSFJNAAD//wAA"
                               "gIQAAPoAAACA6AAAdTUAAOpgAAA6AAAAjAARXCj1SG4AJXRFWHQwOjAw2AAAAHQ= | base64 -d",
                               &bytes),
            0);
  // Makes sure the whole file came through the shell, so that the refusals below are not caused by
  // a picture cut short on the way.
  ASSERT_EQ(bytes.size(), 110u);
  const auto* d = reinterpret_cast<const uint8_t*>(bytes.data());
  UINT frames = 0;
  ImageInfo info{};
  // The probe and the decoder are separate entry points, and each must refuse the file.
  EXPECT_NE(platform::com::ProbePicture(d, bytes.size(), info, frames), S_OK);
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  EXPECT_NE(platform::com::DecodePicture(d, bytes.size(), 0, 0, 0, px, w, h), S_OK);
}

TEST_F(ImagingTest, AHugeProgressiveJpegIsRefusedBeforeItsCoefficientsAreAllocated) {
  // 12549x64000, progressive: libjpeg would hold about 1 GB of coefficients before any scaling.
  std::string bytes;
  ASSERT_EQ(hutest::RunCommand("echo /9j//8IAEQj6ADEFAwERAAIRAQMRAf/EABQAAQAAAAAAAAAAAAAAAAAAAAf/xAAVAQEBAAAAAAAAAAAA"
                               "AAAAAAAGCP/aAAwDAQACEAP/xABwr3//2Q== | base64 -d",
                               &bytes),
            0);
  ASSERT_EQ(bytes.size(), 85u);
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  // Asks for a small size on purpose: a reduced output must not let the picture past the limit.
  EXPECT_NE(platform::com::DecodePicture(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 160, 120, 0,
                                         px, w, h),
            S_OK);
  EXPECT_TRUE(px.empty());
}

}  // namespace

namespace {

// Needs no factory, because the test calls the decoder directly.
class JpegScaleTest : public hutest::DeviceTest {};

TEST_F(JpegScaleTest, ThumbnailsDecodeAtAReducedScale) {
  if (!hutest::HaveTool("convert")) GTEST_SKIP();
  std::string path = HostPath("big.jpg");
  ASSERT_EQ(hutest::RunCommand("convert -size 1600x1200 gradient:red-blue '" + path + "'"), 0);
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  const auto* d = reinterpret_cast<const uint8_t*>(bytes.data());
  // One eighth of 1600x1200 is 200x150, the smallest reduction that is still at least 131x111. The
  // result may be larger than asked; it is not cut down to the exact size.
  ASSERT_EQ(platform::com::DecodePicture(d, bytes.size(), 131, 111, 0, px, w, h), S_OK);
  EXPECT_EQ(w, 200) << "one eighth still covers 131x111";
  EXPECT_EQ(h, 150);
  // One eighth would be only 200 wide, so the decoder uses a quarter, 400x300, which just meets
  // both sides.
  ASSERT_EQ(platform::com::DecodePicture(d, bytes.size(), 300, 300, 0, px, w, h), S_OK);
  EXPECT_EQ(w, 400);
  ASSERT_EQ(platform::com::DecodePicture(d, bytes.size(), 0, 0, 0, px, w, h), S_OK);
  EXPECT_EQ(w, 1600);
}

}  // namespace

namespace {

class DecodeCapTest : public hutest::DeviceTest {};

TEST_F(DecodeCapTest, NoDecodeHoldsMoreThan64MiBAndLargePhotosDecodeScaled) {
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  // 35 bytes that declare an 8192 x 8192 GIF.
  const unsigned char bytes35[] = {'G', 'I', 'F', '8', '9', 'a', 0x00, 0x20, 0x00, 0x20, 0x80, 0, 0,
                                   0, 0, 0, 0, 0, 0, 0x2C, 0, 0, 0, 0, 0x00, 0x20, 0x00, 0x20, 0, 0x08, 0x02, 0x4C, 0x01,
                                   0x00, 0x3B};
  std::string gif(reinterpret_cast<const char*>(bytes35), sizeof bytes35);
  ASSERT_EQ(gif.size(), 35u);
  // 8192 * 8192 pixels at 4 bytes each are 256 MiB, four times the limit, so the declared size
  // alone is enough to refuse.
  EXPECT_EQ(platform::com::DecodePicture(reinterpret_cast<const uint8_t*>(gif.data()), gif.size(), 0, 0, 0, px, w, h),
            E_FAIL);
  // A 24-megapixel photo decodes at half size when no size is asked, in full
  // at the size asked where that fits.
  if (!hutest::HaveTool("convert")) GTEST_SKIP();
  std::string path = HostPath("photo.jpg");
  ASSERT_EQ(hutest::RunCommand("convert -size 6000x4000 xc:'#336699' -quality 50 '" + path + "'"), 0);
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto* d = reinterpret_cast<const uint8_t*>(bytes.data());
  // In full the photo needs 6000 * 4000 * 4 = 96,000,000 bytes, over the 67,108,864 of the limit.
  // Half size, 3000x2000, needs 24,000,000.
  ASSERT_EQ(platform::com::DecodePicture(d, bytes.size(), 0, 0, 0, px, w, h), S_OK);
  EXPECT_EQ(w, 3000);
  EXPECT_LE(px.size() * 4, 64u << 20);
  // One eighth is 750x500, too narrow for 800, so a quarter is used: 1500x1000.
  ASSERT_EQ(platform::com::DecodePicture(d, bytes.size(), 800, 480, 0, px, w, h), S_OK);
  EXPECT_EQ(w, 1500);
}

}  // namespace
