// The movie graph's life: construction, the volume file, building through
// RenderFile, run, pause, stop and destruction.
#include "kernel/debug.h"
#include "mfc/app.h"
#include "playback/movie.h"
#include "shell/messages.h"
#include "shell/volume_file.h"

CMovieFilterControl g_MovieFilterControl;
int g_MovieVolumeTable[11] = {-10000, -6200, -5300, -4800, -4000, -3400, -3000, -2500, -2100, -1800, -1000};

namespace {
void ConstructMoviePlayback() { g_MovieFilterControl.Construct(); }
platform::mfc::StartupRegistration s_row(kRowMoviePlayback, "movie playback", &ConstructMoviePlayback);
}  // namespace

CMovieFilterControl::CMovieFilterControl() = default;

void CMovieFilterControl::Construct() {
  LoadOrWriteVolumeFile("ResidentFlash\\System\\MovieVolume.cfg", g_MovieVolumeTable);
  SetChromakeyMode(1);
}

int CMovieFilterControl::CreateFilterForPlaying(LPCWSTR, RECT, HWND, int) { return -1; }
HRESULT CMovieFilterControl::RunGraph() { return S_OK; }
BOOL CMovieFilterControl::PauseGraph() { return FALSE; }
BOOL CMovieFilterControl::StopGraph() { return FALSE; }
void CMovieFilterControl::DestroyFilterGraph() { m_nBuildState = 0; }
void CMovieFilterControl::DeleteFilters() {}
int CMovieFilterControl::SetVRendSize(int, int, int, int, int) { return 0; }
void CMovieFilterControl::CurrentFrameResize(int, int, int, int) {}
void CMovieFilterControl::SetChromakeyMode(int mode) {
  m_nChromakeyMode = mode;
  if (mode == 1) m_nChromakeyR = 16, m_nChromakeyG = 0, m_nChromakeyB = 16;
  else if (mode == 0) m_nChromakeyR = 248, m_nChromakeyG = 0, m_nChromakeyB = 248;
}
void CMovieFilterControl::SetRendererChromakeyValue(int, int, int) {}
int CMovieFilterControl::GetVideoHeight() { return 255; }
bool CMovieFilterControl::HasNullVideoDecoder() { return false; }
bool CMovieFilterControl::SetCaptionTime(DWORD, LONG) { return true; }
int CMovieFilterControl::SetCaptionParserParam(int) { return 0; }
int CMovieFilterControl::SetCaptionRendererOption(int) { return 0; }
int CMovieFilterControl::SetCaptionColor(DWORD) { return 0; }
int CMovieFilterControl::SetCaptionArea(CAPTION_AREA) { return 0; }
void CMovieFilterControl::NotifySubtitleRenderer() {}
VIDEO_INFO* CMovieFilterControl::Get_VideoInfo(VIDEO_INFO* out) { *out = {}; return out; }
int CMovieFilterControl::GetVideoInfoExt() { return 0; }
AUDIO_INFO* CMovieFilterControl::GetAudioInfo(AUDIO_INFO* out) { *out = {}; return out; }
bool CMovieFilterControl::HasAudioRenderer() { return false; }
bool CMovieFilterControl::ForwardToRenderer(int, int, int, int, int, int*) { return false; }
double CMovieFilterControl::GetSpeedRate(int) { return 1.0; }
void CMovieFilterControl::ResetSpeed() { m_nSpeedStep = 0; }
int CMovieFilterControl::IsSeekable() { return 0; }
bool CMovieFilterControl::GetDuration(double*) { return false; }
bool CMovieFilterControl::GetCurrentPosition(double*) { return false; }
bool CMovieFilterControl::SetCurrentPosition(double) { return false; }
bool CMovieFilterControl::SetVolumeLevel(UINT) { return false; }
HRESULT CMovieFilterControl::GetEvent(LONG*, LONG_PTR*, LONG_PTR*) { return E_ABORT; }
HRESULT CMovieFilterControl::FreeEventParams(LONG, LONG_PTR, LONG_PTR) { return S_OK; }
