// The camera graph: the camera filter, the duplicator and the renderers, the
// renderers' set-up, and the graph's control and teardown.
#include <cstdio>
#include <cstring>

#include "dshow/qvx_camera.h"
#include "kernel/debug.h"
#include "kernel/errors.h"
#include "kernel/files.h"
#include "kernel/strings.h"
#include "kernel/sync.h"
#include "kernel/text.h"
#include "kernel/time.h"
#include "playback/camera.h"
#include "tdmb/tdmb_base.h"
#include "user/dialogs.h"

CAviFilterControl g_AviFilterControl;
bool g_bCameraWaitPlainPrint = false;

namespace {

const WCHAR kCaption[] = u"Lenswatch";

void Box(UINT type, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  std::u16string text = platform::FormatWide(format, args);
  va_end(args);
  MessageBoxW(nullptr, text.c_str(), kCaption, MB_OK | type);
}

template <class T>
T* Ask(IUnknown* object, REFIID iid) {
  void* p = nullptr;
  if (!object || FAILED(object->QueryInterface(iid, &p))) return nullptr;
  return static_cast<T*>(p);
}

// Multi-screen and multi-display, read afresh at each use.
bool MultiScreen() { return IsScalerPresent(); }
bool MultiScreenMultiDisplay() { return IsScalerPresent() && AccessMultiDisplay(0, 0); }

void ReleaseInto(IBaseFilter*& f) {
  if (f) f->Release();
  f = nullptr;
}

// Gives the mutex back when the owning thread ends with the process, before
// the platform's own record of the thread goes (made after it, so ended first).
struct ExitRelease {
  ~ExitRelease() { g_AviFilterControl.ReleaseCameraMutex(); }
};

}  // namespace

CAviFilterControl::CAviFilterControl() {
  // Null means not created throughout this class; the teardown methods rely on it to skip filters
  // that never came to be.
  mpGraph = nullptr;
  mpCamFilter = mpJpegEncoder = mpVideoEncoder = mpAudioEncoder = mpMuxer = nullptr;
  mpVideoRenderer = mpVideoRenderer2 = mpVideoDuplicator = nullptr;
}

// Gives back only the mutex. The filters and the graph hold COM references that
// ReleasePreviewFilters, RemoveCaptureFilters and ReleaseFilterGraph must drop beforehand.
CAviFilterControl::~CAviFilterControl() { ReleaseCameraMutex(); }

void CAviFilterControl::TakeCameraMutex() {
  if (m_hCameraMutex) ReleaseCameraMutex();  // a test's start-up again, on its own root
  m_hCameraMutex = CreateMutexW(nullptr, TRUE, u"QVCAMERAMANAGER");
  GetCurrentThreadId();  // the platform's record of this thread exists before ours
  // A mutex can be released only by the thread that owns it, so the release hangs on this thread's
  // end. The object is made once per thread, however often this method runs.
  thread_local ExitRelease atExit;
  (void)atExit;
  // CreateMutexW's error code has to last until this test, so nothing that changes it may be put
  // in between. When the name already exists the TRUE for initial ownership is ignored, and only
  // the wait makes this thread the owner.
  if (m_hCameraMutex && GetLastError() == ERROR_ALREADY_EXISTS) {
    DWORD r = WaitForSingleObject(m_hCameraMutex, INFINITE);
    // WAIT_ABANDONED, when the previous owner ended without releasing, also grants ownership but
    // matches no text and so prints nothing.
    const WCHAR* text = r == WAIT_OBJECT_0   ? u"[CAM APP]WAIT_OBJECT_0....................."
                        : r == WAIT_TIMEOUT  ? u"[CAM APP]WAIT_TIMEOUT....................."
                        : r == WAIT_FAILED   ? u"[CAM APP]WAIT_FAILED....................."
                                             : nullptr;
    if (text) {
      std::u16string format = std::u16string(text) + u"[%s][%d]\r\nWaitForSingleObject returns....................";
      if (g_bCameraWaitPlainPrint)
        wprintf(format.c_str(), u"CAviFilterControl::CAviFilterControl", __LINE__);
      else
        DbgPrintColor(42, format.c_str(), u"CAviFilterControl::CAviFilterControl", __LINE__);
    }
  }
}

void CAviFilterControl::ReleaseCameraMutex() {
  // A handle never taken (0) has nothing to give back.
  if (!m_hCameraMutex || m_hCameraMutex == INVALID_HANDLE_VALUE) return;
  // Fails when the calling thread isn't the owner. The handle is then kept, so a later call from
  // the owning thread can still give the mutex back.
  if (!ReleaseMutex(m_hCameraMutex)) {
    printf("dwError = %d\n", int(GetLastError()));
    return;
  }
  // Closing alone wouldn't give up ownership, hence the release first. The cleared handle makes a
  // later call from ExitRelease or the destructor do nothing.
  CloseHandle(m_hCameraMutex);
  m_hCameraMutex = nullptr;
}

// Building blocks ---------------------------------------------------------------

BOOL CAviFilterControl::CreateInstance(HRESULT* phr, REFCLSID clsid, REFIID iid, void** out, LPCWSTR failText) {
  // A run of calls shares one result: after the first failure the rest return here untouched, so
  // one box is shown and hr keeps the original error.
  if (FAILED(*phr)) return FALSE;
  *phr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, out);
  if (SUCCEEDED(*phr)) return TRUE;
  DWORD words[4];
  // Prints the 16 bytes as four words, which isn't the usual GUID order: on a little-endian
  // machine a Data2 of 0x1234 and a Data3 of 0x5678 show as 56781234. %x also drops leading zeros.
  std::memcpy(words, &clsid, sizeof words);
  Box(0, u"[FAIL]CoCreateInstance(%x%x%x%x), %s", words[0], words[1], words[2], words[3], failText);
  return FALSE;
}

// Overwrites mpGraph, so an earlier graph must go through ReleaseFilterGraph first, as
// BuildPlaybackGraph does.
BOOL CAviFilterControl::CreateFilterGraph() {
  HRESULT hr = S_OK;
  CreateInstance(&hr, CLSID_FilterGraph, IID_IGraphBuilder, reinterpret_cast<void**>(&mpGraph),
                 u"CLSID_FilterGraph fail");
  return SUCCEEDED(hr);
}

// Comes last in a teardown: with mpGraph null, DisconnectPin does nothing and filters are no
// longer removed, only released.
void CAviFilterControl::ReleaseFilterGraph() {
  if (mpGraph) mpGraph->Release();
  mpGraph = nullptr;
}

BOOL CAviFilterControl::AddFilter(HRESULT* phr, IBaseFilter* filter, LPCWSTR name) {
  if (FAILED(*phr)) return FALSE;
  *phr = mpGraph && filter ? mpGraph->AddFilter(filter, name) : E_POINTER;
  if (FAILED(*phr)) Box(0, u"[FAIL]AddFilter %s", name);
  return SUCCEEDED(*phr);
}

// Compares pin names exactly, case included. On S_OK the caller owns a reference to the pin; a
// null filter or no match gives E_FAIL with a null result.
HRESULT CAviFilterControl::FindPin(IBaseFilter* filter, PIN_DIRECTION dir, LPCWSTR name, IPin** out) {
  *out = nullptr;
  HRESULT result = E_FAIL;
  if (!filter) return result;
  IEnumPins* pins = nullptr;
  HRESULT hr = filter->EnumPins(&pins);
  if (FAILED(hr)) return hr;
  pins->Reset();
  IPin* pin = nullptr;
  while (!*out && pins->Next(1, &pin, nullptr) == S_OK) {
    PIN_DIRECTION d;
    if (pin->QueryDirection(&d) == S_OK && d == dir) {
      PIN_INFO info{};
      if (SUCCEEDED(pin->QueryPinInfo(&info))) {
        if (lstrcmpW(info.achName, name) == 0) {
          // The Release at the end of the loop body drops the enumerator's reference, so the
          // result needs one of its own.
          pin->AddRef();
          *out = pin;
          result = S_OK;
        }
        if (info.pFilter) info.pFilter->Release();
      }
    }
    pin->Release();
  }
  pins->Release();
  return result;
}

// Finds both pins by name, then connects them, each step only if *phr is still good. Pins found
// before a failure are released at the end all the same.
BOOL CAviFilterControl::ConnectFilters(HRESULT* phr, IBaseFilter* up, LPCWSTR outName, IBaseFilter* down,
                                       LPCWSTR inName, LPCWSTR failText) {
  IPin* out = nullptr;
  IPin* in = nullptr;
  if (SUCCEEDED(*phr)) {
    *phr = FindPin(up, PINDIR_OUTPUT, outName, &out);
    if (FAILED(*phr)) Box(0, u"Fail to find a upstream output pin(%ls)", outName);
  }
  if (SUCCEEDED(*phr)) {
    *phr = FindPin(down, PINDIR_INPUT, inName, &in);
    if (FAILED(*phr)) Box(0, u"Fail to find a downstream input pin(%ls)", inName);
  }
  if (SUCCEEDED(*phr)) {
    *phr = mpGraph ? mpGraph->Connect(out, in) : E_POINTER;
    if (FAILED(*phr)) Box(0, u"%ls(0x%x=%d)%d", failText, unsigned(*phr), int(*phr), int(GetLastError()));
  }
  if (out) out->Release();
  if (in) in->Release();
  return SUCCEEDED(*phr);
}

BOOL CAviFilterControl::DisconnectPin(IBaseFilter* filter, LPCWSTR name, PIN_DIRECTION dir) {
  if (!filter || !mpGraph) return FALSE;  // nothing of a chain that was never built
  IPin* pin = nullptr;
  if (FAILED(FindPin(filter, dir, name, &pin))) {
    Box(0, u"FindPin %s fail", name);
    return FALSE;
  }
  HRESULT hr = mpGraph->Disconnect(pin);
  pin->Release();
  return SUCCEEDED(hr);
}

BOOL CAviFilterControl::ReconnectPin(IBaseFilter* filter, LPCWSTR name, PIN_DIRECTION dir) {
  if (!filter || !mpGraph) return FALSE;
  IPin* pin = nullptr;
  if (FAILED(FindPin(filter, dir, name, &pin))) {
    Box(0, u"FindPin %s fail", name);
    return FALSE;
  }
  HRESULT hr = mpGraph->Reconnect(pin);
  pin->Release();
  return SUCCEEDED(hr);
}

BOOL CAviFilterControl::RunGraph() {
  if (!mpGraph) {
    printf("[MOVIEMANAGER][CAviFilterControl::RunGraph]  mpGraph is NULL\r\n");
    return FALSE;
  }
  IMediaControl* mc = Ask<IMediaControl>(mpGraph, IID_IMediaControl);
  if (!mc) {
    printf("[MOVIEMANAGER][CAviFilterControl::RunGraph]  Fail QueryInterface(IID_IMediaControl)\r\n");
    return FALSE;
  }
  HRESULT hr = mc->Run();
  // Set even when Run fails, so that a later StopGraph still sends Stop to filters that may have
  // started.
  m_bGraphRunning = 1;
  if (FAILED(hr)) printf("[MOVIEMANAGER][CAviFilterControl::RunGraph]  Fail Run() %x\r\n", unsigned(hr));
  mc->Release();
  return SUCCEEDED(hr);
}

BOOL CAviFilterControl::StopGraph() {
  if (!mpGraph) {
    printf("[MOVIEMANAGER][CAviFilterControl::StopGraph]  mpGraph is NULL\r\n");
    return FALSE;
  }
  if (m_bGraphRunning != 1) return TRUE;
  IMediaControl* mc = Ask<IMediaControl>(mpGraph, IID_IMediaControl);
  if (!mc) {
    printf("[MOVIEMANAGER][CAviFilterControl::StopGraph]  Fail QueryInterface(IID_IMediaControl)\r\n");
    return FALSE;
  }
  HRESULT hr = mc->Stop();
  m_bGraphRunning = 0;
  if (FAILED(hr)) printf("[MOVIEMANAGER][CAviFilterControl::StopGraph]  Fail Stop()\r\n");
  mc->Release();
  return SUCCEEDED(hr);
}

BOOL CAviFilterControl::PauseGraph() {
  if (!mpGraph) {
    printf("[MOVIEMANAGER][CAviFilterControl::PauseGraph]  mpGraph is NULL\r\n");
    return FALSE;
  }
  IMediaControl* mc = Ask<IMediaControl>(mpGraph, IID_IMediaControl);
  if (!mc) {
    printf("[MOVIEMANAGER][CAviFilterControl::PauseGraph]  Fail QueryInterface(IID_IMediaControl)\r\n");
    return FALSE;
  }
  HRESULT hr = mc->Pause();
  // Paused counts as running: the filters of a paused graph still hold their resources, so
  // StopGraph must not skip it.
  m_bGraphRunning = 1;
  if (FAILED(hr)) printf("[MOVIEMANAGER][CAviFilterControl::PauseGraph] Fail : StopGraph(ret=0x%x)\r\n", unsigned(hr));
  mc->Release();
  return SUCCEEDED(hr);
}

// The preview -------------------------------------------------------------------

BOOL CAviFilterControl::BuildPreviewGraph(RECT rect) {
  // Needs the graph from CreateFilterGraph, or the first AddFilter fails with E_POINTER. On FALSE
  // the filters already made stay in their members for ReleasePreviewFilters to take out.
  HRESULT hr = S_OK;
  // 1-2: the camera, in preview mode.
  if (CreateInstance(&hr, CLSID_CAM, IID_IBaseFilter, reinterpret_cast<void**>(&mpCamFilter), u"CLSID_CAM fail")) {
    if (!AddFilter(&hr, mpCamFilter, u"QVXCAMFilter")) return FALSE;
    void* p = nullptr;
    hr = mpCamFilter->QueryInterface(IID_ICamCaptureControl, &p);
    if (SUCCEEDED(hr)) {
      auto* cc = static_cast<ICamCaptureControl*>(p);
      cc->SetCaptureMode(0);
      cc->Release();
    }
  }
  // 3-4: the renderers.
  const bool multiScreen = MultiScreen();
  const bool multiDisplay = multiScreen && AccessMultiDisplay(0, 0);
  if (multiScreen && multiDisplay) {
    CreateInstance(&hr, CLSID_QVVideoDuplicator, IID_IBaseFilter, reinterpret_cast<void**>(&mpVideoDuplicator),
                   u"CLSID_QVVideoDuplicator");
    CreateInstance(&hr, CLSID_QVVideoRenderer, IID_IBaseFilter, reinterpret_cast<void**>(&mpVideoRenderer),
                   u"CLSID_QVVideoRenderer");
    CreateInstance(&hr, CLSID_QVVideoRenderer, IID_IBaseFilter, reinterpret_cast<void**>(&mpVideoRenderer2),
                   u"CLSID_QVVideoRenderer2");
    AddFilter(&hr, mpVideoDuplicator, u"QVVideoDuplicator");
    AddFilter(&hr, mpVideoRenderer2, u"QVX Video Renderer");
    // Both renderers use one name. The filter graph accepts a duplicate with a success code and
    // alters the second name, so hr doesn't fail here.
    AddFilter(&hr, mpVideoRenderer, u"QVX Video Renderer");
    // 5: the duplicator's mode.
    if (SUCCEEDED(hr)) {
      void* p = nullptr;
      hr = mpVideoDuplicator->QueryInterface(IID_IDuplicatorControl, &p);
      if (SUCCEEDED(hr)) {
        auto* dc = static_cast<IDuplicatorControl*>(p);
        // Unlike the camera's mode, this result counts: a refusal ends the build before anything
        // is connected.
        hr = dc->SetDuplicatorMode(2);
        dc->Release();
      }
    }
  } else if (multiScreen) {
    CreateInstance(&hr, CLSID_QVVideoRenderer, IID_IBaseFilter, reinterpret_cast<void**>(&mpVideoRenderer),
                   u"CLSID_QVVideoRenderer fail");
    AddFilter(&hr, mpVideoRenderer, u"QVX Video Renderer");
  } else {
    CreateInstance(&hr, CLSID_VRenderer, IID_IBaseFilter, reinterpret_cast<void**>(&mpVideoRenderer),
                   u"CLSID_VRenderer fail");
    AddFilter(&hr, mpVideoRenderer, u"QVX Video Renderer");
  }
  if (FAILED(hr)) return FALSE;
  // 6: the connections.
  std::memset(&m_RendererRect, 0, sizeof m_RendererRect);
  if (multiScreen && multiDisplay) {
    ConnectFilters(&hr, mpCamFilter, u"POut", mpVideoDuplicator, u"In",
                   u"Failed to connect QVCAMFilter and video duplicator.\r\n");
    // Out0 feeds mpVideoRenderer, which is index 0 for SetRendererOutput and the left half in
    // SetDisplayRect; Out1 feeds mpVideoRenderer2, index 1 and the right half.
    ConnectFilters(&hr, mpVideoDuplicator, u"Out0", mpVideoRenderer, u"In",
                   u"Failed to connect video duplicator and video renderer.\r\n");
    ConnectFilters(&hr, mpVideoDuplicator, u"Out1", mpVideoRenderer2, u"In",
                   u"Failed to connect video duplicator and video renderer.\r\n");
  } else if (multiScreen) {
    ConnectFilters(&hr, mpCamFilter, u"POut", mpVideoRenderer, u"In", u"Failed to connect QVCAMFilter and VideoRenderer.");
  } else {
    // The input pin is looked up as Input here, not In: FindPin matches the exact name, and this
    // branch has a different renderer class.
    ConnectFilters(&hr, mpCamFilter, u"POut", mpVideoRenderer, u"Input",
                   u"Failed to connect QVCAMFilter and VideoRenderer.");
  }
  // 7: the display controller and layer; results ignored from here on.
  if (SUCCEEDED(hr)) {
    if (multiScreen) {
      m_bDispInfoLoaded = AccessDispInfoTable(m_DispInfo, 0) ? 1 : 0;
      const DISP_INFO& cam = m_DispInfo[kDispPathCam1];
      RECT camRect{cam.left, cam.top, cam.right, cam.bottom};
      if (multiDisplay) {
        if (m_bDispInfoLoaded) {
          SetRendererOutput(0, 1, 2);
          SetRendererOutput(1, 1, 0);
          SetDisplayRect(camRect);
        } else {
          // Without a table the two image values swap between the renderers, and no rectangle is
          // sent: m_RendererRect stays zeroed until SetVideoInputSize fills in width and height.
          SetRendererOutput(0, 1, 0);
          SetRendererOutput(1, 1, 2);
        }
      } else if (m_bDispInfoLoaded) {
        SetRendererOutput(0, cam.LCDC, cam.Image);
        SetDisplayRect(camRect);
      } else {
        SetRendererOutput(0, 1, 0);
      }
    } else {
      SetDisplayRect(rect);
    }
    // 8-9: the information record with its first word 1, and mode 0.
    RENDERER_INFO_RECORD info;
    // Reading first keeps the record's other words as the renderer reports them; only the first is
    // changed.
    GetRendererInfo(&info);
    info.words[0] = 1;
    SetRendererInfo(info);
    SetRendererMode(0);
  }
  return SUCCEEDED(hr) ? TRUE : FALSE;
}

// Success means that the last renderer served offered IRendererGeometry; the answer of
// SetRendererRecord isn't taken into account. With no graph or renderer hr stays E_FAIL.
BOOL CAviFilterControl::SetDisplayRect(RECT rect) {
  HRESULT hr = E_FAIL;
  const LONG width = rect.right - rect.left, height = rect.bottom - rect.top;
  auto hand = [&](IBaseFilter* renderer, LONG x, LONG w) {
    m_RendererRect.flags = 1;
    m_RendererRect.x = x;
    m_RendererRect.y = rect.top;
    m_RendererRect.width = w;
    m_RendererRect.height = height;
    void* p = nullptr;
    hr = renderer->QueryInterface(IID_IRendererGeometry, &p);
    if (SUCCEEDED(hr)) {
      auto* geo = static_cast<IRendererGeometry*>(p);
      geo->SetRendererRecord(m_RendererRect);
      geo->Release();
    }
  };
  if (MultiScreenMultiDisplay()) {
    // Each display takes half the width; an odd width loses its last pixel.
    if (mpGraph && mpVideoRenderer2) hand(mpVideoRenderer2, rect.left + width / 2, width / 2);
    if (mpGraph && mpVideoRenderer) hand(mpVideoRenderer, rect.left, width / 2);
  } else if (mpGraph && mpVideoRenderer) {
    hand(mpVideoRenderer, rect.left, width);
  }
  if (SUCCEEDED(hr)) SetKeyColor(m_nKeyRed, m_nKeyGreen, m_nKeyBlue);
  return SUCCEEDED(hr);
}

BOOL CAviFilterControl::SetVideoInputSize(int videoWidth, int videoHeight, int frameRate, int displayWidth,
                                          int displayHeight) {
  printf("[MOVIEMANAGER][CAviFilterControl::SetVideoInputSize] \r\n");
  printf("\tVideoWidth : %d\r\n", videoWidth);
  printf("\tVideoHeight : %d\r\n", videoHeight);
  printf("\tVideoFrameRate : %d\r\n", frameRate);
  printf("\tDisplayWidth : %d\r\n", displayWidth);
  printf("\tDisplayHeight : %d\r\n", displayHeight);
  HRESULT hr = E_NOINTERFACE;
  if (auto* cc = Ask<ICamCaptureControl>(mpCamFilter, IID_ICamCaptureControl)) {
    hr = cc->SetVideoInput(videoWidth, videoHeight, frameRate);
    cc->Release();
  }
  if (FAILED(hr)) {
    Box(MB_ICONEXCLAMATION, u"SetVideoInputSize(%d,%d,%d)", videoWidth, videoHeight, frameRate);
    return FALSE;
  }
  // A loaded table has already set the size in BuildPreviewGraph, so the caller's display size is
  // used only without one.
  if (!m_bDispInfoLoaded) {
    m_RendererRect.width = displayWidth;
    m_RendererRect.height = displayHeight;
  }
  auto* geo = Ask<IRendererGeometry>(mpVideoRenderer, IID_IRendererGeometry);
  if (!geo) return FALSE;
  geo->SetRendererRecord(m_RendererRect);
  // Either dimension is enough: 640x480 video on an 800x400 display gives 1 because 480 exceeds
  // 400, while equal sizes give 0.
  hr = geo->SetVideoLarger(videoWidth > displayWidth || videoHeight > displayHeight ? 1 : 0);
  geo->Release();
  return SUCCEEDED(hr);
}

// TRUE says only that the interface was there; the renderer's answer to SetColorKey isn't passed
// on. Only mpVideoRenderer gets the colour, not the second one.
BOOL CAviFilterControl::SetKeyColor(int red, int green, int blue) {
  if (!mpGraph || !mpVideoRenderer) return FALSE;
  auto* key = Ask<IRendererColorKey>(mpVideoRenderer, IID_IRendererColorKey);
  if (!key) return FALSE;
  key->SetColorKey(red, green, blue);
  key->Release();
  return TRUE;
}

BOOL CAviFilterControl::DeleteFiltersForPlaying() {
  if (!mpGraph) return FALSE;
  IEnumFilters* e = nullptr;
  if (FAILED(mpGraph->EnumFilters(&e))) return FALSE;
  // The renderer's own reference goes; the graph still holds it.
  ReleaseInto(mpVideoRenderer);
  ULONG count = 0;
  while (e->Skip(1) == S_OK) ++count;
  // The filters are listed in full before the first is removed, because removing one changes the
  // graph and puts an open enumerator out of step.
  std::vector<IBaseFilter*> filters(count, nullptr);
  e->Reset();
  ULONG got = 0;
  for (ULONG i = 0; i < count && e->Next(1, &filters[i], nullptr) == S_OK; ++i) ++got;
  e->Release();
  for (ULONG i = 0; i < got; ++i) {
    FILTER_INFO info{};
    char name[80] = {};
    if (SUCCEEDED(filters[i]->QueryFilterInfo(&info))) {
      WideCharToMultiByte(CP_ACP, 0, info.achName, -1, name, sizeof name, nullptr, nullptr);
      // A name that doesn't fit in 80 bytes makes the conversion fail without a terminator, so one
      // is set for printf.
      name[sizeof name - 1] = 0;
      if (info.pGraph) info.pGraph->Release();
    }
    printf("[MOVIEMANAGER][CAviFilterControl::DeleteFiltersForPlaying] DeleteFilters() - %s\r\n", name);
    mpGraph->RemoveFilter(filters[i]);
    filters[i]->Release();
  }
  return TRUE;
}

void CAviFilterControl::ReleasePreviewFilters() {
  // The graph must be stopped first, as pins of a running filter refuse to disconnect. Null
  // members are skipped, so this also clears up after a BuildPreviewGraph that failed halfway.
  DisconnectPin(mpCamFilter, u"POut", PINDIR_OUTPUT);
  // Read afresh, so the answer has to be the one BuildPreviewGraph got: the duplicator and second
  // renderer are released only in this branch.
  if (MultiScreenMultiDisplay()) {
    DisconnectPin(mpVideoRenderer2, u"In", PINDIR_INPUT);
    DisconnectPin(mpVideoRenderer, u"In", PINDIR_INPUT);
    DisconnectPin(mpVideoDuplicator, u"Out0", PINDIR_OUTPUT);
    DisconnectPin(mpVideoDuplicator, u"Out1", PINDIR_OUTPUT);
    DisconnectPin(mpVideoDuplicator, u"In", PINDIR_INPUT);
    if (mpVideoDuplicator && mpGraph) mpGraph->RemoveFilter(mpVideoDuplicator);
    ReleaseInto(mpVideoDuplicator);
    if (mpVideoRenderer2 && mpGraph) mpGraph->RemoveFilter(mpVideoRenderer2);
    ReleaseInto(mpVideoRenderer2);
  }
  if (mpVideoRenderer && mpGraph) mpGraph->RemoveFilter(mpVideoRenderer);
  ReleaseInto(mpVideoRenderer);
  if (mpCamFilter && mpGraph) mpGraph->RemoveFilter(mpCamFilter);
  ReleaseInto(mpCamFilter);
}

HRESULT CAviFilterControl::SetRendererOutput(int index, int lcdc, int image) {
  // An index other than 0 or 1 ends as a null renderer and E_FAIL.
  IBaseFilter* renderer = index == 0 ? mpVideoRenderer : index == 1 ? mpVideoRenderer2 : nullptr;
  if (!mpGraph || !renderer) return E_FAIL;
  auto* out = Ask<IRendererOutputPath>(renderer, IID_IRendererOutputPath);
  if (!out) return E_FAIL;
  HRESULT hr = out->SetOutputPath(lcdc, image);
  out->EnableOutputPath(1);
  out->Release();
  return hr;
}

BOOL CAviFilterControl::GetRendererInfo(RENDERER_INFO_RECORD* out) {
  // Zeroed first so the caller has a defined record even when no renderer answers.
  std::memset(out, 0, sizeof *out);
  if (!mpGraph || !mpVideoRenderer) return FALSE;
  HRESULT hr = E_NOINTERFACE;
  // The alternative interface is tried only when the first is missing, not when its call fails;
  // SetRendererInfo chooses the same way, so both use the same interface.
  if (auto* info = Ask<IRendererInfo>(mpVideoRenderer, IID_IRendererInfo)) {
    hr = info->GetInfoRecord(out);
    info->Release();
  } else if (auto* alt = Ask<IRendererInfoAlt>(mpVideoRenderer, IID_IRendererInfoAlt)) {
    hr = alt->GetInfoRecordAlt(out);
    alt->Release();
  }
  return SUCCEEDED(hr);
}

BOOL CAviFilterControl::SetRendererInfo(RENDERER_INFO_RECORD record) {
  if (!mpGraph || !mpVideoRenderer) return FALSE;
  HRESULT hr = E_NOINTERFACE;
  if (auto* info = Ask<IRendererInfo>(mpVideoRenderer, IID_IRendererInfo)) {
    hr = info->SetInfoRecord(record);
    info->Release();
  } else if (auto* alt = Ask<IRendererInfoAlt>(mpVideoRenderer, IID_IRendererInfoAlt)) {
    hr = alt->SetInfoRecordAlt(record);
    alt->Release();
  }
  return SUCCEEDED(hr);
}

BOOL CAviFilterControl::SetRendererMode(int value) {
  auto* mode = Ask<IRendererMode>(mpVideoRenderer, IID_IRendererMode);
  if (!mode) return FALSE;
  HRESULT hr = mode->SetRendererMode(value);
  mode->Release();
  return SUCCEEDED(hr);
}

// An index outside 0 to kDispPathCount - 1 leaves the caller's record as it was, and the return
// value gives no sign of it; set the record beforehand.
DISP_INFO* CAviFilterControl::GetDisplayRecord(DISP_INFO* out, int index) const {
  if (index >= 0 && index < kDispPathCount) *out = m_DispInfo[index];
  return out;
}

RECT* CAviFilterControl::GetDisplayRect(RECT* out, int index) const {
  // Same rule as GetDisplayRecord. The edges come from m_DispInfo, which BuildPreviewGraph loads
  // only with a scaler present.
  if (index >= 0 && index < kDispPathCount)
    *out = RECT{m_DispInfo[index].left, m_DispInfo[index].top, m_DispInfo[index].right, m_DispInfo[index].bottom};
  return out;
}
