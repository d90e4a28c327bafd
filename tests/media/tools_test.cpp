// Real files made by the encoders at test time, probed by mediaprobe and
// compared with ffprobe, mediainfo and ImageMagick. Where the probe's own
// rule gives another answer than the tools, the case says so.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "device_test.h"
#include "fixtures.h"
#include "flat_json.h"

namespace {

using Fields = std::map<std::string, std::string>;

// Every value stays text, numbers included, so a test compares format with "5" as printed and
// converts through Num or Seconds where it needs arithmetic.
Fields ParseRecord(const std::string& line) { return hutest::ParseFlatJson(line, false); }

// key=value lines of ffprobe's default writer; tags come as TAG:name.
Fields ParseLines(const std::string& out) {
  Fields f;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    // Only the first '=' splits the line, so a value may hold more of them: "TAG:title=a=b"
    // becomes key "tag:title" with value "a=b". Lines without one are passed over.
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string k = line.substr(0, eq);
    // Containers differ in the case of tag names (FLAC and Ogg files often carry TITLE), so keys
    // are lowered and "tag:title" finds either form. The cast matters because tolower is undefined
    // for negative char values. The value keeps its case.
    for (char& c : k) c = char(std::tolower(static_cast<unsigned char>(c)));
    // The first value of a key wins. ffprobe prints streams before the format, so bit_rate is the
    // first stream's and the format's later one does not replace it.
    if (!f.count(k)) f[k] = line.substr(eq + 1);
  }
  return f;
}

// Gives each test a media folder under Root(). The helpers encode files into it by bare name, then
// ask mediaprobe and the reference tools about the same file, and the tests compare the two sets
// of fields.
class MediaToolsTest : public hutest::DeviceTest {
 protected:
  void SetUp() override {
    hutest::DeviceTest::SetUp();
    // One missing tool skips every test of the fixture, also those that do not use that tool. The
    // skip returns from SetUp before the folder is made, and gtest then leaves the test body out.
    for (const char* tool : {"ffmpeg", "ffprobe", "mediainfo", "lame", "flac", "oggenc", "sox", "convert"})
      if (!hutest::HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    m_dir = Root() + "/media";
    ASSERT_EQ(hutest::RunCommand("mkdir -p '" + m_dir + "'"), 0);
  }

  std::string Path(const std::string& name) const { return m_dir + "/" + name; }

  // Runs the command inside m_dir, so commands can use bare file names. Standard error is folded
  // into the output for the failure message. The ASSERT leaves only this helper: after a failed
  // command the calling test still goes on.
  void Make(const std::string& command) {
    std::string out;
    ASSERT_EQ(hutest::RunCommand("cd '" + m_dir + "' && " + command + " 2>&1", &out), 0) << command << "\n" << out;
  }

  // A second of tone (or `seconds`) as 16-bit WAVE.
  void Tone(const std::string& name, int rate, int channels, double seconds = 1.5) {
    // The options behind -n describe the file to be written, as there is no input. The length is
    // printed with six decimals, so 1.5 goes to sox as 1.500000.
    Make("sox -n -r " + std::to_string(rate) + " -b 16 -c " + std::to_string(channels) + " " + name + " synth " +
         std::to_string(seconds) + " sine 440");
  }

  // MEDIAPROBE_PATH has to be a string literal, because it is joined with the quotes around it at
  // compile time. A non-zero exit is recorded as a failure, but whatever was printed is still
  // parsed and returned.
  Fields Probe(const std::string& name) {
    std::string out;
    EXPECT_EQ(hutest::RunCommand("'" MEDIAPROBE_PATH "' '" + Path(name) + "'", &out), 0);
    return ParseRecord(out);
  }

  // MakeOnce writes this command into its script and FfProbe runs it directly, so a kept answer
  // and a fresh one parse alike. nw=1 drops the section headings. Tags are asked of both format
  // and streams, since MP3 tags sit on the format and Ogg comments on the stream.
  static std::string FfProbeCommand(const std::string& path) {
    return "ffprobe -v error -show_entries "
           "stream=codec_type,sample_rate,channels,width,height,bit_rate:format=duration,bit_rate:"
           "format_tags:stream_tags -of default=nw=1 '" + path + "'";
  }
  // ffprobe's answer, read from beside a file made once (MakeOnce) or asked now.
  Fields FfProbe(const std::string& name) {
    std::string out;
    // MakeOnce leaves the kept answer under the media file's name plus ".ffprobe"; files made by
    // Make have none, and ffprobe is run for them.
    std::ifstream kept(Path(name) + ".ffprobe", std::ios::binary);
    if (kept) out.assign(std::istreambuf_iterator<char>(kept), std::istreambuf_iterator<char>());
    else hutest::RunCommand(FfProbeCommand(Path(name)), &out);
    return ParseLines(out);
  }

  // Files made once per build by `commands` (in order, in one folder), with ffprobe's answer beside
  // each of `probed`; all linked into the test's folder.
  void MakeOnce(const std::string& name, const std::vector<std::string>& commands, const std::vector<std::string>& probed) {
    // The script runs the commands first and the ffprobe calls last, so a probed file may come
    // from any of the commands. Names in it are relative to the folder the script runs in.
    std::string script;
    for (const std::string& command : commands) script += command + "\n";
    for (const std::string& file : probed) script += FfProbeCommand(file) + " > '" + file + ".ffprobe'\n";
    std::string why;
    const std::string made = hutest::MadeOnce(name, script, &why);
    // An empty path means the files could not be made; `why` then holds the reason.
    ASSERT_NE(made, "") << why;
    // Hard links cost no copying but fail across file systems, and then a plain copy is made. A
    // linked file shares its data with the kept one, so tests must only read what MakeOnce gives
    // them.
    Make("cp -l '" + made + "'/* . 2>/dev/null || cp '" + made + "'/* .");
  }

  // The single quotes keep the shell from splitting the template at its ';'. Trailing line ends
  // are cut so the answer can be compared whole, as with "VBR". The exit status is not looked at;
  // a failed run shows up as a wrong answer.
  std::string MediaInfo(const std::string& name, const std::string& inform) {
    std::string out;
    hutest::RunCommand("mediainfo --Inform='" + inform + "' '" + Path(name) + "'", &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
  }

  // A missing key reads as 0 and is no error, and Seconds does the same. A key that is there must
  // begin with a number, since std::stoul throws on text such as N/A.
  static unsigned Num(const Fields& f, const std::string& k) {
    auto it = f.find(k);
    return it == f.end() ? 0 : unsigned(std::stoul(it->second));
  }
  static double Seconds(const Fields& f) {
    auto it = f.find("duration");
    return it == f.end() ? 0 : std::stod(it->second);
  }

  std::string m_dir;
};

// The sampling rate decides the MPEG version: 44100 and 48000 Hz give MPEG-1, 22050 and 24000 give
// MPEG-2, 11025 and 8000 give MPEG-2.5. The table covers constant and variable bit rate in each of
// them.
TEST_F(MediaToolsTest, Mp3AtEachVersionRateAndMode) {
  struct {
    const char* name;
    int rate, channels;
    const char* lame;
    bool vbr;
  } cases[] = {
      {"mpeg1 cbr stereo", 44100, 2, "-b 128", false},
      {"mpeg1 cbr mono", 48000, 1, "-b 64 -m m", false},
      {"mpeg2 cbr", 22050, 2, "-b 64", false},
      {"mpeg2.5 cbr mono", 11025, 1, "-b 24 -m m", false},
      {"mpeg1 vbr", 44100, 2, "-V 4", true},
      {"mpeg2 vbr mono", 24000, 1, "-V 6 -m m", true},
      {"mpeg2.5 vbr", 8000, 2, "-V 8", true},
  };
  int k = 0;
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The initialisers run from left to right and only the second raises k, so both names carry
    // the same number: t0.wav and t0.mp3, then t1.wav and t1.mp3.
    std::string wav = "t" + std::to_string(k) + ".wav", mp3 = "t" + std::to_string(k++) + ".mp3";
    Tone(wav, c.rate, c.channels);
    // An ID3v2 tag in front: the frame scan starts 10 bytes into the file, so
    // the first frame (with its Xing header) is found only behind a tag. The
    // scan covers the tag's data too, and a UTF-16 mark FF FE there can start
    // a false frame pair; Latin-1 text keeps these files clear of that.
    Make("lame --quiet " + std::string(c.lame) + " --add-id3v2 --id3v2-latin1 --tt Tone " + wav + " " + mp3);
    Fields ours = Probe(mp3), ff = FfProbe(mp3);
    EXPECT_EQ(ours["format"], "5");
    EXPECT_EQ(Num(ours, "sampleRate"), Num(ff, "sample_rate"));
    EXPECT_EQ(Num(ours, "channels"), Num(ff, "channels"));
    // mediaprobe reports whole seconds, so ffprobe's fraction is cut off first. The margin of one
    // second leaves room for the silence an MP3 encoder adds around the tone.
    EXPECT_NEAR(double(Num(ours, "durationSec")), std::floor(Seconds(ff)), 1.0);
    EXPECT_EQ(Num(ours, "isVbr"), c.vbr ? 1u : 0u);
    EXPECT_EQ(MediaInfo(mp3, "Audio;%BitRate_Mode%"), c.vbr ? "VBR" : "CBR");
    // A variable rate is an average that the two programs may work out differently, so 20 % is
    // allowed: for 100000 from ffprobe, 80000 to 120000 passes. A constant rate must match
    // exactly.
    if (c.vbr)
      EXPECT_NEAR(double(Num(ours, "audioBitRate")), double(Num(ff, "bit_rate")), 0.2 * Num(ff, "bit_rate"));
    else
      EXPECT_EQ(Num(ours, "audioBitRate"), Num(ff, "bit_rate"));
    EXPECT_EQ(ours["title"], "Tone");
  }
}

TEST_F(MediaToolsTest, Mp3LengthsWithAndWithoutTags) {
  // The blanks at both ends matter, as the string is pasted between an option and the input name.
  // UTF-16 text brings the FF FE marks into the tag that Mp3AtEachVersionRateAndMode keeps out by
  // using Latin-1.
  const std::string tags = " --add-id3v2 --id3v2-utf16 --tt Tone --ta Maker ";
  struct {
    const char* name;
    std::string make;
    bool vbr;
  } cases[] = {
      {"v0.mp3", "lame --quiet -V 0 st44.wav v0.mp3", true},
      {"v4.mp3", "lame --quiet -V 4 st44.wav v4.mp3", true},
      {"v9.mp3", "lame --quiet -V 9 st44.wav v9.mp3", true},
      {"mono48.mp3", "lame --quiet -V 4 -m m mo48.wav mono48.mp3", true},
      {"cbr48.mp3", "lame --quiet -b 160 mo48.wav cbr48.mp3", false},
      {"v0t.mp3", "lame --quiet -V 0" + tags + "st44.wav v0t.mp3", true},
      {"v4t.mp3", "lame --quiet -V 4" + tags + "st44.wav v4t.mp3", true},
      {"v9t.mp3", "lame --quiet -V 9" + tags + "st44.wav v9t.mp3", true},
      {"mono48t.mp3", "lame --quiet -V 4 -m m" + tags + "mo48.wav mono48t.mp3", true},
      {"cbr48t.mp3", "lame --quiet -b 160" + tags + "mo48.wav cbr48t.mp3", false},
      // A cover picture of some hundred kilobytes in the tag, in front of the audio.
      {"coverv.mp3", "ffmpeg -v error -i st44.wav -i cover.jpg -map 0 -map 1 -c:a libmp3lame -q:a 4 -c:v copy "
                     "-id3v2_version 3 -metadata title=Cover coverv.mp3", true},
      {"coverc.mp3", "ffmpeg -v error -i st44.wav -i cover.jpg -map 0 -map 1 -c:a libmp3lame -b:a 128k -c:v copy "
                     "-id3v2_version 3 coverc.mp3", false},
      {"ffv.mp3", "ffmpeg -v error -i mo48.wav -c:a libmp3lame -q:a 2 ffv.mp3", true},
      {"ffc.mp3", "ffmpeg -v error -i st44.wav -c:a libmp3lame -b:a 96k -write_xing 0 ffc.mp3", false},
  };
  // The two tones and the picture come first because the commands of the cases read them.
  std::vector<std::string> commands{"sox -n -r 44100 -b 16 -c 2 st44.wav synth 20 sine 440",
                                    "sox -n -r 48000 -b 16 -c 1 mo48.wav synth 13.6 sine 440",
                                    "convert -size 900x700 plasma: -quality 95 cover.jpg"},
      names;
  // Only the MP3 names are listed for probing; the WAVE and JPEG inputs need no kept answer.
  for (auto& c : cases) commands.push_back(c.make), names.push_back(c.name);
  MakeOnce("mp3-lengths", commands, names);
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fields ours = Probe(c.name), ff = FfProbe(c.name);
    EXPECT_EQ(ours["format"], "5");
    // Here ffprobe's seconds keep their fraction. For the 13.6 s tone a reported 13 is about 0.6
    // off and passes, while an answer off by a few seconds fails.
    EXPECT_NEAR(double(Num(ours, "durationSec")), Seconds(ff), 1.0);
    EXPECT_EQ(Num(ours, "isVbr"), c.vbr ? 1u : 0u);
    EXPECT_EQ(Num(ours, "sampleRate"), Num(ff, "sample_rate"));
    EXPECT_EQ(Num(ours, "channels"), Num(ff, "channels"));
  }
  // The first title comes from lame's UTF-16 tag, the second from an ID3v2.3 tag that ffmpeg wrote
  // together with the cover picture.
  EXPECT_EQ(Probe("v4t.mp3")["title"], "Tone");
  EXPECT_EQ(Probe("coverv.mp3")["title"], "Cover");
}

TEST_F(MediaToolsTest, Mp3TagsInEachEncoding) {
  Tone("s.wav", 44100, 2, 1.0);
  // Encoded without tag options, so the two copies below carry just the tags ffmpeg gives them; -c
  // copy leaves the audio frames as they are.
  Make("lame --quiet -b 96 s.wav plain.mp3");
  // ID3v2.3 with UTF-16 text, ID3v2.4 with UTF-8 text, ID3v1 only.
  Make("ffmpeg -v error -i plain.mp3 -c copy -id3v2_version 3 -metadata title='한국어 제목' -metadata artist='가수' "
       "-metadata album=Album -metadata track=5 -metadata genre=Rock -metadata composer=Writer -metadata date=2020 v23.mp3");
  Make("ffmpeg -v error -i plain.mp3 -c copy -id3v2_version 4 -metadata title='노래' -metadata artist=Band v24.mp3");
  Make("lame --quiet -b 96 --id3v1-only --tt V1Title --ta V1Artist --tl V1Album --ty 1999 --tg Jazz s.wav v1.mp3");
  struct {
    const char* file;
    const char* title;
    const char* artist;
  } cases[] = {{"v23.mp3", "한국어 제목", "가수"}, {"v24.mp3", "노래", "Band"}, {"v1.mp3", "V1Title", "V1Artist"}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.file);
    Fields ours = Probe(c.file), ff = FfProbe(c.file);
    // The text must equal both the literal and ffprobe's reading. The comparison is byte for byte,
    // so mediaprobe has to print UTF-8 whatever encoding the tag used.
    EXPECT_EQ(ours["title"], c.title);
    EXPECT_EQ(ours["artist"], c.artist);
    EXPECT_EQ(ours["title"], ff["tag:title"]);
    EXPECT_EQ(ours["artist"], ff["tag:artist"]);
  }
  Fields v23 = Probe("v23.mp3");
  EXPECT_EQ(v23["album"], "Album");
  EXPECT_EQ(v23["track"], "5");
  EXPECT_EQ(v23["genre"], "Rock");
  EXPECT_EQ(v23["composer"], "Writer");
  EXPECT_EQ(v23["year"], "2020");
  // ID3v1 gives the genre as its index only (Jazz is 8).
  Fields v1 = Probe("v1.mp3");
  // hasGenre is 1 although the genre text is empty: the index alone counts as having a genre.
  // Looking up a key that is absent also gives an empty string, so the check on the text accepts
  // either.
  EXPECT_EQ(v1["genreIndex"], "8");
  EXPECT_EQ(v1["hasGenre"], "1");
  EXPECT_EQ(v1["genre"], "");
  EXPECT_EQ(v1["album"], "V1Album");
  EXPECT_EQ(v1["year"], "1999");
}

TEST_F(MediaToolsTest, Mp3Id3v1InTheKoreanCodePage) {
  Tone("k.wav", 44100, 1, 1.0);
  Make("lame --quiet -b 64 k.wav k.mp3");
  // "한글" in code page 949.
  std::string tag = mediatest::Id3v1("\xC7\xD1\xB1\xDB", "", "", "", 0xFF);
  // An ID3v1 tag is the last 128 bytes of a file, hence the append. The temporary stream is
  // destroyed at the end of the statement, which flushes the tag to disk before Probe reads the
  // file.
  std::ofstream(Path("k.mp3"), std::ios::app | std::ios::binary) << tag;
  EXPECT_EQ(Probe("k.mp3")["title"], "한글");
}

TEST_F(MediaToolsTest, FlacAtEachRate) {
  // FLAC keeps the exact number of samples, so the 2.2 s tone must give exactly 2 whole seconds,
  // with no margin as for MP3.
  for (int rate : {44100, 48000, 88200, 192000, 37800}) {
    SCOPED_TRACE(rate);
    std::string wav = "f" + std::to_string(rate) + ".wav", fl = "f" + std::to_string(rate) + ".flac";
    Tone(wav, rate, 2, 2.2);
    Make("flac -s -f -T TITLE=Lossless -T ARTIST=Player -T TRACKNUMBER=2 -o " + fl + " " + wav);
    Fields ours = Probe(fl), ff = FfProbe(fl);
    EXPECT_EQ(ours["format"], "9");
    // 37,800 Hz has no frame-header code: STREAMINFO's rate is kept.
    EXPECT_EQ(Num(ours, "sampleRate"), Num(ff, "sample_rate"));
    EXPECT_EQ(Num(ours, "channels"), Num(ff, "channels"));
    EXPECT_EQ(double(Num(ours, "durationSec")), std::floor(Seconds(ff)));
    // The expected rate is the whole file's size spread over the whole seconds: 300000 bytes and 2
    // s would give 1200000 bits per second. 8ull makes the product 64 bits wide. The length must
    // not be 0, as it is the divisor.
    EXPECT_EQ(Num(ours, "audioBitRate"), unsigned(Num(ours, "fileSize") * 8ull / Num(ours, "durationSec")));
    EXPECT_EQ(ours["title"], ff["tag:title"]);
    EXPECT_EQ(ours["artist"], "Player");
    EXPECT_EQ(ours["track"], "2");
  }
}

TEST_F(MediaToolsTest, OggVorbisWithComments) {
  Tone("o.wav", 44100, 2, 2.5);
  Make("oggenc -Q -q 3 -t 'Ogg 제목' -a Singer -l Record -N 7 -G Folk -o o.ogg o.wav");
  // The comments belong to the stream here, so it is the stream_tags part of the ffprobe command
  // that supplies tag:title.
  Fields ours = Probe("o.ogg"), ff = FfProbe("o.ogg");
  EXPECT_EQ(ours["format"], "4");
  EXPECT_EQ(Num(ours, "sampleRate"), Num(ff, "sample_rate"));
  EXPECT_EQ(Num(ours, "channels"), Num(ff, "channels"));
  EXPECT_EQ(Num(ours, "audioBitRate"), Num(ff, "bit_rate"));  // the nominal rate
  EXPECT_EQ(double(Num(ours, "durationSec")), std::floor(Seconds(ff)));
  EXPECT_EQ(ours["title"], ff["tag:title"]);
  EXPECT_EQ(ours["artist"], "Singer");
  EXPECT_EQ(ours["album"], "Record");
  EXPECT_EQ(ours["track"], "7");
  EXPECT_EQ(ours["genre"], "Folk");
}

TEST_F(MediaToolsTest, FlvSorensonSizesAndH264Aac) {
  // The first five sizes have their own codes in the Sorenson picture header; 200x120 is written
  // out with one byte per side and 400x304 with two. Files are named by width alone, so no two
  // sizes may share a width.
  struct {
    int w, h;
  } sizes[] = {{352, 288}, {176, 144}, {128, 96}, {320, 240}, {160, 120}, {200, 120}, {400, 304}};
  std::vector<std::string> commands, names;
  for (auto& s : sizes) {
    names.push_back("s" + std::to_string(s.w) + ".flv");
    commands.push_back("ffmpeg -v error -f lavfi -i testsrc=size=" + std::to_string(s.w) + "x" + std::to_string(s.h) +
                       ":rate=10 -f lavfi -i sine=sample_rate=22050 -t 1.5 -c:v flv1 -c:a libmp3lame -ar 22050 " + names.back());
  }
  commands.push_back("ffmpeg -v error -f lavfi -i testsrc=size=320x180:rate=25 -f lavfi -i sine -t 2.5 -c:v libx264 -b:v 300k "
                     "-c:a aac -ac 2 -b:a 96k h.flv");
  names.push_back("h.flv");
  MakeOnce("flv-sizes", commands, names);
  for (auto& s : sizes) {
    std::string name = "s" + std::to_string(s.w) + ".flv";
    SCOPED_TRACE(name);
    Fields ours = Probe(name), ff = FfProbe(name);
    EXPECT_EQ(ours["format"], "11");
    // The codec's four letters are packed with the first in the highest byte: 53 32 36 33 reads
    // "S263", and the value for h.flv below reads "H264".
    EXPECT_EQ(Num(ours, "videoFourCC"), 0x53323633u);
    EXPECT_EQ(Num(ours, "videoWidth"), Num(ff, "width"));
    EXPECT_EQ(Num(ours, "videoHeight"), Num(ff, "height"));
    // One frame at 10 per second lasts 1000000 / 10 = 100000 microseconds; h.flv runs at 25 per
    // second and gives 40000.
    EXPECT_EQ(Num(ours, "frameDurationUs"), 100000u);
    EXPECT_EQ(Num(ours, "audioFormatTag"), 0x55u);
    EXPECT_EQ(Num(ours, "sampleRate"), 22050u);
  }
  Fields ours = Probe("h.flv"), ff = FfProbe("h.flv");
  EXPECT_EQ(Num(ours, "videoFourCC"), 0x48323634u);
  EXPECT_EQ(Num(ours, "videoWidth"), 320u);
  EXPECT_EQ(Num(ours, "videoHeight"), 180u);
  EXPECT_EQ(Num(ours, "frameDurationUs"), 40000u);
  EXPECT_EQ(Num(ours, "audioFormatTag"), 0xFFu);
  // The sine source runs at 44100 Hz unless told otherwise, and -ac 2 turns its single channel
  // into two.
  EXPECT_EQ(Num(ours, "sampleRate"), 44100u);
  EXPECT_EQ(Num(ours, "channels"), 2u);
  // Where the last tags end, in whole seconds.
  EXPECT_EQ(double(Num(ours, "durationSec")), std::floor(Seconds(ff)));
}

// FLV data (MP3 or AAC audio tags behind a video tag) can hold MPEG frame
// pairs; the MP3 probe, which runs first, must leave these files alone.
TEST_F(MediaToolsTest, FlvFilesAreNeverTakenForMp3) {
  // Counts files over both loops: four sizes, two frame rates and two codec pairs make n0.flv to
  // n15.flv, the even ones with MP3 sound and the odd ones with AAC.
  int k = 0;
  std::vector<std::string> commands;
  for (const char* size : {"176x144", "320x240", "352x288", "640x360"})
    for (const char* rate : {"10", "25"}) {
      std::string name = "n" + std::to_string(k++) + ".flv";
      commands.push_back("ffmpeg -v error -f lavfi -i testsrc=size=" + std::string(size) + ":rate=" + rate +
                         " -f lavfi -i sine=sample_rate=44100 -t 3 -c:v flv1 -c:a libmp3lame " + name);
      name = "n" + std::to_string(k++) + ".flv";
      commands.push_back("ffmpeg -v error -f lavfi -i testsrc=size=" + std::string(size) + ":rate=" + rate +
                         " -f lavfi -i sine -t 3 -c:v libx264 -c:a aac " + name);
    }
  MakeOnce("flv-pairs", commands, {});
  for (int i = 0; i < k; ++i) {
    std::string name = "n" + std::to_string(i) + ".flv";
    SCOPED_TRACE(name);
    std::ifstream in(Path(name), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CMemorySource file(bytes.data(), bytes.size());
    CMediaProbe probe;
    // The direct call shows that the MP3 probe itself turns the file down; the run of the whole
    // program then shows that it is recognised as FLV.
    EXPECT_EQ(ProbeMp3File(&probe, file), 0);
    EXPECT_EQ(Probe(name)["format"], "11");
  }
}

TEST_F(MediaToolsTest, StillPicturesAgainstImageMagick) {
  // Expected bits per pixel follow the probe's rule. JPEG counts all channels, 3 x 8 = 24 or 4 x 8
  // = 32 for CMYK, while PNG gives the depth of one sample, so the truecolour p8.png is 8 and not
  // 24.
  struct {
    const char* name;
    const char* convert;
    unsigned format, bpp;
  } cases[] = {
      {"base.jpg", "-size 96x64 plasma: -quality 80", 0x1001, 24},
      {"prog.jpg", "-size 96x64 plasma: -interlace Plane", 0x1001, 24},
      {"cmyk.jpg", "-size 96x64 plasma: -colorspace CMYK", 0x1001, 32},
      {"p8.png", "-size 96x64 plasma: -depth 8 -define png:color-type=2", 0x1004, 8},
      {"p16.png", "-size 96x64 plasma: -depth 16", 0x1004, 16},
      {"a.gif", "-size 96x64 plasma:", 0x1002, 8},
      {"b8.bmp", "-size 96x64 plasma: -colors 200 -type Palette BMP3:", 0x1003, 8},
      {"b24.bmp", "-size 96x64 plasma: -type TrueColor BMP3:", 0x1003, 24},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string target = c.name;
    std::string conv = c.convert;
    std::string prefix;
    // ImageMagick takes a format prefix on the output name, so "BMP3:" moves from the end of the
    // options to the target: "BMP3:b24.bmp". Everything from the prefix on is erased, so it must
    // stand last in the table. Without it the file extension picks the format.
    if (size_t at = conv.find("BMP3:"); at != std::string::npos) {
      conv.erase(at);
      prefix = "BMP3:";
    }
    Make("convert " + conv + " " + prefix + target);
    Fields ours = Probe(target), ff = FfProbe(target);
    EXPECT_EQ(Num(ours, "format"), c.format);
    EXPECT_EQ(Num(ours, "pictureWidth"), 96u);
    EXPECT_EQ(Num(ours, "pictureHeight"), 64u);
    EXPECT_EQ(Num(ours, "pictureWidth"), Num(ff, "width"));
    EXPECT_EQ(Num(ours, "pictureBitsPerPixel"), c.bpp);
  }
}

TEST_F(MediaToolsTest, HandMadeApeHeadersAgainstFfprobe) {
  struct {
    const char* name;
    unsigned version, frames, blocksPerFrame, finalBlocks, rate;
  } cases[] = {{"new.ape", 3990, 10, 73728, 1000, 44100}, {"new48.ape", 3990, 4, 73728, 5000, 48000}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    using namespace mediatest;
    std::string seek;
    // The first frame follows the 52-byte descriptor, the 24-byte header and a seek table of 4
    // bytes per frame: 52 + 24 + 40 = 116 for new.ape. Frames are 200 bytes apart, so its table
    // reads 116, 316, 516 and so on.
    DWORD start = 52 + 24 + c.frames * 4;
    for (unsigned k = 0; k < c.frames; ++k) seek += Le32(start + k * 200);
    // The fields up to the 16 zero bytes make up the 52-byte descriptor and those from Le16(2000)
    // to the rate the 24-byte header. Adding or resizing a field means changing both length fields
    // and `start`.
    std::string file = "MAC " + Le16(c.version) + Le16(0) + Le32(52) + Le32(24) + Le32(c.frames * 4) + Le32(0) +
                       Le32(c.frames * 200) + Le32(0) + Le32(0) + std::string(16, '\0') + Le16(2000) + Le16(0) +
                       Le32(c.blocksPerFrame) + Le32(c.finalBlocks) + Le32(c.frames) + Le16(16) + Le16(2) +
                       Le32(c.rate) + seek + std::string(c.frames * 200, '\x01');
    std::ofstream(Path(c.name), std::ios::binary) << file;
    Fields ours = Probe(c.name), ff = FfProbe(c.name);
    // The last frame is shorter than the others. new.ape has 9 x 73728 + 1000 = 664552 blocks,
    // which at 44100 Hz is 15069 ms, or 15 whole seconds; new48.ape has 226184 blocks and gives 4.
    unsigned long long blocks = (c.frames - 1ull) * c.blocksPerFrame + c.finalBlocks;
    EXPECT_EQ(ours["format"], "10");
    EXPECT_EQ(Num(ours, "durationSec"), unsigned(blocks * 1000 / c.rate / 1000));
    EXPECT_EQ(double(Num(ours, "durationSec")), std::floor(Seconds(ff)));
    EXPECT_EQ(Num(ours, "sampleRate"), Num(ff, "sample_rate"));
    EXPECT_EQ(Num(ours, "channels"), Num(ff, "channels"));
  }
}

}  // namespace
