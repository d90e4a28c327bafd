// The platform's display settings over registry fixtures, and "VDC1:".
#include <cstring>

#include "camera_fixture.h"

namespace {

using cameratest::CameraTest;

// Writes display settings to the registry and reads them back through the platform's functions,
// then checks the decoder input against the board's call log. The Access functions do both jobs:
// one argument selects reading (0) or writing (1). Each test sets up the keys it needs, and the
// order of its steps matters, since early checks rely on keys that are still absent.
TEST_F(CameraTest, TheScalerNeedsBothDriverKeysWhileAccessMultiDisplayReadsAlone) {
  SetDword(u"Drivers\\BuiltIn\\MSC", u"MultiDisplay", 1);
  SetDword(u"Drivers\\BuiltIn\\MSC", u"useVRM", 1);
  EXPECT_FALSE(IsScalerPresent());
  EXPECT_FALSE(GetMultiDisplay());
  EXPECT_FALSE(GetUseVRM());
  EXPECT_TRUE(AccessMultiDisplay(0, 0));
  EXPECT_FALSE(AccessMultiDisplay(1, 0));  // a write answers false even when done
  EXPECT_FALSE(AccessMultiDisplay(0, 0));
  // The stored MultiDisplay is 0 by now, so it is written again below before the getters are
  // asked.
  SetDword(u"Drivers\\BuiltIn\\VCU", u"Present", 1);
  AccessMultiDisplay(1, 1);
  EXPECT_TRUE(IsScalerPresent());
  EXPECT_TRUE(GetMultiDisplay());
  EXPECT_TRUE(GetUseVRM());
  // The false does not mean a failed store: the next line reads the new value.
  EXPECT_FALSE(SetUseVRM(0));
  EXPECT_FALSE(GetUseVRM());
}

TEST_F(CameraTest, AFreshDisplayTableStoreWritesSevenValuesIntoSevenKeys) {
  DISP_INFO none[kDispPathCount] = {};
  EXPECT_FALSE(AccessDispInfoTable(none, 0));  // no path key yet
  DISP_INFO table[kDispPathCount];
  // Fields and rows get different numbers, so that a mix-up shows: row 3 is 3, 13, 103, 203, 1, 3,
  // 1.
  for (int i = 0; i < kDispPathCount; ++i) table[i] = DISP_INFO{i, 10 + i, 100 + i, 200 + i, i % 2, i % 4, 1};
  ASSERT_TRUE(AccessDispInfoTable(table, 1));
  const WCHAR* values[] = {u"left", u"right", u"top", u"bottom", u"LCDC", u"Image", u"Use"};
  for (int i = 0; i < kDispPathCount; ++i) {
    std::u16string key = std::u16string(u"Drivers\\BuiltIn\\MSC\\") + g_DispPathTable[i];
    HKEY h = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h), ERROR_SUCCESS);
    DWORD count = 0;
    WCHAR name[64];
    // RegEnumValueW replaces n with the length of the name, so the buffer size is set again before
    // each call.
    for (DWORD n = 64; RegEnumValueW(h, count, name, &n, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS; n = 64)
      EXPECT_EQ(std::u16string(name), values[count++]);
    EXPECT_EQ(count, 7u);
    RegCloseKey(h);
  }
  DISP_INFO back[kDispPathCount] = {};
  ASSERT_TRUE(AccessDispInfoTable(back, 0));
  EXPECT_EQ(std::memcmp(back, table, sizeof table), 0);
  EXPECT_EQ(std::u16string(g_DispPathTable[kDispPathCam1]), u"Cam1");
  EXPECT_EQ(std::u16string(g_DispPathTable[kDispPathCount]), u"");
}

TEST_F(CameraTest, TheDecoderInputOpensAndClosesTheDriverOnEveryCall) {
  EXPECT_TRUE(SetVideoDecoderMode(1));
  EXPECT_TRUE(SetVideoDecoderMode(0));
  std::vector<std::string> names;
  for (const auto& c : platform::board::ReadCallLog())
    if (c.name.rfind("VDC1:", 0) == 0) names.push_back(c.name + " " + c.args);
  // Two calls leave three entries each: open, control, close. Entry 4 is therefore the control of
  // the second call.
  ASSERT_EQ(names.size(), 6u);
  EXPECT_EQ(names[0].rfind("VDC1:Open", 0), 0u);
  EXPECT_EQ(names[1], "VDC1:IOCTL_VDC_SET_INPUT 0x1");
  EXPECT_EQ(names[2], "VDC1:Close ");
  EXPECT_EQ(names[4], "VDC1:IOCTL_VDC_SET_INPUT 0x0");
  // A board that refuses the control: the call's result is the answer.
  ASSERT_TRUE(platform::board::SetFailingControl("IOCTL_VDC_SET_INPUT"));
  // The refusal comes back through both layers, as FALSE here and as 0 from the player.
  EXPECT_FALSE(SetVideoDecoderMode(1));
  EXPECT_EQ(g_AviPlayCtl.SetDecoderMode(1), 0);
}

}  // namespace
