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
