// The RIFF probe: WAVE through WavReader, AVI through AviDemux.
#include <cstdio>
#include <algorithm>
#include <cstring>

#include "avi.h"
#include "bit_reader.h"
#include "kernel/debug.h"
#include "probe_support.h"

namespace {

constexpr DWORD Fcc(const char (&s)[5]) {
  return (DWORD(BYTE(s[0])) << 24) | (DWORD(BYTE(s[1])) << 16) | (DWORD(BYTE(s[2])) << 8) | DWORD(BYTE(s[3]));
}

void Debugf(const char* format, DWORD a) {
  char line[64];
  std::snprintf(line, sizeof line, format, a);
  platform::DebugWrite(line);
}

// The header list and one video frame are held whole; larger ones are refused.
constexpr DWORD kMaxHeaderList = 16u << 20;
constexpr DWORD kMaxFrame = 16u << 20;
// The first frame is read in steps from this size; a parameter set is given
// this much room, and the first picture this much after its start code.
constexpr DWORD kFrameStep = 4096, kSpsRoom = 1024, kVopRoom = 64;

}  // namespace

class WavReader {
 public:
  WavReader(CMediaSource* file, ULONGLONG startOffset, ULONGLONG fileSize)
      : m_file(file), m_startOffset(startOffset), m_fileSize(fileSize) {}
  HRESULT Parse(MEDIA_INFO* info);
  // Values a sound can have: channels, a rate up to 768 kHz, a byte rate, and
  // for PCM a block that holds one sample of each channel.
  bool Plausible() const {
    if (m_channels == 0 || m_channels > 256 || m_samplesPerSec == 0 || m_samplesPerSec > 768000) return false;
    if (m_avgBytesPerSec == 0 || m_avgBytesPerSec > 0xFFFFFFFFu / 8) return false;
    if (m_formatTag == 1 || m_formatTag == 3) {
      if (m_bitsPerSample == 0 || m_bitsPerSample > 64 || m_blockAlign == 0) return false;
      if (m_blockAlign != DWORD(m_channels) * ((m_bitsPerSample + 7) / 8)) return false;
    }
    return true;
  }

  WORD m_formatTag = 0, m_channels = 0;
  DWORD m_samplesPerSec = 0, m_avgBytesPerSec = 0;
  WORD m_blockAlign = 0, m_bitsPerSample = 0, m_extraSize = 0;

 private:
  CMediaSource* m_file;
  ULONGLONG m_startOffset;
  ULONGLONG m_fileSize;
};

HRESULT WavReader::Parse(MEDIA_INFO* info) {
  if (m_fileSize < 2048) return E_FAIL;
  BYTE buffer[2048];
  if (!media::ReadAt(*m_file, DWORD(m_startOffset), buffer, sizeof buffer)) return E_FAIL;
  // "fmt " at file offsets 12 to 2023, with its size and 16 bytes of format after it.
  for (DWORD at = 0; at + 12 <= 2023; ++at) {
    if (std::memcmp(buffer + at, "fmt ", 4) != 0) continue;
    CByteReader r(buffer + at + 8, sizeof buffer - at - 8);
    m_formatTag = r.ReadU16();
    m_channels = r.ReadU16();
    m_samplesPerSec = r.ReadU32();
    m_avgBytesPerSec = r.ReadU32();
    m_blockAlign = r.ReadU16();
    m_bitsPerSample = r.ReadU16();
    m_extraSize = r.ReadU16();
    if (!Plausible()) {
      info->status = E_FAIL;
      return E_FAIL;
    }
    info->status = 0;
    info->format = MEDIA_FORMAT_WAVE;
    DWORD bitRate = m_avgBytesPerSec * 8;
    if (m_fileSize > 0 && bitRate > 0) info->durationSec = DWORD(m_fileSize * 8 / bitRate);
    info->audioFormatTag = m_formatTag;
    info->audioBitRate = bitRate;
    info->sampleRate = m_samplesPerSec;
    info->channels = m_channels;
    info->videoFourCC = 0;
    return S_OK;
  }
  return E_FAIL;
}

AviDemux::AviDemux(CMediaSource* file, ULONGLONG startOffset, ULONGLONG fileSize)
    : m_file(file), m_offset(startOffset), m_fileSize(fileSize) {}

HRESULT AviDemux::ReadChunkHeader(ULONGLONG offset, DWORD* id, DWORD* size) {
  BYTE head[8];
  if (offset > 0xFFFFFFFFull) return E_FAIL;
  if (offset >= m_headerWindowAt && offset + 8 <= m_headerWindowAt + m_headerWindow.size()) {
    // A run of empty headers steps a byte at a time: its bytes are read once.
    std::memcpy(head, m_headerWindow.data() + (offset - m_headerWindowAt), 8);
  } else if (!media::ReadAt(*m_file, DWORD(offset), head, 8)) {
    return E_FAIL;
  }
  CByteReader r(head, 8);
  *id = r.ReadU32BE();
  *size = r.ReadU32();
  return S_OK;
}

HRESULT AviDemux::ReadChunks() {
  HRESULT hr = S_OK;
  DWORD empty = 0;
  while (m_fileSize > m_offset + 8) {
    DWORD id = 0, size = 0;
    hr = ReadChunkHeader(m_offset, &id, &size);
    if (FAILED(hr)) return hr;
    m_offset += 8;
    // A chunk of odd size is followed by a pad byte.
    const ULONGLONG padded = ULONGLONG(size) + (size & 1);
    if (id == Fcc("JUNK") || id == Fcc("RIFF")) {
      m_offset += padded;
      empty = 0;
    } else if (id == Fcc("LIST")) {
      hr = ReadList(size);
      empty = 0;
    } else if (id == Fcc("idx1")) {
      if (!m_index) {
        if (m_header) m_header->m_openDml = 0;
        hr = ReadIdx1(size);
      }
      m_offset += padded;
      empty = 0;
    } else if (size > 0) {
      Debugf("ERROR: Unknown Chunk ID =%08X \n", id);
      m_offset += padded;
    } else {
      m_offset += 1;
      if (id == 0 && ++empty > 4096) return E_FAIL;
      // Past an empty header the walk goes on a byte after it: the headers
      // of a run of them (which ends the walk within 4,097) are read at once.
      const bool inWindow = m_offset >= m_headerWindowAt && m_offset + 8 <= m_headerWindowAt + m_headerWindow.size();
      if (!inWindow && m_offset + 8 <= m_fileSize) {
        DWORD got = 0;
        m_headerWindow.resize(4097 * 9 + 8);
        if (!media::ReadAtMost(*m_file, DWORD(m_offset), m_headerWindow.data(), DWORD(m_headerWindow.size()), &got))
          return E_FAIL;
        m_headerWindow.resize(got);
        m_headerWindowAt = m_offset;
      }
    }
    if (hr < 0) return hr;
  }
  return hr;
}

HRESULT AviDemux::ReadList(DWORD size) {
  BYTE typeBytes[4];
  if (m_offset > 0xFFFFFFFFull || !media::ReadAt(*m_file, DWORD(m_offset), typeBytes, 4)) return E_FAIL;
  CByteReader r(typeBytes, 4);
  DWORD type = r.ReadU32BE();
  HRESULT hr = S_OK;
  if (type == Fcc("INFO")) {
  } else if (type == Fcc("hdrl")) {
    hr = ReadHeaderList(size);
  } else if (type == Fcc("movi")) {
    if (m_moviPos == 0) {
      m_moviSize = size;
      m_moviPos = DWORD(m_offset);
    }
  } else {
    Debugf("ERROR: Unknown Chunk FourCC =%08X \n", type);
  }
  m_offset += ULONGLONG(size) + (size & 1);
  return hr;
}

HRESULT AviDemux::ReadHeaderList(DWORD size) {
  if (size > kMaxHeaderList || size > m_fileSize - m_offset) return size > kMaxHeaderList ? E_OUTOFMEMORY : E_FAIL;
  std::vector<BYTE> list(size);
  if (!media::ReadAt(*m_file, DWORD(m_offset), list.data(), size)) return E_FAIL;
  m_header = std::make_unique<AviHeader>(size);
  CByteReader r(list.data(), size);
  if (!m_header->Parse(r)) return E_FAIL;
  if (m_header->m_openDml && !m_index) ReadSuperIndex();
  return S_OK;
}

HRESULT AviDemux::Parse(MEDIA_INFO* info) {
  HRESULT hr = ReadChunks();
  if (hr != S_OK) return hr;
  if (!m_header) return E_FAIL;
  const AviHeader& h = *m_header;
  m_duration100ns = ULONGLONG(h.m_avih[0]) * m_videoFrames * 10;
  m_durationMs = DWORD(m_duration100ns / 10000);
  DWORD aspectX = 0, aspectY = 0;
  if (m_index && m_index->m_haveFirstVideo && m_index->m_videoCount > 0) {
    ULONGLONG at = m_fromSuperIndex ? ULONGLONG(m_index->m_firstVideoOffset) - 8
                                    : ULONGLONG(m_index->m_firstVideoOffset) + m_moviPos;
    DWORD id = 0, size = 0;
    if (at + 8 > m_fileSize || FAILED(ReadChunkHeader(at, &id, &size))) return E_FAIL;
    if (size > kMaxFrame) return E_OUTOFMEMORY;
    if (size > m_fileSize - at - 8) return E_FAIL;
    // The frame is read only as far as its headers go, in growing steps: up
    // to the sequence parameter set (with room for all of it), or up to the
    // first picture after the object layer headers, else whole.
    const DWORD codec = h.m_video.biCompression;
    const bool h264 = codec == MediaFourCC('H', '2', '6', '4') || codec == MediaFourCC('h', '2', '6', '4');
    std::vector<BYTE> frame;
    DWORD have = 0, searched = 0;
    long sps = -1, vop = -1;
    for (DWORD want = std::min(size, kFrameStep);; want = std::min(size, want * 4)) {
      frame.resize(want);
      if (want > have && !media::ReadAt(*m_file, DWORD(at + 8 + have), frame.data() + have, want - have)) return E_FAIL;
      have = want;
      bool enough = have == size;
      if (h264) {
        // The first 00 00 01 of a parameter set below size - 8, looked for
        // where its four bytes are in.
        for (DWORD i = searched; sps < 0 && size > 8 && i < size - 8 && i + 4 <= have; ++i, searched = i)
          if (frame[i] == 0 && frame[i + 1] == 0 && frame[i + 2] == 1 && (frame[i + 3] & 0x1F) == 7) sps = long(i);
        if (sps >= 0 && have - DWORD(sps) >= kSpsRoom) enough = true;
        if (sps < 0 && size > 8 && searched >= size - 8) enough = true;
      } else {
        for (DWORD i = searched; vop < 0 && i + 4 <= have; ++i, searched = i)
          if (frame[i] == 0 && frame[i + 1] == 0 && frame[i + 2] == 1 && frame[i + 3] == 0xB6) vop = long(i);
        if (vop >= 0 && have - DWORD(vop) >= kVopRoom) enough = true;
      }
      if (enough) break;
    }
    if (h264) {
      if (sps >= 0) ReadSpsAspectRatio(frame.data() + sps + 3, have - DWORD(sps) - 3, &aspectX, &aspectY);
    } else if (size >= 8) {
      ReadVolAspectRatio(frame.data(), have, &aspectX, &aspectY);
    }
  }
  info->status = 0;
  info->format = MEDIA_FORMAT_AVI;
  info->durationSec = m_durationMs / 1000;
  const AviAudioStream& a = h.m_audio[0];
  info->audioFormatTag = h.m_audioCount ? a.formatTag : 0;
  info->audioBitRate = h.m_audioCount ? a.avgBytesPerSec * 8 : 0;
  info->sampleRate = h.m_audioCount ? a.samplesPerSec : 0;
  info->channels = h.m_audioCount ? a.channels : 0;
  info->videoFourCC = h.m_video.biCompression;
  info->videoWidth = h.m_video.biWidth;
  info->videoHeight = h.m_video.biHeight;
  if (m_videoFrames > 0) info->frameDurationUs = DWORD(m_duration100ns / 10 / m_videoFrames);
  if (m_durationMs > 0) info->videoBitRate = DWORD(ULONGLONG(m_videoBytes) * 8 / m_durationMs * 1000);
  info->aspectX = aspectX;
  info->aspectY = aspectY;
  return S_OK;
}

int ProbeRiffFile(CMediaProbe* probe, CMediaSource& file) {
  DWORD size = 0;
  if (!media::QuerySize(file, 256, &size)) return 0;
  BYTE head[256];
  if (!media::ReadAt(file, 0, head, sizeof head)) return 0;
  if (std::memcmp(head, "RIFF", 4) != 0) return 0;
  if (std::memcmp(head + 8, "AVI ", 4) == 0) {
    probe->m_info.fileSize = size;
    AviDemux demux(&file, 12, size);
    demux.Parse(&probe->m_info);
    return 1;
  }
  if (std::memcmp(head + 8, "WAVE", 4) == 0) {
    probe->m_info.fileSize = size;
    WavReader reader(&file, 12, size);
    return reader.Parse(&probe->m_info) == S_OK ? 1 : 0;
  }
  return 0;
}
