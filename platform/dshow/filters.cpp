// The platform's filters and the renderers' presentation in the graph's time.
#include "dshow/filters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include <gst/gst.h>

#include "dshow/captions.h"
#include "dshow/graph.h"
#include "dshow/qvx.h"
#include "gdi/screen.h"
#include "kernel/clock.h"
#include "kernel/errors.h"
#include "kernel/registry.h"
#include "kernel/devroot.h"
#include "kernel/object.h"
#include "kernel/sync.h"
#include "kernel/threads.h"

namespace platform::dshow {

// Sample bytes ----------------------------------------------------------------

namespace {
// Holds a mapped buffer for as long as someone reads its bytes. The destructor goes by buf, so a
// mapping that failed is neither unmapped nor unreferenced.
struct MappedBuffer {
  GstBuffer* buf = nullptr;  // set once mapped
  GstMapInfo map{};
  ~MappedBuffer() {
    if (!buf) return;
    gst_buffer_unmap(buf, &map);
    gst_buffer_unref(buf);
  }
};
}  // namespace

// Gives the buffer's bytes either as a copy or as a view on the mapped memory. A null buffer or a
// failed mapping gives empty bytes, with no other sign of the failure.
SampleBytes SampleBytes::Of(GstBuffer* buf, bool copy) {
  SampleBytes b;
  if (!buf) return b;
  if (copy) {
    GstMapInfo map;
    if (!gst_buffer_map(buf, &map, GST_MAP_READ)) return b;
    b.assign(map.data, map.data + map.size);
    gst_buffer_unmap(buf, &map);
    return b;
  }
  auto m = std::make_shared<MappedBuffer>();
  if (!gst_buffer_map(buf, &m->map, GST_MAP_READ)) return b;
  // The reference is taken only after the mapping worked, because a set buf tells the destructor
  // that there is something to undo.
  m->buf = gst_buffer_ref(buf);
  b.m_n = m->map.size;
  // This pointer shares ownership of the MappedBuffer but points at its data, so the buffer stays
  // mapped until the last copy of these bytes is gone.
  b.m_p = std::shared_ptr<const uint8_t>(m, m->map.data);
  return b;
}

void SampleBytes::assign(const uint8_t* from, const uint8_t* to) {
  m_n = size_t(to - from);
  // At least one byte is allocated, so an empty range still gets a pointer that is not null.
  std::shared_ptr<uint8_t[]> copy(new uint8_t[std::max<size_t>(1, m_n)]);
  std::copy(from, to, copy.get());
  m_p = std::shared_ptr<const uint8_t>(copy, copy.get());
}

// Feeds -----------------------------------------------------------------------

void Feed::Push(Sample s) {
  // A sample carries the number of flushes finished when it came in (m_done), and the reader takes
  // none below m_wanted. With m_done 3, ExpectFlush sets m_wanted to 4 and pushes are dropped;
  // FlushStop makes m_done 4, and samples tagged 4 pass again.
  std::unique_lock<std::mutex> l(m_m);
  // Full, the streaming thread sleeps until half the feed is taken, so it
  // wakes once for many samples and not at each one.
  // Until its renderer takes the first sample nobody frees room: a held
  // pipeline's change to playing waits for this push.
  if (m_q.size() >= m_max && m_reading) {
    // Pop signals freed room only while this flag is set. With m_max at 8 the push sleeps at 8
    // samples and goes on at 4.
    m_full = true;
    m_cv.wait(l, [&] { return m_q.size() <= m_max / 2 || m_flushing || m_closed || m_done < m_wanted; });
    m_full = false;
  }
  // Checked again after the wait, since a flush, a close or a seek also ends it, and the sample in
  // hand then belongs to the old position.
  if (m_flushing || m_closed || m_done < m_wanted) return;  // stale or shut
  s.tag = m_done;
  m_q.push_back(std::move(s));
  m_cv.notify_all();
}

// Blocks until there is a sample to give. False means the feed is closed and the reader should
// finish; a dead feed gives an end-of-stream sample instead, on every call and ahead of anything
// still queued.
bool Feed::Pop(Sample& s) {
  std::unique_lock<std::mutex> l(m_m);
  m_reading = true;
  for (;;) {
    while (!m_q.empty() && m_q.front().tag < m_wanted) m_q.pop_front();
    if (m_closed) return false;
    if (m_dead) {
      s = Sample{};
      s.eos = true;
      return true;
    }
    if (!m_q.empty()) {
      s = std::move(m_q.front());
      m_q.pop_front();
      // Readers and writers sleep on the same condition variable, so everyone is woken and each
      // looks at its own condition again.
      if (m_full && m_q.size() <= m_max / 2) m_cv.notify_all();
      return true;
    }
    m_cv.wait(l);
  }
}

void Feed::FlushStart() {
  std::lock_guard<std::mutex> l(m_m);
  m_flushing = true;
  m_q.clear();
  m_cv.notify_all();
}

// Ends the flush and starts a new generation. When no seek announced it, m_wanted is raised along
// with m_done, so both kinds of flush leave the two equal.
void Feed::FlushStop() {
  std::lock_guard<std::mutex> l(m_m);
  m_flushing = false;
  m_q.clear();
  ++m_done;
  if (m_done > m_wanted) m_wanted = m_done;
  m_cv.notify_all();
}

void Feed::ExpectFlush() {
  std::lock_guard<std::mutex> l(m_m);
  // Set from m_done and not counted up, so two seeks before the flush arrives still wait for one
  // flush and not for two.
  m_wanted = m_done + 1;
  m_q.clear();
  m_cv.notify_all();
}

void Feed::MarkDead() {
  std::lock_guard<std::mutex> l(m_m);
  m_dead = true;
  m_cv.notify_all();
}

void Feed::Close() {
  std::lock_guard<std::mutex> l(m_m);
  m_closed = true;
  m_cv.notify_all();
}

// Role filters ----------------------------------------------------------------

namespace {

// The type on the first connected input pin. With nothing connected it is a bare raw type of the
// given major, so a filter can still offer something on its output.
MType Passed(const Filter& f, MType::Major major) {
  for (auto& p : f.Pins())
    if (p->Dir() == PINDIR_INPUT && p->Peer()) return p->Type();
  MType t;
  t.major = major;
  t.raw = true;
  return t;
}

bool StreamDecodable(const MType& t) {
  if (!t.media || t.stream < 0 || t.stream >= int(t.media->streams.size())) return false;
  return t.media->streams[size_t(t.stream)].decodable;
}

}  // namespace

// Tells whether an input pin of this role takes the type. Decoders want coded input and the
// filters behind them raw input. Demux and CaptionParser split the Stream type between them: one
// needs a media description that lists streams, the other takes what has none.
bool RoleFilter::Accepts(const Pin& p, const MType& t) const {
  switch (m_role) {
    case Role::Demux: return t.major == MType::Stream && t.media && !t.media->streams.empty();
    case Role::AudioDecoder: return t.major == MType::Audio && !t.raw && StreamDecodable(t);
    case Role::VideoDecoder: return t.major == MType::Video && !t.raw && StreamDecodable(t);
    case Role::NullVideoDecoder: return t.major == MType::Video && !t.raw;
    case Role::Deq:
    case Role::OutputControl: return t.major == MType::Audio && t.raw;
    case Role::CaptionSource: return t.major == MType::Text && !t.raw;
    case Role::CaptionParser: return t.major == MType::Stream && !(t.media && !t.media->streams.empty());
    case Role::CaptionRenderer: return t.major == MType::Text && t.raw;
    case Role::Tee: return true;
    case Role::Duplicator: return t.major == MType::Video && t.raw;
    default: (void)p; return false;
  }
}

std::vector<MType> RoleFilter::Offered(const Pin& p) const {
  MType t;
  switch (m_role) {
    case Role::Source:
      t.major = MType::Stream;
      t.media = media;
      return {t};
    case Role::Demux: {
      // The pin's place among the output pins picks the stream, counting only streams that got a
      // pin. With video, other and audio streams, the second output has idx 1 and finds the audio
      // at i = 2; t.stream keeps that 2, the index in the full list.
      int idx = 0;
      for (auto& q : Pins()) {
        if (q.get() == &p) break;
        if (q->Dir() == PINDIR_OUTPUT) ++idx;
      }
      // Output pins follow the streams they carry; see MakeDemux.
      int n = 0;
      for (size_t i = 0; media && i < media->streams.size(); ++i) {
        const StreamInfo& s = media->streams[i];
        if (s.kind == StreamInfo::Other) continue;
        if (n++ == idx) {
          t.major = s.kind == StreamInfo::Audio ? MType::Audio : s.kind == StreamInfo::Video ? MType::Video : MType::Text;
          t.stream = int(i);
          t.media = media;
          return {t};
        }
      }
      return {};
    }
    case Role::AudioDecoder:
    case Role::VideoDecoder:
    case Role::CaptionSource: {
      t = Passed(*this, m_role == Role::AudioDecoder ? MType::Audio : m_role == Role::VideoDecoder ? MType::Video
                                                                                                   : MType::Text);
      // The decoder's output keeps the input's media and stream number and changes only to raw, so
      // a renderer downstream can still tell which stream it plays.
      t.raw = true;
      return {t};
    }
    case Role::Deq:
    case Role::OutputControl: return {Passed(*this, MType::Audio)};
    case Role::CaptionParser:
      t.major = MType::Text;
      t.raw = true;
      return {t};
    case Role::Tee:
    case Role::Duplicator: return {Passed(*this, MType::Video)};
    case Role::Camera:
      t.major = MType::Video;
      t.raw = true;
      return {t};
    default: return {};
  }
}

// Keeps the cues sorted by start time, which the binary search here depends on. Two cues count as
// the same when start and text match and both have, or both lack, a picture; the pictures
// themselves are not compared.
void RoleFilter::AddCue(CaptionCue c) {
  std::lock_guard<std::mutex> l(m_cueLock);
  auto at = std::lower_bound(m_cues.begin(), m_cues.end(), c.start,
                             [](const CaptionCue& a, LONGLONG t) { return a.start < t; });
  // Read again after a seek back: kept once.
  for (auto k = at; k != m_cues.end() && k->start == c.start; ++k)
    if (k->text == c.text && bool(k->picture) == bool(c.picture)) return;
  // An upper bound on memory for very long streams: past it new cues are dropped and the old ones
  // stay.
  if (m_cues.size() >= 100000) return;
  m_cues.insert(at, std::move(c));
}

std::u16string RoleFilter::CueAt(LONGLONG time) {
  // The lock covers the whole lookup, because an insert in AddCue can move the vector's elements.
  std::lock_guard<std::mutex> l(m_cueLock);
  return CaptionAt(m_cues, time);
}

std::shared_ptr<const CaptionPicture> RoleFilter::PictureAt(LONGLONG time) {
  std::lock_guard<std::mutex> l(m_cueLock);
  return CaptionPictureAt(m_cues, time);
}

// Gives null for a null filter, for one that is no RoleFilter and for one with another role, so a
// single test of the result is enough.
RoleFilter* AsRole(Filter* f, Role r) {
  auto* x = dynamic_cast<RoleFilter*>(f);
  return x && x->GetRole() == r ? x : nullptr;
}

// True only when both driver keys can be opened. MakeDecoderFor picks between its two video
// decoders by this.
bool ScalerPresent() {
  HKEY a = nullptr, b = nullptr;
  bool msc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Drivers\\BuiltIn\\MSC", 0, KEY_READ, &a) == ERROR_SUCCESS;
  bool vcu = RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Drivers\\BuiltIn\\VCU", 0, KEY_READ, &b) == ERROR_SUCCESS;
  if (a) RegCloseKey(a);
  if (b) RegCloseKey(b);
  return msc && vcu;
}

namespace {

// Pins are added in the order listed, and that order is what Pins() later goes by.
RoleFilter* Make(const CLSID& clsid, const char16_t* name, Role role,
                 std::initializer_list<std::pair<const char16_t*, PIN_DIRECTION>> pins) {
  auto* f = new RoleFilter(clsid, name, role);
  for (auto& [n, d] : pins) f->AddPin(n, d);
  return f;
}

constexpr PIN_DIRECTION In = PINDIR_INPUT;
constexpr PIN_DIRECTION Out = PINDIR_OUTPUT;

}  // namespace

RoleFilter* MakeSource(std::shared_ptr<const MediaInfo> m, bool async) {
  RoleFilter* f = Make(async ? CLSID_AsyncReader : CLSID_FileSource, async ? u"ASYNC Reader" : u"File Source",
                       Role::Source, {{u"Output", Out}});
  f->media = std::move(m);
  return f;
}

// Adds one output per stream that is not Other, in stream order. Offered counts the same way, so a
// change to the skipping or the order must be made in both. The media must not be null here,
// unlike in MakeSource.
RoleFilter* MakeDemux(std::shared_ptr<const MediaInfo> m) {
  RoleFilter* f = Make(CLSID_QVXZPKDemux, u"QVX ZPK Demux Filter", Role::Demux, {{u"Input", In}});
  int counts[3] = {0, 0, 0};
  for (const StreamInfo& s : m->streams) {
    if (s.kind == StreamInfo::Other) continue;
    static const char16_t* base[3] = {u"Audio", u"Video", u"Subtitle"};
    int k = s.kind == StreamInfo::Audio ? 0 : s.kind == StreamInfo::Video ? 1 : 2;
    std::u16string name = base[k];
    // The first pin of a kind has the bare name and later ones a number from 2 on: "Audio", then
    // "Audio 2".
    if (counts[k]++) name += u" " + FromUtf8(std::to_string(counts[k]));
    f->AddPin(name, Out);
  }
  f->media = std::move(m);
  return f;
}

// An audio stream that cannot be decoded gets no filter. Such a video stream gets the null
// decoder, which has an input but no output, so the pin can be connected and nothing is rendered
// from it.
Filter* MakeDecoderFor(const MType& t) {
  switch (t.major) {
    case MType::Audio:
      if (!StreamDecodable(t)) return nullptr;
      return Make(CLSID_QVXZPKAudioDec, u"QVX ZPKAudioDec Filter", Role::AudioDecoder,
                  {{u"XForm In", In}, {u"XForm Out", Out}});
    case MType::Video:
      if (!StreamDecodable(t))
        return Make(CLSID_QVXNullVideoDec, u"QVX NullVideoDec Filter", Role::NullVideoDecoder, {{u"XForm In", In}});
      if (ScalerPresent())
        return Make(CLSID_QVVideoDecoder, u"QVVideoDecoder", Role::VideoDecoder, {{u"XForm In", In}, {u"XForm Out", Out}});
      return Make(CLSID_QVXVPUDec, u"QVX VPUDec Filter", Role::VideoDecoder, {{u"XForm In", In}, {u"XForm Out", Out}});
    case MType::Text:
      return Make(CLSID_QVXEmbeddedCaptionSource, u"QVX Caption Source", Role::CaptionSource, {{u"In", In}, {u"Out", Out}});
    default: return nullptr;
  }
}

Filter* MakeRendererFor(const MType& t) {
  // A unit without the renderer's library has no renderer of that kind.
  if (t.major == MType::Video && com::IsClassMarkedAbsent(CLSID_VRenderer)) return nullptr;
  if (t.major == MType::Audio && com::IsClassMarkedAbsent(CLSID_AudioRender)) return nullptr;
  switch (t.major) {
    case MType::Audio: return new AudioRenderer();
    case MType::Video: return new VideoRenderer(CLSID_VRenderer, u"Input");
    case MType::Text: return MakeFilter(CLSID_QVXCaptionRenderer);
    default: return nullptr;
  }
}

// Makes a filter from its class id alone. The reader made here has no media yet, and an id that
// matches none of these is left to MakeTdmbFilter.
Filter* MakeFilter(const CLSID& c) {
  if (c == CLSID_AudioRender) return new AudioRenderer();
  if (c == CLSID_VRenderer) return new VideoRenderer(CLSID_VRenderer, u"Input");
  if (c == CLSID_QVVideoRenderer) return new VideoRenderer(CLSID_QVVideoRenderer, u"In");
  if (c == CLSID_QVXAudioOutputControl)
    return Make(c, u"QVX Audio Output Control Filter", Role::OutputControl, {{u"XForm In", In}, {u"XForm Out", Out}});
  if (c == CLSID_QVXDEQ) return Make(c, u"QVX DEQ Filter", Role::Deq, {{u"XForm In", In}, {u"XForm Out", Out}});
  if (c == CLSID_AsyncReader) return MakeSource(nullptr, true);
  if (c == CLSID_InfTee)
    return Make(c, u"Infinite Pin Tee", Role::Tee, {{u"Input", In}, {u"Output1", Out}, {u"Output2", Out}});
  if (c == CLSID_QVVideoDuplicator)
    return Make(c, u"QVVideoDuplicator", Role::Duplicator, {{u"In", In}, {u"Out0", Out}, {u"Out1", Out}});
  if (c == CLSID_QVXCaptionRenderer) return Make(c, u"QVX Caption Renderer", Role::CaptionRenderer, {{u"In", In}});
  if (c == CLSID_QVXCaptionParser)
    return Make(c, u"QVX Caption Parser", Role::CaptionParser, {{u"Input", In}, {u"Output", Out}});
  if (c == CLSID_QVXEmbeddedCaptionSource)
    return Make(c, u"QVX Caption Source", Role::CaptionSource, {{u"In", In}, {u"Out", Out}});
  if (c == CLSID_QVXZPKAudioDec)
    return Make(c, u"QVX ZPKAudioDec Filter", Role::AudioDecoder, {{u"XForm In", In}, {u"XForm Out", Out}});
  if (c == CLSID_QVXVPUDec)
    return Make(c, u"QVX VPUDec Filter", Role::VideoDecoder, {{u"XForm In", In}, {u"XForm Out", Out}});
  if (c == CLSID_QVVideoDecoder)
    return Make(c, u"QVVideoDecoder", Role::VideoDecoder, {{u"XForm In", In}, {u"XForm Out", Out}});
  if (c == CLSID_CAM)
    return Make(c, u"QVXCAMFilter", Role::Camera, {{u"POut", Out}, {u"VOut", Out}, {u"AOut", Out}, {u"COut", Out}});
  return MakeTdmbFilter(c);
}

// Renderers -----------------------------------------------------------------------

Renderer::Renderer(const CLSID& clsid, std::u16string name, std::u16string pin, MType::Major major)
    : Filter(clsid, std::move(name)), m_major(major) {
  AddPin(std::move(pin), PINDIR_INPUT);
  // An auto-reset event: a signal sent while the thread is busy stays set, so the next wait
  // returns at once and the wake is not lost.
  m_wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

Renderer::~Renderer() {
  Halt();
  CloseHandle(m_wake);
}

int Renderer::Stream() const {
  Pin* p = Pins().empty() ? nullptr : Pins()[0].get();
  return p && p->Peer() ? p->Type().stream : -1;
}

// The old thread is stopped before the feed is replaced, and the state is set before the new
// thread starts, so the two never share these members.
void Renderer::Start(std::shared_ptr<Feed> feed) {
  Halt();
  m_feed = std::move(feed);
  m_quit = false;
  m_prerolled = false;
  ++m_seekGen;
  m_thread = CreateThread(nullptr, 0, &Renderer::ThreadMain, this, 0, nullptr);
}

// Stops the thread and waits for it, so it must not be called from that thread. The quit flag
// comes first, then both places where the loop can sleep are woken: the feed by Close, the event
// waits by m_wake. Flushed and Halted run last, when the thread can no longer touch what they
// clear. Without a thread it does nothing, so calling it twice does no harm.
void Renderer::Halt() {
  if (!m_thread) return;
  m_quit = true;
  if (m_feed) m_feed->Close();
  SetEvent(m_wake);
  WaitForSingleObject(m_thread, INFINITE);
  CloseHandle(m_thread);
  m_thread = nullptr;
  m_feed.reset();
  Flushed();
  Halted();
}

void Renderer::Wake() { SetEvent(m_wake); }

void Renderer::Sought() {
  // The feed drops its old samples before the generation moves on. The other way round, the loop
  // could start afresh and still take a sample from before the seek.
  if (m_feed) m_feed->ExpectFlush();
  m_prerolled = false;
  ++m_seekGen;
  SetEvent(m_wake);
}

DWORD WINAPI Renderer::ThreadMain(LPVOID self) {
  static_cast<Renderer*>(self)->Loop();
  return 0;
}

// The renderer's thread: takes a sample, prerolls the first one after a start or seek, waits until
// it is due and presents it. Each wait goes back to the top, so a seek, a halt or a pause is
// noticed before the held sample is used.
void Renderer::Loop() {
  Graph* g = GraphOf();
  Sample cur;
  bool have = false, ended = false;
  uint64_t gen = m_seekGen;
  while (!m_quit) {
    // Clears the held sample and the end of stream, which both belong to the position before the
    // seek.
    if (gen != m_seekGen) {
      gen = m_seekGen;
      have = ended = false;
      Flushed();
    }
    // After the end the thread lives on for a seek or a posted still picture. The still gets the
    // present stream time, so captions drawn over it match that moment.
    if (ended) {
      Sample still;
      if (TakeStill(still)) {
        if (g) still.time = g->StreamTime();
        Present(still);
        continue;
      }
      WaitForSingleObject(m_wake, INFINITE);
      continue;
    }
    if (!have) {
      if (!m_feed->Pop(cur)) break;
      if (m_quit) break;
      have = true;
      if (cur.eos) {
        have = false;
        ended = true;
        Ended();
        // Ended may block while the device plays out. A seek or halt in that time makes this end
        // stale, so the graph is not told of it.
        if (gen != m_seekGen || m_quit) continue;
        m_prerolled = true;
        if (g) {
          g->RendererPrerolled();
          g->RendererEnded(this);
        }
        continue;
      }
      if (!m_prerolled) {
        Preroll(cur);
        m_prerolled = true;
        if (g) g->RendererPrerolled();
      }
    }
    if (!g) break;
    // A renderer paced by its device skips the due time: its samples go to Present as soon as the
    // graph runs.
    if (PacedByDevice()) {
      if (!g->Running()) {
        WaitForSingleObject(m_wake, INFINITE);
        continue;
      }
      Present(cur);
      have = false;
      continue;
    }
    uint64_t due = g->TickFor(cur.time);
    // No tick can be given for the sample now. It is kept, and its time is asked for again after
    // the next wake.
    if (due == UINT64_MAX) {
      WaitForSingleObject(m_wake, INFINITE);
      continue;
    }
    uint64_t now = clock::NowMs();
    if (now < due) {
      // The wait is capped so that it fits a DWORD and cannot come out as INFINITE. A sample
      // already late skips it and is presented at once; none is dropped for lateness.
      WaitForSingleObject(m_wake, DWORD(std::min<uint64_t>(due - now, 0x7FFFFFFF)));
      continue;
    }
    Present(cur);
    have = false;
  }
}

// Audio ---------------------------------------------------------------------------

AudioRenderer::AudioRenderer() : Renderer(CLSID_AudioRender, u"Audio Renderer", u"Audio Input pin (rendered)", MType::Audio) {
  m_done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

AudioRenderer::~AudioRenderer() {
  // Halt is called here and not left to the base destructor, since by then this class's part is
  // gone while the thread could still be inside Present. The event goes last because the open
  // device signals it.
  Halt();
  CloseDevice();
  CloseHandle(m_done);
}

void* AudioRenderer::Interface(REFIID iid) {
  if (iid == IID_IReferenceClock) return static_cast<IReferenceClock*>(this);
  if (iid == IID_IBasicAudio) return static_cast<IBasicAudio*>(this);
  return nullptr;
}

// The millisecond clock in units of 100 ns, so the time moves in steps of 10000.
STDMETHODIMP AudioRenderer::GetTime(REFERENCE_TIME* time) {
  if (!time) return E_POINTER;
  *time = REFERENCE_TIME(clock::NowMs()) * 10000;
  return S_OK;
}

// Takes effect in Present on samples that arrive later; what is already pending or queued keeps
// its old level.
STDMETHODIMP AudioRenderer::put_Volume(LONG v) {
  if (v < -10000 || v > 0) return E_INVALIDARG;
  m_volume = v;
  return S_OK;
}
STDMETHODIMP AudioRenderer::get_Volume(LONG* v) {
  if (!v) return E_POINTER;
  *v = m_volume;
  return S_OK;
}
STDMETHODIMP AudioRenderer::put_Balance(LONG b) {
  if (b < -10000 || b > 10000) return E_INVALIDARG;
  m_balance = b;
  return S_OK;
}
STDMETHODIMP AudioRenderer::get_Balance(LONG* b) {
  if (!b) return E_POINTER;
  *b = m_balance;
  return S_OK;
}

bool AudioRenderer::Open(int rate, int channels) {
  CloseDevice();
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = WORD(channels);
  f.nSamplesPerSec = DWORD(rate);
  f.wBitsPerSample = 16;
  f.nBlockAlign = WORD(channels * 2);
  f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
  // With CALLBACK_EVENT the device sets m_done when a buffer finishes, which is what WaitFree
  // sleeps on.
  if (waveOutOpen(&m_wave, WAVE_MAPPER, &f, DWORD_PTR(m_done), 0, CALLBACK_EVENT) != MMSYSERR_NOERROR) {
    m_wave = nullptr;
    return false;
  }
  m_rate = rate;
  m_channels = channels;
  // Chunks of a whole number of milliseconds, about 20 ms each.
  size_t base = size_t(rate) / std::gcd(size_t(rate), size_t(1000));
  // At 44100 Hz base is 441 frames (10 ms), and 882 rounds up to two of them: 882 frames, 20 ms,
  // 3528 bytes in stereo. At 11025 Hz base is already 40 ms, so one is used.
  size_t frames = base * std::max<size_t>(1, (size_t(rate) / 50 + base - 1) / base);
  m_chunkBytes = frames * size_t(channels) * 2;
  return true;
}

void AudioRenderer::CloseDevice() {
  if (!m_wave) return;
  // The reset hands every queued buffer back. Headers still in the queue cannot be unprepared, and
  // the device would refuse to close.
  waveOutReset(m_wave);
  for (Buf& b : m_bufs) {
    if (b.busy) waveOutUnprepareHeader(m_wave, &b.hdr, sizeof b.hdr);
    b.busy = false;
  }
  waveOutClose(m_wave);
  m_wave = nullptr;
}

// Waits for a free buffer (or all of them); false when a seek or halt cut in.
void AudioRenderer::WaitFree(bool all) {
  uint64_t gen = m_seekGen;
  for (;;) {
    int busy = 0;
    for (Buf& b : m_bufs)
      if (b.busy) {
        // The event says only that something finished. The flags show which buffers did, so
        // several that finish behind one signal are all collected.
        if (b.hdr.dwFlags & WHDR_DONE) {
          waveOutUnprepareHeader(m_wave, &b.hdr, sizeof b.hdr);
          b.busy = false;
        } else {
          ++busy;
        }
      }
    // Keeps about three chunks queued, some 60 ms at the usual chunk size: enough to bridge a
    // short delay without making volume changes lag far behind.
    if (all ? busy == 0 : busy < 3) return;
    if (m_quit || gen != m_seekGen) return;
    HANDLE hs[2] = {m_done, m_wake};
    // A wake here only asks to look again at the state, as this loop does.
    WaitForMultipleObjects(2, hs, FALSE, INFINITE);
    if (m_quit || gen != m_seekGen) return;
  }
}

void AudioRenderer::Write(const uint8_t* p, size_t n) {
  if (!m_wave || n == 0) return;
  WaitFree(false);
  if (m_quit) return;
  // If a seek ended the wait with no buffer free, the loop finds none and the chunk is dropped,
  // which is right for sound from the old position.
  for (Buf& b : m_bufs) {
    if (b.busy) continue;
    // The device reads the bytes after this call returns, so they are copied into the buffer and
    // stay untouched until it is no longer busy.
    b.bytes.assign(p, p + n);
    b.hdr = {};
    b.hdr.lpData = reinterpret_cast<LPSTR>(b.bytes.data());
    b.hdr.dwBufferLength = DWORD(n);
    waveOutPrepareHeader(m_wave, &b.hdr, sizeof b.hdr);
    b.busy = true;
    waveOutWrite(m_wave, &b.hdr, sizeof b.hdr);
    return;
  }
}

void AudioRenderer::Present(Sample& s) {
  // The exchange clears the flag as it reads it, so the two events go out once for each time it is
  // set.
  if (m_announce.exchange(false))
    if (Graph* g = GraphOf()) {
      g->QueueEvent(0x120, 0, 0);
      g->QueueEvent(0x8195, 0, 0);
    }
  if (!m_wave || s.rate != m_rate || s.channels != m_channels) {
    if (!Open(s.rate, s.channels)) return;
  }
  LONG vol = m_volume;
  // Bytes before this point are left from the last sample and already have their gain; scaling
  // starts here so they do not get it twice.
  size_t at = m_pending.size();
  m_pending.insert(m_pending.end(), s.data.begin(), s.data.end());
  if (vol != 0) {
    // Hundredths of a decibel; the floor is silence.
    double gain = vol <= -10000 ? 0.0 : std::pow(10.0, double(vol) / 2000.0);
    // In 1/65536ths, rounded to the nearest; below full volume, so no sample overflows.
    const int32_t q = int32_t(std::lrint(gain * 65536.0));
    for (size_t i = at; i + 1 < m_pending.size(); i += 2) {
      int16_t v;
      std::memcpy(&v, &m_pending[i], 2);
      // At volume -600 the gain is 0.5012 and q is 32846, so a sample of 10000 becomes 5012.
      // Adding 32768 before the shift rounds to the nearest.
      v = int16_t((int32_t(v) * q + 32768) >> 16);
      std::memcpy(&m_pending[i], &v, 2);
    }
  }
  size_t off = 0;
  // Only whole chunks are written and the rest waits for the next sample: of 8000 pending bytes
  // with chunks of 3528, two go out and 944 stay.
  while (m_pending.size() - off >= m_chunkBytes && !m_quit) {
    Write(m_pending.data() + off, m_chunkBytes);
    off += m_chunkBytes;
  }
  m_pending.erase(m_pending.begin(), m_pending.begin() + ptrdiff_t(off));
}

// Writes the last short chunk, then waits until all buffers have played, so the loop reports the
// end when the sound is over and not when it was queued.
void AudioRenderer::Ended() {
  if (!m_pending.empty()) Write(m_pending.data(), m_pending.size());
  m_pending.clear();
  if (m_wave) WaitFree(true);
}

// Silences the device at once but leaves it open, so playing on in the same format after a seek
// needs no new Open.
void AudioRenderer::Flushed() {
  m_pending.clear();
  if (!m_wave) return;
  waveOutReset(m_wave);
  for (Buf& b : m_bufs) {
    if (b.busy) waveOutUnprepareHeader(m_wave, &b.hdr, sizeof b.hdr);
    b.busy = false;
  }
}

// Video ---------------------------------------------------------------------------

VideoRenderer::VideoRenderer(const CLSID& clsid, std::u16string pin)
    : Renderer(clsid, clsid == CLSID_QVVideoRenderer ? u"QVVideoRenderer" : u"QVX Video Renderer", std::move(pin),
               MType::Video) {}

void* VideoRenderer::Interface(REFIID) { return nullptr; }

// The lock is released before Redraw, which takes it again; a std::mutex locked twice by one
// thread would deadlock.
void VideoRenderer::SetGeometry(const Rect& r) {
  {
    std::lock_guard<std::mutex> l(m_lock);
    m_geo = r;
  }
  Redraw();
}

VideoRenderer::Rect VideoRenderer::Geometry() const {
  std::lock_guard<std::mutex> l(m_lock);
  return m_geo;
}

void VideoRenderer::SetKey(int r, int g, int b) {
  {
    std::lock_guard<std::mutex> l(m_lock);
    m_key = RGB(r & 0xFF, g & 0xFF, b & 0xFF);
  }
  Redraw();  // the plane takes the new key colour at once, not at the next frame
}

void VideoRenderer::Redraw() {
  Sample last;
  {
    std::lock_guard<std::mutex> l(m_lock);
    // No picture has been kept yet, or Halted has dropped it; the new settings then show with the
    // next frame.
    if (m_last.data.empty()) return;
    last = m_last;
  }
  Draw(last);
}

void VideoRenderer::Draw(const Sample& s) {
  Rect r;
  COLORREF key;
  {
    std::lock_guard<std::mutex> l(m_lock);
    r = m_geo;
    key = m_key;
  }
  // The size is kept even when the checks below draw nothing.
  m_vw = s.width;
  m_vh = s.height;
  // A second display's renderer shows nothing here; a cleared bit 0 hides the picture.
  if (m_second || !(r.flags & 1) || s.data.empty()) return;
  gdi::SetVideoKeyColor(key);
  {
    std::lock_guard<std::mutex> l(m_lock);
    m_drawn = true;
  }
  RECT dst{r.x, r.y, r.x + r.w, r.y + r.h};
  gdi::DrawVideoPlaneRect(reinterpret_cast<const uint32_t*>(s.data.data()), s.width, s.height, s.stride / 4, dst,
                          true);
  // Captions go on after the picture, which would otherwise cover them.
  DrawCaptionsOver(GraphOf(), s.time);
  std::lock_guard<std::mutex> l(m_lock);
  // Read after this renderer's own drawing, so a later difference means that something else has
  // drawn on the plane. Present relies on this for repeated samples.
  m_planeVersion = gdi::VideoPlaneVersion();
}

// The sample is presented again after its preroll, so the preroll keeps it whole.
void VideoRenderer::Preroll(Sample& s) {
  Sample copy = s;
  // This shows the first picture while the graph is still held; the loop presents the same sample
  // again when it is due.
  Present(copy);
}

// A stopped renderer's picture leaves the plane (the video layer goes dark), so
// no later screen shows a frame of a stream that no longer plays.
void VideoRenderer::Halted() {
  bool drawn;
  {
    std::lock_guard<std::mutex> l(m_lock);
    // The next run announces its first frame again.
    m_first = true;
    drawn = m_drawn;
    m_drawn = false;
    m_last = Sample();
  }
  // The plane is reset only if this renderer drew on it, so stopping a hidden one leaves another's
  // picture alone.
  if (drawn) gdi::ResetVideoPlaneTestPattern();
}

// Keeps one still: a newer one replaces one not yet taken. The loop picks it up only after the
// stream has ended.
void VideoRenderer::PostStill(Sample s) {
  {
    std::lock_guard<std::mutex> l(m_lock);
    m_still = std::move(s);
    m_haveStill = true;
  }
  SetEvent(m_wake);
}

bool VideoRenderer::TakeStill(Sample& s) {
  std::lock_guard<std::mutex> l(m_lock);
  if (!m_haveStill) return false;
  s = std::move(m_still);
  m_haveStill = false;
  return true;
}

void VideoRenderer::Present(Sample& s) {
  if (s.repeat) {
    // The picture shown last again: drawn only when something else drew on the plane since.
    Sample last;
    {
      std::lock_guard<std::mutex> l(m_lock);
      if (!m_last.data.empty() && m_planeVersion != gdi::VideoPlaneVersion()) last = m_last;
      m_last.time = s.time;
    }
    if (!last.data.empty()) {
      last.time = s.time;
      Draw(last);
    }
  } else {
    Draw(s);
  }
  Graph* g = GraphOf();
  bool first;
  {
    std::lock_guard<std::mutex> l(m_lock);
    // Kept only after drawing, since the move takes the bytes out of s. A repeat carries no new
    // picture, so the old one stays.
    if (!s.repeat) m_last = std::move(s);
    first = m_first;
    m_first = false;
  }
  if (!g) return;
  if (first) {
    g->QueueEvent(EC_VIDEOFRAMEREADY, 0, 0);
    g->QueueEvent(0x8100, 0, 0);
  }
  // The stream time for the captions, every half second of the stream.
  if (m_lastTimeEvent < 0 || s.time - m_lastTimeEvent >= 5000000 || s.time < m_lastTimeEvent) {
    // A time that went back, as after a seek, is sent at once and the half second counts from
    // there.
    m_lastTimeEvent = s.time;
    // The 64-bit time is split over two parameters, low half first. One hour is 36000000000 units,
    // sent as 1640261632 and 8.
    g->QueueEvent(0x8FFF, LONG_PTR(uint32_t(uint64_t(s.time) & 0xFFFFFFFF)), LONG_PTR(int32_t(uint64_t(s.time) >> 32)));
  }
}

}  // namespace platform::dshow
