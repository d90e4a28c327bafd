// The chip maker's private interfaces on the platform's filters; every call is logged.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "dshow/graph.h"
#include "dshow/qvx.h"

namespace platform::dshow {

namespace {

// The attribute has the compiler check each call's arguments against its format string: 1 is the
// place of the format, 2 that of the first variable argument.
std::string Fmt(const char* f, ...) __attribute__((format(printf, 1, 2)));
// Builds the argument text for the log calls below. vsnprintf never writes past buf, so text
// beyond 255 characters is cut rather than overflowing, and the return copies buf into a string
// before it goes out of scope.
std::string Fmt(const char* f, ...) {
  char buf[256];
  va_list a;
  va_start(a, f);
  std::vsnprintf(buf, sizeof buf, f, a);
  va_end(a);
  return buf;
}

// The cast is unchecked. It holds because MakePrivate makes the objects that call this only after
// a dynamic_cast to VideoRenderer has succeeded.
VideoRenderer* Vr(Filter* f) { return static_cast<VideoRenderer*>(f); }

// Video renderers ---------------------------------------------------------

struct Geometry : Tear<IRendererGeometry> {
  using Tear::Tear;
  STDMETHODIMP GetRendererRecord(VREND_SIZE* out) override {
    // The number logged is the method's slot in the interface table, counted after IUnknown's 0 to
    // 2, so it has to follow the order declared in qvx.h. Logging comes before the pointer check,
    // so a call refused with E_POINTER is logged too.
    LogPrivateCall(o, "IRendererGeometry", 3, "");
    if (!out) return E_POINTER;
    VideoRenderer::Rect r = Vr(o)->Geometry();
    // The renderer's Rect fills only five fields; clearing first makes mode and the reserved words
    // zero instead of whatever the caller's memory held.
    std::memset(out, 0, sizeof *out);
    out->flags = r.flags;
    out->x = r.x;
    out->y = r.y;
    out->width = r.w;
    out->height = r.h;
    return S_OK;
  }
  // RENDERER_SIZE_ARG converts from the 44-byte or the 40-byte record, so one method serves both
  // kinds of caller. Only the five common fields reach the renderer; a VREND_SIZE's mode ends up
  // in rest[0] and is not used here.
  STDMETHODIMP SetRendererRecord(RENDERER_SIZE_ARG a) override {
    LogPrivateCall(o, "IRendererGeometry", 4, Fmt("flags=%d x=%d y=%d w=%d h=%d", a.flags, a.x, a.y, a.width, a.height));
    Vr(o)->SetGeometry({a.flags, a.x, a.y, a.width, a.height});
    return S_OK;
  }
  // The value is logged and accepted but changes no state; SetVideoLarger does the same.
  STDMETHODIMP SetRendererValue(LONG v) override {
    LogPrivateCall(o, "IRendererGeometry", 5, Fmt("%d", v));
    return S_OK;
  }
  STDMETHODIMP SetVideoLarger(LONG v) override {
    LogPrivateCall(o, "IRendererGeometry", 6, Fmt("%d", v));
    return S_OK;
  }
};

struct InfoRecord {
  RENDERER_INFO_RECORD rec{};
};

// The record is kept in this object, not in the renderer. It starts zeroed, so a read before the
// first SetInfoRecord succeeds and gives 720 zero bytes.
struct Info : Tear<IRendererInfo> {
  using Tear::Tear;
  RENDERER_INFO_RECORD rec{};
  // Sets the geometry just as SetRendererRecord does, so whichever of the two is called last
  // decides the rectangle.
  STDMETHODIMP RedrawAt(VREND_SIZE r) override {
    LogPrivateCall(o, "IRendererInfo", 12, Fmt("flags=%d x=%d y=%d w=%d h=%d", r.flags, r.x, r.y, r.width, r.height));
    Vr(o)->SetGeometry({r.flags, r.x, r.y, r.width, r.height});
    return S_OK;
  }
  STDMETHODIMP GetInfoRecord(RENDERER_INFO_RECORD* out) override {
    LogPrivateCall(o, "IRendererInfo", 13, "");
    if (!out) return E_POINTER;
    *out = rec;
    return S_OK;
  }
  STDMETHODIMP SetInfoRecord(RENDERER_INFO_RECORD r) override {
    LogPrivateCall(o, "IRendererInfo", 14, Fmt("word0=%d", r.words[0]));
    rec = r;
    return S_OK;
  }
};

// Has its own record, separate from the one in Info: what is set through one interface is not
// returned by the other.
struct InfoAlt : Tear<IRendererInfoAlt> {
  using Tear::Tear;
  RENDERER_INFO_RECORD rec{};
  STDMETHODIMP GetInfoRecordAlt(RENDERER_INFO_RECORD* out) override {
    LogPrivateCall(o, "IRendererInfoAlt", 3, "");
    if (!out) return E_POINTER;
    *out = rec;
    return S_OK;
  }
  STDMETHODIMP SetInfoRecordAlt(RENDERER_INFO_RECORD r) override {
    LogPrivateCall(o, "IRendererInfoAlt", 4, Fmt("word0=%d", r.words[0]));
    rec = r;
    return S_OK;
  }
};

struct ColorKey : Tear<IRendererColorKey> {
  using Tear::Tear;
  STDMETHODIMP SetColorKey(LONG r, LONG g, LONG b) override {
    LogPrivateCall(o, "IRendererColorKey", 3, Fmt("%d,%d,%d", r, g, b));
    Vr(o)->SetKey(r, g, b);
    return S_OK;
  }
  STDMETHODIMP SetRendererSetting(LONG v) override {
    LogPrivateCall(o, "IRendererColorKey", 4, Fmt("%d", v));
    return S_OK;
  }
};

struct RenderOutput : Tear<IRenderOutput> {
  using Tear::Tear;
  STDMETHODIMP SetTargetLayer(LONG lcdc, LONG image) override {
    LogPrivateCall(o, "IRenderOutput", 3, Fmt("%d,%d", lcdc, image));
    return S_OK;
  }
  // Turns edges into an origin and a size: left 10, top 20, right 330, bottom 260 become x 10, y
  // 20, width 320, height 240. A RECT carries no flags, so the present ones are read back first;
  // otherwise moving the picture would also change whether it shows.
  STDMETHODIMP SetTargetRect(RECT rc) override {
    LogPrivateCall(o, "IRenderOutput", 4, Fmt("%d,%d,%d,%d", rc.left, rc.top, rc.right, rc.bottom));
    VideoRenderer::Rect r = Vr(o)->Geometry();
    Vr(o)->SetGeometry({r.flags, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top});
    return S_OK;
  }
};

struct OutputPath : Tear<IRendererOutputPath> {
  using Tear::Tear;
  STDMETHODIMP SetOutputPath(LONG lcdc, LONG image) override {
    LogPrivateCall(o, "IRendererOutputPath", 5, Fmt("%d,%d", lcdc, image));
    return S_OK;
  }
  STDMETHODIMP EnableOutputPath(LONG on) override {
    LogPrivateCall(o, "IRendererOutputPath", 7, Fmt("%d", on));
    return S_OK;
  }
};

struct Mode : Tear<IRendererMode> {
  using Tear::Tear;
  STDMETHODIMP SetRendererMode(LONG m) override {
    LogPrivateCall(o, "IRendererMode", 3, Fmt("%d", m));
    return S_OK;
  }
};

// The equaliser ---------------------------------------------------------------

struct DeqParam : Tear<IDEQParam> {
  using Tear::Tear;
  STDMETHODIMP SetDEQParam(DEQ_PARAM p) override {
    LogPrivateCall(o, "IDEQParam", 4,
                   Fmt("enable=%u freq=%u,%u,%u,%u,%u gain=%d,%d,%d,%d,%d", p.enable, p.frequency[0], p.frequency[1],
                       p.frequency[2], p.frequency[3], p.frequency[4], p.gain[0], p.gain[1], p.gain[2], p.gain[3],
                       p.gain[4]));
    // Valid because MakePrivate hands out this interface only for a RoleFilter whose role is Deq.
    auto* f = static_cast<RoleFilter*>(o);
    {
      // All five bands and the enable switch are copied under one lock, so code that reads eq
      // under eqLock can't see a mix of old and new settings.
      std::lock_guard<std::mutex> g(f->eqLock);
      f->eq.enable = p.enable != 0;
      for (int i = 0; i < 5; ++i) {
        f->eq.freq[i] = p.frequency[i];
        f->eq.q[i] = p.q[i];
        f->eq.type[i] = p.type[i];
        f->eq.gain[i] = p.gain[i];
      }
    }
    // Called after the inner block has released eqLock, and only once the whole setting is in
    // place.
    f->ApplyEq();
    return S_OK;
  }
};

struct DeqControl : Tear<IDEQControl> {
  using Tear::Tear;
  STDMETHODIMP SetControlPair(LONG a, LONG b) override {
    LogPrivateCall(o, "IDEQControl", 3, Fmt("%d,%d", a, b));
    return S_OK;
  }
  STDMETHODIMP SetControlFlag(BYTE v) override {
    LogPrivateCall(o, "IDEQControl", 4, Fmt("%u", v));
    return S_OK;
  }
};

// The demultiplexer ------------------------------------------------------------

RoleFilter* Rf(Filter* f) { return static_cast<RoleFilter*>(f); }

// Adds 1 for each stream of the kind. A filter without media counts 0, which makes the Select
// methods below refuse every index.
int CountKind(Filter* f, StreamInfo::Kind k) {
  int n = 0;
  if (auto& m = Rf(f)->media)
    for (auto& s : m->streams) n += s.kind == k;
  return n;
}

struct SeekPermission : Tear<ISeekPermission> {
  using Tear::Tear;
  // A filter with no media yet answers 0 with S_OK, not an error.
  STDMETHODIMP GetSeekable(LONG* out) override {
    LogPrivateCall(o, "ISeekPermission", 3, "");
    if (!out) return E_POINTER;
    *out = Rf(o)->media && Rf(o)->media->seekable ? 1 : 0;
    return S_OK;
  }
};

struct AudioStreams : Tear<IAudioStreams> {
  using Tear::Tear;
  // An index among the audio streams alone, not among all streams: with video, audio, audio, the
  // value 1 means the third stream.
  LONG current = 0;
  STDMETHODIMP GetAudioStreamCount(LONG* n) override {
    LogPrivateCall(o, "IAudioStreams", 3, "");
    if (!n) return E_POINTER;
    *n = CountKind(o, StreamInfo::Audio);
    return S_OK;
  }
  // The index is written before the pins are examined, so the caller has it even when the result
  // is VFW_E_NOT_CONNECTED.
  STDMETHODIMP GetCurrentAudioStream(LONG* s) override {
    LogPrivateCall(o, "IAudioStreams", 4, "");
    if (!s) return E_POINTER;
    *s = current;
    // The current stream's pin: no decoder took it, no sound.
    int seen = 0;
    // The tests short-circuit, so seen advances only on output pins whose name begins with
    // "Audio". With current 1 and pins for video, audio, audio, the first audio pin compares 0 and
    // is passed over, the second compares 1 and decides the result.
    for (auto& p : o->Pins())
      if (p->Dir() == PINDIR_OUTPUT && p->Name().rfind(u"Audio", 0) == 0 && seen++ == current)
        return p->Peer() ? S_OK : VFW_E_NOT_CONNECTED;
    // No pin matched the index, so the answer falls back on whether the media has an audio stream
    // at all.
    return CountKind(o, StreamInfo::Audio) ? S_OK : VFW_E_NOT_CONNECTED;
  }
  // With two audio streams, 0 and 1 are accepted; -1 and 2 fail and leave the earlier choice
  // standing. Only the index is stored; no pin is touched here.
  STDMETHODIMP SelectAudioStream(LONG s) override {
    LogPrivateCall(o, "IAudioStreams", 5, Fmt("%d", s));
    if (s < 0 || s >= CountKind(o, StreamInfo::Audio)) return E_INVALIDARG;
    current = s;
    return S_OK;
  }
};

struct VideoStreams : Tear<IVideoStreams> {
  using Tear::Tear;
  STDMETHODIMP GetVideoStreamCount(LONG* n) override {
    LogPrivateCall(o, "IVideoStreams", 3, "");
    if (!n) return E_POINTER;
    *n = CountKind(o, StreamInfo::Video);
    return S_OK;
  }
  // Checks the index but keeps nothing, so the interface has no current video stream to ask for.
  STDMETHODIMP SelectVideoStream(LONG s) override {
    LogPrivateCall(o, "IVideoStreams", 4, Fmt("%d", s));
    return s >= 0 && s < CountKind(o, StreamInfo::Video) ? S_OK : E_INVALIDARG;
  }
};

struct Subtitles : Tear<IEmbeddedSubtitles> {
  using Tear::Tear;
  STDMETHODIMP GetSubtitleCount(LONG* n) override {
    LogPrivateCall(o, "IEmbeddedSubtitles", 3, "");
    if (!n) return E_POINTER;
    *n = CountKind(o, StreamInfo::Text);
    return S_OK;
  }
  STDMETHODIMP GetCurrentSubtitle(LONG* s) override {
    LogPrivateCall(o, "IEmbeddedSubtitles", 4, "");
    if (!s) return E_POINTER;
    *s = Rf(o)->subtitle;
    return S_OK;
  }
  // The caption renderers show the chosen stream's text from the next frame on.
  STDMETHODIMP SelectSubtitle(LONG s) override {
    LogPrivateCall(o, "IEmbeddedSubtitles", 5, Fmt("%d", s));
    if (s < 0 || s >= CountKind(o, StreamInfo::Text)) return E_INVALIDARG;
    // Kept on the filter, unlike the audio choice, so code outside this object can read it.
    Rf(o)->subtitle = s;
    return S_OK;
  }
};

// Decoders ----------------------------------------------------------------------

const StreamInfo* InputStream(Filter* f) {
  // The first connected input pin whose type names an existing stream wins; pins that fail a test
  // are passed over, and nullptr means none was found.
  for (auto& p : f->Pins())
    if (p->Dir() == PINDIR_INPUT && p->Peer()) {
      const MType& t = p->Type();
      // The index is checked on both sides before the size_t cast, which would turn a negative one
      // into a huge position. The pointer leads into the media's own list, so callers copy what
      // they need at once and don't keep it.
      if (t.media && t.stream >= 0 && t.stream < int(t.media->streams.size())) return &t.media->streams[size_t(t.stream)];
    }
  return nullptr;
}

struct VideoInfo : Tear<IVideoInfo> {
  using Tear::Tear;
  // A decoder with no usable input still returns S_OK with a zeroed record, so zero fields mean
  // that nothing is known.
  STDMETHODIMP GetVideoInfo(VIDEO_INFO* v) override {
    LogPrivateCall(o, "IVideoInfo", 3, "");
    if (!v) return E_POINTER;
    std::memset(v, 0, sizeof *v);
    if (const StreamInfo* s = InputStream(o)) {
      v->word0 = ULONG(s->width);
      v->fourcc = s->fourcc;
    }
    return S_OK;
  }
};

struct AudioInfo : Tear<IAudioInfo> {
  using Tear::Tear;
  STDMETHODIMP GetAudioInfo(AUDIO_INFO* a) override {
    LogPrivateCall(o, "IAudioInfo", 3, "");
    if (!a) return E_POINTER;
    std::memset(a, 0, sizeof *a);
    if (const StreamInfo* s = InputStream(o)) {
      a->formatTag = s->formatTag;
      a->channels = ULONG(s->channels);
      a->samplesPerSec = ULONG(s->rate);
      // A constant, not read from the stream; it stays 0 when there is no input stream.
      a->bitsPerSample = 16;
    }
    return S_OK;
  }
};

}  // namespace

// The camera's and the duplicator's (camera_private.cpp).
std::unique_ptr<TearHolder> MakeCameraPrivate(Filter* f, REFIID iid);
std::unique_ptr<TearHolder> MakeDuplicatorPrivate(Filter* f, REFIID iid);
// The movie graph's (movie_private.cpp).
std::unique_ptr<TearHolder> MakeMoviePrivate(Filter* f, REFIID iid);

// Picks the object for an interface by the kind of filter first and the identifier second, so an
// identifier that belongs to another kind of filter is not matched here. A filter that is neither
// a VideoRenderer nor a RoleFilter gets nullptr.
std::unique_ptr<TearHolder> MakePrivate(Filter* f, REFIID iid) {
  if (dynamic_cast<VideoRenderer*>(f)) {
    if (iid == IID_IRendererGeometry) return Hold<Geometry, IRendererGeometry>(f);
    if (iid == IID_IRendererInfo) return Hold<Info, IRendererInfo>(f);
    if (iid == IID_IRendererInfoAlt) return Hold<InfoAlt, IRendererInfoAlt>(f);
    if (iid == IID_IRendererColorKey) return Hold<ColorKey, IRendererColorKey>(f);
    if (iid == IID_IRenderOutput) return Hold<RenderOutput, IRenderOutput>(f);
    if (iid == IID_IRendererOutputPath) return Hold<OutputPath, IRendererOutputPath>(f);
    if (iid == IID_IRendererMode) return Hold<Mode, IRendererMode>(f);
    // Returns in every case, so a renderer never reaches the role switch below.
    return MakeMoviePrivate(f, iid);
  }
  auto* r = dynamic_cast<RoleFilter*>(f);
  if (!r) return nullptr;
  switch (r->GetRole()) {
    case Role::Deq:
      if (iid == IID_IDEQParam) return Hold<DeqParam, IDEQParam>(f);
      if (iid == IID_IDEQControl) return Hold<DeqControl, IDEQControl>(f);
      // Leaving the switch is not a refusal: the identifier is still offered to MakeMoviePrivate
      // at the end.
      break;
    case Role::Demux:
      if (iid == IID_ISeekPermission) return Hold<SeekPermission, ISeekPermission>(f);
      if (iid == IID_IAudioStreams) return Hold<AudioStreams, IAudioStreams>(f);
      if (iid == IID_IVideoStreams) return Hold<VideoStreams, IVideoStreams>(f);
      if (iid == IID_IEmbeddedSubtitles) return Hold<Subtitles, IEmbeddedSubtitles>(f);
      break;
    case Role::VideoDecoder:
      if (iid == IID_IVideoInfo) return Hold<VideoInfo, IVideoInfo>(f);
      break;
    case Role::AudioDecoder:
      if (iid == IID_IAudioInfo) return Hold<AudioInfo, IAudioInfo>(f);
      break;
    // The camera and the duplicator return their own maker's answer directly, so MakeMoviePrivate
    // is not tried after them here.
    case Role::Camera: return MakeCameraPrivate(f, iid);
    case Role::Duplicator: return MakeDuplicatorPrivate(f, iid);
    default: break;
  }
  return MakeMoviePrivate(f, iid);
}

}  // namespace platform::dshow
