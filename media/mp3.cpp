// MPEG audio (layers I to III of MPEG-1, MPEG-2 and MPEG-2.5) with ID3v2 and
// ID3v1 tags.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "probe_support.h"

namespace {

constexpr DWORD kScanWindow = 2097152;
constexpr DWORD kHeadBlock = 1024;
// The scan reads a first small step, since frames mostly start at once, then
// growing ones.
constexpr DWORD kFirstScanStep = 4096;
constexpr DWORD kScanStep = 65536;

// Bit rates in kbit/s: [row][index], rows MPEG-1 layer I, II, III, then
// MPEG-2/2.5 layer I, and MPEG-2/2.5 layers II and III.
const WORD kBitRates[5][16] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
};

// Raw header fields: version 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5, 1 reserved;
// layer 3 layer I, 2 layer II, 1 layer III, 0 reserved.
struct FrameHeader {
  int version, layer, bitRateIndex, sampleRateIndex, padding, channelMode;
};

FrameHeader Decode(const BYTE* p) {
  return {(p[1] >> 3) & 3, (p[1] >> 1) & 3, p[2] >> 4, (p[2] >> 2) & 3, (p[2] >> 1) & 1, p[3] >> 6};
}

DWORD BitRateKbps(const FrameHeader& h) {
  if (h.layer == 0) return 0;
  int row = h.version == 3 ? 3 - h.layer : (h.layer == 3 ? 3 : 4);
  return kBitRates[row][h.bitRateIndex];
}

DWORD SampleRate(const FrameHeader& h) {
  static const DWORD kRates[4][3] = {{11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};
  return h.sampleRateIndex < 3 ? kRates[h.version][h.sampleRateIndex] : 0;
}

DWORD FrameLength(const FrameHeader& h) {
  DWORD rate = SampleRate(h);
  if (rate == 0) return 0;
  DWORD k = 0, slot = 1;
  if (h.layer == 3) {
    k = 12;
    slot = 4;
  } else if (h.layer == 2 || (h.layer == 1 && h.version == 3)) {
    k = 144;
  } else if (h.layer == 1) {
    k = 72;
  }
  return (BitRateKbps(h) * 1000 * k / rate + DWORD(h.padding)) * slot;
}

bool IsSync(const BYTE* p) { return p[0] == 0xFF && (p[1] & 0xE0) == 0xE0; }

// The first position of two consecutive frame headers in the window
// [start, start + want) of the file, or -1. The window is read in steps and
// the scan stops at the first pair: a candidate is decided once the bytes it
// needs are in, so the answer is the one over the whole window. False when a
// read fails.
bool ScanForFramePair(CMediaSource& file, DWORD start, DWORD want, long* found) {
  std::vector<BYTE> buf;  // window bytes [base, read)
  DWORD base = 0, read = 0, i = 0;
  bool ended = false;
  *found = -1;
  for (;;) {
    if (read < want) {
      DWORD step = read == 0 ? kFirstScanStep : std::min(read * 4, kScanStep);
      if (step > want - read) step = want - read;
      size_t had = buf.size();
      buf.resize(had + step);
      DWORD got = 0;
      if (!media::ReadAtMost(file, start + read, buf.data() + had, step, &got)) return false;
      buf.resize(had + got);
      read += got;
      ended = got < step || read == want;
    } else {
      ended = true;
    }
    auto w = [&](DWORD at) { return buf.data() + (at - base); };  // by window offset
    for (; ended ? i + 4 < read : i + 4 <= read; ++i) {
      if (!IsSync(w(i))) continue;
      FrameHeader a = Decode(w(i));
      if (a.version == 1 || a.bitRateIndex == 15 || a.sampleRateIndex == 3) continue;
      DWORD len = FrameLength(a);
      if (len == 0) continue;
      if (ULONGLONG(i) + len + 4 > read) {
        if (!ended) break;  // the second header is not in yet
        continue;           // past the window's end
      }
      const BYTE* q = w(i + len);
      if (!IsSync(q)) continue;
      FrameHeader b = Decode(q);
      if (b.version != a.version || b.layer != a.layer || b.bitRateIndex == 15 || b.sampleRateIndex == 3) continue;
      *found = long(i);
      return true;
    }
    if (ended) return true;
    // Keep only the bytes from the first undecided candidate on.
    buf.erase(buf.begin(), buf.begin() + (i - base));
    base = i;
  }
}

// A header that continues the stream the first frame began: same version,
// layer and sample rate, a bit rate from the table.
bool Continues(const BYTE* p, const FrameHeader& first) {
  if (!IsSync(p)) return false;
  FrameHeader h = Decode(p);
  return h.version == first.version && h.layer == first.layer && h.sampleRateIndex == first.sampleRateIndex &&
         h.bitRateIndex != 0 && h.bitRateIndex != 15;
}

// Frames counted in some bytes of the stream: how many start there, and the
// bytes over which their starts were looked for.
struct FrameTally {
  ULONGLONG frames = 0, span = 0;
  bool mixed = false;  // not every frame has the first one's bit rate
};

// Counts the frames that start in b[0, n), from the first header pair that
// continues `first`, each header leading to the next. `resync`: after a
// break, look for the chain again (a whole stream); otherwise the count ends
// there (a window of it). The span runs from 0 to where starts were still
// seen, so frames ÷ span is the rate of starts whatever the frames' lengths.
void CountFrames(const BYTE* b, DWORD n, const FrameHeader& first, bool resync, FrameTally* t) {
  DWORD i = 0, frames = 0;
  bool inChain = false, found = false;
  while (i + 4 <= n) {
    DWORD len = Continues(b + i, first) ? FrameLength(Decode(b + i)) : 0;
    if (len < 4) {
      if (inChain && !resync) break;
      inChain = false;
      ++i;
      continue;
    }
    // A chain starts only at a pair of headers; inside one, each header counts.
    if (!inChain) {
      if (ULONGLONG(i) + len + 4 > n) break;  // its pair cannot be seen here
      if (!Continues(b + i + len, first)) {
        ++i;
        continue;
      }
    }
    inChain = found = true;
    ++frames;
    if (Decode(b + i).bitRateIndex != first.bitRateIndex) t->mixed = true;
    i += len;
  }
  if (!found) return;
  t->frames += frames;
  t->span += i + 4 <= n ? i : n - 3;
}

// The frames of the audio [start, end): counted whole when that is small
// (*whole), else in windows spread evenly over it. False when a read fails.
constexpr DWORD kCountWhole = 196608;
constexpr DWORD kSampleWindow = 4096;
constexpr DWORD kSamples = 48;

bool TallyStream(CMediaSource& file, DWORD start, DWORD end, const FrameHeader& first, FrameTally* t, bool* whole) {
  *whole = end - start <= kCountWhole;
  std::unique_ptr<BYTE[]> buf(new BYTE[*whole ? end - start : kSampleWindow]);  // read over, not cleared
  if (*whole) {
    if (!media::ReadAt(file, start, buf.get(), end - start)) return false;
    CountFrames(buf.get(), end - start, first, true, t);
    return true;
  }
  const DWORD span = end - start - kSampleWindow;
  for (DWORD k = 0; k < kSamples; ++k) {
    DWORD at = start + DWORD(ULONGLONG(span) * k / (kSamples - 1));
    if (!media::ReadAt(file, at, buf.get(), kSampleWindow)) return false;
    CountFrames(buf.get(), kSampleWindow, first, false, t);
  }
  return true;
}

DWORD Syncsafe(const BYTE* p) { return (DWORD(p[0] & 0x7F) << 21) | ((p[1] & 0x7F) << 14) | ((p[2] & 0x7F) << 7) | (p[3] & 0x7F); }

struct TextFrame {
  const char* v2;
  const char* v3;
  size_t textOffset;  // offset of the field in MEDIA_INFO
  size_t flagOffset;
};

const TextFrame kTextFrames[] = {
    {"TT2", "TIT2", offsetof(MEDIA_INFO, title), offsetof(MEDIA_INFO, hasTitle)},
    {"TP1", "TPE1", offsetof(MEDIA_INFO, artist), offsetof(MEDIA_INFO, hasArtist)},
    {"TAL", "TALB", offsetof(MEDIA_INFO, album), offsetof(MEDIA_INFO, hasAlbum)},
    {"TRK", "TRCK", offsetof(MEDIA_INFO, track), offsetof(MEDIA_INFO, hasTrack)},
    {"TCO", "TCON", offsetof(MEDIA_INFO, genre), offsetof(MEDIA_INFO, hasGenre)},
    {"TCM", "TCOM", offsetof(MEDIA_INFO, composer), offsetof(MEDIA_INFO, hasComposer)},
    {"TYE", "TYER", offsetof(MEDIA_INFO, year), offsetof(MEDIA_INFO, hasYear)},
};

void DecodeTextFrame(MEDIA_INFO& info, const TextFrame& f, const BYTE* data, DWORD size) {
  WCHAR* field = reinterpret_cast<WCHAR*>(reinterpret_cast<BYTE*>(&info) + f.textOffset);
  BOOL* flag = reinterpret_cast<BOOL*>(reinterpret_cast<BYTE*>(&info) + f.flagOffset);
  const BYTE* text = data + 1;
  DWORD bytes = size - 1;
  switch (data[0]) {
    case 0:
      media::SetAnsiText(field, flag, text, bytes);
      break;
    case 1: {
      bool bigEndian = bytes >= 2 && text[0] == 0xFE && text[1] == 0xFF;
      DWORD skip = bytes >= 2 ? 2 : bytes;
      media::SetUtf16Text(field, flag, text + skip, bytes - skip, bigEndian);
      break;
    }
    case 2:
      media::SetUtf16Text(field, flag, text, bytes, true);
      break;
    default:
      media::SetUtf8Text(field, flag, text, bytes);
      break;
  }
}

// Longest text a field takes: 127 code units need at most this many bytes in
// any of the encodings, so a longer frame is read only this far.
constexpr DWORD kTextFrameRead = 1024;

// Walks the ID3v2 frames in the first `size` bytes of the file, reading each
// frame header from the file and only the text frames it keeps, so a large
// cover picture is never held in memory.
void ReadId3v2(MEDIA_INFO& info, CMediaSource& file, int major, DWORD size) {
  const DWORD idLength = major == 2 ? 3 : 4;
  const DWORD headerLength = major == 2 ? 6 : 10;
  ULONGLONG pos = 10;
  while (pos + 10 < size) {
    BYTE h[10];
    if (!media::ReadAt(file, DWORD(pos), h, sizeof h)) return;
    bool padding = true;
    for (DWORD k = 0; k < idLength; ++k) padding = padding && h[k] == 0;
    if (padding) break;
    DWORD frameSize;
    if (major == 2)
      frameSize = (DWORD(h[3]) << 16) | (h[4] << 8) | h[5];
    else if (major == 4)
      frameSize = Syncsafe(h + 4);
    else
      frameSize = (DWORD(h[4]) << 24) | (DWORD(h[5]) << 16) | (h[6] << 8) | h[7];
    ULONGLONG data = pos + headerLength;
    if (frameSize != 0 && data + frameSize <= size) {
      for (const TextFrame& f : kTextFrames) {
        const char* id = major == 2 ? f.v2 : f.v3;
        if (std::memcmp(h, id, idLength) != 0) continue;
        BYTE text[kTextFrameRead];
        DWORD bytes = frameSize < kTextFrameRead ? frameSize : kTextFrameRead;
        if (media::ReadAt(file, DWORD(data), text, bytes)) DecodeTextFrame(info, f, text, bytes);
      }
    }
    pos = data + frameSize;
  }
}

HRESULT ParseMp3(MEDIA_INFO& info, CMediaSource& file, DWORD fileSize, DWORD scanPos, DWORD first) {
  if (fileSize < scanPos) return E_FAIL;
  // The bytes before the first frame must be there; the tag walk reads them
  // frame by frame.
  BYTE lead[10] = {}, last = 0;
  DWORD leadBytes = first < sizeof lead ? first : DWORD(sizeof lead);
  if (first != 0 && (!media::ReadAt(file, 0, lead, leadBytes) || !media::ReadAt(file, first - 1, &last, 1)))
    return E_FAIL;
  if (first > 20 && std::memcmp(lead, "ID3", 3) == 0) ReadId3v2(info, file, lead[3], first);

  const bool id3v1 = media::ReadId3v1(info, file, fileSize);

  BYTE head[256] = {};
  DWORD got = 0;
  if (!media::ReadAtMost(file, first, head, sizeof head, &got) || got < 4 || !IsSync(head)) {
    info.status = E_FAIL;
    return E_FAIL;
  }
  FrameHeader h = Decode(head);
  bool mono = h.channelMode == 3;
  DWORD xingAt = h.version == 3 ? (mono ? 21 : 36) : (mono ? 13 : 21);
  DWORD frames = 0;
  if (std::memcmp(head + xingAt, "Xing", 4) == 0) {
    CByteReader r(head + xingAt + 4, 8);
    DWORD flags = r.ReadU32BE();
    if (flags & 1) frames = r.ReadU32BE();
  }
  if (h.version == 1) {
    info.status = E_FAIL;
    return E_FAIL;
  }

  info.audioFormatTag = h.layer == 1 ? MEDIA_AUDIO_MP3 : MEDIA_AUDIO_MPEG;
  info.audioBitRate = BitRateKbps(h) * 1000;
  info.sampleRate = SampleRate(h);
  info.channels = mono ? 1 : 2;
  info.format = MEDIA_FORMAT_MP3;
  info.videoFourCC = 0;
  info.status = 0;

  // The audio is what follows the first frame's start, so a tag in front (a
  // cover picture) does not count as playing time.
  DWORD audio = (first != 0 && fileSize > first) ? fileSize - first : fileSize;
  if (frames == 0) {
    if (info.audioBitRate / 8 != 0) info.durationSec = audio / (info.audioBitRate / 8);
    // Without a frame count, a stream whose first frames change their bit
    // rate is variable: its length comes from the frames themselves, counted
    // or sampled across the file, not from the first frame's rate.
    const DWORD end = id3v1 && fileSize - first > 128 ? fileSize - 128 : fileSize;
    if (end > first) {
      FrameTally head;
      BYTE block[kFirstScanStep];
      DWORD n = 0;
      if (media::ReadAtMost(file, first, block, std::min<DWORD>(sizeof block, end - first), &n))
        CountFrames(block, n, h, false, &head);
      FrameTally all;
      bool whole = false;
      if (head.mixed && TallyStream(file, first, end, h, &all, &whole) && all.frames != 0 && all.span != 0 &&
          info.sampleRate != 0) {
        const double samples = h.layer == 3 ? 384 : (h.layer == 1 && h.version != 3 ? 576 : 1152);
        const double frames = whole ? double(all.frames) : double(end - first) * double(all.frames) / double(all.span);
        const double seconds = frames * samples / info.sampleRate;
        info.durationSec = DWORD(seconds);
        info.audioBitRate = DWORD(double(end - first) * 8 / seconds);
      }
    }
  } else {
    info.isVbr = 1;
    DWORD samples = h.layer == 3 ? 384 : (h.layer == 1 && h.version != 3 ? 576 : 1152);
    if (info.sampleRate != 0) {
      info.audioBitRate = (audio / frames) * info.sampleRate / (samples / 8);
      info.durationSec = samples * frames / info.sampleRate;
    }
  }
  return S_OK;
}

}  // namespace

namespace media {

bool ReadId3v1(MEDIA_INFO& info, CMediaSource& file, DWORD fileSize) {
  BYTE t[128];
  if (fileSize < sizeof t || !ReadAt(file, fileSize - sizeof t, t, sizeof t)) return false;
  if (std::memcmp(t, "TAG", 3) != 0) return false;
  if (!info.hasTitle) SetAnsiText(info.title, &info.hasTitle, t + 3, 30);
  if (!info.hasArtist) SetAnsiText(info.artist, &info.hasArtist, t + 33, 30);
  if (!info.hasAlbum) SetAnsiText(info.album, &info.hasAlbum, t + 63, 30);
  if (!info.hasYear) SetAnsiText(info.year, &info.hasYear, t + 93, 4);
  if (!info.hasGenre && t[127] != 0xFF) {
    info.genreIndex = t[127];
    info.hasGenre = 1;
  }
  return true;
}

}  // namespace media

int ProbeMp3File(CMediaProbe* probe, CMediaSource& file) {
  DWORD size = 0;
  if (!media::QuerySize(file, kHeadBlock, &size)) return 0;
  BYTE head[kHeadBlock];
  if (!media::ReadAt(file, 0, head, kHeadBlock)) return 0;
  // The later probes' signatures: their data can hold frame pairs by chance.
  for (const char* signature : {"FLV", "fLaC", "MAC "})
    if (std::memcmp(head, signature, std::strlen(signature)) == 0) return 0;

  ULONGLONG tagSize = 0;
  bool tagged = false;
  if (std::memcmp(head, "ID3", 3) == 0 && head[4] == 0) {
    tagged = true;
    tagSize = Syncsafe(head + 6);
    if (head[3] == 4 && (head[5] & 0x10)) tagSize += 10;
  }
  // The tag and a block after it must be there; reading the block that ends
  // the range shows that without holding the tag in memory.
  if (ULONGLONG(size) < tagSize + kHeadBlock) return 0;
  if (tagSize != 0) {
    BYTE tail[kHeadBlock];
    if (!media::ReadAt(file, DWORD(tagSize), tail, kHeadBlock)) return 0;
  }

  // Audio starts at 0 without a tag and right after the tag (its 10-byte
  // header, its data and any footer) with one, so tag data such as a cover
  // picture is never taken for frames.
  const DWORD start = tagged ? DWORD(tagSize + 10) : 0;
  DWORD want = size - start < kScanWindow ? size - start : kScanWindow;
  long i = 0;
  if (!ScanForFramePair(file, start, want, &i) || i < 0) return 0;

  probe->m_info.fileSize = size;
  ParseMp3(probe->m_info, file, size, DWORD(i), start + DWORD(i));
  return 1;
}
