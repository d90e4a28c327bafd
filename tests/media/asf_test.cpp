// The ASF probe: header walk, durations without the preroll, stream choice
// and tags, on small fixtures and on files made by ffmpeg.
#include <gtest/gtest.h>

#include "probe_fixture.h"

namespace {

using namespace probetest;

// Builds ASF headers field by field and checks what the probe reports for them. The builders
// append little-endian fields in their order on disk, so moving one call shifts every field after
// it. Object puts a GUID and a size in front of a finished body, Asf joins such objects under one
// header, and ProbeBytes takes the result as a whole file. The last test instead has ffmpeg make
// real files and compares the probe's answers with those of ffprobe and, where installed,
// mediainfo.
const BYTE kHeader[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
const BYTE kFile[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11, 0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
const BYTE kStream[16] = {0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11, 0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
const BYTE kContent[16] = {0x33, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
const BYTE kExtContent[16] = {0x40, 0xA4, 0xD0, 0xD2, 0x07, 0xE3, 0xD2, 0x11, 0x97, 0xF0, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50};
const BYTE kAudio[16] = {0x40, 0x9E, 0x69, 0xF8, 0x4D, 0x5B, 0xCF, 0x11, 0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};

Bytes Object(const BYTE (&guid)[16], const Bytes& body) {
  Bytes b(guid, guid + 16);
  // The size counts the 16-byte GUID and these 8 bytes as well as the body, so an empty body still
  // declares 24.
  Le64(b, body.size() + 24);
  Append(b, body);
  return b;
}

// Play time is in units of 100 ns and includes the preroll, which is in milliseconds. 2600000000
// is 260 s, and a preroll of 3000 leaves 257 s.
Bytes FileProperties(ULONGLONG play, ULONGLONG prerollMs) {
  // These 40 bytes stand for the file ID, file size, creation date and packet count, which the
  // tests leave at zero.
  Bytes b(40, 0);
  Le64(b, play);
  Le64(b, play);
  Le64(b, prerollMs);
  Le32(b, 0);
  b.resize(b.size() + 16, 0);
  return Object(kFile, b);
}

Bytes AudioStream(int number, WORD channels, DWORD rate) {
  Bytes b(kAudio, kAudio + 16);
  b.resize(32, 0);
  Le64(b, 0);
  // 18 is the length of the format block written from the 0x161 tag to the end. It must change if
  // a field is added there.
  Le32(b, 18);
  Le32(b, 0);
  Le16(b, number);
  Le32(b, 0);
  Le16(b, 0x161);
  Le16(b, channels);
  Le32(b, rate);
  // Bytes per second, not bits: 16000 * 8 gives the 128000 that the stream test expects as the bit
  // rate.
  Le32(b, 16000);
  Le16(b, 2048);
  Le16(b, 16);
  Le16(b, 0);
  return Object(kStream, b);
}

void Utf16(Bytes& b, const std::u16string& s) {
  for (char16_t c : s) Le16(b, c);
  // The terminator is written even for an empty string, which therefore takes 2 bytes.
  Le16(b, 0);
}

Bytes Content(const std::u16string& title, const std::u16string& author) {
  Bytes b;
  // Lengths are in bytes with the terminator: "Song" gives 4 * 2 + 2 = 10. All five lengths come
  // before the first string, and the last three are zero, so no text follows for them.
  Le16(b, title.size() * 2 + 2);
  Le16(b, author.size() * 2 + 2);
  Le16(b, 0);
  Le16(b, 0);
  Le16(b, 0);
  Utf16(b, title);
  Utf16(b, author);
  return Object(kContent, b);
}

struct Descriptor {
  std::u16string name;
  WORD type;
  Bytes value;
};
// Each entry is a name length, name, value type, value length and value. The value goes in as
// given, so a test can pair a type with a value of the wrong size.
Bytes ExtContent(const std::vector<Descriptor>& list) {
  Bytes b;
  Le16(b, list.size());
  for (const Descriptor& d : list) {
    Le16(b, d.name.size() * 2 + 2);
    Utf16(b, d.name);
    Le16(b, d.type);
    Le16(b, d.value.size());
    Append(b, d.value);
  }
  return Object(kExtContent, b);
}

Bytes Asf(const std::vector<Bytes>& objects, long sizeDelta = 0) {
  Bytes body;
  for (const Bytes& o : objects) Append(body, o);
  Bytes b(kHeader, kHeader + 16);
  // 30 is the header's own part: GUID 16, size 8, object count 4 and the two bytes below.
  // sizeDelta changes only the declared size; the objects are still written in full.
  Le64(b, body.size() + 30 + sizeDelta);
  Le32(b, objects.size());
  b.push_back(1);
  b.push_back(2);
  Append(b, body);
  b.resize(b.size() + 400, 0);  // the data object
  return b;
}

Bytes Str16(const std::u16string& s) {
  Bytes b;
  Utf16(b, s);
  return b;
}

TEST(AsfProbeTest, DurationLeavesOutThePreroll) {
  struct Case {
    ULONGLONG play, preroll;
    // Play time shorter than the preroll must give 0 rather than wrap around: 1 s of play less 5 s
    // of preroll is the last case.
    DWORD seconds;
  } const cases[] = {{2600000000ull, 0, 260}, {2600000000ull, 3000, 257}, {10000000ull, 5000, 0}};
  for (const Case& c : cases) {
    MEDIA_INFO info = ProbeBytes(Asf({FileProperties(c.play, c.preroll), AudioStream(1, 2, 44100)}));
    EXPECT_EQ(info.format, DWORD(MEDIA_FORMAT_ASF));
    EXPECT_EQ(info.durationSec, c.seconds) << c.play << " " << c.preroll;
  }
}

TEST(AsfProbeTest, LowestAudioStreamAndArtistRules) {
  // Stream 2 comes first in the file, so taking the first stream found would give 2 channels and
  // 44100. The album artist also precedes the author, yet the author must win.
  MEDIA_INFO info = ProbeBytes(Asf({AudioStream(2, 2, 44100), AudioStream(1, 1, 22050),
                                    ExtContent({{u"WM/AlbumArtist", 0, Str16(u"Band")}}),
                                    Content(u"Song", u"Singer")}));
  EXPECT_EQ(info.channels, 1u);
  EXPECT_EQ(info.sampleRate, 22050u);
  EXPECT_EQ(info.audioFormatTag, 0x161u);
  EXPECT_EQ(info.audioBitRate, 128000u);
  EXPECT_EQ(Text(info.title), u"Song");
  EXPECT_EQ(Text(info.artist), u"Singer");

  // With an empty author the album artist is used instead, here with the two objects in the
  // opposite order.
  info = ProbeBytes(Asf({Content(u"Song", u""), ExtContent({{u"WM/AlbumArtist", 0, Str16(u"Band")}})}));
  EXPECT_EQ(Text(info.artist), u"Band");
  EXPECT_TRUE(info.hasArtist);
}

TEST(AsfProbeTest, TrackNumberValueTypes) {
  struct Case {
    WORD type;
    Bytes value;
    // Types 3, 5 and 4 are numbers of 4, 2 and 8 bytes, and type 0 is text that is kept as it
    // stands, "3/10" included. A type 3 value of only 2 bytes and a type 1 byte array must give no
    // track.
    std::u16string text;
  } const cases[] = {{3, {7, 0, 0, 0}, u"7"}, {5, {12, 0}, u"12"}, {4, {9, 0, 0, 0, 0, 0, 0, 0}, u"9"},
                     {0, Str16(u"3/10"), u"3/10"}, {3, {7, 0}, u""}, {1, {1, 2}, u""}};
  for (const Case& c : cases) {
    MEDIA_INFO info = ProbeBytes(Asf({ExtContent({{u"WM/TrackNumber", c.type, c.value}})}));
    EXPECT_EQ(Text(info.track), c.text) << c.type;
    EXPECT_EQ(bool(info.hasTrack), !c.text.empty());
  }
}

TEST(AsfProbeTest, DamagedHeaders) {
  // A header object larger than the file: claimed, only the size set.
  Bytes big = Asf({FileProperties(2600000000ull, 0)});
  DWORD declared = DWORD(big.size() + 4);
  // The header size starts at offset 16, after the GUID. Only its low four bytes are rewritten, as
  // the upper four are already zero.
  for (int i = 0; i < 4; ++i) big[16 + i] = BYTE(declared >> (8 * i));
  int result = 0;
  MEDIA_INFO info = ProbeBytes(big, &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(info.format, 0u);
  EXPECT_EQ(info.fileSize, big.size());
  // An object running past the header ends the walk; what came before stays.
  Bytes cut = Asf({FileProperties(2600000000ull, 0), AudioStream(1, 2, 44100)}, -20);
  // The declared header ends 20 bytes before the stream object does, so the duration is read but
  // the channel count stays 0.
  info = ProbeBytes(cut);
  EXPECT_EQ(info.durationSec, 260u);
  EXPECT_EQ(info.channels, 0u);
}

class AsfRealFileTest : public RealFileTest {};

TEST_F(AsfRealFileTest, WmaAndWmvMatchFfprobe) {
  std::string wma = Make("a.wma", AudioIn(44100, 2, 2) +
                                      "-c:a wmav2 -b:a 64k -metadata title=Song -metadata artist=Singer "
                                      "-metadata album=Record -metadata track=7 -metadata genre=Pop");
  MEDIA_INFO info = ProbeFile(wma);
  EXPECT_EQ(info.status, 0);
  EXPECT_EQ(info.format, DWORD(MEDIA_FORMAT_ASF));
  // The cast drops the fraction of a second, so the probe has to round down too.
  EXPECT_EQ(info.durationSec, DWORD(FfprobeNumber(wma, "format=duration")));
  EXPECT_EQ(info.sampleRate, DWORD(FfprobeNumber(wma, "stream=sample_rate")));
  EXPECT_EQ(info.channels, DWORD(FfprobeNumber(wma, "stream=channels")));
  EXPECT_EQ(info.audioBitRate, DWORD(FfprobeNumber(wma, "stream=bit_rate")));
  EXPECT_EQ(info.audioFormatTag, 0x161u);
  EXPECT_EQ(Text(info.title), u"Song");
  EXPECT_EQ(Text(info.artist), u"Singer");
  EXPECT_EQ(Text(info.album), u"Record");
  EXPECT_EQ(Text(info.track), u"7");
  EXPECT_EQ(Text(info.genre), u"Pop");
  if (hutest::HaveTool("mediainfo")) {
    // In mediainfo's General section %Track% is the track's title, not its number, hence "Song"
    // and not "7".
    EXPECT_EQ(Mediainfo(wma, "General", "%Track%"), "Song");
    EXPECT_EQ(std::to_string(info.sampleRate), Mediainfo(wma, "Audio", "%SamplingRate%"));
  }

  std::string wmv = Make("a.wmv", VideoIn("176x144") + AudioIn() + "-c:v wmv2 -c:a wmav2 -metadata title=Clip");
  info = ProbeFile(wmv);
  EXPECT_EQ(info.status, 0);
  EXPECT_EQ(info.videoFourCC, MediaFourCC('W', 'M', 'V', '2'));
  EXPECT_EQ(info.videoWidth, 176u);
  EXPECT_EQ(info.videoHeight, 144u);
  EXPECT_EQ(info.durationSec, DWORD(FfprobeNumber(wmv, "format=duration")));
  // A file with video reports no tags.
  EXPECT_FALSE(info.hasTitle);
}

}  // namespace
