// Packs and packets of an MPEG-1 or MPEG-2 program stream, walked by their
// lengths; every read is checked against the bytes given.
#include "dshow/program_stream.h"

#include <algorithm>
#include <map>
#include <string>

namespace platform::dshow {

namespace {

constexpr uint64_t kWrap = uint64_t(1) << 33;  // 90 kHz timestamps are 33 bits

struct Bytes {
  std::string_view b;
  size_t size() const { return b.size(); }
  uint8_t operator[](size_t i) const { return uint8_t(b[i]); }
  bool StartCodeAt(size_t i) const { return i + 4 <= b.size() && !b[i] && !b[i + 1] && b[i + 2] == 1; }
  size_t NextStartCode(size_t from) const {
    for (size_t i = from; i + 4 <= b.size(); ++i)
      if (StartCodeAt(i)) return i;
    return b.size();
  }
};

struct Packet {
  unsigned stream;  // the packet's stream id, with a private stream's sub-stream id below it
  bool hasPts = false;
  uint64_t pts = 0;
  std::string_view payload;
};

bool ReadPts(const Bytes& b, size_t at, uint64_t* pts) {
  if (!(b[at] & 1) || !(b[at + 2] & 1) || !(b[at + 4] & 1)) return false;  // marker bits
  *pts = uint64_t((b[at] >> 1) & 7) << 30 | uint64_t(b[at + 1]) << 22 | uint64_t(b[at + 2] >> 1) << 15 |
         uint64_t(b[at + 3]) << 7 | uint64_t(b[at + 4] >> 1);
  return true;
}

// Calls fn for each audio or video packet from the first pack header on.
template <class Fn>
void WalkPackets(std::string_view data, Fn fn) {
  Bytes b{data};
  size_t at = 0;
  for (;;) {
    at = b.NextStartCode(at);
    if (at >= b.size() || b[at + 3] == 0xBA) break;
    ++at;
  }
  while (at + 4 <= b.size()) {
    if (!b.StartCodeAt(at)) {
      at = b.NextStartCode(at + 1);
      continue;
    }
    uint8_t code = b[at + 3];
    if (code == 0xBA) {
      if (at + 5 > b.size()) break;
      if ((b[at + 4] & 0xC0) == 0x40) {  // MPEG-2 pack header, with its stuffing
        if (at + 14 > b.size()) break;
        at += 14 + (b[at + 13] & 7);
      } else {
        at += (b[at + 4] & 0xF0) == 0x20 ? 12 : 4;
      }
      continue;
    }
    if (code < 0xBB) {  // not a packet: look for the next start code
      at = b.NextStartCode(at + 1);
      continue;
    }
    if (at + 6 > b.size()) break;
    size_t end = at + 6 + (size_t(b[at + 4]) << 8 | b[at + 5]);
    if (end > b.size()) break;
    bool media = code == 0xBD || (code >= 0xC0 && code <= 0xEF);
    size_t p = at + 6;
    Packet pk{code};
    if (media && p < end && (b[p] & 0xC0) == 0x80) {  // MPEG-2 packet header
      if (p + 3 > end) media = false;
      else {
        size_t payload = p + 3 + b[p + 2];
        if ((b[p + 1] & 0x80) && p + 8 <= end && payload <= end) pk.hasPts = ReadPts(b, p + 3, &pk.pts);
        if (payload > end) media = false;
        p = payload;
      }
    } else if (media) {  // MPEG-1: stuffing, buffer size, then the times
      for (int n = 0; p < end && b[p] == 0xFF && n < 16; ++n) ++p;
      if (p < end && (b[p] & 0xC0) == 0x40) p += 2;
      if (p < end && (b[p] & 0xE0) == 0x20) {
        size_t len = b[p] & 0x10 ? 10 : 5;
        if (p + len <= end) pk.hasPts = ReadPts(b, p, &pk.pts);
        p += len;
      } else if (p < end && b[p] == 0x0F) {
        ++p;
      }
      if (p > end) media = false;
    }
    if (media && code == 0xBD) {  // private stream 1: AC-3, DTS, LPCM by the sub-stream id
      if (p >= end) media = false;
      else {
        uint8_t sub = b[p];
        size_t skip = sub >= 0xA0 && sub <= 0xA7 ? 7 : sub >= 0x80 && sub <= 0x8F ? 4 : 0;
        if (!skip || p + skip > end) media = false;  // subpictures and the rest are no sound
        pk.stream = code << 8 | sub;
        pk.payload = data.substr(p + 1, skip - 1);  // the sub-stream's own header
        p += skip;
      }
    } else {
      pk.stream = unsigned(code) << 8;
    }
    if (media) {
      std::string_view header = pk.payload;
      pk.payload = data.substr(p, end - p);
      fn(pk, header);
    }
    at = end;
  }
}

// MPEG audio: the length in bytes and samples of the frame whose header is at `at`, 0 if none.
size_t MpegAudioFrame(const Bytes& b, size_t at, int* samples, int* rate) {
  if (at + 4 > b.size() || b[at] != 0xFF || (b[at + 1] & 0xE0) != 0xE0) return 0;
  int version = (b[at + 1] >> 3) & 3, layer = (b[at + 1] >> 1) & 3;
  int bri = b[at + 2] >> 4, sri = (b[at + 2] >> 2) & 3, pad = (b[at + 2] >> 1) & 1;
  if (version == 1 || layer == 0 || bri == 0 || bri == 15 || sri == 3) return 0;
  static const int kRates[3] = {44100, 48000, 32000};
  static const int kBitrates[5][14] = {
      {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // MPEG-1 layer I
      {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // MPEG-1 layer II
      {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // MPEG-1 layer III
      {32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // MPEG-2 layer I
      {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // MPEG-2 layers II, III
  };
  bool v1 = version == 3;
  int sr = kRates[sri] >> (v1 ? 0 : version == 2 ? 1 : 2);
  int l = 4 - layer;  // 1, 2 or 3
  int br = kBitrates[v1 ? l - 1 : l == 1 ? 3 : 4][bri - 1] * 1000;
  size_t len;
  if (l == 1) {
    *samples = 384;
    len = size_t((12 * br / sr + pad) * 4);
  } else {
    *samples = l == 3 && !v1 ? 576 : 1152;
    len = size_t(*samples / 8 * br / sr + pad);
  }
  *rate = sr;
  return len >= 4 ? len : 0;
}

// AC-3: the same for the sync frame at `at`.
size_t Ac3Frame(const Bytes& b, size_t at, int* samples, int* rate) {
  if (at + 5 > b.size() || b[at] != 0x0B || b[at + 1] != 0x77) return 0;
  int fscod = b[at + 4] >> 6, code = b[at + 4] & 0x3F;
  if (fscod == 3 || code >= 38) return 0;
  static const int kKbps[19] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448, 512, 576, 640};
  int kbps = kKbps[code / 2];
  size_t words = fscod == 0 ? size_t(kbps) * 2 : fscod == 2 ? size_t(kbps) * 3 : size_t(kbps) * 1000 * 1536 / 44100 / 16 + (code & 1);
  *samples = 1536;
  *rate = fscod == 0 ? 48000 : fscod == 1 ? 44100 : 32000;
  return words * 2;
}

// The 90 kHz ticks that the whole frames in `es` last, from the first frame found.
uint64_t FramesTicks(std::string_view es, size_t (*frame)(const Bytes&, size_t, int*, int*)) {
  Bytes b{es};
  int samples = 0, rate = 0;
  size_t at = 0;
  // The first header that another follows (or that ends the bytes) is taken for a frame.
  for (; at + 4 <= b.size(); ++at) {
    size_t len = frame(b, at, &samples, &rate);
    int s2, r2;
    if (len && (at + len == b.size() || (at + len < b.size() && frame(b, at + len, &s2, &r2)))) break;
  }
  uint64_t total = 0;
  while (at + 4 <= b.size()) {
    size_t len = frame(b, at, &samples, &rate);
    if (!len || at + len > b.size()) break;
    total += uint64_t(samples) * 90000 / uint64_t(rate);
    at += len;
  }
  return total;
}

// MPEG video's picture rate from a sequence header, in 90 kHz ticks per picture.
uint64_t PictureTicks(std::string_view es) {
  static const uint64_t kTicks[9] = {0, 3754, 3750, 3600, 3003, 3000, 1800, 1502, 1500};
  Bytes b{es};
  for (size_t at = b.NextStartCode(0); at + 8 <= b.size(); at = b.NextStartCode(at + 1))
    if (b[at + 3] == 0xB3) {
      int code = b[at + 7] & 0x0F;
      return code < 9 ? kTicks[code] : 0;
    }
  return 0;
}

struct Stream {
  uint64_t lastPts = 0, maxPts = 0;
  bool timed = false;
  std::string sinceLast;  // the payload from the last timed packet on
  std::string lpcmHeader;
};

}  // namespace

int64_t ProgramStreamDuration(std::string_view head, std::string_view tail) {
  bool any = false;
  uint64_t start = 0, frameTicks = 0;
  std::string videoHead;
  WalkPackets(head, [&](const Packet& p, std::string_view) {
    if ((p.stream >> 8) >= 0xE0 && videoHead.size() < 4096) videoHead.append(p.payload.substr(0, 4096));
    if (!p.hasPts) return;
    if (!any || p.pts < start) start = p.pts;
    any = true;
  });
  if (!any) return -1;
  frameTicks = PictureTicks(videoHead);
  std::map<unsigned, Stream> streams;
  WalkPackets(tail, [&](const Packet& p, std::string_view header) {
    Stream& s = streams[p.stream];
    if (p.hasPts) {
      // A time far below the latest is one past the 33-bit wrap.
      uint64_t pts = p.pts < start && start - p.pts > kWrap / 2 ? p.pts + kWrap : p.pts;
      s.lastPts = pts;
      s.maxPts = s.timed ? std::max(s.maxPts, pts) : pts;
      s.timed = true;
      s.sinceLast.clear();
      s.lpcmHeader = std::string(header);
    }
    if (s.timed && s.sinceLast.size() < (1 << 20)) s.sinceLast.append(p.payload);
  });
  uint64_t end = 0;
  bool ended = false;
  for (auto& [id, s] : streams) {
    if (!s.timed) continue;
    unsigned code = id >> 8, sub = id & 0xFF;
    uint64_t e;
    if (code >= 0xE0) {
      e = s.maxPts + frameTicks;
    } else if (code >= 0xC0) {
      e = s.lastPts + FramesTicks(s.sinceLast, MpegAudioFrame);
    } else if (sub >= 0x80 && sub <= 0x87) {
      e = s.lastPts + FramesTicks(s.sinceLast, Ac3Frame);
    } else if (sub >= 0xA0 && sub <= 0xA7 && s.lpcmHeader.size() >= 6) {
      uint8_t f = uint8_t(s.lpcmHeader[4]);
      uint64_t bits = 16 + 4 * ((f >> 6) & 3), rate = (f >> 4) & 1 ? 96000 : 48000, channels = (f & 7) + 1;
      e = s.lastPts + uint64_t(s.sinceLast.size()) * 8 * 90000 / (bits * rate * channels);
    } else {
      e = s.lastPts;
    }
    end = ended ? std::max(end, e) : e;
    ended = true;
  }
  if (!ended || end <= start) return -1;
  return int64_t((end - start) * 1000 / 9);
}

}  // namespace platform::dshow
