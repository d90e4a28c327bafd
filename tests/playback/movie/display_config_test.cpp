// The display module's settings files and keys that nothing on the main roads reads.
#include "movie_fixture.h"

namespace {

using movietest::MovieTest;

// Saves settings, loads them again and checks what a load gives when nothing valid is stored. A
// failed load of the camera file or the movie manager record still fills in defaults, so callers
// get usable values along with the false. The panel size is read from registry values that the
// test writes first.
TEST_F(MovieTest, TheCameraSettingsFileNeedsItsFolderAndMarker) {
  int v[8];
  // The first call makes the folder and neither reads nor writes.
  EXPECT_FALSE(LoadCamManagerConfig(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]));
  EXPECT_EQ(v[0], 1);
  EXPECT_TRUE(SaveCamManagerConfig(5, 6, 7, 8, 9, 10, 11, 12));
  EXPECT_TRUE(LoadCamManagerConfig(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]));
  EXPECT_EQ(v[7], 12);
  std::string bytes = ReadHostFile("NAND/Config/Config_QVCamManager.dat");
  // The marker takes 8 bytes and the eight values 4 each: 8 + 8 * 4 = 40. The marker is a
  // little-endian double, so byte 7 is its highest, 0x3F for 1.0.
  ASSERT_EQ(bytes.size(), 40u);
  bytes[7] = 0x3E;  // a marker other than 1.0
  WriteHostFile("NAND/Config/Config_QVCamManager.dat", bytes);
  EXPECT_FALSE(LoadCamManagerConfig(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]));
  // The stored 5 and 12 are not handed out; the defaults 1 and 0 are.
  EXPECT_EQ(v[0], 1);
  EXPECT_EQ(v[7], 0);
}

TEST_F(MovieTest, TheMovieManagerRecordHasItsDefaultsAndRoundTrips) {
  MOVIE_MANAGER_CONFIG c;
  EXPECT_FALSE(LoadMovieManagerConfig(u"NAND", &c));
  EXPECT_EQ(c.a[3], 7);
  EXPECT_EQ(c.f, 1);
  EXPECT_EQ((std::vector<LONG>{c.k[0], c.k[1], c.k[2]}), (std::vector<LONG>{16, 0, 16}));
  EnsureConfigFolder(u"NAND");
  c.l = 9;
  EXPECT_TRUE(SaveMovieManagerConfig(u"NAND", c));
  EXPECT_EQ(ReadHostFile("NAND/Config/Config_VOVuzorOvovaza_100_20120202.dat").size(), sizeof c);
  MOVIE_MANAGER_CONFIG back;
  // A separate record is loaded, so the 9 has to come from the file.
  EXPECT_TRUE(LoadMovieManagerConfig(u"NAND", &back));
  EXPECT_EQ(back.l, 9);
}

TEST_F(MovieTest, SubtitleControllersAndPanelSize) {
  const int lcdc[2] = {1, 0};
  int back[2] = {};
  // Nothing has been written yet, so the read answers false.
  EXPECT_FALSE(ReadSubtitleLCDC(back));
  EXPECT_TRUE(WriteSubtitleLCDC(lcdc));
  EXPECT_TRUE(ReadSubtitleLCDC(back));
  EXPECT_EQ(back[0], 1);
  SetDword(u"Drivers\\Display\\Corvina\\CONFIG", u"LCD_Width", 800);
  SetDword(u"Drivers\\Display\\Corvina\\CONFIG", u"LCD_Height", 480);
  DWORD w = 0, h = 0;
  GetLCDSize(&w, &h);
  EXPECT_EQ(w, 800u);
  EXPECT_EQ(h, 480u);
}

}  // namespace
