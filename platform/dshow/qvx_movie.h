// The chip maker's private interfaces of the movie graph: output display,
// caption parser and renderers, subtitle renderer, decoder and renderer
// settings, and the single values of the first filter that answers. Slots 0-2
// are IUnknown's; the unused slots before a used one answer E_NOTIMPL.
#pragma once

#include "dshow/qvx.h"
#include "dshow/qvx_camera.h"
#include "gdi/text.h"

// Which controller and layer an output draws on, and its video size.
HU_GUID(IID_IOutputDisplay, 0xAFFF9CA5, 0x1E6F, 0x4CAC, 0xBA, 0x2C, 0xBB, 0x10, 0xA4, 0x55, 0x85, 0x94);
struct IOutputDisplay : IUnknown {
  HU_SLOT(3) HU_SLOT(4)
  STDMETHOD(SetOutputDisplay)(LONG lcdc, LONG image) PURE;       // slot 5
  HU_SLOT(6)
  STDMETHOD(ShowOutput)(BOOL on) PURE;                           // slot 7
  HU_SLOT(8)
  STDMETHOD(GetOutputVideoSize)(LONG* width, LONG* height) PURE; // slot 9
};

// The external caption parser: format 0 smi, 1 srt, 2 sub, 3 ssa.
HU_GUID(IID_ICaptionParserSetup, 0x6A95946D, 0x2B73, 0x40DA, 0x99, 0xA8, 0xBB, 0xB6, 0x0D, 0x03, 0xB8, 0x67);
struct ICaptionParserSetup : IUnknown {
  HU_SLOT(3)
  STDMETHOD(SetCaptionType)(LONG type) PURE;                     // slot 4
  STDMETHOD(SetMovieDuration)(double seconds) PURE;              // slot 5
  STDMETHOD(SetCaptionTime)(ULONG low, LONG high) PURE;          // slot 6: 100 ns
  STDMETHOD(SetParserValue)(LONG value) PURE;                    // slot 7
};

// Every caption renderer's style.
HU_GUID(IID_ICaptionRendererStyle, 0xCFE5E520, 0x6D4C, 0x433B, 0xB5, 0xCA, 0xEC, 0x0C, 0x77, 0xF1, 0xC1, 0x68);
struct ICaptionRendererStyle : IUnknown {
  HU_SLOT(3)
  STDMETHOD(SetRendererValue)(LONG value) PURE;                  // slot 4
  HU_SLOT(5)
  STDMETHOD(SetCaptionRect)(RECT* rect) PURE;                    // slot 6
  HU_SLOT(7)
  STDMETHOD(SetCaptionKeyColor)(ULONG bgr) PURE;                 // slot 8
  HU_SLOT(9)
  STDMETHOD(ShowCaption)(BYTE show) PURE;                        // slot 10
  HU_SLOT(11)
  STDMETHOD(SetCaptionFont)(LOGFONTW* font) PURE;                // slot 12
  HU_SLOT(13) HU_SLOT(14) HU_SLOT(15) HU_SLOT(16) HU_SLOT(17) HU_SLOT(18) HU_SLOT(19) HU_SLOT(20) HU_SLOT(21)
  STDMETHOD(SetRendererValue22)(LONG value) PURE;                // slot 22
};

// The subtitle renderer "QVXSubtitleRenderer".
HU_GUID(IID_ISubtitleCommand, 0x5F9B1AA8, 0xE7CC, 0x4C24, 0xB0, 0x5A, 0x5D, 0x56, 0xAF, 0xB6, 0x8F, 0x48);
struct ISubtitleCommand : IUnknown {
  HU_SLOT(3) HU_SLOT(4) HU_SLOT(5) HU_SLOT(6) HU_SLOT(7) HU_SLOT(8) HU_SLOT(9) HU_SLOT(10) HU_SLOT(11) HU_SLOT(12)
  HU_SLOT(13) HU_SLOT(14) HU_SLOT(15) HU_SLOT(16) HU_SLOT(17) HU_SLOT(18) HU_SLOT(19) HU_SLOT(20) HU_SLOT(21)
  HU_SLOT(22)
  STDMETHOD(SubtitleCommand)() PURE;                             // slot 23
};
HU_GUID(IID_ISubtitleSettings, 0x98BE5363, 0x1AD7, 0x4E36, 0xAB, 0x1E, 0x41, 0x71, 0xB1, 0x8A, 0xBD, 0x45);
struct ISubtitleSettings : IUnknown {
  STDMETHOD(SetSubtitleSettings)(LONG v0, LONG v1, LONG v2, LONG v3, LONG v4, LONG v5, LONG v6, LONG v7) PURE;  // slot 3
};

// What decoders tell besides IVideoInfo and IAudioInfo.
HU_GUID(IID_IVideoInfoAlt, 0x80DCB7FD, 0xAB38, 0x4B9C, 0x8B, 0x51, 0x01, 0x1F, 0x6F, 0x34, 0xDB, 0x29);
struct IVideoInfoAlt : IUnknown {
  STDMETHOD(GetVideoInfoAlt)(VIDEO_INFO* info) PURE;             // slot 3
};
HU_GUID(IID_IVideoValue, 0x671B6844, 0x0AD3, 0x4999, 0xBD, 0x33, 0xEC, 0xB0, 0xFE, 0x9B, 0x2A, 0x76);
struct IVideoValue : IUnknown {
  STDMETHOD(GetVideoValue)(LONG* value) PURE;                    // slot 3
};

// Renderer and decoder settings.
HU_GUID(IID_ISubDisplayMode, 0xAAF38D48, 0xDC53, 0x4029, 0xA5, 0x64, 0x39, 0x53, 0x99, 0xA4, 0x57, 0x25);
struct ISubDisplayMode : IUnknown {
  STDMETHOD(SetSubDisplayMode)(BYTE mode) PURE;                  // slot 3
};
HU_GUID(IID_IDecoderControl, 0x90644C0D, 0x1C4C, 0x4A61, 0x95, 0x67, 0xA6, 0xFD, 0x1C, 0xB8, 0x25, 0x76);
struct IDecoderControl : IUnknown {
  STDMETHOD(SetDecoderClocks)(LONG vbus, LONG vcodec) PURE;      // slot 3 (decoder)
  STDMETHOD(BeforeStop)() PURE;                                  // slot 4 (renderer)
};
HU_GUID(IID_IRenderer3D, 0x583A4668, 0x7FE3, 0x456C, 0xB7, 0x40, 0x21, 0x70, 0xBB, 0xBE, 0xBB, 0x8E);
struct IRenderer3D : IUnknown {
  STDMETHOD(Enable3D)(LONG on) PURE;                             // slot 3
  STDMETHOD(Set3DMode)(LONG mode) PURE;                          // slot 4
};
HU_GUID(IID_IRendererTvOut, 0x3A1ED548, 0x9BBE, 0x4091, 0x98, 0x91, 0x97, 0x45, 0x1C, 0xB4, 0xF1, 0xBB);
struct IRendererTvOut : IUnknown {
  STDMETHOD(SetTvOut)(BYTE on) PURE;                             // slot 3
};
HU_GUID(IID_IRendererCrop, 0x7384A7C3, 0xE7FF, 0x4116, 0xA1, 0xE4, 0x19, 0x39, 0x1B, 0x64, 0x3E, 0xC0);
struct IRendererCrop : IUnknown {
  STDMETHOD(SetCrop)(LONG a, LONG b, LONG c, LONG d) PURE;       // slot 3
};
HU_GUID(IID_IRendererRecord, 0xC9941A80, 0xD17E, 0x4638, 0x87, 0x9C, 0xC7, 0x8E, 0x95, 0x77, 0xAD, 0x9E);
struct IRendererRecord : IUnknown {
  HU_SLOT(3) HU_SLOT(4) HU_SLOT(5) HU_SLOT(6) HU_SLOT(7) HU_SLOT(8) HU_SLOT(9) HU_SLOT(10) HU_SLOT(11) HU_SLOT(12)
  HU_SLOT(13) HU_SLOT(14)
  STDMETHOD(GetRecord)(BYTE* record40, LONG arg) PURE;           // slot 15
};
HU_GUID(IID_IDecodeTimePrint, 0x9DDBB940, 0x5809, 0x4F0F, 0xAB, 0xF7, 0x5C, 0x64, 0x89, 0xB4, 0x1B, 0xBD);
HU_GUID(IID_IScaleTimePrint, 0xE0680D5D, 0x1D15, 0x4ECC, 0x9A, 0x11, 0x9A, 0xB7, 0x2C, 0x48, 0xBB, 0xFD);
struct ITimePrint : IUnknown {
  STDMETHOD(SetTimePrint)(BYTE on) PURE;                         // slot 3
};
HU_GUID(IID_IFiveValue, 0xE93D78F9, 0xD4ED, 0x4BED, 0xB2, 0x62, 0x6C, 0xFE, 0x26, 0x1D, 0x61, 0xE6);
struct IFiveValue : IUnknown {
  STDMETHOD(SetFive)(LONG a, LONG b, LONG c, LONG d, LONG e, LONG zero, LONG* flag, LONG zero2) PURE;  // slot 3
};
HU_GUID(IID_IFiveValueAlt, 0xF9A3EFD9, 0x6812, 0x4166, 0x86, 0x79, 0x72, 0x80, 0x82, 0xCE, 0x3F, 0xB6);
struct IFiveValueAlt : IUnknown {
  HU_SLOT(3) HU_SLOT(4) HU_SLOT(5) HU_SLOT(6) HU_SLOT(7) HU_SLOT(8) HU_SLOT(9)
  STDMETHOD(SetFiveAlt)(LONG a, LONG b, LONG c, LONG d, LONG e) PURE;  // slot 10
};

// Single values on the first filter that answers.
HU_GUID(IID_IFilterValue1, 0x881B18A0, 0x8018, 0x4B1B, 0xA2, 0x0D, 0x16, 0x9D, 0xCF, 0x02, 0x74, 0xFE);
HU_GUID(IID_IFilterValue2, 0xCAA7CBBF, 0x4120, 0x4B08, 0x8A, 0xA1, 0x7F, 0x15, 0xE5, 0xDC, 0xF0, 0xEC);
HU_GUID(IID_IFilterValue3, 0xE6250993, 0x4479, 0x4404, 0xA9, 0xD3, 0x6E, 0xB8, 0xB5, 0xF4, 0xF8, 0x17);
HU_GUID(IID_IFilterValue4, 0x9EA22D64, 0xA44D, 0x4F34, 0x85, 0x91, 0xF7, 0x6D, 0xFF, 0xE5, 0x3C, 0x7A);
struct IFilterValue : IUnknown {
  STDMETHOD(SetValue)(LONG v) PURE;                              // slot 3
};
HU_GUID(IID_IFilterValuePair, 0x0C2B43E8, 0xC17E, 0x4A49, 0xB7, 0x22, 0x42, 0xF5, 0x6E, 0xBC, 0xE5, 0xAF);
struct IFilterValuePair : IUnknown {
  STDMETHOD(SetValuePair)(LONG a, LONG b) PURE;                  // slot 3
};
HU_GUID(IID_IFilterValue56, 0x318051CC, 0xE113, 0x47AA, 0x85, 0xC3, 0x88, 0xAB, 0x52, 0x61, 0x94, 0x0E);
struct IFilterValue56 : IUnknown {
  STDMETHOD(SetValue6)(LONG v) PURE;                             // slot 3
  STDMETHOD(SetValue5)(LONG v) PURE;                             // slot 4
};
