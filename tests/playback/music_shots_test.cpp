// The music screen in the default skin, playing an MP3 with Korean tags and a
// cover; with HU_SHOTS_DIR set the full layout, the half layout and the busy
// display are written there as PNG.
#include <cstdlib>
#include <functional>

#include "framework/skin.h"
#include "gdi/screen.h"
#include "music_fixture.h"
#include "screen_check.h"
#include "playback/music.h"
#include "shell/records.h"
#include "shell/shell_manager.h"
#include "user/screen.h"

namespace {

class MusicShots : public musictest::MusicTest {
 protected:
  void SetUp() override {
    MusicTest::SetUp();
    ASSERT_EQ(hutest::InstallDefaultSkin(Root()), "");
    g_Skin.LoadImages(1);
    WriteHostFile("DataStorage/.keep", "");
    g_GeneralMusicConfig.SetDefaults();
    g_MusicTime.SetPosition(0);
    g_MusicController = MusicController();
    g_MusicData.m_folderList.Clear();
    g_MusicData.m_playList.Clear();
    g_MusicData.m_nLayout = 0;
    if (!g_MusicData.m_pAlbumArt) g_MusicData.m_pAlbumArt = new CAlbumArt;
    ShowWindow(m_parent, SW_SHOW);
    UL2DSetMainWindow(m_parent);
    g_ShellManager.m_hwndFrame = nullptr;
    g_MusicView.Init(m_parent);
    ShowWindow(g_MusicView.m_hWnd, SW_SHOW);  // as the scenario shows view 16
    g_MusicController.m_nState = 4;
  }
  void TearDown() override {
    g_MusicController.m_nState = 0;
    g_MusicPlayCtl.Stop();
    g_MusicWnd.DestroyWindow();
    g_MusicView.m_hWnd = nullptr;
    UL2DSetMainWindow(nullptr);
    g_Skin.FreeImages();
    MusicTest::TearDown();
  }
  // The composed screen: how many distinct colours a strip of it holds.
  int Shot(const char* name) {
    Pump();
    auto screen = platform::gdi::ComposeScreen(platform::user::ScreenLayers());
    if (const char* dir = std::getenv("HU_SHOTS_DIR"))
      EXPECT_TRUE(platform::gdi::WritePng(*screen, std::string(dir) + "/" + name));
    std::set<uint32_t> colours;
    for (size_t i = 0; i < screen->pixels.size(); i += 97) colours.insert(screen->pixels[i] & 0xFFFFFF);
    return int(colours.size());
  }
  // The composed screen's colour at a point, as 0xRRGGBB, once the music window has painted last.
  static uint32_t PixelAt(int x, int y) {
    Pump();
    g_MusicView.Redraw();
    auto screen = platform::gdi::ComposeScreen(platform::user::ScreenLayers());
    return screen->pixels[size_t(y) * size_t(screen->width) + size_t(x)] & 0xFFFFFF;
  }
  static bool NearlyRed(uint32_t c) { return (c >> 16) > 0xC0 && ((c >> 8) & 0xFF) < 0x40 && (c & 0xFF) < 0x40; }
  static std::u16string Label(int i) {
    CString t;
    g_MusicWnd.m_labels[i].GetText(t);
    return std::u16string(t.GetString());
  }
};

TEST_F(MusicShots, FullAndHalfLayoutsPlayingAndTheBusyDisplay) {
  std::string cover = MadeBy("cover.jpg", "convert -size 300x300 plasma:orange-purple -seed 3 jpg:OUT");
  std::string mp3 = MadeBy("korean.mp3",
                           "ffmpeg -nostdin -loglevel error -f lavfi -i sine=frequency=600:duration=200 -i '" + cover +
                               "' -map 0 -map 1 -c:a libmp3lame -b:a 64k -c:v copy -id3v2_version 3 "
                               "-metadata title='서울의 밤' -metadata artist='한강 밴드' "
                               "-metadata:s:v comment='Cover (front)' -disposition:v attached_pic -f mp3 OUT");
  hutest::RunCommand("mkdir -p '" + HostPath("SDMMC DISK/Music") + "'");
  for (const char* n : {"01 서울의 밤.mp3", "02 second.mp3", "03 third.mp3"})
    hutest::RunCommand("cp '" + mp3 + "' '" + HostPath(std::string("SDMMC DISK/Music/") + n) + "'");
  g_MusicData.m_currentFolder = CString(u"\\SDMMC DISK\\Music");
  g_MusicController.ResetFolderList();
  g_MusicController.BrowseFolder(g_MusicData.m_currentFolder);
  ASSERT_EQ(g_MusicData.m_folderList.GetCount(), 3);
  g_MusicView.ShowMainLayout();
  g_MusicView.RefreshStatus();
  g_MusicController.PlayIndex(0);
  Opened();
  ASSERT_EQ(g_MusicPlayCtl.GetPlayState(), 1);
  Seconds(3);
  EXPECT_EQ(Label(2), u"서울의 밤");
  EXPECT_EQ(Label(3), u"한강 밴드");
  EXPECT_EQ(g_MusicData.m_bHasAlbumArt, 1);
  g_MusicView.Redraw();
  EXPECT_GT(Shot("music-full.png"), 8);
  g_MusicView.ShowPipLayout();
  EXPECT_EQ(g_MusicWnd.m_list.IsVisible(), FALSE);
  EXPECT_GT(Shot("music-half.png"), 4);
  g_MusicView.ShowMainLayout();
  g_MusicView.ShowBusy();
  EXPECT_EQ(g_MusicWnd.m_buttons[6].m_touchW, 0);
  EXPECT_GT(Shot("music-busy.png"), 4);
  g_MusicView.HideBusy();
  EXPECT_EQ(g_MusicWnd.m_buttons[6].m_touchW, 84);
}

// The strip a position update paints over a stale screen shows the bar, its
// filled part up to the position, and both times, in the full and the half layout.
TEST_F(MusicShots, TheProgressStripShowsTheBarAndBothTimes) {
  auto picture = [] {
    Pump();
    auto s = platform::gdi::ComposeScreen(platform::user::ScreenLayers());
    return hutest::Picture{s->width, s->height, s->pixels};
  };
  struct Case {
    const char* name;
    std::function<void()> show;
    RECT strip, elapsed, total;
    uint32_t ink;
    POINT filled, empty;  // on the bar, before and after the position
  } cases[] = {
      {"full", [] { g_MusicView.ShowMainLayout(); }, hutest::Box(85, 337, 213, 44), hutest::Box(94, 359, 90, 22),
       hutest::Box(199, 359, 90, 22), 0x545454, {110, 346}, {280, 346}},
      {"half", [] { g_MusicView.ShowPipLayout(); }, hutest::Box(10, 384, 340, 13), hutest::Box(10, 384, 41, 13),
       hutest::Box(350, 384, 41, 13), 0xFFFFFF, {80, 389}, {330, 389}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.show();
    g_MusicView.Redraw();
    Pump();
    HDC dc = GetDC(g_MusicView.m_hWnd);
    HBRUSH green = CreateSolidBrush(RGB(1, 250, 1));
    RECT stale = c.strip;
    stale.right = c.total.right;  // the half layout's total text lies beside its strip
    FillRect(dc, &stale, green);
    DeleteObject(green);
    ReleaseDC(g_MusicView.m_hWnd, dc);
    g_MusicView.UpdateProgress(3723, 7384);
    hutest::Picture strip = picture();
    // The rectangles are the window's; the half layout's window may stand elsewhere on the screen.
    RECT at{};
    GetWindowRect(g_MusicView.m_hWnd, &at);
    for (RECT* r : {&c.strip, &c.elapsed, &c.total}) OffsetRect(r, at.left, at.top);
    c.filled.x += at.left, c.filled.y += at.top, c.empty.x += at.left, c.empty.y += at.top;
    if (const char* dir = std::getenv("HU_SHOTS_DIR"))
      platform::gdi::WritePng(strip.pixels.data(), 800, 480, std::string(dir) + "/music-strip-" + c.name + ".png");
    EXPECT_EQ(hutest::CountNear(strip, c.strip, 0x01FA01, 0), 0) << "the whole strip is painted";
    EXPECT_GT(hutest::CountNear(strip, c.elapsed, c.ink, 40), 10) << "elapsed time";
    if (c.total.right <= c.strip.right) EXPECT_GT(hutest::CountNear(strip, c.total, c.ink, 40), 10) << "total time";
    EXPECT_NE(strip.At(c.filled.x, c.filled.y), strip.At(c.empty.x, c.empty.y)) << "the bar's filled part";
  }
}

// A red cover in an MP3's APIC frame and in a WMA's "WM/Picture" (ffmpeg cannot
// write one; mutagen adds it), shown over the cover place of either layout; an
// extension in other letter cases and a WMA without a picture show none.
TEST_F(MusicShots, Mp3AndWmaCoversAreShownInBothLayouts) {
  std::string cover = MadeBy("red.jpg", "convert -size 300x300 xc:'#E02020' -quality 95 jpg:OUT");
  std::string mp3 = MadeBy("red.mp3",
                           "ffmpeg -nostdin -loglevel error -f lavfi -i sine=frequency=500:duration=20 -i '" + cover +
                               "' -map 0 -map 1 -c:a libmp3lame -b:a 64k -c:v copy -id3v2_version 3 "
                               "-metadata:s:v comment='Cover (front)' -disposition:v attached_pic -f mp3 OUT");
  std::string plainWma =
      MadeBy("plain.wma", "ffmpeg -nostdin -loglevel error -f lavfi -i sine=frequency=500:duration=20 -c:a wmav2 -f asf OUT");
  WriteHostFile("picture.py",
                "import sys, struct\n"
                "from mutagen.asf import ASF, ASFByteArrayAttribute\n"
                "f = ASF(sys.argv[1])\n"
                "data = open(sys.argv[2], 'rb').read()\n"
                "f['WM/Picture'] = [ASFByteArrayAttribute(struct.pack('<BI', 3, len(data)) + "
                "'image/jpeg\\0'.encode('utf-16-le') + '\\0'.encode('utf-16-le') + data)]\n"
                "f.save()\n");
  std::string wma = MadeBy("red.wma", "f=OUT && cp '" + plainWma + "' \"$f\" && /usr/bin/python3 '" +
                                          HostPath("picture.py") + "' \"$f\" '" + cover + "'");
  hutest::RunCommand("mkdir -p '" + HostPath("SDMMC DISK/Music") + "'");
  const struct {
    const char* name;
    std::string host;
    BYTE found;
  } cases[] = {{"a.mp3", mp3, 1}, {"b.WMA", wma, 1}, {"c.Mp3", mp3, 0}, {"d.wma", plainWma, 0}};
  for (auto& c : cases)
    hutest::RunCommand("cp '" + c.host + "' '" + HostPath(std::string("SDMMC DISK/Music/") + c.name) + "'");
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_MusicView.ShowMainLayout();
    ASSERT_EQ(g_MusicController.PlayFile(CString(platform::FromUtf8(std::string("\\SDMMC DISK\\Music\\") + c.name))), 1);
    Opened();
    EXPECT_EQ(g_MusicData.m_bHasAlbumArt, c.found);
    EXPECT_EQ(NearlyRed(PixelAt(98 + 97, 129 + 97)), c.found == 1) << std::hex << PixelAt(98 + 97, 129 + 97);
    g_MusicView.ShowPipLayout();
    EXPECT_EQ(NearlyRed(PixelAt(102 + 97, 148 + 97)), c.found == 1) << std::hex << PixelAt(102 + 97, 148 + 97);
  }
}

}  // namespace
