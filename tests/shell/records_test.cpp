/*
 * Checks the settings records the shell keeps in DataStorage, byte for byte, from first creation
 * through damaged files to interrupted writes. Expected contents are built with Bytes at fixed
 * offsets, so a moved field or a changed record size fails here. Tests place files in the host
 * root, run a load or save on the shell manager, then compare the files and the global records.
 * Debug output is captured as well, because a rejected record is told apart by the line it logs.
 */
#include <string>
#include <vector>

#include "audio/waveout.h"
#include "kernel/debug.h"
#include "shell_fixture.h"

namespace {
using shelltest::Bytes;

// The initial record of the general settings table, field by field.
std::string GeneralDefaults() {
  // The length is part of the format, since a file of another size is taken as missing. Preset i
  // sits at 16 + 4 * i, so index 4, 104.9, is at offset 32.
  Bytes b(136);
  b.U32(4, 2);
  const float presets[6] = {87.5f, 89.9f, 92.9f, 98.9f, 104.9f, 108.0f};
  for (int i = 0; i < 6; ++i) b.F32(16 + 4 * i, presets[i]);
  // Offset 60 is the night start hour, 7, and offset 92 below is the volume, 8; other tests
  // overwrite both at these places.
  b.U32(44, 8).U32(48, 8).U32(52, 5).U32(56, 8).U32(60, 7);
  b.U32(76, 0xFFFFFFFFu).U32(80, 5000).U8(88, 1).U32(92, 8).U32(100, 8).U8(105, 1);
  b.U8(110, 1).U8(111, 1).U32(112, 1).U8(120, 1);
  return b.data;
}

std::string MusicDefaults() { return Bytes(540).U32(532, 8).data; }
std::string MovieDefaults() { return Bytes(536).U8(4, 1).U8(5, 1).U32(8, 8).data; }
// The left line's x, 67, is at offset 0 and the right line's x, 473, at offset 8.
std::string GuideDefaults() { return Bytes(24).U32(0, 67).U32(4, 120).U32(8, 473).U32(12, 120).data; }

std::vector<std::string> g_debugLines;
// The view is copied into a string because the text behind it need not outlive the call.
void Capture(std::string_view line) { g_debugLines.emplace_back(line); }

class RecordsTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    g_debugLines.clear();
    platform::SetDebugHook(&Capture);
  }
  void TearDown() override {
    // The hook is removed before the base teardown, so nothing logged there reaches g_debugLines.
    platform::SetDebugHook(nullptr);
    ShellTest::TearDown();
  }
  bool Logged(const std::string& part) const {
    for (const auto& l : g_debugLines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
};

TEST_F(RecordsTest, EmptyRootGetsEveryRecordWithItsDefaultBytes) {
  // The load is expected to copy this picture into DataStorage, where it is compared below.
  WriteHostFile("ResidentFlash/System/Images/Rearguide/parking.dat", "factory guide picture");
  ASSERT_TRUE(g_ShellManager.LoadAllConfigs());
  // Keeps the values its constructor gives until the record is read over it, so the right line can
  // be seen to move from 400 to 473.
  REARGUIDE_SETTING trackmark;

  const struct {
    const char* file;
    std::string bytes;
  } expected[] = {
      {"DataStorage/GeneralConfigData.cfg", GeneralDefaults()},
      {"DataStorage/MainThemeConfig.cfg", Bytes(4).U32(0, 1).data},
      {"DataStorage/GeneralMusicConfig.cfg", MusicDefaults()},
      {"DataStorage/PhotoData.cfg", Bytes(64).data},
      {"DataStorage/MusicTime.cfg", Bytes(8).data},
      {"DataStorage/GeneralMovieConfig.cfg", MovieDefaults()},
      {"DataStorage/MovieTime.cfg", Bytes(8).data},
      {"DataStorage/TrackmarkSetting.cfg", GuideDefaults()},
  };
  for (const auto& e : expected) {
    ASSERT_TRUE(HostExists(e.file)) << e.file;
    EXPECT_EQ(ReadHostFile(e.file), e.bytes) << e.file;
  }
  EXPECT_EQ(ReadHostFile("DataStorage/parking.dat"), "factory guide picture");
  EXPECT_FALSE(HostExists("DataStorage/DMB.cfg"));
  EXPECT_FALSE(HostExists("DataStorage/AVOutConfig.cfg"));  // its own screen writes it
  // The .new file is the temporary name used while writing, and none may remain after a completed
  // write.
  EXPECT_FALSE(HostExists("DataStorage/GeneralConfigData.cfg.new"));

  // Trackmark reads the same 24 bytes over its own defaults and gets the shell's lines.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&trackmark), sizeof trackmark),
            Bytes(24).U32(4, 120).U32(8, 400).U32(12, 120).data);
  ASSERT_TRUE(g_ShellManager.ReadConfigFile(u"\\DataStorage\\TrackmarkSetting.cfg", &trackmark, sizeof trackmark));
  EXPECT_EQ(trackmark.leftX, 67);
  EXPECT_EQ(trackmark.rightX, 473);
  EXPECT_EQ(trackmark.shape, 0);

  bool reload = false;
  for (const auto& call : platform::board::ReadCallLog()) reload = reload || call.name == "ChangeParkingLine";
  EXPECT_TRUE(reload);

  // A second start finds every file and writes nothing new.
  EXPECT_TRUE(g_ShellManager.LoadAllConfigs());
  EXPECT_EQ(ReadHostFile("DataStorage/GeneralConfigData.cfg"), GeneralDefaults());
  EXPECT_FALSE(HostExists("DataStorage/DMB.cfg"));
}

TEST_F(RecordsTest, AvOutRecordIsSixteenBytesOfItsDefaults) {
  AVOutConfig config;
  // Creates the DataStorage folder, without which the write would have nowhere to put its file.
  WriteHostFile("DataStorage/.keep", "");
  ASSERT_TRUE(g_ShellManager.WriteConfigFile(u"\\DataStorage\\AVOutConfig.cfg", &config, sizeof config));
  EXPECT_EQ(ReadHostFile("DataStorage/AVOutConfig.cfg"), Bytes(16).U32(0, 1).U32(8, 5).U32(12, 5).data);
}

TEST_F(RecordsTest, ShortLongAndOutOfRangeRecordsLoadAsDefaults) {
  std::string general = GeneralDefaults();
  struct Case {
    const char* name;
    std::string bytes;
    const char* debug;
  };
  // Starting from a valid record of the right length leaves the three changed fields as the only
  // reason to reject it.
  std::string outOfRange = general;
  Bytes b(0);
  b.data = outOfRange;
  b.U32(8, 9)      // FM preset index past the six presets
      .U32(92, 40)  // volume above 10
      .U32(60, 0);  // night hour outside 1..12
  const Case cases[] = {
      {"cut short", general.substr(0, 100), "taken as missing"},
      {"too long", general + "xx", "taken as missing"},
      {"out of range", b.data, "out of range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_debugLines.clear();
    // Resets the global record, so values left by the previous case cannot satisfy the checks.
    g_GeneralConfigData = GeneralConfigData();
    WriteHostFile("DataStorage/GeneralConfigData.cfg", c.bytes);
    ASSERT_TRUE(g_ShellManager.LoadAllConfigs());
    // The rejected file has been replaced on disk too, not just ignored in memory.
    EXPECT_EQ(ReadHostFile("DataStorage/GeneralConfigData.cfg").size(), 136u);
    const GeneralConfigData& g = g_GeneralConfigData;
    EXPECT_EQ(g.m_nFmPresetIndex, 0u);
    EXPECT_EQ(g.GetVolume(), 8u);
    EXPECT_EQ(g.GetNightStartHour(), 7u);
    EXPECT_EQ(g.GetFmFrequency(), 87.5f);
    EXPECT_TRUE(Logged(c.debug));
  }
  // Out-of-range records of the other modules give their defaults too.
  WriteHostFile("DataStorage/GeneralMusicConfig.cfg", Bytes(540).U32(532, 99).data);
  WriteHostFile("DataStorage/MainThemeConfig.cfg", Bytes(4).U32(0, 7).data);
  // 20 bytes instead of 536 tests the size check, while the two records above have the right size
  // and a bad value.
  WriteHostFile("DataStorage/GeneralMovieConfig.cfg", Bytes(20).data);
  ASSERT_TRUE(g_ShellManager.LoadAllConfigs());
  EXPECT_EQ(ReadHostFile("DataStorage/GeneralMusicConfig.cfg"), MusicDefaults());
  EXPECT_EQ(ReadHostFile("DataStorage/MainThemeConfig.cfg"), Bytes(4).U32(0, 1).data);
  EXPECT_EQ(ReadHostFile("DataStorage/GeneralMovieConfig.cfg"), MovieDefaults());
}

TEST_F(RecordsTest, StoredPresetsAreReplacedAndSettingsKept) {
  Bytes b(0);
  b.data = GeneralDefaults();
  // Preset 0 is changed to 100.0 and must come back as 87.5. Index 4, volume 3 and the mute byte
  // at offset 90 must survive the load.
  b.F32(16, 100.0f).U32(8, 4).U32(92, 3).U8(90, 1);
  WriteHostFile("DataStorage/GeneralConfigData.cfg", b.data);
  g_ShellManager.m_nUserVolume = 6;
  ASSERT_TRUE(g_ShellManager.LoadAllConfigs());
  EXPECT_EQ(g_GeneralConfigData.m_fFmPreset[0], 87.5f);
  EXPECT_EQ(g_GeneralConfigData.GetFmFrequency(), 104.9f);
  EXPECT_EQ(g_GeneralConfigData.GetVolume(), 3u);
  // Muted: silence on the wave output, the user's volume untouched.
  DWORD wave = 1;
  // wave starts at 1, so the zero expected next has to come from this call.
  waveOutGetVolume(nullptr, &wave);
  EXPECT_EQ(wave, 0u);
  EXPECT_EQ(g_ShellManager.m_nUserVolume, 6);
}

TEST_F(RecordsTest, InterruptedWriteLeavesTheOldRecord) {
  WriteHostFile("DataStorage/MusicTime.cfg", Bytes(8).U32(0, 42).U32(4, 300).data);
  // A write that stopped before its rename: a partial file beside the old one.
  WriteHostFile("DataStorage/MusicTime.cfg.new", "abc");
  // The old record is complete, so the three-byte .new beside it is ignored.
  ASSERT_TRUE(g_ShellManager.LoadMusicTime());
  EXPECT_EQ(g_MusicTime.GetPosition(), 42u);
  EXPECT_EQ(g_MusicTime.GetDuration(), 300u);

  // Stopped after the old file went: the complete new record is taken.
  WriteHostFile("DataStorage/MovieTime.cfg.new", Bytes(8).U32(0, 7).U32(4, 9).data);
  // There is no MovieTime.cfg here, only a complete .new of 8 bytes. The load takes its values and
  // leaves the file under its final name.
  ASSERT_TRUE(g_ShellManager.LoadMovieTime());
  EXPECT_EQ(g_MovieTime.GetPosition(), 7u);
  EXPECT_TRUE(HostExists("DataStorage/MovieTime.cfg"));

  // A write that cannot complete reports failure and keeps the old record.
  g_MusicTime.SetPosition(5);
  EXPECT_FALSE(g_ShellManager.WriteConfigFile(u"\\NoSuchFolder\\MusicTime.cfg", &g_MusicTime, 8));
  // This save also has to get past the partial .new left from above. Position becomes 5 while
  // duration keeps the loaded 300.
  EXPECT_TRUE(g_ShellManager.SaveMusicTime());
  EXPECT_EQ(ReadHostFile("DataStorage/MusicTime.cfg"), Bytes(8).U32(0, 5).U32(4, 300).data);
  EXPECT_FALSE(HostExists("DataStorage/MusicTime.cfg.new"));
}

TEST_F(RecordsTest, GroupDefaultsAndPresetIndex) {
  GeneralConfigData g;
  g.m_nVolume = 3;
  g.m_nBootMode = 16;
  g.m_reserved64 = 9;
  // Only the brightness group returns to its defaults: the reserved field goes from 9 to 0, while
  // volume 3 and boot mode 16 stay.
  g.ResetBrightness();
  EXPECT_EQ(g.m_reserved64, 0u);
  EXPECT_EQ(g.GetNightStartHour(), 7u);
  EXPECT_EQ(g.GetVolume(), 3u);
  EXPECT_EQ(g.GetBootMode(), 16u);
  // The argument is a frequency to look up among the presets. 88.0 is not one, so the call fails
  // and the index keeps its value; 104.9 is the fifth and gives index 4.
  EXPECT_FALSE(g.SetFmPresetIndex(88.0f));
  EXPECT_EQ(g.m_nFmPresetIndex, 0u);
  EXPECT_TRUE(g.SetFmPresetIndex(104.9f));
  EXPECT_EQ(g.m_nFmPresetIndex, 4u);
  // The index indexes six presets; an out-of-range one never reads past them.
  g.m_nFmPresetIndex = 1000;
  // Index 1000 falls back to the first preset, 87.5.
  EXPECT_EQ(g.GetFmFrequency(), 87.5f);
}

TEST_F(RecordsTest, LastFileNeverOverrunsItsField) {
  std::u16string longPath(300, u'a');
  g_GeneralMusicConfig.SetLastFile(longPath.c_str());
  // A path that does not fit is stored as empty rather than cut, since a shortened path would name
  // a different file.
  EXPECT_EQ(g_GeneralMusicConfig.GetLastFile()[0], 0);
  g_GeneralMusicConfig.SetLastFile(std::u16string(259, u'b').c_str());
  // 259 characters and the terminator take 260 units, and the path comes back whole.
  EXPECT_EQ(std::u16string(g_GeneralMusicConfig.GetLastFile()).size(), 259u);
  g_GeneralMovieConfig.SetLastFile(std::u16string(261, u'c').c_str());
  EXPECT_EQ(g_GeneralMovieConfig.GetLastFile()[0], 0);
}

}  // namespace
