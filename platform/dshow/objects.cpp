// Pins, the filter base, media types, the private-call log, media files and the root's media settings.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "dshow/graph.h"
#include "kernel/debug.h"
#include "kernel/devroot.h"
#include "kernel/errors.h"
#include "kernel/files.h"

namespace platform::dshow {

namespace {
// Gives the graph its COM plumbing and its file access. A filter owns its pins and tear-offs,
// whose AddRef and Release go to the filter's one count, so a caller holding one of them keeps the
// whole filter alive. Connect, under the graph's lock, picks the first offered type that the input
// accepts, and Join records it at both ends. Each end then disconnects by itself, or Unlink cuts
// both.
constexpr GUID FourccGuid(uint32_t fourcc) {
  return {fourcc, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}
}  // namespace

GUID MType::MajorGuid() const {
  switch (major) {
    case Audio: return MEDIATYPE_Audio;
    case Video: return MEDIATYPE_Video;
    case Text: return MEDIATYPE_Text;
    default: return MEDIATYPE_Stream;
  }
}

// Raw audio and video have fixed subtypes; otherwise the stream's own code decides. GUID_NULL
// comes back when there is no media, the stream index is out of range or the code is 0.
GUID MType::SubtypeGuid() const {
  if (major == Audio && raw) return MEDIASUBTYPE_PCM;
  if (major == Video && raw) return MEDIASUBTYPE_RGB32;
  if (media && stream >= 0 && stream < int(media->streams.size())) {
    const StreamInfo& s = media->streams[size_t(stream)];
    // A fourcc of 0x34363248 gives {34363248-0000-0010-8000-00AA00389B71}; a format tag of 0x55
    // fills the same first field as 00000055.
    if (major == Video && s.fourcc) return FourccGuid(s.fourcc);
    if (major == Audio && s.formatTag) return FourccGuid(s.formatTag);
  }
  return GUID_NULL;
}

void MType::Fill(AM_MEDIA_TYPE& mt) const {
  // Clearing leaves no format block and no pUnk, so FreeMediaType has nothing to release for a
  // type filled here.
  std::memset(&mt, 0, sizeof mt);
  mt.majortype = MajorGuid();
  mt.subtype = SubtypeGuid();
  mt.bFixedSizeSamples = raw;
  mt.lSampleSize = 1;
}

HRESULT Hand(IUnknown* obj, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!obj) return E_OUTOFMEMORY;
  // QueryInterface adds the caller's reference and Release drops the one that obj came with. If
  // the interface is refused, Release may destroy obj, so it is not touched afterwards.
  HRESULT hr = obj->QueryInterface(iid, out);
  obj->Release();
  return hr;
}

// The caller frees the copy with CoTaskMemFree. On failure the result pointer is left unwritten.
HRESULT CopyWide(const std::u16string& s, LPWSTR* out) {
  if (!out) return E_POINTER;
  auto* p = static_cast<LPWSTR>(CoTaskMemAlloc((s.size() + 1) * sizeof(WCHAR)));
  if (!p) return E_OUTOFMEMORY;
  std::copy(s.begin(), s.end(), p);
  p[s.size()] = 0;
  *out = p;
  return S_OK;
}

namespace {
void CopyName(const std::u16string& s, WCHAR* dst, size_t cap) {
  // cap counts the terminator and must be at least 1, or cap - 1 wraps round. With a cap of 128, a
  // longer name is cut to 127 characters.
  size_t n = std::min(s.size(), cap - 1);
  std::copy(s.begin(), s.begin() + ptrdiff_t(n), dst);
  dst[n] = 0;
}

// One media-type enumerator over a fixed list.
class TypeEnum : public IEnumMediaTypes, public com::RefCounted<TypeEnum> {
 public:
  explicit TypeEnum(std::vector<MType> types, size_t pos = 0) : m_types(std::move(types)), m_pos(pos) {}
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IEnumMediaTypes) {
      *out = static_cast<IEnumMediaTypes*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return AddRefImpl(); }
  STDMETHODIMP_(ULONG) Release() override { return ReleaseImpl(); }
  STDMETHODIMP Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override {
    if (!types || (count > 1 && !fetched)) return E_POINTER;
    ULONG n = 0;
    while (n < count && m_pos < m_types.size()) {
      auto* mt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
      if (!mt) break;
      m_types[m_pos++].Fill(*mt);
      types[n++] = mt;
    }
    if (fetched) *fetched = n;
    // With three types, Next(2) gives two and S_OK, and a second Next(2) gives one and S_FALSE. A
    // failed allocation also ends the batch early with S_FALSE.
    return n == count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG count) override {
    m_pos = std::min(m_types.size(), m_pos + count);
    return m_pos < m_types.size() ? S_OK : S_FALSE;
  }
  STDMETHODIMP Reset() override {
    m_pos = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(IEnumMediaTypes** out) override {
    if (!out) return E_POINTER;
    *out = new TypeEnum(m_types, m_pos);
    return S_OK;
  }

 private:
  std::vector<MType> m_types;
  size_t m_pos;
};

// Pins of a filter, fixed when the enumerator is made; each pin counts on its filter.
class PinEnum : public IEnumPins, public com::RefCounted<PinEnum> {
 public:
  // The reference on the filter keeps the pins it owns alive for as long as the enumerator exists.
  PinEnum(Filter* f, size_t pos = 0) : m_filter(f), m_pos(pos) { f->AddRef(); }
  ~PinEnum() { m_filter->Release(); }
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IEnumPins) {
      *out = static_cast<IEnumPins*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return AddRefImpl(); }
  STDMETHODIMP_(ULONG) Release() override { return ReleaseImpl(); }
  STDMETHODIMP Next(ULONG count, IPin** pins, ULONG* fetched) override {
    if (!pins || (count > 1 && !fetched)) return E_POINTER;
    ULONG n = 0;
    const auto& all = m_filter->Pins();
    while (n < count && m_pos < all.size()) {
      Pin* p = all[m_pos++].get();
      p->AddRef();
      pins[n++] = p;
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG count) override {
    m_pos = std::min(m_filter->Pins().size(), m_pos + count);
    return m_pos < m_filter->Pins().size() ? S_OK : S_FALSE;
  }
  STDMETHODIMP Reset() override {
    m_pos = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(IEnumPins** out) override {
    if (!out) return E_POINTER;
    *out = new PinEnum(m_filter, m_pos);
    return S_OK;
  }

 private:
  Filter* m_filter;
  size_t m_pos;
};

// Null for a null pointer and for a pin of another implementation; Connect answers E_POINTER to
// both.
Pin* OurPin(IPin* p) { return dynamic_cast<Pin*>(p); }
}  // namespace

// Pins ------------------------------------------------------------------

STDMETHODIMP Pin::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IPin) {
    *out = static_cast<IPin*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}
STDMETHODIMP_(ULONG) Pin::AddRef() { return m_owner->AddRef(); }
STDMETHODIMP_(ULONG) Pin::Release() { return m_owner->Release(); }

std::vector<MType> Pin::Offered() const { return m_dir == PINDIR_OUTPUT ? m_owner->Offered(*this) : std::vector<MType>{}; }
bool Pin::Accepts(const MType& t) const { return m_dir == PINDIR_INPUT && m_owner->Accepts(*this, t); }

// Pointers, flags and types are set at both ends before either owner hears Connected, so each
// callback sees a complete link. The output's owner is told first.
HRESULT Pin::Join(Pin* in, const MType& t) {
  if (m_linked || in->m_linked) return VFW_E_ALREADY_CONNECTED;
  // An end that the other side had left behind is let go first.
  for (Pin* p : {this, in})
    if (p->m_peer) {
      if (p->m_peer->m_peer == p && !p->m_peer->m_linked) p->m_peer->m_peer = nullptr;
      p->m_peer = nullptr;
    }
  m_peer = in;
  in->m_peer = this;
  m_linked = in->m_linked = true;
  m_type = t;
  in->m_type = t;
  m_owner->Connected(*this);
  in->m_owner->Connected(*in);
  return S_OK;
}

// This end is cleared before Disconnected runs, so the callback sees no peer. An owner is told
// only if its end was still linked, so an end already let go by Disconnect is not reported twice.
void Pin::Unlink() {
  Pin* peer = m_peer;
  bool was = m_linked;
  m_peer = nullptr;
  m_linked = false;
  if (was) m_owner->Disconnected(*this);
  if (peer && peer->m_peer == this) {
    bool peerWas = peer->m_linked;
    peer->m_peer = nullptr;
    peer->m_linked = false;
    if (peerWas) peer->m_owner->Disconnected(*peer);
  }
}

STDMETHODIMP Pin::Connect(IPin* receive, const AM_MEDIA_TYPE*) {
  Pin* in = OurPin(receive);
  if (!in) return E_POINTER;
  if (m_dir != PINDIR_OUTPUT || in->m_dir != PINDIR_INPUT) return VFW_E_INVALID_DIRECTION_OR_TYPE;
  Graph* g = m_owner->GraphOf();
  if (!g || in->Owner()->GraphOf() != g) return VFW_E_NOT_IN_GRAPH;
  // The link flags are tested under the graph's lock, so two Connect calls at once cannot both
  // find the same pin free. The type the caller asked for is not used; the output's offers are
  // tried in order, preferred first.
  std::lock_guard<std::recursive_mutex> l(g->Lock());
  if (m_linked || in->m_linked) return VFW_E_ALREADY_CONNECTED;
  for (const MType& t : Offered())
    if (in->Accepts(t)) return Join(in, t);
  return VFW_E_NO_ACCEPTABLE_TYPES;
}

STDMETHODIMP Pin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE*) {
  Pin* out = OurPin(connector);
  if (!out) return E_POINTER;
  // Connecting from the input's side runs the output's Connect, so the same checks and lock apply.
  return out->Connect(this, nullptr);
}

STDMETHODIMP Pin::Disconnect() {
  if (!m_linked) return S_FALSE;
  m_linked = false;
  m_owner->Disconnected(*this);
  // If A disconnects while B is still linked, A keeps its pointer so that Unlink can still reach
  // B. When B disconnects too, it finds A unlinked and clears the pointers at both ends.
  if (m_peer && !(m_peer->m_peer == this && m_peer->m_linked)) {
    if (m_peer->m_peer == this) m_peer->m_peer = nullptr;
    m_peer = nullptr;
  }
  return S_OK;
}

STDMETHODIMP Pin::ConnectedTo(IPin** pin) {
  if (!pin) return E_POINTER;
  *pin = Peer();
  if (!*pin) return VFW_E_NOT_CONNECTED;
  (*pin)->AddRef();
  return S_OK;
}

STDMETHODIMP Pin::ConnectionMediaType(AM_MEDIA_TYPE* mt) {
  if (!mt) return E_POINTER;
  if (!m_linked) {
    std::memset(mt, 0, sizeof *mt);
    return VFW_E_NOT_CONNECTED;
  }
  m_type.Fill(*mt);
  return S_OK;
}

STDMETHODIMP Pin::QueryPinInfo(PIN_INFO* info) {
  if (!info) return E_POINTER;
  // The filter is handed out with a reference that the caller must release.
  info->pFilter = m_owner;
  m_owner->AddRef();
  info->dir = m_dir;
  CopyName(m_name, info->achName, MAX_PIN_NAME);
  return S_OK;
}

STDMETHODIMP Pin::QueryDirection(PIN_DIRECTION* dir) {
  if (!dir) return E_POINTER;
  *dir = m_dir;
  return S_OK;
}

STDMETHODIMP Pin::QueryId(LPWSTR* id) { return CopyWide(m_name, id); }

STDMETHODIMP Pin::QueryAccept(const AM_MEDIA_TYPE* mt) {
  if (!mt) return E_POINTER;
  if (m_dir == PINDIR_OUTPUT) return S_FALSE;
  // Only the major type of the request is compared. The owner is asked about an encoded and a raw
  // type with no media and stream -1, so a filter's Accepts must cope with a null media.
  for (MType::Major m : {MType::Stream, MType::Audio, MType::Video, MType::Text})
    for (bool raw : {false, true}) {
      MType t;
      t.major = m;
      t.raw = raw;
      if (t.MajorGuid() == mt->majortype && m_owner->Accepts(*this, t)) return S_OK;
    }
  return S_FALSE;
}

// An output lists its offers. An input lists the type it is linked with, or nothing while
// unlinked.
STDMETHODIMP Pin::EnumMediaTypes(IEnumMediaTypes** out) {
  if (!out) return E_POINTER;
  *out = new TypeEnum(m_dir == PINDIR_OUTPUT ? Offered() : (m_linked ? std::vector<MType>{m_type} : std::vector<MType>{}));
  return S_OK;
}

STDMETHODIMP Pin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }

// Filters ---------------------------------------------------------------

Filter::~Filter() {
  // Without this, pins of other filters would keep pointers to destroyed pins. The derived part is
  // already gone, so this filter's own Disconnected is the empty base one, while owners at the
  // other end get their override.
  for (auto& p : m_pins) p->Unlink();
}

STDMETHODIMP_(ULONG) Filter::Release() {
  // The count is kept in a local because m_refs no longer exists after the delete.
  ULONG left = --m_refs;
  if (left == 0) delete this;
  return left;
}

STDMETHODIMP Filter::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IUnknown || iid == IID_IPersist || iid == IID_IMediaFilter || iid == IID_IBaseFilter) {
    *out = static_cast<IBaseFilter*>(this);
  } else {
    *out = Interface(iid);
    if (!*out) *out = TearOff(iid);
  }
  if (!*out) return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

// An iid gives the same object each time, with no reference added, so state set through it lasts
// as long as the filter. The lock is held across MakePrivate and is not recursive, so making a
// tear-off must not call TearOff on the same filter.
void* Filter::TearOff(REFIID iid) {
  std::lock_guard<std::mutex> g(m_tearLock);
  for (auto& [id, t] : m_tears)
    if (id == iid) return t->Ptr();
  std::unique_ptr<TearHolder> t = MakePrivate(this, iid);
  if (!t) return nullptr;
  void* p = t->Ptr();
  m_tears.emplace_back(iid, std::move(t));
  return p;
}

STDMETHODIMP Filter::GetClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = m_clsid;
  return S_OK;
}

STDMETHODIMP Filter::Stop() {
  m_state = State_Stopped;
  return S_OK;
}
STDMETHODIMP Filter::Pause() {
  m_state = State_Paused;
  return S_OK;
}
STDMETHODIMP Filter::Run(REFERENCE_TIME) {
  m_state = State_Running;
  return S_OK;
}
STDMETHODIMP Filter::GetState(DWORD, FILTER_STATE* state) {
  if (!state) return E_POINTER;
  *state = m_state;
  return S_OK;
}
STDMETHODIMP Filter::SetSyncSource(IReferenceClock*) { return S_OK; }
STDMETHODIMP Filter::GetSyncSource(IReferenceClock** clock) {
  if (!clock) return E_POINTER;
  *clock = nullptr;
  return S_FALSE;
}

STDMETHODIMP Filter::EnumPins(IEnumPins** out) {
  if (!out) return E_POINTER;
  *out = new PinEnum(this);
  return S_OK;
}

// The id is the pin's name, as QueryId gives it. The caller releases the pin.
STDMETHODIMP Filter::FindPin(LPCWSTR id, IPin** pin) {
  if (!id || !pin) return E_POINTER;
  *pin = PinNamed(std::u16string_view(id));
  if (!*pin) return VFW_E_NOT_FOUND;
  (*pin)->AddRef();
  return S_OK;
}

STDMETHODIMP Filter::QueryFilterInfo(FILTER_INFO* info) {
  if (!info) return E_POINTER;
  CopyName(m_name, info->achName, MAX_FILTER_NAME);
  // The caller gets a reference to release, though the filter's own link to its graph is not
  // counted.
  info->pGraph = m_graph ? static_cast<IFilterGraph*>(m_graph) : nullptr;
  if (info->pGraph) info->pGraph->AddRef();
  return S_OK;
}

STDMETHODIMP Filter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
  m_graph = graph ? dynamic_cast<Graph*>(graph) : nullptr;
  m_name = name ? std::u16string(name) : std::u16string();
  return S_OK;
}

STDMETHODIMP Filter::QueryVendorInfo(LPWSTR*) { return E_NOTIMPL; }

Pin* Filter::AddPin(std::u16string name, PIN_DIRECTION dir) {
  m_pins.push_back(std::make_unique<Pin>(this, std::move(name), dir));
  // The pointer stays valid as more pins are added, since the list holds its pins by pointer.
  return m_pins.back().get();
}

Pin* Filter::PinNamed(std::u16string_view name) const {
  for (auto& p : m_pins)
    if (p->Name() == name) return p.get();
  return nullptr;
}

std::string Filter::NameUtf8() const { return ToUtf8(m_name.empty() ? m_defaultName : m_name); }

// The private-call log -----------------------------------------------------

namespace {
std::mutex g_logLock;
std::vector<std::string>& Log() {
  // The list is never destroyed, so a call logged while the process exits still finds it.
  static auto* v = new std::vector<std::string>;
  return *v;
}
}  // namespace

void LogPrivateCall(const Filter* f, const char* iface, int slot, const std::string& args) {
  std::string line = (f ? f->NameUtf8() : std::string("?")) + "|" + iface + "|" + std::to_string(slot) + "|" + args;
  {
    // One lock covers the list and the file, so this process adds its lines to both in the same
    // order. If the file cannot be opened or written, the line is still kept in memory.
    std::lock_guard<std::mutex> g(g_logLock);
    Log().push_back(line);
    int fd = OpenPlatformFileForAppend(PlatformDir("dshow") + "/calls.log");
    if (fd >= 0) {
      std::string out = line + "\n";
      (void)!write(fd, out.data(), out.size());
      close(fd);
    }
  }
  DebugPrintf("[dshow] %s\n", line.c_str());
}

std::vector<std::string> PrivateCalls() {
  std::lock_guard<std::mutex> g(g_logLock);
  return Log();
}

void ClearPrivateCalls() {
  std::lock_guard<std::mutex> g(g_logLock);
  Log().clear();
}

std::vector<std::string> PrivateCallLog() { return PrivateCalls(); }
void ClearPrivateCallLog() { ClearPrivateCalls(); }

// Media files ----------------------------------------------------------------

std::shared_ptr<const MediaFile> MediaFile::Open(std::u16string_view devicePath, HRESULT* hr) {
  int fd = OpenDeviceFileForHost(devicePath);
  if (fd < 0) {
    DWORD e = GetLastError();
    *hr = e == ERROR_ACCESS_DENIED ? E_ACCESSDENIED : VFW_E_NOT_FOUND;
    return nullptr;
  }
  *hr = S_OK;
  // The MediaFile takes over fd and closes it when the last holder lets go.
  return std::make_shared<const MediaFile>(fd);
}

MediaFile::~MediaFile() {
  if (m_fd >= 0) close(m_fd);
}

size_t MediaFile::ReadAt(uint64_t offset, void* buf, size_t size) const {
  size_t got = 0;
  while (got < size) {
    // pread leaves the descriptor's own offset alone, so several readers can share this opening.
    // Short reads are continued; the end of the file or an error ends the loop with the bytes read
    // so far.
    ssize_t n = pread(m_fd, static_cast<char*>(buf) + got, size - got, off_t(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += size_t(n);
  }
  return got;
}

std::string MediaFile::ReadHead(size_t limit) const {
  std::string bytes;
  char buf[65536];
  while (bytes.size() < limit) {
    // With a limit of 100000 this asks for up to 65536 bytes and then for the rest, so the result
    // cannot grow past the limit.
    size_t n = ReadAt(bytes.size(), buf, std::min(sizeof buf, limit - bytes.size()));
    if (n == 0) break;
    bytes.append(buf, n);
  }
  return bytes;
}

// The root's media settings ---------------------------------------------------

bool MediaSettings::TakesCodec(const std::string& family) const {
  // Without a decoder line in the settings every family is taken. One such line turns the table
  // on, and then only exactly matching names pass.
  if (!haveTable) return true;
  return std::find(decoders.begin(), decoders.end(), family) != decoders.end();
}

MediaSettings ReadMediaSettings() {
  MediaSettings s;
  std::string text, line;
  ReadPlatformFile(PlatformDir("dshow") + "/media.conf", text, 64 << 10);
  std::istringstream f(text);
  while (std::getline(f, line)) {
    // The first two words of a line count: "decoder h264" adds h264, while "decoder=h264" is a
    // single word and matches no key.
    std::istringstream in(line);
    std::string key, value;
    in >> key >> value;
    if (key.empty() || key[0] == '#') continue;
    if (key == "asf" && value == "refused") s.asfRefused = true;
    if (key == "seek" && value == "refused") s.seekRefused = true;
    if (key == "decoder" && !value.empty()) {
      s.haveTable = true;
      s.decoders.push_back(value);
    }
  }
  return s;
}

}  // namespace platform::dshow

// Clearing the fields makes a second call do nothing. The structure itself is not freed.
void FreeMediaType(AM_MEDIA_TYPE& mt) {
  if (mt.cbFormat) {
    CoTaskMemFree(mt.pbFormat);
    mt.cbFormat = 0;
    mt.pbFormat = nullptr;
  }
  if (mt.pUnk) {
    mt.pUnk->Release();
    mt.pUnk = nullptr;
  }
}

// mt must come from CoTaskMemAlloc, as the types from TypeEnum's Next do. A structure on the stack
// takes FreeMediaType instead.
void DeleteMediaType(AM_MEDIA_TYPE* mt) {
  if (!mt) return;
  FreeMediaType(*mt);
  CoTaskMemFree(mt);
}
