/*
 * Builds and steers a DirectShow filter graph: it creates filters, finds and connects their pins,
 * and reaches the graph's window, sound and events through queried interfaces. CreateGraph has to
 * succeed first, because the methods that work on m_pGraph answer 0 while it is null. The pin
 * searches share EachPin, which hands over a pin with a reference that the receiver must release.
 * Volume levels 0 to 10 index one table shared by all helpers, which the constructor loads from
 * its file or, if there is none, saves to it.
 */
#include "playback/dshow_helper.h"

#include <cstring>
#include <strings.h>

#include "com/com.h"
#include "kernel/debug.h"
#include "kernel/files.h"
#include "kernel/strings.h"
#include "shell/volume_file.h"
#include "user/windows.h"

// One table for every helper; the built-in values until the file is read.
int g_DmbVolumeTable[11] = {-10000, -6200, -5300, -4800, -4000, -3400, -3000, -2500, -2100, -1800, -1000};

const char* const g_DShowErrorTexts[17] = {
    "Error none",
    "Microsoft DirectShow creation failed",
    "DirectShow cannot be rendered",
    "Query filter interface failed",
    "Initialize TimeDelay filter failed",
    "Initialize Proxy filter failed",
    "Initialize USB filter failed",
    "Initialize Dump filter failed",
    "Connect to TimeDelay filter failed",
    "Connect p_pins failed",
    "Cannot find pin",
    "Cannot find pin subtypes",
    "No vertical sync - Check connection",
    "Unknown stream error",
    "Registry value access failed",
    "Registry key open failed",
    "Cannot find the sound card",
};

namespace {

// DmbVolumeFileExists spells the same path as a wide string; the two must change together.
const char kVolumeFile[] = "ResidentFlash\\System\\DmbVolume.cfg";

struct Wide {
  WCHAR text[128] = {};
  explicit Wide(const char* s) {
    // Offering 127 of the 128 elements leaves the last one zero, so the text stays terminated. A
    // null name gives an empty text.
    if (s) MultiByteToWideChar(CP_ACP, 0, s, -1, text, 127);
  }
};

// The caller must release what it gets. The cast is unchecked, so T has to be the interface that
// iid names.
template <class T>
T* Ask(IUnknown* object, REFIID iid) {
  void* p = nullptr;
  if (!object || object->QueryInterface(iid, &p) < 0) return nullptr;
  return static_cast<T*>(p);
}

// Folds only A to Z, by adding 32: 'Q' (81) becomes 'q' (113). Other letters must match exactly.
bool SameIgnoringCase(const WCHAR* a, const WCHAR* b) {
  for (;; ++a, ++b) {
    WCHAR x = *a >= 'A' && *a <= 'Z' ? WCHAR(*a + 32) : *a;
    WCHAR y = *b >= 'A' && *b <= 'Z' ? WCHAR(*b + 32) : *b;
    if (x != y) return false;
    if (!x) return true;
  }
}

// Case counts here, unlike in SameIgnoringCase, and an empty part is found in every text.
bool Contains(const WCHAR* text, const WCHAR* part) {
  std::u16string_view t(text), p(part);
  return t.find(p) != std::u16string_view::npos;
}

bool HasDirection(IPin* pin, PIN_DIRECTION dir) {
  PIN_DIRECTION d;
  return pin->QueryDirection(&d) == S_OK && d == dir;
}

// Calls f on each pin of the direction until it answers true; that pin is kept.
template <class F>
IPin* EachPin(IBaseFilter* filter, PIN_DIRECTION dir, F f) {
  if (!filter) return nullptr;
  IEnumPins* e = nullptr;
  if (filter->EnumPins(&e) < 0 || !e) return nullptr;
  e->Reset();
  IPin* found = nullptr;
  IPin* pin = nullptr;
  ULONG got = 0;
  while (!found && e->Next(1, &pin, &got) == S_OK && pin) {
    // Direction is tested first, so f sees only pins of the wanted direction and can count them.
    // The accepted pin keeps its reference for the caller; the others are released here.
    if (HasDirection(pin, dir) && f(pin)) found = pin;
    else pin->Release();
    pin = nullptr;
  }
  e->Release();
  return found;
}

}  // namespace

bool DmbVolumeFileExists() {
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW(u"ResidentFlash\\System\\DmbVolume.cfg", &data);
  if (h == INVALID_HANDLE_VALUE) return false;
  FindClose(h);
  return true;
}

// With no file the table stays as it is and the answer is 0, on which the constructor writes the
// file.
BYTE LoadDmbVolumeTable() {
  if (!DmbVolumeFileExists()) return 0;
  ReadVolumeFile(kVolumeFile, g_DmbVolumeTable);
  return 1;
}

BYTE SaveDmbVolumeTable() { return WriteVolumeFile(kVolumeFile, g_DmbVolumeTable) ? 1 : 0; }

DShowHelper::DShowHelper() {
  std::strcpy(m_szError, g_DShowErrorTexts[0]);
  if (!LoadDmbVolumeTable()) SaveDmbVolumeTable();
}

DShowHelper::~DShowHelper() = default;

BYTE DShowHelper::CreateGraphBuilder(IGraphBuilder** out) {
  return CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                          reinterpret_cast<void**>(out)) >= 0;
}

BYTE DShowHelper::CreateGraph() { return CreateGraphBuilder(&m_pGraph); }

BYTE DShowHelper::CreateFilterInstance(REFCLSID clsid, IBaseFilter** out) {
  return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, IID_IBaseFilter,
                          reinterpret_cast<void**>(out)) >= 0;
}

// The caller holds the reference left in *filter.
BYTE DShowHelper::AddFilter(REFCLSID clsid, const char* name, IBaseFilter** filter) {
  DEBUGCHK(m_pGraph);
  if (!m_pGraph || !filter) return 0;
  // A pointer that is already set counts as done, so callers must start it at null for the filter
  // to be created.
  if (*filter) return 1;
  if (!CreateFilterInstance(clsid, filter) || !*filter) {
    printf("DShowHelper::CreateFilter() %s creation failed", name ? name : "");
    return 0;
  }
  Wide w(name);
  if (m_pGraph->AddFilter(*filter, w.text) < 0) {
    printf("DShowHelper::AddFilter() add %s failed", name ? name : "");
    return 0;
  }
  return 1;
}

// The caller releases the interface.
BYTE DShowHelper::GetMediaEvent(IMediaEventEx** out) {
  return m_pGraph && m_pGraph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(out)) >= 0;
}

BYTE DShowHelper::GetMediaSeeking(IMediaSeeking** out) {
  return m_pGraph && m_pGraph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(out)) >= 0;
}

// An empty or null name takes the first pin of the direction. Otherwise substring chooses the
// test: "Out" finds "Video Out" only with it set, while without it the whole name must match,
// ignoring case. On failure *out isn't touched.
BYTE DShowHelper::FindPin(IBaseFilter* filter, PIN_DIRECTION dir, const char* name, IPin** out, BYTE substring) {
  Wide want(name);
  IPin* pin = EachPin(filter, dir, [&](IPin* p) {
    if (!want.text[0]) return true;
    PIN_INFO info{};
    if (p->QueryPinInfo(&info) < 0) return false;
    // QueryPinInfo adds a reference to the owning filter, which would otherwise never be freed.
    if (info.pFilter) info.pFilter->Release();
    return substring ? Contains(info.achName, want.text) : SameIgnoringCase(info.achName, want.text);
  });
  if (!pin) {
    m_nError = DSHOW_ERROR_NO_PIN;
    return 0;
  }
  *out = pin;
  return 1;
}

BYTE DShowHelper::FindPinByIndex(IBaseFilter* filter, PIN_DIRECTION dir, int index, IPin** out) {
  int seen = 0;
  // Counts from 0 within the direction. For index 2 the pins see 0, 1 and 2, and the third is
  // kept.
  IPin* pin = EachPin(filter, dir, [&](IPin*) { return seen++ == index; });
  if (!pin) {
    m_nError = DSHOW_ERROR_NO_PIN;
    return 0;
  }
  *out = pin;
  return 1;
}

BYTE DShowHelper::FindUnconnectedPin(IBaseFilter* filter, PIN_DIRECTION dir, IPin** out) {
  IPin* pin = EachPin(filter, dir, [](IPin* p) {
    IPin* peer = nullptr;
    // A failed query or a null peer both mean that the pin is free. A peer that is returned
    // carries a reference and has to be released.
    if (p->ConnectedTo(&peer) < 0 || !peer) return true;
    peer->Release();
    return false;
  });
  if (!pin) {
    m_nError = DSHOW_ERROR_NO_PIN;
    return 0;
  }
  *out = pin;
  return 1;
}

// Only the first media type a pin offers is compared, so one that lists major further down isn't
// found. GUID_NULL accepts the first pin of the direction.
BYTE DShowHelper::FindPinByMediaType(IPin** out, IBaseFilter* filter, REFGUID major, PIN_DIRECTION dir) {
  IPin* pin = EachPin(filter, dir, [&](IPin* p) {
    if (major == GUID_NULL) return true;
    IEnumMediaTypes* e = nullptr;
    if (p->EnumMediaTypes(&e) < 0 || !e) return false;
    AM_MEDIA_TYPE* mt = nullptr;
    ULONG got = 0;
    bool match = e->Next(1, &mt, &got) == S_OK && mt && mt->majortype == major;
    // The leading colons pick the global function; the plain name would mean the class's own
    // method.
    if (mt) ::DeleteMediaType(mt);
    e->Release();
    return match;
  });
  if (!pin) {
    m_nError = DSHOW_ERROR_NO_PIN;
    return 0;
  }
  *out = pin;
  return 1;
}

// Answers -1 if no name contains the text. The result can be passed to FindPinByIndex with the
// same direction.
int DShowHelper::GetPinIndexByName(IBaseFilter* filter, PIN_DIRECTION dir, const char* name) {
  Wide want(name);
  int index = -1, seen = 0;
  IPin* pin = EachPin(filter, dir, [&](IPin* p) {
    PIN_INFO info{};
    bool hit = false;
    if (p->QueryPinInfo(&info) >= 0) {
      if (info.pFilter) info.pFilter->Release();
      hit = Contains(info.achName, want.text);
    }
    if (hit) index = seen;
    // A pin whose info can't be read is counted too, which keeps the numbering equal to that of
    // FindPinByIndex.
    ++seen;
    return hit;
  });
  // Only the position is wanted, so the reference kept by EachPin is given back.
  if (pin) pin->Release();
  return index;
}

BYTE DShowHelper::GetPinNames(IBaseFilter* filter, PIN_DIRECTION dir, PIN_NAME_LIST* out) {
  if (!filter || !out) return 0;
  out->count = 0;
  IEnumPins* e = nullptr;
  if (filter->EnumPins(&e) < 0 || !e) return 0;
  IPin* pin = nullptr;
  ULONG got = 0;
  // The list ends at 64 names; further pins are left out without an error.
  while (out->count < 64 && e->Next(1, &pin, &got) == S_OK && pin) {
    PIN_INFO info{};
    if (HasDirection(pin, dir) && pin->QueryPinInfo(&info) >= 0) {
      if (info.pFilter) info.pFilter->Release();
      std::u16string_view n(info.achName);
      // Names are cut to 63 characters, leaving room for the closing zero.
      size_t len = std::min<size_t>(n.size(), 63);
      std::memcpy(out->names[out->count], n.data(), len * sizeof(WCHAR));
      out->names[out->count][len] = 0;
      ++out->count;
    }
    pin->Release();
    pin = nullptr;
  }
  e->Release();
  return 1;
}

// Returns the first filter whose name contains either text, case included. The caller releases it.
// A null text is ignored.
IBaseFilter* DShowHelper::FindFilterByName(IGraphBuilder* graph, const char* first, const char* second) {
  if (!graph) return nullptr;
  IEnumFilters* e = nullptr;
  if (graph->EnumFilters(&e) < 0 || !e) return nullptr;
  IBaseFilter* found = nullptr;
  IBaseFilter* f = nullptr;
  ULONG got = 0;
  while (!found && e->Next(1, &f, &got) == S_OK && f) {
    FILTER_INFO info{};
    char name[81] = {};
    if (f->QueryFilterInfo(&info) >= 0) {
      WideCharToMultiByte(CP_ACP, 0, info.achName, -1, name, 80, nullptr, nullptr);
      // QueryFilterInfo adds a reference to the graph, which must be given back for each filter
      // visited.
      if (info.pGraph) info.pGraph->Release();
    }
    if ((first && std::strstr(name, first)) || (second && std::strstr(name, second))) found = f;
    else f->Release();
    f = nullptr;
  }
  e->Release();
  return found;
}

// A null name means the first unconnected pin on that side. Connect may insert further filters to
// make the two pins fit.
BYTE DShowHelper::ConnectFilters(IBaseFilter* source, const char* outName, IBaseFilter* target, const char* inName,
                                 BYTE substring) {
  if (!m_pGraph || !source || !target) return 0;
  IPin* out = nullptr;
  IPin* in = nullptr;
  bool found = outName ? FindPin(source, PINDIR_OUTPUT, outName, &out, substring)
                       : FindUnconnectedPin(source, PINDIR_OUTPUT, &out);
  // The target is searched only once the source pin is known, so the error code stays that of the
  // first search that failed.
  if (found)
    found = inName ? FindPin(target, PINDIR_INPUT, inName, &in, substring)
                   : FindUnconnectedPin(target, PINDIR_INPUT, &in);
  HRESULT hr = E_FAIL;
  if (out && in) {
    printf("\nfile %s, line: %d", __FILE__, __LINE__);
    hr = m_pGraph->Connect(out, in);
    printf("\nfile %s, line: %d", __FILE__, __LINE__);
  }
  // These are the references from the searches; a connected graph holds its own.
  if (out) out->Release();
  if (in) in->Release();
  // Only S_OK counts, so a success code with a reservation is reported as 0.
  return found && hr == S_OK;
}

// Names are compared whole, ignoring case, even if the connection was made with substring. A null
// name takes the first pin, connected or not.
BYTE DShowHelper::DisconnectFilters(IBaseFilter* source, const char* outName, IBaseFilter* target,
                                    const char* inName) {
  if (!m_pGraph || !source || !target) return 0;
  IPin* out = nullptr;
  IPin* in = nullptr;
  BYTE ok = 0;
  if (FindPin(source, PINDIR_OUTPUT, outName, &out, 0) && FindPin(target, PINDIR_INPUT, inName, &in, 0))
    ok = DisconnectPins(out, in, m_pGraph);
  if (out) out->Release();
  if (in) in->Release();
  return ok;
}

// Disconnect breaks one side only, so both pins need a call. A pin that wasn't connected gives
// S_FALSE and thus 0, and the input is then left alone if it was the output that failed.
BYTE DShowHelper::DisconnectPins(IPin* out, IPin* in, IGraphBuilder* graph) {
  if (!graph || graph->Disconnect(out) != S_OK) return 0;
  return graph->Disconnect(in) == S_OK;
}

BYTE DShowHelper::ConnectPins(IPin* out, IPin* in, IGraphBuilder* graph) {
  return graph && graph->Connect(out, in) == S_OK;
}

BYTE DShowHelper::ReconnectFilters(IBaseFilter* source, const char* outName, IBaseFilter* target, const char* inName,
                                   BYTE substring) {
  // The result is ignored on purpose, since filters that aren't connected yet are to be joined as
  // well.
  DisconnectFilters(source, outName, target, inName);
  return ConnectFilters(source, outName, target, inName, substring);
}

BYTE DShowHelper::ConnectFiltersWithFallback(IBaseFilter* source, const char* outName, const char* outName2,
                                             IBaseFilter* target, const char* inName, BYTE substring) {
  if (ConnectFilters(source, outName, target, inName, substring)) return 1;
  // An empty second name is refused here because FindPin would take it as any pin.
  return outName2 && *outName2 && ConnectFilters(source, outName2, target, inName, substring);
}

BYTE DShowHelper::DisconnectFiltersWithFallback(IBaseFilter* source, const char* outName, const char* outName2,
                                                IBaseFilter* target, const char* inName) {
  if (DisconnectFilters(source, outName, target, inName)) return 1;
  return outName2 && *outName2 && DisconnectFilters(source, outName2, target, inName);
}

BYTE DShowHelper::SetNotifyWindow(HWND window, IMediaEventEx** out, LONG message) {
  if (!m_pGraph) return 0;
  // An invalid window is accepted only with message 0.
  if (!IsWindow(window) && message != 0) return 0;
  if (m_pGraph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(out)) < 0) return 0;
  (*out)->SetNotifyWindow(OAHWND(window), message, 0);
  return 1;
}

// Window 0 ends the notifications. The interface isn't released here; that stays with its holder.
BYTE DShowHelper::ClearNotifyWindow(IMediaEventEx* events, LONG message) {
  if (!m_pGraph || !events) return 0;
  events->SetNotifyWindow(0, message, 0);
  return 1;
}

BYTE DShowHelper::SetTimeFormat(const GUID& format) {
  auto* s = Ask<IMediaSeeking>(m_pGraph, IID_IMediaSeeking);
  if (!s) return 0;
  HRESULT hr = s->SetTimeFormat(&format);
  s->Release();
  return hr >= 0;
}

BYTE DShowHelper::ReleaseVideoWindow() {
  auto* v = Ask<IVideoWindow>(m_pGraph, IID_IVideoWindow);
  if (!v) return 0;
  // The window is hidden before it loses its owner, or it could appear on the desktop as a window
  // of its own.
  v->put_Visible(OAFALSE);
  v->put_Owner(0);
  v->Release();
  return 1;
}

BYTE DShowHelper::FitVideoWindow(HWND window) {
  auto* v = Ask<IVideoWindow>(m_pGraph, IID_IVideoWindow);
  if (!v) return 0;
  // A client rectangle starts at 0, 0, so right and bottom are already the size. If the call
  // fails, the size stays zero.
  RECT r{};
  GetClientRect(window, &r);
  v->SetWindowPosition(0, 0, r.right - r.left, r.bottom - r.top);
  v->Release();
  return 1;
}

BYTE DShowHelper::SetVideoWindowPosition(LONG left, LONG top, LONG width, LONG height) {
  auto* v = Ask<IVideoWindow>(m_pGraph, IID_IVideoWindow);
  if (!v) return 0;
  v->SetWindowPosition(left, top, width, height);
  v->Release();
  return 1;
}

BYTE DShowHelper::GetVideoWindowOwner(OAHWND* owner) {
  auto* v = Ask<IVideoWindow>(m_pGraph, IID_IVideoWindow);
  if (!v) return 0;
  v->get_Owner(owner);
  v->Release();
  return 1;
}

BYTE DShowHelper::SetVolumeLevel(int level) {
  // The cast turns negative levels into huge numbers, so -1 ends up at level 10 just as 11 does.
  if (UINT(level) >= 11) level = 10;
  auto* a = Ask<IBasicAudio>(m_pGraph, IID_IBasicAudio);
  if (!a) return 0;
  // put_Volume counts in hundredths of a decibel: -10000 is silence, and the built-in level 10,
  // -1000, is 10 dB below full volume.
  a->put_Volume(g_DmbVolumeTable[level]);
  a->Release();
  return 1;
}

// Finds the lowest level whose entry reaches the current volume. With the built-in table, -5000
// lies above -5300 and below -4800, which gives level 3.
BYTE DShowHelper::GetVolumeLevel(int* level) {
  *level = 0;
  auto* a = Ask<IBasicAudio>(m_pGraph, IID_IBasicAudio);
  if (!a) return 0;
  LONG v = 0;
  a->get_Volume(&v);
  a->Release();
  // Above the last entry is louder than level 10: still level 10, not silence.
  *level = 10;
  // The search relies on entries that rise from level 0 to level 10.
  for (int i = 0; i <= 10; ++i)
    if (g_DmbVolumeTable[i] >= v) {
      *level = i;
      break;
    }
  return 1;
}

// Frees what the structure points to, not the structure itself. Without the colons the method
// would call itself.
void DShowHelper::FreeMediaType(AM_MEDIA_TYPE& mt) { ::FreeMediaType(mt); }

// Frees the structure along with its contents, so mt must not be used afterwards.
void DShowHelper::DeleteMediaType(AM_MEDIA_TYPE* mt) {
  if (mt) ::DeleteMediaType(mt);
}
