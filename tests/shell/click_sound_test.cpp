// The key click on the null audio device, heard at the master volume, its
// notifications coming back to the main frame, with WAVE files made by sox and ffmpeg.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "audio/waveout.h"
#include "frame_fixture.h"
#include "kernel/debug.h"
#include "shell/click_sound.h"
#include "shell/device_control.h"
#include "shell/general_config.h"

namespace {

using shelltest::FrameTest;

std::mutex g_linesLock;
std::vector<std::string> g_lines;
void CatchLine(std::string_view line) {
  std::lock_guard<std::mutex> g(g_linesLock);
  g_lines.emplace_back(line);
}
bool Printed(const std::string& text) {
  std::lock_guard<std::mutex> g(g_linesLock);
  for (const auto& l : g_lines)
    if (l.find(text) != std::string::npos) return true;
  return false;
}

class ClickSoundTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    platform::audio::ForceOutput(platform::audio::Output::Null);
    platform::audio::ClearNullDevice();
    // Built afresh: an earlier test's format and samples would play again.
    g_ClickSound.~CClickSound();
    new (&g_ClickSound) CClickSound();
    StartFrame();
    Pump();
    {
      std::lock_guard<std::mutex> g(g_linesLock);
      g_lines.clear();
    }
    platform::SetDebugHook(&CatchLine);
  }
  void TearDown() override {
    platform::SetDebugHook(nullptr);
    // A click left open is ended before the next test's frame.
    for (int i = 0; i < 4 && g_ClickSound.IsPlaying(); ++i) {
      g_ClickSound.Stop();
      Settle();
    }
    FrameTest::TearDown();
  }
  std::string ClickPath() const { return HostPath("ResidentFlash/System/Sound/click.wav"); }
  // Lets the device's notifications reach the frame, moving the clock on.
  void Settle() {
    for (int i = 0; i < 20; ++i) AdvanceAndPump(50);
  }
  std::vector<uint8_t> DataOf(const std::string& wav, size_t offset) {
    std::string bytes = ReadHostFile("ResidentFlash/System/Sound/click.wav");
    (void)wav;
    return std::vector<uint8_t>(bytes.begin() + long(offset), bytes.end());
  }
  // The click's 16-bit samples as the null device heard them: each at the
  // master volume the frame's start-up set from the record's step, to within
  // its rounding.
  void ExpectHeard(const std::vector<uint8_t>& given) {
    DWORD master = 0;
    waveOutGetVolume(nullptr, &master);
    EXPECT_EQ(master, g_CDControlManager.GetVolumeTableEntry(int(g_GeneralConfigData.GetVolume())));
    const std::vector<uint8_t> played = platform::audio::NullDevicePlayed();
    ASSERT_EQ(played.size(), given.size());
    size_t off = 0;
    for (size_t i = 0; i + 1 < given.size(); i += 2) {
      int16_t g, p;
      std::memcpy(&g, &given[i], 2);
      std::memcpy(&p, &played[i], 2);
      if (std::abs(p - g * (LOWORD(master) / 65535.0)) > 1) ++off;
    }
    EXPECT_EQ(off, 0u) << "samples not at the master volume " << std::hex << master;
  }
};

TEST_F(ClickSoundTest, SoxClickPlaysItsSamplesAtTheMasterVolumeAndSecondPressCutsIt) {
  ASSERT_EQ(hutest::RunCommand("sox -n -r 8000 -c 1 -b 16 '" + ClickPath() + "' synth 0.05 sine 1000"), 0);
  ASSERT_EQ(ReadHostFile("ResidentFlash/System/Sound/click.wav").substr(36, 4), "data");  // the 44-byte header
  g_ClickSound.Play();
  EXPECT_EQ(g_ClickSound.IsPlaying(), 1);
  Settle();
  EXPECT_EQ(g_ClickSound.IsPlaying(), 0);
  EXPECT_EQ(g_ClickSound.IsDone(), 1);
  ExpectHeard(DataOf("", 44));
  EXPECT_EQ(platform::audio::NullDeviceFormat().nSamplesPerSec, 8000u);

  // Three presses: it plays, the second cuts it off, the third plays again.
  platform::audio::ClearNullDevice();
  g_ClickSound.Play();
  Pump();  // opened and written, not yet played through
  EXPECT_EQ(g_ClickSound.IsPlaying(), 1);
  g_ClickSound.Play();
  Pump();
  EXPECT_EQ(g_ClickSound.IsPlaying(), 0);
  size_t cut = platform::audio::NullDevicePlayed().size();
  EXPECT_LT(cut, DataOf("", 44).size());
  g_ClickSound.Play();
  Settle();
  EXPECT_EQ(g_ClickSound.IsDone(), 1);
  EXPECT_EQ(platform::audio::NullDevicePlayed().size(), cut + DataOf("", 44).size());
}

TEST_F(ClickSoundTest, FilesTheHeaderCheckRefuses) {
  // ffmpeg puts a "LIST" chunk between fmt and data.
  ASSERT_EQ(hutest::RunCommand("ffmpeg -loglevel error -y -f lavfi -i sine=d=0.05 -ar 8000 '" + ClickPath() + "'"), 0);
  ASSERT_EQ(ReadHostFile("ResidentFlash/System/Sound/click.wav").substr(36, 4), "LIST");
  g_ClickSound.Play();
  Settle();
  EXPECT_TRUE(Printed("Open(4) - OPEN_FAIL"));
  EXPECT_TRUE(platform::audio::NullDevicePlayed().empty());
  g_ClickSound.Play();  // the failed load left the flag set: this press only stops
  Settle();

  // A fmt chunk of 80 bytes puts "data" beyond the first 100 bytes.
  shelltest::Bytes wav(28 + 80 + 8 + 16);
  std::memcpy(&wav.data[0], "RIFF", 4);
  std::memcpy(&wav.data[8], "WAVEfmt ", 8);
  wav.U32(16, 80).U8(20, 1).U8(22, 1).U32(24, 8000).U32(28, 16000).U8(32, 2).U8(34, 16);
  std::memcpy(&wav.data[20 + 80], "data", 4);
  wav.U32(24 + 80, 16);
  WriteHostFile("ResidentFlash/System/Sound/click.wav", wav.data);
  {
    std::lock_guard<std::mutex> g(g_linesLock);
    g_lines.clear();
  }
  g_ClickSound.Play();
  Settle();
  EXPECT_TRUE(Printed("Open(4) - OPEN_FAIL"));
}

TEST_F(ClickSoundTest, MissingFileIsTriedEverySecondPress) {
  const BYTE expected[] = {1, 0, 1, 0};
  for (BYTE playing : expected) {
    g_ClickSound.Play();
    Settle();
    EXPECT_EQ(g_ClickSound.IsPlaying(), playing);
  }
  EXPECT_TRUE(Printed("Open(0) - OPEN_FAIL"));
  EXPECT_TRUE(platform::audio::NullDevicePlayed().empty());
}

TEST_F(ClickSoundTest, TrueSpeechClickIsWrittenAndClosed) {
  shelltest::Bytes wav(28 + 32 + 8 + 96);
  std::memcpy(&wav.data[0], "RIFF", 4);
  std::memcpy(&wav.data[8], "WAVEfmt ", 8);
  wav.U32(16, 32).U8(20, 34).U8(22, 1).U32(24, 8000).U32(28, 1067).U8(32, 32).U8(34, 1);
  std::memcpy(&wav.data[20 + 32], "data", 4);
  wav.U32(24 + 32, 96);
  WriteHostFile("ResidentFlash/System/Sound/click.wav", wav.data);
  g_ClickSound.Play();
  Settle();
  EXPECT_EQ(g_ClickSound.IsPlaying(), 0);
  EXPECT_EQ(g_ClickSound.IsDone(), 1);
  EXPECT_EQ(platform::audio::NullDeviceFormat().wFormatTag, 34);
  // The device is free again: a PCM click after it plays.
  ASSERT_EQ(hutest::RunCommand("sox -n -r 8000 -c 1 -b 16 '" + ClickPath() + "' synth 0.02 sine 500"), 0);
  g_ClickSound.Play();
  Settle();
  ExpectHeard(DataOf("", 44));
}

}  // namespace
