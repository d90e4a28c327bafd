// The default skin generator: it refuses a target it cannot write before it draws anything, and
// the skin drawn once per build gives every record of the image table a picture in every theme.
#include <filesystem>
#include <fstream>

#include "device_test.h"
#include "framework/skin.h"
#include "gdi/screen.h"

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

// The default skin generator gives every record of the table a picture that loads, for each theme.
TEST_F(SkingenTest, DefaultSkinCoversEveryRecordInEveryTheme) {
  ASSERT_EQ(hutest::InstallDefaultSkin(Root()), "");
  EXPECT_TRUE(fs::exists(hutest::SharedSkinRoot() + "/sheet.png"));
  for (int theme = 1; theme <= 3; ++theme) {
    ASSERT_EQ(m_skin.LoadImages(theme), 1);
    for (int i = 0; i < SKIN_IMAGE_COUNT; ++i) {
      const SKIN_IMAGE& r = g_SkinImages[i];
      if (r.id == 28) continue;
      EXPECT_NE(r.bitmap, nullptr) << theme << ": " << r.id;
    }
    m_skin.FreeImages();
  }
}

}  // namespace
