// The camera filter's and the duplicator's private interfaces. Methods are
// reached by their place in the table: slots 0-2 are IUnknown's.
#pragma once

#include "dshow/qvx.h"

HU_GUID(IID_ICamCaptureControl, 0x2C3F6772, 0xAF30, 0x4784, 0x80, 0xD6, 0x2F, 0xF1, 0x46, 0x19, 0x49, 0x95);
struct ICamCaptureControl : IUnknown {
  STDMETHOD(SetCaptureMode)(LONG mode) PURE;                          // slot 3: 0 preview, 1 recording
  STDMETHOD(SetVideoInputSize)(LONG width, LONG height, LONG fps) PURE;  // slot 4
  STDMETHOD(SetCaptureSize)(LONG width, LONG height) PURE;            // slot 5: still pictures
};

HU_GUID(IID_ICamCrop, 0xC85876C7, 0x1A7D, 0x48AE, 0x96, 0xBA, 0x55, 0x6E, 0xA4, 0x81, 0xBA, 0xF4);
struct ICamCrop : IUnknown {
  HU_SLOT(3) HU_SLOT(4) HU_SLOT(5)
  STDMETHOD(SetCropValues)(LONG a, LONG b, LONG c, LONG d) PURE;      // slot 6: kept in the order given
};

HU_GUID(IID_IDuplicatorControl, 0x2779560B, 0xCCEA, 0x4520, 0x8E, 0x60, 0xD8, 0x86, 0x5E, 0x4A, 0x00, 0x29);
struct IDuplicatorControl : IUnknown {
  STDMETHOD(SetDuplicatorMode)(LONG mode) PURE;                       // slot 3
};
