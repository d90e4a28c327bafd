// The camera graph's operations that nothing in the system calls: recording,
// still capture, file playback, cropping and the renderer's extras.
#include <cstring>

#include "dshow/qvx_camera.h"
#include "kernel/debug.h"
#include "kernel/files.h"
#include "kernel/text.h"
#include "kernel/time.h"
#include "playback/camera.h"
#include "user/dialogs.h"

namespace {

// Hands out the reference that QueryInterface added, so a caller given a non-null result must
// Release it. A null object gives null, which lets callers pass filter members that were never
// created.
template <class T>
T* Ask(IUnknown* object, REFIID iid) {
  void* p = nullptr;
  if (!object || FAILED(object->QueryInterface(iid, &p))) return nullptr;
  return static_cast<T*>(p);
}

void Box(UINT type, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  std::u16string text = platform::FormatWide(format, args);
  va_end(args);
  MessageBoxW(nullptr, text.c_str(), u"Lenswatch", MB_OK | type);
}

bool SetCameraMode(IBaseFilter* camera, int mode) {
  auto* cc = Ask<ICamCaptureControl>(camera, IID_ICamCaptureControl);
  if (!cc) return false;
  HRESULT hr = cc->SetCaptureMode(mode);
  cc->Release();
  return SUCCEEDED(hr);
}

bool HasClass(IBaseFilter* f, REFCLSID clsid) {
  CLSID c{};
  return f && SUCCEEDED(f->GetClassID(&c)) && c == clsid;
}

// Goes by the name the filter has in the graph, so it answers true only after AddRecordFilters has
// added the muxer under this exact name.
bool NamedTsMux(IBaseFilter* f) {
  FILTER_INFO info{};
  if (!f || FAILED(f->QueryFilterInfo(&info))) return false;
  // QueryFilterInfo adds a reference to the graph it reports; without this Release the graph would
  // outlive ReleaseFilterGraph.
  if (info.pGraph) info.pGraph->Release();
  return lstrcmpW(info.achName, u"QVX TSMux Filter") == 0;
}

// Takes the member by reference and clears it, so a second call does nothing. The graph drops its
// own reference in RemoveFilter, then ours goes.
void Take(IGraphBuilder* graph, IBaseFilter*& f) {
  if (!f) return;
  if (graph) graph->RemoveFilter(f);
  f->Release();
  f = nullptr;
}

}  // namespace

BOOL CAviFilterControl::SetRendererOption(int value) {
  auto* key = Ask<IRendererColorKey>(mpVideoRenderer, IID_IRendererColorKey);
  if (!key) return FALSE;
  HRESULT hr = key->SetRendererSetting(value);
  key->Release();
  return SUCCEEDED(hr);
}

BOOL CAviFilterControl::SetCaptureSize(int a, int b) {
  auto* cc = Ask<ICamCaptureControl>(mpCamFilter, IID_ICamCaptureControl);
  if (!cc) return FALSE;
  HRESULT hr = cc->SetCaptureSize(a, b);
  cc->Release();
  return SUCCEEDED(hr);
}

BOOL CAviFilterControl::SetCameraMode2() { return SetCameraMode(mpCamFilter, 2); }
BOOL CAviFilterControl::SetCameraMode4() { return SetCameraMode(mpCamFilter, 4); }

BOOL CAviFilterControl::SetCropRect(int left, int top, int right, int bottom) {
  if (!mpGraph) return FALSE;
  HRESULT hr = E_NOINTERFACE;
  if (auto* crop = Ask<ICamCrop>(mpCamFilter, IID_ICamCrop)) {
    hr = crop->SetCropRect(left, top, right, bottom);
    crop->Release();
  }
  if (FAILED(hr)) Box(MB_ICONEXCLAMATION, u"SetCropRect(%d,%d,%d,%d)", left, top, right, bottom);
  return SUCCEEDED(hr);
}

BOOL CAviFilterControl::CaptureScreen(int a, int b) {
  if (!mpGraph || !mpVideoRenderer) return FALSE;
  printf("[MOVIEMANAGER][CAviFilterControl::CaptureScreen]  mpVideoRenderer->QueryInterface\n");
  HRESULT hr = E_NOINTERFACE;
  if (auto* cap = Ask<IRendererScreenCapture>(mpVideoRenderer, IID_IRendererScreenCapture)) {
    hr = cap->CaptureScreen(a, b);
    cap->Release();
  }
  // Stricter than FAILED: only S_OK (0) passes, so a success code such as S_FALSE (1) also shows
  // the box and returns FALSE.
  if (hr != 0) MessageBoxW(nullptr, u"CaptureScreen Interface Function failed!", nullptr, MB_OKCANCEL);
  return hr == 0;
}

// On FALSE the outputs can't be relied on: the duration may already be written when reading the
// position fails.
BOOL CAviFilterControl::GetPlaybackTimes(REFTIME* duration, REFTIME* position) {
  if (!mpGraph) return FALSE;
  auto* mc = Ask<IMediaControl>(mpGraph, IID_IMediaControl);
  if (!mc) return FALSE;
  HRESULT hr = E_NOINTERFACE;
  if (auto* mp = Ask<IMediaPosition>(mc, IID_IMediaPosition)) {
    hr = mp->get_Duration(duration);
    if (SUCCEEDED(hr)) hr = mp->get_CurrentPosition(position);
    mp->Release();
  }
  mc->Release();
  return SUCCEEDED(hr);
}

// Starts from a fresh graph and lets RenderFile choose and connect the filters, then looks up the
// renderer by name so that SetDisplayRect has one to work on. The result of SetDisplayRect doesn't
// affect the answer.
BOOL CAviFilterControl::BuildPlaybackGraph(LPCWSTR path, RECT rect) {
  ReleaseFilterGraph();
  if (!CreateFilterGraph()) return FALSE;
  HRESULT hr = mpGraph->RenderFile(path, nullptr);
  if (SUCCEEDED(hr)) {
    // FindFilterByName returns a reference the member then owns, so the previous renderer's
    // reference must go first or it would leak.
    if (mpVideoRenderer) mpVideoRenderer->Release();
    mpVideoRenderer = nullptr;
    hr = mpGraph->FindFilterByName(IsScalerPresent() ? u"QVVideoRenderer" : u"QVX Video Renderer", &mpVideoRenderer);
  }
  if (SUCCEEDED(hr)) SetDisplayRect(rect);
  return SUCCEEDED(hr);
}

// Recording -----------------------------------------------------------------------

BOOL CAviFilterControl::CreateRecordFilters(int muxKind, int audioKind) {
  HRESULT hr = S_OK;
  CreateInstance(&hr, CLSID_VPUENC, IID_IBaseFilter, reinterpret_cast<void**>(&mpVideoEncoder), u"CLSID_VPUENC fail");
  void** mux = reinterpret_cast<void**>(&mpMuxer);
  switch (muxKind) {
    case 0: CreateInstance(&hr, CLSID_QVXMP4MUXER, IID_IBaseFilter, mux, u"CLSID_QVXMP4MUXER fail"); break;
    case 1: CreateInstance(&hr, CLSID_QVXTSMUXER, IID_IBaseFilter, mux, u"CLSID_QVXTSMUXER fail"); break;
    case 2: CreateInstance(&hr, CLSID_QVXAVIMUXER, IID_IBaseFilter, mux, u"CLSID_QVXAVIMUXER fail"); break;
    default: return FALSE;
  }
  void** audio = reinterpret_cast<void**>(&mpAudioEncoder);
  if (!CreateInstance(&hr, CLSID_QVXZPKAUDIOENC, IID_IBaseFilter, audio, u"CLSID_QVXZPKAUDIOENC fail")) {
    // These tries come after a failure and so do nothing, as on the device.
    switch (audioKind) {
      case 0: CreateInstance(&hr, CLSID_QVXMP3ENC, IID_IBaseFilter, audio, u"CLSID_QVXMP3ENC fail"); break;
      case 1: CreateInstance(&hr, CLSID_QVXAACENC, IID_IBaseFilter, audio, u"CLSID_QVXAACENC fail"); break;
      case 2: CreateInstance(&hr, CLSID_QVXWMAENC, IID_IBaseFilter, audio, u"CLSID_QVXWMAENC fail"); break;
      default: return FALSE;
    }
  }
  // Runs even after a failed creation: with hr already failed the first AddFilter refuses at once,
  // and AddRecordFilters releases whatever was made. If the muxer fails, for example, the video
  // encoder is dropped here and Ask finds no audio encoder below.
  AddRecordFilters(&hr);
  if (auto* control = Ask<IAudioEncoderControl>(mpAudioEncoder, IID_IAudioEncoderControl)) {
    control->SetAudioKind(audioKind);
    control->Release();
  }
  return SUCCEEDED(hr);
}

BOOL CAviFilterControl::AddRecordFilters(HRESULT* phr) {
  // The name must match the muxer's class because NamedTsMux later reads it back to choose the
  // audio pin. A null muxer falls through to the MP4 name and is then refused by AddFilter.
  const WCHAR* muxName = HasClass(mpMuxer, CLSID_QVXTSMUXER)    ? u"QVX TSMux Filter"
                         : HasClass(mpMuxer, CLSID_QVXAVIMUXER) ? u"QVX AVIMux Filter"
                                                                : u"QVX MP4Mux Filter";
  if (!AddFilter(phr, mpVideoEncoder, u"QVX Video Encoder Filter") ||
      !AddFilter(phr, mpAudioEncoder, u"QVX Audio Encoder Filter") || !AddFilter(phr, mpMuxer, muxName)) {
    RemoveCaptureFilters();
    return FALSE;
  }
  return TRUE;
}

void CAviFilterControl::ReconnectPreviewPins() {
  ReconnectPin(mpCamFilter, u"POut", PINDIR_OUTPUT);
  if (IsScalerPresent() && AccessMultiDisplay(0, 0)) {
    ReconnectPin(mpVideoDuplicator, u"Out0", PINDIR_OUTPUT);
    ReconnectPin(mpVideoDuplicator, u"Out1", PINDIR_OUTPUT);
  }
}

// Builds camera VOut to video encoder to muxer, and camera AOut to audio encoder to muxer. The
// shared hr skips the links after the first failure, but links already made stay until
// DisconnectRecordFilters undoes them.
BOOL CAviFilterControl::ConnectRecordFilters() {
  SetCameraMode(mpCamFilter, 1);
  ReconnectPreviewPins();
  HRESULT hr = S_OK;
  ConnectFilters(&hr, mpCamFilter, u"VOut", mpVideoEncoder, u"XForm In",
                 u"Failed to connect QVCAMFilter and QVXVideoEncFilter.");
  ConnectFilters(&hr, mpCamFilter, u"AOut", mpAudioEncoder, u"XForm In",
                 u"Failed to connect QVCAMFilter and QVXAudioEncFilter.");
  ConnectFilters(&hr, mpVideoEncoder, u"XForm Out", mpMuxer, u"Video",
                 u"Failed to connect QVXVideoEncFilter and QVXMuxFilter.");
  if (NamedTsMux(mpMuxer))
    ConnectFilters(&hr, mpAudioEncoder, u"XForm Out", mpMuxer, u"Audio1",
                   u"Failed to connect QVXAudioEncFilter and QVXTSMuxFilter.");
  else
    ConnectFilters(&hr, mpAudioEncoder, u"XForm Out", mpMuxer, u"Audio",
                   u"Failed to connect QVXAudioEncFilter and QVXMuxFilter.");
  return SUCCEEDED(hr);
}

// Disconnect on a graph frees only the pin it is given, so both ends of each link are named here.
// It has to run while the muxer is still in the graph, since NamedTsMux reads the graph name, and
// so before RemoveCaptureFilters.
BOOL CAviFilterControl::DisconnectRecordFilters() {
  DisconnectPin(mpCamFilter, u"VOut", PINDIR_OUTPUT);
  DisconnectPin(mpVideoEncoder, u"XForm In", PINDIR_INPUT);
  DisconnectPin(mpCamFilter, u"AOut", PINDIR_OUTPUT);
  DisconnectPin(mpAudioEncoder, u"XForm In", PINDIR_INPUT);
  DisconnectPin(mpVideoEncoder, u"XForm Out", PINDIR_OUTPUT);
  DisconnectPin(mpMuxer, u"Video", PINDIR_INPUT);
  DisconnectPin(mpAudioEncoder, u"XForm Out", PINDIR_OUTPUT);
  DisconnectPin(mpMuxer, NamedTsMux(mpMuxer) ? u"Audio1" : u"Audio", PINDIR_INPUT);
  // Mode 0 is what BuildPreviewGraph sets; it undoes the mode 1 of ConnectRecordFilters before the
  // preview pins are joined again.
  SetCameraMode(mpCamFilter, 0);
  ReconnectPreviewPins();
  return TRUE;
}

BOOL CAviFilterControl::SetRecordFileName(int kind, int storage) {
  static const WCHAR* const kFolders[4] = {u"\\NAND\\Camera", u"\\Storage Card\\Camera", u"\\Hard Disk\\Camera",
                                           u"\\HDD\\Camera"};
  static const WCHAR* const kExtensions[4] = {u"mp4", u"ts", u"avi", u"jpg"};
  // Only the four storages and kinds have names.
  if (storage < 0 || storage > 3 || kind < 0 || kind > 3) return FALSE;
  const WCHAR* folder = kFolders[storage];
  WIN32_FIND_DATAW found;
  // Only tests whether the folder exists. CreateDirectoryW makes just the last level, so the
  // storage's own root must be there already.
  HANDLE h = FindFirstFileW(folder, &found);
  if (h == INVALID_HANDLE_VALUE) {
    if (!CreateDirectoryW(folder, nullptr)) {
      Box(0, u"Fail to create Camcorder folder");
      return FALSE;
    }
  } else {
    FindClose(h);
  }
  SYSTEMTIME t{};
  // UTC, so the times in file names differ from local time by the zone's offset.
  GetSystemTime(&t);
  WCHAR path[MAX_PATH];
  // %2.2d sets a minimum of two digits: month 3 prints as 03, while a four-digit year prints in
  // full. Two calls within the same second give the same name.
  _snwprintf(path, MAX_PATH, u"%s\\%s_%2.2d%2.2d%2.2d%2.2d%2.2d%2.2d.%s", folder, kind == 3 ? u"Capture" : u"Cam",
             t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, kExtensions[kind]);
  // _snwprintf writes no terminator when the text fills the buffer.
  path[MAX_PATH - 1] = 0;
  if (kind == 0) {
    if (auto* n = Ask<IMP4FileName>(mpMuxer, IID_IMP4FileName)) {
      n->SetFileName(path);
      n->Release();
    }
  } else if (kind == 1) {
    if (auto* n = Ask<ITSFileName>(mpMuxer, IID_ITSFileName)) {
      n->SetFileName(path);
      n->SetFileOption(1);
      n->Release();
    }
  } else if (kind == 3) {
    if (auto* n = Ask<IJPEGFileName>(mpJpegEncoder, IID_IJPEGFileName)) {
      n->SetFileName(path);
      n->Release();
    }
  }
  return TRUE;
}

// Still capture --------------------------------------------------------------------

BOOL CAviFilterControl::CreateStillFilter() {
  HRESULT hr = S_OK;
  CreateInstance(&hr, CLSID_QVXJPGENCFILTER, IID_IBaseFilter, reinterpret_cast<void**>(&mpJpegEncoder),
                 u"CLSID_QVXJPGENCFILTER fail");
  AddStillFilter(&hr);
  return SUCCEEDED(hr);
}

BOOL CAviFilterControl::AddStillFilter(HRESULT* phr) {
  if (!AddFilter(phr, mpJpegEncoder, u"QVX JPEG Encoder Filter")) {
    // Takes the recording filters out as well as the JPEG encoder, so those must be created again
    // after a failure here.
    RemoveCaptureFilters();
    return FALSE;
  }
  return TRUE;
}

BOOL CAviFilterControl::ConnectStillFilter() {
  HRESULT hr = S_OK;
  return ConnectFilters(&hr, mpCamFilter, u"COut", mpJpegEncoder, u"JpgEncFilterIn",
                        u"Failed to connect QVCAMFilter and QVXJPGEncFilter.");
}

BOOL CAviFilterControl::DisconnectStillFilter() {
  DisconnectPin(mpCamFilter, u"COut", PINDIR_OUTPUT);
  DisconnectPin(mpJpegEncoder, u"JpgEncFilterIn", PINDIR_INPUT);
  return TRUE;
}

// Skips members that are null, so it suits a half-built chain. Call it before ReleaseFilterGraph:
// without mpGraph the filters are released but not removed from the graph.
void CAviFilterControl::RemoveCaptureFilters() {
  Take(mpGraph, mpJpegEncoder);
  Take(mpGraph, mpVideoEncoder);
  Take(mpGraph, mpAudioEncoder);
  Take(mpGraph, mpMuxer);
}
