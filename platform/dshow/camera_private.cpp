// The camera filter's and the duplicator's private interfaces; every call is
// logged, and the values are kept on the filter for what reads them.
#include <cstdio>

#include "dshow/filters.h"
#include "dshow/qvx_camera.h"

namespace platform::dshow {

namespace {

template <class I>
struct CamTear : I {
  Filter* o;
  explicit CamTear(Filter* f) : o(f) {}
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override { return o->QueryInterface(iid, out); }
  STDMETHODIMP_(ULONG) AddRef() override { return o->AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return o->Release(); }
};

template <class T, class I>
struct CamHolder : TearHolder {
  T t;
  explicit CamHolder(Filter* f) : t(f) {}
  void* Ptr() override { return static_cast<I*>(&t); }
};

std::string Values(std::initializer_list<LONG> v) {
  std::string s;
  for (LONG x : v) s += (s.empty() ? "" : ",") + std::to_string(x);
  return s;
}

struct CaptureControl : CamTear<ICamCaptureControl> {
  using CamTear::CamTear;
  STDMETHODIMP SetCaptureMode(LONG mode) override {
    LogPrivateCall(o, "ICamCaptureControl", 3, Values({mode}));
    return mode >= 0 ? S_OK : E_INVALIDARG;
  }
  STDMETHODIMP SetVideoInputSize(LONG w, LONG h, LONG fps) override {
    LogPrivateCall(o, "ICamCaptureControl", 4, Values({w, h, fps}));
    return w > 0 && h > 0 && fps > 0 ? S_OK : E_INVALIDARG;
  }
  STDMETHODIMP SetCaptureSize(LONG w, LONG h) override {
    LogPrivateCall(o, "ICamCaptureControl", 5, Values({w, h}));
    return w > 0 && h > 0 ? S_OK : E_INVALIDARG;
  }
};

struct Crop : CamTear<ICamCrop> {
  using CamTear::CamTear;
  STDMETHODIMP SetCropValues(LONG a, LONG b, LONG c, LONG d) override {
    LogPrivateCall(o, "ICamCrop", 6, Values({a, b, c, d}));
    return S_OK;
  }
};

struct DuplicatorControl : CamTear<IDuplicatorControl> {
  using CamTear::CamTear;
  STDMETHODIMP SetDuplicatorMode(LONG mode) override {
    LogPrivateCall(o, "IDuplicatorControl", 3, Values({mode}));
    return S_OK;
  }
};

}  // namespace

std::unique_ptr<TearHolder> MakeCameraPrivate(Filter* f, REFIID iid) {
  auto* r = dynamic_cast<RoleFilter*>(f);
  if (!r) return nullptr;
  if (r->GetRole() == Role::Camera) {
    if (iid == IID_ICamCaptureControl) return std::make_unique<CamHolder<CaptureControl, ICamCaptureControl>>(f);
    if (iid == IID_ICamCrop) return std::make_unique<CamHolder<Crop, ICamCrop>>(f);
  }
  if (r->GetRole() == Role::Duplicator && iid == IID_IDuplicatorControl)
    return std::make_unique<CamHolder<DuplicatorControl, IDuplicatorControl>>(f);
  return nullptr;
}

}  // namespace platform::dshow
