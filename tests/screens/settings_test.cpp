// The settings controller's brightness: the rule the shell applies every second
// and the level steps that the settings buttons and the remote keys share.
#include <string>
#include <vector>

#include "board/board.h"
#include "screens/settings.h"
#include "shell_fixture.h"

namespace {
namespace board = platform::board;

class SettingsTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    shelltest::ShellTest::SetUp();
    WriteHostFile("DataStorage/.keep", "");
    g_GeneralConfigData.ResetBrightness();
  }
  void SetHour(int hour) { SetClock(2026, 3, 7, hour, 30); }
  uint32_t SavedWord(size_t at) {
    std::string saved = ReadHostFile("DataStorage/GeneralConfigData.cfg");
    if (saved.size() != 136) return 99;
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(saved[at + i]);
    return v;
  }
};

// The day start is a morning hour with 12 as midnight; the night start an
// evening hour, 12 meaning midnight at the end of the day.
TEST_F(SettingsTest, DayHoursRunFromTheDayStartToTheNightStart) {
  const struct {
    UINT dayStart, nightStart;
    const char* hours;  // 24 marks from hour 0: D day, n night
  } cases[] = {
      {8, 7, "nnnnnnnnDDDDDDDDDDDnnnnn"},
      {12, 7, "DDDDDDDDDDDDDDDDDDDnnnnn"},  // midnight start: the whole morning is day
      {12, 12, "DDDDDDDDDDDDDDDDDDDDDDDD"},  // all day
      {1, 12, "nDDDDDDDDDDDDDDDDDDDDDDD"},
      {11, 1, "nnnnnnnnnnnDDnnnnnnnnnnn"},
      {1, 1, "nDDDDDDDDDDDDnnnnnnnnnnn"},
  };
  for (const auto& c : cases) {
    std::string got;
    for (UINT h = 0; h < 24; ++h) got += SettingController::IsDayHour(h, c.dayStart, c.nightStart) ? 'D' : 'n';
    EXPECT_EQ(got, c.hours) << c.dayStart << " " << c.nightStart;
  }
}

TEST_F(SettingsTest, ApplyBrightnessByCameraModeAndHour) {
  const struct {
    int camera, autoOn, hour;
    UINT dayStart, nightStart, level;
  } cases[] = {
      {1, 0, 3, 8, 7, 10},   {1, 1, 3, 8, 7, 10},  // the camera picture always at full brightness
      {0, 0, 3, 8, 7, 4},    {0, 1, 7, 8, 7, 9},   {0, 1, 8, 8, 7, 6}, {0, 1, 19, 8, 7, 9},
      {0, 1, 5, 12, 7, 6},   {0, 1, 0, 12, 7, 6},  {0, 1, 23, 12, 12, 6},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(board::SetField("rear-camera", std::to_string(c.camera)));
    g_GeneralConfigData.SetAutoBrightness(c.autoOn);
    g_GeneralConfigData.SetBrightness(4);
    g_GeneralConfigData.SetDayBrightness(6);
    g_GeneralConfigData.SetNightBrightness(9);
    g_GeneralConfigData.SetDayStartHour(c.dayStart);
    g_GeneralConfigData.SetNightStartHour(c.nightStart);
    SetHour(c.hour);
    g_SettingController.ApplyBrightness();
    EXPECT_EQ(g_CDControlManager.GetBrightness(), c.level) << c.hour << " " << c.dayStart << " " << c.nightStart;
  }
}

TEST_F(SettingsTest, LevelStepsStopAtTheEndsAndSaveEachChange) {
  using Step = void (SettingController::*)();
  const struct {
    Step step;
    UINT start, want;
    size_t offset;  // of the level in the saved record
    int autoOn, hour;
  } cases[] = {
      {&SettingController::BrightnessUp, 4, 5, 44, 0, 12},
      {&SettingController::BrightnessUp, 10, 10, 44, 0, 12},
      {&SettingController::BrightnessDown, 0, 0, 44, 0, 12},
      {&SettingController::BrightnessDown, 1, 0, 44, 0, 12},
      {&SettingController::DayBrightnessUp, 9, 10, 48, 1, 12},
      {&SettingController::DayBrightnessDown, 3, 2, 48, 1, 12},
      {&SettingController::NightBrightnessUp, 10, 10, 52, 1, 22},
      {&SettingController::NightBrightnessDown, 5, 4, 52, 1, 22},
  };
  for (const auto& c : cases) {
    board::ClearCallLog();
    g_CDControlManager = CDControlManager();
    g_GeneralConfigData.ResetBrightness();
    g_GeneralConfigData.SetAutoBrightness(c.autoOn);
    g_GeneralConfigData.SetBrightness(c.start);
    g_GeneralConfigData.SetDayBrightness(c.start);
    g_GeneralConfigData.SetNightBrightness(c.start);
    ASSERT_TRUE(g_ShellManager.SaveGeneralConfig());
    SetHour(c.hour);
    (g_SettingController.*c.step)();
    EXPECT_EQ(SavedWord(c.offset), c.want) << c.offset << " " << c.start;
    std::vector<std::string> sent;
    for (const auto& call : board::ReadCallLog())
      if (call.name == "SetBrightness") sent.push_back(call.args);
    // A step past the ends leaves the panel alone; any other applies the new level.
    EXPECT_EQ(sent, c.want == c.start ? std::vector<std::string>{} : std::vector<std::string>{std::to_string(c.want)})
        << c.offset << " " << c.start;
  }
}

// The settings' own changes apply the rule at once, with the day start of 12 counted as midnight.
TEST_F(SettingsTest, SettingsChangesApplyTheMendedDayAtOnce) {
  using Step = void (SettingController::*)();
  const struct {
    Step step;
    UINT dayStart, nightStart;
    int hour;
    UINT hourAfter;  // the start hour the step leaves
    UINT level;
  } cases[] = {
      {&SettingController::DayStartHourUp, 11, 7, 5, 12, 6},    // now midnight: 05:30 is day
      {&SettingController::DayStartHourDown, 1, 7, 5, 12, 6},   // 1 wraps to 12
      {&SettingController::DayStartHourUp, 12, 7, 0, 1, 9},     // 12 wraps to 1: 00:30 is night
      {&SettingController::NightStartHourUp, 12, 11, 23, 12, 6}, // day start 12, night start 12: all day
      {&SettingController::NightStartHourDown, 12, 12, 23, 11, 9},
  };
  for (const auto& c : cases) {
    g_CDControlManager = CDControlManager();
    g_GeneralConfigData.ResetBrightness();
    g_GeneralConfigData.SetAutoBrightness(1);
    g_GeneralConfigData.SetDayBrightness(6);
    g_GeneralConfigData.SetNightBrightness(9);
    g_GeneralConfigData.SetDayStartHour(c.dayStart);
    g_GeneralConfigData.SetNightStartHour(c.nightStart);
    SetHour(c.hour);
    (g_SettingController.*c.step)();
    bool day = c.step == &SettingController::DayStartHourUp || c.step == &SettingController::DayStartHourDown;
    EXPECT_EQ(SavedWord(day ? 56 : 60), c.hourAfter);
    EXPECT_EQ(g_CDControlManager.GetBrightness(), c.level) << c.dayStart << " " << c.nightStart << " " << c.hour;
  }
  // Switching automatic brightness on applies it: 03:30 with day start 12 is day.
  g_CDControlManager = CDControlManager();
  g_GeneralConfigData.SetAutoBrightness(0);
  g_GeneralConfigData.SetBrightness(2);
  g_GeneralConfigData.SetDayStartHour(12);
  g_GeneralConfigData.SetNightStartHour(7);
  SetHour(3);
  g_SettingController.SetAutoBrightness(1);
  EXPECT_EQ(g_CDControlManager.GetBrightness(), 6u);
  EXPECT_EQ(uint8_t(ReadHostFile("DataStorage/GeneralConfigData.cfg")[40]), 1);
}

}  // namespace
