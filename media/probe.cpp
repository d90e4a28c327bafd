// The probe object and the table of probes in calling order.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "media/media_info.h"
#include "probe_support.h"

namespace media {
HANDLE OpenMediaFile(LPCWSTR path, HRESULT* hr);
void CloseMediaFile(HANDLE file);
}  // namespace media

const MediaProbeEntry g_MediaProbes[10] = {
    {"image", ProbeImageFile}, {"riff", ProbeRiffFile},     {"mp4", ProbeMp4File}, {"asf", ProbeAsfFile},
    {"ogg", ProbeOggFile},     {"mpegps", ProbeMpegPsFile}, {"mp3", ProbeMp3File}, {"flac", ProbeFlacFile},
    {"ape", ProbeApeFile},     {"flv", ProbeFlvFile},
};

namespace {

// Each probe looks for its signature at the file's start and asks the file's
// size: the first bytes and the size are read once for all ten. Every further
// read is remembered too (up to a bound), so a probe that looks at bytes again,
// or a later probe that looks where an earlier one did, costs no second read
// of the file. A read that meets remembered bytes stops short of them;
// media::ReadAtMost takes a short read as "go on".
class ProbeSource final : public CMediaSource {
 public:
  explicit ProbeSource(CMediaSource& file) : m_file(file) {}
  bool GetSize(DWORD* low, DWORD* high) override {
    if (!m_haveSize) {
      if (!m_file.GetSize(&m_low, &m_high)) return false;
      m_haveSize = true;
    }
    *low = m_low;
    *high = m_high;
    return true;
  }
  bool Seek(DWORD offset) override {
    m_pos = offset;
    return true;
  }
  bool Read(void* buffer, DWORD bytes, DWORD* got) override {
    *got = 0;
    if (bytes == 0) return true;
    if (m_pos < kHead) FillHead();
    if (m_pos >= m_end) return true;  // a read before has met the file's end here
    auto next = std::upper_bound(m_pieces.begin(), m_pieces.end(), m_pos,
                                 [](DWORD at, const Piece& p) { return at < p.offset; });
    if (next != m_pieces.begin()) {
      const Piece& p = *(next - 1);
      if (m_pos - p.offset < p.size) {
        DWORD n = std::min(bytes, p.size - (m_pos - p.offset));
        std::memcpy(buffer, p.data + (m_pos - p.offset), n);
        Hand(n, got);
        return true;
      }
    }
    // Up to the next remembered bytes, from the file.
    if (next != m_pieces.end() && next->offset - m_pos < bytes) bytes = next->offset - m_pos;
    if (m_filePos != m_pos && !m_file.Seek(m_pos)) {
      m_filePos = kUnknown;
      return false;
    }
    m_filePos = kUnknown;
    DWORD n = 0;
    if (!m_file.Read(buffer, bytes, &n)) return false;
    m_filePos = m_pos + n;
    if (n == 0) m_end = m_pos;
    Remember(next, m_pos, static_cast<const BYTE*>(buffer), n);
    Hand(n, got);
    return true;
  }

 private:
  static constexpr DWORD kHead = 4096, kUnknown = 0xFFFFFFFFu;
  // What is remembered: pieces up to 64 KiB, 1 MiB in all. Larger reads (a
  // whole index) are read once by their readers and not kept.
  static constexpr DWORD kMaxPiece = 65536, kMaxRemembered = 1u << 20;
  struct Piece {
    DWORD offset, size;
    const BYTE* data;  // in one of the blocks
  };
  void Hand(DWORD n, DWORD* got) {
    m_pos += n;
    *got = n;
    m_bytesRead += n;
  }
  void Remember(std::vector<Piece>::iterator before, DWORD offset, const BYTE* data, DWORD n) {
    if (n == 0 || n > kMaxPiece || m_remembered + n > kMaxRemembered) return;
    // Remembering is only a saving: without memory for it the bytes are read again if asked for.
    try {
      if (m_blocks.empty() || kMaxPiece - m_blockUsed < n) {
        m_blocks.emplace_back(new BYTE[kMaxPiece]);  // filled as pieces come, never cleared
        m_blockUsed = 0;
      }
      BYTE* at = m_blocks.back().get() + m_blockUsed;
      m_pieces.insert(before, Piece{offset, n, at});
      std::memcpy(at, data, n);
      m_blockUsed += n;
      m_remembered += n;
    } catch (const std::bad_alloc&) {
    }
  }
  // The first bytes in one read, before anything else is read there.
  void FillHead() {
    if (m_headTried) return;
    m_headTried = true;
    BYTE head[kHead];
    DWORD got = 0;
    if (!media::ReadAtMost(m_file, 0, head, kHead, &got)) {
      m_filePos = kUnknown;
      return;
    }
    m_filePos = got;
    if (got < kHead) m_end = got;  // the read stopped at the file's end
    Remember(m_pieces.begin(), 0, head, got);
  }
  CMediaSource& m_file;
  bool m_haveSize = false, m_headTried = false;
  DWORD m_low = 0, m_high = 0, m_pos = 0, m_filePos = kUnknown, m_end = kUnknown;
  std::vector<Piece> m_pieces;  // by offset, never overlapping
  std::vector<std::unique_ptr<BYTE[]>> m_blocks;  // of kMaxPiece bytes, holding the pieces
  DWORD m_blockUsed = 0, m_remembered = 0;
};

}  // namespace

CMediaProbe::CMediaProbe() {
  std::memset(&m_info, 0, sizeof m_info);
  m_info.status = 1;
  m_info.genreIndex = -1;
}

CMediaProbe::~CMediaProbe() {
  if (m_file) media::CloseMediaFile(m_file);
}

HRESULT CMediaProbe::Open(LPCWSTR path) {
  if (m_file) {
    media::CloseMediaFile(m_file);
    m_file = nullptr;
  }
  HRESULT hr = S_OK;
  HANDLE file = media::OpenMediaFile(path, &hr);
  if (!file) return hr;
  m_file = file;
  CHandleSource source(m_file);
  Probe(source);
  media::CloseMediaFile(m_file);
  m_file = nullptr;
  return S_OK;
}

int CMediaProbe::Probe(HANDLE file) {
  CHandleSource source(file);
  return Probe(source);
}

int CMediaProbe::Probe(CMediaSource& source) {
  ProbeSource file(source);
  int result = 0;
  for (const MediaProbeEntry& entry : g_MediaProbes) {
    try {
      result = entry.probe(this, file);
    } catch (const std::bad_alloc&) {
      // No exception leaves a probe: the probes allocate only for a file they
      // have recognised, so it stays claimed with only its size, as after a
      // failed parse.
      DWORD size = m_info.fileSize, high = 0;
      if (size == 0 && !file.GetSize(&size, &high)) size = 0;
      std::memset(&m_info, 0, sizeof m_info);
      m_info.status = 1;
      m_info.genreIndex = -1;
      m_info.fileSize = size;
      return 1;
    }
    if (result != 0) return result;
  }
  return result;
}
