// Monkey's Audio: the old and the new header, then an ID3v1 tag or else an
// APEv1/APEv2 tag at the end of the file.
#include <cstring>
#include <memory>
#include <new>

#include "probe_support.h"

namespace {

// Recognises a Monkey's Audio file by its first four bytes and fills a MEDIA_INFO with its format,
// length, bit rate and tag texts. ProbeApeFile checks the mark and the size, then ParseApe reads
// the header in one of two layouts chosen by version. ParseApe writes nothing to info until the
// header values pass their range check, and only then looks for tags at the end of the file.
constexpr DWORD kMaxApeTag = 16777216;

struct ApeKey {
  const char* key;
  size_t textOffset;
  size_t flagOffset;
};

const ApeKey kKeys[] = {
    {"Title", offsetof(MEDIA_INFO, title), offsetof(MEDIA_INFO, hasTitle)},
    {"Album", offsetof(MEDIA_INFO, album), offsetof(MEDIA_INFO, hasAlbum)},
    {"Artist", offsetof(MEDIA_INFO, artist), offsetof(MEDIA_INFO, hasArtist)},
    {"Genre", offsetof(MEDIA_INFO, genre), offsetof(MEDIA_INFO, hasGenre)},
    {"Track", offsetof(MEDIA_INFO, track), offsetof(MEDIA_INFO, hasTrack)},
};

void ReadApeTag(MEDIA_INFO& info, CMediaSource& file, DWORD fileSize) {
  BYTE footer[32];
  if (fileSize < sizeof footer || !media::ReadAt(file, fileSize - 32, footer, 32)) return;
  if (std::memcmp(footer, "APETAGEX", 8) != 0) return;
  CByteReader f(footer + 8, 8);
  DWORD version = f.ReadU32();
  // The tag size counts the items and this 32-byte footer. In a file of 100,000 bytes a size of
  // 232 puts the first item at 99,768 and leaves 200 bytes of items.
  DWORD tagSize = f.ReadU32();
  if (tagSize <= 32 || tagSize > kMaxApeTag || tagSize > fileSize) return;
  std::unique_ptr<BYTE[]> tag(new (std::nothrow) BYTE[tagSize]);
  if (!tag || !media::ReadAt(file, fileSize - tagSize, tag.get(), tagSize)) return;

  const DWORD region = tagSize - 32;
  CByteReader r(tag.get(), region);
  // Each item takes at least its two words and a NUL, so the walk ends.
  while (r.Has(9)) {
    DWORD start = DWORD(r.Offset());
    DWORD valueSize = r.ReadU32();
    r.Skip(4);
    // Summed in 64 bits, so a value size near 4 GB cannot wrap round and pass the test.
    if (ULONGLONG(start) + 14 + valueSize > region) break;
    const BYTE* key = r.GetPos();
    const void* nul = std::memchr(key, 0, r.Remaining());
    if (!nul) break;
    size_t keyLength = size_t(static_cast<const BYTE*>(nul) - key);
    r.Skip(keyLength + 1);
    if (!r.Has(valueSize)) break;
    const BYTE* value = r.GetPos();
    r.Skip(valueSize);
    for (const ApeKey& k : kKeys) {
      // The whole key must match: "TitleSort" is not a title.
      if (keyLength != std::strlen(k.key) || std::memcmp(key, k.key, keyLength) != 0) continue;
      WCHAR* field = reinterpret_cast<WCHAR*>(reinterpret_cast<BYTE*>(&info) + k.textOffset);
      BOOL* flag = reinterpret_cast<BOOL*>(reinterpret_cast<BYTE*>(&info) + k.flagOffset);
      // Tags before version 2000 are read as ANSI text, later ones as UTF-8.
      if (version < 2000)
        media::SetAnsiText(field, flag, value, valueSize);
      else
        media::SetUtf8Text(field, flag, value, valueSize);
      break;
    }
  }
}

HRESULT ParseApe(MEDIA_INFO& info, CMediaSource& file, DWORD fileSize) {
  // File offsets 4 to 103; the helpers below index by file offset.
  std::unique_ptr<BYTE[]> block(new (std::nothrow) BYTE[104]());
  if (!block) return E_OUTOFMEMORY;
  if (!media::ReadAt(file, 4, block.get() + 4, 100)) return E_FAIL;
  auto u16 = [&](int at) { return CByteReader(block.get() + at, 2).ReadU16(); };
  auto u32 = [&](int at) { return CByteReader(block.get() + at, 4).ReadU32(); };

  DWORD version = u16(4);
  DWORD channels, sampleRate, totalFrames, finalBlocks, blocksPerFrame;
  if (version < 3980) {
    DWORD level = u16(6);
    channels = u16(10);
    sampleRate = u32(12);
    totalFrames = u32(24);
    finalBlocks = u32(28);
    // Old headers do not store the frame length, so version and level give it: 3850 with level
    // 4000 means 73728 blocks, with any other level 9216.
    if (version >= 3950)
      blocksPerFrame = 294912;
    else if (version >= 3900 || (version >= 3800 && level == 4000))
      blocksPerFrame = 73728;
    else
      blocksPerFrame = 9216;
  } else {
    blocksPerFrame = u32(56);
    finalBlocks = u32(60);
    totalFrames = u32(64);
    channels = u16(70);
    sampleRate = u32(72);
  }
  // Values no encoder writes: Monkey's Audio holds at most 32 channels, and
  // no rate above 768 kHz.
  if (channels == 0 || channels > 32 || sampleRate == 0 || sampleRate > 768000 || blocksPerFrame == 0 ||
      (totalFrames != 0 && finalBlocks > blocksPerFrame))
    return E_FAIL;
  // Every frame but the last is full. With 11 frames of 294912 blocks and 1000 in the last one,
  // that is 2950120 blocks, or 66896 ms at 44100 Hz. Zero frames are handled apart, since
  // totalFrames - 1 would wrap.
  ULONGLONG totalBlocks = totalFrames == 0 ? 0 : ULONGLONG(totalFrames - 1) * blocksPerFrame + finalBlocks;
  ULONGLONG ms = 0;
  DWORD bitRate = 0;
  if (sampleRate != 0) {
    ms = totalBlocks * 1000 / sampleRate;
    if (ms > 0) {
      // Bytes per millisecond times 8000 gives bits per second: 8362000 bytes over 66896 ms is
      // 1000000.
      double rate = double(fileSize) / double(ms) * 8000.0;
      // A lying header could make the rate exceed 32 bits.
      bitRate = rate >= 4294967295.0 ? 0xFFFFFFFFu : DWORD(rate);
    }
  }
  // An ID3v1 tag takes the last bytes of the file, where ReadApeTag expects its footer, so the APE
  // tag is tried only when there is none.
  if (!media::ReadId3v1(info, file, fileSize)) ReadApeTag(info, file, fileSize);

  info.audioFormatTag = MEDIA_AUDIO_APE;
  info.format = MEDIA_FORMAT_APE;
  info.channels = channels;
  info.status = 0;
  info.videoFourCC = 0;
  info.audioBitRate = bitRate;
  info.sampleRate = sampleRate;
  info.durationSec = DWORD(ms / 1000);
  return S_OK;
}

}  // namespace

int ProbeApeFile(CMediaProbe* probe, CMediaSource& file) {
  DWORD size = 0;
  BYTE sig[256];
  if (!media::QuerySize(file, 256, &size) || !media::ReadAt(file, 0, sig, sizeof sig)) return 0;
  if (std::memcmp(sig, "MAC ", 4) != 0) return 0;
  probe->m_info.fileSize = size;
  if (ParseApe(probe->m_info, file, size) != S_OK) {
    probe->m_info.status = E_FAIL;
    return 0;
  }
  return 1;
}
