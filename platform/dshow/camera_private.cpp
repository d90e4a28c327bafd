// The private interfaces of the camera filter and the duplicator; every call is logged.
#include <cstdio>

#include "dshow/graph.h"
#include "dshow/qvx_camera.h"

namespace platform::dshow {

namespace {

// The number passed to each LogPrivateCall is the method's interface slot, counted after
// IUnknown's three (0 to 2), so it starts at 3.
struct CaptureControl : Tear<ICamCaptureControl> {
  using Tear::Tear;
  // Guards settings. The setters write and CameraSettingsOf copies under it, so a reader can't get
  // a new width with an old height.
  std::mutex lock;
  CameraSettings settings;
  STDMETHODIMP SetCaptureMode(LONG mode) override {
    LogPrivateCall(o, "ICamCaptureControl", 3, LoggedValues({mode}));
    std::lock_guard<std::mutex> g(lock);
    settings.mode = mode;
    return S_OK;
  }
  STDMETHODIMP SetVideoInput(LONG w, LONG h, LONG rate) override {
    LogPrivateCall(o, "ICamCaptureControl", 4, LoggedValues({w, h, rate}));
    // Tested before anything is stored, so a refused call leaves the last settings whole. The
    // limits are inclusive: 4096 x 4096 at 240 passes, a width of 4097 doesn't.
    if (w <= 0 || h <= 0 || w > 4096 || h > 4096 || rate <= 0 || rate > 240) return E_INVALIDARG;
    std::lock_guard<std::mutex> g(lock);
    settings.width = w;
    settings.height = h;
    settings.rate = rate;
    return S_OK;
  }
  STDMETHODIMP SetCaptureSize(LONG a, LONG b) override {
    LogPrivateCall(o, "ICamCaptureControl", 5, LoggedValues({a, b}));
    return S_OK;
  }
};

struct Crop : Tear<ICamCrop> {
  using Tear::Tear;
  STDMETHODIMP SetCropRect(LONG a, LONG b, LONG c, LONG d) override {
    LogPrivateCall(o, "ICamCrop", 6, LoggedValues({a, b, c, d}));
    return S_OK;
  }
};

struct DuplicatorControl : Tear<IDuplicatorControl> {
  using Tear::Tear;
  STDMETHODIMP SetDuplicatorMode(LONG mode) override {
    LogPrivateCall(o, "IDuplicatorControl", 3, LoggedValues({mode}));
    return S_OK;
  }
  // The renderer that the output feeds stands for the output.
  STDMETHODIMP GetOutputControl(LONG index, IUnknown** object) override {
    LogPrivateCall(o, "IDuplicatorControl", 5, LoggedValues({index}));
    if (!object) return E_POINTER;
    *object = nullptr;
    // An index other than 0 or 1 gives no pin and ends as E_FAIL, with *object already null.
    Pin* p = index == 0 ? o->PinNamed(u"Out0") : index == 1 ? o->PinNamed(u"Out1") : nullptr;
    if (!p || !p->Peer()) return E_FAIL;
    Filter* r = p->Peer()->Owner();
    // This reference belongs to the caller, who must release it.
    r->AddRef();
    *object = static_cast<IBaseFilter*>(r);
    return S_OK;
  }
};

}  // namespace

std::unique_ptr<TearHolder> MakeCameraPrivate(Filter* f, REFIID iid) {
  if (iid == IID_ICamCaptureControl) return Hold<CaptureControl, ICamCaptureControl>(f);
  if (iid == IID_ICamCrop) return Hold<Crop, ICamCrop>(f);
  return nullptr;
}

std::unique_ptr<TearHolder> MakeDuplicatorPrivate(Filter* f, REFIID iid) {
  if (iid == IID_IDuplicatorControl) return Hold<DuplicatorControl, IDuplicatorControl>(f);
  return nullptr;
}

CameraSettings CameraSettingsOf(Filter* camera) {
  // A null camera, or one without this interface, gives default settings. The downcast below needs
  // a tear-off that MakeCameraPrivate built.
  auto* c = camera ? static_cast<ICamCaptureControl*>(camera->TearOff(IID_ICamCaptureControl)) : nullptr;
  if (!c) return {};
  auto* t = static_cast<CaptureControl*>(c);
  std::lock_guard<std::mutex> g(t->lock);
  return t->settings;
}

}  // namespace platform::dshow
