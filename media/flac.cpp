// FLAC: metadata blocks (STREAMINFO, VORBIS_COMMENT) and the first frame header.
#include <cstring>
#include <memory>
#include <new>

#include "probe_support.h"

namespace {

// Audio bytes read as block headers when no frame follows the last block
// could step four bytes at a time through the file; the walk is bounded.
constexpr int kMaxBlocks = 4096;

// Hz by the low four bits of the frame header's third byte. A 0 entry gives no rate.
const DWORD kFrameRates[16] = {0, 88200, 176400, 192000, 8000, 16000, 22050, 24000,
                               32000, 44100, 48000, 96000, 0, 0, 0, 0};
// Codes 8 to 10 are the stereo forms that store a side channel, so they count as two. A 0 entry
// leaves STREAMINFO's count in place.
const DWORD kFrameChannels[16] = {1, 2, 3, 4, 5, 6, 7, 8, 2, 2, 2, 0, 0, 0, 0, 0};

// Walks the metadata blocks after the 4-byte marker until a frame header is found behind the last
// one. Positions are 64-bit so that sums with lengths from the file cannot wrap before they are
// compared with the file size.
HRESULT ParseFlac(MEDIA_INFO& info, CMediaSource& file, DWORD fileSize, DWORD start) {
  DWORD sampleRate = 0, channels = 0, totalSamples = 0;
  int rateCode = 0, channelCode = -1;
  bool frameFound = false;
  ULONGLONG pos = ULONGLONG(start) + 4;
  for (int blocks = 0;; ++blocks) {
    if (blocks == kMaxBlocks || pos + 4 > fileSize) return E_FAIL;
    BYTE h[4];
    if (!media::ReadAt(file, DWORD(pos), h, 4)) return E_FAIL;
    int type = h[0] & 0x7F;
    bool last = (h[0] & 0x80) != 0;
    DWORD length = (DWORD(h[1]) << 16) | (h[2] << 8) | h[3];
    ULONGLONG data = pos + 4, end = data + length;
    if (end > fileSize) return E_FAIL;

    if (type == 0) {
      BYTE s[8];
      // The first 10 bytes hold block and frame size limits. The 8 after them hold the rate in 20
      // bits, then channels minus one in 3: 0A C4 42 gives 44100 Hz and 2 channels.
      if (length < 18 || !media::ReadAt(file, DWORD(data + 10), s, 8)) return E_FAIL;
      sampleRate = (DWORD(s[0]) << 12) | (s[1] << 4) | (s[2] >> 4);
      channels = ((s[2] >> 1) & 7) + 1;
      totalSamples = (DWORD(s[4]) << 24) | (DWORD(s[5]) << 16) | (s[6] << 8) | s[7];
    } else if (type == 4) {
      std::unique_ptr<BYTE[]> block(new (std::nothrow) BYTE[length ? length : 1]);
      if (!block) return E_OUTOFMEMORY;
      if (!media::ReadAt(file, DWORD(data), block.get(), length)) return E_FAIL;
      if (length >= 4) {
        CByteReader r(block.get(), length);
        DWORD vendor = r.ReadU32();
        // Widened before the addition: a vendor length of FFFFFFFF plus 12 would wrap to 11 in 32
        // bits and pass.
        if (ULONGLONG(vendor) + 12 < length) {
          r.Skip(vendor);
          media::ReadVorbisComments(info, r);
        }
      }
    }
    // The last-block flag alone does not end the walk; the 14-bit frame sync code must follow. The
    // mask leaves out the two bits after it.
    if (last && end + 4 <= fileSize) {
      BYTE f[4];
      if (media::ReadAt(file, DWORD(end), f, 4) && f[0] == 0xFF && (f[1] & 0xFC) == 0xF8) {
        rateCode = f[2] & 0x0F;
        channelCode = f[3] >> 4;
        frameFound = true;
      }
    }
    if (end >= fileSize) {
      if (!frameFound) return E_FAIL;
      break;
    }
    pos = end;
    if (frameFound) break;
  }

  // Codes 12 to 15 say the rate is elsewhere in the frame header (or is
  // invalid); STREAMINFO's rate stands then.
  if (rateCode != 0 && kFrameRates[rateCode] != 0) sampleRate = kFrameRates[rateCode];
  if (channelCode >= 0 && kFrameChannels[channelCode] != 0) channels = kFrameChannels[channelCode];
  DWORD ms = 0, bitRate = 0;
  if (sampleRate != 0 && totalSamples != 0) {
    // 1000000 samples at 44100 Hz are 22 s with 29800 left over, which adds 675 ms.
    ULONGLONG m = ULONGLONG(totalSamples / sampleRate) * 1000 + ULONGLONG(totalSamples % sampleRate) * 1000 / sampleRate;
    ms = DWORD(m);
    // An average over the whole file, tags included, by whole seconds. It stays 0 for less than
    // one second, which also avoids dividing by zero.
    if (ms / 1000 != 0) bitRate = DWORD(ULONGLONG(fileSize) * 8 / (ms / 1000));
  }
  info.durationSec = ms / 1000;
  info.format = MEDIA_FORMAT_FLAC;
  info.status = 0;
  info.videoFourCC = 0;
  info.audioFormatTag = MEDIA_AUDIO_FLAC;
  info.audioBitRate = bitRate;
  info.sampleRate = sampleRate;
  info.channels = channels;
  return S_OK;
}

}  // namespace

// Returns 1 once the marker is found, even if ParseFlac then fails; 0 means the file was not
// recognised or could not be read.
int ProbeFlacFile(CMediaProbe* probe, CMediaSource& file) {
  DWORD size = 0;
  BYTE sig[256];
  if (!media::QuerySize(file, 256, &size) || !media::ReadAt(file, 0, sig, sizeof sig)) return 0;
  DWORD start = 0;
  if (std::memcmp(sig, "ID3", 3) == 0) {
    // The tag size has 7 bits per byte and leaves out the 10-byte tag header: 00 00 02 01 is 257,
    // so the stream starts at 267. The buffer is then refilled from there for the marker test
    // below.
    start = ((DWORD(sig[6] & 0x7F) << 21) | ((sig[7] & 0x7F) << 14) | ((sig[8] & 0x7F) << 7) | (sig[9] & 0x7F)) + 10;
    if (!media::ReadAt(file, start, sig, sizeof sig)) return 0;
  }
  if (std::memcmp(sig, "fLaC", 4) != 0) return 0;
  probe->m_info.fileSize = size;
  ParseFlac(probe->m_info, file, size, start);
  return 1;
}
