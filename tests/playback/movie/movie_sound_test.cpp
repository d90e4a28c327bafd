// What a playing movie sends to the null audio device, against ffmpeg's own
// decoding of the file, and its duration against ffprobe's.
#include <cmath>
#include <fstream>
#include <iterator>

#include "audio/waveout.h"
#include "movie_fixture.h"

namespace {

using movietest::MovieTest;

// A steady tone keeps the same level throughout, so three seconds of playback can be compared with
// the whole four-second decoding.
const char kToneMovie[] =
    "-f lavfi -i testsrc=size=320x240:rate=25:duration=4 -f lavfi -i sine=frequency=1000:sample_rate=44100:duration=4 "
    "-c:v libx264 -pix_fmt yuv420p -c:a aac -b:a 192k -shortest";

// Root mean square of 16-bit little-endian samples, all channels together. skipBytes must be even
// to stay on sample boundaries; an odd last byte is ignored, and input with nothing past the skip
// gives 0.
double Rms(const std::vector<uint8_t>& bytes, size_t skipBytes) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = skipBytes; i + 1 < bytes.size(); i += 2, ++n) {
    // The cast restores the sign: bytes FF FF join to 65535 and become -1.
    int16_t v = int16_t(bytes[i] | (bytes[i + 1] << 8));
    sum += double(v) * v;
  }
  return n ? std::sqrt(sum / double(n)) : 0;
}

TEST_F(MovieTest, TheVolumeLevelsLowerTheSoundByTheirTable) {
  std::u16string movie = PutMade("tone_movie.mp4", kToneMovie);
  std::string host = dshowtest::Made("tone_movie.mp4", kToneMovie);
  // Cut to whole seconds, since the container may run slightly over four.
  EXPECT_EQ(std::to_string(int(std::stod(dshowtest::Probe(host, "format=duration")))), "4");
  struct Case {
    int level;
    double dbBelow;
  } cases[] = {{10, 10.0}, {4, 40.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    // Without this, the second level would be measured together with sound from the first.
    platform::audio::ClearNullDevice();
    g_MoviePlayCtl.SetVolume(c.level);
    ASSERT_TRUE(playertest::PlayOpened(g_MoviePlayCtl, CString(movie.c_str())));
    EXPECT_EQ(g_MoviePlayCtl.GetDuration(), 4);
    Run(3000);
    WAVEFORMATEX wf = platform::audio::NullDeviceFormat();
    std::vector<uint8_t> played = platform::audio::NullDevicePlayed();
    g_MoviePlayCtl.Stop();
    // ffmpeg's decoding of the same sound at full volume, in the device's format.
    std::string raw = Root() + "/source.raw";
    hutest::RunCommand("ffmpeg -nostdin -loglevel error -y -i '" + host + "' -vn -f s16le -ar " +
                       std::to_string(wf.nSamplesPerSec) + " -ac " + std::to_string(wf.nChannels) + " '" + raw + "'");
    std::ifstream in(raw, std::ios::binary);
    std::vector<uint8_t> source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(source.empty());
    size_t skip = size_t(wf.nAvgBytesPerSec) / 4;  // past the encoder's start
    // Leaves at least three times the skipped length to measure.
    ASSERT_GT(played.size(), skip * 4);
    // An amplitude ratio in decibels: level 4 expects 40, a source 100 times as strong as what was
    // played; level 10 expects 10, about 3.16 times.
    double below = 20 * std::log10(Rms(source, skip) / Rms(played, skip));
    EXPECT_NEAR(below, c.dbBelow, 0.5);
  }
}

}  // namespace
