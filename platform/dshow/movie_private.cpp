// The movie graph's private interfaces: the renderers' output display and
// stop notice, the external caption parser and the caption renderers, which
// draw their text over the video plane.
#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>

#include "dshow/captions.h"
#include "dshow/filters.h"
#include "dshow/graph.h"
#include "dshow/qvx_movie.h"
#include "gdi/gdi.h"
#include "gdi/screen.h"
#include "kernel/devroot.h"

namespace platform::dshow {

namespace {

// Answers the movie graph's private interfaces and paints captions over the video.
// MakeMoviePrivate picks a tear-off by the filter's class or role, and the filter keeps it, so
// styles and parsed cues outlast single calls. Cue text is pushed from the parser down through
// tees into the renderers' styles, while DrawCaptionsOver walks the living styles and looks back
// upstream for the cue at the frame's time. Where their locks nest, the order is the style list,
// then one style, then the parser.
struct OutputDisplay : Tear<IOutputDisplay> {
  using Tear::Tear;
  STDMETHODIMP SetOutputDisplay(LONG lcdc, LONG image) override {
    LogPrivateCall(o, "IOutputDisplay", 5, LoggedValues({lcdc, image}));
    return S_OK;
  }
  STDMETHODIMP ShowOutput(BOOL on) override {
    LogPrivateCall(o, "IOutputDisplay", 7, LoggedValues({on}));
    return S_OK;
  }
  STDMETHODIMP GetOutputVideoSize(LONG* w, LONG* h) override {
    LogPrivateCall(o, "IOutputDisplay", 9, "");
    // The cast holds because MakeMoviePrivate makes this tear-off only for a filter that is a
    // VideoRenderer. Either result pointer may be null and is then skipped.
    auto* v = static_cast<VideoRenderer*>(o);
    if (w) *w = v->VideoWidth();
    if (h) *h = v->VideoHeight();
    return S_OK;
  }
};

struct DecoderControl : Tear<IDecoderControl> {
  using Tear::Tear;
  STDMETHODIMP SetDecoderClocks(LONG vbus, LONG vcodec) override {
    LogPrivateCall(o, "IDecoderControl", 3, LoggedValues({vbus, vcodec}));
    return S_OK;
  }
  STDMETHODIMP BeforeStop() override {
    LogPrivateCall(o, "IDecoderControl", 4, "");
    return S_OK;
  }
};

// A caption renderer's style and text.
struct CaptionStyle : Tear<ICaptionRendererStyle> {
  explicit CaptionStyle(Filter* f);
  ~CaptionStyle();
  STDMETHODIMP SetRendererValue(LONG v) override {
    LogPrivateCall(o, "ICaptionRendererStyle", 4, LoggedValues({v}));
    return S_OK;
  }
  STDMETHODIMP SetCaptionRect(RECT* r) override {
    if (!r) return E_POINTER;
    LogPrivateCall(o, "ICaptionRendererStyle", 6, LoggedValues({r->left, r->top, r->right, r->bottom}));
    std::lock_guard<std::mutex> l(lock);
    rect = *r;
    return S_OK;
  }
  STDMETHODIMP SetCaptionKeyColor(ULONG bgr) override {
    // At least six hex digits are written, so 0xFF is logged as 0x0000FF. The colour is not
    // stored: DrawCaptionsOver draws its text in white.
    char b[16];
    std::snprintf(b, sizeof b, "0x%06lX", static_cast<unsigned long>(bgr));
    LogPrivateCall(o, "ICaptionRendererStyle", 8, b);
    return S_OK;
  }
  STDMETHODIMP ShowCaption(BYTE on) override {
    LogPrivateCall(o, "ICaptionRendererStyle", 10, LoggedValues({on}));
    std::lock_guard<std::mutex> l(lock);
    show = on != 0;
    return S_OK;
  }
  STDMETHODIMP SetCaptionFont(LOGFONTW* f) override {
    if (!f) return E_POINTER;
    LogPrivateCall(o, "ICaptionRendererStyle", 12,
                   ToUtf8(f->lfFaceName) + "," + LoggedValues({f->lfHeight, f->lfWeight, f->lfItalic, f->lfCharSet}));
    std::lock_guard<std::mutex> l(lock);
    font = *f;
    return S_OK;
  }
  STDMETHODIMP SetRendererValue22(LONG v) override {
    LogPrivateCall(o, "ICaptionRendererStyle", 22, LoggedValues({v}));
    return S_OK;
  }
  void SetText(const std::u16string& t) {
    std::lock_guard<std::mutex> l(lock);
    text = t;
  }

  // Guards the four fields below, which interface calls write and DrawCaptionsOver reads. With the
  // starting values, a hidden caption and an empty rectangle, nothing is drawn for this renderer.
  std::mutex lock;
  RECT rect{0, 0, 0, 0};
  bool show = false;
  LOGFONTW font{};
  std::u16string text;
};

// Guards g_styles, a set of plain pointers to the living styles. The destructor erases its entry
// under this lock, so a walker holding it meets no style whose destructor has finished.
std::mutex g_stylesLock;
std::set<CaptionStyle*> g_styles;

CaptionStyle::CaptionStyle(Filter* f) : Tear(f) {
  font.lfHeight = 24;
  std::lock_guard<std::mutex> l(g_stylesLock);
  g_styles.insert(this);
}
CaptionStyle::~CaptionStyle() {
  std::lock_guard<std::mutex> l(g_stylesLock);
  g_styles.erase(this);
}

// f must be a caption renderer. The void pointer was made from an ICaptionRendererStyle pointer,
// so it goes back to that type before the step down to CaptionStyle.
CaptionStyle* StyleOf(Filter* f) {
  return static_cast<CaptionStyle*>(static_cast<ICaptionRendererStyle*>(f->TearOff(IID_ICaptionRendererStyle)));
}

// The caption renderers that an output feeds, through tees.
void RenderersBelow(Pin* out, std::vector<Filter*>& found, int depth = 0) {
  // Depth counts the tees passed, from 0 to 4, so a renderer behind a fifth tee is not found and a
  // loop of tees comes to an end.
  if (!out || !out->Peer() || depth > 4) return;
  Filter* f = out->Peer()->Owner();
  if (AsRole(f, Role::CaptionRenderer)) {
    found.push_back(f);
    return;
  }
  if (AsRole(f, Role::Tee))
    for (auto& p : f->Pins())
      if (p->Dir() == PINDIR_OUTPUT) RenderersBelow(p.get(), found, depth + 1);
}

struct CaptionParser : Tear<ICaptionParserSetup> {
  using Tear::Tear;
  STDMETHODIMP SetCaptionType(LONG t) override {
    LogPrivateCall(o, "ICaptionParserSetup", 4, LoggedValues({t}));
    std::lock_guard<std::mutex> l(lock);
    type = t;
    // The next lookup parses the file again under the new type.
    loaded = false;
    return S_OK;
  }
  STDMETHODIMP SetMovieDuration(double s) override {
    char b[32];
    std::snprintf(b, sizeof b, "%.3f", s);
    LogPrivateCall(o, "ICaptionParserSetup", 5, b);
    return S_OK;
  }
  STDMETHODIMP SetCaptionTime(ULONG low, LONG high) override {
    // The halves are joined unsigned and then read as signed: high 1 with low 2 gives 4294967298,
    // high -1 with low 0xFFFFFFFF gives -1.
    LONGLONG t = LONGLONG((uint64_t(uint32_t(high)) << 32) | low);
    LogPrivateCall(o, "ICaptionParserSetup", 6, LoggedValues({t}));
    std::u16string text;
    {
      // This lock ends before SetText takes a style's lock. DrawCaptionsOver holds a style's lock
      // while TextAt takes this one, so nesting them the other way round here could deadlock.
      std::lock_guard<std::mutex> l(lock);
      Load();
      text = CaptionAt(cues, t);
    }
    std::vector<Filter*> renderers;
    RenderersBelow(o->PinNamed(u"Output"), renderers);
    for (Filter* r : renderers) StyleOf(r)->SetText(text);
    return S_OK;
  }
  STDMETHODIMP SetParserValue(LONG v) override {
    LogPrivateCall(o, "ICaptionParserSetup", 7, LoggedValues({v}));
    return S_OK;
  }
  // The cue at a stream time, for the frame being shown.
  std::u16string TextAt(LONGLONG t) {
    std::lock_guard<std::mutex> l(lock);
    Load();
    return CaptionAt(cues, t);
  }
  // The file the source before the parser reads, parsed once per type.
  void Load() {
    // The caller holds the lock. While the input is not connected, loaded stays false, so a later
    // call tries again.
    if (loaded) return;
    Pin* in = o->PinNamed(u"Input");
    if (!in || !in->Peer() || !in->Type().media || !in->Type().media->file) return;
    loaded = true;
    // A caption file is small; a huge one is read only this far.
    cues = ParseCaptions(in->Type().media->file->ReadHead(8u << 20), int(type));
  }

  std::mutex lock;
  LONG type = kCaptionSubRip;
  bool loaded = false;
  std::vector<CaptionCue> cues;
};

}  // namespace

// Null means that the filter does not offer iid. Each Hold must name the interface belonging to
// its iid, because the pointer travels as void and is cast back to exactly that interface.
std::unique_ptr<TearHolder> MakeMoviePrivate(Filter* f, REFIID iid) {
  if (dynamic_cast<VideoRenderer*>(f)) {
    if (iid == IID_IOutputDisplay) return Hold<OutputDisplay, IOutputDisplay>(f);
    if (iid == IID_IDecoderControl) return Hold<DecoderControl, IDecoderControl>(f);
    return nullptr;
  }
  if (AsRole(f, Role::VideoDecoder) && iid == IID_IDecoderControl) return Hold<DecoderControl, IDecoderControl>(f);
  if (AsRole(f, Role::CaptionParser) && iid == IID_ICaptionParserSetup) return Hold<CaptionParser, ICaptionParserSetup>(f);
  if (AsRole(f, Role::CaptionRenderer) && iid == IID_ICaptionRendererStyle) return Hold<CaptionStyle, ICaptionRendererStyle>(f);
  return nullptr;
}

namespace {

// The file's own caption source that feeds caption renderer `r`, through tees; null when none.
RoleFilter* EmbeddedSourceOf(Filter* r) {
  Pin* in = r->PinNamed(u"In");
  // Each turn climbs one connection, so the source may stand behind at most three tees. A filter
  // that is neither a source nor a tee ends the search.
  for (int depth = 0; in && in->Peer() && depth < 4; ++depth) {
    Filter* up = in->Peer()->Owner();
    if (auto* src = AsRole(up, Role::CaptionSource)) return src;
    if (!AsRole(up, Role::Tee)) return nullptr;
    in = nullptr;
    for (auto& p : up->Pins())
      if (p->Dir() == PINDIR_INPUT) in = p.get();
  }
  return nullptr;
}

// The caption file's parser that feeds caption renderer `r`, through tees; null when none.
CaptionParser* ParserOf(Filter* r) {
  Pin* in = r->PinNamed(u"In");
  for (int depth = 0; in && in->Peer() && depth < 4; ++depth) {
    Filter* up = in->Peer()->Owner();
    if (AsRole(up, Role::CaptionParser))
      return static_cast<CaptionParser*>(static_cast<ICaptionParserSetup*>(up->TearOff(IID_ICaptionParserSetup)));
    if (!AsRole(up, Role::Tee)) return nullptr;
    in = nullptr;
    for (auto& p : up->Pins())
      if (p->Dir() == PINDIR_INPUT) in = p.get();
  }
  return nullptr;
}

// Whether `src`'s stream is the demultiplexer's chosen subtitle stream.
bool ChosenStream(RoleFilter* src) {
  Pin* in = src->PinNamed(u"In");
  if (!in || !in->Peer()) return false;
  auto* demux = AsRole(in->Peer()->Owner(), Role::Demux);
  const MType& t = in->Type();
  if (!demux || !t.media || t.stream < 0 || t.stream >= int(t.media->streams.size())) return false;
  int ordinal = 0;
  // Counts the text streams before this one. With video, audio, text, text, stream 3 has ordinal 1
  // and is chosen when the demultiplexer's subtitle is 1.
  for (int i = 0; i < t.stream; ++i) ordinal += t.media->streams[size_t(i)].kind == StreamInfo::Text;
  return ordinal == demux->subtitle;
}

}  // namespace

// Copies what the graph's shown renderers would display while the locks are held, and paints after
// they are released, so drawing does not hold up the interface calls. Only the first entry
// gathered is painted.
void DrawCaptionsOver(Graph* graph, LONGLONG time) {
  struct Shown {
    RECT rect;
    LOGFONTW font;
    std::u16string text;
    std::shared_ptr<const CaptionPicture> picture;
  };
  std::vector<Shown> shown, embedded;
  // Set by a shown, connected renderer without an embedded source, even when its cue is empty now,
  // so the movie's own subtitles do not appear in the gaps between the file's cues.
  bool external = false;
  {
    std::lock_guard<std::mutex> l(g_stylesLock);
    for (CaptionStyle* s : g_styles) {
      if (s->o->GraphOf() != graph) continue;
      std::lock_guard<std::mutex> k(s->lock);
      // A second display's renderer draws nothing on this unit's one screen: the first shown one counts.
      if (!s->show || s->rect.right <= s->rect.left) continue;
      Pin* in = s->o->PinNamed(u"In");
      if (!in || !in->Peer()) continue;
      if (RoleFilter* src = EmbeddedSourceOf(s->o)) {
        if (ChosenStream(src)) {
          std::u16string text = src->CueAt(time);
          auto picture = text.empty() ? src->PictureAt(time) : nullptr;
          if (!text.empty() || picture) embedded.push_back({s->rect, s->font, std::move(text), std::move(picture)});
        }
      } else {
        // A caption file's cue follows the frame shown, from its start to its end and across seeks.
        external = true;
        CaptionParser* parser = ParserOf(s->o);
        std::u16string text = parser ? parser->TextAt(time) : s->text;
        if (!text.empty()) shown.push_back({s->rect, s->font, std::move(text), nullptr});
      }
    }
  }
  // A caption file beside the movie goes before the movie's own subtitles.
  if (!external) shown = std::move(embedded);
  if (shown.empty()) return;
  const Shown& s = shown.front();
  if (s.picture) return DrawCaptionPicture(*s.picture, s.rect);
  gdi::SurfacePtr plane = gdi::VideoPlane();
  HDC dc = gdi::CreateSurfaceDC(plane, POINT{0, 0}, {s.rect});
  if (!dc) return;
  HFONT font = CreateFontIndirectW(&s.font);
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 255, 255));
  // The lines sit at the bottom of the area.
  RECT calc = s.rect;
  DrawTextW(dc, s.text.c_str(), int(s.text.size()), &calc, DT_CALCRECT | DT_CENTER | DT_WORDBREAK);
  RECT r = s.rect;
  // With an area from 400 to 480 and text 30 high, drawing starts at 450. Text 100 high would
  // start at 380, so max keeps it at 400.
  r.top = std::max(r.top, r.bottom - (calc.bottom - calc.top));
  DrawTextW(dc, s.text.c_str(), int(s.text.size()), &r, DT_CENTER | DT_WORDBREAK);
  // The old font goes back first, so that the new one is no longer selected when it is deleted.
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);
}

}  // namespace platform::dshow
