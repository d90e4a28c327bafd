// The probes on small files built here: the answers of the format rules and
// their edge cases, and damaged input giving the failure result.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "fixtures.h"

using namespace mediatest;

namespace {

// Builds count frames of length bytes, each starting with the header, so that a probe stepping by
// the computed frame length lands on the next header. firstBody goes right behind the first
// frame's header, where a Xing block can be put.
std::string Mp3Frames(const std::string& header, DWORD length, int count, const std::string& firstBody = "") {
  std::string out;
  for (int k = 0; k < count; ++k) {
    std::string f = header + (k == 0 ? firstBody : "");
    out += Pad(f, length);
  }
  return out;
}

// The size field counts what follows these ten bytes, seven bits to a byte, so 0x0FFFFFFF (256 MB
// less one) is the largest it can hold. The flags are the byte at index 5.
std::string Id3Header(int major, DWORD size) { return std::string("ID3") + char(major) + '\0' + '\0' + Syncsafe(size); }

// The size is a plain big-endian number, as in version 2.3 tags, and leaves out the ten header
// bytes. In a text frame data starts with the encoding byte.
std::string Id3Frame(const std::string& id, const std::string& data) { return id + Be32(DWORD(data.size())) + std::string(2, '\0') + data; }

// The length 4 is given because the last byte is zero and would end a C string. 144 * 128000 /
// 44100 = 417.9, cut to 417.
const std::string kMpeg1L3("\xFF\xFB\x90\x00", 4);  // 128 kbit/s, 44.1 kHz, stereo: 417-byte frames

struct Mp3Case {
  const char* name;
  std::string header;
  DWORD frameLength;
  DWORD bitRate, sampleRate, channels, formatTag;
};

// The frame length in each row follows from its header: 144 * bit rate / sample rate for layer 2
// and MPEG-1 layer 3, but 72 for layer 3 of MPEG-2 and 2.5, so 72 * 64000 / 22050 = 208. Layer 1
// counts in slots of four bytes: 12 * 288000 / 44100 = 78, times 4 is 312.
TEST(Mp3Probe, FrameParametersAtEachVersionAndLayer) {
  const Mp3Case cases[] = {
      {"mpeg1 layer3 stereo", kMpeg1L3, 417, 128000, 44100, 2, 0x55},
      {"mpeg2 layer3 mono", "\xFF\xF3\x80\xC0", 208, 64000, 22050, 1, 0x55},
      {"mpeg2.5 layer3 8 kHz", "\xFF\xE3\x18\x00", 72, 8000, 8000, 2, 0x55},
      {"mpeg1 layer2 48 kHz", std::string("\xFF\xFD\xA4\x00", 4), 576, 192000, 48000, 2, 0x50},
      {"mpeg1 layer1", std::string("\xFF\xFF\x90\x00", 4), 4 * (12 * 288000 / 44100), 288000, 44100, 2, 0x50},
  };
  for (const Mp3Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result r = ProbeBytes(Id3Header(3, 0) + Mp3Frames(c.header, c.frameLength, 30));
    ASSERT_EQ(r.claimed, 1);
    EXPECT_EQ(r.info.format, DWORD(MEDIA_FORMAT_MP3));
    EXPECT_EQ(r.info.status, 0);
    EXPECT_EQ(r.info.audioBitRate, c.bitRate);
    EXPECT_EQ(r.info.sampleRate, c.sampleRate);
    EXPECT_EQ(r.info.channels, c.channels);
    EXPECT_EQ(r.info.audioFormatTag, c.formatTag);
    EXPECT_EQ(r.info.isVbr, 0);
  }
}

TEST(Mp3Probe, ConstantBitRateDurationCountsTheWholeFileWhenTheFirstFrameFollowsTheHeader) {
  // The source holds just the first bytes but reports 4,800,010. Less the 10-byte tag header,
  // 4,800,000 bytes at 16,000 a second give 300 s; working from the six frames present would give
  // 0.
  SparseSource file(Id3Header(3, 0) + Mp3Frames(kMpeg1L3, 417, 6), 4800010);
  Result r = ProbeBytes(file);
  ASSERT_EQ(r.claimed, 1);
  EXPECT_EQ(r.info.durationSec, 300u);
  EXPECT_EQ(r.info.fileSize, 4800010u);
}

TEST(Mp3Probe, XingFrameCountGivesVbrDurationAndRate) {
  // 32 bytes of side information stand between an MPEG-1 stereo header and "Xing". Flag 1 says
  // that a frame count follows: 11,025 frames of 1,152 samples at 44,100 Hz last 288 s.
  std::string xing = std::string(32, '\0') + "Xing" + Be32(1) + Be32(11025);
  SparseSource file(Id3Header(3, 0) + Mp3Frames(kMpeg1L3, 417, 4, xing), 5000000);
  Result r = ProbeBytes(file);
  ASSERT_EQ(r.claimed, 1);
  EXPECT_EQ(r.info.durationSec, 288u);
  EXPECT_EQ(r.info.isVbr, 1);
  // The division is done in whole bytes first: 5000000 / 11025 = 453 a frame, and 453 * 44100 /
  // 144 = 138,731 bit/s. Dividing last would give 138,888.
  EXPECT_EQ(r.info.audioBitRate, (5000000u / 11025u) * 44100u / 144u);
}

// Without a frame count, frames whose bit rates change make a variable
// stream: its length is that of its frames (counted in a short file, sampled
// across a long one), not the first frame's rate over the file.
TEST(Mp3Probe, ChangingBitRatesWithoutAFrameCountAreMeasuredByTheirFrames) {
  const std::string rates[] = {kMpeg1L3, std::string("\xFF\xFB\xA0\x00", 4), std::string("\xFF\xFB\xB0\x00", 4)};
  const DWORD lengths[] = {417, 522, 626};  // 128, 160 and 192 kbit/s at 44.1 kHz
  for (int count : {400, 4000}) {  // a short stream counted, a long one sampled
    SCOPED_TRACE(count);
    std::mt19937 pick(7);
    std::string frames = Mp3Frames(rates[0], lengths[0], 1) + Mp3Frames(rates[2], lengths[2], 1);
    for (int k = 2; k < count; ++k) {
      int r = int(pick() % 3);
      frames += Mp3Frames(rates[r], lengths[r], 1);
    }
    // Each frame plays 1,152 samples, so 400 frames last 10.4 s. Their bytes at the first frame's
    // 128 kbit/s would give about 13 s, well outside the 1 % allowed. The lower bound is rounded
    // down because durationSec holds whole seconds.
    const double seconds = count * 1152 / 44100.0;
    Result r = ProbeBytes(Id3Header(3, 0) + frames);
    ASSERT_EQ(r.claimed, 1);
    EXPECT_EQ(r.info.isVbr, 0);  // no frame count in a header
    EXPECT_GE(double(r.info.durationSec), std::floor(seconds * 0.99));
    EXPECT_LE(double(r.info.durationSec), seconds * 1.01);
    EXPECT_NEAR(double(r.info.audioBitRate), frames.size() * 8 / seconds, 0.02 * frames.size() * 8 / seconds);
  }
}

TEST(Mp3Probe, Id3v2TextsWinOverId3v1AndEncodingsDecode) {
  // The first data byte picks the encoding: 0 Latin-1, 1 UTF-16 with a byte order mark, 2
  // big-endian UTF-16 without one, 3 UTF-8. Both byte orders of encoding 1 occur. Literals such as
  // "\0" "1999" are split because "\01" would be read as one octal escape. The closing 16 zeros
  // are padding, where the frames end.
  std::string frames = Id3Frame("TIT2", std::string("\0Tag title", 10)) +
                       Id3Frame("TPE1", std::string("\x01\xFE\xFF\xAC\x00\xD5\x5C", 7)) +
                       Id3Frame("TALB", std::string("\x01\xFF\xFEh\0i\0", 7)) +
                       Id3Frame("TRCK", std::string("\x02\0" "7", 3)) +
                       Id3Frame("TCOM", "\x03" "\xEC\x9E\x91\xEA\xB3\xA1") +
                       Id3Frame("TYER", std::string("\0" "1999", 5)) + Id3Frame("TXXX", std::string("\0zzz", 4)) +
                       std::string(16, '\0');
  std::string file = Id3Header(3, DWORD(frames.size())) + frames + Mp3Frames(kMpeg1L3, 417, 4) +
                     Id3v1("V1 title", "V1 artist", "V1 album", "2001", 17);
  Result r = ProbeBytes(file);
  ASSERT_EQ(r.claimed, 1);
  EXPECT_EQ(Utf8(r.info.title), "Tag title");
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(r.info.artist)), u"\uAC00\uD55C");
  EXPECT_EQ(Utf8(r.info.album), "hi");
  EXPECT_EQ(Utf8(r.info.track), "7");
  EXPECT_EQ(Utf8(r.info.composer), "\xEC\x9E\x91\xEA\xB3\xA1");
  EXPECT_EQ(Utf8(r.info.year), "1999");
  EXPECT_TRUE(r.info.hasTitle && r.info.hasArtist && r.info.hasAlbum && r.info.hasTrack && r.info.hasComposer);
  // ID3v1 only adds the genre, as an index with an empty text.
  EXPECT_EQ(r.info.genreIndex, 17);
  EXPECT_EQ(r.info.hasGenre, 1);
  EXPECT_EQ(r.info.genre[0], 0);
  // The audio after the tag: D = size - F.
  EXPECT_EQ(r.info.durationSec, DWORD(file.size() - (10 + frames.size())) / 16000);
}

TEST(Mp3Probe, Id3v22FramesAndFramesRunningPastTheTag) {
  // Version 2.2 frames have three-letter names, 24-bit sizes and no flags. TP1 claims 500 bytes
  // where 29 are left in the tag, so it is dropped while the title read before it stays.
  std::string frames = std::string("TT2") + Be24(6) + std::string("\0Short", 6) + std::string("TP1") + Be24(500) +
                       std::string("\0Long", 5) + std::string(24, '\0');
  Result r = ProbeBytes(Id3Header(2, DWORD(frames.size())) + frames + Mp3Frames(kMpeg1L3, 417, 4));
  ASSERT_EQ(r.claimed, 1);
  EXPECT_EQ(Utf8(r.info.title), "Short");
  EXPECT_EQ(r.info.hasArtist, 0);
}

TEST(Mp3Probe, Id3v1OnlyAndGenreFF) {
  Result r = ProbeBytes(Mp3Frames(kMpeg1L3, 417, 4) + Id3v1("Only v1", "Someone", "", "1987", 0xFF));
  ASSERT_EQ(r.claimed, 1);
  EXPECT_EQ(Utf8(r.info.title), "Only v1");
  EXPECT_EQ(Utf8(r.info.year), "1987");
  EXPECT_EQ(r.info.hasAlbum, 0);
  EXPECT_EQ(r.info.hasGenre, 0);
  EXPECT_EQ(r.info.genreIndex, -1);
}

TEST(Mp3Probe, NoTagsFillOnlyFrameValues) {
  Result r = ProbeBytes(Mp3Frames(kMpeg1L3, 417, 4));
  ASSERT_EQ(r.claimed, 1);
  EXPECT_EQ(r.info.hasTitle, 0);
  EXPECT_EQ(r.info.title[0], 0);
}

TEST(Mp3Probe, StreamsThatAreNotClaimed) {
  // The first three streams each break one rule of the frame header: ADTS has layer bits 00, free
  // format has bit rate index 0 and so no length to compute, and 0xEB carries the reserved version
  // bits 01.
  struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"ADTS AAC", Mp3Frames(std::string("\xFF\xF1\x50\x80", 4), 300, 8)},
      {"free format", Mp3Frames(std::string("\xFF\xFB\x00\x00", 4), 417, 8)},
      {"reserved version", Mp3Frames(std::string("\xFF\xEB\x90\x00", 4), 417, 8)},
      {"shorter than 1024", Mp3Frames(kMpeg1L3, 417, 2).substr(0, 1000)},
      // A tag that claims 256 MB in a small file: refused without reading it.
      {"lying tag size", Id3Header(3, 0x0FFFFFFF) + Mp3Frames(kMpeg1L3, 417, 4)},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    CMemorySource file(c.bytes.data(), c.bytes.size());
    CMediaProbe probe;
    // Called directly and not through the table, so no later probe can change the record; format 0
    // and status 1 are what it starts with.
    EXPECT_EQ(ProbeMp3File(&probe, file), 0);
    EXPECT_EQ(probe.m_info.format, 0u);
    EXPECT_EQ(probe.m_info.status, 1);
    // The refusal reads the header block and at most a block past the claimed tag end.
    EXPECT_LE(file.BytesRead(), 2u * 1024 * 1024 + 4096);
  }
}

TEST(Mp3Probe, ScanStartsWhereAudioCanStart) {
  const std::string xing = std::string(32, '\0') + "Xing" + Be32(1) + Be32(11025);
  // A false frame pair inside the tag (as cover data can hold) must not be taken.
  const std::string falsePair = Pad(std::string("\xFF\xFB\x50\x00", 4), 208) + std::string("\xFF\xFB\x50\x00", 4);
  // The false pair is two 64 kbit/s headers 208 bytes apart, which is exactly that rate's frame
  // length, so it looks like real audio. Taking it would halve the bit rate and double the 300 s.
  const std::string cover = Id3Frame("APIC", Pad(falsePair, 2000));
  struct {
    const char* name;
    std::string bytes;
    DWORD size;
    DWORD duration, bitRate, isVbr;
  } cases[] = {
      // The Xing frame at offset 0 of a file without a tag is the first frame.
      {"xing at 0", Mp3Frames(kMpeg1L3, 417, 4, xing), 5000000, 288, 0, 1},
      // Ten stray bytes and no tag: the frame at offset 10 still gives 300 s.
      {"stray bytes", std::string(10, '\x01') + Mp3Frames(kMpeg1L3, 417, 6), 4800010, 300, 128000, 0},
      // Footer flag of version 4 adds 10 bytes to where audio starts.
      {"v4 footer", Id3Header(4, 0).substr(0, 5) + '\x10' + Syncsafe(0) + std::string(10, '\0') +
                        Mp3Frames(kMpeg1L3, 417, 6), 4800020, 300, 128000, 0},
      // A cover in the tag: its bytes are neither frames nor playing time.
      {"cover", Id3Header(3, DWORD(cover.size())) + cover + Mp3Frames(kMpeg1L3, 417, 6),
       DWORD(4800000 + 10 + cover.size()), 300, 128000, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // In the last three rows the size is 4,800,000 bytes of audio plus what stands in front, so
    // the same 300 s must come out: 10 for the stray bytes, 20 for header and footer, 10 plus the
    // cover for the last. The Xing row gets its length from the frame count.
    SparseSource file(c.bytes, c.size);
    Result r = ProbeBytes(file);
    ASSERT_EQ(r.claimed, 1);
    EXPECT_EQ(r.info.format, DWORD(MEDIA_FORMAT_MP3));
    EXPECT_EQ(r.info.sampleRate, 44100u);
    EXPECT_EQ(r.info.durationSec, c.duration);
    EXPECT_EQ(r.info.isVbr, c.isVbr);
    if (c.bitRate) EXPECT_EQ(r.info.audioBitRate, c.bitRate);
  }
}

TEST(Mp3Probe, TagLargerThanTheScanWindowIsSteppedOver) {
  const DWORD tag = 3u << 20;
  // The audio begins right after the tag, beyond the first 2 MB of the file.
  std::string audio = Mp3Frames(kMpeg1L3, 417, 6);
  // 3 MB of tag put the first frame past the 2 MB window. The limit on bytes read, 2 MB and 64 KB,
  // is smaller than the tag, so it can be kept just by seeking over it.
  SparseSource tagged(Id3Header(3, tag) + std::string(tag, '\0') + audio, tag + 10 + 4800000);
  Result r = ProbeBytes(tagged);
  ASSERT_EQ(r.claimed, 1);
  EXPECT_EQ(r.info.durationSec, 300u);
  EXPECT_LE(tagged.BytesRead(), 2u * 1024 * 1024 + 64 * 1024);
}

TEST(Mp3Probe, LaterProbesSignaturesAreLeftToThem) {
  for (const char* signature : {"FLV", "fLaC", "MAC "}) {
    SCOPED_TRACE(signature);
    // Valid MP3 frames follow each signature, and stray bytes in front do not stop a claim, so the
    // signature alone causes the refusal. It comes before the size is stored, hence fileSize 0.
    std::string bytes = std::string(signature) + Mp3Frames(kMpeg1L3, 417, 8);
    CMemorySource file(bytes.data(), bytes.size());
    CMediaProbe probe;
    EXPECT_EQ(ProbeMp3File(&probe, file), 0);
    EXPECT_EQ(probe.m_info.fileSize, 0u);
  }
}

TEST(Mp3Probe, UnclaimedStreamKeepsOnlyTheFileSize) {
  std::string adts = Mp3Frames(std::string("\xFF\xF1\x50\x80", 4), 300, 8);
  Result r = ProbeBytes(adts);
  EXPECT_EQ(r.claimed, 0);
  CMediaProbe fresh;
  fresh.m_info.fileSize = adts.size();
  EXPECT_EQ(std::memcmp(&r.info, &fresh.m_info, sizeof(MEDIA_INFO)), 0);
}

TEST(Mp3Probe, TagSizeCheckReadsBoundedBytes) {
  SparseSource file(Id3Header(4, 0x0FFFFFFF), 0x0FFFFFFF + 4096u);
  CMediaProbe probe;
  ProbeMp3File(&probe, file);
  EXPECT_LE(file.BytesRead(), 2u * 1024 * 1024 + 4096);
}

// FLAC ------------------------------------------------------------------

std::string StreamInfo(DWORD rate, DWORD channels, ULONGLONG samples, bool last) {
  std::string b(1, char(last ? 0x80 : 0x00));
  b += Be24(34);
  b += std::string(10, '\0');
  // Packs 64 bits from the top: 20 for the rate, 3 for channels less one, 5 for bits per sample
  // less one (15 means 16 bits) and 36 for the sample count. With the 10 bytes before and the 16
  // of the checksum after, that is the block's length of 34. A sample count of 2^36 or more would
  // spill into the fields above.
  ULONGLONG packed = (ULONGLONG(rate) << 44) | (ULONGLONG(channels - 1) << 41) | (ULONGLONG(15) << 36) | samples;
  for (int k = 7; k >= 0; --k) b += char(packed >> (8 * k));
  return b + std::string(16, '\0');
}

std::string VorbisCommentBlock(const std::vector<std::string>& comments, bool last) {
  std::string body = Le32(4) + "test" + Le32(DWORD(comments.size()));
  for (auto& c : comments) body += Le32(DWORD(c.size())) + c;
  // Block type 4. The block's own length is big-endian, while the lengths inside the comments are
  // little-endian.
  return std::string(1, char((last ? 0x80 : 0) | 4)) + Be24(DWORD(body.size())) + body;
}

std::string FlacFrame(int rateCode, int channelCode) {
  // After the sync bytes come the block size code in the high nibble with the rate code in the low
  // one, then the channel code with 0x08 for 16-bit samples.
  return std::string("\xFF\xF8", 2) + char(0xC0 | rateCode) + char(channelCode << 4 | 0x08) + std::string(300, '\0');
}

TEST(FlacProbe, StreamInfoCommentsAndFirstFrame) {
  std::string file = "fLaC" + StreamInfo(44100, 2, 13230000, false) +
                     VorbisCommentBlock({"title=Flac song", "ARTIST=Flac artist", "TrackNumber=3", "GENRE=Jazz",
                                         "ALBUM", "COMMENT=x"},
                                        true) +
                     FlacFrame(9, 1);
  // 13,230,000 samples at 44,100 Hz last 300 s, and 30,000,000 bytes over 300 s are 800,000 bit/s.
  // Names match in either case, and the entry "ALBUM" without an equals sign sets nothing.
  SparseSource source(file, 30000000);
  Result r = ProbeBytes(source);
  ASSERT_EQ(r.claimed, 1);
  EXPECT_EQ(r.info.format, DWORD(MEDIA_FORMAT_FLAC));
  EXPECT_EQ(r.info.audioFormatTag, 0xF1ACu);
  EXPECT_EQ(r.info.sampleRate, 44100u);
  EXPECT_EQ(r.info.channels, 2u);
  EXPECT_EQ(r.info.durationSec, 300u);
  EXPECT_EQ(r.info.audioBitRate, 800000u);
  EXPECT_EQ(Utf8(r.info.title), "Flac song");
  EXPECT_EQ(Utf8(r.info.artist), "Flac artist");
  EXPECT_EQ(Utf8(r.info.track), "3");
  EXPECT_EQ(Utf8(r.info.genre), "Jazz");
  EXPECT_EQ(r.info.hasAlbum, 0);
}

TEST(FlacProbe, FrameHeaderCodes) {
  // The first row shows the frame's rate at work: code 10 is 48 kHz, and 13,230,000 / 48,000 = 275
  // s in place of 300. Channel code 8 is left/side stereo, which replaces the stream's count of 1,
  // while the reserved code 12 leaves the 6 alone.
  struct {
    const char* name;
    int rateCode, channelCode;
    DWORD infoRate, infoChannels;
    DWORD rate, channels, seconds;
  } cases[] = {
      {"frame rate replaces", 10, 1, 44100, 2, 48000, 2, 275},
      {"left/side gives stereo", 9, 8, 44100, 1, 44100, 2, 300},
      {"code 0 keeps the stream rate", 0, 1, 44100, 2, 44100, 2, 300},
      // The rate then stands elsewhere in the frame: STREAMINFO's rate is kept.
      {"code 12 keeps the stream rate", 12, 1, 44100, 2, 44100, 2, 300},
      {"code 15 keeps the stream rate", 15, 1, 44100, 2, 44100, 2, 300},
      {"reserved channel code keeps the count", 9, 12, 44100, 6, 44100, 6, 300},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Result r = ProbeBytes("fLaC" + StreamInfo(c.infoRate, c.infoChannels, 13230000, true) + FlacFrame(c.rateCode, c.channelCode));
    ASSERT_EQ(r.claimed, 1);
    EXPECT_EQ(r.info.sampleRate, c.rate);
    EXPECT_EQ(r.info.channels, c.channels);
    EXPECT_EQ(r.info.durationSec, c.seconds);
  }
}

TEST(FlacProbe, Id3v2InFrontIsSkipped) {
  std::string file = Id3Header(3, 4086) + std::string(4086, '\0') + "fLaC" + StreamInfo(48000, 2, 480000, true) + FlacFrame(10, 1);
  Result r = ProbeBytes(file);
  ASSERT_EQ(r.claimed, 1);
  EXPECT_EQ(r.info.sampleRate, 48000u);
  EXPECT_EQ(r.info.durationSec, 10u);
}

TEST(FlacProbe, DamagedMetadataFailsTheParseButClaims) {
  struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"block past the end", Pad("fLaC" + std::string("\x80\xFF\xFF\xFF", 4), 300)},
      {"no frame after the last block", Pad("fLaC" + StreamInfo(44100, 2, 1000, true), 300)},
      {"comment count lies", "fLaC" + StreamInfo(44100, 2, 441000, false) +
                                 std::string("\x84", 1) + Be24(12) + Le32(0) + Le32(0xFFFFFFFF) + Le32(0xFFFFFF00) +
                                 FlacFrame(9, 1)},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Result r = ProbeBytes(c.bytes);
    EXPECT_EQ(r.claimed, 1);
    EXPECT_EQ(r.info.fileSize, c.bytes.size());
  }
  // A block length beyond the file ends the parse with no format set. A false comment count costs
  // just the comments: STREAMINFO stands before them, so 441,000 samples still give 10 s.
  EXPECT_EQ(ProbeBytes(cases[0].bytes).info.format, 0u);
  EXPECT_EQ(ProbeBytes(cases[2].bytes).info.durationSec, 10u);
}

// APE -------------------------------------------------------------------

std::string ApeNewHeader(WORD version, DWORD blocksPerFrame, DWORD finalBlocks, DWORD frames, WORD channels, DWORD rate) {
  // The descriptor is 52 bytes and the header 24, as its own fields say; a seek table of four
  // bytes a frame follows. Frame k's entry points past all three, 16 bytes on for each frame.
  std::string d = "MAC " + Le16(version) + Le16(0) + Le32(52) + Le32(24) + Le32(frames * 4) + Le32(0) + Le32(0) +
                  Le32(0) + Le32(0) + std::string(16, '\0');
  std::string h = Le16(2000) + Le16(0) + Le32(blocksPerFrame) + Le32(finalBlocks) + Le32(frames) + Le16(16) +
                  Le16(channels) + Le32(rate);
  std::string seek;
  for (DWORD k = 0; k < frames; ++k) seek += Le32(52 + 24 + frames * 4 + k * 16);
  return d + h + seek;
}

std::string ApeOldHeader(WORD version, WORD level, WORD channels, DWORD rate, DWORD frames, DWORD finalBlocks) {
  return "MAC " + Le16(version) + Le16(level) + Le16(0) + Le16(channels) + Le32(rate) + Le32(0) + Le32(0) +
         Le32(frames) + Le32(finalBlocks);
}

std::string ApeTag(DWORD version, const std::vector<std::pair<std::string, std::string>>& items) {
  std::string body;
  for (auto& [k, v] : items) body += Le32(DWORD(v.size())) + Le32(0) + k + '\0' + v;
  // The size in the footer counts the items and the 32 bytes of the footer itself, so the items
  // start that many bytes before the tag's end.
  return body + "APETAGEX" + Le32(version) + Le32(DWORD(body.size() + 32)) + Le32(DWORD(items.size())) + Le32(0) +
         std::string(8, '\0');
}

TEST(ApeProbe, BlocksPerFrameByHeaderVersion) {
  // The length is (frames - 1) * blocks per frame + final blocks. Old 3950 uses 294,912 blocks: 9
  // * 294912 + 1000 = 2,655,208, or 60 s. 3900, and 3800 at level 4000, use 73,728 for 15 s; 3800
  // at level 2000 uses 9,216 for 1 s. With no frames the length has to be 0, as an unsigned frames
  // - 1 would wrap around.
  struct {
    const char* name;
    std::string header;
    DWORD seconds, rate, channels;
  } cases[] = {
      {"new header 3990", ApeNewHeader(3990, 73728, 10000, 100, 2, 44100), 165, 44100, 2},
      {"old 3950", ApeOldHeader(3950, 2000, 2, 44100, 10, 1000), 60, 44100, 2},
      {"old 3900", ApeOldHeader(3900, 2000, 1, 44100, 10, 1000), 15, 44100, 1},
      {"old 3800 extra high", ApeOldHeader(3800, 4000, 2, 44100, 10, 1000), 15, 44100, 2},
      {"old 3800 normal", ApeOldHeader(3800, 2000, 2, 44100, 10, 1000), 1, 44100, 2},
      {"no frames", ApeOldHeader(3950, 2000, 2, 44100, 0, 0), 0, 44100, 2},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = Pad(c.header, 4000);
    Result r = ProbeBytes(file);
    ASSERT_EQ(r.claimed, 1);
    EXPECT_EQ(r.info.format, DWORD(MEDIA_FORMAT_APE));
    EXPECT_EQ(r.info.audioFormatTag, 0x4150u);
    EXPECT_EQ(r.info.durationSec, c.seconds);
    EXPECT_EQ(r.info.sampleRate, c.rate);
    EXPECT_EQ(r.info.channels, c.channels);
  }
  // 7,309,072 blocks at 44.1 kHz: 165,738 ms.
  Result r = ProbeBytes(Pad(cases[0].header, 4000));
  EXPECT_EQ(r.info.audioBitRate, DWORD(4000.0 / 165738.0 * 8000.0));
}

TEST(ApeProbe, TagsId3v1FirstThenApe) {
  std::string header = Pad(ApeOldHeader(3950, 2000, 2, 44100, 10, 1000), 1000);
  // "TitleSort" begins with "Title"; a match by the start of the name could replace the title with
  // "wrong".
  Result v2 = ProbeBytes(header + ApeTag(2000, {{"Artist", "abc"}, {"Title", "\xED\x95\x9C"}, {"TitleSort", "wrong"}, {"Track", "4"}}));
  EXPECT_EQ(Utf8(v2.info.artist), "abc");
  EXPECT_EQ(v2.info.hasArtist, 1);
  EXPECT_EQ(Utf8(v2.info.title), "\xED\x95\x9C");
  EXPECT_EQ(Utf8(v2.info.track), "4");

  // An ID3v1 block at the end takes the place of the APE tag, so the artist is not filled in from
  // the tag before it.
  Result both = ProbeBytes(header + ApeTag(2000, {{"Artist", "ape"}}) + Id3v1("Id3 title", "", "", "", 3));
  EXPECT_EQ(Utf8(both.info.title), "Id3 title");
  EXPECT_EQ(both.info.hasArtist, 0);
  EXPECT_EQ(both.info.genreIndex, 3);

  // A value size running past the tag ends the walk; the earlier item stays.
  std::string bad = ApeTag(1000, {{"Album", "ok"}, {"Genre", "rock"}});
  bad.replace(bad.find("Genre") - 8, 4, Le32(0x7FFFFFFF));
  Result damaged = ProbeBytes(header + bad);
  EXPECT_EQ(Utf8(damaged.info.album), "ok");
  EXPECT_EQ(damaged.info.hasGenre, 0);
}

// Ogg -------------------------------------------------------------------

std::string OggPage(ULONGLONG granule, const std::string& packet) {
  std::string p = "OggS" + std::string(1, '\0') + std::string(1, '\x02');
  for (int k = 0; k < 8; ++k) p += char(granule >> (8 * k));
  // Serial number, sequence number and checksum stay zero, so the probe has to accept a page
  // without checking its sum.
  p += std::string(12, '\0');
  // A packet is laid out in segments of 255 bytes and a shorter last one: 2,100 bytes are eight of
  // 255 and one of 60. A multiple of 255 ends with a segment of 0. The count has to fit one byte,
  // so packets must stay under 65,025 bytes.
  size_t segs = packet.size() / 255 + 1;
  p += char(segs);
  for (size_t k = 0; k + 1 < segs; ++k) p += '\xFF';
  p += char(packet.size() % 255);
  return p + packet;
}

std::string VorbisId(BYTE channels, DWORD rate, DWORD nominal) {
  return std::string("\x01vorbis") + Le32(0) + char(channels) + Le32(rate) + Le32(0) + Le32(nominal) + Le32(0) + "\xB8\x01";
}

std::string VorbisComments(const std::vector<std::string>& comments) {
  std::string body = std::string("\x03vorbis") + Le32(6) + "vendor" + Le32(DWORD(comments.size()));
  for (auto& c : comments) body += Le32(DWORD(c.size())) + c;
  return body + "\x01";
}

TEST(OggProbe, IdentificationCommentsAndLastGranule) {
  std::string head = OggPage(0, VorbisId(2, 44100, 128000)) + OggPage(0, VorbisComments({"TITLE=Ogg title", "artist=Ogg artist", "Album=A", "GENRE=Pop"}));
  SparseSource file(head, 3000000);
  // The tail is placed at the reported end of the file. Its granule of 13,230,000 samples gives
  // 300 s; the bit rate is the nominal one from the header, not the 80,000 that size and length
  // would give.
  file.SetTail(OggPage(13230000, std::string(40, 'x')));
  Result r = ProbeBytes(file);
  ASSERT_EQ(r.claimed, 1);
  EXPECT_EQ(r.info.format, DWORD(MEDIA_FORMAT_OGG));
  EXPECT_EQ(r.info.audioFormatTag, 0x566Fu);
  EXPECT_EQ(r.info.channels, 2u);
  EXPECT_EQ(r.info.sampleRate, 44100u);
  EXPECT_EQ(r.info.audioBitRate, 128000u);
  EXPECT_EQ(r.info.durationSec, 300u);
  EXPECT_EQ(Utf8(r.info.title), "Ogg title");
  EXPECT_EQ(Utf8(r.info.artist), "Ogg artist");
  EXPECT_EQ(Utf8(r.info.album), "A");
}

TEST(OggProbe, CommentsBeyondTheFirstBlockAndNonVorbis) {
  std::string head = OggPage(0, VorbisId(1, 22050, 64000)) + OggPage(0, std::string(2100, 'p')) + OggPage(0, VorbisComments({"TITLE=late"}));
  SparseSource file(head, 400000);
  file.SetTail(OggPage(220500, "x"));
  Result r = ProbeBytes(file);
  ASSERT_EQ(r.claimed, 1);
  EXPECT_EQ(r.info.hasTitle, 0);
  EXPECT_EQ(r.info.durationSec, 10u);

  SparseSource unfinished(head, 400000);
  // A granule of all ones means that no packet ends on the page, so it must not be taken as a
  // sample count.
  unfinished.SetTail(OggPage(~0ull, "x"));
  EXPECT_EQ(ProbeBytes(unfinished).info.durationSec, 0u);

  Result opus = ProbeBytes(Pad(OggPage(0, "OpusHead" + std::string(11, '\0')), 4000));
  EXPECT_EQ(opus.claimed, 1);
  EXPECT_EQ(opus.info.format, 0u);
  EXPECT_EQ(opus.info.fileSize, 4000u);
}

TEST(TextRules, LongTextsKeep127Characters) {
  std::string title(200, 'a');
  std::string head = OggPage(0, VorbisId(2, 44100, 1)) + OggPage(0, VorbisComments({"TITLE=" + title}));
  Result r = ProbeBytes(Pad(head, 4096));
  EXPECT_EQ(Utf8(r.info.title), std::string(127, 'a'));
}

// FLV -------------------------------------------------------------------

std::string FlvHeader(BYTE flags) { return std::string("FLV\x01", 4) + char(flags) + Be32(9) + Be32(0); }

std::string FlvTag(BYTE type, DWORD timestamp, const std::string& data) {
  std::string t(1, char(type));
  // The low 24 bits of the time come first and its top 8 bits after them. The size behind the tag
  // counts its 11 header bytes too.
  t += Be24(DWORD(data.size())) + Be24(timestamp & 0xFFFFFF) + char(timestamp >> 24) + Be24(0) + data;
  return t + Be32(DWORD(11 + data.size()));
}

std::string AmfNumber(double v) {
  ULONGLONG bits;
  std::memcpy(&bits, &v, 8);
  return std::string(1, '\0') + Be32(DWORD(bits >> 32)) + Be32(DWORD(bits));
}

std::string AmfKey(const std::string& k) { return Be16(DWORD(k.size())) + k; }

std::string OnMetaData(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string s = std::string(1, '\x02') + AmfKey("onMetaData") + '\x08' + Be32(DWORD(entries.size()));
  for (auto& [k, v] : entries) s += AmfKey(k) + v;
  return s + AmfKey("") + '\x09';
}

// A Sorenson H.263 picture header with the given size code (and sizes for codes 0 and 1).
std::string H263Tag(int code, DWORD w = 0, DWORD h = 0) {
  // Bits after the FLV byte: 17 start, 5 version, 8 temporal reference, 3 size, then sizes.
  std::vector<int> bits;
  auto put = [&](DWORD v, int n) {
    // Bits go in from the highest down. The guard is for put(0, 40), as shifting a 32-bit value by
    // 32 or more is undefined.
    for (int k = n - 1; k >= 0; --k) bits.push_back(k < 32 ? int((v >> k) & 1) : 0);
  };
  put(1, 17);
  put(0, 5);
  put(0, 8);
  put(DWORD(code), 3);
  if (code == 0) put(w, 8), put(h, 8);
  if (code == 1) put(w, 16), put(h, 16);
  // The header's first 33 bits do not fill whole bytes, and the loop below drops an unfinished
  // one; these zeros push all the size bits out.
  put(0, 40);
  std::string out(1, '\x22');  // inter frame, codec 2
  for (size_t k = 0; k + 8 <= bits.size(); k += 8) {
    int b = 0;
    for (int j = 0; j < 8; ++j) b = (b << 1) | bits[k + j];
    out += char(b);
  }
  return out;
}

TEST(FlvProbe, H264AndAacWithMetadataAndLastTimestamp) {
  std::string meta = OnMetaData({{"duration", AmfNumber(185)}, {"width", AmfNumber(1280)}, {"height", AmfNumber(720)},
                                 {"framerate", AmfNumber(25)}, {"videodatarate", AmfNumber(1500)},
                                 {"audiodatarate", AmfNumber(128)}, {"encoder", std::string(1, '\x02') + AmfKey("x")},
                                 {"nested", std::string(1, '\x03') + AmfKey("a") + AmfNumber(1) + AmfKey("") + '\x09'},
                                 {"a_very_long_key_name", AmfNumber(7)}});
  std::string file = FlvHeader(5) + FlvTag(0x12, 0, meta) + FlvTag(9, 0, "\x17\x00\x00\x00\x00") +
                     FlvTag(8, 0, "\xAF\x00\x12\x10") + FlvTag(9, 40, std::string("\x27\x01", 2) + std::string(30, 'v')) +
                     FlvTag(8, 185000, "\xAF\x01zz");
  Result r = ProbeBytes(file);
  ASSERT_EQ(r.claimed, 1);
  EXPECT_EQ(r.info.format, DWORD(MEDIA_FORMAT_FLV));
  EXPECT_EQ(r.info.videoFourCC, 0x48323634u);
  EXPECT_EQ(r.info.videoWidth, 1280u);
  EXPECT_EQ(r.info.videoHeight, 720u);
  EXPECT_EQ(r.info.frameDurationUs, 40000u);
  EXPECT_EQ(r.info.videoBitRate, 1500000u);
  EXPECT_EQ(r.info.audioFormatTag, 0xFFu);
  EXPECT_EQ(r.info.audioBitRate, 128000u);
  EXPECT_EQ(r.info.sampleRate, 44100u);
  EXPECT_EQ(r.info.channels, 2u);
  EXPECT_EQ(r.info.durationSec, 185u);
}

TEST(FlvProbe, SorensonSizeCodesOverrideTheScript) {
  // Code 0 carries sizes in 8 bits and code 1 in 16; 2 to 6 are fixed sizes. Code 7 is reserved
  // and has to give 0 x 0, not the script's 640 x 480.
  struct {
    int code;
    DWORD w, h;
  } cases[] = {{0, 200, 100}, {1, 1000, 600}, {2, 352, 288}, {3, 176, 144}, {4, 128, 96}, {5, 320, 240}, {6, 160, 120}, {7, 0, 0}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.code);
    std::string file = FlvHeader(1) + FlvTag(0x12, 0, OnMetaData({{"width", AmfNumber(640)}, {"height", AmfNumber(480)}})) +
                       FlvTag(9, 0, H263Tag(c.code, c.w, c.h)) + FlvTag(9, 2500, H263Tag(c.code, c.w, c.h));
    Result r = ProbeBytes(file);
    ASSERT_EQ(r.claimed, 1);
    EXPECT_EQ(r.info.videoFourCC, 0x53323633u);
    EXPECT_EQ(r.info.videoWidth, c.w);
    EXPECT_EQ(r.info.videoHeight, c.h);
    EXPECT_EQ(r.info.durationSec, 2u);
  }
}

// The length runs to where the last frames end: each stream's last tag plus
// its step from the tag before, whichever stream ends later.
TEST(FlvProbe, LengthEndsWithTheLastFrames) {
  // Without the added step the first two rows would end at 9,982 and 9,976 ms and give 9 s; with
  // it the last row would come to 10,500 ms and give 10.
  struct Case {
    const char* name;
    DWORD videoStep, audioStep, lastVideo, lastAudio, seconds;
  } const cases[] = {
      {"25 fps video ends last", 40, 23, 9960, 9982, 10},  // 10,000 ms against 10,005
      {"audio ends last", 100, 46, 9900, 9976, 10},          // 10,000 against 10,022
      {"a gap is not a frame", 1500, 0, 9000, 0, 9},          // a step over a second adds nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = FlvHeader(c.audioStep ? 5 : 1) + FlvTag(9, 0, "\x17\x00\x00\x00\x00");
    if (c.audioStep) file += FlvTag(8, 0, "\xAF\x00\x12\x10");
    // The last few tags of each stream, interleaved by time as a muxer writes them.
    std::vector<std::pair<DWORD, int>> tags;
    for (int k = 3; k >= 0; --k) tags.push_back({c.lastVideo - k * c.videoStep, 9});
    if (c.audioStep)
      for (int k = 3; k >= 0; --k) tags.push_back({c.lastAudio - k * c.audioStep, 8});
    std::sort(tags.begin(), tags.end());
    for (auto& [time, type] : tags) file += FlvTag(BYTE(type), time, type == 9 ? std::string("\x27\x01", 2) + "v" : "\xAF\x01a");
    Result r = ProbeBytes(file);
    EXPECT_EQ(r.info.format, DWORD(MEDIA_FORMAT_FLV));
    EXPECT_EQ(r.info.durationSec, c.seconds);
  }
}

TEST(FlvProbe, AudioOnlyAndTruncated) {
  Result audio = ProbeBytes(FlvHeader(4) + FlvTag(8, 0, "\x2E\xFF") + FlvTag(8, 3000, "\x2E\xFF"));
  EXPECT_EQ(audio.info.videoFourCC, 0xFFFFFFFFu);
  EXPECT_EQ(audio.info.videoWidth, 0u);
  EXPECT_EQ(audio.info.audioFormatTag, 0x55u);
  EXPECT_EQ(audio.info.sampleRate, 44100u);
  EXPECT_EQ(audio.info.channels, 1u);
  EXPECT_EQ(audio.info.durationSec, 3u);

  // Announces video, ends before a video tag: only fileSize.
  std::string cut = FlvHeader(1) + FlvTag(8, 0, "\x2E\xFF");
  Result r = ProbeBytes(cut);
  EXPECT_EQ(r.claimed, 1);
  EXPECT_EQ(r.info.format, 0u);
  EXPECT_EQ(r.info.fileSize, cut.size());

  // Deeply nested script values stop, they do not recurse without end.
  std::string deep = std::string(1, '\x02') + AmfKey("onMetaData");
  // Each level is an array whose one element is the next array. The walk has to give up without
  // losing the file: the format is still set although the script makes no sense.
  for (int k = 0; k < 5000; ++k) deep += std::string(1, '\x0A') + Be32(1);
  Result nested = ProbeBytes(FlvHeader(4) + FlvTag(0x12, 0, deep) + FlvTag(8, 0, "\x2E\xFF"));
  EXPECT_EQ(nested.info.format, DWORD(MEDIA_FORMAT_FLV));
}

// Still images ------------------------------------------------------------

TEST(ImageProbe, HeadersOfEachFormat) {
  // Segment lengths count their own two bytes, so 16 takes 14 bytes of filler. The frame header
  // gives height before width, and 3 components of 8 bits make 24 bits a pixel; the progressive
  // one below has 4 and gives 32.
  std::string jpeg = std::string("\xFF\xD8\xFF\xE0", 4) + Be16(16) + std::string(14, 'j') + "\xFF\xC0" + Be16(17) +
                     char(8) + Be16(768) + Be16(1024) + char(3) + std::string(40, '\0');
  std::string cmyk = std::string("\xFF\xD8\xFF\xC2", 4) + Be16(20) + char(8) + Be16(48) + Be16(64) + char(4) + std::string(60, '\0');
  std::string gif = Pad(std::string("GIF89a") + Le16(640) + Le16(480) + "\xF7", 64);
  // A whole 8-bit picture: header, palette and its rows.
  std::string bmp = Pad(std::string("BM") + std::string(8, '\0') + Le32(54 + 1024) + Le32(40) + Le32(640) +
                            Le32(DWORD(-480)) + Le16(1) + Le16(8) + Le32(0),
                        54 + 1024 + 640 * 480);
  std::string png = Pad(std::string("\x89PNG\r\n\x1a\n", 8) + Be32(13) + "IHDR" + Be32(300) + Be32(200) + char(16), 64);
  struct {
    const char* name;
    std::string bytes;
    DWORD format, w, h, bpp;
  } cases[] = {
      {"jpeg", jpeg, MEDIA_FORMAT_JPEG, 1024, 768, 24},
      {"jpeg cmyk progressive", cmyk, MEDIA_FORMAT_JPEG, 64, 48, 32},
      {"gif", gif, MEDIA_FORMAT_GIF, 640, 480, 8},
      {"bmp top-down", bmp, MEDIA_FORMAT_BMP, 640, DWORD(-480), 8},
      {"png 16-bit", png, MEDIA_FORMAT_PNG, 300, 200, 16},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Result r = ProbeBytes(c.bytes);
    EXPECT_EQ(r.claimed, 1);
    EXPECT_EQ(r.info.format, c.format);
    EXPECT_EQ(r.info.pictureWidth, c.w);
    EXPECT_EQ(r.info.pictureHeight, c.h);
    EXPECT_EQ(r.info.pictureBitsPerPixel, c.bpp);
    EXPECT_EQ(r.info.status, 0);
  }
  // A top-down bitmap keeps its negative height in the record, so code that uses it as a size must
  // take the sign off.
  EXPECT_EQ(INT(ProbeBytes(bmp).info.pictureHeight), -480);
}

TEST(ImageProbe, DamagedJpegAndZerosAreLeftToLaterProbes) {
  std::string runsOver = Pad(std::string("\xFF\xD8\xFF\xE1", 4) + Be16(0xFFF0), 200);
  CMemorySource file(runsOver.data(), runsOver.size());
  CMediaProbe probe;
  // The segment claims 65,520 bytes in a file of 200. Returning 0 leaves the file to the probes
  // after this one, although the failure is noted in status.
  EXPECT_EQ(ProbeImageFile(&probe, file), 0);
  EXPECT_EQ(probe.m_info.status, E_FAIL);
  EXPECT_EQ(probe.m_info.fileSize, 200u);
  EXPECT_EQ(probe.m_info.format, 0u);

  Result zeros = ProbeBytes(std::string(64, '\0'));
  EXPECT_EQ(zeros.claimed, 0);
  EXPECT_EQ(zeros.info.fileSize, 64u);
  EXPECT_EQ(zeros.info.status, 1);

}

}  // namespace

namespace {

// Hands out at most five bytes a call, as a slow device may.
class TrickleSource final : public CMediaSource {
 public:
  explicit TrickleSource(const std::string& bytes) : m_inner(bytes.data(), bytes.size()) {}
  bool GetSize(DWORD* low, DWORD* high) override { return m_inner.GetSize(low, high); }
  bool Seek(DWORD offset) override { return m_inner.Seek(offset); }
  // A read may return less than asked without being at the end; a probe that stops at a short read
  // would see five bytes.
  bool Read(void* buffer, DWORD bytes, DWORD* got) override { return m_inner.Read(buffer, std::min<DWORD>(bytes, 5), got); }

 private:
  CMemorySource m_inner;
};

TEST(ProbeReads, ShortReadsGiveTheSameRecordAcrossTheFilesStart) {
  const std::string tagged = Id3Header(3, 40) + Id3Frame("TIT2", std::string("\0Song", 5)) + std::string(19, '\0') +
                             Mp3Frames(kMpeg1L3, 417, 30);
  const std::string cases[] = {tagged, Mp3Frames(kMpeg1L3, 417, 3), std::string(5000, '\x55') + tagged};
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes.size());
    Result plain = ProbeBytes(bytes);
    TrickleSource trickle(bytes);
    Result slow = ProbeBytes(trickle);
    EXPECT_EQ(slow.claimed, plain.claimed);
    EXPECT_EQ(std::memcmp(&slow.info, &plain.info, sizeof plain.info), 0);
    // Without this check two equal refusals would also pass.
    EXPECT_EQ(plain.info.format, DWORD(MEDIA_FORMAT_MP3));
  }
}

}  // namespace
