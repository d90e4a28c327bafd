// The MP4 probe: acceptance, box walk, sample tables and the record, on
// small fixtures and on files made by ffmpeg.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "mp4.h"
#include "mp4_boxes.h"
#include "fixtures.h"
#include "probe_fixture.h"

namespace {

using namespace probetest;

// Puts the four bytes of version and flags, all zero, ahead of the body, as boxes such as mdhd and
// stsd need.
Bytes FullBox(const char* type, const Bytes& body) {
  Bytes b = {0, 0, 0, 0};
  Append(b, body);
  return Box(type, b);
}

// Major brand, minor version 0 and a single compatible brand, so a test can vary the two brands
// separately.
Bytes Ftyp(const char* major, const char* compatible = "isom") {
  Bytes b;
  Str(b, major);
  Be32(b, 0);
  Str(b, compatible);
  return Box("ftyp", b);
}

// Describes one audio track for SoundTrak to turn into boxes. The defaults agree with one another:
// 100 chunks of 10 samples make the 1000 samples. A test that changes samples has to adjust chunks
// or stsc as well, unless the mismatch is what it tests.
struct SoundTrack {
  DWORD timescale = 44100;
  DWORD samples = 1000, delta = 1024;
  WORD channels = 2;
  BYTE objectType = 0x40;
  DWORD avgBitRate = 128000;
  // In bits 00010 0100 0010 000: object type 2, rate index 4 for 44.1 kHz, channel configuration
  // 2.
  Bytes config = {0x12, 0x10};  // AAC-LC, 44.1 kHz, stereo
  // stsc entries (first chunk, samples per chunk) and chunk count.
  std::vector<std::pair<DWORD, DWORD>> stsc = {{1, 10}};
  DWORD chunks = 100;
  DWORD fixedSize = 0;  // stsz's fixed sample size; 0: a size per sample
};

// Nests three descriptors, tag 3 around tag 4 around tag 5, and each outer length counts all that
// lies inside it. Lengths take one byte here, which holds at most 127, so the configuration must
// stay within 107 bytes; LongEsds serves longer ones.
Bytes Esds(const SoundTrack& t) {
  Bytes dec;
  dec.push_back(t.objectType);
  dec.push_back(0x15);
  dec.insert(dec.end(), {0, 0, 0});
  Be32(dec, t.avgBitRate);
  Be32(dec, t.avgBitRate);
  dec.push_back(5);
  dec.push_back(BYTE(t.config.size()));
  Append(dec, t.config);
  Bytes es = {0, 1, 0, 4, BYTE(dec.size() - 2 - t.config.size())};
  // Keeps the stream id and its flags byte; the tag 4 header appended next carries a length that
  // includes the nested configuration.
  es.resize(3);
  es.push_back(4);
  // 13 bytes of fixed fields, 2 for the tag 5 header, then the configuration: 17 for the default
  // two bytes.
  es.push_back(BYTE(13 + 2 + t.config.size()));
  Append(es, dec);
  Bytes body = {3, BYTE(es.size())};
  Append(body, es);
  return FullBox("esds", body);
}

Bytes Mp4a(const SoundTrack& t) {
  Bytes b(6, 0);
  Be16(b, 1);
  Be32(b, 0);
  Be32(b, 0);
  Be16(b, t.channels);
  Be16(b, 16);
  Be16(b, 0);
  Be16(b, 0);
  // The rate is 16.16 fixed point, so only 16 bits hold the whole part. 96000 is 0x17700; the
  // shift drops the leading 1 and leaves 0x7700, which is 30464.
  Be32(b, t.timescale << 16);
  Append(b, Esds(t));
  return Box("mp4a", b);
}

// Builds the track from the inside out, since a box needs its finished body to know its size: the
// sample tables go into stbl, then minf, mdia and trak.
Bytes SoundTrak(const SoundTrack& t) {
  Bytes mdhd(8, 0);
  Be32(mdhd, t.timescale);
  // Duration in timescale units: 1000 × 1024 = 1,024,000, which at 44100 per second is about 23.2
  // seconds.
  Be32(mdhd, t.samples * t.delta);
  Be32(mdhd, 0);
  Bytes hdlr(4, 0);
  Str(hdlr, "soun");
  // Twelve reserved bytes and the terminator of an empty handler name.
  hdlr.resize(hdlr.size() + 13, 0);
  Bytes stsd;
  Be32(stsd, 1);
  Append(stsd, Mp4a(t));
  Bytes stts;
  Be32(stts, 1);
  Be32(stts, t.samples);
  Be32(stts, t.delta);
  Bytes stsc;
  Be32(stsc, DWORD(t.stsc.size()));
  for (auto [first, per] : t.stsc) {
    Be32(stsc, first);
    Be32(stsc, per);
    Be32(stsc, 1);
  }
  Bytes stsz;
  Be32(stsz, t.fixedSize);
  Be32(stsz, t.samples);
  // Sizes are listed only when there is no fixed size. This keeps the box small for a track that
  // claims billions of samples.
  if (t.fixedSize == 0)
    for (DWORD i = 0; i < t.samples; ++i) Be32(stsz, 100);
  Bytes stco;
  Be32(stco, t.chunks);
  // Offsets are 1000 apart, so ten samples of 100 bytes fill a chunk exactly and the chunks lie
  // end to end.
  for (DWORD i = 0; i < t.chunks; ++i) Be32(stco, 4096 + i * 1000);
  Bytes stbl = FullBox("stsd", stsd);
  Append(stbl, FullBox("stts", stts));
  Append(stbl, FullBox("stsc", stsc));
  Append(stbl, FullBox("stsz", stsz));
  Append(stbl, FullBox("stco", stco));
  Bytes minf = Box("stbl", stbl);
  Bytes mdia = FullBox("mdhd", mdhd);
  Append(mdia, FullBox("hdlr", hdlr));
  Append(mdia, Box("minf", minf));
  Bytes tkhd(80, 0);
  tkhd[3] = 1;  // flags: enabled
  // Box rather than FullBox, because the first four of the 80 bytes already are the version and
  // flags.
  Bytes trak = Box("tkhd", tkhd);
  Append(trak, Box("mdia", mdia));
  return Box("trak", trak);
}

Bytes Moov(const Bytes& traks) {
  // The movie header's own timescale and duration stay zero, so a duration found by the probe has
  // to come from the track.
  Bytes mvhd(96, 0);
  Bytes body = FullBox("mvhd", mvhd);
  Append(body, traks);
  return Box("moov", body);
}

Bytes Mdat(size_t n) { return Box("mdat", Bytes(n, 0)); }

Bytes M4a(const SoundTrack& t = {}, const char* brand = "M4A ") {
  Bytes f = Ftyp(brand);
  Append(f, Moov(SoundTrak(t)));
  Append(f, Mdat(400));
  return f;
}

TEST(Mp4ProbeTest, BrandsDecideAcceptance) {
  struct Case {
    const char* major;
    const char* compatible;
    // One brand is enough: "qt  " passes only through a compatible "isom", while "3gp5" and "MSNV"
    // pass as the major brand beside an unknown one. "3gp7" is not accepted by itself.
    bool accepted;
  } const cases[] = {{"M4A ", "isom", true}, {"qt  ", "isom", true}, {"qt  ", "qt  ", false},
                     {"3gp5", "abcd", true}, {"3gp7", "abcd", false}, {"MSNV", "abcd", true}};
  for (const Case& c : cases) {
    Bytes f = Ftyp(c.major, c.compatible);
    Append(f, Moov(SoundTrak({})));
    Append(f, Mdat(400));
    CMemorySource source(f.data(), f.size());
    CMediaProbe probe;
    EXPECT_EQ(ProbeMp4File(&probe, source), c.accepted ? 1 : 0) << c.major << "/" << c.compatible;
  }
  Bytes small = M4a();
  // The brands are still good, but 255 bytes are too few for the probe to claim the file.
  small.resize(255);
  CMemorySource source(small.data(), small.size());
  CMediaProbe probe;
  EXPECT_EQ(ProbeMp4File(&probe, source), 0);
}

TEST(Mp4ProbeTest, AacTrackFillsTheRecord) {
  MEDIA_INFO info = ProbeBytes(M4a());
  EXPECT_EQ(info.status, 0);
  EXPECT_EQ(info.format, DWORD(MEDIA_FORMAT_MP4));
  EXPECT_EQ(info.durationSec, 23u);  // 1000 × 1024 / 44100 = 23.219 s
  // 255 is the tag reported for AAC tracks; MP3 in MP4 reports 85.
  EXPECT_EQ(info.audioFormatTag, 255u);
  EXPECT_EQ(info.audioBitRate, 128000u);
  EXPECT_EQ(info.sampleRate, 44100u);
  EXPECT_EQ(info.channels, 2u);
  EXPECT_EQ(info.videoFourCC, 0u);
  EXPECT_EQ(info.videoWidth, 0u);
}

TEST(Mp4ProbeTest, SoundEntryCases) {
  struct Case {
    const char* name;
    SoundTrack track;
    DWORD tag, rate, channels;
  };
  SoundTrack mp3;
  mp3.objectType = 0x6B;
  // Without configuration bytes, the rate and channel count can only come from the sample entry.
  mp3.config = {};
  SoundTrack six;
  six.channels = 6;
  SoundTrack he;
  // In bits 00101 0110 0010 0011 00010 00: type 5, core rate index 6 for 24 kHz, 2 channels,
  // extension index 3 for 48 kHz. The expected 48000 is neither the core rate nor the entry's
  // 22050.
  he.config = {0x2B, 0x11, 0x88};  // object type 5, index 6, stereo, extension index 3
  he.timescale = 22050;
  // The entry says stereo and its own rate; the AAC configuration says otherwise.
  SoundTrack mono;
  mono.config = {0x11, 0x88};  // AAC-LC, 48 kHz, one channel
  mono.timescale = 48000;
  SoundTrack pce;
  // Channel configuration 0 sends the reader on to the program configuration. Its bits start 0000
  // 01 0100 0001: tag, profile, rate index 4, one front element. That element is a single channel,
  // so the result is 1 although the entry says 2.
  pce.config = {0x12, 0x00, 0x05, 0x04, 0x00, 0x00, 0x00, 0x00};  // channels from a program configuration: one front
  SoundTrack high;
  high.config = {0x10, 0x10};  // 96 kHz, stereo: the entry's 16 bits hold 30,464
  high.timescale = 96000;
  const Case cases[] = {{"MP3 in MP4", mp3, 85, 44100, 2},
                        {"six channels report two", six, 255, 44100, 2},
                        {"HE-AAC takes the SBR rate", he, 255, 48000, 2},
                        {"mono in a stereo entry", mono, 255, 48000, 1},
                        {"a program configuration's channels", pce, 255, 44100, 1},
                        {"a rate the entry cannot hold", high, 255, 96000, 2}};
  for (const Case& c : cases) {
    MEDIA_INFO info = ProbeBytes(M4a(c.track));
    EXPECT_EQ(info.status, 0) << c.name;
    EXPECT_EQ(info.audioFormatTag, c.tag) << c.name;
    EXPECT_EQ(info.sampleRate, c.rate) << c.name;
    EXPECT_EQ(info.channels, c.channels) << c.name;
  }
}

TEST(Mp4ProbeTest, SampleOffsetLayout) {
  SoundTrack fits;
  fits.samples = 48;
  // The last run goes on to the final chunk, which may stay partly filled, so room for 50 with 48
  // samples is accepted.
  fits.chunks = 5;  // 10, 10, 10, 10, 8
  EXPECT_EQ(ProbeBytes(M4a(fits)).status, 0);
  SoundTrack over;
  over.samples = 48;
  // The second entry closes the first run at chunk 6, and a closed run must not need more samples
  // than the track has.
  over.stsc = {{1, 10}, {7, 1}};  // chunks 1..6 hold 60 samples
  MEDIA_INFO info = ProbeBytes(M4a(over));
  EXPECT_EQ(info.status, 1);
  EXPECT_EQ(info.format, 0u);
  // A claimed file that fails to parse still reports its size.
  EXPECT_NE(info.fileSize, 0u);
  // A run whose samples per chunk is 0 lays out nothing, however many chunks it names.
  SoundTrack empty;
  empty.stsc = {{1, 0}, {0x7FFFFFFF, 10}};
  EXPECT_EQ(ProbeBytes(M4a(empty)).status, 0);
}

TEST(Mp4ProbeTest, TopLevelWalk) {
  Bytes moov = Moov(SoundTrak({}));
  struct Case {
    const char* name;
    Bytes file;
    bool parsed;
  };
  Bytes last = Ftyp("isom");
  Append(last, Mdat(300));
  Append(last, moov);
  // mdat with a 64-bit size (size field 1) before the moov box.
  Bytes large = Ftyp("isom");
  // Size field 1 means that the real size follows the type as 64 bits, high half first. It counts
  // the 16-byte header too, hence 16 + 300.
  Be32(large, 1);
  Str(large, "mdat");
  Be32(large, 0);
  Be32(large, 16 + 300);
  large.resize(large.size() + 300, 0);
  Append(large, moov);
  // A box of size 0 runs to the end of the file: nothing can follow it.
  Bytes zero = Ftyp("isom");
  Be32(zero, 0);
  Str(zero, "uuid");
  zero.resize(zero.size() + 300, 0);
  Append(zero, moov);
  Bytes zeroAfter = Ftyp("isom");
  Append(zeroAfter, moov);
  Be32(zeroAfter, 0);
  Str(zeroAfter, "mdat");
  zeroAfter.resize(zeroAfter.size() + 300, 0);
  Bytes noMoov = Ftyp("isom");
  Append(noMoov, Mdat(400));
  Bytes tiny = Ftyp("isom");
  Append(tiny, Box("free", Bytes(300, 0)));
  // A size of 3 gives the walk no way to step over the box, so the good moov behind it must stay
  // unfound.
  Be32(tiny, 3);  // a size below its header
  Str(tiny, "abcd");
  Append(tiny, moov);
  const Case cases[] = {{"moov after mdat", last, true},       {"64-bit mdat size", large, true},
                        {"size 0 before moov", zero, false},   {"mdat of size 0 after moov", zeroAfter, true},
                        {"ftyp and mdat only", noMoov, false}, {"box size below 8", tiny, false}};
  for (const Case& c : cases) {
    MEDIA_INFO info = ProbeBytes(c.file);
    EXPECT_EQ(info.status, c.parsed ? 0 : 1) << c.name;
    EXPECT_EQ(info.fileSize, c.file.size()) << c.name;
    if (c.parsed) EXPECT_EQ(info.durationSec, 23u) << c.name;
  }
}

TEST(Mp4ProbeTest, LyingCountsFailCleanly) {
  Bytes f = M4a();
  // Find the stsz box and claim a huge sample count.
  for (size_t i = 0; i + 16 < f.size(); ++i)
    if (std::memcmp(&f[i], "stsz", 4) == 0) {
      // i is at the type, so version and flags are at i + 4, the fixed size at i + 8 and the count
      // at i + 12. Changing its top byte turns 1000 (0x3E8) into 0x3F0003E8, over a billion sizes
      // that the box does not hold.
      f[i + 12] = 0x3F;
      break;
    }
  MEDIA_INFO info = ProbeBytes(f);
  EXPECT_EQ(info.status, 1);
  EXPECT_EQ(info.format, 0u);
}

// A fixed sample size of 1 with a count near the file size: the reader checks
// the layout without a table of offsets, so it needs no memory for it. Run in
// a child limited to 256 MB of address space beyond what it holds already, so
// a large table ends the child instead of the machine's memory.
TEST(Mp4ProbeTest, FixedSampleSizeWithAHugeCountNeedsNoTable) {
  // Just under 4 GB, so the size still fits a DWORD.
  const DWORD fileSize = 0xF0000000u;
  SoundTrack crafted;
  crafted.fixedSize = 1;
  // 0x1000 is the 4096 that SoundTrak gives as the first chunk's offset, so one-byte samples from
  // there end exactly at the file's end. A table with four bytes for each would take about 16 GB.
  crafted.samples = fileSize - 0x1000;
  crafted.stsc = {{1, 1}};
  crafted.chunks = 1;
  Bytes head = M4a(crafted);
  mediatest::SparseSource file(std::string(head.begin(), head.end()), fileSize);
  // The limit set below cannot be undone for the rest of the test program, so only a child process
  // takes it on.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    unsigned long pages = 0;
    // The first number in statm is the address space in use, in pages; the limit is that amount
    // plus 256 MB.
    std::ifstream("/proc/self/statm") >> pages;
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = pages * sysconf(_SC_PAGESIZE) + (256ul << 20);
    // Code 3 tells a limit that could not be set apart from a wrong probe result, which gives 1.
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
    CMediaProbe probe;
    int claimed = ProbeMp4File(&probe, file);
    bool ok = claimed == 1 && probe.m_info.status == 0 && probe.m_info.format == DWORD(MEDIA_FORMAT_MP4) &&
              probe.m_info.fileSize == fileSize && file.BytesRead() < 64 * 1024;
    // Leaves without running exit handlers or flushing the output buffers inherited from the
    // parent, which would print its text twice.
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Fails when a signal ended the child, as an abort would; the exit code means something only
  // after a normal exit.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Mp4ProbeTest, FailedAllocationsGiveOutOfMemoryAndOnlyTheFileSize) {
  const Bytes f = M4a();
  CMediaProbe fresh;
  // What a failed probe should leave behind: a new record with nothing but the file size filled
  // in.
  fresh.m_info.fileSize = DWORD(f.size());
  int failures = 0;
  // Each round moves the failure further along the parse, until one round completes without
  // meeting it. That round ends the loop, so failures counts the points where the parse could run
  // out of memory.
  for (int n = 1; n < 100; ++n) {
    SCOPED_TRACE(n);
    CMemorySource source(f.data(), f.size());
    Mp4FailAllocationAfter(n);
    MEDIA_INFO info{};
    MP4Demux demux(&source, 0, f.size());
    HRESULT hr = demux.Parse(&info, 3);
    // Armed again because the direct parse above used up the count. Both runs then fail at the
    // chosen point, and comparing hr with the record ties the two together.
    Mp4FailAllocationAfter(n);
    CMediaProbe probe;
    CMemorySource again(f.data(), f.size());
    int claimed = ProbeMp4File(&probe, again);
    // Turned off before the checks, so a pending failure cannot reach other code or the next test.
    Mp4FailAllocationAfter(0);
    EXPECT_EQ(claimed, 1);
    if (hr == S_OK) {
      EXPECT_EQ(probe.m_info.status, 0);
      break;
    }
    ++failures;
    EXPECT_EQ(hr, E_OUTOFMEMORY);
    // Compares the whole record byte for byte, so a single field left over from a half-finished
    // parse would show.
    EXPECT_EQ(std::memcmp(&probe.m_info, &fresh.m_info, sizeof(MEDIA_INFO)), 0);
  }
  // The moov copy and every box object of the track were each made to fail.
  EXPECT_GE(failures, 8);
}

// A source whose n-th read throws as an allocation inside a probe would: the
// probes as a whole never let it out, and the file is kept with its size.
class ThrowingSource final : public CMediaSource {
 public:
  ThrowingSource(const Bytes& b, int failAt) : m_inner(b.data(), b.size()), m_failAt(failAt) {}
  bool GetSize(DWORD* low, DWORD* high) override { return m_inner.GetSize(low, high); }
  bool Seek(DWORD offset) override { return m_inner.Seek(offset); }
  bool Read(void* buffer, DWORD bytes, DWORD* got) override {
    // Reads count from 1 and only the one equal to m_failAt throws; later reads work again. A
    // number beyond the reads a probe makes leaves the source an ordinary one.
    if (++m_reads == m_failAt) throw std::bad_alloc();
    return m_inner.Read(buffer, bytes, got);
  }

 private:
  CMemorySource m_inner;
  int m_failAt, m_reads = 0;
};

TEST(Mp4ProbeTest, NoAllocationFailureLeavesTheProbes) {
  const Bytes f = M4a();
  for (int n = 1; n < 40; ++n) {
    SCOPED_TRACE(n);
    ThrowingSource source(f, n);
    CMediaProbe probe;
    int claimed = 0;
    EXPECT_NO_THROW(claimed = probe.Probe(source));
    EXPECT_EQ(claimed, 1);
    // GetSize does not throw here, so the size is known even when the very first read fails.
    EXPECT_EQ(probe.m_info.fileSize, f.size());
  }
}

// ---- sample entries and track headers, read from their box bytes

// An stsd body holding one sample entry, read for the given track kind.
std::unique_ptr<StsdBox> ReadStsd(const Bytes& entry, DWORD kind) {
  Bytes body = {0, 0, 0, 0};
  Be32(body, 1);
  Append(body, entry);
  auto stsd = std::make_unique<StsdBox>();
  Mp4Cursor c(body.data(), DWORD(body.size()));
  // The tests pass kind 0 for a video entry and 1 for a sound entry. The read must also use up the
  // whole body, so a child box that is skipped still has to be stepped over in full.
  EXPECT_EQ(stsd->Read(c, kind), 1);
  EXPECT_EQ(c.Remaining(), 0u);
  return stsd;
}

// 78 bytes of fixed fields come before the children, so a reader that miscounts them misreads the
// first child's header.
Bytes VisualEntry(const char* type, const std::vector<Bytes>& children) {
  Bytes b(6, 0);
  Be16(b, 1);
  b.resize(b.size() + 16, 0);  // pre-defined and reserved
  Be16(b, 320);
  Be16(b, 240);
  Be32(b, 0x00480000);
  Be32(b, 0x00480000);
  Be32(b, 0);
  Be16(b, 1);
  b.resize(b.size() + 32, 0);
  Be16(b, 24);
  Be16(b, 0xFFFF);
  for (const Bytes& child : children) Append(b, child);
  return Box(type, b);
}

// An avcC with one SPS and one PPS of the given lengths (bytes 0x51..., 0x68...).
Bytes AvcC(WORD spsLength, WORD ppsLength, BYTE nalLengthMinusOne = 3) {
  // Version, profile, compatibility and level, then the NAL length size less one in the low two
  // bits of 0xFC, then a count of one SPS in the low bits of 0xE1.
  Bytes b = {1, 0x64, 0, 0x1F, BYTE(0xFC | nalLengthMinusOne), 0xE1};
  Be16(b, spsLength);
  for (WORD i = 0; i < spsLength; ++i) b.push_back(BYTE(0x51 + i));
  b.push_back(1);
  Be16(b, ppsLength);
  for (WORD i = 0; i < ppsLength; ++i) b.push_back(BYTE(0x68 + i));
  return Box("avcC", b);
}

TEST(Mp4BoxTest, VisualEntryChildren) {
  const Bytes pasp = Box("pasp", {0, 0, 0, 1, 0, 0, 0, 1});
  // 0xFD would mean a NAL length size of 2; the expected 4 in the table shows that this box was
  // not used.
  const Bytes short14 = Box("avcC", {1, 0x64, 0, 0x1F, 0xFD, 0xE1});  // 14 bytes in all
  ASSERT_EQ(short14.size(), 14u);
  struct Case {
    const char* name;
    std::vector<Bytes> children;
    BYTE nalLengthSize;
    DWORD blobLength;  // SPS + PPS + their two 4-byte prefixes
  };
  // Blob lengths are SPS + PPS + 8: 10 + 4 + 8 = 22 and 20 + 5 + 8 = 33. In the last case 200 + 4
  // = 204 fits into 296, but another 104 would make 308, so the PPS is left out.
  const Case cases[] = {
      {"an avcC alone", {AvcC(10, 4, 1)}, 2, 22},
      {"a pasp before the avcC is stepped over", {pasp, AvcC(10, 4, 1)}, 2, 22},
      {"a 14-byte avcC is passed over", {short14}, 4, 0},
      {"a full avcC after a 14-byte one is still read", {short14, Box("btrt", Bytes(12, 0)), AvcC(20, 5)}, 4, 33},
      {"sets over the 296-byte area leave out what does not fit", {AvcC(200, 100)}, 4, 204},
  };
  for (const Case& c : cases) {
    auto stsd = ReadStsd(VisualEntry("avc1", c.children), 0);
    ASSERT_TRUE(stsd->avc1) << c.name;
    const VisualSampleEntry& e = *stsd->avc1;
    EXPECT_EQ(e.width, 320) << c.name;
    EXPECT_EQ(e.height, 240) << c.name;
    EXPECT_EQ(e.nalLengthSize, c.nalLengthSize) << c.name;
    ASSERT_EQ(e.parameterSetsLength, c.blobLength) << c.name;
    if (c.blobLength) {
      // Each set follows a four-byte prefix that starts with two zero bytes, so the SPS itself
      // begins at index 4.
      EXPECT_EQ(e.parameterSets[0] | e.parameterSets[1], 0) << c.name;
      EXPECT_EQ(e.parameterSets[4], 0x51) << c.name;
    }
  }
}

// An mp4a entry: channels, sample size, rate, then its child box.
Bytes SoundEntry(WORD channels, DWORD rate, const Bytes& child) {
  Bytes b(6, 0);
  Be16(b, 1);
  Be32(b, 0);
  Be32(b, 0);
  Be16(b, channels);
  Be16(b, 16);
  Be16(b, 0);
  Be16(b, 0);
  Be32(b, rate << 16);
  Append(b, child);
  return Box("mp4a", b);
}

// An esds whose DecSpecificInfo holds `config` (lengths in two-byte expandable form).
Bytes LongEsds(const Bytes& config) {
  // Tags 3 and 4 carry a length of 0, written as 0x80 0x00. Only the tag 5 length below is a real
  // one, so these entries read correctly only if the outer lengths do not limit the inner data.
  Bytes b = {0, 0, 0, 0, 3, 0x80, 0, 0, 1, 0, 4, 0x80, 0, 0x40, 0x15, 0, 0, 0};
  Be32(b, 256000);
  Be32(b, 192000);
  b.push_back(5);
  // Seven bits to a byte, with the top bit set while more follow: 300 = 2 × 128 + 44 becomes 0x82
  // 0x2C.
  b.push_back(BYTE(0x80 | (config.size() >> 7)));
  b.push_back(BYTE(config.size() & 0x7F));
  Append(b, config);
  return Box("esds", b);
}

TEST(Mp4BoxTest, SoundEntryChildren) {
  Bytes config(300);
  // Neighbouring bytes differ, so a copy that starts at the wrong place fails the comparison.
  for (size_t i = 0; i < config.size(); ++i) config[i] = BYTE(i * 7 + 1);
  {
    auto stsd = ReadStsd(SoundEntry(6, 44100, LongEsds(config)), 1);
    ASSERT_TRUE(stsd->mp4a);
    const AudioSampleEntry& e = *stsd->mp4a;
    EXPECT_EQ(e.channelCount, 2) << "six channels report two";
    EXPECT_EQ(e.sampleRate, 44100);
    EXPECT_EQ(e.objectTypeIndication, 0x40);
    EXPECT_EQ(e.maxBitRate, 256000u);
    EXPECT_EQ(e.avgBitRate, 192000u);
    EXPECT_EQ(e.decoderSpecificInfoLength, 256) << "a 300-byte configuration keeps 256";
    EXPECT_EQ(std::memcmp(e.decoderSpecificInfo, config.data(), 256), 0);
  }
  {
    auto stsd = ReadStsd(SoundEntry(2, 48000, Box("btrt", Bytes(12, 0))), 1);
    const AudioSampleEntry& e = *stsd->mp4a;
    EXPECT_EQ(e.channelCount, 0) << "a box that is not esds empties the entry";
    EXPECT_EQ(e.sampleSize, 0);
    EXPECT_EQ(e.sampleRate, 0);
    EXPECT_EQ(e.avgBitRate, 0u);
    EXPECT_EQ(e.maxBitRate, 0u);
    EXPECT_EQ(e.decoderSpecificInfoLength, 0);
  }
  {
    // No child at all differs from a wrong child: the fields already read are kept instead of
    // being emptied.
    auto stsd = ReadStsd(SoundEntry(1, 22050, {}), 1);
    const AudioSampleEntry& e = *stsd->mp4a;
    EXPECT_EQ(e.channelCount, 1) << "no child keeps the fixed fields";
    EXPECT_EQ(e.sampleRate, 22050);
    EXPECT_EQ(e.objectTypeIndication, 0);
    EXPECT_EQ(e.decoderSpecificInfoLength, 0);
  }
}

TEST(Mp4BoxTest, TrackHeaderWithFlagsZeroKeepsOnlyVersionAndFlags) {
  Bytes body = {0, 0, 0, 0};
  for (int i = 0; i < 80; ++i) body.push_back(BYTE(i + 1));
  TkhdBox tkhd;
  Mp4Cursor c(body.data(), DWORD(body.size()));
  // Even with flags of 0 the read succeeds and uses up the body, so whatever follows the box stays
  // aligned.
  EXPECT_EQ(tkhd.Read(c), 1);
  EXPECT_EQ(c.Remaining(), 0u);
  EXPECT_EQ(tkhd.flags, 0u);
  EXPECT_EQ(tkhd.trackId, 0u);
  EXPECT_EQ(tkhd.duration, 0u);
  EXPECT_EQ(tkhd.width, 0u);
  EXPECT_EQ(tkhd.height, 0u);
  body[3] = 1;  // enabled: the fields are read
  TkhdBox read;
  Mp4Cursor again(body.data(), DWORD(body.size()));
  read.Read(again);
  // After version and flags come two four-byte times, bytes 1 to 8 of the pattern, so the track id
  // is made of bytes 9 to 12.
  EXPECT_EQ(read.trackId, 0x090A0B0Cu);
}

TEST(Mp4ProbeTest, ASecondSoundTrackReplacesTheFirst) {
  SoundTrack first;  // 44.1 kHz stereo at 128 kbit/s, 1000 samples
  SoundTrack second;
  second.timescale = 32000;
  second.channels = 1;
  second.avgBitRate = 64000;
  second.config = {0x12, 0x88};  // AAC-LC, 32 kHz, mono
  // 500 samples fill the 50 chunks of ten. On this track's own timescale they would last 512,000 /
  // 32,000 = 16 seconds, so the result below shows which timescale was used.
  second.samples = 500;
  second.chunks = 50;
  Bytes traks = SoundTrak(first);
  Append(traks, SoundTrak(second));
  Bytes f = Ftyp("M4A ");
  Append(f, Moov(traks));
  Append(f, Mdat(400));
  MEDIA_INFO info = ProbeBytes(f);
  EXPECT_EQ(info.status, 0);
  EXPECT_EQ(info.channels, 1u);
  EXPECT_EQ(info.sampleRate, 32000u);
  EXPECT_EQ(info.audioBitRate, 64000u);
  // The second track's table, timed with the first track's timescale: 500 × 1024 / 44100.
  EXPECT_EQ(info.durationSec, 11u);
}

class Mp4RealFileTest : public RealFileTest {};

TEST_F(Mp4RealFileTest, FilesMadeByFfmpegMatchFfprobe) {
  struct Case {
    const char* name;
    std::string args;
    DWORD fourCC, aspectX, aspectY, tag;
    // False where the expected ratio deliberately differs from what ffprobe reports.
    bool aspectAsFfprobe = true;
  } const cases[] = {
      // x264 writes 4:3 as aspect_ratio_idc 14, which the reader's table (1 to
      // 13) does not hold: the record has no ratio where ffprobe says 4:3.
      {"sar43.mp4", VideoIn() + AudioIn(44100, 1, 2) + "-c:v libx264 -pix_fmt yuv420p -vf setsar=4/3 -c:a aac",
       MediaFourCC('A', 'V', 'C', '1'), 0, 0, 255, false},
      {"a.mp4", VideoIn() + AudioIn() + "-c:v libx264 -pix_fmt yuv420p -vf setsar=5/4 -c:a aac -b:a 64k -movflags +faststart",
       MediaFourCC('A', 'V', 'C', '1'), 5, 4, 255},
      {"moovlast.mp4", VideoIn() + AudioIn(48000, 1, 2) + "-c:v libx264 -vf setsar=1 -c:a aac", MediaFourCC('A', 'V', 'C', '1'), 1, 1, 255},
      {"a.3gp", VideoIn("176x144", 15) + AudioIn(8000) + "-c:v mpeg4 -vf setsar=12/11 -c:a aac -ar 8000",
       MediaFourCC('M', 'P', '4', 'V'), 12, 11, 255},
      {"a.m4a", AudioIn(48000, 2, 2) + "-c:a aac -b:a 96k", 0, 0, 0, 255},
      {"mono.m4a", AudioIn(22050) + "-c:a aac", 0, 0, 0, 255},
      {"mp3.mp4", VideoIn() + AudioIn(44100, 1, 2) + "-c:v mpeg4 -c:a libmp3lame", MediaFourCC('M', 'P', '4', 'V'), 1, 1, 85},
  };
  for (const Case& c : cases) {
    std::string path = Make(c.name, c.args);
    MEDIA_INFO info = ProbeFile(path);
    SCOPED_TRACE(c.name);
    EXPECT_EQ(info.status, 0);
    EXPECT_EQ(info.format, DWORD(MEDIA_FORMAT_MP4));
    // Both sides drop the fraction: the record holds whole seconds.
    EXPECT_EQ(info.durationSec, DWORD(FfprobeNumber(path, "format=duration")));
    EXPECT_EQ(info.audioFormatTag, c.tag);
    EXPECT_EQ(info.sampleRate, DWORD(FfprobeNumber(path, "stream=sample_rate", "a:0")));
    // The sample entry says 2 for mono too; the AAC configuration holds the count.
    EXPECT_EQ(info.channels, DWORD(FfprobeNumber(path, "stream=channels", "a:0")));
    EXPECT_NEAR(double(info.audioBitRate), FfprobeNumber(path, "stream=bit_rate", "a:0"), 2000.0);
    EXPECT_EQ(info.videoFourCC, c.fourCC);
    if (c.fourCC) {
      EXPECT_EQ(info.videoWidth, DWORD(FfprobeNumber(path, "stream=width", "v:0")));
      EXPECT_EQ(info.videoHeight, DWORD(FfprobeNumber(path, "stream=height", "v:0")));
      EXPECT_EQ(info.aspectX, c.aspectX);
      EXPECT_EQ(info.aspectY, c.aspectY);
      if (c.aspectAsFfprobe)
        EXPECT_EQ(std::to_string(info.aspectX) + ":" + std::to_string(info.aspectY),
                  Ffprobe(path, "stream=sample_aspect_ratio", "v:0"));
      std::string rate = Ffprobe(path, "stream=avg_frame_rate", "v:0");  // "25/1"
      // atof stops at the slash, so "25/1" gives 25 over 1, and the frame duration should be near
      // 40,000 microseconds.
      double fps = std::atof(rate.c_str()) / std::atof(rate.substr(rate.find('/') + 1).c_str());
      EXPECT_NEAR(double(info.frameDurationUs), 1e6 / fps, 1000.0);
      // Allows 5 percent plus 1000 bit/s, since the two readers need not measure the rate in the
      // same way.
      EXPECT_NEAR(double(info.videoBitRate), FfprobeNumber(path, "stream=bit_rate", "v:0"),
                  0.05 * FfprobeNumber(path, "stream=bit_rate", "v:0") + 1000);
    }
    // A second opinion on the rate, taken only where mediainfo is installed.
    if (hutest::HaveTool("mediainfo"))
      EXPECT_EQ(std::to_string(info.sampleRate), Mediainfo(path, "Audio", "%SamplingRate%"));
  }
}

}  // namespace
