// Lenswatch's camera graph and camera registry settings.
#include "filter_control.h"

#include <array>
#include <cstring>
#include <vector>

// Builds, runs and tears down the DirectShow graphs for camera preview and file playback, and
// handles the registry values that shape them. Preview needs CreateFilterGraph first and then
// takes one of three forms, chosen by the registry: a plain renderer, a scaler renderer, or a
// duplicator feeding two renderers. Playback replaces the graph and lets DirectShow choose the
// filters. Both share the renderer pointer, the last rectangle and the running flag. One HRESULT
// runs through the preview's create, add and connect steps, so after a failure the later ones do
// nothing.
CFilterControl g_LenswatchFilterControl;

// The order matters: ReadScalerPath stores subkey i in record i, and GetDisplayRect and
// BuildPreviewGraph index the records by the same number.
const WCHAR* const kScalerPathNames[kScalerPaths] = {u"Movie1", u"Movie2", u"Movie3", u"Movie4",
                                                     u"Cam1",   u"Broad1", u"Broad2"};

namespace {

const WCHAR kMscKey[] = u"Drivers\\BuiltIn\\MSC";
const WCHAR kVcuKey[] = u"Drivers\\BuiltIn\\VCU";

void Box(const CString& text, UINT icon = 0) { ::MessageBoxW(nullptr, text, kLenswatchCaption, MB_OK | icon); }

// Returns an owned reference that the caller must release, or null when the object is null or
// lacks the interface. Callers can therefore pass a filter that was not created.
template <class I>
I* Query(IUnknown* from, REFIID iid) {
  I* out = nullptr;
  if (!from || FAILED(from->QueryInterface(iid, reinterpret_cast<void**>(&out)))) return nullptr;
  return out;
}

// Accepts just a REG_DWORD of four bytes; anything else reads as 0. The ok flag tells a stored 0
// from a missing or wrongly typed value.
DWORD ReadDword(HKEY key, LPCWSTR name, bool* ok = nullptr) {
  DWORD v = 0, size = sizeof v, type = 0;
  bool good = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&v), &size) == ERROR_SUCCESS &&
              type == REG_DWORD && size == sizeof v;
  if (ok) *ok = good;
  return good ? v : 0;
}

// A key that exists but cannot be opened for reading counts as absent.
bool KeyExists(LPCWSTR path) {
  HKEY k = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  RegCloseKey(k);
  return true;
}

// Reads the registry afresh on each call. MultiDisplay must therefore stay the same between
// building a preview and releasing it, or the teardown takes the branch for another graph form.
bool MultiDisplayGraph() { return CFilterControl::HasScalerDrivers() && CFilterControl::IsMultiDisplay(FALSE, 0) != 0; }

// Takes the pointer by reference and clears it, so a second call does nothing. RemoveFilter drops
// the graph's reference and Release drops ours; without a graph our reference is still released.
void RemoveAndRelease(IGraphBuilder* graph, IBaseFilter*& f) {
  if (!f) return;
  if (graph) graph->RemoveFilter(f);
  f->Release();
  f = nullptr;
}

// TRUE means the renderer offers the interface; the result of setting the record is not part of
// the answer.
BOOL Geometry(IBaseFilter* renderer, const RENDERER_RECT_RECORD& rec) {
  auto* geo = Query<IRendererGeometry>(renderer, IID_IRendererGeometry);
  if (!geo) return FALSE;
  geo->SetRendererRecord(rec);
  geo->Release();
  return TRUE;
}

}  // namespace

// Does nothing when hr already holds a failure, so a row of calls can be checked once at the end.
// The message box then names the first class that failed.
BOOL CFilterControl::CreateInstance(HRESULT& hr, REFCLSID clsid, REFIID iid, void** out, LPCWSTR text) {
  if (FAILED(hr)) return FALSE;
  hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, out);
  if (FAILED(hr)) {
    DWORD w[4];
    // A CLSID is 16 bytes, which fit exactly into four DWORDs for printing as hex.
    std::memcpy(w, &clsid, sizeof w);
    CString s;
    s.Format(u"[FAIL]CoCreateInstance(%x%x%x%x), %s", w[0], w[1], w[2], w[3], text);
    Box(s);
    return FALSE;
  }
  return TRUE;
}

// Overwrites mpGraph, so an earlier graph has to be released first, as BuildPlaybackGraph does.
BOOL CFilterControl::CreateFilterGraph() {
  HRESULT hr = S_OK;
  return CreateInstance(hr, CLSID_FilterGraph, IID_IGraphBuilder, reinterpret_cast<void**>(&mpGraph),
                        u"CLSID_FilterGraph fail");
}

// Gives up the graph reference without stopping it. Filter members hold references of their own
// and need their own release.
void CFilterControl::ReleaseFilterGraph() {
  if (mpGraph) mpGraph->Release();
  mpGraph = nullptr;
}

BOOL CFilterControl::RunGraph() {
  if (!mpGraph) {
    printf("[LENSWATCH][CFilterControl::RunGraph] mpGraph is NULL\r\n");
    return FALSE;
  }
  auto* mc = Query<IMediaControl>(mpGraph, IID_IMediaControl);
  if (!mc) {
    printf("[LENSWATCH][CFilterControl::RunGraph] Fail QueryInterface(IID_IMediaControl)\r\n");
    return FALSE;
  }
  HRESULT hr = mc->Run();
  mc->Release();
  // Set before the result is checked, so that StopGraph still sends Stop after a Run that failed
  // part way.
  m_bRunning = 1;
  if (FAILED(hr)) {
    printf("[LENSWATCH][CFilterControl::RunGraph] Fail Run() %x\r\n", static_cast<unsigned>(hr));
    return FALSE;
  }
  return TRUE;
}

BOOL CFilterControl::StopGraph() {
  if (!mpGraph) {
    printf("[LENSWATCH][CFilterControl::StopGraph] mpGraph is NULL\r\n");
    return FALSE;
  }
  // Stopping a stopped graph is a success, but having no graph at all is a failure.
  if (!m_bRunning) return TRUE;
  auto* mc = Query<IMediaControl>(mpGraph, IID_IMediaControl);
  if (!mc) {
    printf("[LENSWATCH][CFilterControl::StopGraph] Fail QueryInterface(IID_IMediaControl)\r\n");
    return FALSE;
  }
  HRESULT hr = mc->Stop();
  mc->Release();
  // Cleared even if Stop fails, so the next StopGraph returns TRUE without trying again.
  m_bRunning = 0;
  if (FAILED(hr)) {
    printf("[LENSWATCH][CFilterControl::StopGraph] Fail Stop()\r\n");
    return FALSE;
  }
  return TRUE;
}

void CFilterControl::AddFilter(HRESULT& hr, IBaseFilter* filter, LPCWSTR name) {
  if (FAILED(hr)) return;
  // A missing graph or filter becomes E_POINTER and takes the same error path as a refused filter.
  hr = mpGraph && filter ? mpGraph->AddFilter(filter, name) : E_POINTER;
  if (FAILED(hr)) {
    CString s;
    s.Format(u"[FAIL]AddFilter %s", name);
    Box(s);
  }
}

// Walks the filter's pins and matches both direction and exact name. On success the caller owns
// the returned pin; on failure the output is null.
HRESULT CFilterControl::FindPin(IBaseFilter* filter, PIN_DIRECTION dir, LPCWSTR name, IPin** out) {
  *out = nullptr;
  IEnumPins* e = nullptr;
  if (!filter || FAILED(filter->EnumPins(&e)) || !e) return E_FAIL;
  IPin* p = nullptr;
  HRESULT found = E_FAIL;
  while (found != S_OK && e->Next(1, &p, nullptr) == S_OK) {
    PIN_DIRECTION d;
    PIN_INFO info{};
    if (SUCCEEDED(p->QueryDirection(&d)) && d == dir && SUCCEEDED(p->QueryPinInfo(&info))) {
      // QueryPinInfo adds a reference to the owning filter, which would leak if it were not
      // released here, whether or not the name matches.
      if (info.pFilter) info.pFilter->Release();
      if (wcscmp(info.achName, name) == 0) {
        *out = p;
        found = S_OK;
        // Skips the Release below, so the pin's reference passes to the caller; the loop condition
        // then ends the search.
        continue;
      }
    }
    p->Release();
  }
  e->Release();
  return found;
}

BOOL CFilterControl::ConnectFilters(HRESULT& hr, IBaseFilter* up, LPCWSTR outName, IBaseFilter* down, LPCWSTR inName,
                                    LPCWSTR text) {
  if (FAILED(hr)) return FALSE;
  IPin *out = nullptr, *in = nullptr;
  CString s;
  if (FAILED(hr = FindPin(up, PINDIR_OUTPUT, outName, &out))) {
    s.Format(u"Fail to find a upstream output pin(%ls)", outName);
    Box(s);
    return FALSE;
  }
  if (FAILED(hr = FindPin(down, PINDIR_INPUT, inName, &in))) {
    // The output pin is already held at this point and must be given back before leaving.
    out->Release();
    s.Format(u"Fail to find a downstream input pin(%ls)", inName);
    Box(s);
    return FALSE;
  }
  // Connect may insert further filters between the pins when they share no media type. The graph
  // keeps its own pin references, so both are released whatever the result.
  hr = mpGraph->Connect(out, in);
  out->Release();
  in->Release();
  if (FAILED(hr)) {
    s.Format(u"%ls(0x%x=%d)%d", text, static_cast<unsigned>(hr), static_cast<int>(hr), static_cast<int>(GetLastError()));
    Box(s);
    return FALSE;
  }
  return TRUE;
}

void CFilterControl::DisconnectPin(IBaseFilter* filter, LPCWSTR name, PIN_DIRECTION dir) {
  IPin* pin = nullptr;
  if (FAILED(FindPin(filter, dir, name, &pin))) {
    CString s;
    s.Format(u"FindPin %s fail", name);
    Box(s);
    return;
  }
  // Disconnect acts on one pin only, so breaking a link completely takes a call for each end.
  if (mpGraph) mpGraph->Disconnect(pin);
  pin->Release();
}

// Needs an existing mpGraph. On failure the filters created so far stay in the members, where
// ReleasePreviewFilters can find them.
BOOL CFilterControl::BuildPreviewGraph(int left, int top, int right, int bottom) {
  HRESULT hr = S_OK;
  // The driver state is read once here, so that every creation and connection below works on the
  // same graph form.
  const bool scaler = HasScalerDrivers();
  const bool multi = MultiDisplayGraph();
  CreateInstance(hr, CLSID_CAM, IID_IBaseFilter, reinterpret_cast<void**>(&mpCamera), u"CLSID_CAM fail");
  if (mpCamera) {
    AddFilter(hr, mpCamera, u"QVXCAMFilter");
    if (FAILED(hr)) return FALSE;
    // A camera without this interface is accepted and keeps its own mode, unlike the duplicator
    // below, whose missing interface ends the build.
    if (auto* cc = Query<ICamCaptureControl>(mpCamera, IID_ICamCaptureControl)) {
      cc->SetCaptureMode(0);
      cc->Release();
    }
  }
  if (multi) {
    CreateInstance(hr, CLSID_QVVideoDuplicator, IID_IBaseFilter, reinterpret_cast<void**>(&mpDuplicator),
                   u"CLSID_QVVideoDuplicator");
    CreateInstance(hr, CLSID_QVVideoRenderer, IID_IBaseFilter, reinterpret_cast<void**>(&mpRenderer),
                   u"CLSID_QVVideoRenderer");
    CreateInstance(hr, CLSID_QVVideoRenderer, IID_IBaseFilter, reinterpret_cast<void**>(&mpRenderer2),
                   u"CLSID_QVVideoRenderer2");
  } else if (scaler) {
    CreateInstance(hr, CLSID_QVVideoRenderer, IID_IBaseFilter, reinterpret_cast<void**>(&mpRenderer),
                   u"CLSID_QVVideoRenderer fail");
  } else {
    CreateInstance(hr, CLSID_VRenderer, IID_IBaseFilter, reinterpret_cast<void**>(&mpRenderer),
                   u"CLSID_VRenderer fail");
  }
  if (FAILED(hr)) return FALSE;
  if (multi) {
    AddFilter(hr, mpDuplicator, u"QVVideoDuplicator");
    // Both renderers ask for the same name. The graph makes the second one unique and returns a
    // success code, so FAILED does not trip on it.
    AddFilter(hr, mpRenderer2, u"QVX Video Renderer");
  }
  AddFilter(hr, mpRenderer, u"QVX Video Renderer");
  if (FAILED(hr)) return FALSE;
  if (multi) {
    auto* dc = Query<IDuplicatorControl>(mpDuplicator, IID_IDuplicatorControl);
    hr = dc ? dc->SetDuplicatorMode(2) : E_NOINTERFACE;
    if (dc) dc->Release();
    if (FAILED(hr)) return FALSE;
  }
  // The whole record is later sent to the renderer, so values from an earlier preview must not
  // survive.
  std::memset(&m_RendererRect, 0, sizeof m_RendererRect);
  // FindPin needs exact names: the scaler renderer's input is In, the plain renderer's is Input.
  // The duplicator form needs three links, and the first one that fails ends the build.
  if (multi) {
    if (!ConnectFilters(hr, mpCamera, u"POut", mpDuplicator, u"In",
                        u"Failed to connect QVCAMFilter and video duplicator.\r\n") ||
        !ConnectFilters(hr, mpDuplicator, u"Out0", mpRenderer, u"In",
                        u"Failed to connect video duplicator and video renderer.\r\n") ||
        !ConnectFilters(hr, mpDuplicator, u"Out1", mpRenderer2, u"In",
                        u"Failed to connect video duplicator and video renderer.\r\n"))
      return FALSE;
  } else if (!ConnectFilters(hr, mpCamera, u"POut", mpRenderer, scaler ? u"In" : u"Input",
                             u"Failed to connect QVCAMFilter and VideoRenderer.")) {
    return FALSE;
  }
  // Without scaler drivers the caller's rectangle is used. With them the arguments are ignored and
  // the placement comes from the stored Cam1 record, if the records could be read.
  if (!scaler) {
    SetDisplayRect(left, top, right, bottom);
  } else {
    // One path subkey that cannot be opened makes this 0, which selects the default outputs below.
    // SetVideoInputSize also uses the flag to decide whether it may change the size.
    m_bScalerPathLoaded = static_cast<BYTE>(ReadScalerPath(m_DisplayRecords, FALSE) ? 1 : 0);
    const CAMERA_DISPLAY_RECORD& cam = m_DisplayRecords[kCam1Path];
    if (multi) {
      // With stored paths the first renderer gets image 2 and the second image 0; without them the
      // two are swapped.
      if (m_bScalerPathLoaded) {
        SetRendererOutput(0, 1, 2);
        SetRendererOutput(1, 1, 0);
        SetDisplayRect(cam.left, cam.top, cam.right, cam.bottom);
      } else {
        SetRendererOutput(0, 1, 0);
        SetRendererOutput(1, 1, 2);
      }
    } else if (m_bScalerPathLoaded) {
      SetRendererOutput(0, cam.LCDC, cam.Image);
      SetDisplayRect(cam.left, cam.top, cam.right, cam.bottom);
    } else {
      SetRendererOutput(0, 1, 0);
    }
  }
  if (m_nModuleType != 1) {
    RENDERER_INFO_RECORD info{};
    // Reads the record first so that changing one word keeps the others as the renderer reported
    // them. If the read fails without filling it, zeros are sent.
    GetRendererInfo(&info);
    info.words[0] = 1;
    SetRendererInfo(info);
    SetRendererMode(0);
  }
  // Reflects the create, add and connect steps; failures in placing the picture or setting outputs
  // do not show up here.
  return SUCCEEDED(hr);
}

// Links are broken before filters are removed, and our references go last. Call it while mpGraph
// still exists, since without a graph the filters are released but not removed.
void CFilterControl::ReleasePreviewFilters() {
  if (mpCamera) DisconnectPin(mpCamera, u"POut", PINDIR_OUTPUT);
  if (HasScalerDrivers() && IsMultiDisplay(FALSE, 0)) {
    if (mpRenderer) DisconnectPin(mpRenderer, u"In", PINDIR_INPUT);
    if (mpRenderer2) DisconnectPin(mpRenderer2, u"In", PINDIR_INPUT);
    if (mpDuplicator) {
      DisconnectPin(mpDuplicator, u"Out0", PINDIR_OUTPUT);
      DisconnectPin(mpDuplicator, u"Out1", PINDIR_OUTPUT);
      DisconnectPin(mpDuplicator, u"In", PINDIR_INPUT);
    }
    RemoveAndRelease(mpGraph, mpDuplicator);
    RemoveAndRelease(mpGraph, mpRenderer2);
  }
  RemoveAndRelease(mpGraph, mpRenderer);
  RemoveAndRelease(mpGraph, mpCamera);
}

void CFilterControl::RemoveRecordFilters() {
  // Iterating by reference lets the helper null the array slots themselves, so calling this twice
  // is harmless.
  for (IBaseFilter*& f : mpRecordFilters) RemoveAndRelease(mpGraph, f);
}

// Expects the previous graph to be stopped already. When a later step fails, the new graph stays
// in mpGraph until it is released or replaced.
BOOL CFilterControl::BuildPlaybackGraph(LPCWSTR path, int left, int top, int right, int bottom) {
  ReleaseFilterGraph();
  if (!CreateFilterGraph()) return FALSE;
  if (FAILED(mpGraph->RenderFile(path, nullptr))) return FALSE;
  // FindFilterByName overwrites the pointer with a new reference, so the old one has to be
  // released first.
  if (mpRenderer) mpRenderer->Release();
  mpRenderer = nullptr;
  // RenderFile picks the filters itself, so the renderer is looked up by name, and that name
  // depends on the scaler drivers. Without it the video cannot be placed and the build fails.
  if (FAILED(mpGraph->FindFilterByName(HasScalerDrivers() ? u"QVVideoRenderer" : u"QVX Video Renderer", &mpRenderer)) ||
      !mpRenderer)
    return FALSE;
  SetDisplayRect(left, top, right, bottom);
  return TRUE;
}

// Empties the graph but keeps the graph object, which the next BuildPlaybackGraph replaces.
void CFilterControl::DeleteFiltersForPlaying() {
  if (mpRenderer) mpRenderer->Release();
  mpRenderer = nullptr;
  if (!mpGraph) return;
  // Filters are collected first because removing one puts a live enumerator out of step with the
  // graph. Each collected entry holds a reference until the loop below releases it.
  std::vector<IBaseFilter*> all;
  IEnumFilters* e = nullptr;
  if (SUCCEEDED(mpGraph->EnumFilters(&e)) && e) {
    IBaseFilter* f = nullptr;
    while (e->Next(1, &f, nullptr) == S_OK) all.push_back(f);
    e->Release();
  }
  for (IBaseFilter* f : all) {
    FILTER_INFO info{};
    f->QueryFilterInfo(&info);
    // QueryFilterInfo adds a reference to the graph; leaving it would keep the graph alive after
    // ReleaseFilterGraph.
    if (info.pGraph) info.pGraph->Release();
    char name[80] = {0};
    WideCharToMultiByte(CP_ACP, 0, info.achName, -1, name, sizeof name - 1, nullptr, nullptr);
    printf("[LENSWATCH][CFilterControl::DeleteFiltersForPlaying]DeleteFilters() - %s\r\n", name);
    mpGraph->RemoveFilter(f);
    f->Release();
  }
}

// Times are in seconds. Without a graph it returns FALSE, which the playback timer treats as the
// end. The position is not asked for when the duration fails.
BOOL CFilterControl::GetPlaybackTimes(double* duration, double* current) {
  auto* mp = Query<IMediaPosition>(mpGraph, IID_IMediaPosition);
  if (!mp) return FALSE;
  BOOL ok = SUCCEEDED(mp->get_Duration(duration)) && SUCCEEDED(mp->get_CurrentPosition(current));
  mp->Release();
  return ok;
}

BOOL CFilterControl::SetVideoInputSize(int vw, int vh, int fps, int dw, int dh) {
  printf("[LENSWATCH][CFilterControl::SetVideoInputSize]\r\n");
  printf("\tVideoWidth : %d\r\n", vw);
  printf("\tVideoHeight : %d\r\n", vh);
  printf("\tVideoFrameRate : %d\r\n", fps);
  printf("\tDisplayWidth : %d\r\n", dw);
  printf("\tDisplayHeight : %d\r\n", dh);
  auto* cc = Query<ICamCaptureControl>(mpCamera, IID_ICamCaptureControl);
  HRESULT hr = cc ? cc->SetVideoInput(vw, vh, fps) : E_NOINTERFACE;
  if (cc) cc->Release();
  if (FAILED(hr)) {
    CString s;
    s.Format(u"SetVideoInputSize(%d,%d,%d)", vw, vh, fps);
    Box(s, MB_ICONEXCLAMATION);
    return FALSE;
  }
  // A placement loaded from the registry takes priority, so the display size is used only when no
  // such records were read.
  if (!m_bScalerPathLoaded) {
    m_RendererRect.width = dw;
    m_RendererRect.height = dh;
  }
  auto* geo = Query<IRendererGeometry>(mpRenderer, IID_IRendererGeometry);
  if (!geo) return FALSE;
  geo->SetRendererRecord(m_RendererRect);
  // Exceeding the display in one dimension is enough: 1280x720 on 800x480 gives 1, 320x240 gives
  // 0.
  geo->SetVideoLarger(vw > dw || vh > dh ? 1 : 0);
  geo->Release();
  return TRUE;
}

BOOL CFilterControl::SetCaptureSize(int width, int height) {
  auto* cc = Query<ICamCaptureControl>(mpCamera, IID_ICamCaptureControl);
  // A missing interface fails silently here, whereas SetVideoInputSize and SetCropRect show a
  // message.
  if (!cc) return FALSE;
  HRESULT hr = cc->SetCaptureSize(width, height);
  cc->Release();
  return SUCCEEDED(hr);
}

BOOL CFilterControl::SetCropRect(int a, int b, int c, int d) {
  if (!mpGraph) return FALSE;
  auto* crop = Query<ICamCrop>(mpCamera, IID_ICamCrop);
  HRESULT hr = crop ? crop->SetCropRect(a, b, c, d) : E_NOINTERFACE;
  if (crop) crop->Release();
  if (FAILED(hr)) {
    CString s;
    s.Format(u"SetCropRect(%d,%d,%d,%d)", a, b, c, d);
    Box(s, MB_ICONEXCLAMATION);
    return FALSE;
  }
  return TRUE;
}

BOOL CFilterControl::SetDisplayRect(int left, int top, int right, int bottom) {
  m_RendererRect.flags = m_bMultiDisplay ? 129 : 1;
  BOOL placed = FALSE;
  if (MultiDisplayGraph()) {
    if (!mpGraph) return FALSE;
    // The area is split down the middle: 0 to 800 gives the first renderer x = 0 and the second x
    // = 400, each 400 wide. An odd width loses its last column, as 801 also gives 400.
    int half = (right - left) / 2;
    if (mpRenderer2) {
      // Works on a copy, so m_RendererRect keeps the first renderer's half for later calls such as
      // SetVideoInputSize.
      RENDERER_RECT_RECORD r = m_RendererRect;
      r.x = left + half;
      r.y = top;
      r.width = half;
      r.height = bottom - top;
      placed = Geometry(mpRenderer2, r);
    }
    m_RendererRect.x = left;
    m_RendererRect.y = top;
    m_RendererRect.width = half;
    m_RendererRect.height = bottom - top;
  } else {
    if (!mpGraph || !mpRenderer) return FALSE;
    m_RendererRect.x = left;
    m_RendererRect.y = top;
    m_RendererRect.width = right - left;
    m_RendererRect.height = bottom - top;
  }
  // The first renderer alone decides the return value.
  placed = Geometry(mpRenderer, m_RendererRect);
  if (!placed) return FALSE;
  // The colour key is sent again after each successful placement, to the first renderer.
  SetKeyColor(m_nKeyRed, m_nKeyGreen, m_nKeyBlue);
  if (m_bMultiDisplay) SetRendererOption(0);
  return TRUE;
}

BOOL CFilterControl::SetKeyColor(int red, int green, int blue) {
  if (!mpGraph || !mpRenderer) return FALSE;
  auto* key = Query<IRendererColorKey>(mpRenderer, IID_IRendererColorKey);
  if (!key) return FALSE;
  HRESULT hr = key->SetColorKey(red, green, blue);
  key->Release();
  return SUCCEEDED(hr);
}

BOOL CFilterControl::SetRendererOption(int n) {
  if (!mpGraph || !mpRenderer) return FALSE;
  auto* key = Query<IRendererColorKey>(mpRenderer, IID_IRendererColorKey);
  if (!key) return FALSE;
  HRESULT hr = key->SetRendererSetting(n);
  key->Release();
  return SUCCEEDED(hr);
}

// Zero selects mpRenderer, any other value mpRenderer2. The path is enabled only after the
// renderer has accepted it.
BOOL CFilterControl::SetRendererOutput(int which, int lcdc, int image) {
  auto* path = Query<IRendererOutputPath>(which ? mpRenderer2 : mpRenderer, IID_IRendererOutputPath);
  if (!path) return FALSE;
  HRESULT hr = path->SetOutputPath(lcdc, image);
  if (SUCCEEDED(hr)) hr = path->EnableOutputPath(1);
  path->Release();
  return SUCCEEDED(hr);
}

BOOL CFilterControl::GetRendererInfo(RENDERER_INFO_RECORD* record) {
  // Cleared before any check, so the caller has a defined record even when FALSE is returned.
  std::memset(record, 0, sizeof *record);
  if (!mpGraph || !mpRenderer) return FALSE;
  if (auto* info = Query<IRendererInfo>(mpRenderer, IID_IRendererInfo)) {
    HRESULT hr = info->GetInfoRecord(record);
    info->Release();
    return SUCCEEDED(hr);
  }
  // The alternative interface is tried when the main one is missing, not when its call fails.
  // SetRendererInfo follows the same order, so reading and writing go through the same interface.
  auto* alt = Query<IRendererInfoAlt>(mpRenderer, IID_IRendererInfoAlt);
  if (!alt) return FALSE;
  HRESULT hr = alt->GetInfoRecordAlt(record);
  alt->Release();
  return SUCCEEDED(hr);
}

BOOL CFilterControl::SetRendererInfo(const RENDERER_INFO_RECORD& record) {
  if (!mpGraph || !mpRenderer) return FALSE;
  if (auto* info = Query<IRendererInfo>(mpRenderer, IID_IRendererInfo)) {
    HRESULT hr = info->SetInfoRecord(record);
    info->Release();
    return SUCCEEDED(hr);
  }
  auto* alt = Query<IRendererInfoAlt>(mpRenderer, IID_IRendererInfoAlt);
  if (!alt) return FALSE;
  HRESULT hr = alt->SetInfoRecordAlt(record);
  alt->Release();
  return SUCCEEDED(hr);
}

BOOL CFilterControl::SetRendererMode(int n) {
  auto* mode = Query<IRendererMode>(mpRenderer, IID_IRendererMode);
  if (!mode) return FALSE;
  HRESULT hr = mode->SetRendererMode(n);
  mode->Release();
  return SUCCEEDED(hr);
}

// An index out of range gives an empty rectangle. The values are those last loaded into
// m_DisplayRecords, not a fresh registry read.
RECT CFilterControl::GetDisplayRect(int index) const {
  if (index < 0 || index >= kScalerPaths) return RECT{0, 0, 0, 0};
  const CAMERA_DISPLAY_RECORD& r = m_DisplayRecords[index];
  return RECT{r.left, r.top, r.right, r.bottom};
}

SIZE CFilterControl::GetScreenSize() const { return SIZE{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

// Record i belongs to key i, an order ProbeDrivers relies on. A key that cannot be opened leaves
// its record untouched, so the caller must clear both beforehand.
void CFilterControl::ReadCaptureDrivers(CAPTURE_DRIVER_RECORD records[2]) {
  const WCHAR* keys[2] = {u"Drivers\\BuiltIn\\CamModuleDrv", u"Drivers\\BuiltIn\\TVP5150"};
  for (int i = 0; i < 2; ++i) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keys[i], 0, KEY_READ, &k) != ERROR_SUCCESS) continue;
    // Zero filling pads a prefix shorter than the buffer, which matters because PrefixIs compares
    // every byte of the field.
    WCHAR prefix[4] = {0};
    DWORD size = sizeof prefix, type = 0;
    // Up to 8 bytes: a longer prefix is refused and leaves the record as the caller cleared it.
    if (RegQueryValueExW(k, u"Prefix", nullptr, &type, reinterpret_cast<LPBYTE>(prefix), &size) == ERROR_SUCCESS &&
        type == REG_SZ) {
      std::memcpy(records[i].prefix, prefix, sizeof prefix);
      bool ok = false;
      DWORD w = ReadDword(k, u"CaptureWidth", &ok);
      if (ok) {
        records[i].CaptureWidth = w;
        // The height is looked up only once a width was found; a missing value keeps what the
        // caller put in the record.
        DWORD h = ReadDword(k, u"CaptureHeight", &ok);
        if (ok) records[i].CaptureHeight = h;
      }
    }
    RegCloseKey(k);
  }
}

// Writes to the first of the three keys that opens and leaves the rest alone. No key is created,
// so when none opens the setting is not stored.
void CFilterControl::WriteCameraModuleType(int type) {
  for (const WCHAR* path : {u"Drivers\\Qorvex\\CONFIG", u"Drivers\\Belmor\\CONFIG", u"Drivers\\Corvina\\CONFIG"}) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_WRITE, &k) != ERROR_SUCCESS) continue;
    DWORD v = static_cast<DWORD>(type);
    RegSetValueExW(k, u"CIFMODULE_TYPE", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
    RegCloseKey(k);
    return;
  }
}

// With write set it stores the value and returns 0, so the result has meaning only for a read. A
// missing key or value also reads as 0.
DWORD CFilterControl::IsMultiDisplay(BOOL write, DWORD value) {
  HKEY k = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kMscKey, 0, write ? KEY_WRITE : KEY_READ, &k) != ERROR_SUCCESS) return 0;
  DWORD v = 0;
  if (write)
    RegSetValueExW(k, u"MultiDisplay", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  else
    v = ReadDword(k, u"MultiDisplay");
  RegCloseKey(k);
  return v;
}

BOOL CFilterControl::HasScalerDrivers() { return KeyExists(kMscKey) && KeyExists(kVcuKey); }

// One routine serves both directions: write FALSE fills the records from the registry, write TRUE
// stores them there.
BOOL CFilterControl::ReadScalerPath(CAMERA_DISPLAY_RECORD records[kScalerPaths], BOOL write) {
  static const WCHAR* const kValues[7] = {u"left", u"right", u"top", u"bottom", u"LCDC", u"Image", u"Use"};
  // The pointers must stay in the order of kValues, where right comes before top; otherwise
  // coordinates would land under the wrong names.
  auto fields = [](CAMERA_DISPLAY_RECORD& r) {
    return std::array<int32_t*, 7>{&r.left, &r.right, &r.top, &r.bottom, &r.LCDC, &r.Image, &r.Use};
  };
  auto path = [](int i) {
    CString s;
    s.Format(u"%s\\%s", kMscKey, kScalerPathNames[i]);
    return s;
  };
  // All subkeys are created up front because the loop below opens existing keys and gives up on
  // the first one missing.
  if (write) {
    for (int i = 0; i < kScalerPaths; ++i) {
      HKEY k = nullptr;
      DWORD disp = 0;
      if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path(i), 0, nullptr, 0, KEY_WRITE, nullptr, &k, &disp) == ERROR_SUCCESS)
        RegCloseKey(k);
    }
  }
  for (int i = 0; i < kScalerPaths; ++i) {
    HKEY k = nullptr;
    // Stops at the first path that cannot be opened; records before it have already been read or
    // stored.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path(i), 0, write ? KEY_WRITE : KEY_READ, &k) != ERROR_SUCCESS) return FALSE;
    auto f = fields(records[i]);
    for (int v = 0; v < 7; ++v) {
      if (write) {
        // The casts keep the bit pattern, so a negative coordinate survives the round trip: -8 is
        // stored as 0xFFFFFFF8 and read back as -8.
        DWORD x = static_cast<DWORD>(*f[size_t(v)]);
        RegSetValueExW(k, kValues[v], 0, REG_DWORD, reinterpret_cast<const BYTE*>(&x), sizeof x);
      } else {
        *f[size_t(v)] = static_cast<int32_t>(ReadDword(k, kValues[v]));
      }
    }
    RegCloseKey(k);
  }
  return TRUE;
}
