// The movie graph's life: construction, the volume file, the building blocks,
// building through RenderFile and the chip maker's filters, run, pause, stop
// and destruction.
#include <cstdio>
#include <cstring>

#include "com/com.h"
#include "dshow/qvx_movie.h"
#include "kernel/debug.h"
#include "kernel/devroot.h"
#include "kernel/files.h"
#include "kernel/text.h"
#include "mfc/app.h"
#include "movie_graph_util.h"
#include "playback/movie.h"
#include "shell/messages.h"
#include "user/dialogs.h"

using moviegraph::Ask;
using moviegraph::Drop;

CMovieFilterControl g_MovieFilterControl;
// Levels 0 to 10 in hundredths of a decibel, the unit of IBasicAudio: -10000 is silence and level
// 10 lies 10 dB below full. The values must rise, as GetVolumeLevel takes the first that is high
// enough. The volume file can replace them.
int g_MovieVolumeTable[11] = {-10000, -6200, -5300, -4800, -4000, -3400, -3000, -2500, -2100, -1800, -1000};

namespace {

// Both spellings must name the same file: the search takes the wide one, fopen the narrow one.
const char kVolumeFile[] = "ResidentFlash\\System\\MovieVolume.cfg";
const WCHAR kVolumeFileW[] = u"ResidentFlash\\System\\MovieVolume.cfg";
const WCHAR kBoxCaption[] = u"VOVuzorOvovaza";
// The order sets both priority and meaning: the first extension found wins, and its index goes to
// the parser as the caption type.
const WCHAR* const kCaptionExtensions[4] = {u"smi", u"srt", u"sub", u"ssa"};

// The static object cannot see the device root; the module's start-up row runs
// once the process has joined it.
void ConstructMoviePlayback() { g_MovieFilterControl.Construct(); }
platform::mfc::StartupRegistration s_row(kRowMoviePlayback, "movie playback", &ConstructMoviePlayback);

// FindPin adds a reference that the caller releases. A null filter gives a null pin, which Join
// reports, so a chain needs no check at each link.
IPin* PinOf(IBaseFilter* f, LPCWSTR name) {
  IPin* p = nullptr;
  if (!f || FAILED(f->FindPin(name, &p))) return nullptr;
  return p;
}

HRESULT Join(IGraphBuilder* g, IPin* out, IPin* in) {
  if (!g || !out || !in) return E_POINTER;
  // ConnectDirect puts no filter in between, and the null media type leaves the format to the two
  // pins.
  return g->ConnectDirect(out, in, nullptr);
}

void Remove(IGraphBuilder* g, IBaseFilter*& f) {
  // Removed while our own reference still keeps the filter alive.
  if (f && g) g->RemoveFilter(f);
  Drop(f);
}

}  // namespace

CMovieFilterControl::CMovieFilterControl() {
  m_nMainDispIdx = 0;
  m_nSubDispIdx = 1;
  m_nBuildState = 0;
  m_nChromakeyMode = 1;
  m_nChromakeyR = 16, m_nChromakeyG = 0, m_nChromakeyB = 16;
  m_nRendererSetting = 0;
}

void CMovieFilterControl::Construct() {
  SetChromakeyMode(1);
  m_nRendererSetting = 0;
  if (!LoadVolumeTable()) SaveVolumeTable();
  // Spares CreateFilterForPlaying a second read of the table.
  m_bVolumeLoaded = true;
}

bool CMovieFilterControl::CfgFileExists(LPCWSTR path) {
  // Null and empty paths are answered without a search.
  if (!path || !*path) return false;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(path, &fd);
  if (h == INVALID_HANDLE_VALUE) return false;
  FindClose(h);
  return true;
}

// The result says whether the file is there, not whether it was used. False makes the callers
// write the defaults; an unreadable or short file gives true, so it is not overwritten.
bool CMovieFilterControl::LoadVolumeTable() {
  if (!CfgFileExists(kVolumeFileW)) return false;
  FILE* f = fopen(kVolumeFile, "rt");
  if (!f) return true;  // there but unreadable: the defaults stay
  int values[11];
  int n = 0;
  while (n < 11 && fscanf(f, "%d", &values[n]) == 1) ++n;
  fclose(f);
  // A short or damaged file changes nothing rather than half the table.
  if (n == 11) std::memcpy(g_MovieVolumeTable, values, sizeof values);
  return true;
}

bool CMovieFilterControl::SaveVolumeTable() {
  FILE* f = fopen(kVolumeFile, "wt");
  if (!f) return false;
  // One number per line, the form that LoadVolumeTable reads back.
  for (int v : g_MovieVolumeTable) fprintf(f, "%d\n", v);
  fclose(f);
  return true;
}

BOOL CMovieFilterControl::CheckCoCreateInstance(HRESULT* phr, REFCLSID clsid, REFIID iid, void** ppv,
                                                LPCWSTR failText) {
  // A link in a chain: once *phr holds a failure, further calls with it do nothing. A sequence
  // thus needs one check at the end and keeps the first error.
  if (FAILED(*phr)) return FALSE;
  *phr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, ppv);
  if (SUCCEEDED(*phr)) return TRUE;
  DWORD w[4];
  // The id is printed as four raw memory words, so its text differs from the usual grouping with
  // dashes.
  std::memcpy(w, &clsid, sizeof w);
  std::u16string text = platform::FormatWide(u"[FAIL]CoCreateInstance(%x%x%x%x), %s", w[0], w[1], w[2], w[3], failText);
  // The box is modal, so building halts until someone closes it.
  MessageBoxW(nullptr, text.c_str(), kBoxCaption, MB_OK);
  printf("[MOVIEMANAGER][CMovieFilterControl::CheckCoCreateInstance] [FAIL]CoCreateInstance(%x%x%x%x) hr=%x\r\n",
         unsigned(w[0]), unsigned(w[1]), unsigned(w[2]), unsigned(w[3]), unsigned(*phr));
  return FALSE;
}

// Chains through phr like CheckCoCreateInstance; a missing graph becomes E_POINTER.
BOOL CMovieFilterControl::CheckAddFilter(HRESULT* phr, IBaseFilter* filter, LPCWSTR name) {
  if (FAILED(*phr)) return FALSE;
  *phr = mpGraph ? mpGraph->AddFilter(filter, name) : E_POINTER;
  if (SUCCEEDED(*phr)) return TRUE;
  printf("[MOVIEMANAGER][CMovieFilterControl::CheckAddFilter] [FAIL]AddFilter %s\n", platform::ToUtf8(name).c_str());
  return FALSE;
}

BOOL CMovieFilterControl::FindFilterByCLSID(CLSID clsid, IBaseFilter** ppFilter) {
  *ppFilter = nullptr;
  if (!mpGraph) return FALSE;
  IEnumFilters* e = nullptr;
  if (FAILED(mpGraph->EnumFilters(&e)) || !e) return FALSE;
  IBaseFilter* f = nullptr;
  while (e->Next(1, &f, nullptr) == S_OK) {
    CLSID c{};
    // The first match keeps the reference that Next gave it, and the caller must release it. The
    // loop still runs to the end, but later matches are released like the rest.
    if (!*ppFilter && SUCCEEDED(f->GetClassID(&c)) && c == clsid) {
      *ppFilter = f;
      continue;
    }
    f->Release();
  }
  e->Release();
  return *ppFilter != nullptr;
}

BOOL CMovieFilterControl::CreateFilterGraph() {
  // The 0 asks for the multithreaded apartment; CoUninitialize in DestroyFilterGraph is the
  // counterpart.
  CoInitializeEx(nullptr, 0);
  HRESULT hr = S_OK;
  if (!CheckCoCreateInstance(&hr, CLSID_FilterGraph, IID_IGraphBuilder, reinterpret_cast<void**>(&mpGraph),
                             u"CLSID_FilterGraph fail"))
    return FALSE;
  m_pMC = Ask<IMediaControl>(mpGraph, IID_IMediaControl);
  if (!m_pMC) {
    printf("[MOVIEMANAGER][CMovieFilterControl::CreateFilterGraph] ERROR: m_pMC=NULL\r\n");
    return TRUE;
  }
  m_pMS = Ask<IMediaSeeking>(m_pMC, IID_IMediaSeeking);
  return TRUE;
}

// The interfaces taken from the graph go before the graph itself, as each holds a reference on it.
void CMovieFilterControl::DestroyFilterGraph() {
  if (!mpGraph) {
    m_nBuildState = 0;
    return;
  }
  Drop(mpAudioSelFilter);
  Drop(mpVideoSelFilter);
  Drop(mpInnerSubFilter);
  Drop(m_pME);
  Drop(m_pMC);
  Drop(m_pMS);
  // The pair leaves the count unchanged, but Release returns it. 1 is our own reference; more
  // means that something else still holds the graph, which would then outlive the Drop below.
  mpGraph->AddRef();
  ULONG left = mpGraph->Release();
  if (left > 1) printf("[MOVIEMANAGER][CMovieFilterControl::DestroyFilterGraph] \t\t DestroyFilterGraph::RemindRef=%d\n", int(left));
  Drop(mpGraph);
  Drop(mpGraphSyncRef);
  // Must follow the last release, since COM may unload the components' code here.
  CoUninitialize();
  m_nBuildState = 0;
}

// The result is that of the movie graph; a failure of the clock graph is only printed. Run may
// answer S_FALSE while the change is still under way, which counts as success.
HRESULT CMovieFilterControl::RunGraph() {
  if (!mpGraph) return 0;
  IMediaControl* mc = Ask<IMediaControl>(mpGraph, IID_IMediaControl);
  HRESULT hr = E_NOINTERFACE;
  if (mc) {
    hr = mc->Run();
    mc->Release();
  }
  if (FAILED(hr)) {
    printf("[MOVIEMANAGER][CMovieFilterControl::RunGraph] Fail : RunGraph(ret=0x%x)\r\n", unsigned(hr));
  } else {
    m_bGraphRunning = 1;
    printf("[MOVIEMANAGER] Succeed RunGraph\r\n");
  }
  if (mpGraphSyncRef) {
    IMediaControl* sc = Ask<IMediaControl>(mpGraphSyncRef, IID_IMediaControl);
    if (!sc) {
      printf("[MOVIEMANAGER][CMovieFilterControl::RunGraph] Fail : mpGraphSyncRef->QueryInterface(IID_IMediaControl)\n");
    } else {
      HRESULT h2 = sc->Run();
      if (FAILED(h2)) printf("[MOVIEMANAGER][CMovieFilterControl::RunGraph] Fail :mpGraphSyncRef RunGraph(ret=0x%x)\r\n", unsigned(h2));
      sc->Release();
    }
  }
  return hr;
}

// Pausing sets m_bGraphRunning too, because a paused graph still has to be stopped and StopGraph
// skips one without the flag.
BOOL CMovieFilterControl::PauseGraph() {
  if (!mpGraph) return FALSE;
  IMediaControl* mc = Ask<IMediaControl>(mpGraph, IID_IMediaControl);
  HRESULT hr = E_NOINTERFACE;
  if (mc) {
    hr = mc->Pause();
    mc->Release();
  }
  if (FAILED(hr)) printf("[MOVIEMANAGER][CMovieFilterControl::PauseGraph] Fail : PauseGraph(ret=0x%x)\r\n", unsigned(hr));
  else m_bGraphRunning = 1;
  return SUCCEEDED(hr);
}

// FALSE can also mean that there was no graph or that it had already stopped. m_nBuildState stays
// 1 until DestroyFilterGraph or the next build sets it anew.
BOOL CMovieFilterControl::StopGraph() {
  m_nBuildState = 1;
  if (!mpGraph) return FALSE;
  NotifyRendererStop();
  if (!m_bGraphRunning) {
    printf("[MOVIEMANAGER][CMovieFilterControl::StopGraph] StopGraph(SKIPPED) since it's already stopped\r\n");
    return FALSE;
  }
  HRESULT hr = E_NOINTERFACE;
  IMediaControl* mc = Ask<IMediaControl>(mpGraph, IID_IMediaControl);
  if (!mc) {
    printf("[MOVIEMANAGER][CMovieFilterControl::StopGraph] Fail : mpGraph->QueryInterface(IID_IMediaControl)\n");
  } else {
    hr = mc->Stop();
    mc->Release();
    if (SUCCEEDED(hr)) {
      // Cleared on success alone, so after a failed stop another call tries again.
      m_bGraphRunning = 0;
      printf("[MOVIEMANAGER] Succeed to stop Graph\n");
    } else {
      printf("[MOVIEMANAGER][CMovieFilterControl::StopGraph] Fail : StopGraph 0x%x\n", unsigned(hr));
    }
  }
  if (mpGraphSyncRef) {
    IMediaControl* sc = Ask<IMediaControl>(mpGraphSyncRef, IID_IMediaControl);
    if (!sc) {
      printf("[MOVIEMANAGER][CMovieFilterControl::StopGraph] Fail : mpGraphSyncRef->QueryInterface(IID_IMediaControl)\n");
    } else {
      HRESULT h2 = sc->Stop();
      if (FAILED(h2)) printf("[MOVIEMANAGER][CMovieFilterControl::StopGraph] Fail :mpGraphSyncRef StopGraph(ret=0x%x)\r\n", unsigned(h2));
      sc->Release();
    }
  }
  return SUCCEEDED(hr);
}

// Returns -1 when a graph already exists, none can be made or the file cannot be rendered. When
// rendering fails the graph stays behind, so DestroyFilterGraph must run before another try.
int CMovieFilterControl::CreateFilterForPlaying(LPCWSTR pszFile, RECT rcVideo, HWND hNotify, int nRendMode) {
  // 1.
  m_nBuildState = 2;
  if (mpGraph) {
    m_nBuildState = 0;
    return -1;
  }
  if (!m_bVolumeLoaded) {
    if (!LoadVolumeTable()) SaveVolumeTable();
    m_bVolumeLoaded = true;
  }
  // 2.
  CreateFilterGraph();
  if (!mpGraph) {
    m_nBuildState = 0;
    return -1;
  }
  HRESULT hr = S_OK;
  const bool two = GetMultiDisplay();
  IDuplicatorControl* dup = nullptr;
  // 3.
  if (two) {
    // The duplicator has to be in the graph before RenderFile, which tries the filters already
    // present when it connects pins.
    CheckCoCreateInstance(&hr, CLSID_QVVideoDuplicator, IID_IBaseFilter, reinterpret_cast<void**>(&mpVideoDuplicator),
                          u"CLSID_QVVideoDuplicator fail");
    if ((dup = Ask<IDuplicatorControl>(mpVideoDuplicator, IID_IDuplicatorControl))) {
      dup->SetDuplicatorMode(2);
      Drop(dup);
    }
    CheckAddFilter(&hr, mpVideoDuplicator, u"QVVideoDuplicator");
  }
  // 4.
  hr = mpGraph->RenderFile(pszFile, nullptr);
  if (FAILED(hr)) {
    // The caller sees only -1, so the reason is kept here. A partly rendered file has a success
    // code and goes on.
    m_hrRenderFile = hr;
    m_nBuildState = 0;
    return -1;
  }
  // 5.
  if (!GetUseVRM()) {
    m_DispInfo[m_nMainDispIdx].LCDC = 0;
    m_DispInfo[m_nMainDispIdx].Image = 1;
    m_DispInfo[m_nSubDispIdx].LCDC = 0;
    m_DispInfo[m_nSubDispIdx].Image = 3;
    m_nVRMImage0 = -1;
    m_nVRMImage1 = -1;
  }
  // 6.
  SetRenderDisplay(0, m_DispInfo[m_nMainDispIdx].LCDC, m_DispInfo[m_nMainDispIdx].Image);
  // 7.
  if (two) {
    const DISP_INFO& sub = m_DispInfo[m_nSubDispIdx];
    SetRenderDisplay(1, sub.LCDC, sub.Image);
    if ((dup = Ask<IDuplicatorControl>(mpVideoDuplicator, IID_IDuplicatorControl))) {
      IUnknown* out = nullptr;
      if (SUCCEEDED(dup->GetOutputControl(1, &out)) && out) {
        if (auto* geo = Ask<IRendererGeometry>(out, IID_IRendererGeometry)) {
          VREND_SIZE v{};
          v.flags = 1;
          // Use 1 takes the stored rectangle, turned into a size: left 100 and right 420 give
          // width 320. Otherwise the picture sits in the lower right corner of 800 x 480, as 480 +
          // 320 = 800 and 240 + 240 = 480.
          if (sub.Use == 1) {
            v.x = sub.left, v.y = sub.top, v.width = sub.right - sub.left, v.height = sub.bottom - sub.top;
          } else {
            v.x = 480, v.y = 240, v.width = 320, v.height = 240;
          }
          geo->SetRendererRecord(v);
          geo->Release();
        }
        if (auto* od = Ask<IOutputDisplay>(out, IID_IOutputDisplay)) {
          od->ShowOutput(sub.Use != 0);
          od->Release();
        }
        out->Release();
      }
      Drop(dup);
    }
    IBaseFilter* source = nullptr;
    IBaseFilter* found = nullptr;
    FindFilterByCLSID(CLSID_QVXEmbeddedCaptionSource, &source);
    FindFilterByCLSID(CLSID_QVXCaptionRenderer, &found);
    // RenderFile has joined the embedded captions to one renderer. That link is cut and a tee put
    // in between to feed a second one. The separate hr2 keeps a failure here from spoiling hr.
    if (source && found) {
      HRESULT hr2 = S_OK;
      CheckCoCreateInstance(&hr2, CLSID_InfTee, IID_IBaseFilter, reinterpret_cast<void**>(&mpCaptionTee), u"CLSID_Tee fail");
      CheckAddFilter(&hr2, mpCaptionTee, u"Infinite Pin Tee");
      CheckCoCreateInstance(&hr2, CLSID_QVXCaptionRenderer, IID_IBaseFilter, reinterpret_cast<void**>(&mpCaptionRenderer2),
                            u"CLSID_QVXCAPTIONRENDERER fail");
      CheckAddFilter(&hr2, mpCaptionRenderer2, u"QVX Caption Renderer");
      IPin* out = PinOf(source, u"Out");
      // Both ends must be free before they can join the tee. OR-ing keeps the sign bit of any
      // failure for the FAILED test at the end, but the mixed value is no usable error code.
      hr2 |= out ? out->Disconnect() : E_FAIL;
      IPin* in = PinOf(found, u"In");
      hr2 |= in ? in->Disconnect() : E_FAIL;
      IPin* teeIn = PinOf(mpCaptionTee, u"Input");
      hr2 |= Join(mpGraph, out, teeIn);
      IPin* teeOut1 = PinOf(mpCaptionTee, u"Output1");
      hr2 |= Join(mpGraph, teeOut1, in);
      // The tee offers a further output only once the one before is connected, so Output2 cannot
      // be fetched earlier.
      IPin* teeOut2 = PinOf(mpCaptionTee, u"Output2");
      IPin* in2 = PinOf(mpCaptionRenderer2, u"In");
      hr2 |= Join(mpGraph, teeOut2, in2);
      for (IPin* p : {out, in, teeIn, teeOut1, teeOut2, in2})
        if (p) p->Release();
      // The graph holds its own references, so added filters stay in use. The members are then
      // free for the external captions below.
      Drop(mpCaptionTee);
      Drop(mpCaptionRenderer2);
      if (FAILED(hr2)) printf("[MOVIEMANAGER][CMovieFilterControl::CreateFilterForPlaying] Inner Caption Rendering Fail\n");
    }
    Drop(source);
    Drop(found);
  }
  // 8. The external caption beside the movie.
  std::u16string file = pszFile;
  size_t dot = file.rfind(u'.');
  std::u16string candidate;
  int captionType = -1;
  for (int i = 0; dot != std::u16string::npos && i < 4; ++i) {
    // For film.avi this tries film.smi, film.srt, film.sub and film.ssa.
    std::u16string c = file.substr(0, dot + 1) + kCaptionExtensions[i];
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(c.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) continue;
    FindClose(h);
    size_t slash = c.rfind(u'\\');
    // The search returns a bare name, so the folder is put back in front of it.
    candidate = (slash == std::u16string::npos ? std::u16string() : c.substr(0, slash + 1)) + fd.cFileName;
    captionType = i;
    break;
  }
  if (captionType >= 0) {
    IBaseFilter* reader = nullptr;
    CheckCoCreateInstance(&hr, CLSID_AsyncReader, IID_IBaseFilter, reinterpret_cast<void**>(&reader), u"CLSID_AsyncReader fail");
    CheckCoCreateInstance(&hr, CLSID_QVXCaptionParser, IID_IBaseFilter, reinterpret_cast<void**>(&mpCaptionParser),
                          u"CLSID_QVXCAPTIONPARSER fail");
    CheckCoCreateInstance(&hr, CLSID_QVXCaptionRenderer, IID_IBaseFilter, reinterpret_cast<void**>(&mpCaptionRenderer),
                          u"CLSID_QVXCAPTIONRENDERER fail");
    if (two) {
      CheckCoCreateInstance(&hr, CLSID_InfTee, IID_IBaseFilter, reinterpret_cast<void**>(&mpCaptionTee), u"CLSID_Tee fail");
      CheckAddFilter(&hr, mpCaptionTee, u"Infinite Pin Tee");
      CheckCoCreateInstance(&hr, CLSID_QVXCaptionRenderer, IID_IBaseFilter, reinterpret_cast<void**>(&mpCaptionRenderer2),
                            u"CLSID_QVXCAPTIONRENDERER fail");
      CheckAddFilter(&hr, mpCaptionRenderer2, u"QVX Caption Renderer");
    }
    CheckAddFilter(&hr, mpCaptionParser, u"QVX Caption Parser");
    CheckAddFilter(&hr, mpCaptionRenderer, u"QVX Caption Renderer");
    IBaseFilter* src = nullptr;
    // The source comes back with a reference, which mpCaptionSource holds until the failure branch
    // below or DeleteFilters lets it go.
    mpGraph->AddSourceFilter(candidate.c_str(), u"ASYNC Reader", &src);
    Drop(reader);
    mpCaptionSource = src;
    if (SUCCEEDED(hr) && mpCaptionParser) {
      if (auto* setup = Ask<ICaptionParserSetup>(mpCaptionParser, IID_ICaptionParserSetup)) {
        setup->SetCaptionType(captionType);
        double d = 0;
        if (GetDuration(&d)) setup->SetMovieDuration(d);
        setup->Release();
      }
      // Set before the pins are joined; the failure branch takes it back.
      m_bExtCaption = 1;
    }
    IPin* so = PinOf(mpCaptionSource, u"Output");
    IPin* pi = PinOf(mpCaptionParser, u"Input");
    if (so && pi) mpGraph->ConnectDirect(so, pi, nullptr);
    if (so) so->Release();
    if (pi) pi->Release();
    IPin* po = PinOf(mpCaptionParser, u"Output");
    if (!two) {
      // Render lets the graph find the way on from the parser, and it can use the caption renderer
      // added above.
      hr = po ? mpGraph->Render(po) : E_POINTER;
    } else {
      // Starting afresh still catches a filter that could not be created: its pin is null and Join
      // answers E_POINTER.
      hr = S_OK;
      IPin* ti = PinOf(mpCaptionTee, u"Input");
      hr |= Join(mpGraph, po, ti);
      IPin* t1 = PinOf(mpCaptionTee, u"Output1");
      IPin* r1 = PinOf(mpCaptionRenderer, u"In");
      hr |= Join(mpGraph, t1, r1);
      IPin* t2 = PinOf(mpCaptionTee, u"Output2");
      IPin* r2 = PinOf(mpCaptionRenderer2, u"In");
      hr |= Join(mpGraph, t2, r2);
      for (IPin* p : {ti, t1, r1, t2, r2})
        if (p) p->Release();
      Drop(mpCaptionTee);
      Drop(mpCaptionRenderer2);
    }
    if (po) po->Release();
    if (FAILED(hr)) {
      printf("[MOVIEMANAGER][CMovieFilterControl::CreateFilterForPlaying] ExtCaption Rendering Fail\n");
      // The caption filters are taken out again and building goes on, so the movie plays without
      // them.
      Remove(mpGraph, mpCaptionSource);
      Remove(mpGraph, mpCaptionParser);
      Remove(mpGraph, mpCaptionRenderer);
      if (two) {
        Remove(mpGraph, mpCaptionTee);
        Remove(mpGraph, mpCaptionRenderer2);
      }
      m_bExtCaption = 0;
    }
  }
  // 9. Embedded subtitles.
  m_TotalInnerSubNum = 0;
  hr = mpGraph->FindFilterByName(u"QVX ZPK Demux Filter", &mpInnerSubFilter);
  // Without this demuxer the count of embedded subtitles stays 0.
  if (mpInnerSubFilter) {
    if (auto* s = Ask<IEmbeddedSubtitles>(mpInnerSubFilter, IID_IEmbeddedSubtitles)) {
      LONG n = 0, id = 0;
      s->GetSubtitleCount(&n);
      s->GetCurrentSubtitle(&id);
      m_TotalInnerSubNum = int(n);
      m_InnerSubStreamId = int(id);
      s->Release();
    }
    m_bInnerSubtitle = m_TotalInnerSubNum > 0;
  }
  // 10.
  ApplySubDisplayMode(m_bSubDispMode);
  // 11. Video streams.
  m_TotalVideoStreamNum = 0;
  // This can be the same filter as mpInnerSubFilter, but it comes with a reference of its own, so
  // each member is dropped separately.
  hr = mpGraph->FindFilterByName(u"QVX ZPK Demux Filter", &mpVideoSelFilter);
  if (hr == S_OK) {
    if (auto* v = Ask<IVideoStreams>(mpVideoSelFilter, IID_IVideoStreams)) {
      LONG n = 0;
      v->GetVideoStreamCount(&n);
      m_TotalVideoStreamNum = int(n);
      v->Release();
    }
  }
  // 12. Audio streams: the first filter that answers.
  IEnumFilters* e = nullptr;
  hr = mpGraph->EnumFilters(&e);
  if (e) {
    IBaseFilter* f = nullptr;
    while (e->Next(1, &f, nullptr) == S_OK) {
      void* p = nullptr;
      hr = f->QueryInterface(IID_IAudioStreams, &p);
      if (hr == S_OK) {
        auto* a = static_cast<IAudioStreams*>(p);
        // The reference from Next passes to the member, so the loop leaves without releasing this
        // filter.
        mpAudioSelFilter = f;
        LONG n = 0, id = 0;
        a->GetAudioStreamCount(&n);
        m_TotalAudioStreamNum = int(n);
        // This hr lives on to step 15, where VFW_E_NOT_CONNECTED turns the result into -3. Steps
        // 13 and 14 must therefore not write to it.
        hr = a->GetCurrentAudioStream(&id);
        m_AudioStreamId = int(id);
        a->Release();
        break;
      }
      f->Release();
    }
    e->Release();
  }
  // 13.
  SetRendererChromakeyValue(m_nChromakeyR, m_nChromakeyG, m_nChromakeyB);
  int result = SetVRendSize(rcVideo.left, rcVideo.top, rcVideo.right, rcVideo.bottom, nRendMode);
  // 14.
  if (result != 0) {
    // The display controller picks the image: 0 takes m_nVRMImage0, any other m_nVRMImage1.
    int lcdc = m_DispInfo[m_nMainDispIdx].LCDC;
    SetRenderOutput(rcVideo, lcdc, lcdc != 0 ? m_nVRMImage1 : m_nVRMImage0);
  }
  // 15.
  if (hr == VFW_E_NOT_CONNECTED) result = -3;
  // 16.
  Drop(m_pME);
  m_pME = Ask<IMediaEventEx>(mpGraph, IID_IMediaEventEx);
  // Registered last, so the window gets graph messages only after the stream counts and filter
  // members are filled. DeleteFilters switches them off again.
  if (m_pME) m_pME->SetNotifyWindow(OAHWND(hNotify), LONG(kMovieGraphMessage), 0);
  // 17.
  m_nBuildState = 0;
  return result;
}
