// The RIFF probe: WAVE format search and AVI headers, indexes and chunk walk,
// on small fixtures and on files made by ffmpeg.
#include <gtest/gtest.h>

#include <cstring>

#include "probe_fixture.h"

namespace {

using namespace probetest;

// Writes the id, the little-endian body size, then the body. The size field excludes the pad byte:
// a 3-byte body is stored as size 3 but takes 8 + 3 + 1 = 12 bytes. List and Riff go through here
// as well, so each nested chunk starts on an even offset.
Bytes Chunk(const char* id, const Bytes& body) {
  Bytes b;
  Str(b, id);
  Le32(b, body.size());
  Append(b, body);
  if (body.size() & 1) b.push_back(0);
  return b;
}

// The four-byte list type goes in front of the body before wrapping, so the LIST size counts it.
Bytes List(const char* type, const Bytes& body) {
  Bytes b;
  Str(b, type);
  Append(b, body);
  return Chunk("LIST", b);
}

Bytes Riff(const char* form, const Bytes& body) {
  Bytes b;
  Str(b, form);
  Append(b, body);
  return Chunk("RIFF", b);
}

// Builds a WAVE file of exactly total bytes with its "fmt " header at fmtAt. fmtAt must be 12, or
// at least 20 so that a JUNK header fits in the gap; a value between would underflow the JUNK
// length. An odd fmtAt lands one byte later because Chunk pads the JUNK body.
Bytes Wave(DWORD rate, WORD channels, WORD bits, size_t total, size_t fmtAt = 12) {
  Bytes b;
  Str(b, "RIFF");
  Le32(b, total - 8);
  Str(b, "WAVE");
  if (fmtAt > 12) Append(b, Chunk("JUNK", Bytes(fmtAt - 12 - 8, 0)));
  Bytes fmt;
  Le16(fmt, 1);
  Le16(fmt, channels);
  Le32(fmt, rate);
  Le32(fmt, rate * channels * bits / 8);
  Le16(fmt, channels * bits / 8);
  Le16(fmt, bits);
  Append(b, Chunk("fmt ", fmt));
  // Zero filler stands where the samples would be, without a "data" chunk header, and brings the
  // file to the length that the RIFF size already promised.
  b.resize(total, 0);
  return b;
}

TEST(RiffProbeTest, WaveCases) {
  // 44100 * 2 * 16 / 8 gives 176400 bytes per second, so 1764044 bytes last 10 whole seconds, and
  // 176400 * 8 is the bit rate of 1411200.
  MEDIA_INFO info = ProbeBytes(Wave(44100, 2, 16, 1764044));
  EXPECT_EQ(info.format, DWORD(MEDIA_FORMAT_WAVE));
  EXPECT_EQ(info.durationSec, 10u);
  EXPECT_EQ(info.audioBitRate, 1411200u);
  EXPECT_EQ(info.audioFormatTag, 1u);
  // Too short, or "fmt " beyond the first 2 KB: declined and left to later probes.
  struct Case {
    size_t total, fmtAt;
  } const declined[] = {{2047, 12}, {4096, 2024}};
  // ProbeRiffFile is called directly because the check is on its own return value, 0 for declined.
  // With fmtAt 2024 the 24-byte fmt chunk ends exactly at 2048 and is still declined.
  for (const Case& c : declined) {
    Bytes w = Wave(8000, 1, 8, c.total, c.fmtAt);
    CMemorySource source(w.data(), w.size());
    CMediaProbe probe;
    EXPECT_EQ(ProbeRiffFile(&probe, source), 0) << c.total << " " << c.fmtAt;
  }
  // The odd offset 1999 needs a 1979-byte JUNK body, whose pad byte moves "fmt " to 2000. The
  // chunk then ends at 2024, inside the searched range.
  Bytes last = Wave(8000, 1, 8, 4096, 2023 - 24);
  EXPECT_EQ(ProbeBytes(last).format, DWORD(MEDIA_FORMAT_WAVE));
}

// Describes one AVI fixture for Avi() and Strl(). The defaults give 250 frames of 40000 us, which
// is 10 seconds, and more audio chunks than frames, so the file ends in a run of audio only.
struct AviSpec {
  DWORD usPerFrame = 40000;
  DWORD frames = 250, audioChunks = 400;
  DWORD frameSize = 101;  // odd: each frame is followed by a pad byte
  Bytes firstFrame;
  const char* codec = "XVID";
  int strfSize = 40;
  bool oddStrn = false;
  bool second = false;  // a second vids stream list
  bool openDml = false;  // a super index in the vids list, ix00 in movi
};

// Builds one stream list. Apart from the stream type, strh is all zero, so it offers no rate or
// length: the probe has to get its timing elsewhere.
Bytes Strl(const AviSpec& s, bool video) {
  Bytes strh;
  Str(strh, video ? "vids" : "auds");
  strh.resize(56, 0);
  Bytes strf;
  if (video) {
    Le32(strf, 40);
    // The second video stream is 999 wide, so a probe that picked the wrong stream would show it
    // in videoWidth.
    Le32(strf, s.second ? 999 : 320);
    Le32(strf, 240);
    Le16(strf, 1);
    Le16(strf, 24);
    Str(strf, s.codec);
    // The fields written so far take 20 bytes. The resize pads them to the 40-byte header, or to
    // 39 for the case that must fail.
    strf.resize(s.strfSize, 0);
  } else {
    Le16(strf, 0x55);
    Le16(strf, 2);
    Le32(strf, 44100);
    Le32(strf, 16000);
    Le16(strf, 1);
    Le16(strf, 0);
    Le16(strf, 0);
  }
  Bytes body = Chunk("strh", strh);
  Append(body, Chunk("strf", strf));
  if (video && s.openDml) {
    Bytes indx;
    Le16(indx, 4);
    indx.push_back(0);
    indx.push_back(0);
    Le32(indx, 1);
    Str(indx, "00dc");
    // The fields so far take 12 bytes; zeros fill the rest of the 24-byte index header, so the
    // single entry starts at offset 24. Avi() relies on that when it patches the position.
    indx.resize(24, 0);
    Le64(indx, 0xABCDEF01);  // patched to the ix00 position
    // Size of the whole ix00 chunk: 8 bytes of chunk header, 24 of index header and 8 per frame,
    // so 432 for 50 frames.
    Le32(indx, 32 + 8 * s.frames);
    Le32(indx, s.frames);
    Append(body, Chunk("indx", indx));
  }
  if (s.oddStrn) Append(body, Chunk("abcd", Bytes(3, 1)));
  Append(body, Chunk("strn", Bytes(45, 'n')));
  return List("strl", body);
}

// Assembles the file in order: hdrl, JUNK, movi, idx1. Only the frame duration is set in avih; its
// frame count stays zero, so a duration has to come from counting frames. Index entries are
// gathered while movi grows, since each offset is the size of movi just before its chunk is added.
Bytes Avi(const AviSpec& s) {
  Bytes avih;
  Le32(avih, s.usPerFrame);
  avih.resize(56, 0);
  Bytes hdrl = Chunk("avih", avih);
  // The flag is cleared for the first stream so that it keeps width 320 even when a second one
  // follows.
  AviSpec first = s;
  first.second = false;
  Append(hdrl, Strl(first, true));
  if (s.second) {
    AviSpec other = s;
    other.second = true;
    Append(hdrl, Strl(other, true));
  }
  Append(hdrl, Strl(s, false));
  Bytes movi;
  Str(movi, "movi");
  std::vector<std::pair<std::string, DWORD>> entries;
  size_t moviStart = 0;  // offsets count from "movi"
  for (DWORD i = 0; i < s.frames; ++i) {
    Bytes data = i == 0 && !s.firstFrame.empty() ? s.firstFrame : Bytes(s.frameSize, BYTE(i));
    entries.push_back({"00dc", DWORD(movi.size() - moviStart)});
    Append(movi, Chunk("00dc", data));
    if (i < s.audioChunks) {
      entries.push_back({"01wb", DWORD(movi.size())});
      Append(movi, Chunk("01wb", Bytes(40, 0)));
    }
  }
  // Audio left over once the frames run out: with the defaults, 150 of the 400 chunks.
  for (DWORD i = s.frames; i < s.audioChunks; ++i) {
    entries.push_back({"01wb", DWORD(movi.size())});
    Append(movi, Chunk("01wb", Bytes(40, 0)));
  }
  Bytes idx1;
  for (auto& [id, offset] : entries) {
    Str(idx1, id.c_str());
    Le32(idx1, 0x10);
    Le32(idx1, offset);
    Le32(idx1, id == "00dc" ? s.frameSize : 40);
  }
  Bytes body = List("hdrl", hdrl);
  Append(body, Chunk("JUNK", Bytes(7, 0)));  // odd: the walk must skip its pad byte
  // Must be computed before movi is appended to body. The first 12 covers the RIFF header and form
  // type, the second the LIST header and "movi".
  size_t moviData = 12 + body.size() + 12;  // file position of the first movi chunk
  if (s.openDml) {
    Bytes ix;
    Le16(ix, 2);
    ix.push_back(0);
    ix.push_back(1);
    Le32(ix, s.frames);
    Str(ix, "00dc");
    Le64(ix, 0);
    Le32(ix, 0);
    for (auto& [id, offset] : entries)
      if (id == "00dc") {
        // Offsets start at 4, just after "movi", while moviData already points past it, hence the
        // - 4. The + 8 skips the chunk header.
        Le32(ix, DWORD(moviData + offset - 4 + 8));  // absolute, at the data
        Le32(ix, s.frameSize);
      }
    Append(movi, Chunk("ix00", ix));
    // The idx1 that an OpenDML file also carries is not read: make it disagree.
    idx1.resize(16 * 5);
  }
  // Drops the leading "movi", which List writes again.
  Append(body, List("movi", Bytes(movi.begin() + 4, movi.end())));
  Append(body, Chunk("idx1", idx1));
  Bytes file = Riff("AVI ", body);
  // The ix00 position is known only once the file is complete, so it is written over the
  // placeholder in place, leaving all sizes unchanged. The field lies 8 + 24 bytes into the indx
  // chunk. Four bytes are enough because the placeholder's upper half is already zero.
  if (s.openDml) {
    size_t ix = 0, indx = 0;
    for (size_t i = 0; i + 4 <= file.size(); ++i) {
      if (!std::memcmp(&file[i], "ix00", 4)) ix = i;
      if (!std::memcmp(&file[i], "indx", 4) && !indx) indx = i;
    }
    for (int b = 0; b < 4; ++b) file[indx + 8 + 24 + b] = BYTE(ix >> (8 * b));
  }
  return file;
}

TEST(RiffProbeTest, AviDurationRatesAndIndex) {
  AviSpec spec;
  MEDIA_INFO info = ProbeBytes(Avi(spec));
  EXPECT_EQ(info.status, 0);
  EXPECT_EQ(info.format, DWORD(MEDIA_FORMAT_AVI));
  EXPECT_EQ(info.durationSec, 10u);
  EXPECT_EQ(info.frameDurationUs, 40000u);
  EXPECT_EQ(info.videoFourCC, 0x58564944u);
  EXPECT_EQ(info.videoWidth, 320u);
  EXPECT_EQ(info.audioFormatTag, 0x55u);
  EXPECT_EQ(info.audioBitRate, 128000u);
  // 250 * 101 * 8 is 202000 bits over 10000 ms; integer division gives 20 kbit/s, so 20000 is
  // expected. Pad bytes and chunk headers are not counted.
  EXPECT_EQ(info.videoBitRate, DWORD(250 * 101 * 8 / 10000) * 1000);
}

// A strf one byte short of 40 leaves format at 0 while fileSize is still filled in.
TEST(RiffProbeTest, AviHeaderCases) {
  AviSpec twoVideo;
  twoVideo.second = true;
  EXPECT_EQ(ProbeBytes(Avi(twoVideo)).videoWidth, 320u);
  AviSpec shortStrf;
  shortStrf.strfSize = 39;
  MEDIA_INFO info = ProbeBytes(Avi(shortStrf));
  EXPECT_EQ(info.format, 0u);
  EXPECT_NE(info.fileSize, 0u);
  AviSpec odd;
  odd.oddStrn = true;
  EXPECT_EQ(ProbeBytes(Avi(odd)).status, 0);
  // No hdrl list: claimed, only the size set.
  Bytes bare = Riff("AVI ", Chunk("JUNK", Bytes(300, 0)));
  int result = 0;
  info = ProbeBytes(bare, &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(info.format, 0u);
  // A run of 4097 empty chunk headers fails the walk.
  Bytes empty = Riff("AVI ", Bytes(4097 * 9 + 16, 0));
  info = ProbeBytes(empty, &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(info.format, 0u);
  // CDXA belongs to the program stream probe.
  Bytes cdxa = Riff("CDXA", Bytes(300, 0));
  CMemorySource source(cdxa.data(), cdxa.size());
  CMediaProbe probe;
  EXPECT_EQ(ProbeRiffFile(&probe, source), 0);
}

TEST(RiffProbeTest, AspectFromTheFirstFrame) {
  AviSpec vol;
  vol.firstFrame = {0, 0, 1, 0x20, 0x00, 0x84, 0x40, 0, 0, 0};  // aspect_ratio_info 1
  MEDIA_INFO info = ProbeBytes(Avi(vol));
  EXPECT_EQ(info.aspectX, 1u);
  EXPECT_EQ(info.aspectY, 1u);
  AviSpec h264;
  h264.codec = "H264";
  // Baseline SPS with aspect_ratio_idc 2 (12:11).
  h264.firstFrame = {0, 0, 0, 1, 0x67, 0x42, 0, 0x0A, 0xDA, 0x14, 0x23, 0x30, 0x20, 0, 0, 0, 0};
  info = ProbeBytes(Avi(h264));
  EXPECT_EQ(info.aspectX, 12u);
  EXPECT_EQ(info.aspectY, 11u);
}

TEST(RiffProbeTest, OpenDmlSuperIndex) {
  AviSpec spec;
  spec.openDml = true;
  spec.frames = 50;
  // Without audio, the five entries kept in idx1 are all video frames, so a probe reading idx1
  // would count 5.
  spec.audioChunks = 0;
  spec.firstFrame = {0, 0, 1, 0x20, 0x00, 0x88, 0x40, 0, 0, 0, 0};  // VOL, aspect_ratio_info 2
  // Pads frame 0 to 101 bytes so that its real size agrees with the one listed in ix00.
  spec.firstFrame.resize(spec.frameSize, 0);
  MEDIA_INFO info = ProbeBytes(Avi(spec));
  EXPECT_EQ(info.status, 0);
  EXPECT_EQ(info.durationSec, 2u);  // 50 frames from ix00, not 5 from idx1
  EXPECT_EQ(info.frameDurationUs, 40000u);
  EXPECT_EQ(info.aspectX, 12u);  // the first frame found through the ix00 offsets
  EXPECT_EQ(info.aspectY, 11u);
}

class RiffRealFileTest : public RealFileTest {};

// Expected values are read back with ffprobe from the same generated file, except for the format,
// codec tags and frame duration, which are fixed here.
TEST_F(RiffRealFileTest, WaveAndAviMatchFfprobe) {
  struct Wav {
    const char* name;
    std::string args;
    DWORD tag;
  } const waves[] = {{"pcm.wav", AudioIn(22050, 1, 2) + "-c:a pcm_s16le", 1},
                     {"adpcm.wav", AudioIn(22050, 1, 2) + "-c:a adpcm_ms", 2}};
  for (const Wav& w : waves) {
    std::string path = Make(w.name, w.args);
    MEDIA_INFO info = ProbeFile(path);
    SCOPED_TRACE(w.name);
    EXPECT_EQ(info.format, DWORD(MEDIA_FORMAT_WAVE));
    EXPECT_EQ(info.audioFormatTag, w.tag);
    EXPECT_EQ(info.sampleRate, DWORD(FfprobeNumber(path, "stream=sample_rate")));
    EXPECT_EQ(info.channels, DWORD(FfprobeNumber(path, "stream=channels")));
    EXPECT_NEAR(double(info.audioBitRate), FfprobeNumber(path, "stream=bit_rate"), 1000.0);
    // The duration counts the whole file at the average rate, headers included.
    EXPECT_NEAR(double(info.durationSec), FfprobeNumber(path, "format=duration"), 1.0);
  }
  // Inside this test the local struct hides the Avi() builder above.
  struct Avi {
    const char* name;
    std::string args;
    DWORD fourCC, tag;
  } const avis[] = {
      {"xvid.avi", VideoIn() + AudioIn(44100, 2, 2) + "-c:v mpeg4 -vtag XVID -c:a libmp3lame", MediaFourCC('X', 'V', 'I', 'D'), 0x55},
      {"h264.avi", VideoIn() + AudioIn(48000, 2, 2) + "-c:v libx264 -pix_fmt yuv420p -vf setsar=16/11 -c:a ac3",
       MediaFourCC('H', '2', '6', '4'), 0x2000},
      // ffmpeg writes OpenDML indexes only past 1 GB; OpenDmlSuperIndex covers them on a fixture.
      {"fmp4.avi", VideoIn() + AudioIn(44100, 2, 2) + "-c:v mpeg4 -c:a libmp3lame",
       MediaFourCC('F', 'M', 'P', '4'), 0x55},
  };
  for (const Avi& a : avis) {
    std::string path = Make(a.name, a.args);
    MEDIA_INFO info = ProbeFile(path);
    SCOPED_TRACE(a.name);
    EXPECT_EQ(info.status, 0);
    EXPECT_EQ(info.format, DWORD(MEDIA_FORMAT_AVI));
    EXPECT_EQ(info.videoFourCC, a.fourCC);
    EXPECT_EQ(info.audioFormatTag, a.tag);
    EXPECT_EQ(info.videoWidth, DWORD(FfprobeNumber(path, "stream=width", "v:0")));
    EXPECT_EQ(info.videoHeight, DWORD(FfprobeNumber(path, "stream=height", "v:0")));
    EXPECT_EQ(info.sampleRate, DWORD(FfprobeNumber(path, "stream=sample_rate", "a:0")));
    EXPECT_EQ(info.channels, DWORD(FfprobeNumber(path, "stream=channels", "a:0")));
    EXPECT_EQ(info.frameDurationUs, 40000u);
    // The cast cuts ffprobe's fractional duration to whole seconds, the unit of durationSec.
    EXPECT_EQ(info.durationSec, DWORD(FfprobeNumber(path, "stream=duration", "v:0")));
    std::string sar = Ffprobe(path, "stream=sample_aspect_ratio", "v:0");
    // Pins the ratio for H.264, so the comparison below cannot be skipped for that file. For the
    // others it is skipped when ffprobe reports no known ratio.
    if (a.fourCC == MediaFourCC('H', '2', '6', '4')) EXPECT_EQ(sar, "16:11");
    if (sar != "N/A" && sar != "0:1") EXPECT_EQ(std::to_string(info.aspectX) + ":" + std::to_string(info.aspectY), sar);
  }
}

}  // namespace
