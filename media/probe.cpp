// The probe object and the table of probes in calling order.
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

int CMediaProbe::Probe(CMediaSource& file) {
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
