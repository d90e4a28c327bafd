// Inside the media graph: filters, pins, media types and the GStreamer side.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dshow/dshow.h"

namespace platform::dshow {

class Graph;
class Filter;
class Pin;

// What the file holds, as GStreamer's discovery found it.
struct StreamInfo {
  enum Kind { Audio, Video, Text, Other } kind = Other;
  std::string streamId;
  std::string caps;       // the caps' structure name, "audio/mpeg", "video/x-h264"
  uint32_t fourcc = 0;    // video codec FourCC, 0 when unknown
  uint16_t formatTag = 0; // audio format tag
  int width = 0, height = 0, channels = 0, rate = 0;
  bool decodable = true;  // the root's decoder table takes it
};

// A media file opened once beneath the device root (a regular file, never
// through a link out of it): GStreamer and the platform's own readers read
// this opening, so nothing checked can change before it is read.
class MediaFile {
 public:
  // Null with *hr set when the path names no regular file of the root:
  // VFW_E_NOT_FOUND for a missing one, E_ACCESSDENIED for a FIFO, socket,
  // device or folder (refused at once, never waited on).
  static std::shared_ptr<const MediaFile> Open(std::u16string_view devicePath, HRESULT* hr);
  explicit MediaFile(int fd) : m_fd(fd) {}
  ~MediaFile();
  MediaFile(const MediaFile&) = delete;
  MediaFile& operator=(const MediaFile&) = delete;
  int Fd() const { return m_fd; }
  // The same opening by name, for a host library that opens files itself;
  // each open of it reads the same file with an offset of its own.
  std::string HostName() const { return "/proc/self/fd/" + std::to_string(m_fd); }
  // Up to `size` bytes at `offset`; what was read.
  size_t ReadAt(uint64_t offset, void* buf, size_t size) const;
  // At most `limit` bytes from the start.
  std::string ReadHead(size_t limit) const;

 private:
  int m_fd;
};

// The playback pipeline that found a file's streams, held for its first play (pipeline.cpp).
struct PreparedPlay;

struct MediaInfo {
  std::shared_ptr<const MediaFile> file;
  std::string container;  // the container caps' name, "" for a plain stream
  LONGLONG duration = 0;  // 100 ns
  bool seekable = true;
  std::vector<StreamInfo> streams;
  // Set when the streams were read off a playback pipeline: the first play takes it.
  std::shared_ptr<PreparedPlay> prepared;
};

// A pin's media type inside the graph.
struct MType {
  enum Major { Stream, Audio, Video, Text } major = Stream;
  bool raw = false;  // decoded samples (PCM, RGB, text lines)
  int stream = -1;   // index into the source's streams
  std::shared_ptr<const MediaInfo> media;
  GUID MajorGuid() const;
  GUID SubtypeGuid() const;
  void Fill(AM_MEDIA_TYPE& mt) const;
};

class Pin : public IPin {
 public:
  Pin(Filter* owner, std::u16string name, PIN_DIRECTION dir) : m_owner(owner), m_name(std::move(name)), m_dir(dir) {}
  virtual ~Pin() = default;

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP Connect(IPin* receive, const AM_MEDIA_TYPE* mt) override;
  STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) override;
  STDMETHODIMP Disconnect() override;
  STDMETHODIMP ConnectedTo(IPin** pin) override;
  STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* mt) override;
  STDMETHODIMP QueryPinInfo(PIN_INFO* info) override;
  STDMETHODIMP QueryDirection(PIN_DIRECTION* dir) override;
  STDMETHODIMP QueryId(LPWSTR* id) override;
  STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* mt) override;
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** out) override;
  STDMETHODIMP QueryInternalConnections(IPin** pins, ULONG* count) override;
  STDMETHODIMP EndOfStream() override { return S_OK; }
  STDMETHODIMP BeginFlush() override { return S_OK; }
  STDMETHODIMP EndFlush() override { return S_OK; }
  STDMETHODIMP NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

  Filter* Owner() const { return m_owner; }
  const std::u16string& Name() const { return m_name; }
  PIN_DIRECTION Dir() const { return m_dir; }
  Pin* Peer() const { return m_linked ? m_peer : nullptr; }
  Pin* RawPeer() const { return m_peer; }
  void DropPeer() { m_peer = nullptr; m_linked = false; }
  const MType& Type() const { return m_type; }
  // Types an output offers (the first is its preferred one).
  std::vector<MType> Offered() const;
  bool Accepts(const MType& t) const;
  // Joins this output to `in` with `t` (no checks of graph membership).
  HRESULT Join(Pin* in, const MType& t);
  void Unlink();  // both ends

 private:
  Filter* m_owner;
  std::u16string m_name;
  PIN_DIRECTION m_dir;
  // Not counted: a filter leaving its graph is cut from every pin. Each end
  // disconnects on its own; the link goes when neither end holds it.
  Pin* m_peer = nullptr;
  bool m_linked = false;
  MType m_type;
};

// A tear-off interface kept by its filter.
struct TearHolder {
  virtual ~TearHolder() = default;
  virtual void* Ptr() = 0;
};

// The base of every filter. One reference count for the filter, its pins and
// its interfaces; its link to its graph is not counted.
class Filter : public IBaseFilter {
 public:
  Filter(const CLSID& clsid, std::u16string defaultName) : m_clsid(clsid), m_defaultName(std::move(defaultName)) {}
  virtual ~Filter();

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP GetClassID(CLSID* clsid) override;
  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Run(REFERENCE_TIME start) override;
  STDMETHODIMP GetState(DWORD msTimeout, FILTER_STATE* state) override;
  STDMETHODIMP SetSyncSource(IReferenceClock* clock) override;
  STDMETHODIMP GetSyncSource(IReferenceClock** clock) override;
  STDMETHODIMP EnumPins(IEnumPins** out) override;
  STDMETHODIMP FindPin(LPCWSTR id, IPin** pin) override;
  STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override;
  STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
  STDMETHODIMP QueryVendorInfo(LPWSTR* info) override;

  // Interfaces beyond the filter's own; null when not offered.
  virtual void* Interface(REFIID) { return nullptr; }
  // Input acceptance and output offers; by default an input takes nothing.
  virtual bool Accepts(const Pin&, const MType&) const { return false; }
  virtual std::vector<MType> Offered(const Pin&) const { return {}; }
  virtual void Connected(Pin&) {}
  virtual void Disconnected(Pin&) {}
  // Renderers end a stream: the graph counts them for EC_COMPLETE.
  virtual bool IsRenderer() const { return false; }
  virtual bool IsVideoRenderer() const { return false; }
  // The graph's state changes reach filters here (under the graph's lock).
  virtual void StateChanged(FILTER_STATE) {}

  Pin* AddPin(std::u16string name, PIN_DIRECTION dir);
  Pin* PinNamed(std::u16string_view name) const;
  const std::vector<std::unique_ptr<Pin>>& Pins() const { return m_pins; }
  Graph* GraphOf() const { return m_graph; }
  const std::u16string& Name() const { return m_name; }
  const std::u16string& DefaultName() const { return m_defaultName; }
  const CLSID& ClassId() const { return m_clsid; }
  std::string NameUtf8() const;
  FILTER_STATE State() const { return m_state; }
  void SetGraph(Graph* g, std::u16string name) { m_graph = g; m_name = std::move(name); }

  // The chip maker's private interface `iid`, made once.
  void* TearOff(REFIID iid);

 protected:
  std::mutex m_tearLock;
  std::vector<std::pair<GUID, std::unique_ptr<TearHolder>>> m_tears;
  std::atomic<ULONG> m_refs{1};
  CLSID m_clsid;
  std::u16string m_defaultName;
  std::u16string m_name;
  Graph* m_graph = nullptr;
  FILTER_STATE m_state = State_Stopped;
  std::vector<std::unique_ptr<Pin>> m_pins;
};

// A private interface torn off a filter: its references are the filter's.
template <class I>
struct Tear : I {
  Filter* o;
  explicit Tear(Filter* f) : o(f) {}
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override { return o->QueryInterface(iid, out); }
  STDMETHODIMP_(ULONG) AddRef() override { return o->AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return o->Release(); }
};

// One tear-off kept by its filter as I.
template <class T, class I>
struct Holder : TearHolder {
  T t;
  explicit Holder(Filter* f) : t(f) {}
  void* Ptr() override { return static_cast<I*>(&t); }
};

template <class T, class I>
std::unique_ptr<TearHolder> Hold(Filter* f) {
  return std::make_unique<Holder<T, I>>(f);
}

// Hands `obj` out as `iid` (one reference for the caller) or releases it.
HRESULT Hand(IUnknown* obj, REFIID iid, void** out);
// The private interfaces each filter offers (private.cpp); null when not.
std::unique_ptr<TearHolder> MakePrivate(Filter* f, REFIID iid);
HRESULT CopyWide(const std::u16string& s, LPWSTR* out);  // CoTaskMemAlloc'd copy

// The private-call log: "filter|interface|slot|arguments" lines, kept for
// tests and written to the debug output and <root>/platform/dshow/calls.log.
void LogPrivateCall(const Filter* f, const char* iface, int slot, const std::string& args);
// A call's numbers as the log writes them: "1,2,3".
inline std::string LoggedValues(std::initializer_list<long long> v) {
  std::string s;
  for (long long x : v) s += (s.empty() ? "" : ",") + std::to_string(x);
  return s;
}
std::vector<std::string> PrivateCalls();
void ClearPrivateCalls();

// The root's media settings (<root>/platform/dshow/media.conf).
struct MediaSettings {
  bool asfRefused = false;
  bool seekRefused = false;  // every source says it cannot seek, as a unit's may
  bool haveTable = false;
  std::vector<std::string> decoders;  // "h264", "mpeg4", "mp3", ...
  bool TakesCodec(const std::string& family) const;
};
MediaSettings ReadMediaSettings();

// Discovery of an opened media file; E_* codes on failure.
HRESULT Discover(std::shared_ptr<const MediaFile> file, std::shared_ptr<const MediaInfo>* out);
// The same answers read off the file's playback pipeline, made once and kept
// (its streams held at their first samples) for the graph's first play.
HRESULT Prepare(std::shared_ptr<const MediaFile> file, std::shared_ptr<const MediaInfo>* out);
// The packet id a transport stream's demultiplexer puts at the end of a
// stream's id (".../000001e0"); -1 for other containers' streams.
int StreamPid(const std::string& streamId);
// The decoder-table family of caps ("video/x-h264" -> "h264").
std::string CodecFamily(const std::string& caps, const StreamInfo* s = nullptr);

void EnsureGstreamer();

}  // namespace platform::dshow
