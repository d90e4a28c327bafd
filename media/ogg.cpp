// Ogg Vorbis: the identification and comment headers of the first pages and
// the granule position of the last page.
#include <algorithm>
#include <cstring>
#include <strings.h>
#include <vector>

#include "probe_support.h"

namespace {

constexpr DWORD kHeadBlock = 2048;
constexpr DWORD kTailBlock = 8192;
// The largest page with the 26 bytes of a header that begins just before it.
constexpr DWORD kMaxPageSearch = 27 + 255 + 255 * 255 + 26;

struct CommentName {
  const char* name;
  size_t textOffset;
  size_t flagOffset;
};

const CommentName kComments[] = {
    {"TITLE=", offsetof(MEDIA_INFO, title), offsetof(MEDIA_INFO, hasTitle)},
    {"ARTIST=", offsetof(MEDIA_INFO, artist), offsetof(MEDIA_INFO, hasArtist)},
    {"ALBUM=", offsetof(MEDIA_INFO, album), offsetof(MEDIA_INFO, hasAlbum)},
    {"TRACKNUMBER=", offsetof(MEDIA_INFO, track), offsetof(MEDIA_INFO, hasTrack)},
    {"GENRE=", offsetof(MEDIA_INFO, genre), offsetof(MEDIA_INFO, hasGenre)},
};

HRESULT ParseOgg(MEDIA_INFO& info, CMediaSource& file, DWORD fileSize) {
  BYTE head[kHeadBlock] = {};
  DWORD got = 0;
  if (!media::ReadAtMost(file, 0, head, kHeadBlock, &got)) return E_FAIL;
  DWORD packet = 27 + head[26];
  if (packet + 64 > kHeadBlock || std::memcmp(head + packet, "\x01vorbis", 7) != 0) return E_FAIL;
  CByteReader id(head + packet + 11, 13);
  DWORD channels = id.ReadU8();
  DWORD sampleRate = id.ReadU32();
  id.Skip(4);
  DWORD nominal = id.ReadU32();

  DWORD from = packet + 28;
  if (from + 64 < kHeadBlock) {
    for (DWORD p = from; p < kHeadBlock - 64; ++p) {
      if (std::memcmp(head + p, "\x03vorbis", 7) != 0) continue;
      CByteReader r(head + p + 7, kHeadBlock - (p + 7));
      DWORD vendor = r.ReadU32();
      if (ULONGLONG(p) + 7 + 4 + vendor + 12 < kHeadBlock) {
        r.Skip(vendor);
        media::ReadVorbisComments(info, r);
      }
      break;
    }
  }

  DWORD tail = fileSize < kTailBlock ? fileSize : kTailBlock;
  std::vector<BYTE> end(tail);
  if (!media::ReadAt(file, fileSize - tail, end.data(), tail)) return E_FAIL;
  LONG samples = 0;
  bool found = false;
  for (long p = long(tail) - 26; p >= 0; --p) {
    if (std::memcmp(end.data() + p, "OggS", 4) == 0) {
      CByteReader g(end.data() + p + 6, 4);
      samples = LONG(g.ReadU32());
      found = true;
      break;
    }
  }
  // A page holds up to 65,307 bytes, and muxers that page by time (ffmpeg:
  // a second a page) end on pages larger than the first block: the search goes
  // on further back, in growing steps, taking only a page header whose page
  // fits in what follows it.
  for (DWORD searched = tail; !found && searched < fileSize && searched < kMaxPageSearch;) {
    const DWORD more = std::min({searched, fileSize - searched, kMaxPageSearch - searched});
    std::vector<BYTE> before(more + 26);
    // The new bytes and the first 26 of those read before, for a header across the seam.
    if (!media::ReadAt(file, fileSize - searched - more, before.data(), more)) return E_FAIL;
    std::memcpy(before.data() + more, end.data(), std::min<size_t>(26, end.size()));
    for (long p = long(more) - 1; p >= 0 && !found; --p) {
      const BYTE* h = before.data() + p;
      if (std::memcmp(h, "OggS", 4) != 0 || h[4] != 0) continue;
      // Its page (header, lacing values, data) must fit in the file from here.
      const ULONGLONG from = ULONGLONG(fileSize) - searched - more + ULONGLONG(p);
      BYTE lacing[255];
      const DWORD segments = h[26];
      if (!media::ReadAt(file, DWORD(from + 27), lacing, segments)) return E_FAIL;
      ULONGLONG page = 27 + segments;
      for (DWORD k = 0; k < segments; ++k) page += lacing[k];
      if (from + page > fileSize) continue;
      CByteReader g(h + 6, 4);
      samples = LONG(g.ReadU32());
      found = true;
    }
    end.swap(before);
    searched += more;
  }

  info.audioFormatTag = MEDIA_AUDIO_VORBIS;
  info.format = MEDIA_FORMAT_OGG;
  info.audioBitRate = nominal;
  info.status = 0;
  info.videoFourCC = 0;
  info.channels = channels;
  info.sampleRate = sampleRate;
  // A negative granule (no packet ends on the page) gives no duration.
  if (sampleRate != 0 && samples > 0) info.durationSec = DWORD(samples) / sampleRate;
  return S_OK;
}

}  // namespace

namespace media {

void ReadVorbisComments(MEDIA_INFO& info, CByteReader r) {
  if (!r.Has(4)) return;
  DWORD count = r.ReadU32();
  // Each comment takes at least its length word, so the count is bounded by what is there.
  for (DWORD k = 0; k < count && r.Has(4); ++k) {
    DWORD length = r.ReadU32();
    if (!r.Has(length)) break;
    const BYTE* text = r.GetPos();
    r.Skip(length);
    for (const CommentName& c : kComments) {
      size_t n = std::strlen(c.name);
      if (length < n || strncasecmp(reinterpret_cast<const char*>(text), c.name, n) != 0) continue;
      WCHAR* field = reinterpret_cast<WCHAR*>(reinterpret_cast<BYTE*>(&info) + c.textOffset);
      BOOL* flag = reinterpret_cast<BOOL*>(reinterpret_cast<BYTE*>(&info) + c.flagOffset);
      SetUtf8Text(field, flag, text + n, length - n);
      break;
    }
  }
}

}  // namespace media

int ProbeOggFile(CMediaProbe* probe, CMediaSource& file) {
  DWORD size = 0;
  BYTE sig[256];
  if (!media::QuerySize(file, 256, &size) || !media::ReadAt(file, 0, sig, sizeof sig)) return 0;
  if (std::memcmp(sig, "OggS", 4) != 0) return 0;
  probe->m_info.fileSize = size;
  ParseOgg(probe->m_info, file, size);
  return 1;
}
