// The MPEG program stream probe: clock references, sequence header and the
// audio kinds, on small fixtures and on streams made by ffmpeg, mplex and vcdimager.
#include <gtest/gtest.h>

#include "probe_fixture.h"

namespace {

using namespace probetest;

// Builds small program streams byte by byte, probes them and compares the result with values
// worked out by hand, then probes the output of real encoders, mostly with ffprobe as the
// reference. A Stream describes one file; Ps turns it into bytes through Pack, Pes and
// SequenceHeader, while Lpcm, Ac3 and Mp2 make the payload for its audio field. The first pack's
// clock is 0, so lastClock alone sets the expected duration.
void Pack(Bytes& b, ULONGLONG base) {
  Str(b, "");
  b.insert(b.end(), {0, 0, 1, 0xBA});
  // The clock's 33 bits are spread over five bytes with marker bits between them: 32..30 and
  // 29..28 go here around the marker 4. The leading bits 01 of 0x44 mark an MPEG-2 pack. A base of
  // 900000 gives 44 00 DD DD 04.
  b.push_back(BYTE(0x44 | ((base >> 27) & 0x38) | ((base >> 28) & 3)));
  b.push_back(BYTE(base >> 20));
  b.push_back(BYTE(((base >> 12) & 0xF8) | 4 | ((base >> 13) & 3)));
  b.push_back(BYTE(base >> 5));
  b.push_back(BYTE(((base << 3) & 0xF8) | 4));
  b.push_back(1);
  b.insert(b.end(), {0x01, 0x89, 0xC3, 0xF8});
}

void Pes(Bytes& b, BYTE id, const Bytes& payload) {
  b.insert(b.end(), {0, 0, 1, id});
  // The length counts the three header bytes that follow as well as the payload. The field has 16
  // bits, so a payload may hold at most 65532 bytes.
  Be16(b, DWORD(payload.size() + 3));
  b.insert(b.end(), {0x81, 0x00, 0x00});
  Append(b, payload);
}

Bytes SequenceHeader(DWORD w, DWORD h, BYTE aspect, BYTE rate) {
  // Width and height take 12 bits each and share the middle byte: 720 × 576 is 2D 02 40. Values of
  // 4096 and more do not fit. Aspect 2 with rate 3 packs into 0x23, which means 4:3 at 25 frames
  // per second.
  Bytes s = {0, 0, 1, 0xB3, BYTE(w >> 4), BYTE(((w & 15) << 4) | (h >> 8)), BYTE(h), BYTE((aspect << 4) | rate),
             0x00, 0x61, 0xA0 | 0x20, 0, 0, 0, 0, 0};  // bit rate 0x185 × 400
  return s;
}

struct Stream {
  DWORD width = 720, height = 576;
  BYTE aspect = 2, rate = 3;
  Bytes audio;  // private stream 1 payload, or an MPEG audio PES payload
  BYTE audioId = 0xBD;
  ULONGLONG lastClock = 90000 * 10;  // in 90 kHz ticks
  // Must stay above 256 KB (262144 bytes), below which the probe does not claim a file.
  size_t size = 300000;
  size_t leading = 0;  // bytes before the first pack
};

Bytes Ps(const Stream& s) {
  Bytes b(s.leading, 0xFF);
  Pack(b, 0);
  Pes(b, 0xE0, SequenceHeader(s.width, s.height, s.aspect, s.rate));
  if (!s.audio.empty()) Pes(b, s.audioId, s.audio);
  // Each round adds 2023 bytes, so the loop ends at least 26 bytes short of the full size. The
  // last pack and end code take 18, so the resize below only pads and never cuts them off. A size
  // under 2048 would wrap the unsigned subtraction.
  while (b.size() < s.size - 2048) {
    // The filler clock is 10 ms; a duration taken from one of these packs would come out as 0
    // instead of the expected seconds.
    Pack(b, 900);
    Pes(b, 0xBE, Bytes(2000, 0xFF));
  }
  Pack(b, s.lastClock);
  b.insert(b.end(), {0, 0, 1, 0xB9});
  b.resize(s.size, 0);
  return b;
}

Bytes Lpcm(BYTE channelCode, BYTE rateCode) {
  // The channel code is the channel count less one, and the top two bits left at 0 mean 16-bit
  // samples. Lpcm(1, 0) is therefore 2 × 16 × 48000 = 1536000 bit/s.
  Bytes p = {0xA0, 1, 0, 4, 0, BYTE((rateCode << 4) | channelCode), 0x80};
  p.resize(200, 0);
  return p;
}

Bytes Ac3(BYTE mode, bool lfe) {
  // acmod, then cmixlev / surmixlev / dsurmod where the mode has them, then lfeon.
  int at = 12;
  // Bit 0 of the mode means a centre channel, whose mix level is written unless the mode is plain
  // mono (1).
  if ((mode & 1) && mode != 1) at -= 2;
  if (mode & 4) at -= 2;
  if (mode == 2) at -= 2;
  // The mode fills bits 15..13, and lfeon would be bit 12 if no optional field came between. Mode
  // 7 has centre and surround levels, so it moves to bit 8 and the word is 0xE100.
  DWORD bits = (DWORD(mode) << 13) | (lfe ? 1u << at : 0);
  Bytes p = {0x80, 1, 0, 1, 0x0B, 0x77, 0, 0, BYTE(0x00 | 20), 0x40, BYTE(bits >> 8), BYTE(bits)};  // 48 kHz, 192 kbit/s
  p.resize(200, 0);
  return p;
}

Bytes Mp2() {
  // In 0x84 the high four bits are bit rate index 8, and the next two are sampling index 1.
  Bytes p = {0xFF, 0xFD, 0x84, 0x04};  // MPEG-1 layer II, 128 kbit/s, 48 kHz, stereo
  p.resize(200, 0);
  return p;
}

TEST(MpegPsProbeTest, VideoAndAudioCases) {
  struct Case {
    const char* name;
    Stream stream;
    DWORD tag, channels, rate, bitRate;
  };
  Stream lpcm;
  lpcm.audio = Lpcm(1, 0);
  Stream ac3;
  ac3.audio = Ac3(7, true);
  Stream ac3Stereo;
  ac3Stereo.audio = Ac3(2, false);
  Stream mp2;
  mp2.audio = Mp2();
  mp2.audioId = 0xC0;
  // The channel counts include the LFE: 3/2 with LFE is 3 + 2 + 1 = 6.
  const Case cases[] = {{"LPCM", lpcm, 1, 2, 48000, 1536000},
                        {"AC-3 3/2 with LFE", ac3, 0x2000, 6, 48000, 192000},
                        {"AC-3 2/0", ac3Stereo, 0x2000, 2, 48000, 192000},
                        {"MPEG audio", mp2, 0x50, 2, 48000, 128000}};
  for (const Case& c : cases) {
    MEDIA_INFO info = ProbeBytes(Ps(c.stream));
    SCOPED_TRACE(c.name);
    EXPECT_EQ(info.status, 0);
    EXPECT_EQ(info.format, DWORD(MEDIA_FORMAT_MPEG2_PS));
    EXPECT_EQ(info.videoFourCC, MediaFourCC('M', 'P', 'G', '2'));
    EXPECT_EQ(info.videoWidth, 720u);
    EXPECT_EQ(info.videoHeight, 576u);
    EXPECT_EQ(info.frameDurationUs, 40000u);
    // The pixel aspect, unreduced: 576 × 4 over 720 × 3, which is 16:15 for a 4:3 picture.
    EXPECT_EQ(info.aspectX, 2304u);
    EXPECT_EQ(info.aspectY, 2160u);
    EXPECT_EQ(info.durationSec, 10u);
    EXPECT_EQ(info.audioFormatTag, c.tag);
    EXPECT_EQ(info.channels, c.channels);
    EXPECT_EQ(info.sampleRate, c.rate);
    EXPECT_EQ(info.audioBitRate, c.bitRate);
  }
}

TEST(MpegPsProbeTest, ClaimAndFailureCases) {
  Stream hour;
  hour.audio = Lpcm(0, 0);
  // 324000000 ticks reach bit 28 of the clock, so the first two bytes that Pack writes carry clock
  // bits here; the ten-second streams stay below bit 20.
  hour.lastClock = 3600ull * 90000;
  EXPECT_EQ(ProbeBytes(Ps(hour)).durationSec, 3600u);

  struct Case {
    const char* name;
    Stream stream;
    // 1 when the probe claims the file as its own, which is separate from parsing it fully: the
    // silent stream is claimed, yet its status stays 1.
    int result;
    bool parsed;
  };
  Stream small;
  small.audio = Lpcm(0, 0);
  small.size = 200 * 1024;
  Stream late;
  late.audio = Lpcm(0, 0);
  late.leading = 300;
  Stream silent;  // video only
  const Case cases[] = {{"below 256 KB", small, 0, false},
                        {"first pack past byte 256", late, 0, false},
                        {"no audio stream", silent, 1, false}};
  for (const Case& c : cases) {
    Bytes file = Ps(c.stream);
    CMemorySource source(file.data(), file.size());
    CMediaProbe probe;
    EXPECT_EQ(ProbeMpegPsFile(&probe, source), c.result) << c.name;
    EXPECT_EQ(probe.m_info.status, c.parsed ? 0 : 1) << c.name;
    // An unclaimed file must leave fileSize at 0.
    EXPECT_EQ(probe.m_info.fileSize, c.result ? file.size() : 0) << c.name;
  }
}

class MpegPsRealFileTest : public RealFileTest {};

TEST_F(MpegPsRealFileTest, StreamsMatchFfprobe) {
  // The noise keeps the encoder from shrinking the picture: two seconds at 1500 kbit/s make about
  // 375000 bytes, enough to pass the 256 KB limit.
  struct Case {
    const char* name;
    std::string args;
    DWORD format, tag;
  } const cases[] = {
      {"a.mpg", VideoIn("352x288", 25, 2) + AudioIn(44100, 2, 2) + "-vf noise=alls=30:allf=t -c:v mpeg1video -b:v 1500k -c:a mp2 -f mpeg",
       MEDIA_FORMAT_MPEG1_PS, 0x50},
      {"ac3.mpg", VideoIn("352x288", 25, 2) + AudioIn(48000, 2, 2) + "-vf noise=alls=30:allf=t -c:v mpeg2video -b:v 1500k -aspect 4:3 -c:a ac3 -f vob",
       MEDIA_FORMAT_MPEG2_PS, 0x2000},
      {"lpcm.mpg", VideoIn("352x288", 25, 2) + AudioIn(48000, 2, 2) + "-vf noise=alls=30:allf=t -c:v mpeg2video -b:v 1500k -c:a pcm_dvd -f vob",
       MEDIA_FORMAT_MPEG2_PS, 1},
  };
  for (const Case& c : cases) {
    std::string path = Make(c.name, c.args);
    MEDIA_INFO info = ProbeFile(path);
    SCOPED_TRACE(c.name);
    EXPECT_EQ(info.status, 0);
    EXPECT_EQ(info.format, c.format);
    EXPECT_EQ(info.audioFormatTag, c.tag);
    EXPECT_EQ(info.videoWidth, 352u);
    EXPECT_EQ(info.videoHeight, 288u);
    EXPECT_EQ(info.frameDurationUs, 40000u);
    EXPECT_EQ(info.sampleRate, DWORD(FfprobeNumber(path, "stream=sample_rate", "a:0")));
    EXPECT_EQ(info.channels, DWORD(FfprobeNumber(path, "stream=channels", "a:0")));
    // LPCM is left out here; its bit rate is checked by hand in VideoAndAudioCases.
    if (c.tag != 1) EXPECT_EQ(info.audioBitRate, DWORD(FfprobeNumber(path, "stream=bit_rate", "a:0")));
    // Last clock reference minus the first: the tools add the last frame's length.
    EXPECT_NEAR(double(info.durationSec), FfprobeNumber(path, "format=duration"), 1.0);
  }
}

TEST_F(MpegPsRealFileTest, MplexAndVideoCd) {
  if (!hutest::HaveTool("mplex") || !hutest::HaveTool("vcdimager")) GTEST_SKIP() << "mjpegtools or vcdimager missing";
  // Equal minimum, maximum and target rates make the video constant in rate, as a Video CD needs.
  std::string m1v = Make("v.m1v", VideoIn("352x288", 25, 4) + "-c:v mpeg1video -b:v 1150k -minrate 1150k -maxrate 1150k -bufsize 327680 -g 15 -f mpeg1video");
  std::string mp2 = Make("a.mp2", AudioIn(44100, 4, 2) + "-c:a mp2 -b:a 224k");
  std::string mpg = Root() + "/vcd.mpg";
  std::string out;
  ASSERT_EQ(hutest::RunCommand("mplex -v 0 -f 1 -o '" + mpg + "' '" + m1v + "' '" + mp2 + "' 2>&1", &out), 0) << out;
  MEDIA_INFO info = ProbeFile(mpg);
  EXPECT_EQ(info.format, DWORD(MEDIA_FORMAT_MPEG1_PS));
  EXPECT_EQ(info.audioBitRate, 224000u);
  EXPECT_EQ(info.sampleRate, 44100u);
  EXPECT_EQ(info.videoBitRate, DWORD(FfprobeNumber(mpg, "stream=bit_rate", "v:0")));
  int rc = hutest::RunCommand("cd '" + Root() + "' && vcdimager -t vcd2 -c vcd.cue -b vcd.bin '" + mpg + "' 2>&1", &out);
  // Skips only the image part; failures of the checks above still count.
  if (rc != 0) GTEST_SKIP() << "vcdimager could not build the image: " << out;
  // Track 2 of the image, cut out as the CDXA file a player's file system shows:
  // RIFF header then raw 2352-byte sectors.
  Bytes bin = ReadFileBytes(Root() + "/vcd.bin");
  // Also keeps the subtraction of the 225 skipped sectors below from wrapping.
  ASSERT_GT(bin.size(), 600u * 2352);
  Bytes dat;
  Str(dat, "RIFF");
  size_t from = 225 * 2352;  // track 2 starts after the 225 sectors of track 1 (vcd2)
  // A RIFF size leaves out its own first 8 bytes: 4 for CDXA, 24 for the fmt chunk and 8 for the
  // data chunk's header make 36.
  Le32(dat, DWORD(bin.size() - from + 36));
  Str(dat, "CDXA");
  Str(dat, "fmt ");
  Le32(dat, 16);
  dat.resize(dat.size() + 16, 0);
  Str(dat, "data");
  Le32(dat, DWORD(bin.size() - from));
  dat.insert(dat.end(), bin.begin() + from, bin.end());
  // The same stream as before, now cut up by sector headers, must give the same format and audio
  // rate.
  info = ProbeBytes(dat);
  EXPECT_EQ(info.status, 0);
  EXPECT_EQ(info.format, DWORD(MEDIA_FORMAT_MPEG1_PS));
  EXPECT_EQ(info.videoWidth, 352u);
  EXPECT_EQ(info.audioBitRate, 224000u);
  EXPECT_NEAR(double(info.durationSec), 4.0, 1.0);
}

}  // namespace
