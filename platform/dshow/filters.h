// The platform's filters: sources, the demultiplexer, decoders, the chip
// maker's audio filters, renderers and the caption filters.
#pragma once

#include <condition_variable>
#include <deque>

#include "audio/waveout.h"
#include "dshow/captions.h"
#include "dshow/equaliser.h"
#include "dshow/graph_private.h"

struct _GstTagList;
struct _GstBuffer;

namespace platform::dshow {

// A sample's bytes, read only and shared: a copy of a sample shares them, and a
// decoded frame stays in GStreamer's buffer, back in its pool once the last
// holder lets it go, so no frame is copied on its way to the plane.
class SampleBytes {
 public:
  SampleBytes() = default;
  // Holds a reference to the buffer (or a copy of its bytes); empty when it does not map.
  static SampleBytes Of(_GstBuffer* buf, bool copy = false);
  void assign(const uint8_t* from, const uint8_t* to);  // its own copy
  const uint8_t* data() const { return m_p.get(); }
  size_t size() const { return m_n; }
  bool empty() const { return m_n == 0; }
  const uint8_t* begin() const { return data(); }
  const uint8_t* end() const { return data() + m_n; }

 private:
  std::shared_ptr<const uint8_t> m_p;
  size_t m_n = 0;
};

// Decoded samples from GStreamer to a renderer, in stream order.
struct Sample {
  SampleBytes data;
  LONGLONG time = 0;  // stream time, 100 ns
  int width = 0, height = 0, stride = 0;
  int rate = 0, channels = 0;
  bool eos = false;
  uint64_t tag = 0;
  // A video sample without data: the same picture as the one before it
  // (a still source repeating its frame).
  bool repeat = false;
};

class Feed {
 public:
  explicit Feed(size_t maxItems) : m_max(maxItems) {}
  void Push(Sample s);  // a streaming thread; waits while full
  // Waits for the next current sample; false when closed.
  bool Pop(Sample& s);
  void FlushStart();
  void FlushStop();    // later samples are new
  void ExpectFlush();  // a seek is on its way: drop until its flush is done
  void Close();
  void MarkDead();  // no stream will come: every pop is an end

 private:
  bool m_dead = false;
  std::mutex m_m;
  std::condition_variable m_cv;
  std::deque<Sample> m_q;
  size_t m_max;
  bool m_flushing = false, m_closed = false;
  bool m_full = false;  // a push waits for room
  uint64_t m_done = 0, m_wanted = 0;
  bool m_reading = false;  // its renderer has taken from it
};

// What a filter does; one class carries every role.
enum class Role {
  Source, Demux, AudioDecoder, VideoDecoder, NullVideoDecoder, Deq, OutputControl,
  CaptionSource, CaptionParser, CaptionRenderer, Tee, Duplicator, Camera, Tuner, PadParser, DataSink, Other,
  AudioRenderer, VideoRenderer,
};

class RoleFilter : public Filter {
 public:
  RoleFilter(const CLSID& clsid, std::u16string name, Role role) : Filter(clsid, std::move(name)), m_role(role) {}
  Role GetRole() const { return m_role; }
  bool Accepts(const Pin& p, const MType& t) const override;
  std::vector<MType> Offered(const Pin& p) const override;
  std::shared_ptr<const MediaInfo> media;  // sources and the demultiplexer

  // The equaliser's setting (enable, gains in dB of five bands, frequencies).
  using Eq = EqRecord;
  Eq eq;
  std::mutex eqLock;
  void* element = nullptr;  // the pipeline's equaliser while one runs
  int eqRate = 0;           // the rate of the audio it gets, once known
  void ApplyEq();

  // The demultiplexer's chosen subtitle stream (0 the first of the file's text streams).
  std::atomic<LONG> subtitle{0};
  // A caption source's cues, as the pipeline reads its text stream.
  void AddCue(CaptionCue c);
  std::u16string CueAt(LONGLONG time);
  std::shared_ptr<const CaptionPicture> PictureAt(LONGLONG time);

 private:
  Role m_role;
  std::mutex m_cueLock;
  std::vector<CaptionCue> m_cues;  // by start time
};

// A renderer: a platform thread presents its feed's samples in the graph's time.
class Renderer : public Filter {
 public:
  Renderer(const CLSID& clsid, std::u16string name, std::u16string pin, MType::Major major);
  ~Renderer() override;
  bool Accepts(const Pin&, const MType& t) const override { return t.major == m_major && t.raw; }
  bool IsRenderer() const override { return true; }

  // The pipeline's feed; the thread runs from Start to Halt.
  void Start(std::shared_ptr<Feed> feed);
  void Halt();
  void Wake();
  void Sought();  // a seek: what is held is stale
  bool Prerolled() const { return m_prerolled.load(); }
  int Stream() const;  // the stream index of the connected input, -1

 protected:
  virtual void Present(Sample& s) = 0;
  virtual void Preroll(Sample&) {}
  virtual void Ended() {}    // all presented, before the graph hears of it
  virtual void Flushed() {}  // after a seek or halt
  virtual void Halted() {}   // after a halt only
  virtual bool PacedByDevice() const { return false; }
  virtual bool TakeStill(Sample&) { return false; }
  static DWORD WINAPI ThreadMain(LPVOID self);
  void Loop();

  MType::Major m_major;
  std::shared_ptr<Feed> m_feed;
  HANDLE m_thread = nullptr;
  HANDLE m_wake = nullptr;
  std::atomic<bool> m_quit{false};
  std::atomic<bool> m_prerolled{false};
  std::atomic<uint64_t> m_seekGen{0};
};

class AudioRenderer : public Renderer, public IReferenceClock, public IBasicAudio {
 public:
  AudioRenderer();
  ~AudioRenderer() override;
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override { return Filter::QueryInterface(iid, out); }
  STDMETHODIMP_(ULONG) AddRef() override { return Filter::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return Filter::Release(); }
  void* Interface(REFIID iid) override;
  STDMETHODIMP GetTime(REFERENCE_TIME* time) override;
  STDMETHODIMP AdviseTime(REFERENCE_TIME, REFERENCE_TIME, HEVENT, DWORD_PTR*) override { return E_NOTIMPL; }
  STDMETHODIMP AdvisePeriodic(REFERENCE_TIME, REFERENCE_TIME, HSEMAPHORE, DWORD_PTR*) override { return E_NOTIMPL; }
  STDMETHODIMP Unadvise(DWORD_PTR) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfoCount(UINT* n) override {
    if (n) *n = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, void*, void*, void*, UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP put_Volume(LONG v) override;
  STDMETHODIMP get_Volume(LONG* v) override;
  STDMETHODIMP put_Balance(LONG b) override;
  STDMETHODIMP get_Balance(LONG* b) override;

 protected:
  void Present(Sample& s) override;
  void Ended() override;
  void Flushed() override;
  bool PacedByDevice() const override { return true; }

 public:
  // A broadcast's audio tells the graph of its first samples (0x120, 0x8195).
  void AnnounceFirstAudio(bool on) { m_announce = on; }

 private:
  std::atomic<bool> m_announce{false};
  bool Open(int rate, int channels);
  void CloseDevice();
  void Write(const uint8_t* p, size_t n);
  void WaitFree(bool all);
  std::atomic<LONG> m_volume{0};
  LONG m_balance = 0;
  HWAVEOUT m_wave = nullptr;
  HANDLE m_done = nullptr;
  int m_rate = 0, m_channels = 0;
  size_t m_chunkBytes = 0;
  std::vector<uint8_t> m_pending;
  struct Buf {
    WAVEHDR hdr{};
    std::vector<uint8_t> bytes;
    bool busy = false;
  };
  Buf m_bufs[3];
};

// Pictures into the video plane at the renderer's rectangle, keyed by its colour.
class VideoRenderer : public Renderer {
 public:
  VideoRenderer(const CLSID& clsid, std::u16string pin);
  bool IsVideoRenderer() const override { return true; }
  void* Interface(REFIID iid) override;

  struct Rect {
    int flags = 1, x = 0, y = 0, w = 800, h = 480;
  };
  void SetGeometry(const Rect& r);
  Rect Geometry() const;
  void SetKey(int r, int g, int b);
  void SetSecondDisplay(bool second) { m_second = second; }
  // A picture to show from another thread (a slide), once the renderer's own
  // feed has ended; its thread shows it at the stream time it then reads.
  void PostStill(Sample s);
  int VideoWidth() const { return m_vw.load(); }
  int VideoHeight() const { return m_vh.load(); }
  void Redraw();

 protected:
  void Present(Sample& s) override;
  void Preroll(Sample& s) override;
  void Halted() override;  // a stop: the next run has its first frame again (a seek has not)
  bool TakeStill(Sample& s) override;

 private:
  void Draw(const Sample& s);
  Sample m_still;
  bool m_haveStill = false;
  mutable std::mutex m_lock;
  Rect m_geo;
  bool m_second = false;
  COLORREF m_key = 0x00100010;  // RGB(16,0,16)
  Sample m_last;
  bool m_drawn = false;  // this renderer's picture is on the plane
  uint64_t m_planeVersion = 0;  // the plane's version after this renderer last drew
  bool m_first = true;
  LONGLONG m_lastTimeEvent = -1;
  std::atomic<int> m_vw{0}, m_vh{0};
};

// A filter of a class the platform carries, as the device names it; null when none.
Filter* MakeFilter(const CLSID& clsid);
// The T-DMB graph's own filters (tuner.cpp); null for other classes.
Filter* MakeTdmbFilter(const CLSID& clsid);
// The end of a broadcast's recording: true when it starts again, false when
// the tuner has lost its signal there.
bool BroadcastEnded(RoleFilter* tuner);
// Hands a running stream's tags to a PAD parser (its text and slides).
void DeliverPadTags(RoleFilter* padParser, const _GstTagList* tags);
class VideoRenderer;
// Readies a PAD parser's programme data for a run from `start`; `slides` is the
// video renderer behind it (null when none).
void PreparePad(RoleFilter* padParser, VideoRenderer* slides, LONGLONG start);
// A JPEG or PNG picture (at most 4 MB, 2048×2048) as one BGRx sample.
bool DecodePicture(std::u16string_view devicePath, Sample* out);
// The same from the picture's bytes (a cover carried in a stream's tags).
bool DecodePictureBytes(std::string_view bytes, Sample* out);
RoleFilter* MakeSource(std::shared_ptr<const MediaInfo> media, bool async);
RoleFilter* MakeDemux(std::shared_ptr<const MediaInfo> media);
Filter* MakeDecoderFor(const MType& t);
Filter* MakeRendererFor(const MType& t);
RoleFilter* AsRole(Filter* f, Role r);
bool ScalerPresent();  // both driver keys of the scaler exist

}  // namespace platform::dshow
