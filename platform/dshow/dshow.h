// The media graph: filters, pins, the filter graph and its control, position,
// event, audio and video interfaces. Each graph is carried out by GStreamer.
#pragma once

#include <string>
#include <vector>

#include "com/com.h"
#include "kernel/types.h"

// Time in 100-ns units, and in seconds.
typedef LONGLONG REFERENCE_TIME;
// Seconds as a double; multiply by UNITS for a REFERENCE_TIME, so 1.5 becomes 15,000,000.
typedef double REFTIME;
// OAEVENT and OAHWND carry handles as pointer-sized integers. Storing one in a LONG would cut it
// on a 64-bit build.
typedef LONG_PTR OAEVENT;
typedef LONG_PTR OAHWND;
typedef LONG OAFilterState;
typedef LONG_PTR HEVENT;
typedef LONG_PTR HSEMAPHORE;
typedef WCHAR OLECHAR;
typedef OLECHAR* BSTR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;
typedef USHORT VARIANT_BOOL;
typedef LONG DISPID;
typedef ULONG LCID;

// True has all bits set, so compare flags with OAFALSE; a test for 1 would miss it.
#define OATRUE (-1)
#define OAFALSE (0)
// In WCHARs with the terminator included, so a name holds at most 127 of them. Longer names must
// be cut when they are copied into the info records.
#define MAX_FILTER_NAME 128
#define MAX_PIN_NAME 128
// The LL suffix makes products 64-bit. 300 seconds is 3,000,000,000 units, already too much for a
// LONG.
#define UNITS 10000000LL

// The three VFW_S_ codes have the top bit clear, so they count as success. A caller that compares
// with S_OK takes them for failures; one that uses only SUCCEEDED doesn't notice the partial
// result.
#define VFW_S_STATE_INTERMEDIATE ((HRESULT)0x00040237L)
#define VFW_S_PARTIAL_RENDER ((HRESULT)0x00040242L)
#define VFW_S_DUPLICATE_NAME ((HRESULT)0x0004022DL)
// From here on the top bit is set, so FAILED holds for each of these codes.
#define VFW_E_INVALID_DIRECTION_OR_TYPE ((HRESULT)0x80040208L)
#define VFW_E_INVALIDMEDIATYPE ((HRESULT)0x80040200L)
#define VFW_E_NOT_CONNECTED ((HRESULT)0x80040209L)
#define VFW_E_NO_ACCEPTABLE_TYPES ((HRESULT)0x80040207L)
#define VFW_E_ALREADY_CONNECTED ((HRESULT)0x80040204L)
#define VFW_E_NOT_IN_GRAPH ((HRESULT)0x8004025FL)
#define VFW_E_NOT_STOPPED ((HRESULT)0x80040224L)
#define VFW_E_CANNOT_RENDER ((HRESULT)0x80040218L)
#define VFW_E_CANNOT_CONNECT ((HRESULT)0x80040217L)
#define VFW_E_DUPLICATE_NAME ((HRESULT)0x8004025AL)
#define VFW_E_UNKNOWN_FILE_TYPE ((HRESULT)0x80040240L)
#define VFW_E_UNSUPPORTED_STREAM ((HRESULT)0x80040265L)
#define VFW_E_INVALID_FILE_FORMAT ((HRESULT)0x80040241L)
#define VFW_E_NOT_FOUND ((HRESULT)0x80040216L)
#define VFW_E_WRONG_STATE ((HRESULT)0x80040227L)
#define VFW_E_TYPE_NOT_ACCEPTED ((HRESULT)0x8004022AL)
#define VFW_E_NO_AUDIO_HARDWARE ((HRESULT)0x80040256L)
#define VFW_E_ENUM_OUT_OF_SYNC ((HRESULT)0x80040203L)
#define VFW_E_NO_CLOCK ((HRESULT)0x80040213L)
#define VFW_E_TIMEOUT ((HRESULT)0x8004028EL)
#define CLASS_E_NOTLICENSED ((HRESULT)0x80040112L)
// A Win32 error wrapped as an HRESULT: facility 7 with code 0x490, "element not found".
#define E_PROP_ID_UNSUPPORTED ((HRESULT)0x80070490L)

// Event codes the graph and its renderers post.
#define EC_COMPLETE 0x01
#define EC_USERABORT 0x02
#define EC_ERRORABORT 0x03
#define EC_TIME 0x04
#define EC_REPAINT 0x05
#define EC_PAUSED 0x0E
#define EC_CLOCK_CHANGED 0x0D
#define EC_VIDEOFRAMEREADY 0x49
// Codes from here up are left to applications, so they can't collide with the system's event
// codes.
#define EC_USER 0x8000

typedef enum _PinDirection { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 } PIN_DIRECTION;
// IMediaControl::GetState reports these same values through a LONG, the OAFilterState.
typedef enum _FilterState { State_Stopped = 0, State_Paused = 1, State_Running = 2 } FILTER_STATE;

// {00000000-0000-0000-0000-000000000000}
inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// Media types: a major type ('vids', 'auds', 'txts', stream), a subtype and
// an optional format block (owned, CoTaskMemAlloc).
typedef struct _AMMediaType {
  // Read this before the subtype: a subtype narrows the major type and says little without it.
  GUID majortype;
  GUID subtype;
  BOOL bFixedSizeSamples;
  BOOL bTemporalCompression;
  // Meaningful only when bFixedSizeSamples is set.
  ULONG lSampleSize;
  // Says which structure pbFormat points to. Check it, and that cbFormat is large enough, before
  // casting the block.
  GUID formattype;
  IUnknown* pUnk;
  ULONG cbFormat;
  // Plain assignment of the record copies only this pointer, so two records would then free one
  // block. A real copy needs its own allocation, and its own reference on pUnk.
  BYTE* pbFormat;
} AM_MEDIA_TYPE;

// The first field is the FourCC with its first letter in the low byte: 0x76 'v', 0x69 'i', 0x64
// 'd', 0x73 's'.
inline constexpr GUID MEDIATYPE_Video = {0x73646976, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr GUID MEDIATYPE_Audio = {0x73647561, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr GUID MEDIATYPE_Text = {0x73747874, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
// Plain bytes not yet split into video or audio, such as a file reader hands on. It lies outside
// the FourCC base, so no FourCC can be read from its first field.
inline constexpr GUID MEDIATYPE_Stream = {0xE436EB83, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
// Uncompressed samples; a compressed stream's subtype is its FourCC in the same base.
inline constexpr GUID MEDIASUBTYPE_PCM = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
// Also outside the FourCC base, so compare the whole GUID instead of testing the first field for a
// code.
inline constexpr GUID MEDIASUBTYPE_RGB32 = {0xE436EB7E, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
// The 100-ns format, the same unit as REFERENCE_TIME.
inline constexpr GUID TIME_FORMAT_MEDIA_TIME = {0x7B785574, 0x8C82, 0x11CF, {0xBC, 0x0C, 0x00, 0xAA, 0x00, 0xAC, 0x74, 0xF6}};
// Equal to GUID_NULL, so a zeroed GUID reads as "no format".
inline constexpr GUID TIME_FORMAT_NONE = GUID_NULL;

// Interface ids are matched whole, and programs carry their own copies. One changed digit makes
// QueryInterface refuse the interface, with nothing to notice when compiling.
inline constexpr IID IID_IPersist = {0x0000010C, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// Most of the graph's ids differ only in the first field, so a slip between two of these lines is
// easy to miss.
inline constexpr IID IID_IPin = {0x56A86891, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IEnumPins = {0x56A86892, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IEnumFilters = {0x56A86893, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IBaseFilter = {0x56A86895, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IReferenceClock = {0x56A86897, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IMediaFilter = {0x56A86899, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IFilterGraph = {0x56A8689F, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IGraphBuilder = {0x56A868A9, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IMediaControl = {0x56A868B1, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IMediaPosition = {0x56A868B2, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IBasicAudio = {0x56A868B3, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IVideoWindow = {0x56A868B4, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IBasicVideo = {0x56A868B5, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IMediaEvent = {0x56A868B6, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IMediaEventEx = {0x56A868C0, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
// This id and the next don't belong to that family; every field differs.
inline constexpr IID IID_IEnumMediaTypes = {0x89C31040, 0x846B, 0x11CE, {0x97, 0xD3, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
inline constexpr IID IID_IMediaSeeking = {0x36B73880, 0xC2C8, 0x11CF, {0x8B, 0x46, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x60}};

// Class ids choose the object to create, while the IIDs above choose the interface asked of it.
// Both are plain GUIDs, so the compiler won't catch a swap.
inline constexpr CLSID CLSID_FilterGraph = {0xE436EBB3, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr CLSID CLSID_AsyncReader = {0xE436EBB5, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr CLSID CLSID_AudioRender = {0xE30629D1, 0x27E5, 0x11CE, {0x87, 0x5D, 0x00, 0x60, 0x8C, 0xB7, 0x80, 0x66}};
inline constexpr CLSID CLSID_InfTee = {0x022B8142, 0x0946, 0x11CF, {0xBC, 0xB1, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

// Declared ahead because the info records and method signatures below point to interfaces defined
// later.
struct IBaseFilter;
struct IFilterGraph;
struct IPin;
struct IReferenceClock;

// Filled by QueryPinInfo. A caller who wants only the name or direction must still release
// pFilter, or the filter is never freed.
typedef struct _PinInfo {
  IBaseFilter* pFilter;  // carries a reference
  PIN_DIRECTION dir;
  WCHAR achName[MAX_PIN_NAME];
} PIN_INFO;

// Filled by QueryFilterInfo. pGraph is null for a filter in no graph, so test it before releasing.
typedef struct _FilterInfo {
  WCHAR achName[MAX_FILTER_NAME];
  IFilterGraph* pGraph;  // carries a reference when set
} FILTER_INFO;

// In these interfaces the order of declaration is the binary contract, since callers reach methods
// by slot. IUnknown takes 0 to 2 and GetClassID 3, so IMediaFilter::Stop is 4 and
// IBaseFilter::EnumPins is 10. Moving or inserting a method shifts all that follow, in derived
// interfaces too.
struct IPersist : IUnknown {
  STDMETHOD(GetClassID)(CLSID* clsid) PURE;
};

// Automation base of the control interfaces; type information is not offered.
struct ITypeInfo;
// Adds slots 3 to 6, so the first method of each control interface derived directly from it, such
// as IMediaControl::Run, is at 7.
struct IDispatch : IUnknown {
  STDMETHOD(GetTypeInfoCount)(UINT* count) PURE;
  STDMETHOD(GetTypeInfo)(UINT index, LCID lcid, ITypeInfo** info) PURE;
  STDMETHOD(GetIDsOfNames)(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) PURE;
  STDMETHOD(Invoke)(DISPID id, REFIID iid, LCID lcid, WORD flags, void* params, void* result, void* excep,
                    UINT* argErr) PURE;
};

struct IEnumMediaTypes : IUnknown {
  // Each record handed out belongs to the caller, who frees it with DeleteMediaType. Fewer than
  // count comes back as S_FALSE, which is a success code, so check fetched.
  STDMETHOD(Next)(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) PURE;
  STDMETHOD(Skip)(ULONG count) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(Clone)(IEnumMediaTypes** out) PURE;
};

struct IPin : IUnknown {
  // Called on the output pin, which agrees a type and then calls ReceiveConnection on the other. A
  // null mt leaves the type open.
  STDMETHOD(Connect)(IPin* receive, const AM_MEDIA_TYPE* mt) PURE;
  STDMETHOD(ReceiveConnection)(IPin* connector, const AM_MEDIA_TYPE* mt) PURE;
  // Breaks this pin's side only; the peer needs its own call, or it goes on believing it is
  // connected.
  STDMETHOD(Disconnect)() PURE;
  // The pin returned carries a reference.
  STDMETHOD(ConnectedTo)(IPin** pin) PURE;
  // Fills the caller's record with a copy, whose contents are freed with FreeMediaType.
  STDMETHOD(ConnectionMediaType)(AM_MEDIA_TYPE* mt) PURE;
  STDMETHOD(QueryPinInfo)(PIN_INFO* info) PURE;
  STDMETHOD(QueryDirection)(PIN_DIRECTION* dir) PURE;
  STDMETHOD(QueryId)(LPWSTR* id) PURE;
  STDMETHOD(QueryAccept)(const AM_MEDIA_TYPE* mt) PURE;
  STDMETHOD(EnumMediaTypes)(IEnumMediaTypes** out) PURE;
  STDMETHOD(QueryInternalConnections)(IPin** pins, ULONG* count) PURE;
  // This call and the next three travel downstream with the data, so they are made on input pins.
  // BeginFlush and EndFlush come in pairs, since a pin refuses samples between them.
  STDMETHOD(EndOfStream)() PURE;
  STDMETHOD(BeginFlush)() PURE;
  STDMETHOD(EndFlush)() PURE;
  STDMETHOD(NewSegment)(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) PURE;
};

struct IEnumPins : IUnknown {
  // Pins come with a reference each. If the filter's pins change, this can give
  // VFW_E_ENUM_OUT_OF_SYNC, and Reset starts again with the new set.
  STDMETHOD(Next)(ULONG count, IPin** pins, ULONG* fetched) PURE;
  STDMETHOD(Skip)(ULONG count) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(Clone)(IEnumPins** out) PURE;
};

struct IReferenceClock : IUnknown {
  STDMETHOD(GetTime)(REFERENCE_TIME* time) PURE;
  // Signals once, when the clock reaches base + offset; AdvisePeriodic repeats until Unadvise is
  // called with its cookie.
  STDMETHOD(AdviseTime)(REFERENCE_TIME base, REFERENCE_TIME offset, HEVENT event, DWORD_PTR* cookie) PURE;
  STDMETHOD(AdvisePeriodic)(REFERENCE_TIME start, REFERENCE_TIME period, HSEMAPHORE sem, DWORD_PTR* cookie) PURE;
  STDMETHOD(Unadvise)(DWORD_PTR cookie) PURE;
};

struct IMediaFilter : IPersist {
  STDMETHOD(Stop)() PURE;
  STDMETHOD(Pause)() PURE;
  // start is the clock time at which stream time is zero. With start at 50,000,000, a sample
  // stamped 10,000,000 is due when the clock reads 60,000,000.
  STDMETHOD(Run)(REFERENCE_TIME start) PURE;
  // Pausing can finish later than the Pause call. If the wait runs out first, the result is
  // VFW_S_STATE_INTERMEDIATE, a success code.
  STDMETHOD(GetState)(DWORD msTimeout, FILTER_STATE* state) PURE;
  // Null means no clock: samples are then handled as they arrive and not held until they are due.
  STDMETHOD(SetSyncSource)(IReferenceClock* clock) PURE;
  STDMETHOD(GetSyncSource)(IReferenceClock** clock) PURE;
};

struct IBaseFilter : IMediaFilter {
  STDMETHOD(EnumPins)(IEnumPins** out) PURE;
  // Matches the string QueryId gives, which may differ from the name in PIN_INFO.
  STDMETHOD(FindPin)(LPCWSTR id, IPin** pin) PURE;
  STDMETHOD(QueryFilterInfo)(FILTER_INFO* info) PURE;
  // The graph calls this when it adds a filter, and with a null graph when it removes it. The
  // filter keeps the graph pointer without a reference, because the graph already holds the filter
  // and neither would ever be freed.
  STDMETHOD(JoinFilterGraph)(IFilterGraph* graph, LPCWSTR name) PURE;
  STDMETHOD(QueryVendorInfo)(LPWSTR* info) PURE;
};

struct IEnumFilters : IUnknown {
  STDMETHOD(Next)(ULONG count, IBaseFilter** filters, ULONG* fetched) PURE;
  STDMETHOD(Skip)(ULONG count) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(Clone)(IEnumFilters** out) PURE;
};

struct IFilterGraph : IUnknown {
  // A name already in use can still succeed, as VFW_S_DUPLICATE_NAME, with the filter added under
  // an altered name.
  STDMETHOD(AddFilter)(IBaseFilter* filter, LPCWSTR name) PURE;
  STDMETHOD(RemoveFilter)(IBaseFilter* filter) PURE;
  STDMETHOD(EnumFilters)(IEnumFilters** out) PURE;
  STDMETHOD(FindFilterByName)(LPCWSTR name, IBaseFilter** filter) PURE;
  // Joins exactly these two pins, or fails. IGraphBuilder::Connect may put other filters between
  // them.
  STDMETHOD(ConnectDirect)(IPin* out, IPin* in, const AM_MEDIA_TYPE* mt) PURE;
  STDMETHOD(Reconnect)(IPin* pin) PURE;
  STDMETHOD(Disconnect)(IPin* pin) PURE;
  STDMETHOD(SetDefaultSyncSource)() PURE;
};

struct IGraphBuilder : IFilterGraph {
  STDMETHOD(Connect)(IPin* out, IPin* in) PURE;
  // Builds onward from one output pin as far as a renderer. RenderFile does so for a whole file
  // and can return VFW_S_PARTIAL_RENDER when only some streams play.
  STDMETHOD(Render)(IPin* out) PURE;
  STDMETHOD(RenderFile)(LPCWSTR file, LPCWSTR playList) PURE;
  STDMETHOD(AddSourceFilter)(LPCWSTR file, LPCWSTR name, IBaseFilter** filter) PURE;
  STDMETHOD(SetLogFile)(DWORD_PTR file) PURE;
  STDMETHOD(Abort)() PURE;
  STDMETHOD(ShouldOperationContinue)() PURE;
};

struct IMediaControl : IDispatch {
  // Takes no start time, unlike IMediaFilter::Run; the graph picks one and passes it to its
  // filters.
  STDMETHOD(Run)() PURE;
  STDMETHOD(Pause)() PURE;
  STDMETHOD(Stop)() PURE;
  STDMETHOD(GetState)(LONG msTimeout, OAFilterState* state) PURE;
  STDMETHOD(RenderFile)(BSTR file) PURE;
  STDMETHOD(AddSourceFilter)(BSTR file, IDispatch** unk) PURE;
  STDMETHOD(get_FilterCollection)(IDispatch** unk) PURE;
  STDMETHOD(get_RegFilterCollection)(IDispatch** unk) PURE;
  STDMETHOD(StopWhenReady)() PURE;
};

// Positions here are seconds in a double. IMediaSeeking reaches the same positions as integers in
// its current time format.
struct IMediaPosition : IDispatch {
  STDMETHOD(get_Duration)(REFTIME* length) PURE;
  STDMETHOD(put_CurrentPosition)(REFTIME time) PURE;
  STDMETHOD(get_CurrentPosition)(REFTIME* time) PURE;
  STDMETHOD(get_StopTime)(REFTIME* time) PURE;
  STDMETHOD(put_StopTime)(REFTIME time) PURE;
  STDMETHOD(get_PrerollTime)(REFTIME* time) PURE;
  STDMETHOD(put_PrerollTime)(REFTIME time) PURE;
  STDMETHOD(put_Rate)(double rate) PURE;
  STDMETHOD(get_Rate)(double* rate) PURE;
  STDMETHOD(CanSeekForward)(LONG* can) PURE;
  STDMETHOD(CanSeekBackward)(LONG* can) PURE;
};

// Seeking flags and capabilities.
#define AM_SEEKING_NoPositioning 0x0
#define AM_SEEKING_AbsolutePositioning 0x1
#define AM_SEEKING_RelativePositioning 0x2
#define AM_SEEKING_IncrementalPositioning 0x3
// The two low bits are one value, not two flags: incremental is 3, which contains both absolute
// and relative. Mask first, then compare.
#define AM_SEEKING_PositioningBitsMask 0x3
#define AM_SEEKING_SeekToKeyFrame 0x4
#define AM_SEEKING_ReturnTime 0x8
#define AM_SEEKING_Segment 0x10
#define AM_SEEKING_NoFlush 0x20
// Capability bits reuse the numbers of the flags above with other meanings; 0x4 is
// CanSeekBackwards here but SeekToKeyFrame there.
#define AM_SEEKING_CanSeekAbsolute 0x1
#define AM_SEEKING_CanSeekForwards 0x2
#define AM_SEEKING_CanSeekBackwards 0x4
#define AM_SEEKING_CanGetCurrentPos 0x8
#define AM_SEEKING_CanGetStopPos 0x10
#define AM_SEEKING_CanGetDuration 0x20

struct IMediaSeeking : IUnknown {
  STDMETHOD(GetCapabilities)(DWORD* caps) PURE;
  // Both input and output: the caller sets the bits it wants and gets back those that are there.
  // S_FALSE means some only.
  STDMETHOD(CheckCapabilities)(DWORD* caps) PURE;
  STDMETHOD(IsFormatSupported)(const GUID* format) PURE;
  STDMETHOD(QueryPreferredFormat)(GUID* format) PURE;
  STDMETHOD(GetTimeFormat)(GUID* format) PURE;
  // Answers with S_OK or S_FALSE. SUCCEEDED is true for both, so compare with S_OK.
  STDMETHOD(IsUsingTimeFormat)(const GUID* format) PURE;
  STDMETHOD(SetTimeFormat)(const GUID* format) PURE;
  STDMETHOD(GetDuration)(LONGLONG* duration) PURE;
  STDMETHOD(GetStopPosition)(LONGLONG* stop) PURE;
  STDMETHOD(GetCurrentPosition)(LONGLONG* current) PURE;
  STDMETHOD(ConvertTimeFormat)(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                               const GUID* sourceFormat) PURE;
  // Each position has its own flags, so one can move while the other stays. An absolute current of
  // 50,000,000 in media time seeks to 5 seconds. With ReturnTime, the value is overwritten by the
  // resulting time.
  STDMETHOD(SetPositions)(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) PURE;
  STDMETHOD(GetPositions)(LONGLONG* current, LONGLONG* stop) PURE;
  STDMETHOD(GetAvailable)(LONGLONG* earliest, LONGLONG* latest) PURE;
  STDMETHOD(SetRate)(double rate) PURE;
  STDMETHOD(GetRate)(double* rate) PURE;
  STDMETHOD(GetPreroll)(LONGLONG* preroll) PURE;
};

struct IMediaEvent : IDispatch {
  STDMETHOD(GetEventHandle)(OAEVENT* event) PURE;
  // Each event obtained must be given to FreeEventParams with the same three values, as some codes
  // carry strings or references in their parameters.
  STDMETHOD(GetEvent)(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG msTimeout) PURE;
  STDMETHOD(WaitForCompletion)(LONG msTimeout, LONG* code) PURE;
  STDMETHOD(CancelDefaultHandling)(LONG code) PURE;
  STDMETHOD(RestoreDefaultHandling)(LONG code) PURE;
  STDMETHOD(FreeEventParams)(LONG code, LONG_PTR param1, LONG_PTR param2) PURE;
};

struct IMediaEventEx : IMediaEvent {
  // The message says only that events are waiting. One message may stand for several, so the
  // receiver calls GetEvent with no wait until it fails. instance comes back as lParam; a null
  // window stops the messages.
  STDMETHOD(SetNotifyWindow)(OAHWND hwnd, LONG msg, LONG_PTR instance) PURE;
  STDMETHOD(SetNotifyFlags)(LONG noNotify) PURE;
  STDMETHOD(GetNotifyFlags)(LONG* noNotify) PURE;
};

struct IBasicAudio : IDispatch {
  // Hundredths of a decibel, -10000 (silence) to 0 (full).
  STDMETHOD(put_Volume)(LONG volume) PURE;
  STDMETHOD(get_Volume)(LONG* volume) PURE;
  // Same unit as the volume, from -10000 to 10000 with 0 as the centre; the sign picks the side
  // that is made quieter.
  STDMETHOD(put_Balance)(LONG balance) PURE;
  STDMETHOD(get_Balance)(LONG* balance) PURE;
};

struct IBasicVideo : IDispatch {
  STDMETHOD(get_AvgTimePerFrame)(REFTIME* t) PURE;
  STDMETHOD(get_BitRate)(LONG* rate) PURE;
  STDMETHOD(get_BitErrorRate)(LONG* rate) PURE;
  STDMETHOD(get_VideoWidth)(LONG* width) PURE;
  STDMETHOD(get_VideoHeight)(LONG* height) PURE;
  // Source values select a rectangle in the video's own pixels; the destination ones place it in
  // the window.
  STDMETHOD(put_SourceLeft)(LONG v) PURE;
  STDMETHOD(get_SourceLeft)(LONG* v) PURE;
  STDMETHOD(put_SourceWidth)(LONG v) PURE;
  STDMETHOD(get_SourceWidth)(LONG* v) PURE;
  STDMETHOD(put_SourceTop)(LONG v) PURE;
  STDMETHOD(get_SourceTop)(LONG* v) PURE;
  STDMETHOD(put_SourceHeight)(LONG v) PURE;
  STDMETHOD(get_SourceHeight)(LONG* v) PURE;
  STDMETHOD(put_DestinationLeft)(LONG v) PURE;
  STDMETHOD(get_DestinationLeft)(LONG* v) PURE;
  STDMETHOD(put_DestinationWidth)(LONG v) PURE;
  STDMETHOD(get_DestinationWidth)(LONG* v) PURE;
  STDMETHOD(put_DestinationTop)(LONG v) PURE;
  STDMETHOD(get_DestinationTop)(LONG* v) PURE;
  STDMETHOD(put_DestinationHeight)(LONG v) PURE;
  STDMETHOD(get_DestinationHeight)(LONG* v) PURE;
  // Sets the four values at once, so no half-changed rectangle is checked or shown, as could
  // happen with the single setters.
  STDMETHOD(SetSourcePosition)(LONG left, LONG top, LONG width, LONG height) PURE;
  STDMETHOD(GetSourcePosition)(LONG* left, LONG* top, LONG* width, LONG* height) PURE;
  STDMETHOD(SetDefaultSourcePosition)() PURE;
  STDMETHOD(SetDestinationPosition)(LONG left, LONG top, LONG width, LONG height) PURE;
  STDMETHOD(GetDestinationPosition)(LONG* left, LONG* top, LONG* width, LONG* height) PURE;
  STDMETHOD(SetDefaultDestinationPosition)() PURE;
  STDMETHOD(GetVideoSize)(LONG* width, LONG* height) PURE;
  STDMETHOD(GetVideoPaletteEntries)(LONG start, LONG count, LONG* got, LONG* entries) PURE;
  // Called twice: a null image returns the size needed, and the second call fills a buffer of that
  // size.
  STDMETHOD(GetCurrentImage)(LONG* size, LONG* image) PURE;
  // This and the next also answer S_OK or S_FALSE, not a BOOL.
  STDMETHOD(IsUsingDefaultSource)() PURE;
  STDMETHOD(IsUsingDefaultDestination)() PURE;
};

struct IVideoWindow : IDispatch {
  STDMETHOD(put_Caption)(BSTR v) PURE;
  // The string returned is the caller's to free.
  STDMETHOD(get_Caption)(BSTR* v) PURE;
  STDMETHOD(put_WindowStyle)(LONG v) PURE;
  STDMETHOD(get_WindowStyle)(LONG* v) PURE;
  STDMETHOD(put_WindowStyleEx)(LONG v) PURE;
  STDMETHOD(get_WindowStyleEx)(LONG* v) PURE;
  STDMETHOD(put_AutoShow)(LONG v) PURE;
  STDMETHOD(get_AutoShow)(LONG* v) PURE;
  STDMETHOD(put_WindowState)(LONG v) PURE;
  STDMETHOD(get_WindowState)(LONG* v) PURE;
  STDMETHOD(put_BackgroundPalette)(LONG v) PURE;
  STDMETHOD(get_BackgroundPalette)(LONG* v) PURE;
  STDMETHOD(put_Visible)(LONG v) PURE;
  STDMETHOD(get_Visible)(LONG* v) PURE;
  STDMETHOD(put_Left)(LONG v) PURE;
  STDMETHOD(get_Left)(LONG* v) PURE;
  STDMETHOD(put_Width)(LONG v) PURE;
  STDMETHOD(get_Width)(LONG* v) PURE;
  STDMETHOD(put_Top)(LONG v) PURE;
  STDMETHOD(get_Top)(LONG* v) PURE;
  STDMETHOD(put_Height)(LONG v) PURE;
  STDMETHOD(get_Height)(LONG* v) PURE;
  // Makes the video window a child of v. Set it back to null before the owner is destroyed, or the
  // video window goes with it.
  STDMETHOD(put_Owner)(OAHWND v) PURE;
  STDMETHOD(get_Owner)(OAHWND* v) PURE;
  STDMETHOD(put_MessageDrain)(OAHWND v) PURE;
  STDMETHOD(get_MessageDrain)(OAHWND* v) PURE;
  STDMETHOD(get_BorderColor)(LONG* v) PURE;
  STDMETHOD(put_BorderColor)(LONG v) PURE;
  STDMETHOD(get_FullScreenMode)(LONG* v) PURE;
  STDMETHOD(put_FullScreenMode)(LONG v) PURE;
  STDMETHOD(SetWindowForeground)(LONG focus) PURE;
  STDMETHOD(NotifyOwnerMessage)(OAHWND hwnd, LONG msg, LONG_PTR wParam, LONG_PTR lParam) PURE;
  // Relative to the owner's client area when there is an owner, otherwise to the screen.
  STDMETHOD(SetWindowPosition)(LONG left, LONG top, LONG width, LONG height) PURE;
  STDMETHOD(GetWindowPosition)(LONG* left, LONG* top, LONG* width, LONG* height) PURE;
  STDMETHOD(GetMinIdealImageSize)(LONG* width, LONG* height) PURE;
  STDMETHOD(GetMaxIdealImageSize)(LONG* width, LONG* height) PURE;
  STDMETHOD(GetRestorePosition)(LONG* left, LONG* top, LONG* width, LONG* height) PURE;
  STDMETHOD(HideCursor)(LONG hide) PURE;
  STDMETHOD(IsCursorHidden)(LONG* hidden) PURE;
};

// Frees a media type's format block and object (the record stays), and a
// record made by the platform (CoTaskMemAlloc) with its contents.
void FreeMediaType(AM_MEDIA_TYPE& mt);
// Only for records that came from CoTaskMemAlloc. One on the stack or inside another object takes
// FreeMediaType, as freeing the record itself would corrupt the heap.
void DeleteMediaType(AM_MEDIA_TYPE* mt);

namespace platform::dshow {

// Posts events with the windows area's PostMessageW when it is there; a test
// may put its own poster in (null puts PostMessageW back).
using EventPoster = BOOL (*)(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The poster takes the arguments of PostMessageW. A test that sets one should put null back, or
// later tests keep using it.
void SetEventPoster(EventPoster poster);
// Starts GStreamer and loads the plugins a first file needs on a host thread
// of its own, so that the first graph built costs what a later one does; only
// in real time (a test's virtual time starts nothing). Once a process.
void WarmUp();
// Starts only GStreamer itself (its libraries' load and registry read) on a
// host thread of its own, for a program about to play: it goes on beside other
// work, and the first graph built to run (or media probe) waits for it to end.
// Only in real time. Once a process.
void StartGstreamer();
// Queues an event on a graph as its filters do (tests queue any code).
HRESULT QueueGraphEvent(IUnknown* graph, LONG code, LONG_PTR param1, LONG_PTR param2);
// The private calls made on the chip maker's filters, one
// "filter|interface|slot|arguments" line each, in order.
std::vector<std::string> PrivateCallLog();
// Call it before the step under test, so that PrivateCallLog then holds only that step's calls. A
// SetVideoInput, for instance, appears with interface ICamCaptureControl and slot 4.
void ClearPrivateCallLog();

}  // namespace platform::dshow
