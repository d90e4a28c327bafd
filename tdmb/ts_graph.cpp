/*
 * Holds the DirectShow graph and performs the real filter creation, pin connections and state
 * changes that the player asks for. Create must come first, then Add for the filters, Tune for the
 * broadcast and Link for the pins; without a graph or filter the methods fail or do nothing.
 * Changes to the wiring stop a running graph and start it again afterwards, which m_running makes
 * possible. The references in m_filters belong to this object until Remove or Destroy releases
 * them.
 */
#include "tdmb/ts_graph.h"

#include "dshow/qvx.h"
#include "dshow/tuner.h"
#include "kernel/debug.h"

namespace {

// The video kind matters for the decoder and renderer alone. Both must be created with the same
// kind to get the matching pair.
const CLSID& ClassOf(TsFilter which, BYTE videoKind) {
  switch (which) {
    case kTsTuner: return CLSID_QVXTDMBTune;
    case kTsAudioRenderer: return CLSID_AudioRender;
    case kTsVideoRenderer: return videoKind == 1 ? CLSID_QVVideoRenderer : CLSID_VRenderer;
    case kTsAudioDecoder: return CLSID_QVXZPKAudioDec;
    case kTsAudioOutputControl: return CLSID_QVXAudioOutputControl;
    case kTsDMBParser: return CLSID_QVXDMBSystemParser;
    case kTsVideoDecoder: return videoKind == 1 ? CLSID_QVVideoDecoder : CLSID_QVXVPUDec;
    case kTsTee: return CLSID_InfTee;
    case kTsPADParser: return CLSID_QVXPADParser;
    default: return CLSID_QVXDataAcquisition;
  }
}

template <class T>
void Drop(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

// A pin that is found carries a reference which the caller must release; a missing filter, name or
// pin gives null.
IPin* PinOf(IBaseFilter* f, const WCHAR* name) {
  IPin* p = nullptr;
  if (f && name) f->FindPin(name, &p);
  return p;
}

// Every pin of `f` with its peer, released by the caller.
template <class Fn>
void ForEachLink(IBaseFilter* f, Fn fn) {
  IEnumPins* e = nullptr;
  if (!f || FAILED(f->EnumPins(&e))) return;
  IPin* p = nullptr;
  while (e->Next(1, &p, nullptr) == S_OK) {
    IPin* peer = nullptr;
    if (SUCCEEDED(p->ConnectedTo(&peer)) && peer) {
      // Both pins are still referenced while fn runs, so fn may disconnect them without losing the
      // objects.
      fn(p, peer);
      peer->Release();
    }
    p->Release();
  }
  e->Release();
}

bool Owns(IBaseFilter* f, IPin* pin) {
  PIN_INFO info{};
  if (!pin || FAILED(pin->QueryPinInfo(&info))) return false;
  bool ours = info.pFilter == f;
  // QueryPinInfo adds a reference to the filter it reports, and it has to be given back whether or
  // not the filter matches.
  if (info.pFilter) info.pFilter->Release();
  return ours;
}

void OnPadText(void* player, const char16_t* text) { static_cast<CTsPlayer*>(player)->OnDLSText(text); }
void OnPadSlide(void* player) { static_cast<CTsPlayer*>(player)->OnSlide(); }

}  // namespace

bool CTsGraph::Create(HWND notify, UINT message) {
  // An existing graph is kept and its notification window is left alone; SetNotifyWindow changes
  // that.
  if (m_graph) return true;
  if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                              reinterpret_cast<void**>(&m_graph))))
    return false;
  m_graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&m_control));
  m_graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&m_events));
  SetNotifyWindow(notify, message);
  return true;
}

void CTsGraph::SetNotifyWindow(HWND notify, UINT message) {
  if (m_events) m_events->SetNotifyWindow(OAHWND(notify), LONG(message), 0);
}

void CTsGraph::Destroy() {
  if (!m_graph) return;
  // Stopping first clears m_running, so the Remove calls below don't restart the graph between
  // filters. The filters leave before the graph is released because Remove still calls it.
  Stop();
  for (int i = 0; i < kTsFilterCount; ++i) Remove(TsFilter(i));
  if (m_events) m_events->SetNotifyWindow(0, 0, 0);
  Drop(m_events);
  Drop(m_control);
  Drop(m_graph);
}

bool CTsGraph::Add(TsFilter which, BYTE videoKind) {
  if (!m_graph) return false;
  // A filter already in the slot is kept even if videoKind differs, so changing the kind needs a
  // Remove first.
  if (m_filters[which]) return true;
  IBaseFilter* f = nullptr;
  if (FAILED(CoCreateInstance(ClassOf(which, videoKind), nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                              reinterpret_cast<void**>(&f))))
    return false;
  if (FAILED(m_graph->AddFilter(f, TsFilterClass(which, videoKind).name))) {
    f->Release();
    return false;
  }
  // The reference from CoCreateInstance stays with this slot; the graph holds its own.
  m_filters[which] = f;
  return true;
}

void CTsGraph::Remove(TsFilter which) {
  if (!m_filters[which]) return;
  // UnlinkFrom halts too, but finds the graph already stopped and gets false, so the restart is
  // left to this outer call.
  bool was = Halt();
  UnlinkFrom(which);
  m_graph->RemoveFilter(m_filters[which]);
  Drop(m_filters[which]);
  if (was) Run();
}

bool CTsGraph::Link(TsFilter from, const WCHAR* out, TsFilter to, const WCHAR* in) {
  IPin* o = PinOf(m_filters[from], out);
  IPin* i = PinOf(m_filters[to], in);
  bool ok = false;
  if (o && i) {
    IPin* peer = nullptr;
    if (SUCCEEDED(o->ConnectedTo(&peer)) && peer) {
      // An output that is already connected counts as success only if it leads to the wanted
      // input; it isn't moved.
      ok = peer == i;
      peer->Release();
    } else {
      bool was = Halt();
      // A direct connection inserts no converter filters, so the two pins must agree on a format
      // themselves.
      ok = SUCCEEDED(m_graph->ConnectDirect(o, i, nullptr));
      if (was) Run();
    }
  }
  if (o) o->Release();
  if (i) i->Release();
  return ok;
}

void CTsGraph::Unlink(TsFilter from, TsFilter to) {
  IBaseFilter* target = m_filters[to];
  if (!target || !m_filters[from]) return;
  bool was = Halt();
  ForEachLink(m_filters[from], [&](IPin* p, IPin* peer) {
    if (!Owns(target, peer)) return;
    m_graph->Disconnect(p);
    // Disconnect breaks one end of a connection, so it is called for both pins.
    m_graph->Disconnect(peer);
  });
  if (was) Run();
}

void CTsGraph::UnlinkFrom(TsFilter which) {
  if (!m_filters[which]) return;
  bool was = Halt();
  ForEachLink(m_filters[which], [&](IPin* p, IPin* peer) {
    m_graph->Disconnect(p);
    m_graph->Disconnect(peer);
  });
  if (was) Run();
}

void CTsGraph::UnlinkAll() {
  for (int i = 0; i < kTsFilterCount; ++i) UnlinkFrom(TsFilter(i));
}

HRESULT CTsGraph::Tune(const platform::dshow::TunerBroadcast& broadcast) {
  if (!m_filters[kTsTuner]) return E_FAIL;
  HRESULT hr = platform::dshow::TuneBroadcast(m_filters[kTsTuner], broadcast);
  if (FAILED(hr)) platform::DebugPrintf("[TsGraph] no broadcast to play (0x%08X)\n", unsigned(hr));
  return hr;
}

bool CTsGraph::Run() {
  if (!m_control || FAILED(m_control->Run())) return false;
  m_running = true;
  return true;
}

int CTsGraph::State() {
  OAFilterState s = State_Stopped;
  // Waits up to a second for a pending state change. Failure gives -1, which no filter state uses.
  if (!m_control || FAILED(m_control->GetState(1000, &s))) return -1;
  return int(s);
}

IBaseFilter* CTsGraph::Filter(TsFilter which) const { return m_filters[which]; }

void CTsGraph::Pause() {
  if (m_control) m_control->Pause();
  m_running = false;
}

void CTsGraph::Stop() {
  if (m_control) m_control->Stop();
  m_running = false;
}

// Returns whether the graph was running, and callers pass that on to decide on the restart.
bool CTsGraph::Halt() {
  bool was = m_running;
  if (was) Stop();
  return was;
}

void CTsGraph::SetRendererRecord(const TDMB_RENDERER_RECORD& r, BYTE videoKind) {
  IBaseFilter* f = m_filters[kTsVideoRenderer];
  if (!f) return;
  VREND_SIZE v{};
  v.flags = LONG(r.flags);
  v.x = r.x;
  v.y = r.y;
  v.width = r.width;
  v.height = r.height;
  // Kind 1 takes its placement through IRendererGeometry, any other kind through IRendererInfo. A
  // renderer without the interface is left as it is.
  if (videoKind == 1) {
    IRendererGeometry* g = nullptr;
    if (SUCCEEDED(f->QueryInterface(IID_IRendererGeometry, reinterpret_cast<void**>(&g)))) {
      g->SetRendererRecord(RENDERER_SIZE_ARG(v));
      g->Release();
    }
    return;
  }
  IRendererInfo* info = nullptr;
  if (SUCCEEDED(f->QueryInterface(IID_IRendererInfo, reinterpret_cast<void**>(&info)))) {
    info->RedrawAt(v);
    info->Release();
  }
}

void CTsGraph::SetColorKey(BYTE r, BYTE g, BYTE b) {
  IBaseFilter* f = m_filters[kTsVideoRenderer];
  IRendererColorKey* k = nullptr;
  if (f && SUCCEEDED(f->QueryInterface(IID_IRendererColorKey, reinterpret_cast<void**>(&k)))) {
    k->SetColorKey(r, g, b);
    k->Release();
  }
}

void CTsGraph::SetPadCallbacks(CTsPlayer* player) {
  if (m_filters[kTsPADParser])
    platform::dshow::SetPadCallbacks(m_filters[kTsPADParser], &OnPadText, &OnPadSlide, player);
}

bool CTsGraph::VideoSize(int* width, int* height) {
  IBasicVideo* v = nullptr;
  if (!m_graph || !m_filters[kTsVideoRenderer] ||
      FAILED(m_graph->QueryInterface(IID_IBasicVideo, reinterpret_cast<void**>(&v))))
    return false;
  LONG w = 0, h = 0;
  // A width of 0 counts as no size yet, and the caller's variables then stay untouched.
  bool ok = SUCCEEDED(v->get_VideoWidth(&w)) && SUCCEEDED(v->get_VideoHeight(&h)) && w > 0;
  v->Release();
  if (ok && width) *width = int(w);
  if (ok && height) *height = int(h);
  return ok;
}

bool CTsGraph::GetEvent(long* code) {
  if (!m_events) return false;
  LONG c = 0;
  LONG_PTR p1 = 0, p2 = 0;
  // The timeout of 0 makes this a poll: an empty event queue returns false at once.
  if (m_events->GetEvent(&c, &p1, &p2, 0) != S_OK) return false;
  // Events can carry allocated parameters, which must be freed even though only the code is passed
  // on.
  m_events->FreeEventParams(c, p1, p2);
  if (code) *code = c;
  return true;
}

void CTsGraph::SetDataCallback(void (*callback)(const BYTE*, DWORD, void*)) {
  if (m_filters[kTsDataAcquisition])
    platform::dshow::SetDataCallback(m_filters[kTsDataAcquisition], callback, nullptr);
}
