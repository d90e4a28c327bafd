// The movie graph's video renderer, duplicator and decoder: size, redraw,
// outputs, key colour, settings and size questions.
#include <cstring>

#include "dshow/qvx_movie.h"
#include "kernel/debug.h"
#include "kernel/devices.h"
#include "kernel/files.h"
#include "kernel/text.h"
#include "movie_graph_util.h"
#include "playback/movie.h"
#include "user/dialogs.h"

using moviegraph::Ask;
using moviegraph::Drop;
using moviegraph::Named;

namespace {

// Named finds the renderer in the graph by these strings. Which of the two is present also decides
// the interface that GetVIQE and SetVIQE ask for.
const WCHAR kQvxRenderer[] = u"QVX Video Renderer";
const WCHAR kQvRenderer[] = u"QVVideoRenderer";
// SetChromakeyMode sends this code to DWD0: and reads the key colour from the second, third and
// fourth DWORD of the reply.
constexpr DWORD kDisplayKeyColorIoctl = 0x223FD8;

// The renderer under either name; which one matched in *second.
IBaseFilter* EitherRenderer(IGraphBuilder* g, bool* second = nullptr) {
  // Cleared before the search, so the caller reads false when neither name is found as well as
  // when the first one matches.
  if (second) *second = false;
  // The first name wins: if a graph held both renderers, the second would not be looked for.
  if (IBaseFilter* f = Named(g, kQvxRenderer)) return f;
  IBaseFilter* f = Named(g, kQvRenderer);
  if (f && second) *second = true;
  return f;
}

// The box has no owner window and its answer is ignored. MessageBoxW returns only once the box is
// closed, so the caller waits here with mpVideoRenderer still held.
void Box(const std::u16string& text, UINT type = MB_OKCANCEL) { MessageBoxW(nullptr, text.c_str(), nullptr, type); }

}  // namespace

// mpVideoRenderer is filled only for the length of the call: looked up, asked for one interface,
// then handed to Drop. The other methods here that use this member do the same, so nothing may
// rely on it between calls. The result is 0 without a graph or when the renderer lacks the
// interface, -2 without a renderer, and 1 once the record was handed over, whatever
// SetRendererRecord answers.
int CMovieFilterControl::SetVRendSize(int left, int top, int right, int bottom, int mode) {
  if (!mpGraph) return 0;
  mpVideoRenderer = EitherRenderer(mpGraph);
  if (!mpVideoRenderer) {
    printf("[MOVIEMANAGER][CMovieFilterControl::SetVRendSize] Fail to find Video Render for SetModeFlag\n");
    return -2;
  }
  int result = 0;
  if (auto* geo = Ask<IRendererGeometry>(mpVideoRenderer, IID_IRendererGeometry)) {
    // The record is a member, so it is emptied first; otherwise fields not set below would keep
    // values from an earlier call.
    m_VRendSize = VREND_SIZE{};
    m_VRendSize.flags = 1;
    m_VRendSize.x = left;
    m_VRendSize.y = top;
    // Callers pass edges but the record holds extents: left 100 and right 500 give a width of 400.
    m_VRendSize.width = right - left;
    m_VRendSize.height = bottom - top;
    m_VRendSize.mode = mode;
    geo->SetRendererRecord(m_VRendSize);
    geo->Release();
    result = 1;
  }
  Drop(mpVideoRenderer);
  return result;
}

// Redraws at a rectangle held in a local record, so m_VRendSize still holds what SetVRendSize last
// stored. Only the first renderer name is tried.
void CMovieFilterControl::CurrentFrameResize(int left, int top, int right, int bottom) {
  mpVideoRenderer = Named(mpGraph, kQvxRenderer);
  if (!mpVideoRenderer) {
    printf("[MOVIEMANAGER][CMovieFilterControl::CurrentFrameResize] Fail to find Video Render\n");
    return;
  }
  if (auto* info = Ask<IRendererInfo>(mpVideoRenderer, IID_IRendererInfo)) {
    VREND_SIZE v{};
    v.flags = 1, v.x = left, v.y = top, v.width = right - left, v.height = bottom - top;
    info->RedrawAt(v);
    info->Release();
  }
  Drop(mpVideoRenderer);
}

// With one display only output 0 is accepted, and LCDC and Image are ignored in favour of the main
// display's table entry. With two, the duplicator's output number selects the target and both
// arguments are passed on. E_FAIL means there was no renderer, no duplicator interface or a wrong
// output number.
HRESULT CMovieFilterControl::SetRenderDisplay(int output, int LCDC, int Image) {
  HRESULT hr = E_FAIL;
  if (!GetMultiDisplay()) {
    if (output != 0) return hr;
    IBaseFilter* r = Named(mpGraph, kQvRenderer);
    if (!r) return hr;
    if (auto* od = Ask<IOutputDisplay>(r, IID_IOutputDisplay)) {
      hr = od->SetOutputDisplay(m_DispInfo[m_nMainDispIdx].LCDC, m_DispInfo[m_nMainDispIdx].Image);
      od->Release();
    } else {
      // Tells a renderer that is there but lacks the interface from one that was not found, which
      // leaves E_FAIL.
      hr = E_NOINTERFACE;
    }
    r->Release();
    return hr;
  }
  auto* dup = Ask<IDuplicatorControl>(mpVideoDuplicator, IID_IDuplicatorControl);
  if (!dup) return hr;
  IUnknown* out = nullptr;
  hr = dup->GetOutputControl(output, &out);
  // The pointer is tested, not hr, so when no output comes back the code from GetOutputControl
  // stays as the result.
  if (out) {
    if (auto* od = Ask<IOutputDisplay>(out, IID_IOutputDisplay)) {
      hr = od->SetOutputDisplay(LCDC, Image);
      od->Release();
    } else {
      hr = E_NOINTERFACE;
    }
    out->Release();
  }
  dup->Release();
  return hr;
}

// Gives each filter that answers IRenderOutput a layer and a rectangle. The first one gets the
// arguments; with two displays, later ones get the sub display's values from m_DispInfo. The order
// in which the graph lists its filters therefore decides which renderer serves which display.
int CMovieFilterControl::SetRenderOutput(RECT rc, int LCDC, int image) {
  const bool two = GetMultiDisplay();
  int answered = 0;
  moviegraph::ForEachAnswering<IRenderOutput>(mpGraph, IID_IRenderOutput, [&](IBaseFilter*, IRenderOutput* ro) {
    RECT r = rc;
    int lcdc = LCDC, img = image;
    // answered is still 0 for the first filter, so the arguments apply to it even with two
    // displays. With one display they apply to every filter that answers.
    if (answered > 0 && two) {
      const DISP_INFO& sub = m_DispInfo[m_nSubDispIdx];
      r = RECT{sub.left, sub.top, sub.right, sub.bottom};
      lcdc = sub.LCDC;
      // The image number follows the controller of the sub display: LCDC 0 takes m_nVRMImage0, any
      // other value m_nVRMImage1.
      img = sub.LCDC == 0 ? m_nVRMImage0 : m_nVRMImage1;
    }
    ro->SetTargetLayer(lcdc, img);
    ro->SetTargetRect(r);
    ++answered;
    // True carries the walk on to the next filter, which the second display depends on.
    // ApplySubDisplayMode returns false to end it at the first answer.
    return true;
  });
  return 0;
}

void CMovieFilterControl::ApplySubDisplayMode(BYTE mode) {
  moviegraph::ForEachAnswering<ISubDisplayMode>(mpGraph, IID_ISubDisplayMode, [&](IBaseFilter*, ISubDisplayMode* s) {
    s->SetSubDisplayMode(mode);
    return false;
  });
}

// Passes BeforeStop to the renderer through IDecoderControl, the interface SetVPUClockControl asks
// of the decoder. Without a renderer or that interface nothing happens.
void CMovieFilterControl::NotifyRendererStop() {
  mpVideoRenderer = EitherRenderer(mpGraph);
  if (!mpVideoRenderer) return;
  if (auto* dc = Ask<IDecoderControl>(mpVideoRenderer, IID_IDecoderControl)) {
    dc->BeforeStop();
    dc->Release();
  }
  Drop(mpVideoRenderer);
}

// Only stores the mode and its colour; the renderer is told separately, through
// SetRendererChromakeyValue. A mode other than 0 or 1 is stored but leaves the colour as it was.
void CMovieFilterControl::SetChromakeyMode(int mode) {
  m_nChromakeyMode = mode;
  if (mode == 0) {
    // These values stand if the device can't be opened or the request fails, so mode 0 ends with a
    // defined colour either way.
    int r = 248, g = 0, b = 248;
    HANDLE h = CreateFileW(u"DWD0:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      DWORD rec[4] = {};
      DWORD got = 0;
      if (DeviceIoControl(h, kDisplayKeyColorIoctl, nullptr, 0, rec, sizeof rec, &got, nullptr)) {
        // Only the low byte of each DWORD counts, which keeps the parts within 0 to 255: 0x1F8
        // would give 0xF8, or 248.
        r = int(rec[1] & 0xFF), g = int(rec[2] & 0xFF), b = int(rec[3] & 0xFF);
        printf("[%s] Draw VOVuzorOvovaza CHROMAKEY_3DMAP, %#x, %#x, %#x by DWD\n", "CMovieFilterControl::SetChromakeyMode",
               unsigned(r), unsigned(g), unsigned(b));
      }
      CloseHandle(h);
    }
    m_nChromakeyR = r, m_nChromakeyG = g, m_nChromakeyB = b;
  } else if (mode == 1) {
    m_nChromakeyR = 16, m_nChromakeyG = 0, m_nChromakeyB = 16;
  }
}

// Sends the caller's colour straight to the renderer. The stored m_nChromakeyR, G and B are
// neither read nor changed.
void CMovieFilterControl::SetRendererChromakeyValue(int red, int green, int blue) {
  mpVideoRenderer = EitherRenderer(mpGraph);
  if (!mpVideoRenderer) {
    printf("[MOVIEMANAGER][CMovieFilterControl::SetRendererChromakeyValue] Fail to find Video Render\n");
    return;
  }
  if (auto* ck = Ask<IRendererColorKey>(mpVideoRenderer, IID_IRendererColorKey)) {
    ck->SetColorKey(red, green, blue);
    ck->Release();
  }
  Drop(mpVideoRenderer);
}

// The value is stored before it is sent, so it is kept even when there is no renderer yet, and
// ApplyRendererSetting can send it later.
bool CMovieFilterControl::SetRendererSetting(int value) {
  m_nRendererSetting = value;
  return ApplyRendererSetting();
}

// Sends the stored setting to whichever renderer the graph holds. True means the renderer accepted
// it; a missing renderer or interface gives false.
bool CMovieFilterControl::ApplyRendererSetting() {
  HRESULT hr = E_FAIL;
  mpVideoRenderer = EitherRenderer(mpGraph);
  if (!mpVideoRenderer) return false;
  if (auto* ck = Ask<IRendererColorKey>(mpVideoRenderer, IID_IRendererColorKey)) {
    hr = ck->SetRendererSetting(m_nRendererSetting);
    ck->Release();
  } else {
    hr = E_NOINTERFACE;
  }
  Drop(mpVideoRenderer);
  return SUCCEEDED(hr);
}

namespace {
// Output 0's size on two displays.
bool DuplicatorSize(IBaseFilter* dupFilter, LONG* w, LONG* h) {
  auto* dup = Ask<IDuplicatorControl>(dupFilter, IID_IDuplicatorControl);
  if (!dup) return false;
  IUnknown* out = nullptr;
  bool ok = false;
  // Success alone isn't enough, as the output pointer is used next. On any failure w and h are not
  // written by this function, so the zeros the callers start with become the answer.
  if (SUCCEEDED(dup->GetOutputControl(0, &out)) && out) {
    if (auto* od = Ask<IOutputDisplay>(out, IID_IOutputDisplay)) {
      ok = SUCCEEDED(od->GetOutputVideoSize(w, h));
      od->Release();
    }
    out->Release();
  }
  dup->Release();
  return ok;
}
}  // namespace

// With two displays the size comes from the duplicator's output 0, otherwise from the graph's
// IBasicVideo. An interface that is missing gives 0.
int CMovieFilterControl::GetVideoHeight() {
  LONG w = 0, h = 0;
  if (GetMultiDisplay()) {
    DuplicatorSize(mpVideoDuplicator, &w, &h);
    return int(h);
  }
  // Without a graph the answer is 255, not 0, so callers can't take a nonzero size as proof that a
  // film is open.
  if (!mpGraph) return 255;
  if (auto* bv = Ask<IBasicVideo>(mpGraph, IID_IBasicVideo)) {
    bv->get_VideoHeight(&h);
    bv->Release();
  }
  return int(h);
}

// Follows the same path as GetVideoHeight, with the same 255 without a graph and 0 without an
// answer.
int CMovieFilterControl::GetVideoWidth() {
  LONG w = 0, h = 0;
  if (GetMultiDisplay()) {
    DuplicatorSize(mpVideoDuplicator, &w, &h);
    return int(w);
  }
  if (!mpGraph) return 255;
  if (auto* bv = Ask<IBasicVideo>(mpGraph, IID_IBasicVideo)) {
    bv->get_VideoWidth(&w);
    bv->Release();
  }
  return int(w);
}

double CMovieFilterControl::GetVideoBitRate() {
  LONG v = 0;
  if (auto* bv = Ask<IBasicVideo>(mpGraph, IID_IBasicVideo)) {
    bv->get_BitRate(&v);
    bv->Release();
  }
  return double(v);
}

// Unlike GetVideoWidth, this asks IBasicVideo with two displays as well, and has no 255 case.
int CMovieFilterControl::GetSourceWidth() {
  LONG v = 0;
  if (auto* bv = Ask<IBasicVideo>(mpGraph, IID_IBasicVideo)) {
    bv->get_SourceWidth(&v);
    bv->Release();
  }
  return int(v);
}

int CMovieFilterControl::GetSourceHeight() {
  LONG v = 0;
  if (auto* bv = Ask<IBasicVideo>(mpGraph, IID_IBasicVideo)) {
    bv->get_SourceHeight(&v);
    bv->Release();
  }
  return int(v);
}

// The limit is on the area, not on either side: 480 x 272 = 130560 is small, 480 x 273 = 131040 is
// not. A size of 0 counts as small, and so does the 255 x 255 = 65025 that results without a graph
// on one display.
bool CMovieFilterControl::IsSmallVideo() { return GetVideoWidth() * GetVideoHeight() < 130561; }

// The decoder goes by a different filter name when a scaler is present, so only the name that fits
// the unit is looked for.
bool CMovieFilterControl::HasVideoDecoder() {
  return moviegraph::Holds(mpGraph, IsScalerPresent() ? u"QVVideoDecoder" : u"QVX VPUDec Filter");
}

bool CMovieFilterControl::HasNullVideoDecoder() { return moviegraph::Holds(mpGraph, u"QVX NullVideoDec Filter"); }

// The caller supplies the storage and gets the same pointer back. index goes straight into the
// table, so it must be a valid entry.
RECT* CMovieFilterControl::GetDispRect(RECT* out, int index) const {
  const DISP_INFO& d = m_DispInfo[index];
  *out = RECT{d.left, d.top, d.right, d.bottom};
  return out;
}

DISP_INFO* CMovieFilterControl::GetDispInfo(DISP_INFO* out, int index) const {
  *out = m_DispInfo[index];
  return out;
}

// Claims the first entry whose Use is 0 and returns its index: with Use at 1, 1, 0, 0 it marks and
// returns entry 2. When all four are taken it returns 0 and writes nothing.
int CMovieFilterControl::AcquireMovieDisplay() {
  // The table is read afresh so that claims made since the last read are seen before one is
  // chosen.
  ReadDispInfoTable(m_DispInfo);
  for (int i = 0; i < 4; ++i)
    if (m_DispInfo[i].Use == 0) {
      m_DispInfo[i].Use = 1;
      // The claim has to be written back, as the change above is only in this object's copy and
      // the next read would overwrite it.
      WriteDispInfoTable(m_DispInfo);
      return i;
    }
  return 0;
}

// Looks for the first renderer name only; a graph with just the other one gets the log lines and
// no call.
void CMovieFilterControl::Enable3DDisplay(int on) {
  if (!mpGraph) {
    printf("[MOVIEMANAGER][CMovieFilterControl::Enable3DDisplay] Can't Find mpGraph \r\n");
    return;
  }
  mpVideoRenderer = Named(mpGraph, kQvxRenderer);
  if (!mpVideoRenderer) {
    printf("[MOVIEMANAGER][CMovieFilterControl::Enable3DDisplay] Can't Find QVX Video Renderer \r\n");
    printf("[MOVIEMANAGER][CMovieFilterControl::Enable3DDisplay] mpVideoRenderer is NULL \r\n");
    return;
  }
  if (auto* d = Ask<IRenderer3D>(mpVideoRenderer, IID_IRenderer3D)) {
    d->Enable3D(on);
    d->Release();
  } else {
    printf("[MOVIEMANAGER][CMovieFilterControl::Enable3DDisplay] Query Interface Fail \r\n");
  }
  Drop(mpVideoRenderer);
}

void CMovieFilterControl::Set3DDisplayModes(int mode) {
  if (!mpGraph) {
    printf("[MOVIEMANAGER][CMovieFilterControl::Set3DDisplayModes] Can't Find mpGraph \r\n");
    return;
  }
  mpVideoRenderer = Named(mpGraph, kQvxRenderer);
  if (!mpVideoRenderer) {
    printf("[MOVIEMANAGER][CMovieFilterControl::Set3DDisplayModes] Can't Find QVX Video Renderer \r\n");
    printf("[MOVIEMANAGER][CMovieFilterControl::Set3DDisplayModes] mpVideoRenderer is NULL \r\n");
    return;
  }
  if (auto* d = Ask<IRenderer3D>(mpVideoRenderer, IID_IRenderer3D)) {
    d->Set3DMode(mode);
    d->Release();
  } else {
    printf("[MOVIEMANAGER][CMovieFilterControl::Set3DDisplayModes] Query Interface Fail \r\n");
  }
  Drop(mpVideoRenderer);
}

// The record is cleared before anything can fail, so the caller gets zeros when there is no
// renderer or no matching interface.
void CMovieFilterControl::GetVIQE(RENDERER_INFO_RECORD* out) {
  std::memset(out, 0, sizeof *out);
  bool second = false;
  mpVideoRenderer = EitherRenderer(mpGraph, &second);
  if (!mpVideoRenderer) {
    printf("[MOVIEMANAGER][CMovieFilterControl::GetVIQE] Fail to find Video Render\n");
    return;
  }
  // Each renderer has its own interface for the same record, so the name that matched picks which
  // one to ask for. SetVIQE makes the same choice.
  if (!second) {
    if (auto* i = Ask<IRendererInfo>(mpVideoRenderer, IID_IRendererInfo)) {
      i->GetInfoRecord(out);
      i->Release();
    }
  } else if (auto* a = Ask<IRendererInfoAlt>(mpVideoRenderer, IID_IRendererInfoAlt)) {
    a->GetInfoRecordAlt(out);
    a->Release();
  }
  Drop(mpVideoRenderer);
}

// hr starts as a failure, so a missing renderer, a missing interface and a refused record all end
// in the same log line.
void CMovieFilterControl::SetVIQE(RENDERER_INFO_RECORD record) {
  bool second = false;
  HRESULT hr = E_FAIL;
  mpVideoRenderer = EitherRenderer(mpGraph, &second);
  if (mpVideoRenderer) {
    if (!second) {
      if (auto* i = Ask<IRendererInfo>(mpVideoRenderer, IID_IRendererInfo)) {
        hr = i->SetInfoRecord(record);
        i->Release();
      }
    } else if (auto* a = Ask<IRendererInfoAlt>(mpVideoRenderer, IID_IRendererInfoAlt)) {
      hr = a->SetInfoRecordAlt(record);
      a->Release();
    }
  }
  if (FAILED(hr)) printf("[MOVIEMANAGER][CMovieFilterControl::SetVIQE] Fail SetVIQE\n");
  Drop(mpVideoRenderer);
}

// Without a graph or renderer there is nothing to switch, and the result is true. False means the
// renderer was found but lacked the interface or refused the call.
bool CMovieFilterControl::TvoutDispOnoff(BYTE on) {
  HRESULT hr = S_OK;
  if (!mpGraph) return true;
  mpVideoRenderer = Named(mpGraph, kQvxRenderer);
  if (!mpVideoRenderer) {
    printf("[%s]Fail to find Video Render\n", "CMovieFilterControl::TvoutDispOnoff");
    return true;
  }
  auto* t = Ask<IRendererTvOut>(mpVideoRenderer, IID_IRendererTvOut);
  hr = t ? t->SetTvOut(on) : E_NOINTERFACE;
  if (t) t->Release();
  // The box appears only if the interface existed and its call failed; a missing interface just
  // returns false. SetCrop, GettVRender and CaptureScreen follow the same rule.
  if (FAILED(hr) && t) Box(u"TVOnoff Interface Function failed!");
  Drop(mpVideoRenderer);
  return SUCCEEDED(hr);
}

bool CMovieFilterControl::SetCrop(int a, int b, int c, int d) {
  HRESULT hr = S_OK;
  if (!mpGraph) return true;
  mpVideoRenderer = Named(mpGraph, kQvxRenderer);
  if (!mpVideoRenderer) {
    printf("[%s]Fail to find Video Render\n", "CMovieFilterControl::SetCrop");
    return true;
  }
  auto* cr = Ask<IRendererCrop>(mpVideoRenderer, IID_IRendererCrop);
  hr = cr ? cr->SetCrop(a, b, c, d) : E_NOINTERFACE;
  if (cr) cr->Release();
  if (FAILED(hr) && cr) Box(u"SetCrop Interface Function failed!");
  Drop(mpVideoRenderer);
  return SUCCEEDED(hr);
}

// record40 must have room for 40 bytes, which are cleared first. As true also comes back without a
// graph or renderer, a true result can go with an all-zero record.
bool CMovieFilterControl::GettVRender(BYTE* record40, int arg) {
  std::memset(record40, 0, 40);
  if (!mpGraph) return true;
  mpVideoRenderer = Named(mpGraph, kQvxRenderer);
  if (!mpVideoRenderer) {
    printf("[MOVIEMANAGER][CMovieFilterControl::GettVRender] Fail to find Video Render\n");
    return true;
  }
  auto* r = Ask<IRendererRecord>(mpVideoRenderer, IID_IRendererRecord);
  HRESULT hr = r ? r->GetRecord(record40, arg) : E_NOINTERFACE;
  if (r) r->Release();
  if (FAILED(hr) && r) Box(u"GettVRender is failed!");
  Drop(mpVideoRenderer);
  return SUCCEEDED(hr);
}

bool CMovieFilterControl::CaptureScreen(DWORD a, DWORD b) {
  if (!mpGraph) return true;
  mpVideoRenderer = Named(mpGraph, kQvxRenderer);
  if (!mpVideoRenderer) {
    printf("[MOVIEMANAGER][CMovieFilterControl::CaptureScreen] Fail to find Video Render\n");
    return true;
  }
  auto* c = Ask<IRendererScreenCapture>(mpVideoRenderer, IID_IRendererScreenCapture);
  HRESULT hr = c ? c->CaptureScreen(LONG(a), LONG(b)) : E_NOINTERFACE;
  if (c) c->Release();
  if (FAILED(hr) && c) Box(u"CaptureScreen Interface Function failed!");
  Drop(mpVideoRenderer);
  return SUCCEEDED(hr);
}

// Tries IFiveValue first and turns to IFiveValueAlt when that is missing or fails. flag may be
// null; otherwise it carries a value in and out. Only a successful SetFive gives true.
bool CMovieFilterControl::ForwardToRenderer(int a, int b, int c, int d, int e, int* flag) {
  mpVideoRenderer = EitherRenderer(mpGraph);
  if (!mpVideoRenderer) return false;
  bool ok = false;
  auto* f = Ask<IFiveValue>(mpVideoRenderer, IID_IFiveValue);
  // A local copy gives SetFive a valid address even when flag is null.
  LONG fl = flag ? *flag : 0;
  if (f && SUCCEEDED(f->SetFive(a, b, c, d, e, 0, &fl, 0))) {
    ok = true;
    if (flag) *flag = int(fl);
  } else if (auto* alt = Ask<IFiveValueAlt>(mpVideoRenderer, IID_IFiveValueAlt)) {
    // This call takes no flag, so the caller's value is set to 1 below instead of being read back.
    alt->SetFiveAlt(a, b, c, d, e);
    alt->Release();
    if (flag) *flag = 1;
  }
  // Released after both branches, because f can be non-null in the second one too, when SetFive
  // failed.
  if (f) f->Release();
  Drop(mpVideoRenderer);
  return ok;
}

// A graph without this decoder, or a decoder without the interface, leaves hr at S_OK and gives
// true. Only a refused clock setting gives false, along with a warning box showing both values.
bool CMovieFilterControl::SetVPUClockControl(int vbus, int vcodec) {
  printf("[MOVIEMANAGER][CMovieFilterControl::SetVPUClockControl] VBUS : %d, VCODEC : %d\n", vbus, vcodec);
  HRESULT hr = S_OK;
  mpVPUDecoder = Named(mpGraph, u"QVX VPUDec Filter");
  if (auto* dc = Ask<IDecoderControl>(mpVPUDecoder, IID_IDecoderControl)) {
    hr = dc->SetDecoderClocks(vbus, vcodec);
    dc->Release();
    if (FAILED(hr))
      MessageBoxW(nullptr, platform::FormatWide(u"SetVPUClockControl(%d,%d)", vbus, vcodec).c_str(), u"QVXMovieManager",
                  MB_ICONWARNING);
  }
  Drop(mpVPUDecoder);
  return SUCCEEDED(hr);
}

// The decoder and scaler timings have separate ids but share ITimePrint, so one loop serves both.
// For each id the walk ends at the first filter that answers.
void CMovieFilterControl::SetPrintInformation(BYTE on) {
  for (const IID* iid : {&IID_IDecodeTimePrint, &IID_IScaleTimePrint})
    moviegraph::ForEachAnswering<ITimePrint>(mpGraph, *iid, [&](IBaseFilter*, ITimePrint* p) {
      p->SetTimePrint(on);
      return false;
    });
}
