// The movie graph's speed steps, position, volume, events, reference clock
// and teardown.
#include "dshow/qvx_movie.h"
#include "kernel/debug.h"
#include "kernel/strings.h"
#include "movie_graph_util.h"
#include "playback/movie.h"

using moviegraph::Ask;
using moviegraph::Drop;

// Looks the rate up at step + 4, so step 0 is 1.0 in both tables. The end entries repeat their
// neighbours to catch a step one too far: type 1 going up from 5 asks for 6, gets 4.0 again and
// has m_nSpeedStep set back to 5.
double CMovieFilterControl::dSpeedSet(int step, int nType) {
  static const double kKind1[11] = {0.2, 0.2, 0.6, 0.8, 1.0, 1.2, 1.4, 1.8, 2.0, 4.0, 4.0};
  static const double kKind0[9] = {0.2, 0.2, 0.6, 0.8, 1.0, 2.0, 4.0, 8.0, 8.0};
  if (nType == 1 && step >= -4 && step <= 6) {
    if (step == -4) m_nSpeedStep = -3;
    if (step == 6) m_nSpeedStep = 5;
    return kKind1[step + 4];
  }
  if (nType == 0 && step >= -4 && step <= 4) {
    if (step == -4) m_nSpeedStep = -3;
    if (step == 4) m_nSpeedStep = 3;
    return kKind0[step + 4];
  }
  printf("[MOVIEMANAGER][CMovieFilterControl::dSpeedSet] Input nType is Error\n");
  return 0.0;
}

// The step changes first and dSpeedSet corrects it at the end of the table: from -3 it goes to -4,
// the rate stays 0.2 and the step is -3 again.
void CMovieFilterControl::SpeedDown(int nType) {
  --m_nSpeedStep;
  double rate = dSpeedSet(m_nSpeedStep, nType);
  if (m_pMS) m_pMS->SetRate(rate);
}

void CMovieFilterControl::SpeedUp(int nType) {
  ++m_nSpeedStep;
  double rate = dSpeedSet(m_nSpeedStep, nType);
  if (m_pMS) m_pMS->SetRate(rate);
}

void CMovieFilterControl::ResetSpeed() {
  m_nSpeedStep = 0;
  // Type 1 serves here for both kinds, as step 0 gives 1.0 in either table.
  double rate = dSpeedSet(0, 1);
  if (m_pMS) m_pMS->SetRate(rate);
}

double CMovieFilterControl::GetSpeedRate(int nType) { return dSpeedSet(m_nSpeedStep, nType); }

int CMovieFilterControl::IsSeekable() {
  // Starts at 1, so a graph in which no filter answers ISeekPermission counts as seekable.
  LONG seekable = 1;
  moviegraph::ForEachAnswering<ISeekPermission>(mpGraph, IID_ISeekPermission, [&](IBaseFilter*, ISeekPermission* s) {
    s->GetSeekable(&seekable);
    return false;
  });
  return int(seekable);
}

namespace {
// IMediaPosition through IMediaControl; false when the control interface is missing.
template <class Fn>
bool WithPosition(IGraphBuilder* g, Fn fn) {
  auto* mc = Ask<IMediaControl>(g, IID_IMediaControl);
  if (!mc) return false;
  if (auto* mp = Ask<IMediaPosition>(mc, IID_IMediaPosition)) {
    fn(mp);
    mp->Release();
  }
  mc->Release();
  return true;
}
}  // namespace

// True only says that IMediaControl was there; *seconds keeps its old value when IMediaPosition is
// missing. Set it beforehand, as CreateFilterForPlaying does with 0.
bool CMovieFilterControl::GetDuration(double* seconds) {
  return WithPosition(mpGraph, [&](IMediaPosition* mp) { mp->get_Duration(seconds); });
}

bool CMovieFilterControl::GetCurrentPosition(double* seconds) {
  return WithPosition(mpGraph, [&](IMediaPosition* mp) { mp->get_CurrentPosition(seconds); });
}

bool CMovieFilterControl::SetCurrentPosition(double seconds) {
  if (!mpGraph) return false;
  auto* mc = Ask<IMediaControl>(mpGraph, IID_IMediaControl);
  if (!mc) return false;
  // Seconds become units of 100 ns: 12.5 s gives 125,000,000.
  LONGLONG pos = LONGLONG(seconds * 1000.0 * 10000.0);
  if (auto* ms = Ask<IMediaSeeking>(mc, IID_IMediaSeeking)) {
    // The seek aims at a key frame, and ReturnTime lets the graph write the time back into pos,
    // which the caption parser is given below.
    ms->SetPositions(&pos, AM_SEEKING_AbsolutePositioning | AM_SEEKING_SeekToKeyFrame | AM_SEEKING_ReturnTime, nullptr, 0);
    ms->Release();
  }
  mc->Release();
  if (!mpCaptionParser) return true;
  auto* p = Ask<ICaptionParserSetup>(mpCaptionParser, IID_ICaptionParserSetup);
  if (!p) return false;
  // The 64-bit time goes over in two halves: 600 s is 6,000,000,000, so the low part is
  // 1,705,032,704 and the high part 1.
  p->SetCaptionTime(ULONG(uint64_t(pos) & 0xFFFFFFFFu), LONG(uint64_t(pos) >> 32));
  p->Release();
  return true;
}

bool CMovieFilterControl::SetVolumeLevel(UINT level) {
  if (!mpGraph) return false;
  // The table ends at index 10.
  if (level > 10) level = 10;
  auto* ba = Ask<IBasicAudio>(mpGraph, IID_IBasicAudio);
  if (!ba) return false;
  ba->put_Volume(g_MovieVolumeTable[level]);
  ba->Release();
  return true;
}

bool CMovieFilterControl::GetVolumeLevel(int* level) {
  if (!mpGraph) return false;
  auto* ba = Ask<IBasicAudio>(mpGraph, IID_IBasicAudio);
  if (!ba) return false;
  LONG v = 0;
  ba->get_Volume(&v);
  ba->Release();
  // Finds the first entry at or above the graph's volume, so the table must rise from entry to
  // entry. -5000 passes over -10000, -6200 and -5300 and gives level 3 (-4800).
  for (int i = 0; i <= 10; ++i)
    if (g_MovieVolumeTable[i] >= v) {
      *level = i;
      break;
    }
  return true;
}

HRESULT CMovieFilterControl::GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2) {
  if (!m_pME) return E_FAIL;
  // The timeout of 0 makes this return at once when no event waits. A fetched event must be given
  // back through FreeEventParams, since its parameters may hold allocated memory.
  return m_pME->GetEvent(code, param1, param2, 0);
}

HRESULT CMovieFilterControl::FreeEventParams(LONG code, LONG_PTR param1, LONG_PTR param2) {
  if (!m_pME) return E_FAIL;
  return m_pME->FreeEventParams(code, param1, param2);
}

// The number of audio streams decides the clock: one stream keeps the graph's choice, none borrows
// the clock of an extra audio renderer, several take that of the renderer belonging to the current
// stream.
HRESULT CMovieFilterControl::SetSyncSourceExt() {
  if (!mpGraph) return E_FAIL;
  if (m_TotalAudioStreamNum == 1) return S_OK;
  if (m_TotalAudioStreamNum == 0) {
    printf("[MOVIEMANAGER][CMovieFilterControl::SetSyncSourceExt] m_TotalAudioStreamNum : %d\n", m_TotalAudioStreamNum);
    HRESULT hr = S_OK;
    // Renderer and graph are kept in members because the clock must outlive this call;
    // DeleteFilters and DestroyFilterGraph let them go.
    if (!CheckCoCreateInstance(&hr, CLSID_AudioRender, IID_IBaseFilter, reinterpret_cast<void**>(&mpSyncRefAudioRenderer),
                               u"CLSID_AudioRender fail"))
      return hr;
    if (!CheckCoCreateInstance(&hr, CLSID_FilterGraph, IID_IGraphBuilder, reinterpret_cast<void**>(&mpGraphSyncRef),
                               u"CLSID_FilterGraph fail"))
      return hr;
    mpGraphSyncRef->AddFilter(mpSyncRefAudioRenderer, u"CLSID_AudioRender");
    auto* clock = Ask<IReferenceClock>(mpSyncRefAudioRenderer, IID_IReferenceClock);
    if (!clock) printf("Fail to get p_iref_clock\n");
    if (auto* mf = Ask<IMediaFilter>(mpGraph, IID_IMediaFilter)) {
      // A null clock is passed on too; the graph then runs without one, with samples drawn as soon
      // as they arrive.
      mf->SetSyncSource(clock);
      mf->Release();
    }
    if (clock) clock->Release();
    return S_OK;
  }
  int n = m_TotalAudioStreamNum;
  HRESULT hr = S_OK;
  IEnumFilters* e = nullptr;
  if (FAILED(hr = mpGraph->EnumFilters(&e)) || !e) return hr;
  IBaseFilter* f = nullptr;
  while (e->Next(1, &f, nullptr) == S_OK) {
    CLSID c{};
    bool stop = false;
    if (SUCCEEDED(f->GetClassID(&c)) && c == CLSID_AudioRender) {
      // Renderers are numbered downwards as they are found: with three streams they get 2, 1 and
      // 0, so stream id 1 picks the second.
      if (n > 0) --n;
      if (n == m_AudioStreamId) {
        auto* clock = Ask<IReferenceClock>(f, IID_IReferenceClock);
        if (auto* mf = Ask<IMediaFilter>(mpGraph, IID_IMediaFilter)) {
          hr = mf->SetSyncSource(clock);
          mf->Release();
        }
        if (clock) clock->Release();
        stop = true;
      }
    }
    f->Release();
    if (stop) break;
  }
  e->Release();
  return hr;
}

// Changes nothing: it prints the graph's clock and that of each audio renderer, numbered as in
// SetSyncSourceExt, so that they can be compared. The graph's own query alone decides the result.
HRESULT CMovieFilterControl::GetSyncSourceExt() {
  if (!mpGraph) return E_FAIL;
  auto* mf = Ask<IMediaFilter>(mpGraph, IID_IMediaFilter);
  if (!mf) return E_NOINTERFACE;
  IReferenceClock* clock = nullptr;
  HRESULT hr = mf->GetSyncSource(&clock);
  printf("[MOVIEMANAGER][CMovieFilterControl::GetSyncSourceExt] m_pGraph GetSyncSource : %#x\n",
         unsigned(uintptr_t(clock)));
  if (clock) clock->Release();
  mf->Release();
  int n = m_TotalAudioStreamNum;
  IEnumFilters* e = nullptr;
  if (SUCCEEDED(mpGraph->EnumFilters(&e)) && e) {
    IBaseFilter* f = nullptr;
    while (e->Next(1, &f, nullptr) == S_OK) {
      CLSID c{};
      if (SUCCEEDED(f->GetClassID(&c)) && c == CLSID_AudioRender) {
        if (n > 0) --n;
        IReferenceClock* rc = nullptr;
        f->GetSyncSource(&rc);
        printf("[MOVIEMANAGER][CMovieFilterControl::GetSyncSourceExt] [AudioID : %d] GetSyncSource : %#x\n", n,
               unsigned(uintptr_t(rc)));
        if (rc) rc->Release();
      }
      f->Release();
    }
    e->Release();
  }
  return hr;
}

// Empties the graph but leaves it standing, so it must run before DestroyFilterGraph. The special
// filters go first, then a sweep takes the rest.
void CMovieFilterControl::DeleteFilters() {
  if (!mpGraph) return;
  // 1. No more event messages reach the window.
  if (m_pME) m_pME->SetNotifyWindow(0, LONG(kMovieGraphMessage), 0);
  // 2.
  if (GetMultiDisplay()) Drop(mpVideoDuplicator);
  // 3.
  Drop(mpCaptionParser);
  Drop(mpCaptionRenderer);
  Drop(mpInnerSubFilter);
  m_TotalInnerSubNum = 0;
  m_InnerSubStreamId = 0;
  m_bInnerSubtitle = 0;
  m_bExtCaption = 0;
  Drop(mpAudioSelFilter);
  Drop(mpVideoSelFilter);
  // 4.
  if (mpSyncRefAudioRenderer) {
    // The renderer made for its clock lives in a graph of its own and has to be removed there.
    if (mpGraphSyncRef) {
      printf("[MOVIEMANAGER] DeleteFilters() - %p,Audio Renderer\n", static_cast<void*>(mpSyncRefAudioRenderer));
      mpGraphSyncRef->RemoveFilter(mpSyncRefAudioRenderer);
      Drop(mpSyncRefAudioRenderer);
    }
    printf("[MOVIEMANAGER] DeleteFilters() - Audio Renderer\n");
    if (mpSyncRefAudioRenderer) {
      mpGraph->RemoveFilter(mpSyncRefAudioRenderer);
      Drop(mpSyncRefAudioRenderer);
    }
  }
  // 5.
  mpVideoRenderer = moviegraph::Named(mpGraph, u"QVX Video Renderer");
  if (mpVideoRenderer) {
    mpGraph->RemoveFilter(mpVideoRenderer);
    printf("[MOVIEMANAGER] DeleteFilters() - %s\r\n", "QVX Video Renderer");
  }
  Drop(mpVideoRenderer);
  // 6. Fetch every filter first; nothing is removed while enumerating.
  std::vector<IBaseFilter*> filters;
  IEnumFilters* e = nullptr;
  if (SUCCEEDED(mpGraph->EnumFilters(&e)) && e) {
    ULONG count = 0;
    while (e->Skip(1) == S_OK) ++count;
    e->Reset();
    IBaseFilter* f = nullptr;
    // Next adds a reference to each filter, released in the sweep below. A removal changes the
    // graph and puts the enumerator out of step, hence the two passes.
    for (ULONG i = 0; i < count && e->Next(1, &f, nullptr) == S_OK; ++i) filters.push_back(f);
    e->Release();
  }
  // 7.
  for (IBaseFilter* f : filters) {
    FILTER_INFO info{};
    if (SUCCEEDED(f->QueryFilterInfo(&info))) {
      std::string name = platform::WideToAcp(info.achName);
      if (name.size() > 159) name.resize(159);
      printf("[MOVIEMANAGER] DeleteFilters() - %s\r\n", name.c_str());
      // QueryFilterInfo adds a reference to the graph it reports; if kept, it would hold the graph
      // alive past DestroyFilterGraph.
      if (info.pGraph) info.pGraph->Release();
    }
    mpGraph->RemoveFilter(f);
    f->Release();
  }
  // 8.
  if (mpCaptionSource) mpGraph->RemoveFilter(mpCaptionSource);
  // The sweep has normally taken this filter out already; what remains is the member's own
  // reference from AddSourceFilter.
  Drop(mpCaptionSource);
}
