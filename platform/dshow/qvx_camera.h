// The chip maker's camera filters beyond the preview chain: the recording and
// still-picture classes, and the private interfaces of the camera, the
// duplicator and the recording filters. Slots as in qvx.h (0-2 are IUnknown's).
#pragma once

#include "dshow/qvx.h"

// Recording and still capture; the platform carries none of these classes.
HU_GUID(CLSID_VPUENC, 0x7B527CF7, 0x9A41, 0x4B1D, 0xB7, 0x3D, 0xA2, 0xDA, 0xEE, 0x7B, 0xD2, 0xF7);
HU_GUID(CLSID_QVXZPKAUDIOENC, 0x8A571CC1, 0x5158, 0x4359, 0x92, 0x9F, 0xCE, 0x79, 0xED, 0x1C, 0x4B, 0xED);
HU_GUID(CLSID_QVXMP3ENC, 0x4D9034D0, 0x9D0F, 0x4FB3, 0x8E, 0x76, 0xB5, 0x76, 0x03, 0x66, 0xEA, 0x11);
HU_GUID(CLSID_QVXAACENC, 0x7CA61AC9, 0x360C, 0x4DA5, 0x83, 0xFD, 0x2F, 0x8E, 0x9B, 0xAD, 0xAE, 0x79);
HU_GUID(CLSID_QVXWMAENC, 0x895474C5, 0x698F, 0x4B2C, 0xAD, 0x9A, 0x0F, 0x01, 0x8D, 0x9D, 0x31, 0xC5);
HU_GUID(CLSID_QVXMP4MUXER, 0xB60F6A39, 0x6042, 0x46DF, 0x86, 0x9B, 0x12, 0xF3, 0x7E, 0x92, 0x4F, 0x21);
HU_GUID(CLSID_QVXTSMUXER, 0x039898FD, 0x6F94, 0x40DD, 0x85, 0xF8, 0xF8, 0x9C, 0x8B, 0x85, 0xF1, 0xDE);
HU_GUID(CLSID_QVXAVIMUXER, 0x0DA380A1, 0xFB70, 0x482C, 0x96, 0xA6, 0xBD, 0xA5, 0xFE, 0xB0, 0x3F, 0x80);
HU_GUID(CLSID_QVXJPGENCFILTER, 0x4A05784A, 0x13C9, 0x4CBD, 0x9B, 0x15, 0x57, 0xF5, 0xC4, 0xB5, 0xB4, 0xBF);

// The camera: capture mode (0 preview, 1 recording), input size, capture size.
HU_GUID(IID_ICamCaptureControl, 0x2C3F6772, 0xAF30, 0x4784, 0x80, 0xD6, 0x2F, 0xF1, 0x46, 0x19, 0x49, 0x95);
struct ICamCaptureControl : IUnknown {
  STDMETHOD(SetCaptureMode)(LONG mode) PURE;                          // slot 3
  STDMETHOD(SetVideoInput)(LONG width, LONG height, LONG rate) PURE;  // slot 4
  STDMETHOD(SetCaptureSize)(LONG a, LONG b) PURE;                     // slot 5
};
HU_GUID(IID_ICamCrop, 0xC85876C7, 0x1A7D, 0x48AE, 0x96, 0xBA, 0x55, 0x6E, 0xA4, 0x81, 0xBA, 0xF4);
struct ICamCrop : IUnknown {
  HU_SLOT(3) HU_SLOT(4) HU_SLOT(5)
  STDMETHOD(SetCropRect)(LONG a, LONG b, LONG c, LONG d) PURE;        // slot 6
};

// The duplicator's mode.
HU_GUID(IID_IDuplicatorControl, 0x2779560B, 0xCCEA, 0x4520, 0x8E, 0x60, 0xD8, 0x86, 0x5E, 0x4A, 0x00, 0x29);
struct IDuplicatorControl : IUnknown {
  STDMETHOD(SetDuplicatorMode)(LONG mode) PURE;                       // slot 3
  HU_SLOT(4)
  // The object that controls output `index` (0 main, 1 second display).
  STDMETHOD(GetOutputControl)(LONG index, IUnknown** object) PURE;    // slot 5
};

// A renderer's screen capture: 0 is success.
HU_GUID(IID_IRendererScreenCapture, 0x8FC39DCC, 0xF732, 0x48DF, 0xB0, 0x44, 0xAF, 0x5A, 0x87, 0x26, 0x91, 0x8C);
struct IRendererScreenCapture : IUnknown {
  STDMETHOD(CaptureScreen)(LONG a, LONG b) PURE;                      // slot 3
};

// The recording filters' settings.
HU_GUID(IID_IAudioEncoderControl, 0xB29AC159, 0xAF64, 0x4127, 0xBD, 0xEB, 0x77, 0x70, 0x02, 0xD1, 0xD4, 0x78);
struct IAudioEncoderControl : IUnknown {
  STDMETHOD(SetAudioKind)(LONG kind) PURE;                            // slot 3
};
HU_GUID(IID_IMP4FileName, 0x9B330430, 0x48AD, 0x486E, 0x8D, 0xF2, 0x3A, 0x1A, 0x6C, 0x25, 0x8A, 0xC5);
struct IMP4FileName : IUnknown {
  STDMETHOD(SetFileName)(LPCWSTR path) PURE;                          // slot 3
};
HU_GUID(IID_ITSFileName, 0x3874FA76, 0x5D07, 0x4D8B, 0xBD, 0xED, 0x82, 0xAC, 0x3D, 0x73, 0x02, 0x69);
struct ITSFileName : IUnknown {
  STDMETHOD(SetFileName)(LPCWSTR path) PURE;                          // slot 3
  STDMETHOD(SetFileOption)(LONG value) PURE;                          // slot 4
};
HU_GUID(IID_IJPEGFileName, 0x3996FAE7, 0xE584, 0x4259, 0xB4, 0x1B, 0x6A, 0x94, 0x28, 0x4B, 0xE3, 0x63);
struct IJPEGFileName : IUnknown {
  STDMETHOD(SetFileName)(LPCWSTR path) PURE;                          // slot 3
};

namespace platform::dshow {

class Filter;
// What the camera was told through ICamCaptureControl (800x480 at 30 until then).
struct CameraSettings {
  LONG mode = 0;
  LONG width = 800, height = 480, rate = 30;
};
CameraSettings CameraSettingsOf(Filter* camera);

}  // namespace platform::dshow
