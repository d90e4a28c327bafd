// The imaging factory: decoders for JPEG, PNG, GIF and BMP, bitmaps, drawing into DCs.
#pragma once

#include <vector>

#include "com/com.h"

// Declares the contract between callers and the imaging objects: pixel formats, the structures
// that carry sizes and buffers, identifiers and COM interfaces. A caller starts with
// IImagingFactory and gets an IImage to draw, an IBitmapImage whose pixels can be locked, or an
// IImageDecoder that feeds an IImageSink. ImageInfo describes a picture and BitmapData describes a
// block of its pixels. ProbePicture and DecodePicture stand apart from COM and work on bytes in
// memory.
typedef INT PixelFormatID;
// index | (bits per pixel << 8) | flags
#define PixelFormatIndexed 0x00010000
// The flags start at bit 16, above the index and the size, so the parts can be joined with a plain
// or.
#define PixelFormatGDI 0x00020000
#define PixelFormatAlpha 0x00040000
// Marks colour already multiplied by alpha. Pixels handled by the bitmap class are straight, so
// this flag isn't set on them.
#define PixelFormatPAlpha 0x00080000
// In LockBits this leaves the choice to the bitmap, which answers with 32-bit ARGB.
#define PixelFormatDontCare 0
#define PixelFormat16bppRGB555 (5 | (16 << 8) | PixelFormatGDI)
#define PixelFormat16bppRGB565 (6 | (16 << 8) | PixelFormatGDI)
#define PixelFormat24bppRGB (8 | (24 << 8) | PixelFormatGDI)
// 32 bits are stored, but the top byte carries no alpha.
#define PixelFormat32bppRGB (9 | (32 << 8) | PixelFormatGDI)
#define PixelFormat32bppARGB (10 | (32 << 8) | PixelFormatAlpha | PixelFormatGDI)
#define PixelFormat32bppPARGB (11 | (32 << 8) | PixelFormatAlpha | PixelFormatPAlpha | PixelFormatGDI)
// For 32bppARGB, 0x6200A, the shift gives 0x620 and the mask leaves 0x20, which is 32 bits per
// pixel.
#define GetPixelFormatSize(f) (((f) >> 8) & 0xFF)

// Says who frees the memory given to CreateImageFromBuffer, and how. With None it stays the
// caller's.
enum BufferDisposalFlag { BufferDisposalFlagNone = 0, BufferDisposalFlagGlobalFree, BufferDisposalFlagCoTaskMemFree, BufferDisposalFlagUnmapView };
enum InterpolationHint { InterpolationHintDefault = 0, InterpolationHintNearestNeighbor, InterpolationHintBilinear, InterpolationHintAveraging, InterpolationHintBicubic };
enum DecoderInitFlag { DecoderInitFlagNone = 0, DecoderInitFlagNoBlock = 1, DecoderInitFlagBuiltIn1st = 2 };
// Separate bits, so read and write can be combined.
enum ImageLockMode { ImageLockModeRead = 1, ImageLockModeWrite = 2, ImageLockModeUserInputBuf = 4 };

#define ImageFlagsHasAlpha 0x0002
#define ImageFlagsColorSpaceRGB 0x0010

// Filled by a picture to describe itself, and passed to BeginSink, where the sink may write back
// the format it wants.
struct ImageInfo {
  GUID RawDataFormat;
  PixelFormatID PixelFormat;
  UINT Width, Height;
  UINT TileWidth, TileHeight;
  double Xdpi, Ydpi;
  UINT Flags;
};
// Describes a block of pixels. Row y starts at Scan0 + y * Stride bytes. Stride can be larger than
// the block is wide, as when LockBits gives out part of a bitmap, so never work it out from Width.
struct BitmapData {
  UINT Width, Height;
  INT Stride;
  PixelFormatID PixelFormat;
  void* Scan0;
  UINT_PTR Reserved;
};
// Entries is the start of an array with Count colours, so the memory must be allocated larger than
// the structure.
struct ColorPalette {
  UINT Flags, Count;
  DWORD Entries[1];
};
// Only pointers to this and the next type are passed, so declaring the names is enough.
struct ImageCodecInfo;
struct IPropertySetStorage;

// RegisterBuiltInClasses ties this class to the factory. Identifiers are compared by value, so a
// changed digit makes requests for them fail.
inline constexpr CLSID CLSID_ImagingFactory = {0x327ABDA8, 0x072B, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
inline constexpr IID IID_IImagingFactory = {0x327ABDA7, 0x072B, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
inline constexpr IID IID_IImage = {0x327ABDA9, 0x072B, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
inline constexpr IID IID_IBitmapImage = {0x327ABDAA, 0x072B, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
inline constexpr IID IID_IImageDecoder = {0x327ABDAB, 0x072B, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
inline constexpr IID IID_IImageSink = {0x327ABDAD, 0x072B, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
inline constexpr IID IID_IBasicBitmapOps = {0x327ABDAF, 0x072B, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
// Raw formats reported in ImageInfo.
inline constexpr GUID ImageFormatBMP = {0xb96b3cab, 0x0728, 0x11d3, {0x9d, 0x7b, 0, 0, 0xf8, 0x1e, 0xf3, 0x2e}};
inline constexpr GUID ImageFormatJPEG = {0xb96b3cae, 0x0728, 0x11d3, {0x9d, 0x7b, 0, 0, 0xf8, 0x1e, 0xf3, 0x2e}};
inline constexpr GUID ImageFormatGIF = {0xb96b3cb0, 0x0728, 0x11d3, {0x9d, 0x7b, 0, 0, 0xf8, 0x1e, 0xf3, 0x2e}};
inline constexpr GUID ImageFormatPNG = {0xb96b3caf, 0x0728, 0x11d3, {0x9d, 0x7b, 0, 0, 0xf8, 0x1e, 0xf3, 0x2e}};
// Reported by bitmaps in memory, which have no encoded file behind them.
inline constexpr GUID ImageFormatMemoryBMP = {0xb96b3caa, 0x0728, 0x11d3, {0x9d, 0x7b, 0, 0, 0xf8, 0x1e, 0xf3, 0x2e}};
inline constexpr GUID FrameDimensionPage = {0x7462dc86, 0x6180, 0x4c7e, {0x8e, 0x3f, 0xee, 0x73, 0x33, 0xa7, 0xa4, 0x83}};
inline constexpr GUID FrameDimensionTime = {0x6aedbd6d, 0x3fb5, 0x418a, {0x83, 0xa6, 0x7f, 0x45, 0x22, 0x9d, 0xc8, 0x72}};

struct IImage;
struct IBitmapImage;

// Receives a picture from a source. Calls come in order: BeginSink settles size and format,
// GetPixelDataBuffer and ReleasePixelDataBuffer bracket direct writing, or PushPixelData hands
// over finished rows, and EndSink closes. The order of the methods fixes their vtable slots, here
// and in the interfaces below.
struct IImageSink : IUnknown {
  STDMETHOD(BeginSink)(ImageInfo* info, RECT* subarea) PURE;
  STDMETHOD(EndSink)(HRESULT status) PURE;
  STDMETHOD(SetPalette)(const ColorPalette* palette) PURE;
  STDMETHOD(GetPixelDataBuffer)(const RECT* rect, PixelFormatID format, BOOL lastPass, BitmapData* data) PURE;
  STDMETHOD(ReleasePixelDataBuffer)(const BitmapData* data) PURE;
  STDMETHOD(PushPixelData)(const RECT* rect, BitmapData* data, BOOL lastPass) PURE;
  STDMETHOD(PushRawData)(const void* buffer, UINT size) PURE;
};

// A picture as a whole: it can be asked about, drawn or pushed, but its pixels can't be reached in
// place. That takes an IBitmapImage.
struct IImage : IUnknown {
  STDMETHOD(GetPhysicalDimension)(SIZE* size) PURE;
  STDMETHOD(GetImageInfo)(ImageInfo* info) PURE;
  STDMETHOD(SetImageFlags)(UINT flags) PURE;
  // srcRect in pixels of the picture; null: all of it.
  STDMETHOD(Draw)(HDC dc, const RECT* dstRect, const RECT* srcRect) PURE;
  STDMETHOD(PushIntoSink)(IImageSink* sink) PURE;
  STDMETHOD(GetThumbnail)(UINT width, UINT height, IImage** out) PURE;
};

struct IBitmapImage : IUnknown {
  STDMETHOD(GetSize)(SIZE* size) PURE;
  STDMETHOD(GetPixelFormatID)(PixelFormatID* format) PURE;
  // Pair each successful call with UnlockBits; until then another lock fails with
  // IMGERR_OBJECTBUSY.
  STDMETHOD(LockBits)(const RECT* rect, UINT flags, PixelFormatID format, BitmapData* data) PURE;
  STDMETHOD(UnlockBits)(const BitmapData* data) PURE;
  STDMETHOD(GetPalette)(ColorPalette** palette) PURE;
  STDMETHOD(SetPalette)(const ColorPalette* palette) PURE;
};

// Each operation leaves its source unchanged and returns a new bitmap.
struct IBasicBitmapOps : IUnknown {
  STDMETHOD(Clone)(const RECT* rect, IBitmapImage** out, BOOL needCopy) PURE;
  STDMETHOD(Flip)(BOOL flipX, BOOL flipY, IBitmapImage** out) PURE;
  STDMETHOD(Resize)(UINT width, UINT height, PixelFormatID format, InterpolationHint hint, IBitmapImage** out) PURE;
  // 90, 180 or 270 degrees clockwise.
  STDMETHOD(Rotate)(FLOAT angle, InterpolationHint hint, IBitmapImage** out) PURE;
};

// InitDecoder comes first, then BeginDecode, Decode and EndDecode. Frames are chosen with
// SelectActiveFrame before Decode, with an index below the number GetFrameCount gives.
struct IImageDecoder : IUnknown {
  STDMETHOD(InitDecoder)(IStream* stream, DecoderInitFlag flags) PURE;
  STDMETHOD(TerminateDecoder)() PURE;
  STDMETHOD(BeginDecode)(IImageSink* sink, IPropertySetStorage* properties) PURE;
  STDMETHOD(Decode)() PURE;
  STDMETHOD(EndDecode)(HRESULT status) PURE;
  STDMETHOD(GetFrameDimensionsCount)(UINT* count) PURE;
  STDMETHOD(GetFrameDimensionsList)(GUID* dimensions, UINT count) PURE;
  STDMETHOD(GetFrameCount)(const GUID* dimension, UINT* count) PURE;
  STDMETHOD(SelectActiveFrame)(const GUID* dimension, UINT index) PURE;
  STDMETHOD(GetImageInfo)(ImageInfo* info) PURE;
  STDMETHOD(GetThumbnail)(UINT width, UINT height, IImage** out) PURE;
};

struct IImagingFactory : IUnknown {
  STDMETHOD(CreateImageFromStream)(IStream* stream, IImage** out) PURE;
  STDMETHOD(CreateImageFromFile)(const WCHAR* path, IImage** out) PURE;
  STDMETHOD(CreateImageFromBuffer)(const void* buffer, UINT size, BufferDisposalFlag disposal, IImage** out) PURE;
  STDMETHOD(CreateNewBitmap)(UINT width, UINT height, PixelFormatID format, IBitmapImage** out) PURE;
  // A width or height of 0 keeps the size of the image.
  STDMETHOD(CreateBitmapFromImage)(IImage* image, UINT width, UINT height, PixelFormatID format,
                                   InterpolationHint hint, IBitmapImage** out) PURE;
  STDMETHOD(CreateBitmapFromBuffer)(BitmapData* data, IBitmapImage** out) PURE;
  STDMETHOD(CreateImageDecoder)(IStream* stream, DecoderInitFlag flags, IImageDecoder** out) PURE;
  STDMETHOD(GetInstalledDecoders)(UINT* count, ImageCodecInfo** decoders) PURE;
};

// The top bit marks these as failures, so FAILED catches them. Their facility is the one COM
// leaves for each interface to define.
#define IMGERR_OBJECTBUSY ((HRESULT)0x80040201L)
#define IMGERR_NOPALETTE ((HRESULT)0x80040202L)
#define IMGERR_BADLOCK ((HRESULT)0x80040203L)
#define IMGERR_ABORT ((HRESULT)0x80040205L)
#define IMGERR_FAILLOADCODEC ((HRESULT)0x80040206L)

namespace platform::com {
// Decoding for the fuzzers and tests: a whole file in memory to 0xAARRGGBB
// pixels, at least `minWidth` x `minHeight` when the format can scale while
// decoding (JPEG); 0 asks for the full size.
HRESULT DecodePicture(const uint8_t* data, size_t size, int minWidth, int minHeight, int frame,
                      std::vector<uint32_t>& pixels, int& width, int& height);
// Fills info and the number of frames without handing back pixels. A failure here is how unknown
// data is turned away before an image is made, and its alpha flag is what tells whether the
// decoded top byte counts.
HRESULT ProbePicture(const uint8_t* data, size_t size, ImageInfo& info, UINT& frames);
}  // namespace platform::com
