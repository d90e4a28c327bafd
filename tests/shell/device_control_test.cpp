#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "audio/waveout.h"
#include "board/halport.h"
#include "kernel/clock.h"
#include "kernel/devroot.h"
#include "kernel/files.h"
#include "shell/storage.h"
#include "shell_fixture.h"

namespace {
namespace board = platform::board;

// The calls of the log as "name(args)", board-driver open and close left out.
std::vector<std::string> Calls() {
  std::vector<std::string> out;
  for (const auto& c : board::ReadCallLog()) {
    if (c.name.ends_with("Open") || c.name.ends_with("Close")) continue;
    out.push_back(c.name + "(" + c.args + ")");
  }
  return out;
}

std::string AudioOutputCalls() {
  std::string s;
  for (const auto& c : Calls())
    if (c.starts_with("QBI1:IOCTL_QBI_SET_AUDIO_OUTPUT")) s += c + ";";
  return s;
}

class DeviceControlTest : public shelltest::ShellTest {
 protected:
  void BoardType(int type) { ASSERT_TRUE(board::SetField("board-type", std::to_string(type))); }
  DWORD AudioOutputSent() {
    return board::ReadState().audioOutput;
  }
};

TEST_F(DeviceControlTest, AudioOutputCodePerBoardTypeAndSoundOutput) {
  // Board type, sound output, code sent (0: nothing sent).
  const struct {
    int board;
    UINT mode;
    int selector;
    DWORD code;
  } cases[] = {
      {0, 0, 1, 0},  {0, 1, 1, 3},  {0, 2, 1, 35}, {0, 3, 1, 35}, {1, 1, 1, 3},  {1, 3, 0, 35},
      {2, 0, 1, 1},  {2, 1, 1, 2},  {2, 2, 1, 35}, {2, 3, 1, 1},  {2, 3, 0, 2},  {3, 3, 1, 1},
      {3, 2, 0, 35}, {5, 0, 1, 0},  {5, 3, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("board " + std::to_string(c.board) + " mode " + std::to_string(c.mode) + " selector " +
                 std::to_string(c.selector));
    BoardType(c.board);
    g_nAutoSoundSelector = c.selector;
    board::ClearCallLog();
    g_CDControlManager.SetSoundOutput(c.mode);
    if (c.code == 0) {
      EXPECT_EQ(AudioOutputCalls(), "");
    } else {
      EXPECT_NE(AudioOutputCalls(), "");
      EXPECT_EQ(AudioOutputSent(), c.code);
    }
  }
  // Car modes 3 and 4 exist only below SetAudioOutput.
  BoardType(0);
  EXPECT_TRUE(g_CDControlManager.SetAudioOutput(4));
  EXPECT_EQ(AudioOutputSent(), 33u);
  EXPECT_TRUE(g_CDControlManager.SetAudioOutput(3));
  EXPECT_EQ(AudioOutputSent(), 34u);
  EXPECT_FALSE(g_CDControlManager.SetAudioOutput(0));
  EXPECT_EQ(g_CDControlManager.GetBoardTypeStatus(), 0u);
}

TEST_F(DeviceControlTest, HalportWrappersReachTheBoard) {
  g_CDControlManager.SetBrightness(7, 1);
  g_CDControlManager.SetBrightness(7, 1);
  g_CDControlManager.SetBrightness(7, 0);
  g_CDControlManager.SetBrightness(11, 0);
  g_CDControlManager.SetFMTFrequency(87.4);
  g_CDControlManager.SetFMTFrequency(108.1);
  g_CDControlManager.SetFMTFrequency(87.5);
  g_CDControlManager.SetAudioSource(1, 1);
  g_CDControlManager.SetAudioSource(1, 0);
  g_CDControlManager.SetAudioSource(0, 1);
  g_CDControlManager.SetAudioSource(0, 0);
  g_CDControlManager.SetAVIN(1);
  g_CDControlManager.SetAVINSize(0, 0, 400, 240);
  g_CDControlManager.SetAVINVolume(70);
  g_CDControlManager.FMTPowerOn();
  g_CDControlManager.FMTPowerOff();
  g_CDControlManager.LCDOff();
  g_CDControlManager.ToggleLCD();
  g_CDControlManager.CalibrateTouch();
  g_CDControlManager.ChangeToParkingLine();
  std::vector<std::string> calls = Calls();
  auto count = [&](const std::string& prefix) {
    int n = 0;
    for (const auto& c : calls) n += c.starts_with(prefix);
    return n;
  };
  EXPECT_EQ(count("SetBrightness(7)"), 2);
  EXPECT_EQ(count("SetBrightness("), 2);
  EXPECT_EQ(count("SetFMTFrequency("), 1);
  const std::vector<std::string> sources = {"SetAudioSource(3)", "SetAudioSource(2)", "SetAudioSource(35)",
                                            "SetAudioSource(3)"};
  std::vector<std::string> seen;
  for (const auto& c : calls)
    if (c.starts_with("SetAudioSource(")) seen.push_back(c);
  EXPECT_EQ(seen, sources);
  EXPECT_EQ(count("SetAVIN(1)"), 1);
  EXPECT_EQ(count("SetAVINSize(0,0,400,240)"), 1);
  EXPECT_EQ(count("SetAVINVolume(70)"), 1);
  EXPECT_EQ(count("SetFMTPower(1)"), 1);
  EXPECT_EQ(count("SetFMTPower(0)"), 1);
  EXPECT_EQ(count("SetLCDPower(0)"), 1);
  EXPECT_EQ(count("SetLCDPower(1)"), 1);  // the toggle after off
  EXPECT_EQ(count("CalibrateTouch("), 1);
  EXPECT_EQ(count("ChangeToParkingLine("), 1);
  for (const auto& c : calls) SCOPED_TRACE(c);
}

TEST_F(DeviceControlTest, BoardDriverControlsAreLogged) {
  g_CDControlManager.SetBootingDone();
  g_CDControlManager.SetVideoInput(3);
  g_CDControlManager.VideoHandoff();
  g_CDControlManager.WriteBoardValue(0x1234);
  g_CDControlManager.ReadBoardStatus();
  g_CDControlManager.ReadBoardFlag();
  g_CDControlManager.SetFMTPowerOnAndSpeaker(1);
  std::string all;
  for (const auto& c : Calls()) all += c + "\n";
  for (const char* name : {"SetBootingDone(", "QBI1:IOCTL_QBI_SET_BOOT_DONE(1)", "QBI1:IOCTL_QBI_SET_VIDEO_INPUT(",
                           "QBI1:IOCTL_QBI_VIDEO_HANDOFF(", "QBI1:IOCTL_QBI_WRITE_VALUE(",
                           "QBI1:IOCTL_QBI_READ_STATUS(", "QBI1:IOCTL_QBI_READ_FLAG(",
                           "QBI1:IOCTL_QBI_SET_AUDIO_OUTPUT("})
    EXPECT_NE(all.find(name), std::string::npos) << name << " in\n" << all;
  EXPECT_EQ(AudioOutputSent(), 6u);
  EXPECT_LT(all.find("SetBootingDone("), all.find("QBI1:IOCTL_QBI_SET_BOOT_DONE"));
}

TEST_F(DeviceControlTest, SystemVolumeFileAndSteps) {
  WriteHostFile("ResidentFlash/System/INFO.txt", "");
  g_CDControlManager.LoadVolumeTable();
  EXPECT_EQ(ReadHostFile("ResidentFlash/System/SystemVolume.cfg"),
            "0x0\r\n0x66666666\r\n0x77777777\r\n0x88888888\r\n0x99999999\r\n0xAAAAAAAA\r\n0xBBBBBBBB\r\n"
            "0xCCCCCCCC\r\n0xDDDDDDDD\r\n0xEEEEEEEE\r\n0xFFFFFFFF\r\n");
  DWORD wave = 1;
  g_CDControlManager.SetVolume(-3);
  waveOutGetVolume(nullptr, &wave);
  EXPECT_EQ(wave, 0u);
  g_CDControlManager.SetVolume(15);
  waveOutGetVolume(nullptr, &wave);
  EXPECT_EQ(wave, 0xFFFFFFFFu);

  // Five readable values: the rest keep their defaults.
  WriteHostFile("ResidentFlash/System/SystemVolume.cfg", "0x1\n0x2\n0x3\n0x4\n0x5\nzz\n");
  g_CDControlManager.LoadVolumeTable();
  EXPECT_EQ(g_CDControlManager.GetVolumeTableEntry(4), 5u);
  EXPECT_EQ(g_CDControlManager.GetVolumeTableEntry(5), 0xAAAAAAAAu);
  // A value wider than a volume word is not cut down to one.
  WriteHostFile("ResidentFlash/System/SystemVolume.cfg", "0x1\n0x123456789\n0x3\n");
  g_CDControlManager.LoadVolumeTable();
  EXPECT_EQ(g_CDControlManager.GetVolumeTableEntry(0), 1u);
  EXPECT_EQ(g_CDControlManager.GetVolumeTableEntry(1), 0x66666666u);
}

TEST_F(DeviceControlTest, SdCardSpace) {
  EXPECT_EQ(GetSDCardUsedPercent(), 0u);  // no card
  WriteHostFile("SDMMC DISK/a.txt", "x");
  platform::SetSimulatedDiskSpace(u"SDMMC DISK", 4000000000ull, 1000000000ull);
  EXPECT_TRUE(g_CDControlManager.UpdateStorageInfo());
  EXPECT_EQ(g_CDControlManager.GetTotalBytes(), 4000000000ull);
  EXPECT_EQ(g_CDControlManager.GetTotalFreeBytes(), 1000000000ull);
  EXPECT_EQ(GetSDCardUsedPercent(), 75u);
  // A card under a million bytes has no measurable size: 0, not a division by zero.
  platform::SetSimulatedDiskSpace(u"SDMMC DISK", 500000, 100000);
  EXPECT_EQ(GetSDCardUsedPercent(), 0u);
}

TEST_F(DeviceControlTest, JoinPathAndStorageIds) {
  EXPECT_EQ(JoinPath(u"\\SDMMC DISK/Music/", u"a.mp3"), CString(u"\\SDMMC DISK\\Music\\a.mp3"));
  EXPECT_EQ(JoinPath(u"\\SDMMC DISK\\Music", u".."), CString(u"\\SDMMC DISK"));
  EXPECT_EQ(JoinPath(u"\\SDMMC DISK", u".."), CString());
  EXPECT_EQ(JoinPath(u"\\SDMMC DISK", u"."), CString(u"\\SDMMC DISK"));
  EXPECT_EQ(GetFileName(u"abc"), CString());
  EXPECT_EQ(GetParentFolder(u"abc"), CString());
  EXPECT_EQ(GetFileName(u"\\USB DISK\\a.mp3"), CString(u"a.mp3"));
  const struct {
    const WCHAR* path;
    int id;
  } cases[] = {
      {u"\\SDMMC DISK\\Music\\a.mp3", 4}, {u"\\SDMMC DISK", 4},          {u"\\USB DISK\\a.mp3", 1},
      {u"\\USB DISK2\\a.mp3", 2},         {u"\\USB DISK3\\x\\y.avi", 3}, {u"\\USB DISK", 1},
      {u"\\NAND\\a.mp3", 0},              {u"\\SDMMC DISKX\\a", 0},      {u"\\USB DISK4\\a", 0},
      {u"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(GetStorageIdOfPath(c.path), c.id) << platform::ToUtf8(c.path);
  EXPECT_FALSE(PathExists(u""));
  EXPECT_FALSE(IsUsbRootPresent(2));
  WriteHostFile("USB DISK2/a.mp3", "x");
  EXPECT_TRUE(IsUsbRootPresent(2));
  EXPECT_TRUE(g_CDControlManager.IsUsbPortPresent(2));
  EXPECT_FALSE(g_CDControlManager.IsUsbPortPresent(1));
}

TEST_F(DeviceControlTest, StartUpAppliesStorageStatus) {
  WriteHostFile("SDMMC DISK/a.txt", "x");
  WriteHostFile("USB DISK/a.txt", "x");
  platform::SetSimulatedDiskSpace(u"SDMMC DISK", 2000000000ull, 1000000000ull);
  BoardType(2);
  ASSERT_TRUE(g_ShellManager.LoadAllConfigs());
  EXPECT_TRUE(g_StorageStatus.IsSDCardPresent());
  EXPECT_EQ(g_StorageStatus.GetSDUsedPercent(), 50u);
  EXPECT_EQ(g_StorageStatus.GetUSBStatus(1), 1);
  // Dual sound (the default) on board type 2.
  EXPECT_EQ(AudioOutputSent(), 35u);
  EXPECT_EQ(g_ShellManager.m_nUserVolume, 8);
}

}  // namespace

namespace {
class HelpersTest : public shelltest::ShellTest {};

TEST_F(HelpersTest, SmallHelpers) {
  const WCHAR* text = IntToText(-2147483647 - 1);
  EXPECT_EQ(std::u16string(text), u"-2147483648");
  EXPECT_EQ(std::u16string(IntToText(7)), u"7");
  EXPECT_EQ(text, IntToText(8));  // one shared buffer
  EXPECT_EQ(WideToUtf8(u"일요일"), "일요일");

  EXPECT_FALSE(IsVoyraTypeB());
  WriteHostFile("SDMMC DISK/Voyra/VoyraInfo.Cfg", "1\n");
  EXPECT_TRUE(IsVoyraTypeB());
  WriteHostFile("SDMMC DISK/Voyra/VoyraInfo.Cfg", "x\n");
  EXPECT_FALSE(IsVoyraTypeB());

  EXPECT_FALSE(IsSDCardLocked());
  EXPECT_FALSE(HostExists("SDMMC DISK/CheckUSBLock"));
  std::remove(HostPath("SDMMC DISK/Voyra/VoyraInfo.Cfg").c_str());
  rmdir(HostPath("SDMMC DISK/Voyra").c_str());
  rmdir(HostPath("SDMMC DISK").c_str());
  EXPECT_TRUE(IsSDCardLocked());  // no card to write to
  EndProcessOfWindow(nullptr);
}
}  // namespace

namespace {
class ResetTest : public shelltest::ShellTest {};
int g_resets = 0;

TEST_F(ResetTest, ResetSwitchesThePanelOffFirstAndWriteProtectIsRead) {
  g_resets = 0;
  platform::board::SetResetHandler([] { ++g_resets; });
  RunWhileClockAdvances([] { g_CDControlManager.ResetSystem(); }, 100);
  platform::board::SetResetHandler(nullptr);
  EXPECT_EQ(g_resets, 1);
  std::vector<std::string> order;
  for (const auto& c : platform::board::ReadCallLog())
    if (c.name == "SetLCDPower" || c.name == "ResetSystem") order.push_back(c.name + "(" + c.args + ")");
  ASSERT_GE(order.size(), 2u);
  EXPECT_EQ(order[0], "SetLCDPower(0)");
  EXPECT_EQ(order[1].rfind("ResetSystem(", 0), 0u);

  EXPECT_FALSE(g_CDControlManager.IsSDWriteProtected());
  ASSERT_TRUE(platform::board::SetField("sd-write-protect", "1"));
  EXPECT_TRUE(g_CDControlManager.IsSDWriteProtected());
}
}  // namespace
