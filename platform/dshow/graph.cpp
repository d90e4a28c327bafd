// The filter graph: membership and names, enumeration newest first, pin
// connection and the intelligent connect, control, position and events.
#include "dshow/graph.h"

#include <algorithm>
#include <cstring>

#include "kernel/clock.h"
#include "kernel/debug.h"
#include "kernel/devroot.h"
#include "kernel/devroot.h"
#include "kernel/object.h"
#include "kernel/sync.h"
#if HU_HAVE_USER
#include "user/messages.h"
#endif

namespace platform::dshow {

namespace {

// Guards g_poster alone. PostEvent holds it just long enough to copy the pointer, so the poster
// itself runs without this lock.
std::mutex g_posterLock;
#if HU_HAVE_USER
EventPoster g_poster = &PostMessageW;
#else
EventPoster g_poster = nullptr;
#endif

// Null comes back for a null pointer and also for a pin that is not one of the platform's own
// classes. The callers answer both cases with E_POINTER.
Pin* OurPin(IPin* p) { return p ? dynamic_cast<Pin*>(p) : nullptr; }
Filter* OurFilter(IBaseFilter* f) { return f ? dynamic_cast<Filter*>(f) : nullptr; }

// Enumerates the graph's filters as they were when it was made; each counted.
class FilterEnum : public IEnumFilters, public com::RefCounted<FilterEnum> {
 public:
  // The list is a snapshot with one reference per filter, so a filter removed from the graph
  // during the enumeration stays alive until this object goes. Clone passes its list and position
  // through here and so gets references of its own.
  explicit FilterEnum(std::vector<Filter*> list, size_t pos = 0) : m_list(std::move(list)), m_pos(pos) {
    for (Filter* f : m_list) f->AddRef();
  }
  ~FilterEnum() {
    for (Filter* f : m_list) f->Release();
  }
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IEnumFilters) {
      *out = static_cast<IEnumFilters*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return AddRefImpl(); }
  STDMETHODIMP_(ULONG) Release() override { return ReleaseImpl(); }
  STDMETHODIMP Next(ULONG count, IBaseFilter** filters, ULONG* fetched) override {
    // The fetched count may be left out only when at most one filter is asked for, since a caller
    // with a longer array could not tell how much of it was filled.
    if (!filters || (count > 1 && !fetched)) return E_POINTER;
    ULONG n = 0;
    while (n < count && m_pos < m_list.size()) {
      Filter* f = m_list[m_pos++];
      f->AddRef();
      filters[n++] = f;
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG count) override {
    // Skipping past the end parks the position at the end, so the next Next yields nothing. With 3
    // filters and position 2, Skip(1) succeeds and Skip(2) gives S_FALSE.
    if (m_pos + count > m_list.size()) {
      m_pos = m_list.size();
      return S_FALSE;
    }
    m_pos += count;
    return S_OK;
  }
  STDMETHODIMP Reset() override {
    m_pos = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(IEnumFilters** out) override {
    if (!out) return E_POINTER;
    *out = new FilterEnum(m_list, m_pos);
    return S_OK;
  }

 private:
  std::vector<Filter*> m_list;
  size_t m_pos;
};

}  // namespace

// With the user module built in, a null poster restores PostMessageW. Without it, null means that
// PostEvent returns FALSE and posts nothing.
void SetEventPoster(EventPoster poster) {
  std::lock_guard<std::mutex> g(g_posterLock);
#if HU_HAVE_USER
  g_poster = poster ? poster : &PostMessageW;
#else
  g_poster = poster;
#endif
}

BOOL PostEvent(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  EventPoster p;
  {
    // The pointer is copied under the lock and called outside it, so a poster may call
    // SetEventPoster without deadlocking.
    std::lock_guard<std::mutex> g(g_posterLock);
    p = g_poster;
  }
  return p ? p(hwnd, msg, w, l) : FALSE;
}

HRESULT QueueGraphEvent(IUnknown* graph, LONG code, LONG_PTR p1, LONG_PTR p2) {
  IGraphBuilder* gb = nullptr;
  if (!graph || FAILED(graph->QueryInterface(IID_IGraphBuilder, reinterpret_cast<void**>(&gb)))) return E_NOINTERFACE;
  // Another object could answer for IGraphBuilder too, so the cast checks that this is the
  // platform's own Graph. The reference from QueryInterface keeps the graph alive through
  // QueueEvent and is given back on both outcomes.
  auto* g = dynamic_cast<Graph*>(gb);
  if (g) g->QueueEvent(code, p1, p2);
  gb->Release();
  return g ? S_OK : E_NOINTERFACE;
}

Graph::Graph() {
  // Both events are manual reset: they stay set for every waiter until the code resets them. This
  // one starts unset, as the queue is empty; the preroll event starts set, as a stopped graph has
  // nothing to wait for.
  m_eventReady = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  m_prerollDone = CreateEventW(nullptr, TRUE, TRUE, nullptr);
}

Graph::~Graph() {
  // The renderers' threads must have ended before the filters are unlinked and released below,
  // because those threads use both the filters and the graph.
  StopPlayback();
  std::vector<Filter*> all;
  {
    std::lock_guard<std::recursive_mutex> l(m_lock);
    all = m_filters;
    // All filters are unlinked and told that they have left before the first is released, so no
    // filter is destroyed while another still has a link to it.
    for (Filter* f : all) {
      for (auto& p : f->Pins()) p->Unlink();
      f->JoinFilterGraph(nullptr, nullptr);
    }
    m_filters.clear();
  }
  for (Filter* f : all) f->Release();
  if (m_clock) m_clock->Release();
  CloseHandle(m_eventReady);
  CloseHandle(m_prerollDone);
}

STDMETHODIMP Graph::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // IUnknown and IGraphBuilder give the same pointer each time, which COM needs for comparing
  // object identity. IDispatch is a base of several of these interfaces, so one of them,
  // IMediaControl, has to be picked for it.
  if (iid == IID_IUnknown || iid == IID_IFilterGraph || iid == IID_IGraphBuilder)
    *out = static_cast<IGraphBuilder*>(this);
  else if (iid == IID_IMediaControl || iid == IID_IDispatch)
    *out = static_cast<IMediaControl*>(this);
  else if (iid == IID_IMediaSeeking)
    *out = static_cast<IMediaSeeking*>(this);
  else if (iid == IID_IMediaPosition)
    *out = static_cast<IMediaPosition*>(this);
  else if (iid == IID_IMediaEvent || iid == IID_IMediaEventEx)
    *out = static_cast<IMediaEventEx*>(this);
  else if (iid == IID_IBasicAudio)
    *out = static_cast<IBasicAudio*>(this);
  else if (iid == IID_IBasicVideo)
    *out = static_cast<IBasicVideo*>(this);
  else if (iid == IID_IVideoWindow)
    *out = static_cast<IVideoWindow*>(this);
  else if (iid == IID_IMediaFilter || iid == IID_IPersist)
    *out = static_cast<IMediaFilter*>(this);
  if (!*out) return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) Graph::Release() {
  // The count goes into a local because the member is gone after the delete.
  ULONG left = --m_refs;
  if (left == 0) delete this;
  return left;
}

// The result is a copy of the list, but its pointers carry no references and no lock is taken
// here.
std::vector<Filter*> Graph::Filters() { return m_filters; }

// Membership ------------------------------------------------------------------

std::u16string Graph::UniqueName(const std::u16string& base) {
  // Names are compared exactly, case included. The caller holds m_lock while the list is walked.
  auto taken = [&](const std::u16string& n) {
    return std::any_of(m_filters.begin(), m_filters.end(), [&](Filter* f) { return f->Name() == n; });
  };
  if (!taken(base)) return base;
  // The first free number wins: with "Tee" and "Tee 00001" present the result is "Tee 00002". A
  // space, five digits and the terminator take 7 of the 8 bytes. If all 99999 are taken, the plain
  // name is returned as a duplicate.
  for (int i = 1; i < 100000; ++i) {
    char buf[8];
    std::snprintf(buf, sizeof buf, " %05d", i);
    std::u16string n = base + FromUtf8(buf);
    if (!taken(n)) return n;
  }
  return base;
}

HRESULT Graph::AddOwn(Filter* f, const std::u16string& name) {
  // Inserting at the front is what makes each walk of m_filters go newest first. The list takes
  // over a reference the caller already holds and adds none, and the caller must hold m_lock.
  m_filters.insert(m_filters.begin(), f);
  f->JoinFilterGraph(this, name.c_str());
  return S_OK;
}

STDMETHODIMP Graph::AddFilter(IBaseFilter* filter, LPCWSTR name) {
  Filter* f = OurFilter(filter);
  if (!f) return E_POINTER;
  std::lock_guard<std::recursive_mutex> l(m_lock);
  // This looks at membership of any graph, not just this one, so a filter has to be removed from
  // its old graph before it can join another.
  if (f->GraphOf()) return VFW_E_DUPLICATE_NAME;  // already in a graph
  if (m_state != State_Stopped) return VFW_E_NOT_STOPPED;
  // The caller's name stands even when another filter has it.
  std::u16string n = name && *name ? std::u16string(name) : UniqueName(f->DefaultName());
  // This reference belongs to the list; RemoveFilter or the destructor gives it back.
  f->AddRef();
  return AddOwn(f, n);
}

void Graph::RemoveLocked(Filter* f) {
  // The filter must be in the list, since the erase below relies on finding it. The list's
  // reference is not released here: the caller does that afterwards, and so decides when the
  // filter may be destroyed.
  for (auto& p : f->Pins()) p->Unlink();
  // Ends elsewhere that still name one of its pins.
  for (Filter* o : m_filters)
    for (auto& p : o->Pins())
      if (p->RawPeer() && p->RawPeer()->Owner() == f) p->DropPeer();
  m_filters.erase(std::find(m_filters.begin(), m_filters.end(), f));
  f->JoinFilterGraph(nullptr, nullptr);
}

STDMETHODIMP Graph::RemoveFilter(IBaseFilter* filter) {
  Filter* f = OurFilter(filter);
  if (!f) return E_POINTER;
  // Called before the lock is taken here, because Stop waits for the renderers' threads and those
  // may need the lock to finish. The graph stops even when the filter then turns out not to belong
  // to it.
  Stop();  // a running graph stops first
  {
    std::lock_guard<std::recursive_mutex> l(m_lock);
    if (std::find(m_filters.begin(), m_filters.end(), f) == m_filters.end()) return VFW_E_NOT_FOUND;
    RemoveLocked(f);
  }
  // The list's reference goes once the lock is free, so a destructor that runs here does not run
  // under it.
  f->Release();
  return S_OK;
}

STDMETHODIMP Graph::EnumFilters(IEnumFilters** out) {
  if (!out) return E_POINTER;
  std::lock_guard<std::recursive_mutex> l(m_lock);
  *out = new FilterEnum(m_filters);
  return S_OK;
}

STDMETHODIMP Graph::FindFilterByName(LPCWSTR name, IBaseFilter** filter) {
  if (!name || !filter) return E_POINTER;
  *filter = nullptr;
  std::lock_guard<std::recursive_mutex> l(m_lock);
  // Callers may give two filters the same name; the newest one is then found.
  for (Filter* f : m_filters)
    if (f->Name() == name) {
      f->AddRef();
      *filter = f;
      return S_OK;
    }
  return VFW_E_NOT_FOUND;
}

// Connections -----------------------------------------------------------------

STDMETHODIMP Graph::ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE*) {
  Pin* o = OurPin(out);
  Pin* i = OurPin(in);
  if (!o || !i) return E_POINTER;
  std::lock_guard<std::recursive_mutex> l(m_lock);
  if (o->Owner()->GraphOf() != this || i->Owner()->GraphOf() != this) return VFW_E_NOT_IN_GRAPH;
  if (o->Dir() != PINDIR_OUTPUT || i->Dir() != PINDIR_INPUT) return VFW_E_INVALID_DIRECTION_OR_TYPE;
  if (m_state != State_Stopped) return VFW_E_NOT_STOPPED;
  // The caller's media type is not used: null is passed on and the choice is left to the pins. No
  // decoder is put between them, unlike in Connect.
  return o->Connect(i, nullptr);
}

STDMETHODIMP Graph::Disconnect(IPin* pin) {
  Pin* p = OurPin(pin);
  if (!p) return E_POINTER;
  std::lock_guard<std::recursive_mutex> l(m_lock);
  if (m_state != State_Stopped) return VFW_E_NOT_STOPPED;
  return p->Disconnect();
}

STDMETHODIMP Graph::Reconnect(IPin* pin) {
  Pin* p = OurPin(pin);
  if (!p) return E_POINTER;
  std::lock_guard<std::recursive_mutex> l(m_lock);
  Pin* peer = p->Peer();
  if (!peer) return VFW_E_NOT_CONNECTED;
  // Either end may be passed in. The link is always made from the output side, so the ends are
  // sorted out first.
  Pin* out = p->Dir() == PINDIR_OUTPUT ? p : peer;
  Pin* in = out == p ? peer : p;
  // The type is kept before the unlink, so the same two pins are joined again with the type they
  // had.
  MType t = out->Type();
  out->Unlink();
  return out->Join(in, t);
}

HRESULT Graph::TryConnect(Pin* out, Pin* in) {
  // The order of the output's offers decides. The first type the input accepts is joined and the
  // result of that join is final, even if later types would also be accepted.
  for (const MType& t : out->Offered())
    if (in->Accepts(t)) return out->Join(in, t);
  return VFW_E_NO_ACCEPTABLE_TYPES;
}

STDMETHODIMP Graph::Connect(IPin* out, IPin* in) {
  Pin* o = OurPin(out);
  Pin* i = OurPin(in);
  if (!o || !i) return E_POINTER;
  std::lock_guard<std::recursive_mutex> l(m_lock);
  if (o->Owner()->GraphOf() != this || i->Owner()->GraphOf() != this) return VFW_E_NOT_IN_GRAPH;
  if (o->Dir() != PINDIR_OUTPUT || i->Dir() != PINDIR_INPUT) return VFW_E_INVALID_DIRECTION_OR_TYPE;
  if (o->Peer() || i->Peer()) return VFW_E_ALREADY_CONNECTED;
  if (SUCCEEDED(TryConnect(o, i))) return S_OK;
  // Through a converter: a decoder between the two.
  for (const MType& t : o->Offered()) {
    // A raw type is already decoded, so a decoder is of no use for it.
    if (t.raw) continue;
    Filter* dec = MakeDecoderFor(t);
    if (!dec) continue;
    AddOwn(dec, UniqueName(dec->DefaultName()));
    Pin* dIn = nullptr;
    Pin* dOut = nullptr;
    // The conditional yields one of the two variables to assign to, so each pin is stored by its
    // direction. With several pins of one direction the last stays.
    for (auto& p : dec->Pins()) (p->Dir() == PINDIR_INPUT ? dIn : dOut) = p.get();
    // On success the decoder stays in the graph, owned by the list. Both joins must succeed.
    if (dIn && dOut && SUCCEEDED(o->Join(dIn, t)) && SUCCEEDED(TryConnect(dOut, i))) return S_OK;
    // Removal also unlinks a half-made connection, which leaves the output free for the next
    // offered type.
    RemoveLocked(dec);
    dec->Release();
  }
  return VFW_E_CANNOT_CONNECT;
}

// The intelligent connect: the graph's own filters first, newest first, then
// the platform's decoders and renderers.
HRESULT Graph::RenderPin(Pin* out, int depth) {
  // Each level is one filter further downstream. Depths 0 to 12 are tried, which ends the search
  // if filters keep leading to more filters.
  if (depth > 12) return VFW_E_CANNOT_RENDER;
  if (out->Peer()) return VFW_E_ALREADY_CONNECTED;
  // Tells whether the chain can stand with this filter in it: it is a renderer, has no free output
  // left, or at least one of its free outputs could be rendered.
  auto renderOutputs = [&](Filter* f) -> bool {
    std::vector<Pin*> outs;
    for (auto& p : f->Pins())
      if (p->Dir() == PINDIR_OUTPUT && !p->Peer()) outs.push_back(p.get());
    if (f->IsRenderer() || outs.empty()) return true;
    // A duplicator's second output first, so the main display's renderer is the newer one.
    if (AsRole(f, Role::Duplicator)) std::reverse(outs.begin(), outs.end());
    bool any = false;
    // The call stands to the left of the || so that it runs for each output, even after one has
    // succeeded. The other way round, a file's second branch would be skipped.
    for (Pin* o : outs) any = SUCCEEDED(RenderPin(o, depth + 1)) || any;
    return any;
  };
  // Takes the filter's outputs loose before its input is let go, so that a failed attempt leaves
  // no link behind it.
  auto undo = [&](Filter* f) {
    for (auto& p : f->Pins())
      if (p->Dir() == PINDIR_OUTPUT) p->Unlink();
  };
  // Each type is tried in full, on the graph's filters and then on a newly made one, before the
  // next type is looked at.
  for (const MType& t : out->Offered()) {
    // The recursion adds and removes filters, which would invalidate an iterator over m_filters,
    // so the walk uses a copy.
    std::vector<Filter*> snapshot = m_filters;
    for (Filter* f : snapshot) {
      // A filter's output must not be led back into its own input.
      if (f == out->Owner()) continue;
      for (auto& p : f->Pins()) {
        if (p->Dir() != PINDIR_INPUT || p->Peer() || !p->Accepts(t)) continue;
        if (FAILED(out->Join(p.get(), t))) continue;
        // A successful join is not enough: the rest of the chain has to render too. Otherwise the
        // link is undone and the next candidate is tried.
        if (renderOutputs(f)) return S_OK;
        undo(f);
        out->Unlink();
      }
    }
    // A raw type can go straight to a renderer; an encoded one needs a decoder first. An encoded
    // audio pin gets a decoder at depth 0, and the call for that decoder's raw output at depth 1
    // finds or makes the renderer.
    Filter* made = t.raw ? MakeRendererFor(t) : MakeDecoderFor(t);
    if (!made) continue;
    AddOwn(made, UniqueName(made->DefaultName()));
    for (auto& p : made->Pins()) {
      if (p->Dir() != PINDIR_INPUT || !p->Accepts(t)) continue;
      if (SUCCEEDED(out->Join(p.get(), t)) && renderOutputs(made)) return S_OK;
      undo(made);
      out->Unlink();
    }
    // No input of the new filter led anywhere, so it leaves the graph again and its last reference
    // here is dropped before the next type is tried.
    RemoveLocked(made);
    made->Release();
  }
  return VFW_E_CANNOT_RENDER;
}

STDMETHODIMP Graph::Render(IPin* out) {
  Pin* o = OurPin(out);
  if (!o) return E_POINTER;
  std::lock_guard<std::recursive_mutex> l(m_lock);
  if (o->Owner()->GraphOf() != this) return VFW_E_NOT_IN_GRAPH;
  if (o->Dir() != PINDIR_OUTPUT) return VFW_E_INVALID_DIRECTION_OR_TYPE;
  if (m_state != State_Stopped) return VFW_E_NOT_STOPPED;
  return RenderPin(o, 0);
}

STDMETHODIMP Graph::AddSourceFilter(LPCWSTR file, LPCWSTR name, IBaseFilter** filter) {
  if (!file || !filter) return E_POINTER;
  *filter = nullptr;
  HRESULT hr;
  auto media = std::make_shared<MediaInfo>();
  media->file = MediaFile::Open(file, &hr);
  if (!media->file) return hr;
  // The media information holds just the opened file at this point. Unlike RenderFile, this call
  // does not run Prepare on it.
  RoleFilter* src = MakeSource(media, true);
  std::lock_guard<std::recursive_mutex> l(m_lock);
  AddOwn(src, name && *name ? std::u16string(name) : std::u16string(file));
  // Two references are now out: the list has the one the filter was made with, and the caller gets
  // this one.
  src->AddRef();
  *filter = src;
  return S_OK;
}

STDMETHODIMP Graph::RenderFile(LPCWSTR file, LPCWSTR) {
  if (!file) return E_POINTER;
  HRESULT hr;
  std::shared_ptr<const MediaFile> opened = MediaFile::Open(file, &hr);
  if (!opened) return hr;
  std::shared_ptr<const MediaInfo> media;
  // Opening and preparing the file happen before the lock is taken, so the graph stays usable
  // meanwhile. The stopped state is therefore checked only afterwards, under the lock.
  hr = Prepare(opened, &media);
  if (FAILED(hr)) return hr;
  if (media->container == "video/x-ms-asf" && ReadMediaSettings().asfRefused) return CLASS_E_NOTLICENSED;
  std::lock_guard<std::recursive_mutex> l(m_lock);
  if (m_state != State_Stopped) return VFW_E_NOT_STOPPED;
  // Remembered so that a failed call can tell the filters it added from those already there.
  std::vector<Filter*> before = m_filters;
  RoleFilter* src = MakeSource(media, false);
  AddOwn(src, UniqueName(std::u16string(file)));
  RoleFilter* demux = MakeDemux(media);
  AddOwn(demux, UniqueName(demux->DefaultName()));
  // Source and demultiplexer are joined directly, with the source's first offered type, so no
  // filter already in the graph can come between them.
  src->PinNamed(u"Output")->Join(demux->PinNamed(u"Input"), src->Offered(*src->PinNamed(u"Output")).front());
  int rendered = 0, failed = 0;
  for (auto& p : demux->Pins()) {
    if (p->Dir() != PINDIR_OUTPUT) continue;
    // A stream that cannot be rendered does not end the loop. One good stream out of two gives
    // VFW_S_PARTIAL_RENDER, which is a success code.
    if (SUCCEEDED(RenderPin(p.get(), 0)))
      ++rendered;
    else
      ++failed;
  }
  if (rendered == 0) {
    // The graph as before: every filter this call added goes again.
    std::vector<Filter*> added;
    // Collected first and removed afterwards, because RemoveLocked changes m_filters. This also
    // catches decoders and renderers made by RenderPin.
    for (Filter* f : m_filters)
      if (std::find(before.begin(), before.end(), f) == before.end()) added.push_back(f);
    for (Filter* f : added) {
      RemoveLocked(f);
      f->Release();
    }
    return media->streams.empty() ? VFW_E_UNSUPPORTED_STREAM : VFW_E_CANNOT_RENDER;
  }
  // Several files may be rendered into one graph; the longest sets its duration.
  m_duration = std::max(m_duration, media->duration);
  return failed ? VFW_S_PARTIAL_RENDER : S_OK;
}

// Control ---------------------------------------------------------------------

std::vector<Renderer*> Graph::Renderers() {
  // Only renderers whose first pin is connected count. Preroll and end of stream wait for exactly
  // this set, so an unconnected renderer cannot hold either up.
  std::vector<Renderer*> r;
  for (Filter* f : m_filters)
    if (auto* x = dynamic_cast<Renderer*>(f); x && !x->Pins().empty() && x->Pins()[0]->Peer()) r.push_back(x);
  return r;
}

VideoRenderer* Graph::FirstVideoRenderer() {
  // The list is newest first, so this is the video renderer added last, connected or not.
  for (Filter* f : m_filters)
    if (auto* v = dynamic_cast<VideoRenderer*>(f)) return v;
  return nullptr;
}

RoleFilter* Graph::LiveSource() {
  // A tuner counts as live only when at least one of its pins is connected.
  for (Filter* f : m_filters)
    if (auto* t = AsRole(f, Role::Tuner))
      for (auto& p : t->Pins())
        if (p->Peer()) return t;
  return nullptr;
}

HRESULT Graph::StartPlayback() {
  // A pipeline that exists is kept, so going from paused to running continues the same playback
  // and does not start over.
  if (m_pipeline) return S_OK;
  if (RoleFilter* live = LiveSource()) {
    // A broadcast lasts as long as the recording tuned now, whatever played before.
    m_duration = live->media ? live->media->duration : 0;
  } else {
    for (Filter* f : m_filters)
      if (auto* s = AsRole(f, Role::Demux); s && s->media) m_duration = std::max(m_duration, s->media->duration);
  }
  m_endedCount = 0;
  m_complete = false;
  // Reset before the pipeline is built: a renderer may report its first sample as soon as it is
  // started, and a reset after that would wipe out the signal.
  ResetEvent(m_prerollDone);
  HRESULT hr = S_OK;
  m_pipeline = Pipeline::Build(*this, m_posAtStart, m_rate, &hr);
  // With no connected renderer nobody would ever set the event, and GetState would wait in vain.
  if (Renderers().empty()) SetEvent(m_prerollDone);
  return hr;
}

void Graph::StopPlayback() {
  std::unique_ptr<Pipeline> p;
  std::vector<Renderer*> rs;
  {
    std::lock_guard<std::recursive_mutex> l(m_lock);
    // Taken out of the member under the lock, so other methods see at once that no pipeline runs,
    // and a second call finds nothing left to destroy.
    p = std::move(m_pipeline);
    rs = Renderers();
  }
  // The renderers' threads end before the pipeline goes, with the lock free
  // so that a thread reporting to the graph can finish.
  for (Renderer* r : rs) r->Halt();
  p.reset();
}

STDMETHODIMP Graph::Run() {
  std::lock_guard<std::recursive_mutex> l(m_lock);
  if (m_state == State_Running) return S_OK;
  HRESULT hr = StartPlayback();
  if (FAILED(hr)) return hr;
  // From here the stream position is m_posAtStart plus the time since this tick, so both must be
  // settled before the state turns to running.
  m_tickAtStart = clock::NowMs();
  m_state = State_Running;
  for (Filter* f : m_filters) {
    f->Run(0);
    f->StateChanged(State_Running);
  }
  // While the graph was not running TickFor gave no due time. The threads are woken to ask again.
  for (Renderer* r : Renderers()) r->Wake();
  // Still starting until every renderer has its first sample.
  return WaitForSingleObject(m_prerollDone, 0) == WAIT_OBJECT_0 ? S_OK : S_FALSE;
}

STDMETHODIMP Graph::Pause() {
  std::lock_guard<std::recursive_mutex> l(m_lock);
  if (m_state == State_Paused) return S_OK;
  // The position is fixed while the state is still running, because PositionLocked adds the
  // elapsed time only then.
  if (m_state == State_Running) m_posAtStart = PositionLocked();
  // Pausing a stopped graph builds the pipeline as well, so the first samples are already at the
  // renderers when Run comes.
  HRESULT hr = StartPlayback();
  if (FAILED(hr)) return hr;
  m_state = State_Paused;
  for (Filter* f : m_filters) {
    f->Pause();
    f->StateChanged(State_Paused);
  }
  for (Renderer* r : Renderers()) r->Wake();
  return WaitForSingleObject(m_prerollDone, 0) == WAIT_OBJECT_0 ? S_OK : S_FALSE;
}

STDMETHODIMP Graph::Stop() {
  {
    std::lock_guard<std::recursive_mutex> l(m_lock);
    if (m_state == State_Stopped) return S_OK;
    // A broadcast has no place to come back to: the next run starts the tuned recording afresh.
    m_posAtStart = LiveSource() ? 0 : PositionLocked();
    // Cleared after the position has been read: for a completed graph PositionLocked answers with
    // the duration just because this flag is set.
    m_complete = false;
    m_state = State_Stopped;
    for (Filter* f : m_filters) {
      f->Stop();
      f->StateChanged(State_Stopped);
    }
  }
  // The lock is free by now, as the threads being waited for may need it.
  StopPlayback();
  return S_OK;
}

STDMETHODIMP Graph::StopWhenReady() {
  {
    std::lock_guard<std::recursive_mutex> l(m_lock);
    if (m_state == State_Stopped) return S_FALSE;
  }
  // Waits at most 5 seconds for the first samples, then stops whether they have come or not.
  WaitForSingleObject(m_prerollDone, 5000);
  return Stop();
}

STDMETHODIMP Graph::GetState(LONG msTimeout, OAFilterState* state) {
  if (!state) return E_POINTER;
  FILTER_STATE s;
  // A negative timeout waits without limit. The state is filled in even when the answer is
  // VFW_S_STATE_INTERMEDIATE.
  HRESULT hr = GetState(DWORD(msTimeout < 0 ? INFINITE : DWORD(msTimeout)), &s);
  *state = s;
  return hr;
}

STDMETHODIMP Graph::GetState(DWORD msTimeout, FILTER_STATE* state) {
  if (!state) return E_POINTER;
  {
    std::lock_guard<std::recursive_mutex> l(m_lock);
    *state = m_state;
    if (m_state == State_Stopped) return S_OK;
  }
  // The wait is made without the lock, since RendererPrerolled needs it to set this event.
  return WaitForSingleObject(m_prerollDone, msTimeout) == WAIT_OBJECT_0 ? S_OK : VFW_S_STATE_INTERMEDIATE;
}

STDMETHODIMP Graph::GetClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_FilterGraph;
  return S_OK;
}

STDMETHODIMP Graph::SetSyncSource(IReferenceClock* clock) {
  std::lock_guard<std::recursive_mutex> l(m_lock);
  // The new clock is counted before the old one is released, so setting the same clock again
  // cannot destroy it in between. Null is allowed and leaves the graph without one.
  if (clock) clock->AddRef();
  if (m_clock) m_clock->Release();
  m_clock = clock;
  m_clockSet = true;
  return S_OK;
}

STDMETHODIMP Graph::GetSyncSource(IReferenceClock** clock) {
  if (!clock) return E_POINTER;
  std::lock_guard<std::recursive_mutex> l(m_lock);
  *clock = m_clock;
  if (m_clock) m_clock->AddRef();
  return m_clock ? S_OK : S_FALSE;
}

// Time --------------------------------------------------------------------------

LONGLONG Graph::PositionLocked() {
  if (m_complete) return m_duration;
  LONGLONG pos = m_posAtStart;
  // Milliseconds become 100 ns units, scaled by the rate: 2000 ms at rate 1.5 add 30,000,000, or 3
  // seconds of stream. The tick counts only while running; otherwise m_posAtStart is the position
  // itself.
  if (m_state == State_Running) pos += LONGLONG(double(clock::NowMs() - m_tickAtStart) * 10000.0 * m_rate);
  // A duration of 0 means that none is known, so the position is not capped.
  if (m_duration > 0) pos = std::min(pos, m_duration);
  return pos;
}

LONGLONG Graph::StreamTime() {
  std::lock_guard<std::recursive_mutex> l(m_lock);
  return PositionLocked();
}

bool Graph::Running() {
  std::lock_guard<std::recursive_mutex> l(m_lock);
  return m_state == State_Running;
}

uint64_t Graph::TickFor(LONGLONG t) {
  std::lock_guard<std::recursive_mutex> l(m_lock);
  // The largest value means not due at all: the sample waits until the graph runs.
  if (m_state != State_Running) return UINT64_MAX;
  // Stream time runs `m_rate` times as fast as the platform's.
  LONGLONG ms = LONGLONG(double(t - m_posAtStart) / 10000.0 / m_rate);
  // The inverse of PositionLocked: a sample 30,000,000 units past the start at rate 1.5 is due
  // 2000 ms after the start tick. One at or before the start position gets the start tick, so it
  // is due at once.
  return ms <= 0 ? m_tickAtStart : m_tickAtStart + uint64_t(ms);
}

void Graph::RendererPrerolled() {
  std::lock_guard<std::recursive_mutex> l(m_lock);
  // Each renderer reports here; the event is set only by the report that finds all the connected
  // ones ready.
  for (Renderer* r : Renderers())
    if (!r->Prerolled()) return;
  SetEvent(m_prerollDone);
}

void Graph::RendererEnded(Renderer*) {
  std::lock_guard<std::recursive_mutex> l(m_lock);
  if (m_complete) return;
  // Playback is complete only when as many ends have been reported as there are connected
  // renderers. With audio and video, the first end to arrive just counts.
  if (++m_endedCount < int(Renderers().size())) return;
  if (RoleFilter* live = LiveSource()) {
    // A broadcast does not end: its recording starts again, or the tuner loses the signal.
    if (m_state == State_Running && BroadcastEnded(live)) SeekTo(0);
    return;
  }
  m_complete = true;
  // Keeps the position at the end once m_complete is cleared.
  m_posAtStart = m_duration;
  QueueEvent(EC_COMPLETE, S_OK, 0);
}

void Graph::SeekTo(LONGLONG pos) {
  if (pos < 0) pos = 0;
  if (m_duration > 0) pos = std::min(pos, m_duration);
  // The caller holds m_lock. Position and tick are set together, as every time calculation starts
  // from this pair.
  m_posAtStart = pos;
  m_tickAtStart = clock::NowMs();
  m_complete = false;
  m_endedCount = 0;
  // Without a pipeline the new position is just remembered; StartPlayback hands it to the next
  // one.
  if (!m_pipeline) return;
  // The order matters: the event is reset and the renderers drop what they hold before the
  // pipeline moves, so nothing from the old position counts as the new preroll. They are woken
  // last, to look at the new times.
  ResetEvent(m_prerollDone);
  for (Renderer* r : Renderers()) r->Sought();
  m_pipeline->Seek(pos, m_rate);
  for (Renderer* r : Renderers()) r->Wake();
}

STDMETHODIMP Graph::GetCapabilities(DWORD* caps) {
  if (!caps) return E_POINTER;
  *caps = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards |
          AM_SEEKING_CanGetCurrentPos | AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;
  return S_OK;
}
STDMETHODIMP Graph::CheckCapabilities(DWORD* caps) {
  if (!caps) return E_POINTER;
  DWORD have = 0;
  GetCapabilities(&have);
  DWORD want = *caps;
  *caps &= have;
  // All wanted bits present gives S_OK, some of them S_FALSE, none E_FAIL. Asking for no bits at
  // all is S_OK, as 0 equals 0.
  return *caps == want ? S_OK : (*caps ? S_FALSE : E_FAIL);
}
STDMETHODIMP Graph::IsFormatSupported(const GUID* f) {
  if (!f) return E_POINTER;
  return *f == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}
STDMETHODIMP Graph::QueryPreferredFormat(GUID* f) {
  if (!f) return E_POINTER;
  *f = TIME_FORMAT_MEDIA_TIME;
  return S_OK;
}
STDMETHODIMP Graph::GetTimeFormat(GUID* f) { return QueryPreferredFormat(f); }
STDMETHODIMP Graph::IsUsingTimeFormat(const GUID* f) { return IsFormatSupported(f); }
STDMETHODIMP Graph::SetTimeFormat(const GUID* f) {
  if (!f) return E_POINTER;
  return *f == TIME_FORMAT_MEDIA_TIME || *f == TIME_FORMAT_NONE ? S_OK : E_INVALIDARG;
}
STDMETHODIMP Graph::GetDuration(LONGLONG* d) {
  if (!d) return E_POINTER;
  std::lock_guard<std::recursive_mutex> l(m_lock);
  *d = m_duration;
  return S_OK;
}
STDMETHODIMP Graph::GetStopPosition(LONGLONG* s) {
  if (!s) return E_POINTER;
  // A negative m_stop means that no stop position was set, so the end of the media is reported.
  std::lock_guard<std::recursive_mutex> l(m_lock);
  *s = m_stop >= 0 ? m_stop : m_duration;
  return S_OK;
}
STDMETHODIMP Graph::GetCurrentPosition(LONGLONG* c) {
  if (!c) return E_POINTER;
  *c = StreamTime();
  return S_OK;
}
STDMETHODIMP Graph::ConvertTimeFormat(LONGLONG* target, const GUID* tf, LONGLONG source, const GUID* sf) {
  if (!target) return E_POINTER;
  // A null format stands for the current one. As media time is the only unit in use, the value
  // passes through unchanged.
  auto ok = [](const GUID* g) { return !g || *g == TIME_FORMAT_MEDIA_TIME || *g == TIME_FORMAT_NONE; };
  if (!ok(tf) || !ok(sf)) return E_INVALIDARG;
  *target = source;
  return S_OK;
}
STDMETHODIMP Graph::SetPositions(LONGLONG* current, DWORD cf, LONGLONG* stop, DWORD sf) {
  std::lock_guard<std::recursive_mutex> l(m_lock);
  DWORD how = cf & AM_SEEKING_PositioningBitsMask;
  if (how != AM_SEEKING_NoPositioning) {
    if (!current) return E_POINTER;
    // Any mode other than absolute is taken as an offset from the present position: at 50,000,000,
    // a value of -10,000,000 leads to 40,000,000.
    LONGLONG target = how == AM_SEEKING_AbsolutePositioning ? *current : PositionLocked() + *current;
    SeekTo(target);
    // The caller gets the position after SeekTo has limited it to between 0 and a known duration,
    // which may differ from what was asked.
    if (cf & AM_SEEKING_ReturnTime) *current = m_posAtStart;
  }
  if ((sf & AM_SEEKING_PositioningBitsMask) != AM_SEEKING_NoPositioning && stop) m_stop = *stop;
  return S_OK;
}
STDMETHODIMP Graph::GetPositions(LONGLONG* c, LONGLONG* s) {
  if (c) GetCurrentPosition(c);
  if (s) GetStopPosition(s);
  return S_OK;
}
STDMETHODIMP Graph::GetAvailable(LONGLONG* e, LONGLONG* l) {
  if (e) *e = 0;
  if (l) GetDuration(l);
  return S_OK;
}
STDMETHODIMP Graph::SetRate(double rate) {
  // 0 would stop time; backwards play the platform does not carry.
  if (!(rate > 0.0) || rate > 64.0) return E_INVALIDARG;
  std::lock_guard<std::recursive_mutex> l(m_lock);
  if (rate == m_rate) return S_OK;
  // Read before m_rate changes. Otherwise the time already played would be rescaled: 10 seconds
  // played at rate 1 would turn into 20 on a change to rate 2.
  LONGLONG pos = PositionLocked();
  bool complete = m_complete;
  m_rate = rate;
  // The pipeline goes on from where playback stands, at the new rate.
  if (m_pipeline && !complete) {
    SeekTo(pos);
  } else {
    // No seek is needed here, but the time base still starts anew, so that the new rate applies
    // only from now on.
    m_posAtStart = pos;
    m_tickAtStart = clock::NowMs();
  }
  return S_OK;
}
STDMETHODIMP Graph::GetRate(double* rate) {
  if (!rate) return E_POINTER;
  std::lock_guard<std::recursive_mutex> l(m_lock);
  *rate = m_rate;
  return S_OK;
}
STDMETHODIMP Graph::GetPreroll(LONGLONG* p) {
  if (!p) return E_POINTER;
  *p = 0;
  return S_OK;
}

STDMETHODIMP Graph::get_Duration(REFTIME* length) {
  if (!length) return E_POINTER;
  LONGLONG d = 0;
  GetDuration(&d);
  *length = double(d) / double(UNITS);
  return S_OK;
}
STDMETHODIMP Graph::put_CurrentPosition(REFTIME time) {
  // REFTIME is in seconds and stream time in 100 ns units: 2.5 seconds become 25,000,000.
  LONGLONG t = LONGLONG(time * double(UNITS));
  return SetPositions(&t, AM_SEEKING_AbsolutePositioning, nullptr, 0);
}
STDMETHODIMP Graph::get_CurrentPosition(REFTIME* time) {
  if (!time) return E_POINTER;
  *time = double(StreamTime()) / double(UNITS);
  return S_OK;
}
STDMETHODIMP Graph::get_StopTime(REFTIME* time) {
  if (!time) return E_POINTER;
  LONGLONG s = 0;
  GetStopPosition(&s);
  *time = double(s) / double(UNITS);
  return S_OK;
}
STDMETHODIMP Graph::put_StopTime(REFTIME time) {
  LONGLONG s = LONGLONG(time * double(UNITS));
  return SetPositions(nullptr, 0, &s, AM_SEEKING_AbsolutePositioning);
}
STDMETHODIMP Graph::get_PrerollTime(REFTIME* time) {
  if (!time) return E_POINTER;
  *time = 0;
  return S_OK;
}
STDMETHODIMP Graph::CanSeekForward(LONG* can) { return Value(can, OATRUE); }
STDMETHODIMP Graph::CanSeekBackward(LONG* can) { return Value(can, OATRUE); }

// Events --------------------------------------------------------------------------

void Graph::QueueEvent(LONG code, LONG_PTR p1, LONG_PTR p2) {
  HWND hwnd;
  LONG msg;
  LONG_PTR inst;
  {
    // The notify settings are copied together with the queueing, and the message is posted from
    // the copies after this guard ends. The lock is recursive because RendererEnded calls in with
    // it already held.
    std::lock_guard<std::recursive_mutex> l(m_lock);
    m_events.push_back({code, p1, p2});
    SetEvent(m_eventReady);
    hwnd = m_noNotify ? nullptr : m_notify;
    msg = m_notifyMsg;
    inst = m_notifyInstance;
  }
  // One posted message per queued event.
  if (hwnd) PostEvent(hwnd, UINT(msg), 0, LPARAM(inst));
}

STDMETHODIMP Graph::GetEventHandle(OAEVENT* event) {
  // The caller gets the graph's own handle, not a duplicate. The graph resets it in GetEvent and
  // closes it in its destructor, so the caller must not close it.
  if (!event) return E_POINTER;
  *event = OAEVENT(m_eventReady);
  return S_OK;
}

STDMETHODIMP Graph::GetEvent(LONG* code, LONG_PTR* p1, LONG_PTR* p2, LONG msTimeout) {
  if (!code || !p1 || !p2) return E_POINTER;
  for (;;) {
    {
      std::lock_guard<std::recursive_mutex> l(m_lock);
      if (!m_events.empty()) {
        Event e = m_events.front();
        m_events.pop_front();
        // The event stays set as long as anything is queued, so a waiter that takes one event is
        // woken at once for the next.
        if (m_events.empty()) ResetEvent(m_eventReady);
        *code = e.code;
        *p1 = e.p1;
        *p2 = e.p2;
        return S_OK;
      }
    }
    if (msTimeout == 0 ||
        WaitForSingleObject(m_eventReady, msTimeout < 0 ? INFINITE : DWORD(msTimeout)) != WAIT_OBJECT_0) {
      *code = 0;
      *p1 = *p2 = 0;
      return E_ABORT;
    }
    // After a successful wait the queue is looked at once more. If another thread has taken the
    // event in the meantime, the call ends with E_ABORT and does not start the full timeout again.
    msTimeout = 0;
  }
}

STDMETHODIMP Graph::WaitForCompletion(LONG msTimeout, LONG* code) {
  if (!code) return E_POINTER;
  *code = 0;
  // A negative timeout becomes a deadline that is not reached in practice.
  uint64_t end = msTimeout < 0 ? UINT64_MAX : clock::NowMs() + uint64_t(msTimeout);
  for (;;) {
    {
      std::lock_guard<std::recursive_mutex> l(m_lock);
      if (m_complete) {
        *code = EC_COMPLETE;
        return S_OK;
      }
    }
    uint64_t now = clock::NowMs();
    if (now >= end) return E_ABORT;
    // The flag is polled at least about every 10 ms, and sooner when less time is left: with 4 ms
    // to go it sleeps 4. The EC_COMPLETE event stays in the queue for GetEvent.
    Sleep(DWORD(std::min<uint64_t>(end - now, 10)));
  }
}

STDMETHODIMP Graph::SetNotifyWindow(OAHWND hwnd, LONG msg, LONG_PTR instance) {
  std::lock_guard<std::recursive_mutex> l(m_lock);
  m_notify = reinterpret_cast<HWND>(hwnd);
  m_notifyMsg = msg;
  m_notifyInstance = instance;
  return S_OK;
}
STDMETHODIMP Graph::SetNotifyFlags(LONG noNotify) {
  std::lock_guard<std::recursive_mutex> l(m_lock);
  m_noNotify = noNotify;
  return S_OK;
}
STDMETHODIMP Graph::GetNotifyFlags(LONG* noNotify) {
  if (!noNotify) return E_POINTER;
  std::lock_guard<std::recursive_mutex> l(m_lock);
  *noNotify = m_noNotify;
  return S_OK;
}

// Audio and video ---------------------------------------------------------------

STDMETHODIMP Graph::put_Volume(LONG volume) {
  // The range is in hundredths of a decibel: 0 is full volume and -10000 is silence.
  if (volume < -10000 || volume > 0) return E_INVALIDARG;
  std::lock_guard<std::recursive_mutex> l(m_lock);
  bool any = false;
  for (Filter* f : m_filters)
    if (auto* a = dynamic_cast<AudioRenderer*>(f)) {
      a->put_Volume(volume);
      any = true;
    }
  // Without an audio renderer the call fails and m_volume keeps its old value.
  if (!any) return E_NOTIMPL;
  m_volume = volume;
  return S_OK;
}
STDMETHODIMP Graph::get_Volume(LONG* volume) {
  if (!volume) return E_POINTER;
  std::lock_guard<std::recursive_mutex> l(m_lock);
  for (Filter* f : m_filters)
    if (auto* a = dynamic_cast<AudioRenderer*>(f)) return a->get_Volume(volume);
  return E_NOTIMPL;
}
STDMETHODIMP Graph::put_Balance(LONG balance) {
  if (balance < -10000 || balance > 10000) return E_INVALIDARG;
  std::lock_guard<std::recursive_mutex> l(m_lock);
  // Unlike the volume, the balance is kept even when there is no audio renderer, and get_Balance
  // reads this stored value.
  m_balance = balance;
  for (Filter* f : m_filters)
    if (auto* a = dynamic_cast<AudioRenderer*>(f)) a->put_Balance(balance);
  return S_OK;
}
STDMETHODIMP Graph::get_Balance(LONG* balance) { return Value(balance, m_balance); }

STDMETHODIMP Graph::get_AvgTimePerFrame(REFTIME* t) {
  if (!t) return E_POINTER;
  *t = 0.04;
  // The time is a fixed 0.04 seconds, that is 25 frames a second, not measured from the stream.
  // The result only tells whether there is a video renderer.
  return FirstVideoRenderer() ? S_OK : E_NOINTERFACE;
}
STDMETHODIMP Graph::get_BitRate(LONG* r) { return Value(r, 0); }
STDMETHODIMP Graph::get_BitErrorRate(LONG* r) { return Value(r, 0); }
STDMETHODIMP Graph::get_VideoWidth(LONG* w) {
  // GetVideoSize insists on both pointers, so the unwanted half goes into a local.
  LONG h;
  return GetVideoSize(w, &h);
}
STDMETHODIMP Graph::get_VideoHeight(LONG* h) {
  LONG w;
  return GetVideoSize(&w, h);
}
STDMETHODIMP Graph::GetVideoSize(LONG* w, LONG* h) {
  if (!w || !h) return E_POINTER;
  std::lock_guard<std::recursive_mutex> l(m_lock);
  VideoRenderer* v = FirstVideoRenderer();
  if (!v) return E_NOINTERFACE;
  *w = v->VideoWidth();
  *h = v->VideoHeight();
  if (*w == 0) {
    // Before the first frame: the stream's own size.
    int s = v->Stream();
    // The renderer's stream index is looked up in the demultiplexer's streams. An unconnected
    // renderer has index -1, and the size then stays 0.
    for (Filter* f : m_filters)
      if (auto* d = AsRole(f, Role::Demux); d && d->media && s >= 0 && s < int(d->media->streams.size())) {
        *w = d->media->streams[size_t(s)].width;
        *h = d->media->streams[size_t(s)].height;
      }
  }
  return S_OK;
}
STDMETHODIMP Graph::GetSourcePosition(LONG* l, LONG* t, LONG* w, LONG* h) {
  if (!l || !t) return E_POINTER;
  *l = *t = 0;
  return GetVideoSize(w, h);
}
HRESULT Graph::Dest(int i, LONG v) {
  std::lock_guard<std::recursive_mutex> l(m_lock);
  VideoRenderer* r = FirstVideoRenderer();
  if (!r) return E_NOINTERFACE;
  VideoRenderer::Rect g = r->Geometry();
  // The index picks the field: 0 left, 1 top, 2 width, 3 height. The present rectangle is read
  // first, so Dest(2, 400) changes the width and keeps the rest. DestGet uses the same order.
  int* f[] = {&g.x, &g.y, &g.w, &g.h};
  *f[i] = v;
  r->SetGeometry(g);
  return S_OK;
}
HRESULT Graph::DestGet(int i, LONG* v) {
  if (!v) return E_POINTER;
  std::lock_guard<std::recursive_mutex> l(m_lock);
  VideoRenderer* r = FirstVideoRenderer();
  if (!r) return E_NOINTERFACE;
  VideoRenderer::Rect g = r->Geometry();
  int f[] = {g.x, g.y, g.w, g.h};
  *v = f[i];
  return S_OK;
}
STDMETHODIMP Graph::SetDestinationPosition(LONG l, LONG t, LONG w, LONG h) {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  VideoRenderer* r = FirstVideoRenderer();
  if (!r) return E_NOINTERFACE;
  // Starting from the present geometry keeps its flags, which hold the visible bit that
  // put_Visible sets.
  VideoRenderer::Rect rc = r->Geometry();
  rc.x = l;
  rc.y = t;
  rc.w = w;
  rc.h = h;
  r->SetGeometry(rc);
  return S_OK;
}
STDMETHODIMP Graph::GetDestinationPosition(LONG* l, LONG* t, LONG* w, LONG* h) {
  if (!l || !t || !w || !h) return E_POINTER;
  std::lock_guard<std::recursive_mutex> g(m_lock);
  VideoRenderer* r = FirstVideoRenderer();
  if (!r) return E_NOINTERFACE;
  VideoRenderer::Rect rc = r->Geometry();
  *l = rc.x;
  *t = rc.y;
  *w = rc.w;
  *h = rc.h;
  return S_OK;
}
STDMETHODIMP Graph::SetDefaultDestinationPosition() { return SetDestinationPosition(0, 0, 800, 480); }

STDMETHODIMP Graph::get_Caption(BSTR* v) {
  if (!v) return E_POINTER;
  *v = nullptr;
  return E_NOTIMPL;
}
STDMETHODIMP Graph::put_Visible(LONG v) {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  m_visible = v;
  if (VideoRenderer* r = FirstVideoRenderer()) {
    VideoRenderer::Rect rc = r->Geometry();
    // Only bit 0 changes: hiding turns flags 5 into 4, and showing turns them back into 5.
    rc.flags = v ? (rc.flags | 1) : (rc.flags & ~1);
    r->SetGeometry(rc);
  }
  return S_OK;
}
STDMETHODIMP Graph::put_Owner(OAHWND v) {
  m_owner = v;
  return S_OK;
}
STDMETHODIMP Graph::get_Owner(OAHWND* v) {
  if (!v) return E_POINTER;
  *v = m_owner;
  return S_OK;
}
STDMETHODIMP Graph::put_MessageDrain(OAHWND v) {
  m_drain = v;
  return S_OK;
}
STDMETHODIMP Graph::get_MessageDrain(OAHWND* v) {
  if (!v) return E_POINTER;
  *v = m_drain;
  return S_OK;
}
STDMETHODIMP Graph::SetWindowPosition(LONG l, LONG t, LONG w, LONG h) {
  // These four values are kept apart from the destination rectangle: setting them does not move
  // the picture, and GetWindowPosition just returns them.
  m_win[0] = l;
  m_win[1] = t;
  m_win[2] = w;
  m_win[3] = h;
  return S_OK;
}
STDMETHODIMP Graph::GetWindowPosition(LONG* l, LONG* t, LONG* w, LONG* h) {
  if (!l || !t || !w || !h) return E_POINTER;
  *l = m_win[0];
  *t = m_win[1];
  *w = m_win[2];
  *h = m_win[3];
  return S_OK;
}

}  // namespace platform::dshow
