// The probe object and the table of probes in calling order.
#include <algorithm>
#include <cstring>
#include <new>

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
// size: the first bytes and the size are read once for all ten, the rest is
// passed through. Reads go through media::ReadAtMost, which takes a short
// read as "go on".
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
    if (m_pos < kHead && FillHead() && (m_pos < m_headLength || m_headIsFile)) {
      DWORD n = m_pos < m_headLength ? std::min(bytes, m_headLength - m_pos) : 0;
      std::memcpy(buffer, m_head + m_pos, n);
      m_pos += n;
      *got = n;
      m_bytesRead += n;
      return true;
    }
    if (m_filePos != m_pos && !m_file.Seek(m_pos)) {
      m_filePos = kUnknown;
      return false;
    }
    m_filePos = kUnknown;
    if (!m_file.Read(buffer, bytes, got)) return false;
    m_pos += *got;
    m_filePos = m_pos;
    m_bytesRead += *got;
    return true;
  }

 private:
  static constexpr DWORD kHead = 4096, kUnknown = 0xFFFFFFFFu;
  // False when the first bytes could not be read: then every read goes to the file.
  bool FillHead() {
    if (m_headState == 0) {
      DWORD got = 0;
      m_headState = 2;
      if (media::ReadAtMost(m_file, 0, m_head, kHead, &got)) {
        m_headState = 1;
        m_headLength = got;
        m_headIsFile = got < kHead;  // the read stopped at the file's end
        m_filePos = got;
      } else {
        m_filePos = kUnknown;
      }
    }
    return m_headState == 1;
  }
  CMediaSource& m_file;
  bool m_haveSize = false, m_headIsFile = false;
  int m_headState = 0;  // 0 not read, 1 read, 2 failed
  DWORD m_low = 0, m_high = 0, m_pos = 0, m_filePos = kUnknown, m_headLength = 0;
  BYTE m_head[kHead];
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
