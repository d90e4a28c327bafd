// The readers that hand a device file to a host library (pictures, fonts,
// the NAND hand-off) read nothing through a link out of the device root.
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "board/halport.h"
#include "com/imaging.h"
#include "device_test.h"
#include "gdi/gdi.h"
#include "kernel/devroot.h"
#include "kernel/files.h"

namespace {

// Plants links inside the device root that lead to a picture and a font in a sibling folder, then
// reads them by device path. Each reader must first open a real file in the card folder, then
// refuse the same content through an absolute folder link, a relative folder link and a file link.
// The NAND calls are tried on linked files too, and a listing of the outside folder at the end
// shows that nothing was written there.
class ReaderContainmentTest : public hutest::DeviceTest {};

// A 2x2 24-bit bottom-up picture.
std::string TinyBmp() {
  std::string b = "BM";
  // Appends the low n bytes of v, lowest first: le(70, 4) adds 46 00 00 00 in hex.
  auto le = [&](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b += char((v >> (8 * i)) & 0xFF);
  };
  // The two headers take 14 + 40 = 54 bytes, which is also the offset of the pixels. The positive
  // height 2 makes the rows bottom-up.
  le(54 + 16, 4), le(0, 4), le(54, 4), le(40, 4), le(2, 4), le(2, 4), le(1, 2), le(24, 2);
  le(0, 4), le(16, 4), le(2835, 4), le(2835, 4), le(0, 4), le(0, 4);
  // A row of two pixels is 6 bytes, padded to a multiple of 4, so 8; two rows make 16.
  b += std::string(16, '\x7f');
  return b;
}

std::string Listing(const std::string& dir) {
  // Directory order is unspecified, so the set sorts the names before they are compared with a
  // fixed string.
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
  std::string out;
  for (const auto& n : names) out += n + ";";
  return out;
}

TEST_F(ReaderContainmentTest, PicturesFontsAndTheNandHandOffStayInTheRoot) {
  const std::string outside = Root() + "/outside";
  const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  std::filesystem::create_directories(outside);
  std::ofstream(outside + "/pic.bmp", std::ios::binary) << TinyBmp();
  std::filesystem::copy_file(font, outside + "/font.ttf");
  std::filesystem::create_directories(HostPath("SDMMC DISK"));
  WriteHostFile("SDMMC DISK/pic.bmp", TinyBmp());
  std::filesystem::copy_file(font, HostPath("SDMMC DISK/font.ttf"));
  // Relative targets resolve from the folder that holds the link, hence two steps up from the card
  // and one from the device root. made.bin does not exist: a write through its link would create
  // it.
  ASSERT_EQ(hutest::RunCommand("cd '" + HostPath("SDMMC DISK") + "' && ln -s '" + outside +
                               "' abs && ln -s ../../outside rel && ln -s ../../outside/pic.bmp leak.bmp"
                               " && ln -s ../../outside/font.ttf leak.ttf && cd .. && ln -s ../outside/pic.bmp"
                               " NandArea_WriteData.bin && ln -s ../outside/made.bin NandArea_ReadData.bin"),
            0);
  IImagingFactory* factory = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
                             reinterpret_cast<void**>(&factory)),
            S_OK);
  const struct {
    const char* name;
    const char16_t* file;  // inside the card folder, and as "abs\", "rel\" and "leak" forms
    std::function<bool(const std::u16string&)> read;
  } readers[] = {
      {"SHLoadDIBitmap", u"pic.bmp", [](const std::u16string& p) {
         HBITMAP b = SHLoadDIBitmap(p.c_str());
         return b && DeleteObject(b);
       }},
      {"CreateImageFromFile", u"pic.bmp", [&](const std::u16string& p) {
         IImage* image = nullptr;
         if (FAILED(factory->CreateImageFromFile(p.c_str(), &image))) return false;
         image->Release();
         return true;
       }},
      {"AddFontResourceW", u"font.ttf", [](const std::u16string& p) { return AddFontResourceW(p.c_str()) == 1; }},
  };
  for (const auto& r : readers) {
    SCOPED_TRACE(r.name);
    std::u16string ext = std::u16string(r.file).substr(std::u16string(r.file).find(u'.'));
    // Without this success, a reader that fails on everything would pass the refusals below.
    EXPECT_TRUE(r.read(u"\\SDMMC DISK\\" + std::u16string(r.file)));  // the reader works
    for (const std::u16string& p : {u"\\SDMMC DISK\\abs\\" + std::u16string(r.file),
                                    u"\\SDMMC DISK\\rel\\" + std::u16string(r.file), u"\\SDMMC DISK\\leak" + ext}) {
      SCOPED_TRACE(platform::ToUtf8(p));
      EXPECT_FALSE(r.read(p));
    }
  }
  factory->Release();
  // The added-font list names no host file outside the root.
  std::ifstream added(platform::PlatformDir("fonts") + "/added.txt");
  // A missing list file reads as an empty string and passes.
  std::string list((std::istreambuf_iterator<char>(added)), {});
  EXPECT_EQ(list.find("outside"), std::string::npos) << list;

  EXPECT_FALSE(WriteNandArea(4));  // the hand-off file leads out of the root
  EXPECT_FALSE(ReadNandArea(4));    // nor is anything written through a link
  // A new made.bin would show up here.
  EXPECT_EQ(Listing(outside), "font.ttf;pic.bmp;");
}

}  // namespace
