// Files that common encoders make (ffmpeg, lame, oggenc), made once for the suite,
// against ffprobe: the channels, sample rate and length of each, and the
// bytes the probes read of it. Prints the comparison as a table.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "device_test.h"
#include "probe_fixture.h"

namespace {

using probetest::Bytes;

struct Made {
  const char* name;
  const char* command;  // writes OUT in the media folder
};

// Sources: a tone by sox for lame, ffmpeg's own test inputs otherwise.
#define FF "ffmpeg -nostdin -v error -y "
#define V(size, rate, secs) "-f lavfi -i testsrc=size=" size ":rate=" rate ":duration=" secs " "
#define A(rate, secs) "-f lavfi -i sine=frequency=440:sample_rate=" rate ":duration=" secs " "
#define TONE(secs) "sox -D -n -r 44100 -b 16 -c 2 OUT.wav synth " secs " sine 440 && "
const Made kMade[] = {
    // AAC in MP4, M4A and 3GP, mono and stereo: the sample entry says 2 channels either way.
    {"mono.mp4", FF V("160x120", "25", "3") A("22050", "3") "-c:v libx264 -preset ultrafast -c:a aac -ac 1 OUT"},
    {"stereo.mp4", FF V("160x120", "25", "3") A("48000", "3") "-c:v libx264 -preset ultrafast -c:a aac -ac 2 OUT"},
    {"mono.m4a", FF A("44100", "4") "-c:a aac -b:a 64k -ac 1 OUT"},
    {"stereo.m4a", FF A("32000", "4") "-c:a aac -ac 2 OUT"},
    {"h263.3gp", FF V("176x144", "15", "3") A("8000", "3") "-c:v h263 -c:a aac -ar 8000 -b:a 16k -ac 1 OUT"},
    {"mpeg4.3gp", FF V("176x144", "15", "3") A("8000", "3") "-c:v mpeg4 -c:a aac -ar 8000 -b:a 16k -ac 1 OUT"},
    {"stereo.3gp", FF V("176x144", "15", "3") A("8000", "3") "-c:v mpeg4 -c:a aac -ar 8000 -ac 2 OUT"},
    // VBR MP3 with a Xing header, and without one (lame -t, ffmpeg -write_xing 0),
    // short ones counted whole, longer ones sampled.
    {"xing-v0-20s.mp3", TONE("20") "lame --quiet -V 0 OUT.wav OUT"},
    {"xing-v4-60s.mp3", TONE("60") "lame --quiet -V 4 OUT.wav OUT"},
    {"xing-v9-5s.mp3", TONE("5") "lame --quiet -V 9 OUT.wav OUT"},
    {"bare-v0-60s.mp3", TONE("60") "lame --quiet -V 0 -t OUT.wav OUT"},
    {"bare-v2-20s.mp3", TONE("20") "lame --quiet -V 2 -t OUT.wav OUT"},
    {"bare-v4-60s.mp3", TONE("60") "lame --quiet -V 4 -t OUT.wav OUT"},
    {"bare-v6-5s.mp3", TONE("5") "lame --quiet -V 6 -t OUT.wav OUT"},
    {"bare-v9-60s.mp3", TONE("60") "lame --quiet -V 9 -t OUT.wav OUT"},
    {"bare-q2-20s.mp3", FF A("44100", "20") "-ac 2 -c:a libmp3lame -q:a 2 -write_xing 0 OUT"},
    {"bare-q5-mono-30s.mp3", FF A("22050", "30") "-c:a libmp3lame -q:a 5 -write_xing 0 OUT"},
    // FLV: Sorenson Spark with MP3, H.264 with AAC.
    {"spark-mono.flv", FF V("176x144", "10", "10") A("22050", "10") "-c:v flv1 -c:a libmp3lame -ar 22050 OUT"},
    {"spark-stereo.flv", FF V("176x144", "25", "4") A("44100", "4") "-ac 2 -c:v flv1 -c:a libmp3lame OUT"},
    {"h264-mono.flv", FF V("160x120", "25", "10") A("22050", "10") "-c:v libx264 -preset ultrafast -c:a aac -ac 1 OUT"},
    {"h264-stereo.flv", FF V("160x120", "30", "6") A("44100", "6") "-c:v libx264 -preset ultrafast -c:a aac -ac 2 OUT"},
    // Ogg Vorbis: oggenc's pages of some kilobytes, ffmpeg's of a second each.
    {"oggenc.ogg", TONE("6") "oggenc -Q -q 4 -o OUT OUT.wav"},
    {"ffmpeg.ogg", FF "-f lavfi -i anoisesrc=color=pink:amplitude=0.3:sample_rate=44100:duration=6:seed=7 -ac 2 "
                   "-c:a libvorbis -q:a 5 OUT"},
    // AVI by ffmpeg: its length and bytes from the idx1 index, which is read once.
    {"xvid-mp3.avi", FF V("320x240", "25", "8") A("44100", "8") "-ac 2 -c:v mpeg4 -vtag XVID -c:a libmp3lame OUT"},
    // MPEG-1 and MPEG-2 program streams (the probe takes 256 KB and more).
    {"mpeg1.mpg", FF V("352x288", "25", "5") A("44100", "5") "-c:v mpeg1video -q:v 2 -c:a mp2 -f mpeg OUT"},
    {"mpeg2.vob", FF V("720x576", "25", "5") A("48000", "5") "-ac 2 -c:v mpeg2video -q:v 2 -c:a ac3 -f vob OUT"},
    {"mpeg2-mp2.mpg", FF V("720x576", "25", "4") A("48000", "4") "-c:v mpeg2video -q:v 2 -c:a mp2 -f dvd OUT"},
};
#undef FF
#undef V
#undef A
#undef TONE

bool IsMp3(const std::string& name) { return name.size() > 4 && name.compare(name.size() - 4, 4, ".mp3") == 0; }

struct Oracle {
  unsigned channels = 0, sampleRate = 0;
  double seconds = 0;
};

// ffprobe's answer. For MP3 the length is its count of frames: its format
// duration of a stream without a frame count is only the first frames' bit
// rate over the file.
std::string FfprobeCommand(const std::string& path, bool mp3) {
  return "ffprobe -v error -select_streams a:0 " + std::string(mp3 ? "-count_packets " : "") +
         "-show_entries stream=channels,sample_rate,nb_read_packets:format=duration -of default=nw=1 '" + path + "'";
}

// ffprobe's answer, read from beside the file where it was kept when the file was made.
Oracle Ffprobe(const std::string& path, bool mp3) {
  std::string out;
  std::ifstream kept(path + ".ffprobe");
  if (kept) out.assign(std::istreambuf_iterator<char>(kept), std::istreambuf_iterator<char>());
  else hutest::RunCommand(FfprobeCommand(path, mp3), &out);
  std::map<std::string, std::string> f;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    if (size_t eq = line.find('='); eq != std::string::npos) f[line.substr(0, eq)] = line.substr(eq + 1);
  Oracle o;
  o.channels = unsigned(std::atoi(f["channels"].c_str()));
  o.sampleRate = unsigned(std::atoi(f["sample_rate"].c_str()));
  o.seconds = std::atof(f["duration"].c_str());
  if (mp3 && o.sampleRate) {
    // Layer III: 1,152 samples a frame at MPEG-1 rates, 576 below them.
    double perFrame = o.sampleRate >= 32000 ? 1152 : 576;
    o.seconds = std::atof(f["nb_read_packets"].c_str()) * perFrame / o.sampleRate;
  }
  return o;
}

// A source over a file's bytes that keeps every range read.
class RecordingSource final : public CMediaSource {
 public:
  explicit RecordingSource(const Bytes& b) : m_inner(b.data(), b.size()) {}
  bool GetSize(DWORD* low, DWORD* high) override { return m_inner.GetSize(low, high); }
  bool Seek(DWORD offset) override {
    m_pos = offset;
    return m_inner.Seek(offset);
  }
  bool Read(void* buffer, DWORD bytes, DWORD* got) override {
    if (!m_inner.Read(buffer, bytes, got)) return false;
    if (*got) m_ranges.push_back({m_pos, ULONGLONG(m_pos) + *got});
    m_pos += *got;
    m_bytesRead += *got;
    return true;
  }
  // Bytes read more than once.
  ULONGLONG Reread() const {
    std::vector<std::pair<ULONGLONG, ULONGLONG>> r = m_ranges;
    std::sort(r.begin(), r.end());
    ULONGLONG again = 0, reach = 0;
    for (auto& [from, to] : r) {
      if (from < reach) again += std::min(to, reach) - from;
      reach = std::max(reach, to);
    }
    return again;
  }

 private:
  CMemorySource m_inner;
  DWORD m_pos = 0;
  std::vector<std::pair<ULONGLONG, ULONGLONG>> m_ranges;
};

class EncodedFilesTest : public hutest::DeviceTest {
 protected:
  // The media, made once for the suite in a folder of its own.
  static void SetUpTestSuite() {
    for (auto [tool, package] : {std::pair{"ffmpeg", "ffmpeg"}, {"ffprobe", "ffmpeg"}, {"lame", "lame"}, {"sox", "sox"},
                                 {"oggenc", "vorbis-tools"}})
      if (!hutest::HaveTool(tool)) s_failure += std::string(tool) + " is missing: install the package " + package + "\n";
    if (!s_failure.empty()) return;
    // One command a line, four at a time, each in a folder of its own, the
    // file renamed into place only when whole, with ffprobe's answer beside it.
    std::string script;
    for (const Made& m : kMade) {
      std::string command = m.command;
      for (size_t at; (at = command.find("OUT")) != std::string::npos;)
        command.replace(at, 3, std::string("'") + m.name + "'");
      const std::string name = std::string("'") + m.name + "'";
      script += "if [ ! -f " + name + " ]; then d=$(mktemp -d .make.XXXXXX) && (cd \"$d\" && " + command + " && " +
                FfprobeCommand(m.name, IsMp3(m.name)) + " > " + name + ".ffprobe) && mv \"$d/\"" + name + ".ffprobe . && mv \"$d/\"" +
                name + " .; r=$?; rm -rf \"$d\"; exit $r; fi\n";
    }
    // Made once per build and kept, in a folder named by the commands that make
    // them: a loaded machine takes minutes over them.
    s_dir = hutest::BinaryDir() + "/tests/encoded-media-" + std::to_string(std::hash<std::string>{}(script) % 1000000007);
    hutest::RunCommand("mkdir -p '" + s_dir + "'");
    const std::string list = s_dir + "/make." + std::to_string(getpid()) + ".sh";
    std::FILE* f = std::fopen(list.c_str(), "w");
    if (!f) {
      s_failure = "cannot write " + list;
      return;
    }
    std::fputs(script.c_str(), f);
    std::fclose(f);
    // Under a lock, so a second test process waits for the first one's files.
    std::string out;
    if (hutest::RunCommand("cd '" + s_dir + "' && flock .lock xargs -P 4 -d '\\n' -n 1 sh -c < '" + list + "' 2>&1",
                           &out) != 0)
      s_failure = "an encoder failed:\n" + out;
    std::remove(list.c_str());
  }
  void SetUp() override {
    hutest::DeviceTest::SetUp();
    ASSERT_TRUE(s_failure.empty()) << s_failure;
  }
  static std::string Path(const char* name) { return s_dir + "/" + name; }

  static std::string s_dir, s_failure;
};

std::string EncodedFilesTest::s_dir, EncodedFilesTest::s_failure;

TEST_F(EncodedFilesTest, ChannelsRateAndLengthAsFfprobe) {
  std::printf("%-22s %-25s %-25s %8s\n", "file", "probe: ch  Hz  s", "ffprobe: ch  Hz  s", "read");
  for (const Made& m : kMade) {
    SCOPED_TRACE(m.name);
    const std::string path = Path(m.name);
    const Bytes bytes = probetest::ReadFileBytes(path);
    ASSERT_FALSE(bytes.empty());
    CMemorySource source(bytes.data(), bytes.size());
    CMediaProbe probe;
    probe.Probe(source);
    const MEDIA_INFO& info = probe.m_info;
    const Oracle ff = Ffprobe(path, IsMp3(m.name));
    std::printf("%-22s %4u %6u %6u         %4u %6u %9.3f    %8llu\n", m.name, info.channels, info.sampleRate,
                info.durationSec, ff.channels, ff.sampleRate, ff.seconds, (unsigned long long)source.BytesRead());
    EXPECT_EQ(info.status, 0);
    EXPECT_EQ(info.channels, ff.channels);
    EXPECT_EQ(info.sampleRate, ff.sampleRate);
    // Whole seconds: within 1% of ffprobe's, or one unit of the record.
    const double whole = std::floor(ff.seconds);
    EXPECT_LE(std::fabs(double(info.durationSec) - whole), std::max(1.0, 0.01 * ff.seconds)) << ff.seconds << " s";
  }
}

// Every probe together reads each byte of a file at most once, and no more
// than 256 KiB of these files, which hold no large table.
TEST_F(EncodedFilesTest, EachByteIsReadOnce) {
  for (const Made& m : kMade) {
    SCOPED_TRACE(m.name);
    const Bytes bytes = probetest::ReadFileBytes(Path(m.name));
    RecordingSource source(bytes);
    CMediaProbe probe;
    probe.Probe(source);
    EXPECT_EQ(source.Reread(), 0u);
    EXPECT_LE(source.BytesRead(), 256u * 1024);
  }
}

}  // namespace
