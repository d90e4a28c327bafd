// The MPEG program stream probe (MPEG-1 and MPEG-2, plain or in the Video CD
// RIFF "CDXA" form): first and last clock references, the first sequence
// header, and the first MPEG audio, LPCM or AC-3 stream.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "kernel/debug.h"
#include "media/media_info.h"
#include "probe_support.h"

namespace {

constexpr DWORD kMinSize = 262144;
constexpr DWORD kScanBytes = 2097152;
constexpr DWORD kVcdChunk = 131064;
// The end of a plain stream is searched in steps growing to 64 KiB.
constexpr DWORD kTailStep = 4096, kMaxTailStep = 65536, kSeam = 16;
constexpr ULONGLONG kNoClock = ~0ull;

constexpr DWORD kFrameDuration[16] = {0, 417083, 416667, 400000, 333667, 333333, 200000, 166833, 166667};
// Bit rates in kbit/s by [MPEG-1 ? 0 : 1][layer 1..3 - 1][index].
constexpr WORD kBitRates[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}}};
constexpr DWORD kSampleRates[4][3] = {{11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};
constexpr DWORD kLpcmRates[4] = {48000, 96000, 44100, 32000};
constexpr DWORD kAc3Rates[3] = {48000, 44100, 32000};
constexpr WORD kAc3BitRates[19] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448, 512, 576, 640};
constexpr DWORD kAc3Channels[8] = {2, 1, 2, 3, 3, 4, 4, 5};

// The file's bytes as the probe has read them: every read is served from
// what was read before where it can, so no byte is read from the file twice.
class ReadOnce {
 public:
  // What becomes of bytes read from the file: copied and remembered, or not
  // remembered (nothing reads them again).
  enum class Keep { Copy, No };
  explicit ReadOnce(CMediaSource& file) : m_file(file) {}
  bool Read(DWORD offset, BYTE* out, DWORD bytes, Keep keep = Keep::Copy) {
    DWORD at = offset;
    const DWORD end = offset + bytes;
    while (at < end) {
      // The piece holding `at`, else the gap up to the next piece.
      const Piece* holder = nullptr;
      DWORD gapEnd = end;
      for (const Piece& p : m_pieces) {
        if (p.offset <= at && at < p.offset + p.size) holder = &p;
        else if (p.offset > at && p.offset < gapEnd) gapEnd = p.offset;
      }
      if (holder) {
        DWORD n = DWORD(std::min<ULONGLONG>(end, ULONGLONG(holder->offset) + holder->size) - at);
        std::memcpy(out + (at - offset), holder->data + (at - holder->offset), n);
        at += n;
        continue;
      }
      BYTE* dest = out + (at - offset);
      if (!media::ReadAt(m_file, at, dest, gapEnd - at)) return false;
      if (keep == Keep::Copy) {
        // Not zeroed first: the read has just filled what is copied.
        Piece piece{at, gapEnd - at, nullptr, std::unique_ptr<BYTE[]>(new BYTE[gapEnd - at])};
        std::memcpy(piece.own.get(), dest, piece.size);
        piece.data = piece.own.get();
        m_pieces.push_back(std::move(piece));
      }
      at = gapEnd;
    }
    return true;
  }
  // Remembers bytes read with Keep::No after all (a copy), where nothing
  // read before holds them.
  void Remember(DWORD offset, const BYTE* data, DWORD bytes) {
    for (DWORD at = offset, end = offset + bytes; at < end;) {
      const Piece* holder = nullptr;
      DWORD gapEnd = end;
      for (const Piece& p : m_pieces) {
        if (p.offset <= at && at < p.offset + p.size) holder = &p;
        else if (p.offset > at && p.offset < gapEnd) gapEnd = p.offset;
      }
      if (holder) {
        at = DWORD(std::min<ULONGLONG>(end, ULONGLONG(holder->offset) + holder->size));
        continue;
      }
      Piece piece{at, gapEnd - at, nullptr, std::unique_ptr<BYTE[]>(new BYTE[gapEnd - at])};
      std::memcpy(piece.own.get(), data + (at - offset), piece.size);
      piece.data = piece.own.get();
      m_pieces.push_back(std::move(piece));
      at = gapEnd;
    }
  }

 private:
  struct Piece {
    DWORD offset, size;
    const BYTE* data;
    std::unique_ptr<BYTE[]> own;
  };
  CMediaSource& m_file;
  std::vector<Piece> m_pieces;
};

// The bytes [base, base + length) of the file, read in steps as a scan
// reaches them into a buffer of at most 68 KiB that slides along: a scan
// keeps what it still looks at (a whole packet fits) and lets go of the rest.
// Positions are the window's; At(pos) is valid until the next Ensure.
class LazyWindow {
 public:
  static constexpr DWORD kCapacity = 69632;  // a whole packet (up to 65,541 bytes) and more
  // `buffer`: one of kCapacity bytes to use, else the window makes its own.
  LazyWindow(ReadOnce& bytes, DWORD base, DWORD length, ReadOnce::Keep keep, BYTE* buffer = nullptr)
      : m_bytes(bytes), m_base(base), m_length(length), m_keep(keep),
        m_capacity(buffer ? kCapacity : std::min(length, kCapacity)), m_buf(buffer) {}
  DWORD Loaded() const { return m_loaded; }
  DWORD Start() const { return m_start; }
  DWORD Length() const { return m_length; }
  const BYTE* At(DWORD pos) const { return m_buf + (pos - m_start); }
  // Makes [from, upto) present (upto at most the length); bytes before
  // `from` may go. False when a read fails or the range does not fit.
  bool Ensure(DWORD upto, DWORD from) {
    if (upto > m_length) upto = m_length;
    if (upto <= m_loaded) return true;
    if (from < m_start || upto - from > m_capacity) return false;
    if (!m_buf) {
      m_own.reset(new BYTE[m_capacity ? m_capacity : 1]);  // not cleared: read over
      m_buf = m_own.get();
    }
    DWORD want = m_loaded == 0 ? kFirstStep : m_loaded + std::min(m_loaded, kStep);
    if (want < upto) want = upto;
    if (want > m_length) want = m_length;
    if (want > m_start + m_capacity) {
      // Slide: keep from `from` on.
      const DWORD keep = from < m_loaded ? m_loaded - from : 0;
      if (keep) std::memmove(m_buf, m_buf + (from - m_start), keep);
      m_start = from < m_loaded ? from : m_loaded;
      if (want > m_start + m_capacity) want = m_start + m_capacity;
    }
    if (!m_bytes.Read(m_base + m_loaded, m_buf + (m_loaded - m_start), want - m_loaded, m_keep)) return false;
    m_loaded = want;
    return true;
  }

 private:
  static constexpr DWORD kFirstStep = 4096, kStep = 65536;
  ReadOnce& m_bytes;
  DWORD m_base, m_length;
  ReadOnce::Keep m_keep;
  DWORD m_capacity;
  BYTE* m_buf;
  std::unique_ptr<BYTE[]> m_own;
  DWORD m_start = 0, m_loaded = 0;  // the buffer holds [m_start, m_loaded)
};

struct MpegPsParseState {
  ReadOnce* file = nullptr;
  ULONGLONG packOffset = 0;
  DWORD fileSize = 0;
  bool vcd = false;
  bool mpeg1 = false;
  DWORD durationSec = 0;
  DWORD width = 0, height = 0, bitRate = 0, aspectCode = 0;
  ULONGLONG frameDuration = 0;
  bool haveVideo = false, haveAudio = false;
  // MPEG audio header fields, or the private sub-stream's.
  DWORD version = 0, layer = 0, bitRateIndex = 0, rateIndex = 0, channelMode = 0;
  BYTE subStream = 0;
  DWORD lpcmRate = 0, lpcmChannels = 0;
  DWORD ac3Rate = 0, ac3Size = 0, ac3Mode = 0, ac3Lfe = 0;
};

// Moves `pos` past the next start code 00 00 01 xx before `limit`; returns
// the code byte, or -1 when none was found.
int NextStartCode(const BYTE* b, DWORD limit, DWORD* pos) {
  // The earliest 00 00 01 at or after *pos whose code byte lies before
  // `limit` - 1: found by its 01 byte, which memchr looks for many bytes a step.
  DWORD q = *pos + 2;
  while (q + 2 <= limit) {
    const void* hit = std::memchr(b + q, 1, limit - 1 - q);
    if (!hit) break;
    q = DWORD(static_cast<const BYTE*>(hit) - b);
    if (b[q - 1] == 0 && b[q - 2] == 0) {
      *pos = q + 2;
      return b[q + 1];
    }
    ++q;
  }
  *pos = limit;
  return -1;
}

// The clock reference of a pack header at `p` (the bytes after 00 00 01 BA),
// in 100-ns units; kNoClock when the markers are wrong.
ULONGLONG ReadScr(const BYTE* p, bool* mpeg1) {
  if ((p[0] & 0xF0) == 0x20) {
    if (!(p[0] & 1) || !(p[2] & 1) || !(p[4] & 1)) {
      platform::DebugWrite("ERROR: GetSCR ERROR(MPEG1)\n");
      return kNoClock;
    }
    ULONGLONG scr = (ULONGLONG(p[0] >> 1) & 7) << 30 | ULONGLONG(p[1]) << 22 | ULONGLONG(p[2] >> 1) << 15 |
                    ULONGLONG(p[3]) << 7 | (p[4] >> 1);
    *mpeg1 = true;
    return scr * 1000 / 9;
  }
  if ((p[0] & 0xC4) == 0x44 && (p[2] & 4) && (p[4] & 4) && (p[5] & 1)) {
    ULONGLONG base = (ULONGLONG(p[0] >> 3) & 7) << 30 | ULONGLONG(p[0] & 3) << 28 | ULONGLONG(p[1]) << 20 |
                     ULONGLONG(p[2] >> 3) << 15 | ULONGLONG(p[2] & 3) << 13 | ULONGLONG(p[3]) << 5 | (p[4] >> 3);
    ULONGLONG ext = (ULONGLONG(p[4] & 3) << 7) | (p[5] >> 1);
    return (base * 300 + ext) * 10 / 27;
  }
  platform::DebugWrite("ERROR: GetSCR ERROR\n");
  return kNoClock;
}

// Every valid clock reference in b[0, limit) with its pack header wholly
// inside `length`: calls `take` for each.
template <typename Take>
void ScanClocks(const BYTE* b, DWORD length, DWORD limit, bool* mpeg1, Take take) {
  DWORD pos = 0;
  while (pos < limit) {
    int code = NextStartCode(b, limit, &pos);
    if (code < 0) break;
    if (code == 0xBA && pos + 6 <= length) {
      ULONGLONG scr = ReadScr(b + pos, mpeg1);
      if (scr != kNoClock && !take(scr, pos)) return;
    } else if (code == 0xB9 && !take(kNoClock, pos)) {
      return;
    }
  }
}

// NextStartCode over a window read as far as the search goes. -2 when a
// read fails.
int NextStartCode(LazyWindow& w, DWORD limit, DWORD* pos) {
  for (;;) {
    if (!w.Ensure(*pos + 5, *pos)) return -2;
    const DWORD have = std::min(limit, w.Loaded());
    // The buffer's bytes from its start, positions counted from there.
    const DWORD start = w.Start();
    DWORD p = *pos - start;
    int code = NextStartCode(w.At(start), have - start, &p);
    p += start;
    if (code >= 0 || have >= limit) {
      // The code byte after 00 00 01 at p - 4 is in; so is one byte more
      // where the unrolled step looked at it.
      *pos = p;
      return code;
    }
    // A code wholly before `have` would have been found: go on from where
    // one could still start.
    if (have >= 3 && have - 3 > *pos) *pos = have - 3;
    if (!w.Ensure(w.Loaded() + 1, *pos)) return -2;
  }
}

// ScanClocks over a window read as far as the scan goes; false when a read
// fails.
template <typename Take>
bool ScanClocks(LazyWindow& w, DWORD length, DWORD limit, bool* mpeg1, Take take) {
  DWORD pos = 0;
  while (pos < limit) {
    int code = NextStartCode(w, limit, &pos);
    if (code == -2) return false;
    if (code < 0) break;
    if (code == 0xBA && pos + 6 <= length) {
      if (!w.Ensure(pos + 6, pos)) return false;
      ULONGLONG scr = ReadScr(w.At(pos), mpeg1);
      if (scr != kNoClock && !take(scr, pos)) return true;
    } else if (code == 0xB9 && !take(kNoClock, pos)) {
      return true;
    }
  }
  return true;
}

// Skips the PES header; `pos` stands after the 16-bit length. False when the
// header runs past `end`.
bool SkipPesHeader(const BYTE* b, DWORD end, DWORD* pos) {
  DWORD i = *pos;
  for (int n = 0; n < 17 && i < end && b[i] == 0xFF; ++n) ++i;
  if (i >= end) return false;
  if (b[i] & 0x80) {
    if (i + 3 > end) return false;
    if ((b[i + 1] >> 6) == 1) {
      platform::DebugWrite("PES Packet Parse ERROR: PTS_DTS_flags =0x01\r\n");
      *pos = i + 2;
      return true;
    }
    i += 3 + b[i + 2];
  } else {
    if ((b[i] & 0xC0) == 0x40) i += 2;
    if (i >= end) return false;
    if ((b[i] & 0xF0) == 0x20) i += 5;
    else if ((b[i] & 0xF0) == 0x30) i += 10;
    else if (b[i] == 0x0F) i += 1;
  }
  if (i > end) return false;
  *pos = i;
  return true;
}

void FindMpegAudio(MpegPsParseState& st, const BYTE* b, DWORD from, DWORD end) {
  for (DWORD i = from; i + 4 <= end; ++i) {
    if (b[i] != 0xFF || (b[i + 1] & 0xE0) != 0xE0) continue;
    DWORD version = (b[i + 1] >> 3) & 3, layer = (b[i + 1] >> 1) & 3;
    DWORD bitIndex = b[i + 2] >> 4, rateIndex = (b[i + 2] >> 2) & 3;
    if (bitIndex == 15 || rateIndex == 3) continue;
    st.version = version;
    st.layer = layer;
    st.bitRateIndex = bitIndex;
    st.rateIndex = rateIndex;
    st.channelMode = b[i + 3] >> 6;
    st.haveAudio = true;
    return;
  }
}

void FindSequenceHeader(MpegPsParseState& st, const BYTE* b, DWORD from, DWORD end) {
  for (DWORD i = from; i + 12 <= end; ++i) {
    if (b[i] != 0 || b[i + 1] != 0 || b[i + 2] != 1 || b[i + 3] != 0xB3 || (b[i + 7] & 0x0F) == 0) continue;
    st.width = (DWORD(b[i + 4]) << 4) | (b[i + 5] >> 4);
    st.height = (DWORD(b[i + 5] & 0x0F) << 8) | b[i + 6];
    st.aspectCode = b[i + 7] >> 4;
    st.frameDuration = kFrameDuration[b[i + 7] & 0x0F];
    st.bitRate = ((DWORD(b[i + 8]) << 10) | (DWORD(b[i + 9]) << 2) | (b[i + 10] >> 6)) * 400;
    st.haveVideo = true;
    return;
  }
}

void ReadPrivateStream(MpegPsParseState& st, const BYTE* b, DWORD from, DWORD end) {
  if (from >= end) return;
  BYTE id = b[from];
  if (id >= 0xA0 && id <= 0xAF) {
    if (end - from < 6) return;
    st.lpcmRate = (b[from + 5] >> 4) & 3;
    st.lpcmChannels = b[from + 5] & 7;
    st.subStream = id;
    st.haveAudio = true;
  } else if ((id >= 0x80 && id <= 0x87) || (id >= 0xC0 && id <= 0xCF)) {
    for (DWORD i = from + 1; i + 10 <= end; ++i) {
      if (b[i] != 0x0B || b[i + 1] != 0x77) continue;
      st.ac3Rate = b[i + 4] >> 6;
      st.ac3Size = b[i + 4] & 0x3F;
      DWORD bits = (DWORD(b[i + 6]) << 8) | b[i + 7];  // mode in the top 3 bits
      DWORD mode = bits >> 13;
      int at = 12;  // the 13 bits after the mode, top first
      if ((mode & 1) && mode != 1) at -= 2;
      if (mode & 4) at -= 2;
      if (mode == 2) at -= 2;
      st.ac3Mode = mode;
      st.ac3Lfe = (bits >> at) & 1;
      st.subStream = id;
      st.haveAudio = true;
      return;
    }
  }
}

HRESULT ParseMpegPs(MpegPsParseState& st, MEDIA_INFO& info) {
  if (st.packOffset >= st.fileSize) return E_FAIL;
  // One buffer for the search of the end and then for the walk, on the stack:
  // a probe of many files makes no fresh allocation of its size for each.
  BYTE scratch[LazyWindow::kCapacity];
  const DWORD pack = DWORD(st.packOffset);
  const DWORD remain = st.fileSize - pack;
  // First clock reference.
  ULONGLONG first = kNoClock;
  {
    DWORD want = st.vcd ? kScanBytes : 256;
    if (want > remain) want = remain;
    LazyWindow w(*st.file, pack, want, ReadOnce::Keep::Copy);
    if (!w.Ensure(256, 0)) return E_FAIL;
    if (want > 8 && !ScanClocks(w, want, want - 4, &st.mpeg1, [&](ULONGLONG scr, DWORD pos) {
          if (scr == kNoClock || pos >= want - 8) return scr == kNoClock;
          first = scr;
          return false;
        }))
      return E_FAIL;
  }
  if (first == kNoClock) return E_FAIL;
  // Last clock reference.
  ULONGLONG last = 0, lastOwn = 0;
  if (!st.vcd) {
    // The last valid clock of the file's last 256 KiB, searched backwards in
    // steps from the end: the step that holds one ends the search. Each step
    // takes the pack headers that start in it; their fields may reach into
    // the step read before.
    const DWORD window = kMinSize;  // the probe takes no smaller file
    const DWORD base = st.fileSize - window;
    BYTE* b = scratch;
    BYTE seam[kSeam];  // the first bytes of the step read before, which follow this one
    DWORD seamBytes = 0;
    bool found = false;
    for (DWORD hi = window, step = kTailStep; hi > 0 && !found; step = std::min(step * 2, kMaxTailStep)) {
      const DWORD lo = hi > step ? hi - step : 0;
      if (!st.file->Read(base + lo, b, hi - lo, ReadOnce::Keep::No)) return E_FAIL;
      std::memcpy(b + (hi - lo), seam, seamBytes);
      const DWORD end = hi + seamBytes;
      seamBytes = std::min(kSeam, hi - lo);
      std::memcpy(seam, b, seamBytes);
      // Codes whose code byte lies before the window's last 8 bytes, as a
      // scan of the whole window would take them.
      const DWORD limit = std::min(hi + 3, window - 8) - lo;
      ScanClocks(b, end - lo, limit, &st.mpeg1, [&](ULONGLONG scr, DWORD pos) {
        if (scr == kNoClock) return true;
        last = scr;
        found = true;
        // The pack's own length: its bytes to the end of the file at its mux
        // rate (50-byte units), when its header holds the rate.
        const BYTE* h = b + pos;
        DWORD mux = 0;
        if ((h[0] & 0xF0) == 0x20 && pos + 8 <= end - lo) mux = (DWORD(h[5] & 0x7F) << 15) | (DWORD(h[6]) << 7) | (h[7] >> 1);
        else if ((h[0] & 0xC0) == 0x40 && pos + 9 <= end - lo) mux = (DWORD(h[6]) << 14) | (DWORD(h[7]) << 6) | (h[8] >> 2);
        const ULONGLONG bytes = st.fileSize - (base + lo + pos - 4);
        lastOwn = mux ? bytes * 200000 / mux : 0;
        return true;
      });
      // The step that ends the search is remembered: the walk of a short
      // file may reach it.
      if (found) st.file->Remember(base + lo, b, hi - lo);
      hi = lo;
    }
  } else {
    std::vector<BYTE> b(kVcdChunk + 8);
    BYTE seam[8];
    std::memset(seam, 0xFF, sizeof seam);
    DWORD end = st.fileSize;
    for (int n = 0; n < 16 && last == 0; ++n) {
      if (end < kVcdChunk + 8) break;
      DWORD at = end - kVcdChunk;
      if (!st.file->Read(at, b.data(), kVcdChunk)) return E_FAIL;
      std::memcpy(b.data() + kVcdChunk, seam, 8);
      std::memcpy(seam, b.data(), 8);
      bool ended = false;
      ScanClocks(b.data(), kVcdChunk + 8, kVcdChunk + 8, &st.mpeg1, [&](ULONGLONG scr, DWORD) {
        if (scr == kNoClock) {
          if (last > 0) ended = true;
          return !ended;
        }
        last = scr;
        return true;
      });
      if (ended) break;
      end = at;
    }
  }
  if (last != 0 && first < last) st.durationSec = DWORD((last + lastOwn - first) / 10000000);

  // The stream walk over the first 2 MB, read as far as it goes; the last
  // reader of the file, so what it reads is not remembered.
  DWORD length = remain < kScanBytes ? remain : kScanBytes;
  LazyWindow w(*st.file, pack, length, ReadOnce::Keep::No, scratch);
  DWORD pos = 0;
  const DWORD limit = length > 1024 ? length - 1024 : 0;
  while (pos < limit && !(st.haveAudio && st.haveVideo)) {
    int code = NextStartCode(w, limit, &pos);
    if (code == -2) return E_FAIL;
    if (code < 0) break;
    if (!w.Ensure(pos + 10, pos)) return E_FAIL;
    const BYTE* b = w.At(pos);
    if (code == 0xBA) {
      if ((b[0] & 0xF0) == 0x20) {
        pos += 8;
        st.mpeg1 = true;
      } else {
        pos += 10 + (b[9] & 7);
      }
      continue;
    }
    if (code < 0xBB) continue;
    DWORD packet = (DWORD(b[0]) << 8) | b[1];
    DWORD end = pos + 2 + packet;
    if (end > length - 8) break;
    if (!w.Ensure(end, pos)) return E_FAIL;
    // The packet from its length field: payload positions count from there.
    b = w.At(pos);
    const DWORD packetEnd = end - pos;
    pos = end;
    if (code == 0xBB) continue;
    DWORD payload = 2;
    if (code >= 0xC0 && code <= 0xDF && !st.haveAudio) {
      if (SkipPesHeader(b, packetEnd, &payload)) FindMpegAudio(st, b, payload, packetEnd);
    } else if (code >= 0xE0 && code <= 0xEF && !st.haveVideo) {
      if (SkipPesHeader(b, packetEnd, &payload)) FindSequenceHeader(st, b, payload, packetEnd);
    } else if (code == 0xBD && !st.haveAudio) {
      if (SkipPesHeader(b, packetEnd, &payload)) ReadPrivateStream(st, b, payload, packetEnd);
    }
  }
  if (!st.haveAudio || !st.haveVideo) return E_FAIL;

  info.status = 0;
  info.videoFourCC = st.mpeg1 ? MediaFourCC('M', 'P', 'G', '1') : MediaFourCC('M', 'P', 'G', '2');
  info.format = st.mpeg1 ? MEDIA_FORMAT_MPEG1_PS : MEDIA_FORMAT_MPEG2_PS;
  info.durationSec = st.durationSec;
  info.videoWidth = st.width;
  info.videoHeight = st.height;
  info.frameDurationUs = DWORD(st.frameDuration / 10);
  info.videoBitRate = st.bitRate;
  static constexpr DWORD kAspect[5][2] = {{0, 0}, {1, 1}, {4, 3}, {16, 9}, {211, 100}};
  if (st.aspectCode == 1) {
    info.aspectX = 1;
    info.aspectY = 1;
  } else if (st.aspectCode >= 2 && st.aspectCode <= 4) {
    info.aspectX = st.height * kAspect[st.aspectCode][0];
    info.aspectY = st.width * kAspect[st.aspectCode][1];
  }
  if (st.subStream == 0) {
    int row = st.version == 3 ? 0 : 1;
    int layer = st.layer == 3 ? 0 : st.layer == 2 ? 1 : 2;  // layer field 3 is layer I
    info.audioFormatTag = MEDIA_AUDIO_MPEG;
    info.sampleRate = kSampleRates[st.version][st.rateIndex];
    info.audioBitRate = st.layer ? DWORD(kBitRates[row][layer][st.bitRateIndex]) * 1000 : 0;
    info.channels = st.channelMode == 3 ? 1 : 2;
  } else if (st.subStream >= 0xA0 && st.subStream <= 0xAF) {
    info.audioFormatTag = MEDIA_AUDIO_PCM;
    info.channels = st.lpcmChannels == 0 ? 1 : 2;
    info.sampleRate = kLpcmRates[st.lpcmRate];
    info.audioBitRate = info.channels * info.sampleRate * 16;
  } else {
    info.audioFormatTag = MEDIA_AUDIO_AC3;
    if (st.ac3Mode < 8 && st.ac3Rate < 3 && st.ac3Size < 38) {
      info.channels = kAc3Channels[st.ac3Mode] + st.ac3Lfe;
      info.sampleRate = kAc3Rates[st.ac3Rate];
      info.audioBitRate = DWORD(kAc3BitRates[st.ac3Size / 2]) * 1000;
    } else {
      info.audioFormatTag = info.channels = info.sampleRate = info.audioBitRate = 0;
    }
  }
  return S_OK;
}

}  // namespace

int ProbeMpegPsFile(CMediaProbe* probe, CMediaSource& file) {
  DWORD size = 0;
  if (!media::QuerySize(file, 256, &size)) return 0;
  ReadOnce bytes(file);
  BYTE head[256];
  if (!bytes.Read(0, head, sizeof head)) return 0;
  if (size < kMinSize) return 0;
  bool vcd = std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "CDXA", 4) == 0;
  DWORD length = vcd ? (size < kScanBytes ? size : kScanBytes) : DWORD(sizeof head);
  LazyWindow w(bytes, 0, length, ReadOnce::Keep::Copy);
  DWORD pack = 0;
  bool found = false;
  for (DWORD i = 0; i + 4 < length; ++i) {
    if (!w.Ensure(i + 5, i)) return 0;
    const BYTE* b = w.At(i);
    if (b[0] == 0 && b[1] == 0 && b[2] == 1 && b[3] == 0xBA) {
      pack = i;
      found = true;
      break;
    }
  }
  if (!found) return 0;
  probe->m_info.fileSize = size;
  MpegPsParseState st;
  st.file = &bytes;
  st.packOffset = pack;
  st.fileSize = size;
  st.vcd = vcd;
  ParseMpegPs(st, probe->m_info);
  return 1;
}
