// The photo screens and the screen saver in the default skin, on photos made
// by ImageMagick; with HU_SHOTS_DIR set the screens are written there as PNG.
#include <cstdlib>

#include "gdi/screen.h"
#include "photo_fixture.h"
#include "screen_check.h"
#include "user/screen.h"

namespace {

using phototest::PhotoTest;

class PhotoShotsTest : public PhotoTest {
 protected:
  void SetUp() override {
    PhotoTest::SetUp();
    ASSERT_EQ(hutest::InstallDefaultSkin(Root()), "");
    g_Skin.LoadImages(1);
  }
  void TearDown() override {
    g_Skin.FreeImages();
    PhotoTest::TearDown();
  }
  void Photo(const std::string& rel, const std::string& spec) {
    std::string host = HostPath(rel);
    std::string dir = host.substr(0, host.rfind('/'));
    // The spec goes in unquoted so that it can hold several arguments, as in "plasma:orange-purple
    // -seed 7"; the paths are quoted because a folder name has a space.
    ASSERT_EQ(hutest::RunCommand("mkdir -p '" + dir + "' && convert -size 640x480 " + spec + " '" + host + "'"), 0);
  }
  // The composed screen, written when shots are asked for. No screen shows the key colour.
  hutest::Picture Shot(const char* name) {
    // Pending messages are handled first, so that the picture holds the latest painting.
    Pump();
    auto screen = platform::gdi::ComposeScreen(platform::user::ScreenLayers());
    if (const char* dir = std::getenv("HU_SHOTS_DIR")) EXPECT_TRUE(platform::gdi::WritePng(*screen, std::string(dir) + "/" + name));
    hutest::Picture p{screen->width, screen->height, screen->pixels};
    EXPECT_EQ(hutest::KeyColourPixels(p), "") << name;
    return p;
  }
};

TEST_F(PhotoShotsTest, PhotoScreensAndScreenSaver) {
  InsertCard();
  Photo("SDMMC DISK/가족 사진/바다.jpg", "gradient:'#1e90ff'-'#003366'");
  Photo("SDMMC DISK/가족 사진/산.jpg", "gradient:'#66cc66'-'#224422'");
  Photo("SDMMC DISK/가족 사진/노을.png", "plasma:orange-purple -seed 7");
  Photo("SDMMC DISK/여행/DCIM.jpg", "radial-gradient:white-firebrick");
  Photo("SDMMC DISK/DCIM/100ABC/IMG_0001.jpg", "pattern:checkerboard -scale 400%");
  EnterPhotoMode();
  Shot("photo-loading.png");
  EXPECT_EQ(g_PhotoData.m_bLoading, 1);
  ASSERT_TRUE(WaitListed());
  hutest::Picture folders = Shot("photo-folders.png");
  // A DCIM folder is shown by its subfolder's name, 100ABC, and the picture DCIM.jpg does not
  // count as such a folder. Latin names sort before Hangul.
  EXPECT_EQ(Texts(g_PhotoBrowseList), (std::vector<std::string>{"100ABC", "가족 사진", "여행"}));
  // Read from the label itself, so that the check follows the skin's colour.
  const uint32_t time = platform::gdi::PixelFromColor(g_PhotoWnd.m_labels[1].GetFontSpec()->m_colour);
  EXPECT_EQ(hutest::TextWhole(folders, hutest::Box(685, 14, 43, 22), time), "") << "the title bar's time";

  Advance(2000);
  Tap(350, 210);  // the second folder
  ASSERT_TRUE(WaitListed());
  ASSERT_TRUE(WaitThumbnails());
  ASSERT_EQ(g_PhotoController.ThumbnailCount(), 3u);
  hutest::Picture thumbnails = Shot("photo-thumbnails.png");
  // The three photos, small: the blue sea, the green hill and the plasma sunset.
  EXPECT_GT(hutest::CountNear(thumbnails, hutest::Box(140, 70, 580, 260), 0x1E90FF, 60), 50) << "the sea";
  EXPECT_GT(hutest::CountNear(thumbnails, hutest::Box(140, 70, 580, 260), 0x66CC66, 60), 50) << "the hill";

  Press(4);
  Shot("photo-options.png");
  Press(12);
  ASSERT_TRUE(WaitThumbnails());

  Advance(2000);
  // One tap is enough: picture 0 is already selected, so this release opens it.
  Tap(220, 130);
  ASSERT_TRUE(WaitDecoded());
  ASSERT_EQ(g_PhotoData.m_iCurrentScreen, PHOTO_SCREEN_VIEWER);
  hutest::Picture viewer = Shot("photo-viewer.png");
  EXPECT_NE(viewer.At(400, 200), 0u);  // the picture, not the black fill
  Advance(2000);
  Tap(400, 240);
  Press(3);
  Advance(200);
  ASSERT_EQ(g_PhotoData.m_iCurrentScreen, PHOTO_SCREEN_DELETE);
  Shot("photo-delete.png");
  Press(21);
  LeavePhotoMode();

  // The screen saver: its notice, then a transition halfway between two photos.
  ::ShowWindow(g_ScreenSaverWnd.m_hWnd, SW_SHOW);
  g_ScreenSaverWnd.BringToTop();
  // No ScreenSaver folder exists yet, so the notice shows. The photos are made between Stop and
  // the next Start, which then finds them.
  g_ScreenSaverController.Start();
  Shot("screensaver-notice.png");
  g_ScreenSaverController.Stop();
  Photo("SDMMC DISK/ScreenSaver/a.jpg", "gradient:'#1e90ff'-'#003366'");
  Photo("SDMMC DISK/ScreenSaver/b.jpg", "radial-gradient:gold-firebrick");
  g_ScreenSaverController.Start();
  // True once the next timer is due exactly 30 ms ahead, which means the worker has finished its
  // step and waits for the next one.
  auto inStep = [] { return platform::clock::NextDeadline() == platform::clock::NowMs() + 30; };
  ASSERT_TRUE(PumpUntil([] { return platform::clock::NextDeadline() != UINT64_MAX; }));
  platform::clock::Advance(5000);
  // Five waits but four advances: the clock stops 4 * 30 = 120 ms into the transition with the
  // worker asleep, so the picture holds still for the shot.
  for (int step = 0; step < 5; ++step) {
    ASSERT_TRUE(PumpUntil(inStep));
    if (step < 4) platform::clock::Advance(30);
  }
  Shot("screensaver-transition.png");
  std::atomic<bool> done{false};
  // Stop waits for a worker that sleeps in virtual time, so another thread has to move the clock
  // meanwhile. The flag is set after Stop returns, and the join comes before the flag goes out of
  // scope.
  std::thread clock([&] {
    while (!done) {
      platform::clock::Advance(10);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  g_ScreenSaverController.Stop();
  done = true;
  clock.join();
}

}  // namespace
