// The screenshot program, run once per build on a root of its own holding the default skin: every picture is written, full size; the
// transition caught midway is neither end picture but the old screen's left half beside the new one;
// the folder list shows the card's folders first, a highlighted row and the thumb of its first page,
// with the skin's key colour keyed out of its icons, under the one caption its background carries.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "device_test.h"
#include "gdi/bitmaps.h"
#include "gdi/screen.h"

namespace {

struct Png {
  int w = 0, h = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFF; }
};

class ScreensTest : public hutest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    m_tool = hutest::BinaryDir() + "/tools/screens/screens";
    ASSERT_TRUE(std::filesystem::exists(m_tool)) << "build the screens target";
    ASSERT_EQ(hutest::InstallDefaultSkin(Root()), "");
    m_out = Root() + "/shots";
  }
  // The program's pictures are the same for every test of a build: drawn once, on a root of their own
  // holding the skin as InstallDefaultSkin puts it, and read from there.
  void UseSharedShots() {
    const std::string skin = hutest::SharedSkinRoot() + "/device/ResidentFlash/System";
    const std::string script = "mkdir -p root/device/ResidentFlash/System && ln '" + skin +
                               "/VNR.ttf' root/device/ResidentFlash/System/ && cp -rl '" + skin +
                               "/Images' root/device/ResidentFlash/System/ && '" + m_tool +
                               "' --root \"$PWD/root\" --out \"$PWD/shots\" > /dev/null && rm -rf root\n";
    std::string why;
    const std::string made = hutest::MadeOnce("screens-shots", script, &why, {m_tool, hutest::SharedSkinRoot() + "/drawn"});
    ASSERT_NE(made, "") << why;
    m_out = made + "/shots";
  }
  Png Read(const std::string& name) {
    Png p;
    EXPECT_TRUE(platform::gdi::ReadPng(m_out + "/" + name, p.w, p.h, p.pixels)) << name;
    EXPECT_EQ(p.w, 800) << name;
    EXPECT_EQ(p.h, 480) << name;
    return p;
  }
  // Pixels of columns [x0, x1) that differ between two pictures.
  static int Differences(const Png& a, const Png& b, int x0, int x1) {
    int n = 0;
    for (int y = 0; y < 480; ++y)
      for (int x = x0; x < x1; ++x) n += a.At(x, y) != b.At(x, y);
    return n;
  }
  std::string m_tool, m_out;
};

TEST_F(ScreensTest, TheSlideCaughtMidwayShowsHalfOfEachScreen) {
  UseSharedShots();
  const Png music = Read("music.png"), movie = Read("transition-end.png"), midway = Read("transition-midway.png");
  if (HasFailure()) return;
  EXPECT_GT(Differences(music, movie, 0, 800), 800 * 480 / 4) << "two different screens";
  EXPECT_EQ(Differences(midway, music, 0, 400), 0) << "the old screen still shows on the left";
  EXPECT_GT(Differences(midway, music, 400, 800), 400 * 480 / 4);
  EXPECT_GT(Differences(midway, movie, 0, 800), 800 * 480 / 4);
}

TEST_F(ScreensTest, TheFolderListShowsFoldersFirstASelectedRowAndTheThumbUnderOneCaption) {
  UseSharedShots();
  const Png list = Read("folder-list.png");
  if (HasFailure()) return;
  const uint32_t folderIcon = platform::gdi::PixelFromColor(RGB(236, 178, 60));
  auto rowY = [](int row) { return 64 + 50 * row + 30; };
  // Four folders (the recycle bin is never listed), then songs: each icon at its picture's
  // size from the icon field's top left (20, 73), its middle at (29, 79).
  for (int row = 0; row < 7; ++row)
    EXPECT_EQ(list.At(29, 79 + 50 * row) == folderIcon, row < 4) << "row " << row;
  EXPECT_NE(list.At(300, rowY(5)), list.At(300, rowY(4))) << "the selected row is highlighted";
  EXPECT_EQ(list.At(300, rowY(4)), list.At(300, rowY(6)));
  EXPECT_NE(list.At(745, 150), list.At(745, 300)) << "the thumb sits at the top of the bar";
  // The icons are drawn keyed: no pixel of their fields shows the skin's key colour, which the
  // screen would turn into the video plane.
  const uint32_t key = platform::gdi::PixelFromColor(RGB(255, 0, 255));
  for (int row : {0, 4, 6})
    for (int y = 73 + 50 * row; y < 105 + 50 * row; ++y)
      for (int x = 20; x < 52; ++x) ASSERT_NE(list.At(x, y) & 0xF8FCF8, key & 0xF8FCF8) << x << "," << y;

  std::ifstream file(Root() + "/device/ResidentFlash/System/Images/Mp3/mp3_bg.bmp", std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
  platform::gdi::Picture background;
  ASSERT_TRUE(platform::gdi::DecodeBmp(bytes.data(), bytes.size(), background));
  ASSERT_EQ(background.width, 800);
  // The title band left of the folder's path is the background's own, caption and all, with nothing
  // written over it.
  int over = 0;
  for (int y = 0; y < 56; ++y)
    for (int x = 0; x < 440; ++x)
      over += (list.At(x, y) & 0xF8FCF8) != (background.pixels[size_t(y) * 800 + size_t(x)] & 0xF8FCF8);
  EXPECT_EQ(over, 0);
}

TEST_F(ScreensTest, ARootWithoutTheSkinIsAClearFailure) {
  const std::string bare = Root() + "/bare";
  std::filesystem::create_directories(bare);
  std::string out;
  EXPECT_NE(hutest::RunCommand(m_tool + " --root " + bare + " --out " + m_out + " 2>&1", &out), 0);
  EXPECT_NE(out.find("no default skin"), std::string::npos) << out;
  EXPECT_FALSE(std::filesystem::exists(m_out + "/music.png"));
}

}  // namespace
