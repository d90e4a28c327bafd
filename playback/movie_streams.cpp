// The movie graph's streams, captions, subtitles and filter queries.
#include <cstring>

#include "dshow/qvx_movie.h"
#include "kernel/debug.h"
#include "movie_graph_util.h"
#include "playback/movie.h"

using moviegraph::Ask;
using moviegraph::ForEachAnswering;

// Reads the position before switching the audio stream and seeks back to it afterwards, so
// playback goes on from about the same place in the new stream. The seek goes to a key frame, so
// it may not land exactly there. It is made even when there is no selection filter. Without m_pMS
// nothing is done and the result is S_OK; any failure on the way ends the method before the seek.
HRESULT CMovieFilterControl::SelectAudioNum() {
  if (!m_pMS) return S_OK;
  LONGLONG pos = 0;
  HRESULT hr = m_pMS->GetCurrentPosition(&pos);
  if (FAILED(hr)) return hr;
  if (mpAudioSelFilter) {
    auto* a = Ask<IAudioStreams>(mpAudioSelFilter, IID_IAudioStreams);
    if (!a) return E_NOINTERFACE;
    hr = a->SelectAudioStream(m_AudioStreamId);
    a->Release();
    if (FAILED(hr)) return hr;
  }
  return m_pMS->SetPositions(&pos, AM_SEEKING_AbsolutePositioning | AM_SEEKING_SeekToKeyFrame, nullptr, 0);
}

// Unlike SelectAudioNum, this does no seek afterwards. No selection filter counts as success,
// since 0 is S_OK.
HRESULT CMovieFilterControl::SelectVideoNum(int stream) {
  if (!mpVideoSelFilter) return 0;
  void* p = nullptr;
  // Queried directly instead of through Ask, so the caller gets the actual error code.
  HRESULT hr = mpVideoSelFilter->QueryInterface(IID_IVideoStreams, &p);
  if (FAILED(hr)) return hr;
  auto* v = static_cast<IVideoStreams*>(p);
  hr = v->SelectVideoStream(stream);
  v->Release();
  return hr;
}

// True means only that the subtitle filter exists; a missing interface is not reported.
bool CMovieFilterControl::SelectInnerSubNum() {
  if (!mpInnerSubFilter) return false;
  if (auto* s = Ask<IEmbeddedSubtitles>(mpInnerSubFilter, IID_IEmbeddedSubtitles)) {
    s->SelectSubtitle(m_InnerSubStreamId);
    s->Release();
  }
  printf("[MOVIEMANAGER][CMovieFilterControl::SelectInnerSubNum] m_InnerSubStreamId = %d\n", m_InnerSubStreamId);
  return true;
}

// No caption parser means there is nothing to set, which counts as success. A parser without the
// setup interface gives false.
bool CMovieFilterControl::SetCaptionTime(DWORD low, LONG high) {
  if (!mpCaptionParser) return true;
  auto* p = Ask<ICaptionParserSetup>(mpCaptionParser, IID_ICaptionParserSetup);
  if (!p) return false;
  p->SetCaptionTime(low, high);
  p->Release();
  return true;
}

int CMovieFilterControl::SetCaptionParserParam(int value) {
  if (auto* p = Ask<ICaptionParserSetup>(mpCaptionParser, IID_ICaptionParserSetup)) {
    p->SetParserValue(value);
    p->Release();
  }
  return 0;
}

// Returning true from the callback carries the value to every filter that answers, not just the
// first. SetCaptionColor and SetCaptionArea work the same way.
int CMovieFilterControl::SetCaptionRendererOption(int value) {
  ForEachAnswering<ICaptionRendererStyle>(mpGraph, IID_ICaptionRendererStyle, [&](IBaseFilter*, ICaptionRendererStyle* s) {
    s->SetRendererValue(value);
    return true;
  });
  return 0;
}

int CMovieFilterControl::SetCaptionColor(DWORD color) {
  ForEachAnswering<ICaptionRendererStyle>(mpGraph, IID_ICaptionRendererStyle, [&](IBaseFilter*, ICaptionRendererStyle* s) {
    s->SetCaptionKeyColor(color);
    return true;
  });
  return 0;
}

// Sets up font, visibility and rectangle on each caption renderer in one go.
int CMovieFilterControl::SetCaptionArea(CAPTION_AREA area) {
  ForEachAnswering<ICaptionRendererStyle>(mpGraph, IID_ICaptionRendererStyle, [&](IBaseFilter*, ICaptionRendererStyle* s) {
    // Starts as all zeros, so the fields not named below ask for defaults.
    LOGFONTW font{};
    // A positive lfHeight is a cell height, including internal leading, so it matches the line
    // height of the area.
    font.lfHeight = area.lineHeight;
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    // sizeof counts the closing zero, so the name is copied with its terminator: 6 characters, 12
    // bytes.
    std::memcpy(font.lfFaceName, u"arial", sizeof u"arial");
    s->SetCaptionFont(&font);
    s->ShowCaption(area.bShow != 0);
    // The area gives extents but RECT takes edges: x 10 with width 100 gives a right edge of 110.
    RECT r{area.x, area.y, area.x + area.width, area.y + area.height};
    s->SetCaptionRect(&r);
    s->SetRendererValue22(10);
    return true;
  });
  return 0;
}

void CMovieFilterControl::NotifySubtitleRenderer() {
  // Looked up once and then kept in the member, unlike mpVideoRenderer. SetSubtitleParams shares
  // this pointer, so whichever runs first fills it.
  if (!mpCaptionRenderer) mpCaptionRenderer = moviegraph::Named(mpGraph, u"QVXSubtitleRenderer");
  if (auto* c = Ask<ISubtitleCommand>(mpCaptionRenderer, IID_ISubtitleCommand)) {
    c->SubtitleCommand();
    c->Release();
  }
}

// True only if the renderer took all eight values. No graph, no subtitle renderer or no settings
// interface gives false.
bool CMovieFilterControl::SetSubtitleParams(int v0, int v1, int v2, int v3, int v4, int v5, int v6, int v7) {
  if (!mpGraph) return false;
  if (!mpCaptionRenderer) mpCaptionRenderer = moviegraph::Named(mpGraph, u"QVXSubtitleRenderer");
  if (!mpCaptionRenderer) return false;
  auto* s = Ask<ISubtitleSettings>(mpCaptionRenderer, IID_ISubtitleSettings);
  if (!s) return false;
  HRESULT hr = s->SetSubtitleSettings(v0, v1, v2, v3, v4, v5, v6, v7);
  s->Release();
  return SUCCEEDED(hr);
}

// Asks in two rounds: first the filters with IVideoInfo, then those with IVideoInfoAlt if nothing
// was filled in. The result is all zeros when neither answers.
VIDEO_INFO* CMovieFilterControl::Get_VideoInfo(VIDEO_INFO* out) {
  std::memset(out, 0, sizeof *out);
  if (!mpGraph) return out;
  ForEachAnswering<IVideoInfo>(mpGraph, IID_IVideoInfo, [&](IBaseFilter*, IVideoInfo* v) {
    v->GetVideoInfo(out);
    return false;
  });
  // The record was cleared at the start, so a fourcc of 0 means the first round brought no usable
  // answer.
  if (out->fourcc == 0) {
    printf("[MOVIEMANAGER][CMovieFilterControl::Get_VideoInfo] Not supported by ZPK Video\n");
    ForEachAnswering<IVideoInfoAlt>(mpGraph, IID_IVideoInfoAlt, [&](IBaseFilter*, IVideoInfoAlt* v) {
      v->GetVideoInfoAlt(out);
      return false;
    });
  }
  return out;
}

// Gives the value of the first filter that answers, or 0 if none does.
int CMovieFilterControl::GetVideoInfoExt() {
  LONG value = 0;
  ForEachAnswering<IVideoValue>(mpGraph, IID_IVideoValue, [&](IBaseFilter*, IVideoValue* v) {
    v->GetVideoValue(&value);
    return false;
  });
  return int(value);
}

// Takes the first answer only. With no answering filter the cleared record goes back, so zeros
// mean unknown.
AUDIO_INFO* CMovieFilterControl::GetAudioInfo(AUDIO_INFO* out) {
  std::memset(out, 0, sizeof *out);
  ForEachAnswering<IAudioInfo>(mpGraph, IID_IAudioInfo, [&](IBaseFilter*, IAudioInfo* a) {
    a->GetAudioInfo(out);
    return false;
  });
  return out;
}

// Checks four fixed names, the plain one and numbers 1 to 3, and stops at the first hit. An audio
// renderer under another name is not found.
bool CMovieFilterControl::HasAudioRenderer() {
  for (LPCWSTR name : {u"Audio Renderer", u"Audio Renderer 00001", u"Audio Renderer 00002", u"Audio Renderer 00003"})
    if (moviegraph::Holds(mpGraph, name)) return true;
  return false;
}

namespace {
// Runs fn on the first filter that supports iid and then ends the walk by returning false. If none
// answers, fn is not called and the caller isn't told.
template <class T, class Fn>
void First(IGraphBuilder* g, REFIID iid, Fn fn) {
  ForEachAnswering<T>(g, iid, [&](IBaseFilter*, T* i) {
    fn(i);
    return false;
  });
}
}  // namespace

// SetFilterValue1 to 4 share one interface type and differ only in the id asked for, so the id
// alone decides which filter receives the value.
void CMovieFilterControl::SetFilterValue1(int v) { First<IFilterValue>(mpGraph, IID_IFilterValue1, [&](IFilterValue* i) { i->SetValue(v); }); }
void CMovieFilterControl::SetFilterValue2(int v) { First<IFilterValue>(mpGraph, IID_IFilterValue2, [&](IFilterValue* i) { i->SetValue(v); }); }
void CMovieFilterControl::SetFilterValue3(int v) { First<IFilterValue>(mpGraph, IID_IFilterValue3, [&](IFilterValue* i) { i->SetValue(v); }); }
void CMovieFilterControl::SetFilterValue4(int v) { First<IFilterValue>(mpGraph, IID_IFilterValue4, [&](IFilterValue* i) { i->SetValue(v); }); }
void CMovieFilterControl::SetFilterValuePair(int a, int b) {
  First<IFilterValuePair>(mpGraph, IID_IFilterValuePair, [&](IFilterValuePair* i) { i->SetValuePair(a, b); });
}
// Values 5 and 6 are two calls on one interface under a single id, so both go to the same first
// answering filter.
void CMovieFilterControl::SetFilterValue5(int v) { First<IFilterValue56>(mpGraph, IID_IFilterValue56, [&](IFilterValue56* i) { i->SetValue5(v); }); }
void CMovieFilterControl::SetFilterValue6(int v) { First<IFilterValue56>(mpGraph, IID_IFilterValue56, [&](IFilterValue56* i) { i->SetValue6(v); }); }
