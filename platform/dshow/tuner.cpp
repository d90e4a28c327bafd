// The T-DMB graph's filters: the tuner, which delivers the recording of the
// frequency it was tuned to; the system parser, which splits a DMB transport
// stream into its video and audio; the PAD parser, which reads a DAB service's
// text and slides; and the data acquisition filter, which takes the data path.
#include "dshow/tuner.h"

#include <gst/gst.h>

#include <atomic>
#include <algorithm>
#include <charconv>
#include <sstream>
#include <thread>

#include "dshow/filters.h"
#include "dshow/graph.h"
#include "dshow/qvx.h"
#include "kernel/debug.h"
#include "kernel/devroot.h"
#include "kernel/object.h"
#include "kernel/sync.h"
#include "kernel/threads.h"
#include "kernel/strings.h"

namespace platform::dshow {

namespace {

// Short names for the pin tables in MakeTdmbFilter.
constexpr PIN_DIRECTION In = PINDIR_INPUT;
constexpr PIN_DIRECTION Out = PINDIR_OUTPUT;

// Index into m's streams of the first one of this kind, -1 when there is none. The loop tests m
// before its streams, so a null m gives -1 too.
int FirstStream(const MediaInfo* m, StreamInfo::Kind kind) {
  for (size_t i = 0; m && i < m->streams.size(); ++i)
    if (m->streams[i].kind == kind) return int(i);
  return -1;
}

// Returns the untouched default type when the kind is missing; Offered reads a negative stream as
// "nothing to offer". The type shares ownership of the media, so it stays usable after the tuner
// moves to another broadcast.
MType StreamOf(const std::shared_ptr<const MediaInfo>& m, StreamInfo::Kind kind) {
  MType t;
  int i = FirstStream(m.get(), kind);
  if (i < 0) return t;
  t.major = kind == StreamInfo::Audio ? MType::Audio : MType::Video;
  t.stream = i;
  t.media = m;
  return t;
}

// The type agreed on the first connected input, or null. The pointer leads into the pin itself, so
// use it at once and don't keep it.
const MType* InputType(const Filter& f) {
  for (auto& p : f.Pins())
    if (p->Dir() == PINDIR_INPUT && p->Peer()) return &p->Type();
  return nullptr;
}

// One class plays four roles, told apart by GetRole(), and each role uses just part of the
// members. m_mediaLock covers what the tuner plays, m_padLock the callbacks and programme data.
// Two threads may run: the parser's, through StartPad and EndPad, and the data reader, through
// StartData and StopData.
class TdmbFilter : public RoleFilter {
 public:
  using RoleFilter::RoleFilter;

  // The system parser needs a stream whose contents are already discovered, since its outputs are
  // built from that list. The PAD parser wants audio still encoded, hence the test on raw.
  bool Accepts(const Pin&, const MType& t) const override {
    switch (GetRole()) {
      case Role::Demux: return t.major == MType::Stream && t.media && !t.media->streams.empty();
      case Role::PadParser: return t.major == MType::Audio && !t.raw;
      case Role::DataSink: return t.major == MType::Stream;
      default: return false;
    }
  }

  std::vector<MType> Offered(const Pin& p) const override {
    std::shared_ptr<const MediaInfo> m;
    {
      // Take a reference under the lock and work on that: TuneBroadcast may swap the media
      // meanwhile, but the old one lives until m goes.
      std::lock_guard<std::mutex> l(m_mediaLock);
      m = media;
    }
    if (GetRole() == Role::Tuner) {
      if (!m || m->streams.empty()) return {};  // no signal
      // AOut carries the first audio stream alone; TSOut and DOut both offer the whole recording.
      if (p.Name() == u"AOut") {
        MType t = StreamOf(m, StreamInfo::Audio);
        return t.stream < 0 ? std::vector<MType>{} : std::vector<MType>{t};
      }
      MType t;
      t.major = MType::Stream;
      t.media = m;
      return {t};
    }
    if (GetRole() == Role::Demux) {
      // Goes by the type on the connected input, so an unconnected parser offers nothing.
      const MType* in = InputType(*this);
      if (!in || !in->media) return {};
      MType t = StreamOf(in->media, p.Name() == u"Video Out" ? StreamInfo::Video : StreamInfo::Audio);
      return t.stream < 0 ? std::vector<MType>{} : std::vector<MType>{t};
    }
    if (GetRole() == Role::PadParser) {
      // Raw video without media: the pictures don't come from the recording but are posted to the
      // renderer by PadLoop or Tags.
      MType t;
      t.major = MType::Video;
      t.raw = true;
      return {t};
    }
    return {};
  }

  void Connected(Pin& p) override {
    // The parser's streams are those of the stream it was given.
    if (GetRole() == Role::Demux && p.Dir() == PINDIR_INPUT) {
      std::lock_guard<std::mutex> l(m_mediaLock);
      media = p.Type().media;
    }
  }
  void Disconnected(Pin& p) override {
    if (GetRole() == Role::Demux && p.Dir() == PINDIR_INPUT) {
      std::lock_guard<std::mutex> l(m_mediaLock);
      media.reset();
    }
  }

  // Programme data from the recording's own tags, used when PreparePad found no fixture entry. A
  // title goes to the text callback, an image to the renderer and the slide callback.
  void Tags(const GstTagList* tags) {
    PadTextFn textFn;
    PadSlideFn slideFn;
    void* ctx;
    {
      std::lock_guard<std::mutex> l(m_padLock);
      if (m_fromFixture) return;  // the fixture's programme data stands
      // The callbacks are copied and called after the lock is released; one that called
      // SetCallbacks under it would deadlock, as the mutex is not recursive.
      textFn = m_text;
      slideFn = m_slide;
      ctx = m_context;
    }
    gchar* title = nullptr;
    // GStreamer hands out a copy of the string, which must be released with g_free.
    if (gst_tag_list_get_string(tags, GST_TAG_TITLE, &title) && title) {
      std::u16string text = FromUtf8(title);
      g_free(title);
      if (textFn) textFn(ctx, text.c_str());
    }
    GstSample* image = nullptr;
    // The sample comes with a reference of ours, but its buffer still belongs to it. So the bytes
    // are copied out before the unref below.
    if (gst_tag_list_get_sample(tags, GST_TAG_IMAGE, &image) && image) {
      // The cover is the service's slide, drawn on the renderer behind as the fixture's are.
      std::string bytes;
      GstMapInfo map;
      GstBuffer* buf = gst_sample_get_buffer(image);
      if (buf && gst_buffer_map(buf, &map, GST_MAP_READ)) {
        bytes.assign(reinterpret_cast<const char*>(map.data), map.size);
        gst_buffer_unmap(buf, &map);
      }
      gst_sample_unref(image);
      VideoRenderer* renderer;
      bool again;
      {
        std::lock_guard<std::mutex> l(m_padLock);
        renderer = m_coverRenderer;
        again = !bytes.empty() && bytes == m_cover;  // the tags come again as the recording loops
        m_cover = bytes;
      }
      Sample picture;
      if (renderer && !again && DecodePictureBytes(bytes, &picture)) renderer->PostStill(std::move(picture));
      if (slideFn && !again) slideFn(ctx);
    }
  }

  // All three change under one lock, so a reader can't pair a new function with an old context.
  void SetCallbacks(PadTextFn text, PadSlideFn slide, void* context) {
    std::lock_guard<std::mutex> l(m_padLock);
    m_text = text;
    m_slide = slide;
    m_context = context;
  }

  // Guards media, recording and the four fields below. Mutable because Offered, a const method,
  // locks it.
  mutable std::mutex m_mediaLock;
  // Negative when there is none; StartData then starts no reader.
  int dataPid = -1;  // the tuner's data service
  bool loops = true;
  bool ended = false;                         // a recording that does not loop ran out
  bool inSync = true;                         // a transport stream whose packets keep their sync

  // May be called while the reader runs: ReadData fetches the pair anew for each block, so a
  // change takes effect with the next one.
  void SetDataCallback(DataPacketFn fn, void* context) {
    std::lock_guard<std::mutex> l(m_padLock);
    m_data = fn;
    m_dataContext = context;
  }

  // The data acquisition runs with its graph: it reads the data service's
  // packets from the tuner's recording and hands them on.
  void StateChanged(FILTER_STATE state) override {
    // Pausing ends the thread just as stopping does. Its handle stays open until a later
    // EndPad(true), from StartPad, PreparePad or the destructor, joins it.
    if (GetRole() == Role::PadParser) {
      // Told under the graph's lock: the parser's thread is only asked to end here.
      if (state == State_Running) StartPad();
      else EndPad(false);
    }
    // Unlike the parser's thread, the reader is joined right here, so the state change waits for a
    // data callback in progress to return.
    if (GetRole() != Role::DataSink) return;
    if (state == State_Running) StartData();
    else StopData();
  }
  ~TdmbFilter() override {
    // Both threads use this object, so they are joined before any member goes. The event is closed
    // last, because the parser's thread waits on it and EndPad sets it.
    StopData();
    EndPad(true);
    if (m_padWake) CloseHandle(m_padWake);
  }

  std::u16string recording;  // the tuner's device path, "" when none

  // The fixture's programme data for the recording the tuner upstream plays:
  // the slides decoded for `slides` (the video renderer behind, or null), the
  // first shown at once.
  void PreparePad(VideoRenderer* slides, LONGLONG) {
    // The old thread must be gone before its slides and renderer are replaced.
    EndPad(true);
    std::u16string rec = UpstreamRecording();
    TunerService service;
    // The first service with this recording, compared without case, wins. Entries with neither
    // text nor slides are passed over, so a later entry for the same recording can still supply
    // them.
    bool found = false;
    if (!rec.empty())
      for (TunerService& s : ReadTunerFixture())
        if (!s.recording.empty() && ToLower(s.recording) == ToLower(rec) && (!s.padText.empty() || !s.slides.empty())) {
          service = std::move(s);
          found = true;
          break;
        }
    std::vector<std::u16string> files;
    for (const std::u16string& path : service.slides) {
      ResolvedPath rp = ResolveDevicePath(path);
      if (rp.status == PathStatus::Ok && rp.exists) files.push_back(path);
      else DebugPrintf("[dshow] slide %s is not there\n", ToUtf8(path).c_str());
    }
    // Pictures are decoded as they come up, one held at a time.
    size_t first = files.size();
    // first == files.size() means no picture decoded. With three files of which the first is
    // damaged, i = 0 fails, i = 1 sets first to 1 and the loop ends with that picture in hand.
    Sample picture;
    if (slides)
      for (size_t i = 0; i < files.size() && first == files.size(); ++i)
        if (DecodePicture(files[i], &picture)) first = i;
    {
      std::lock_guard<std::mutex> l(m_padLock);
      m_fromFixture = found;
      m_padText = service.padText;
      m_slideFiles = std::move(files);
      m_slideAt = first;
      // Left null when nothing decoded, which tells PadLoop to deliver the text and finish.
      m_slideRenderer = first < m_slideFiles.size() ? slides : nullptr;
      m_coverRenderer = slides;
      // Forgetting the last cover lets the same image be drawn again in the new run.
      m_cover.clear();
    }
    // first can drop below the count only inside the loop guarded by slides, so slides is not null
    // here.
    if (first < m_slideFiles.size()) slides->PostStill(std::move(picture));
  }

 private:
  // The tuner behind the parser's input, through a tee.
  std::u16string UpstreamRecording() {
    // Walks from peer to peer towards the source, through at most four filters. With a tee
    // between, depth 0 sees the tee and moves to its input, and depth 1 finds the tuner. A filter
    // without an input ends the walk.
    Pin* in = PinNamed(u"XForm In");
    for (int depth = 0; in && in->Peer() && depth < 4; ++depth) {
      Filter* up = in->Peer()->Owner();
      if (auto* t = dynamic_cast<TdmbFilter*>(up); t && t->GetRole() == Role::Tuner) {
        // This is the tuner's lock, not our own: TuneBroadcast may be rewriting the path.
        std::lock_guard<std::mutex> l(t->m_mediaLock);
        return t->recording;
      }
      in = nullptr;
      for (auto& p : up->Pins())
        if (p->Dir() == PINDIR_INPUT) in = p.get();
    }
    return {};
  }

  void StartPad() {
    // Joins a thread that StateChanged merely asked to end; otherwise its handle would be
    // overwritten, and clearing the quit flag below could let it run on.
    EndPad(true);
    {
      std::lock_guard<std::mutex> l(m_padLock);
      // Without a fixture entry there is nothing to time; Tags delivers the programme data
      // instead.
      if (!m_fromFixture) return;
    }
    // A manual-reset event: a wake set before the thread reaches its wait is kept. It and the quit
    // flag are cleared after the old thread is joined and before the new one starts.
    if (!m_padWake) m_padWake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ResetEvent(m_padWake);
    m_padQuit = false;
    m_padThread = CreateThread(nullptr, 0, &TdmbFilter::PadMain, this, 0, nullptr);
  }
  // The thread never takes the graph's lock, so waiting for it is safe anywhere.
  void EndPad(bool wait) {
    if (!m_padThread) return;
    // The flag goes first, so that a thread woken by the event already sees it.
    m_padQuit = true;
    SetEvent(m_padWake);
    // The handle is kept on purpose: it marks a thread that still has to be joined.
    if (!wait) return;
    WaitForSingleObject(m_padThread, INFINITE);
    CloseHandle(m_padThread);
    m_padThread = nullptr;
  }
  static DWORD WINAPI PadMain(LPVOID self) {
    static_cast<TdmbFilter*>(self)->PadLoop();
    return 0;
  }
  // The text at once; each slide in turn, shown for ten seconds.
  void PadLoop() {
    PadTextFn textFn;
    PadSlideFn slideFn;
    void* ctx;
    std::u16string text;
    VideoRenderer* renderer;
    std::vector<std::u16string> files;
    size_t at;
    {
      // Everything is copied once, so callbacks and decoding run without the lock. Callbacks
      // changed later reach this thread only when it is started again.
      std::lock_guard<std::mutex> l(m_padLock);
      textFn = m_text;
      slideFn = m_slide;
      ctx = m_context;
      text = m_padText;
      renderer = m_slideRenderer;
      files = m_slideFiles;
      at = m_slideAt;
    }
    if (!text.empty() && textFn) textFn(ctx, text.c_str());
    if (!renderer) return;
    if (slideFn) slideFn(ctx);  // the first, shown as the graph started
    // With a single slide there is nothing to turn to, and the thread ends.
    while (files.size() > 1) {
      // Returns after ten seconds or as soon as EndPad sets the event; the flag tells the two
      // apart.
      WaitForSingleObject(m_padWake, 10000);
      if (m_padQuit) return;
      // The next picture that decodes; one that does not is passed over.
      bool shown = false;
      // Starts after the current slide and comes round to it last. With three files and at = 2 the
      // order is 0, 1, 2, so a lone readable slide is shown again.
      for (size_t k = 1; k <= files.size() && !shown; ++k) {
        size_t i = (at + k) % files.size();
        Sample picture;
        if (!DecodePicture(files[i], &picture)) continue;
        renderer->PostStill(std::move(picture));
        at = i;
        shown = true;
      }
      // Not even the current slide decodes any more, so the thread gives up rather than trying for
      // ever.
      if (!shown) return;
      if (slideFn) slideFn(ctx);
    }
  }

  // Non-null from the start until the join, even if PadLoop has already returned.
  HANDLE m_padThread = nullptr;
  HANDLE m_padWake = nullptr;
  std::atomic<bool> m_padQuit{false};
  // True when PreparePad found an entry: StartPad then runs the thread and Tags stands back.
  bool m_fromFixture = false;
  std::u16string m_padText;
  std::vector<std::u16string> m_slideFiles;  // device paths
  size_t m_slideAt = 0;                   // the one shown first
  // Not owned. The parser's thread posts to it, so the renderer must outlive that thread.
  VideoRenderer* m_slideRenderer = nullptr;
  VideoRenderer* m_coverRenderer = nullptr;  // where a cover from the tags is drawn
  std::string m_cover;                       // the cover last shown, as its bytes

  void StartData() {
    // Still joinable after reading to the end, so a finished reader is not started again until
    // StopData has joined it.
    if (m_reader.joinable()) return;
    Pin* in = PinNamed(u"Data In");
    // Only a tuner connected directly counts; unlike UpstreamRecording, this does not look through
    // a tee.
    auto* tuner = in && in->Peer() ? dynamic_cast<TdmbFilter*>(in->Peer()->Owner()) : nullptr;
    if (!tuner || tuner->GetRole() != Role::Tuner) return;
    std::shared_ptr<const MediaFile> file;
    int pid;
    {
      // File and packet id are taken together under the tuner's lock; the reader then works on its
      // own copies, whatever is tuned later.
      std::lock_guard<std::mutex> l(tuner->m_mediaLock);
      if (!tuner->media || tuner->dataPid < 0) return;
      file = tuner->media->file;
      pid = tuner->dataPid;
    }
    m_stop = false;
    // The lambda's shared pointer keeps the file alive for the thread, and the join in the
    // destructor does the same for this object.
    m_reader = std::thread([this, file, pid] { ReadData(*file, pid); });
  }
  void StopData() {
    m_stop = true;
    if (m_reader.joinable()) m_reader.join();
  }
  // Picks the packets of one id out of the transport stream and hands them on whole, headers
  // included, ten at a time: 10 * 188 = 1880 bytes.
  void ReadData(const MediaFile& file, int pid) {
    constexpr size_t kPacket = 188, kBlock = 10;
    std::vector<BYTE> block;
    BYTE packet[kPacket];
    // The callback runs outside the lock. Its buffer is cleared and reused afterwards, so the
    // receiver must copy what it wants to keep.
    auto hand = [&] {
      DataPacketFn fn;
      void* ctx;
      {
        std::lock_guard<std::mutex> l(m_padLock);
        fn = m_data;
        ctx = m_dataContext;
      }
      if (fn && !block.empty()) fn(block.data(), DWORD(block.size()), ctx);
      block.clear();
    };
    for (uint64_t at = 0; !m_stop && file.ReadAt(at, packet, kPacket) == kPacket; at += kPacket) {
      if (packet[0] != 0x47) break;  // lost sync: the rest is not a stream
      // The id is 13 bits: the low five of byte 1, then byte 2. Bytes 0x41 0x23 give 0x0123, that
      // is 291; the mask drops the flag bits above.
      if ((((packet[1] & 0x1F) << 8) | packet[2]) != pid) continue;
      block.insert(block.end(), packet, packet + kPacket);
      if (block.size() == kPacket * kBlock) hand();
    }
    // At the end of the file or at lost sync the last, shorter block still goes out; after a stop
    // it is dropped.
    if (!m_stop) hand();
  }

  std::thread m_reader;
  std::atomic<bool> m_stop{false};
  // This pair is guarded by m_padLock as well, although it serves the data sink and not the PAD
  // parser.
  DataPacketFn m_data = nullptr;
  void* m_dataContext = nullptr;

  std::mutex m_padLock;
  PadTextFn m_text = nullptr;
  PadSlideFn m_slide = nullptr;
  void* m_context = nullptr;
};

TdmbFilter* Make(const CLSID& c, const char16_t* name, Role role,
                 std::initializer_list<std::pair<const char16_t*, PIN_DIRECTION>> pins) {
  auto* f = new TdmbFilter(c, name, role);
  for (auto& [n, d] : pins) f->AddPin(n, d);
  return f;
}

// The static_cast is unchecked, so f must be one of this platform's own filters; the dynamic_cast
// then sorts out other classes and the role test the other three roles.
TdmbFilter* Ours(IBaseFilter* f, Role role) {
  auto* t = dynamic_cast<TdmbFilter*>(static_cast<Filter*>(f));
  return t && t->GetRole() == role ? t : nullptr;
}

}  // namespace

// The pin names are also lookup keys: Offered, UpstreamRecording, StartData and TuneBroadcast
// compare them literally, so a name changed here must change there too. Null for a class that
// isn't one of these four.
Filter* MakeTdmbFilter(const CLSID& c) {
  if (c == CLSID_QVXTDMBTune)
    return Make(c, u"QVX TDMBTune Filter", Role::Tuner, {{u"TSOut", Out}, {u"AOut", Out}, {u"DOut", Out}});
  if (c == CLSID_QVXDMBSystemParser)
    return Make(c, u"Qvx DMB System Parser", Role::Demux, {{u"DMB In", In}, {u"Video Out", Out}, {u"Audio Out", Out}});
  if (c == CLSID_QVXPADParser)
    return Make(c, u"QVX PAD Praser", Role::PadParser, {{u"XForm In", In}, {u"XForm Out", Out}});
  if (c == CLSID_QVXDataAcquisition)
    return Make(c, u"QVXDataAcquisitionFilter", Role::DataSink, {{u"Data In", In}});
  return nullptr;
}

// Does nothing when the filter is null or of another class.
void DeliverPadTags(RoleFilter* padParser, const GstTagList* tags) {
  if (auto* pad = dynamic_cast<TdmbFilter*>(padParser)) pad->Tags(tags);
}

void PreparePad(RoleFilter* padParser, VideoRenderer* slides, LONGLONG start) {
  if (auto* pad = dynamic_cast<TdmbFilter*>(padParser)) pad->PreparePad(slides, start);
}

namespace {

// Whether a transport stream keeps its packet sync (a sync byte every 188
// bytes) over its first 32 MB, as the tuner's demodulator needs it to.
bool KeepsSync(const MediaFile& file) {
  // A whole number of packets, so none straddles two reads and each chunk begins on a sync byte if
  // the file keeps its sync.
  std::vector<char> chunk(188 * 4096);
  for (uint64_t at = 0; at < (32u << 20);) {
    size_t got = file.ReadAt(at, chunk.data(), chunk.size());
    for (size_t i = 0; i + 188 <= got; i += 188)
      if (uint8_t(chunk[i]) != 0x47) return false;
    // A short read is taken as the end of the file; a tail of fewer than 188 bytes is not judged.
    if (got < chunk.size()) break;
    at += got;
  }
  return true;
}

}  // namespace

// Opening, discovering and checking the file happen before the lock is taken, since they may be
// slow; the new state is then put in place in one go.
HRESULT TuneBroadcast(IBaseFilter* tuner, const TunerBroadcast& b) {
  TdmbFilter* t = tuner ? Ours(tuner, Role::Tuner) : nullptr;
  if (!t) return E_INVALIDARG;
  // Connected pins carry types that refer to the present media, so a tuner with any output
  // connected is refused and left unchanged.
  for (const char16_t* out : {u"TSOut", u"AOut", u"DOut"})
    if (t->PinNamed(out)->Peer()) return VFW_E_NOT_STOPPED;
  std::shared_ptr<const MediaInfo> m;
  HRESULT hr = S_OK;
  bool inSync = true;
  // An empty recording is a valid tune to silence: hr stays S_OK, but no media is set and
  // TunerHasSignal answers false.
  if (!b.recording.empty()) {
    std::shared_ptr<const MediaFile> file = MediaFile::Open(b.recording, &hr);
    if (file) hr = Discover(file, &m);
    if (SUCCEEDED(hr) && !b.pids.empty()) {
      // The service's own streams of the recording, by their packet ids.
      auto own = std::make_shared<MediaInfo>(*m);
      // Discover's result is const, so the streams are filtered in a copy. They keep the
      // recording's order, not that of b.pids, which matters because FirstStream takes the first
      // of a kind.
      own->streams.clear();
      for (const StreamInfo& st : m->streams)
        if (std::find(b.pids.begin(), b.pids.end(), StreamPid(st.streamId)) != b.pids.end()) own->streams.push_back(st);
      m = std::move(own);
    }
    // Reached with no streams in the file or with none whose id was asked for.
    if (SUCCEEDED(hr) && m->streams.empty()) hr = VFW_E_UNSUPPORTED_STREAM;
    if (FAILED(hr)) m.reset();
    if (m && m->container == "video/mpegts") inSync = KeepsSync(*m->file);
  }
  // Whatever the outcome, the former broadcast is gone: a failed tune has no signal.
  std::lock_guard<std::mutex> l(t->m_mediaLock);
  t->media = std::move(m);
  // Kept only along with media, so after a failed tune UpstreamRecording yields an empty path and
  // no programme data is matched.
  t->recording = t->media ? b.recording : std::u16string();
  t->dataPid = b.dataPid;
  t->loops = b.loops;
  t->ended = false;
  t->inSync = inSync;
  return hr;
}

// A null path tunes to nothing, which takes the signal away.
HRESULT TuneRecording(IBaseFilter* tuner, LPCWSTR devicePath) {
  TunerBroadcast b;
  if (devicePath) b.recording = devicePath;
  return TuneBroadcast(tuner, b);
}

bool TunerHasSignal(IBaseFilter* tuner) {
  TdmbFilter* t = tuner ? Ours(tuner, Role::Tuner) : nullptr;
  if (!t) return false;
  std::lock_guard<std::mutex> l(t->m_mediaLock);
  return t->media && !t->ended && t->inSync;
}

// True tells the caller that the recording loops. Otherwise the end is noted, and TunerHasSignal
// answers false until the next tune clears the mark.
bool BroadcastEnded(RoleFilter* tuner) {
  auto* t = dynamic_cast<TdmbFilter*>(tuner);
  if (!t) return false;
  std::lock_guard<std::mutex> l(t->m_mediaLock);
  if (t->loops) return true;
  t->ended = true;
  return false;
}

HRESULT SetDataCallback(IBaseFilter* dataAcquisition, DataPacketFn callback, void* context) {
  TdmbFilter* d = dataAcquisition ? Ours(dataAcquisition, Role::DataSink) : nullptr;
  if (!d) return E_INVALIDARG;
  d->SetDataCallback(callback, context);
  return S_OK;
}

// Either function may be null; Tags and PadLoop test them before calling.
HRESULT SetPadCallbacks(IBaseFilter* padParser, PadTextFn text, PadSlideFn slide, void* context) {
  TdmbFilter* p = padParser ? Ours(padParser, Role::PadParser) : nullptr;
  if (!p) return E_INVALIDARG;
  p->SetCallbacks(text, slide, context);
  return S_OK;
}

// The band's fixture --------------------------------------------------------------

namespace {

// Returns a view into the same text, without copying. A trailing carriage return goes too, so
// files with CRLF line ends parse alike.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Parses a decimal or 0x number that must fill the whole text and lie within lo..hi; "12a" and an
// empty text fail. On failure *out keeps its value.
template <class T>
bool Number(std::string_view s, T* out, T lo, T hi) {
  int base = 10;
  bool negative = !s.empty() && s.front() == '-';
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    base = 16;
  }
  // Wider than the types asked for, so the range test comes before narrowing: 0xFFFFFFFF fits a
  // uint32_t, while 4294967296 is refused instead of wrapping to 0.
  long long v = 0;
  if (s.empty() || (negative && base == 16)) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
  if (ec != std::errc() || end != s.data() + s.size() || v < (long long)lo || v > (long long)hi) return false;
  *out = T(v);
  return true;
}

// "S:V,S:V..." (from second S on, value V) or one value from the start.
bool Readings(std::string_view text, std::vector<TunerReading>* out) {
  // Collected aside, so *out is untouched on refusal. "0:30,60:12" gives 30 from second 0 and 12
  // from second 60; "10:5,10:6" fails, because the seconds must rise strictly.
  std::vector<TunerReading> r;
  for (size_t at = 0;;) {
    size_t comma = text.find(',', at);
    std::string_view one = Trim(text.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at));
    TunerReading x;
    size_t colon = one.find(':');
    if (colon == std::string_view::npos) {
      if (!r.empty() || comma != std::string_view::npos) return false;  // only a lone value has no time
    } else if (!Number<int>(Trim(one.substr(0, colon)), &x.fromSecond, 0, 86400) ||
               (!r.empty() && x.fromSecond <= r.back().fromSecond)) {
      return false;
    }
    if (!Number<int>(Trim(colon == std::string_view::npos ? one : one.substr(colon + 1)), &x.value, 0, 1000000))
      return false;
    // At most 64 readings; the 65th refuses the list.
    if (r.size() == 64) return false;
    r.push_back(x);
    if (comma == std::string_view::npos) break;
    at = comma + 1;
  }
  *out = std::move(r);
  return true;
}

// One "name=value" setting of a service; the reason when refused.
std::string Setting(std::string_view field, TunerService* t) {
  // An empty result means success, so the caller tests the string itself.
  size_t eq = field.find('=');
  if (eq == std::string_view::npos) return "a setting is name=value";
  std::string_view name = Trim(field.substr(0, eq)), value = Trim(field.substr(eq + 1));
  if (name == "pids") {
    // A repeated setting replaces the earlier list instead of adding to it.
    t->pids.clear();
    for (size_t at = 0;;) {
      size_t comma = value.find(',', at);
      int pid = 0;
      // Ids stop at 0x1FFE because 0x1FFF marks null packets in a transport stream. A ninth id
      // refuses the setting.
      if (!Number<int>(Trim(value.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at)),
                       &pid, 0, 0x1FFE) ||
          t->pids.size() == 8)
        return "bad pids";
      t->pids.push_back(pid);
      if (comma == std::string_view::npos) break;
      at = comma + 1;
    }
    return {};
  }
  if (name == "end") {
    if (value != "loop" && value != "lost") return "end is loop or lost";
    // With "lost", BroadcastEnded marks the end of the recording and the signal goes.
    t->loops = value == "loop";
    return {};
  }
  if (name == "snr" || name == "ber")
    return Readings(value, name == "snr" ? &t->snr : &t->ber) ? "" : "bad " + std::string(name) + " readings";
  // The name is cut to 32 characters to keep the message short.
  return "unknown setting " + std::string(name).substr(0, 32);
}

}  // namespace

// All or nothing: one bad line refuses the whole text, and *out is written only at the end. Lines
// are numbered from 1, blank and comment lines included, so the number in the error matches the
// file.
bool ParseTunerFixture(std::string_view text, std::vector<TunerService>* out, std::string* error) {
  std::vector<TunerService> band;
  int lineNo = 0;
  auto fail = [&](const std::string& why) {
    if (error) *error = "line " + std::to_string(lineNo) + ": " + why;
    return false;
  };
  while (!text.empty()) {
    ++lineNo;
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // A last line without a newline uses up the rest, which ends the loop.
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    // The comment is cut before the fields are split, so no field, not even a path or programme
    // text, can contain a '#'.
    if (size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    line = Trim(line);
    if (line.empty()) continue;
    std::vector<std::string_view> f;
    // Empty fields are kept, so the count is the number of bars plus one and positions don't
    // shift.
    for (size_t at = 0;;) {
      size_t bar = line.find('|', at);
      f.push_back(Trim(line.substr(at, bar == std::string_view::npos ? std::string_view::npos : bar - at)));
      if (bar == std::string_view::npos) break;
      at = bar + 1;
    }
    // Nine fields are required. Programme text and slides come as a pair, making eleven, and
    // settings follow from the twelfth; hence ten is an error of its own.
    if (f.size() < 9) return fail("9 fields wanted, " + std::to_string(f.size()) + " found");
    if (f.size() == 10) return fail("9 or 11 fields wanted, 10 found");
    TunerService t;
    if (!Number<int>(f[0], &t.frequency, 1, 10000000)) return fail("bad frequency");
    if (!Number<uint32_t>(f[1], &t.ensembleId, 0, 0xFFFFFFFFu)) return fail("bad ensemble id");
    if (!Number<uint32_t>(f[2], &t.serviceId, 0, 0xFFFFFFFFu)) return fail("bad service id");
    if (!Number<int>(f[3], &t.channelId, 0, 0xFFFF)) return fail("bad channel id");
    if (!Number<int>(f[4], &t.type, 1, 3)) return fail("type must be 1, 2 or 3");
    if (!Number<int>(f[5], &t.bitRate, 0, 100000)) return fail("bad bit rate");
    // -1 stands for no data service.
    if (!Number<int>(f[6], &t.dataPid, -1, 0x1FFE)) return fail("bad data PID");
    if (f[7] != "-") {
      if (f[7].empty() || f[7].size() > 259) return fail("bad recording path");
      t.recording = FromUtf8(f[7]);
      // U+FFFD is what marks badly encoded input here, so a path that really contains that
      // character is refused as well.
      if (t.recording.find(u'\uFFFD') != std::u16string::npos) return fail("recording path is not UTF-8");
    }
    std::u16string label = FromUtf8(f[8]);
    if (label.empty() || label.find(u'\uFFFD') != std::u16string::npos) return fail("label missing or not UTF-8");
    char acp[64];
    BOOL lost = FALSE;
    // The length is passed explicitly, so n counts the label's bytes without a terminator. A
    // Hangul syllable takes two bytes in code page 949, so ten of them just fit the limit of 20.
    // lost is set when a character has no counterpart in the code page.
    int n = WideCharToMultiByte(CP_ACP, 0, label.c_str(), int(label.size()), acp, sizeof acp, nullptr, &lost);
    if (n <= 0 || n > 20 || lost) return fail("label too long for code page 949, or not in it");
    t.label.assign(acp, size_t(n));
    if (f.size() >= 11) {
      if (f[9] != "-") {
        t.padText = FromUtf8(f[9]);
        if (t.padText.empty() || t.padText.size() > 128 || t.padText.find(u'\uFFFD') != std::u16string::npos)
          return fail("programme text missing, longer than 128 characters or not UTF-8");
        for (char16_t c : t.padText)
          if (c < 0x20 || c == 0x7F) return fail("programme text holds a control character");
      }
      if (f[10] != "-") {
        for (size_t at = 0;;) {
          size_t semi = f[10].find(';', at);
          std::string_view one = Trim(f[10].substr(at, semi == std::string_view::npos ? std::string_view::npos : semi - at));
          if (one.empty() || one.size() > 259) return fail("bad slide path");
          std::u16string path = FromUtf8(one);
          if (path.find(u'\uFFFD') != std::u16string::npos) return fail("slide path is not UTF-8");
          // The lower-case copy serves the extension test alone; the path is stored as written.
          // The name must be longer than the extension, so a bare ".jpg" fails.
          std::u16string lower = ToLower(path);
          auto ends = [&](std::u16string_view e) {
            return lower.size() > e.size() && lower.compare(lower.size() - e.size(), e.size(), e) == 0;
          };
          if (!ends(u".jpg") && !ends(u".jpeg") && !ends(u".png")) return fail("a slide is a .jpg, .jpeg or .png");
          if (t.slides.size() == 16) return fail("more than 16 slides");
          t.slides.push_back(std::move(path));
          if (semi == std::string_view::npos) break;
          at = semi + 1;
        }
      }
    }
    // Settings apply in order, so a later one overrides an earlier one of the same name.
    for (size_t i = 11; i < f.size(); ++i)
      if (std::string why = Setting(f[i], &t); !why.empty()) return fail(why);
    band.push_back(std::move(t));
  }
  // A null out merely checks the text.
  if (out) *out = std::move(band);
  return true;
}

// Reads the file afresh on each call, so an edit counts from the next one. A file that can't be
// read gives an empty band silently, a refused one with a debug message.
std::vector<TunerService> ReadTunerFixture() {
  std::string text;
  if (!ReadPlatformFile(PlatformDir("dshow") + "/tuner.conf", text, 1 << 20)) return {};
  std::vector<TunerService> band;
  std::string error;
  if (!ParseTunerFixture(text, &band, &error)) {
    DebugPrintf("[dshow] tuner.conf refused: %s\n", error.c_str());
    return {};
  }
  return band;
}

}  // namespace platform::dshow
