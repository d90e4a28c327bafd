// The chip maker's filters: class identifiers, the records their private
// interfaces take, and those interfaces. Private methods are reached by their
// place in the table: slots 0-2 are IUnknown's.
#pragma once

#include "dshow/dshow.h"
#include "gdi/text.h"

#define HU_GUID(name, a, b, c, d0, d1, d2, d3, d4, d5, d6, d7) \
  inline constexpr GUID name = {a, b, c, {d0, d1, d2, d3, d4, d5, d6, d7}}

// Filters of the music, movie and camera graphs.
HU_GUID(CLSID_QVXAudioOutputControl, 0x068511C1, 0xAEEC, 0x4683, 0x8D, 0x84, 0x32, 0x7C, 0x7D, 0x9F, 0xAA, 0x44);
HU_GUID(CLSID_QVXDEQ, 0x68FFA979, 0x21CD, 0x45E4, 0x81, 0xDA, 0x84, 0x40, 0xC5, 0x34, 0xDF, 0x7C);
HU_GUID(CLSID_QVVideoDuplicator, 0x055233CD, 0xC362, 0x41B1, 0xBF, 0xCB, 0xB7, 0xC7, 0x37, 0xA4, 0x38, 0x04);
HU_GUID(CLSID_QVXCaptionRenderer, 0x61C4E71C, 0x8BC4, 0x40D1, 0xB2, 0xB1, 0x18, 0xFF, 0xA7, 0xF8, 0xBF, 0x94);
HU_GUID(CLSID_QVXCaptionParser, 0xF52BDB25, 0xE177, 0x4F29, 0x9D, 0x7A, 0x3D, 0x9F, 0x54, 0xBC, 0x91, 0x66);
HU_GUID(CLSID_QVXEmbeddedCaptionSource, 0xD6578D44, 0x3F69, 0x4D9D, 0x94, 0x33, 0xDA, 0x21, 0x50, 0x1F, 0xBC, 0x7B);
HU_GUID(CLSID_CAM, 0x5BC39BDC, 0x86AB, 0x471B, 0x87, 0x54, 0x7E, 0x5E, 0xEB, 0x87, 0x70, 0xF5);
HU_GUID(CLSID_QVVideoRenderer, 0xA9847CD6, 0x3F56, 0x407D, 0x98, 0x0D, 0x9F, 0x09, 0x40, 0x39, 0xC1, 0xB7);
HU_GUID(CLSID_VRenderer, 0x7EDAD2AD, 0xE086, 0x447C, 0xB6, 0x4F, 0xAD, 0x59, 0xDB, 0x6E, 0x86, 0x21);
HU_GUID(CLSID_QVXVPUDec, 0x9CD60EC5, 0x2E22, 0x4A70, 0xBE, 0x1C, 0x1E, 0x3C, 0xDE, 0x09, 0x1D, 0xEA);
HU_GUID(CLSID_QVVideoDecoder, 0xB5C32E4B, 0x6294, 0x4154, 0xB9, 0x35, 0x7E, 0xF1, 0x82, 0xB6, 0x09, 0x11);
// Filters of the T-DMB graph.
HU_GUID(CLSID_QVXTDMBTune, 0x9BE304DD, 0xE6E0, 0x4577, 0xA2, 0x03, 0xA0, 0x7F, 0x29, 0x8D, 0x11, 0xB2);
HU_GUID(CLSID_QVXDMBSystemParser, 0xAF0A6298, 0x0CDD, 0x4A28, 0xA9, 0x47, 0x81, 0xFD, 0xF4, 0x38, 0x5B, 0x05);
HU_GUID(CLSID_QVXZPKAudioDec, 0x7468CFE7, 0x65BB, 0x4D25, 0x9D, 0xE9, 0xEF, 0x69, 0x06, 0x4A, 0x32, 0x64);
HU_GUID(CLSID_QVXPADParser, 0x587F3E33, 0x1FD5, 0x4696, 0xAF, 0x00, 0xF0, 0xFF, 0x1A, 0x01, 0x34, 0x81);
HU_GUID(CLSID_QVXDataAcquisition, 0x8F7581B2, 0x96C9, 0x4E14, 0x93, 0x02, 0x33, 0x76, 0x55, 0xDE, 0xAB, 0x44);
// The platform's own demultiplexer and null decoder, which only RenderFile makes.
HU_GUID(CLSID_QVXZPKDemux, 0x4F6B2A10, 0x5C3E, 0x4D8A, 0x9B, 0x21, 0x7E, 0x10, 0x3C, 0x55, 0x0A, 0x01);
HU_GUID(CLSID_QVXNullVideoDec, 0x4F6B2A10, 0x5C3E, 0x4D8A, 0x9B, 0x21, 0x7E, 0x10, 0x3C, 0x55, 0x0A, 0x02);
HU_GUID(CLSID_FileSource, 0x4F6B2A10, 0x5C3E, 0x4D8A, 0x9B, 0x21, 0x7E, 0x10, 0x3C, 0x55, 0x0A, 0x03);

#pragma pack(push, 1)
// The equaliser's whole setting, handed by value (84 bytes).
typedef struct tagDEQ_PARAM {
  BYTE enable;
  BYTE reserved[3];
  ULONG frequency[5];
  ULONG q[5];
  ULONG type[5];
  LONG gain[5];
} DEQ_PARAM;
#pragma pack(pop)
static_assert(sizeof(DEQ_PARAM) == 84);

// The movie and T-DMB renderer size record (44 bytes) and the camera's (40 bytes).
typedef struct tagVREND_SIZE {
  LONG flags, x, y, width, height, mode;
  LONG reserved[5];
} VREND_SIZE;
static_assert(sizeof(VREND_SIZE) == 44);
typedef struct tagRENDERER_RECT_RECORD {
  LONG flags, x, y, width, height;
  LONG reserved[5];
} RENDERER_RECT_RECORD;
static_assert(sizeof(RENDERER_RECT_RECORD) == 40);

// What geometry slot 4 takes: either record, of which flags, x, y, width and height are read.
struct RENDERER_SIZE_ARG {
  LONG flags = 0, x = 0, y = 0, width = 0, height = 0;
  LONG rest[6] = {};
  RENDERER_SIZE_ARG() = default;
  RENDERER_SIZE_ARG(const VREND_SIZE& r) : flags(r.flags), x(r.x), y(r.y), width(r.width), height(r.height) {
    rest[0] = r.mode;
  }
  RENDERER_SIZE_ARG(const RENDERER_RECT_RECORD& r)
      : flags(r.flags), x(r.x), y(r.y), width(r.width), height(r.height) {}
};

typedef struct tagVIDEO_INFO {
  ULONG word0;   // the picture's width
  ULONG fourcc;  // the codec's FourCC, 0 when not named
} VIDEO_INFO;
typedef struct tagAUDIO_INFO {
  ULONG formatTag;
  ULONG channels, samplesPerSec, bitsPerSample;
} AUDIO_INFO;

// The 720-byte renderer information record and the VIQE record: opaque here.
typedef struct tagRENDERER_INFO_RECORD {
  LONG words[180];
} RENDERER_INFO_RECORD;
static_assert(sizeof(RENDERER_INFO_RECORD) == 720);

// Private interfaces. Each is declared once, with every slot a caller uses;
// the unused slots before them answer E_NOTIMPL.
#define HU_SLOT(n) \
  virtual HRESULT STDMETHODCALLTYPE Slot##n() { return E_NOTIMPL; }

HU_GUID(IID_IRendererGeometry, 0xADF85A65, 0x358F, 0x4FCD, 0x86, 0xB1, 0xB8, 0xF3, 0xD6, 0x54, 0x03, 0x24);
struct IRendererGeometry : IUnknown {
  STDMETHOD(GetRendererRecord)(VREND_SIZE* out) PURE;            // slot 3
  STDMETHOD(SetRendererRecord)(RENDERER_SIZE_ARG record) PURE;   // slot 4: flags bit 0 shows
  STDMETHOD(SetRendererValue)(LONG value) PURE;                  // slot 5
  STDMETHOD(SetVideoLarger)(LONG larger) PURE;                   // slot 6
};

HU_GUID(IID_IRendererInfo, 0x29B2010A, 0x42F1, 0x4A40, 0x84, 0xD5, 0x5F, 0x99, 0x5A, 0xC3, 0x24, 0xFE);
struct IRendererInfo : IUnknown {
  HU_SLOT(3) HU_SLOT(4) HU_SLOT(5) HU_SLOT(6) HU_SLOT(7) HU_SLOT(8) HU_SLOT(9) HU_SLOT(10) HU_SLOT(11)
  STDMETHOD(RedrawAt)(VREND_SIZE record) PURE;                   // slot 12
  STDMETHOD(GetInfoRecord)(RENDERER_INFO_RECORD* out) PURE;      // slot 13
  STDMETHOD(SetInfoRecord)(RENDERER_INFO_RECORD record) PURE;    // slot 14
};

HU_GUID(IID_IRendererInfoAlt, 0x68CF8E45, 0x15BF, 0x4DB6, 0xA0, 0xA8, 0xD0, 0x48, 0x1E, 0x17, 0x86, 0x9D);
struct IRendererInfoAlt : IUnknown {
  STDMETHOD(GetInfoRecordAlt)(RENDERER_INFO_RECORD* out) PURE;   // slot 3
  STDMETHOD(SetInfoRecordAlt)(RENDERER_INFO_RECORD record) PURE; // slot 4
};

HU_GUID(IID_IRendererColorKey, 0x19A24A28, 0x53FD, 0x4BBA, 0xA2, 0x99, 0xBD, 0x43, 0x4A, 0x9C, 0x33, 0x0A);
struct IRendererColorKey : IUnknown {
  STDMETHOD(SetColorKey)(LONG red, LONG green, LONG blue) PURE;  // slot 3
  STDMETHOD(SetRendererSetting)(LONG value) PURE;                // slot 4
};

HU_GUID(IID_IRenderOutput, 0x272CD221, 0x7FB1, 0x422A, 0xBE, 0xC2, 0xD5, 0xC0, 0xC1, 0x1A, 0x54, 0xE8);
struct IRenderOutput : IUnknown {
  STDMETHOD(SetTargetLayer)(LONG lcdc, LONG image) PURE;         // slot 3
  STDMETHOD(SetTargetRect)(RECT rect) PURE;                      // slot 4
};

HU_GUID(IID_IRendererOutputPath, 0x9D0E796B, 0x1159, 0x4D1D, 0x83, 0xC6, 0x9D, 0x32, 0x8D, 0xAB, 0xAC, 0x74);
struct IRendererOutputPath : IUnknown {
  HU_SLOT(3) HU_SLOT(4)
  STDMETHOD(SetOutputPath)(LONG lcdc, LONG image) PURE;          // slot 5
  HU_SLOT(6)
  STDMETHOD(EnableOutputPath)(LONG on) PURE;                     // slot 7
};

HU_GUID(IID_IRendererMode, 0xABA6209F, 0x177A, 0x4346, 0x8C, 0xCE, 0xAA, 0x28, 0x8D, 0xB8, 0xAF, 0xE4);
struct IRendererMode : IUnknown {
  STDMETHOD(SetRendererMode)(LONG mode) PURE;                    // slot 3
};

// The equaliser: its whole setting, and two control values.
HU_GUID(IID_IDEQParam, 0xC82D6A7B, 0x7FDA, 0x49A9, 0x87, 0xC3, 0x7D, 0x28, 0xF6, 0x54, 0x39, 0xC7);
struct IDEQParam : IUnknown {
  HU_SLOT(3)
  STDMETHOD(SetDEQParam)(DEQ_PARAM param) PURE;                  // slot 4
};
HU_GUID(IID_IDEQControl, 0x1C4FF24D, 0xA2CF, 0x479F, 0x9E, 0x66, 0x01, 0x43, 0xCC, 0x49, 0x4A, 0x11);
struct IDEQControl : IUnknown {
  STDMETHOD(SetControlPair)(LONG a, LONG b) PURE;                // slot 3
  STDMETHOD(SetControlFlag)(BYTE value) PURE;                    // slot 4
};

// Seek permission: writes 1 when the file can seek.
HU_GUID(IID_ISeekPermission, 0x2AD3855F, 0x0D2B, 0x4E05, 0x92, 0xB4, 0x8C, 0x6C, 0xFD, 0xC4, 0x65, 0xAE);
struct ISeekPermission : IUnknown {
  STDMETHOD(GetSeekable)(LONG* seekable) PURE;                   // slot 3
};

// The demultiplexer's streams.
HU_GUID(IID_IAudioStreams, 0xFF980A97, 0x909A, 0x41A9, 0x8D, 0xAB, 0x69, 0xC8, 0xEF, 0xC9, 0xEB, 0x5A);
struct IAudioStreams : IUnknown {
  STDMETHOD(GetAudioStreamCount)(LONG* count) PURE;              // slot 3
  STDMETHOD(GetCurrentAudioStream)(LONG* stream) PURE;           // slot 4: VFW_E_NOT_CONNECTED without a decoder
  STDMETHOD(SelectAudioStream)(LONG stream) PURE;                // slot 5
};
HU_GUID(IID_IVideoStreams, 0xFBB49F63, 0xA7F0, 0x4217, 0x9B, 0x42, 0x02, 0xEE, 0x0F, 0x8F, 0x55, 0xC3);
struct IVideoStreams : IUnknown {
  STDMETHOD(GetVideoStreamCount)(LONG* count) PURE;              // slot 3
  STDMETHOD(SelectVideoStream)(LONG stream) PURE;                // slot 4
};
HU_GUID(IID_IEmbeddedSubtitles, 0x6A95946E, 0x2B74, 0x40DB, 0x99, 0xA8, 0xBB, 0xB6, 0x0D, 0x03, 0xB8, 0x67);
struct IEmbeddedSubtitles : IUnknown {
  STDMETHOD(GetSubtitleCount)(LONG* count) PURE;                 // slot 3
  STDMETHOD(GetCurrentSubtitle)(LONG* stream) PURE;              // slot 4
  STDMETHOD(SelectSubtitle)(LONG stream) PURE;                   // slot 5
};

// What the decoders tell of their streams.
HU_GUID(IID_IVideoInfo, 0x671B6844, 0x0AD3, 0x4999, 0xBD, 0x33, 0xEC, 0xB0, 0xFE, 0x9B, 0x2A, 0x75);
struct IVideoInfo : IUnknown {
  STDMETHOD(GetVideoInfo)(VIDEO_INFO* info) PURE;                // slot 3
};
HU_GUID(IID_IAudioInfo, 0xC547A746, 0x2673, 0x4F1E, 0xBF, 0xFC, 0x1A, 0x3D, 0xED, 0xD9, 0xED, 0xAA);
struct IAudioInfo : IUnknown {
  STDMETHOD(GetAudioInfo)(AUDIO_INFO* info) PURE;                // slot 3
};
