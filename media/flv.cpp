// FLV: the first audio and video tags, the onMetaData script values (AMF0)
// and the timestamp of the last tag.
#include <algorithm>
#include <string_view>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "bit_reader.h"
#include "probe_support.h"

namespace {

constexpr DWORD kWindow = 65536;
// Bounds of the walks over a damaged file.
constexpr int kMaxTags = 100000;
constexpr int kMaxAmfDepth = 32;
constexpr DWORD kMaxTailSearch = 2097152;

const DWORD kFlvRates[4] = {5500, 11025, 22050, 44100};
const WORD kH263Sizes[8][2] = {{0, 0}, {0, 0}, {352, 288}, {176, 144}, {128, 96}, {320, 240}, {160, 120}, {0, 0}};

enum class Key { None, Width, Height, FrameRate, AudioRate, VideoRate };

struct Script {
  DWORD width = 0, height = 0, audioRate = 0, videoRate = 0;
  double frameRate = 0;
  Key key = Key::None;
};

// A double to an unsigned value without the undefined cases (NaN, negative, too large).
DWORD ToDword(double v) {
  if (!(v > 0)) return 0;
  if (v >= 4294967295.0) return 0xFFFFFFFFu;
  return DWORD(v);
}

bool SkipText(CByteReader& r, bool longLength) {
  if (!r.Has(longLength ? 4 : 2)) return false;
  DWORD n = longLength ? r.ReadU32BE() : r.ReadU16BE();
  if (!r.Has(n)) return false;
  r.Skip(n);
  return true;
}

// Decodes one AMF0 value; false when decoding stops.
bool DecodeValue(CByteReader& r, Script& s, int depth) {
  if (r.AtEnd() || depth > kMaxAmfDepth) return false;
  BYTE type = r.ReadU8();
  switch (type) {
    case 0: {
      if (!r.Has(8)) return false;
      ULONGLONG bits = r.ReadU64BE();
      double v;
      std::memcpy(&v, &bits, sizeof v);
      switch (s.key) {
        case Key::Width: s.width = ToDword(v); break;
        case Key::Height: s.height = ToDword(v); break;
        case Key::FrameRate: s.frameRate = v; break;
        case Key::AudioRate: s.audioRate = ToDword(v) * 1000; break;
        case Key::VideoRate: s.videoRate = ToDword(v) * 1000; break;
        case Key::None: break;
      }
      s.key = Key::None;
      return true;
    }
    case 1:
      if (!r.Has(1)) return false;
      r.Skip(1);
      return true;
    case 2:
    case 4:
      return SkipText(r, false);
    case 5:
    case 6:
    case 13:
      return true;
    case 3:
    case 16:
      // Keys are not compared; the object ends at its end marker (type 9).
      for (;;) {
        if (!SkipText(r, false)) return false;
        if (r.Has(1) && *r.GetPos() == 9) {
          r.Skip(1);
          return true;
        }
        if (!DecodeValue(r, s, depth + 1)) return false;
      }
    case 8: {
      if (!r.Has(4)) return false;
      DWORD count = r.ReadU32BE();
      for (DWORD k = 0; k < count; ++k) {
        if (!r.Has(2)) return false;
        WORD n = r.ReadU16BE();
        if (!r.Has(n)) return false;
        const char* key = reinterpret_cast<const char*>(r.GetPos());
        r.Skip(n);
        if (n < 14) {
          std::string_view k2(key, n);
          s.key = k2 == "width"           ? Key::Width
                  : k2 == "height"        ? Key::Height
                  : k2 == "framerate"     ? Key::FrameRate
                  : k2 == "audiodatarate" ? Key::AudioRate
                  : k2 == "videodatarate" ? Key::VideoRate
                                          : Key::None;
        }
        if (!DecodeValue(r, s, depth + 1)) return false;
      }
      return true;
    }
    case 10:
    case 14: {
      if (!r.Has(4)) return false;
      DWORD count = r.ReadU32BE();
      for (DWORD k = 0; k < count; ++k)
        if (!DecodeValue(r, s, depth + 1)) return false;
      return true;
    }
    case 11:
      if (!r.Has(10)) return false;
      r.Skip(10);
      return true;
    case 12:
    case 15:
      return SkipText(r, true);
    default:  // 7 reference, 9 object end, 17 AMF3 switch, unknown types
      return false;
  }
}

DWORD Be24(const BYTE* p) { return (DWORD(p[0]) << 16) | (p[1] << 8) | p[2]; }

// A tag header at `t` (type, data size, timestamp, stream ID) that the
// previous-tag size `prevSize` in front of it can belong to.
bool TagLooksValid(const BYTE* t) { return (t[0] == 8 || t[0] == 9 || t[0] == 0x12) && t[8] == 0 && t[9] == 0 && t[10] == 0; }
DWORD TagTime(const BYTE* t) { return Be24(t + 4) | (DWORD(t[7]) << 24); }
DWORD Be32(const BYTE* p) { return (DWORD(p[0]) << 24) | (DWORD(p[1]) << 16) | (DWORD(p[2]) << 8) | p[3]; }

constexpr DWORD kTailStep = 4096;
// How far back the tags before the last are followed for their own lengths.
constexpr int kMaxTailTags = 256;
constexpr DWORD kMaxFrameMs = 1000;  // a longer step is a gap, not a frame

// Where the last tag ends, in milliseconds: the last valid tag, searched
// backwards from the end, gives its timestamp; the tags before it, followed
// through their previous-tag sizes, give each stream's last timestamp and its
// step from the one before, which is that last frame's own length. 0 when no
// tag is found.
DWORD LastTagsEnd(CMediaSource& file, DWORD fileSize, DWORD firstTag) {
  const ULONGLONG first = ULONGLONG(firstTag) + 4;  // the first tag's header
  if (first + 11 > fileSize) return 0;
  ULONGLONG lowest = fileSize > kMaxTailSearch ? fileSize - kMaxTailSearch : 0;
  if (lowest < first) lowest = first;
  std::vector<BYTE> buf;
  ULONGLONG wStart = 0, wEnd = 0, last = 0;
  bool found = false;
  for (ULONGLONG p = ULONGLONG(fileSize) - 11;; --p) {
    // The window holds the previous-tag size before p and the header at p.
    if (wEnd == 0 || p < wStart + 4) {
      wEnd = p + 11;
      wStart = wEnd > first - 4 + kTailStep ? wEnd - kTailStep : first - 4;
      buf.resize(DWORD(wEnd - wStart));
      if (!media::ReadAt(file, DWORD(wStart), buf.data(), DWORD(wEnd - wStart))) return 0;
    }
    const BYTE* t = buf.data() + (p - wStart);
    if (p == first) {
      last = p;
      found = true;
      break;
    }
    if (TagLooksValid(t)) {
      DWORD prevSize = Be32(t - 4);
      if (prevSize > 10 && p >= 4 + ULONGLONG(prevSize) && p - 4 - prevSize >= first) {
        BYTE prev[4];
        if (!media::ReadAt(file, DWORD(p - 4 - prevSize), prev, 4)) return 0;
        if (Be24(prev + 1) + 11 == prevSize) {
          last = p;
          found = true;
          break;
        }
      }
    }
    if (p <= lowest) return 0;
  }
  if (!found) return 0;
  // Back through the tags before it: each stream's last two timestamps.
  DWORD newest[2] = {}, before[2] = {};
  int seen[2] = {};
  BYTE t[15];
  ULONGLONG at = last;
  for (int n = 0; n < kMaxTailTags; ++n) {
    if (!media::ReadAt(file, DWORD(at - 4), t, 15) || !TagLooksValid(t + 4)) break;
    if (t[4] != 0x12) {
      int kind = t[4] == 8 ? 0 : 1;
      if (seen[kind] == 0) newest[kind] = TagTime(t + 4);
      else if (seen[kind] == 1) before[kind] = TagTime(t + 4);
      if (seen[kind] < 2) ++seen[kind];
    }
    if (seen[0] == 2 && seen[1] == 2) break;
    const DWORD prevSize = Be32(t);
    if (at == first || prevSize <= 10 || at < first + 4 + prevSize) break;
    BYTE prev[4];
    if (!media::ReadAt(file, DWORD(at - 4 - prevSize), prev, 4) || Be24(prev + 1) + 11 != prevSize) break;
    at -= 4 + ULONGLONG(prevSize);
  }
  DWORD end = 0;
  if (!media::ReadAt(file, DWORD(last), t, 11)) return 0;
  end = TagTime(t);
  for (int kind = 0; kind < 2; ++kind) {
    if (seen[kind] == 0) continue;
    DWORD step = seen[kind] == 2 && newest[kind] >= before[kind] ? newest[kind] - before[kind] : 0;
    if (step > kMaxFrameMs) step = 0;
    if (newest[kind] + step > end && newest[kind] <= 0xFFFFFFFFu - step) end = newest[kind] + step;
  }
  return end;
}

HRESULT ParseFlv(MEDIA_INFO& info, CMediaSource& file, DWORD fileSize, const BYTE* header) {
  const DWORD firstTag = (DWORD(header[5]) << 24) | (DWORD(header[6]) << 16) | (header[7] << 8) | header[8];
  const BYTE flags = header[4];
  std::unique_ptr<BYTE[]> buf(new (std::nothrow) BYTE[kWindow]);
  if (!buf) return E_OUTOFMEMORY;
  bool awaitAudio = (flags & 4) != 0, awaitVideo = (flags & 1) != 0;
  BYTE videoByte = 0, audioByte = 0;
  bool aacConfig = false;
  DWORD aacChannels = 0, aacRate = 0;
  Script script;

  ULONGLONG pos = firstTag;
  for (int tags = 0; awaitAudio || awaitVideo; ++tags) {
    BYTE t[15];
    if (tags == kMaxTags || pos + 15 > fileSize || !media::ReadAt(file, DWORD(pos), t, 15)) return E_FAIL;
    pos += 15;
    const BYTE type = t[4];
    const DWORD dataSize = Be24(t + 5);
    if (pos + dataSize > fileSize) return E_FAIL;
    if (type == 0x12) {
      std::unique_ptr<BYTE[]> data(new (std::nothrow) BYTE[dataSize ? dataSize : 1]);
      if (!data) return E_OUTOFMEMORY;
      if (!media::ReadAt(file, DWORD(pos), data.get(), dataSize)) return E_FAIL;
      CByteReader r(data.get(), dataSize);
      if (DecodeValue(r, script, 0)) DecodeValue(r, script, 0);
    } else if ((type == 9 && awaitVideo) || (type == 8 && awaitAudio)) {
      DWORD n = dataSize < 16 ? dataSize : 16;
      if (!media::ReadAt(file, DWORD(pos), buf.get(), n)) return E_FAIL;
      const BYTE* d = buf.get();
      if (type == 9) {
        awaitVideo = false;
        videoByte = n ? d[0] : 0;
        if ((videoByte & 0x0F) == 2 && dataSize >= 10 && (d[3] & 0x7C) < 5) {
          int code = (d[5] >> 7) + 2 * (d[4] & 3);
          DWORD h263Width, h263Height;
          if (code == 0) {
            h263Width = ((d[5] & 0x7F) << 1) | (d[6] >> 7);
            h263Height = ((d[6] & 0x7F) << 1) | (d[7] >> 7);
          } else if (code == 1) {
            h263Width = (DWORD(d[5] & 0x7F) << 9) | (d[6] << 1) | (d[7] >> 7);
            h263Height = (DWORD(d[7] & 0x7F) << 9) | (d[8] << 1) | (d[9] >> 7);
          } else {
            h263Width = kH263Sizes[code][0];
            h263Height = kH263Sizes[code][1];
          }
          // Overrides what a script tag before it gave; a later one overrides it.
          script.width = h263Width;
          script.height = h263Height;
        }
      } else {
        awaitAudio = false;
        audioByte = n ? d[0] : 0;
        // AAC's sound flags are fixed values (44.1 kHz, stereo); its
        // sequence header, the first AAC tag, holds the stream's own.
        if ((audioByte >> 4) == 10 && n >= 4 && d[1] == 0 &&
            ReadAacChannelsAndRate(d + 2, n - 2, &aacChannels, &aacRate) && aacRate != 0) {
          if (n - 2 >= 3) aacRate = ReadAudioSpecificConfig(d + 2, n - 2, aacRate);
          aacConfig = true;
        }
      }
    }
    pos += dataSize;
  }

  info.durationSec = LastTagsEnd(file, fileSize, firstTag) / 1000;
  info.format = MEDIA_FORMAT_FLV;
  info.status = 0;
  info.videoWidth = script.width;
  info.videoHeight = script.height;
  info.videoBitRate = script.videoRate;
  int codec = videoByte & 0x0F;
  info.videoFourCC = (flags & 1) && codec == 7   ? MediaFourCC('H', '2', '6', '4')
                     : (flags & 1) && codec == 2 ? MediaFourCC('S', '2', '6', '3')
                                                 : MEDIA_VIDEO_UNNAMED;
  if (script.frameRate > 0) info.frameDurationUs = ToDword(1000000.0 / script.frameRate);
  if (flags & 4) {
    switch (audioByte >> 4) {
      case 0: case 3: info.audioFormatTag = MEDIA_AUDIO_PCM; break;
      case 1: info.audioFormatTag = MEDIA_AUDIO_ADPCM; break;
      case 2: info.audioFormatTag = MEDIA_AUDIO_MP3; break;
      case 10: info.audioFormatTag = MEDIA_AUDIO_AAC; break;
      default: break;
    }
    info.sampleRate = kFlvRates[(audioByte >> 2) & 3];
    info.channels = (audioByte & 1) + 1;
    if (aacConfig) {
      info.sampleRate = aacRate;
      if (aacChannels != 0) info.channels = aacChannels > 2 ? 2 : aacChannels;
    }
    info.audioBitRate = script.audioRate;
  }
  return S_OK;
}

}  // namespace

int ProbeFlvFile(CMediaProbe* probe, CMediaSource& file) {
  DWORD size = 0;
  BYTE h[9];
  if (!media::QuerySize(file, 9, &size) || !media::ReadAt(file, 0, h, sizeof h)) return 0;
  if (std::memcmp(h, "FLV", 3) != 0) return 0;
  probe->m_info.fileSize = size;
  ParseFlv(probe->m_info, file, size, h);
  return 1;
}
