// GStreamer's side of a graph: discovery of a file, and the pipeline that
// decodes it into the renderers' feeds. Sinks never wait on a clock: the
// renderers present in the platform's time, so virtual time drives playback.
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/audio/audio.h>
#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>
#include <gst/video/video.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <sstream>

#include "dshow/graph.h"
#include "dshow/program_stream.h"
#include "dshow/qvx_camera.h"
#include "kernel/clock.h"
#include "kernel/debug.h"
#include "kernel/devroot.h"

namespace platform::dshow {

void EnsureGstreamer() {
  static bool done = [] {
    gst_init(nullptr, nullptr);
    return true;
  }();
  (void)done;
}

void StartGstreamer() {
  if (clock::IsVirtual()) return;
  static std::once_flag once;
  std::call_once(once, [] { std::thread(EnsureGstreamer).detach(); });
}

void WarmUp() {
  if (clock::IsVirtual()) return;
  static std::once_flag once;
  std::call_once(once, [] {
    std::thread([] {
      EnsureGstreamer();
      // The demultiplexers, parsers, decoders and converters of the common files.
      for (const char* name : {"coreelements", "typefindfunctions", "playback", "app", "pbtypes", "audioconvert",
                               "audioresample", "audioparsers", "mpg123", "isomp4", "matroska", "libav",
                               "videoconvertscale", "videoconvert", "equalizer"})
        if (GstPlugin* plugin = gst_plugin_load_by_name(name)) gst_object_unref(plugin);
    }).detach();
  });
}

namespace {

std::string CapsName(const GstCaps* caps) {
  if (!caps || gst_caps_get_size(caps) == 0) return {};
  return gst_structure_get_name(gst_caps_get_structure(caps, 0));
}

int IntField(const GstStructure* s, const char* f, int dflt = 0) {
  int v = dflt;
  return gst_structure_get_int(s, f, &v) ? v : dflt;
}

constexpr uint32_t Fourcc(const char* s) {
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}

uint32_t VideoFourcc(const GstStructure* s) {
  std::string n = gst_structure_get_name(s);
  if (n == "video/x-divx") return Fourcc("DIVX");
  if (n == "video/x-xvid") return Fourcc("XVID");
  if (n == "video/x-h264") return Fourcc("H264");
  if (n == "video/x-h265") return Fourcc("HEVC");
  if (n == "video/mpeg") {
    int v = IntField(s, "mpegversion");
    return v == 4 ? Fourcc("MP4V") : v == 2 ? Fourcc("MPG2") : Fourcc("MPG1");
  }
  if (n == "video/x-msmpeg") return IntField(s, "msmpegversion") == 43 ? Fourcc("MP43") : Fourcc("MP42");
  if (n == "video/x-wmv") return IntField(s, "wmvversion") == 3 ? Fourcc("WMV3") : Fourcc("WMV2");
  if (n == "image/jpeg") return Fourcc("MJPG");
  if (n == "video/x-vp8") return Fourcc("VP80");
  if (n == "video/x-vp9") return Fourcc("VP90");
  if (n == "video/x-h263") return Fourcc("H263");
  return 0;
}

uint16_t AudioTag(const GstStructure* s) {
  std::string n = gst_structure_get_name(s);
  if (n == "audio/mpeg") {
    int v = IntField(s, "mpegversion", 1);
    if (v == 1) return IntField(s, "layer", 3) == 3 ? 0x55 : 0x50;
    return 0xFF;
  }
  if (n == "audio/x-wma") {
    int v = IntField(s, "wmaversion", 2);
    return v == 1 ? 0x160 : v == 3 ? 0x162 : 0x161;
  }
  if (n == "audio/x-raw" || n == "audio/x-wav") return 1;
  if (n == "audio/x-ac3" || n == "audio/ac3") return 0x2000;
  if (n == "audio/x-dts") return 0x2001;
  if (n == "audio/x-vorbis") return 0x566F;
  if (n == "audio/x-flac") return 0xF1AC;
  if (n == "audio/x-alaw") return 6;
  if (n == "audio/x-mulaw") return 7;
  if (n == "audio/x-adpcm") return 2;
  return 0;
}

std::string Family(const GstStructure* s) {
  std::string n = gst_structure_get_name(s);
  static const std::pair<const char*, const char*> table[] = {
      {"video/x-h264", "h264"},    {"video/x-h265", "h265"},     {"video/x-divx", "mpeg4"},
      {"video/x-xvid", "mpeg4"},   {"video/x-msmpeg", "msmpeg4"}, {"video/x-wmv", "wmv"},
      {"video/x-vp8", "vp8"},      {"video/x-vp9", "vp9"},       {"video/x-theora", "theora"},
      {"image/jpeg", "mjpeg"},     {"video/x-h263", "h263"},     {"audio/x-wma", "wma"},
      {"audio/x-raw", "pcm"},      {"audio/x-wav", "pcm"},      {"audio/x-ac3", "ac3"},       {"audio/x-vorbis", "vorbis"},
      {"audio/x-flac", "flac"},    {"audio/x-opus", "opus"},     {"audio/x-dts", "dts"},
  };
  for (auto& [caps, fam] : table)
    if (n == caps) return fam;
  if (n == "video/mpeg") return IntField(s, "mpegversion") == 4 ? "mpeg4" : "mpeg2";
  if (n == "audio/mpeg") return IntField(s, "mpegversion", 1) == 1 ? "mp3" : "aac";
  return {};  // containers and the rest: not a decoder's business
}

bool IsAsf(const MediaFile& file) {
  static const uint8_t kAsf[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                   0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
  uint8_t head[16] = {};
  return file.ReadAt(0, head, 16) == 16 && std::memcmp(head, kAsf, 16) == 0;
}

// A program stream's length from its times (the demultiplexer's guess from
// the pack clock falls short of the last frames); -1 for other files.
LONGLONG ProgramStreamLength(const MediaFile& file) {
  struct stat st;
  uint8_t sig[4] = {};
  if (fstat(file.Fd(), &st) != 0 || file.ReadAt(0, sig, 4) != 4 || std::memcmp(sig, "\0\0\1\xBA", 4) != 0) return -1;
  uint64_t size = uint64_t(st.st_size);
  std::string head(size_t(std::min<uint64_t>(size, kProgramStreamWindow)), '\0');
  head.resize(file.ReadAt(0, head.data(), head.size()));
  uint64_t from = size > kProgramStreamWindow ? size - kProgramStreamWindow : 0;
  std::string tail(size_t(size - from), '\0');
  tail.resize(file.ReadAt(from, tail.data(), tail.size()));
  return ProgramStreamDuration(head, tail);
}

}  // namespace

int StreamPid(const std::string& streamId) {
  size_t slash = streamId.rfind('/');
  if (slash == std::string::npos || streamId.size() - slash - 1 != 8) return -1;
  int pid = 0;
  for (size_t i = slash + 1; i < streamId.size(); ++i) {
    char c = streamId[i];
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) return -1;
    pid = pid * 16 + d;
    if (pid > 0x1FFF) return -1;
  }
  return pid;
}

std::string CodecFamily(const std::string& caps, const StreamInfo*) {
  GstCaps* c = gst_caps_from_string(caps.c_str());
  if (!c) return {};
  std::string f = gst_caps_get_size(c) ? Family(gst_caps_get_structure(c, 0)) : std::string();
  gst_caps_unref(c);
  return f;
}

namespace {

// How long a file's discovery is waited for: one whose reading stalls (a slow
// card, a damaged header) is given up, so the caller goes on.
constexpr int kDiscoverySeconds = 10;

// Waits on `cv` until `done()`, or until `ms` pass on the platform clock: a
// bound the unit keeps in real time and a test in its virtual time, so a
// loaded machine's slow GStreamer work is not taken for a stalled file. A
// real-time backstop of several bounds ends a wait whose clock stands still.
template <class Done>
bool WaitOnClock(std::condition_variable& cv, std::unique_lock<std::mutex>& l, uint64_t ms, Done done) {
  const uint64_t end = clock::NowMs() + ms;
  const auto backstop = std::chrono::steady_clock::now() + std::chrono::milliseconds(6 * ms);
  while (!done()) {
    uint64_t now = clock::NowMs();
    if (now >= end || std::chrono::steady_clock::now() >= backstop) return false;
    if (!clock::IsVirtual()) {
      // The platform clock runs in real time: one sleep to the bound, woken by `done`.
      cv.wait_for(l, std::chrono::milliseconds(end - now));
      continue;
    }
    // Virtual time moves without telling `cv`: look at it again every few milliseconds.
    cv.wait_for(l, std::chrono::milliseconds(20));
  }
  return true;
}

HRESULT DiscoverNow(std::shared_ptr<const MediaFile> file, std::shared_ptr<const MediaInfo>* out) {
  auto media = std::make_shared<MediaInfo>();
  media->file = file;
  if (IsAsf(*file)) media->container = "video/x-ms-asf";
  GError* err = nullptr;
  // GStreamer's own time-out runs in real time: only a backstop behind the caller's bound.
  GstDiscoverer* d = gst_discoverer_new(6 * kDiscoverySeconds * GST_SECOND, &err);
  if (!d) {
    if (err) g_error_free(err);
    return E_FAIL;
  }
  gchar* uri = gst_filename_to_uri(file->HostName().c_str(), nullptr);
  GstDiscovererInfo* info = gst_discoverer_discover_uri(d, uri, &err);
  g_free(uri);
  if (err) g_error_free(err);
  HRESULT hr = S_OK;
  if (!info) {
    hr = VFW_E_INVALID_FILE_FORMAT;
  } else {
    switch (gst_discoverer_info_get_result(info)) {
      case GST_DISCOVERER_OK: break;
      case GST_DISCOVERER_MISSING_PLUGINS: hr = VFW_E_UNSUPPORTED_STREAM; break;
      case GST_DISCOVERER_URI_INVALID: hr = VFW_E_NOT_FOUND; break;
      default: hr = VFW_E_INVALID_FILE_FORMAT; break;
    }
  }
  if (SUCCEEDED(hr)) {
    MediaSettings settings = ReadMediaSettings();
    media->duration = LONGLONG(gst_discoverer_info_get_duration(info) / 100);
    if (LONGLONG ps = ProgramStreamLength(*file); ps > 0) media->duration = ps;
    media->seekable = gst_discoverer_info_get_seekable(info) && !settings.seekRefused;
    GstDiscovererStreamInfo* top = gst_discoverer_info_get_stream_info(info);
    if (top && media->container.empty() && GST_IS_DISCOVERER_CONTAINER_INFO(top)) {
      GstCaps* c = gst_discoverer_stream_info_get_caps(top);
      media->container = CapsName(c);
      if (c) gst_caps_unref(c);
    }
    if (top) gst_discoverer_stream_info_unref(top);
    GList* list = gst_discoverer_info_get_stream_list(info);
    for (GList* l = list; l; l = l->next) {
      auto* si = static_cast<GstDiscovererStreamInfo*>(l->data);
      StreamInfo s;
      if (GST_IS_DISCOVERER_AUDIO_INFO(si)) {
        s.kind = StreamInfo::Audio;
        s.channels = int(gst_discoverer_audio_info_get_channels(GST_DISCOVERER_AUDIO_INFO(si)));
        s.rate = int(gst_discoverer_audio_info_get_sample_rate(GST_DISCOVERER_AUDIO_INFO(si)));
      } else if (GST_IS_DISCOVERER_VIDEO_INFO(si)) {
        if (gst_discoverer_video_info_is_image(GST_DISCOVERER_VIDEO_INFO(si))) continue;  // cover art
        s.kind = StreamInfo::Video;
        s.width = int(gst_discoverer_video_info_get_width(GST_DISCOVERER_VIDEO_INFO(si)));
        s.height = int(gst_discoverer_video_info_get_height(GST_DISCOVERER_VIDEO_INFO(si)));
      } else if (GST_IS_DISCOVERER_SUBTITLE_INFO(si)) {
        s.kind = StreamInfo::Text;
      } else {
        continue;
      }
      if (const gchar* id = gst_discoverer_stream_info_get_stream_id(si)) s.streamId = id;
      GstCaps* c = gst_discoverer_stream_info_get_caps(si);
      if (c && gst_caps_get_size(c)) {
        const GstStructure* st = gst_caps_get_structure(c, 0);
        s.caps = gst_structure_get_name(st);
        if (s.kind == StreamInfo::Video) s.fourcc = VideoFourcc(st);
        if (s.kind == StreamInfo::Audio) s.formatTag = AudioTag(st);
        std::string fam = Family(st);
        if (s.kind != StreamInfo::Text) s.decodable = !fam.empty() && settings.TakesCodec(fam);
      }
      if (c) gst_caps_unref(c);
      media->streams.push_back(s);
    }
    gst_discoverer_stream_info_list_free(list);
  }
  if (info) gst_discoverer_info_unref(info);
  g_object_unref(d);
  if (FAILED(hr)) return hr;
  *out = media;
  return S_OK;
}

}  // namespace

// The discovery runs on a thread of its own: a reader stuck inside GStreamer
// (which its own time-out cannot end) keeps only that thread and the file.
HRESULT Discover(std::shared_ptr<const MediaFile> file, std::shared_ptr<const MediaInfo>* out) {
  EnsureGstreamer();
  struct Job {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    HRESULT hr = E_FAIL;
    std::shared_ptr<const MediaInfo> media;
  };
  auto job = std::make_shared<Job>();
  std::thread([job, file] {
    std::shared_ptr<const MediaInfo> media;
    HRESULT hr = DiscoverNow(file, &media);
    std::lock_guard<std::mutex> l(job->m);
    job->hr = hr;
    job->media = std::move(media);
    job->done = true;
    job->cv.notify_all();
  }).detach();
  std::unique_lock<std::mutex> l(job->m);
  if (!WaitOnClock(job->cv, l, kDiscoverySeconds * 1000, [&] { return job->done; })) {
    DebugPrintf("[dshow] the file did not open within %d s\n", kDiscoverySeconds);
    return VFW_E_TIMEOUT;
  }
  if (FAILED(job->hr)) return job->hr;
  *out = job->media;
  return S_OK;
}

namespace {

// A JPEG or a PNG by its first bytes, at most 4 MB, whose header gives a size
// within 2048×2048: read before decoding, so a small file cannot ask for a huge picture.
bool PictureSizeFits(std::string_view bytes) {
  if (bytes.size() < 24 || bytes.size() > (4 << 20)) return false;
  size_t size = bytes.size();
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  auto be16 = [&](size_t at) { return size_t(b[at]) << 8 | b[at + 1]; };
  size_t w = 0, h = 0;
  if (std::memcmp(b, "\x89PNG\r\n\x1a\n", 8) == 0 && std::memcmp(&b[12], "IHDR", 4) == 0) {
    w = be16(16) << 16 | be16(18);
    h = be16(20) << 16 | be16(22);
  } else if (b[0] == 0xFF && b[1] == 0xD8) {
    // The first start-of-frame segment holds the size.
    for (size_t at = 2; at + 9 < size;) {
      if (b[at] != 0xFF) return false;
      unsigned char m = b[at + 1];
      if (m == 0xFF) {
        ++at;
        continue;
      }
      if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
        h = be16(at + 5);
        w = be16(at + 7);
        break;
      }
      if (m == 0xD9 || m == 0xDA) return false;  // no frame before the data
      at += 2 + be16(at + 2);
    }
  }
  return w > 0 && h > 0 && w <= 2048 && h <= 2048;
}

// The picture of a pipeline whose source is "src" and whose sink is "sink";
// `feed` sets the source going. The pipeline is used up.
template <class Start>
bool PullPicture(GstElement* pipe, Start feed, Sample* out) {
  GstElement* src = gst_bin_get_by_name(GST_BIN(pipe), "src");
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipe), "sink");
  bool ok = false;
  feed(src);
  if (gst_element_set_state(pipe, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE) {
    GstSample* sample = gst_app_sink_try_pull_preroll(GST_APP_SINK(sink), 10 * GST_SECOND);
    GstVideoInfo vi;
    if (sample && gst_video_info_from_caps(&vi, gst_sample_get_caps(sample)) && GST_VIDEO_INFO_WIDTH(&vi) <= 2048 &&
        GST_VIDEO_INFO_HEIGHT(&vi) <= 2048) {
      GstBuffer* buf = gst_sample_get_buffer(sample);
      GstMapInfo map;
      if (buf && gst_buffer_map(buf, &map, GST_MAP_READ)) {
        out->width = GST_VIDEO_INFO_WIDTH(&vi);
        out->height = GST_VIDEO_INFO_HEIGHT(&vi);
        out->stride = GST_VIDEO_INFO_PLANE_STRIDE(&vi, 0);
        out->data.assign(map.data, map.data + map.size);
        gst_buffer_unmap(buf, &map);
        ok = true;
      }
    }
    if (sample) gst_sample_unref(sample);
  }
  gst_object_unref(src);
  gst_object_unref(sink);
  gst_element_set_state(pipe, GST_STATE_NULL);
  gst_object_unref(pipe);
  return ok;
}

constexpr const char* kToPicture = " ! decodebin ! videoconvert ! video/x-raw,format=BGRx ! appsink name=sink sync=false";

}  // namespace

bool DecodePicture(std::u16string_view devicePath, Sample* out) {
  EnsureGstreamer();
  HRESULT hr;
  std::shared_ptr<const MediaFile> file = MediaFile::Open(devicePath, &hr);
  if (!file || !PictureSizeFits(file->ReadHead((4 << 20) + 1))) return false;
  GError* err = nullptr;
  GstElement* pipe = gst_parse_launch((std::string("filesrc name=src") + kToPicture).c_str(), &err);
  if (err) g_error_free(err);
  if (!pipe) return false;
  // The path goes in as a property, never into the description.
  return PullPicture(pipe, [&](GstElement* src) { g_object_set(src, "location", file->HostName().c_str(), nullptr); },
                     out);
}

bool DecodePictureBytes(std::string_view bytes, Sample* out) {
  EnsureGstreamer();
  if (!PictureSizeFits(bytes)) return false;
  GError* err = nullptr;
  GstElement* pipe = gst_parse_launch((std::string("appsrc name=src") + kToPicture).c_str(), &err);
  if (err) g_error_free(err);
  if (!pipe) return false;
  return PullPicture(pipe,
                     [&](GstElement* src) {
                       gst_app_src_push_buffer(GST_APP_SRC(src),
                                               gst_buffer_new_memdup(bytes.data(), bytes.size()));
                       gst_app_src_end_of_stream(GST_APP_SRC(src));
                     },
                     out);
}

// The pipeline ------------------------------------------------------------------

struct Branch {
  int stream = -1;
  MType::Major major = MType::Audio;
  Renderer* renderer = nullptr;
  RoleFilter* deq = nullptr;
  std::shared_ptr<Feed> feed;
  bool linked = false;
  // A still source's branch: the buffer last handed on, held so that its
  // memory, seen again, is known to be the same picture.
  bool still = false;
  GstBuffer* held = nullptr;
  bool device = false;  // a capture device's
  ~Branch() {
    if (held) gst_buffer_unref(held);
  }
};

// A text stream of the file, read into its caption source's cues.
struct TextBranch {
  int stream = -1;
  RoleFilter* source = nullptr;
  bool markup = false;
  bool linked = false;
  int frameW = 720, frameH = 576;  // the movie's frame, where a DVD subtitle's picture is placed
};

struct Pipeline::Impl {
  GstElement* pipe = nullptr;
  std::vector<std::unique_ptr<TextBranch>> texts;
  std::shared_ptr<const MediaInfo> media;
  std::vector<std::unique_ptr<Branch>> branches;
  std::mutex m;
  std::condition_variable cv;
  bool noMorePads = false;
  std::vector<int> usedStreams;
  MediaSettings settings;
  Graph* graph = nullptr;
  std::vector<RoleFilter*> padParsers;  // told the stream's tags
  std::vector<std::shared_ptr<Feed>> slideFeeds;  // the (ended) feeds of the renderers behind PAD parsers
  // A pipeline made at RenderFile: decodebin's pads are held, each stopped
  // at its first sample, until the first play links them to the renderers.
  struct HeldPad {
    GstPad* pad = nullptr;  // decodebin's
    GstPad* end = nullptr;  // where it is held: after its converters, when it has them
    bool audio = false;
    gulong probe = 0;
    int stream = -1;  // index into the media's streams, -1 for none
  };
  bool holding = false;
  std::vector<HeldPad> held;
  bool failed = false, missingPlugin = false;
  std::string topId, topCaps;  // the typefinder's stream id and caps
  // Each stream id as autoplugging first met it (the file's own order), and
  // the last caps it had before decoding (what the file carries).
  std::vector<std::string> order;
  std::vector<std::pair<std::string, GstCaps*>> coded;

  ~Impl() {
    if (pipe) {
      gst_element_set_state(pipe, GST_STATE_NULL);
      gst_object_unref(pipe);
    }
    for (HeldPad& h : held) {
      gst_object_unref(h.pad);
      gst_object_unref(h.end);
    }
    for (auto& c : coded) gst_caps_unref(c.second);
  }
};

// The pipeline found at RenderFile, handed to the first play.
struct PreparedPlay {
  std::mutex m;
  std::unique_ptr<Pipeline::Impl> impl;
  std::unique_ptr<Pipeline::Impl> Take() {
    std::lock_guard<std::mutex> l(m);
    return std::move(impl);
  }
};

namespace {

GstFlowReturn OnSample(GstAppSink* sink, gpointer user) {
  auto* b = static_cast<Branch*>(user);
  GstSample* sample = gst_app_sink_pull_sample(sink);
  if (!sample) return GST_FLOW_EOS;
  Sample s;
  GstBuffer* buf = gst_sample_get_buffer(sample);
  GstCaps* caps = gst_sample_get_caps(sample);
  const GstSegment* seg = gst_sample_get_segment(sample);
  GstClockTime pts = buf ? GST_BUFFER_PTS(buf) : GST_CLOCK_TIME_NONE;
  if (seg && GST_CLOCK_TIME_IS_VALID(pts)) {
    guint64 st = gst_segment_to_stream_time(seg, GST_FORMAT_TIME, pts);
    s.time = GST_CLOCK_TIME_IS_VALID(st) ? LONGLONG(st / 100) : LONGLONG(pts / 100);
  }
  if (b->major == MType::Video) {
    GstVideoInfo vi;
    if (caps && gst_video_info_from_caps(&vi, caps)) {
      s.width = GST_VIDEO_INFO_WIDTH(&vi);
      s.height = GST_VIDEO_INFO_HEIGHT(&vi);
      s.stride = GST_VIDEO_INFO_PLANE_STRIDE(&vi, 0);
    }
  } else if (caps && gst_caps_get_size(caps)) {
    const GstStructure* st = gst_caps_get_structure(caps, 0);
    s.rate = IntField(st, "rate");
    s.channels = IntField(st, "channels");
  }
  if (b->still && buf) {
    s.repeat = b->held && gst_buffer_n_memory(buf) == 1 && gst_buffer_n_memory(b->held) == 1 &&
               gst_buffer_peek_memory(buf, 0) == gst_buffer_peek_memory(b->held, 0);
    gst_buffer_replace(&b->held, buf);
  }
  // A capture device's few buffers go back to it at once: its frames are copied.
  if (buf && !s.repeat) s.data = SampleBytes::Of(buf, b->device);
  gst_sample_unref(sample);
  b->feed->Push(std::move(s));
  return GST_FLOW_OK;
}

GstFlowReturn OnText(GstAppSink* sink, gpointer user) {
  auto* t = static_cast<TextBranch*>(user);
  GstSample* sample = gst_app_sink_pull_sample(sink);
  if (!sample) return GST_FLOW_EOS;
  GstBuffer* buf = gst_sample_get_buffer(sample);
  const GstSegment* seg = gst_sample_get_segment(sample);
  GstClockTime pts = buf ? GST_BUFFER_PTS(buf) : GST_CLOCK_TIME_NONE;
  GstMapInfo map;
  if (buf && GST_CLOCK_TIME_IS_VALID(pts) && gst_buffer_map(buf, &map, GST_MAP_READ)) {
    CaptionCue c;
    guint64 st = seg ? gst_segment_to_stream_time(seg, GST_FORMAT_TIME, pts) : GST_CLOCK_TIME_NONE;
    c.start = LONGLONG((GST_CLOCK_TIME_IS_VALID(st) ? st : pts) / 100);
    // A cue without a length stays a few seconds.
    GstClockTime d = GST_BUFFER_DURATION(buf);
    c.end = c.start + (GST_CLOCK_TIME_IS_VALID(d) && d > 0 ? LONGLONG(d / 100) : 50000000);
    c.text = EmbeddedCueText(std::string_view(reinterpret_cast<const char*>(map.data), map.size), t->markup);
    gst_buffer_unmap(buf, &map);
    if (!c.text.empty()) t->source->AddCue(std::move(c));
  }
  gst_sample_unref(sample);
  return GST_FLOW_OK;
}

// A DVD subtitle, decoded onto its canvas: the cue keeps the painted box.
GstFlowReturn OnPicture(GstAppSink* sink, gpointer user) {
  auto* t = static_cast<TextBranch*>(user);
  GstSample* sample = gst_app_sink_pull_sample(sink);
  if (!sample) return GST_FLOW_EOS;
  GstBuffer* buf = gst_sample_get_buffer(sample);
  GstCaps* caps = gst_sample_get_caps(sample);
  const GstSegment* seg = gst_sample_get_segment(sample);
  GstClockTime pts = buf ? GST_BUFFER_PTS(buf) : GST_CLOCK_TIME_NONE;
  GstVideoInfo vi;
  GstMapInfo map;
  if (buf && caps && GST_CLOCK_TIME_IS_VALID(pts) && gst_video_info_from_caps(&vi, caps) &&
      gst_buffer_map(buf, &map, GST_MAP_READ)) {
    const int w = GST_VIDEO_INFO_WIDTH(&vi), h = GST_VIDEO_INFO_HEIGHT(&vi);
    const int stride = GST_VIDEO_INFO_PLANE_STRIDE(&vi, 0);
    if (map.size >= size_t(stride) * size_t(h)) {
      CaptionCue c;
      guint64 st = seg ? gst_segment_to_stream_time(seg, GST_FORMAT_TIME, pts) : GST_CLOCK_TIME_NONE;
      c.start = LONGLONG((GST_CLOCK_TIME_IS_VALID(st) ? st : pts) / 100);
      GstClockTime d = GST_BUFFER_DURATION(buf);
      c.end = c.start + (GST_CLOCK_TIME_IS_VALID(d) && d > 0 ? LONGLONG(d / 100) : 50000000);
      c.picture = CropCaptionPicture(map.data, w, h, stride, t->frameW, t->frameH);
      if (c.picture) t->source->AddCue(std::move(c));
    }
    gst_buffer_unmap(buf, &map);
  }
  gst_sample_unref(sample);
  return GST_FLOW_OK;
}

// The colour table of a DVD subtitle stream, from the "palette:" line of its
// VobSub header (the caps' codec data, colours as rrggbb), as the decoder's
// table event (entries 0x00YYCrCb); a disc's own table comes from its menus,
// which a file does not have. Null without one.
GstEvent* PaletteEvent(GstCaps* caps) {
  if (!caps || gst_caps_get_size(caps) == 0) return nullptr;
  const GValue* v = gst_structure_get_value(gst_caps_get_structure(caps, 0), "codec_data");
  // The buffer type by its function: the library's variable is not reachable before it loads.
  GstBuffer* data = v && G_VALUE_HOLDS(v, gst_buffer_get_type()) ? gst_value_get_buffer(v) : nullptr;
  GstMapInfo map;
  if (!data || !gst_buffer_map(data, &map, GST_MAP_READ)) return nullptr;
  std::string header(reinterpret_cast<const char*>(map.data), std::min<size_t>(map.size, 4096));
  gst_buffer_unmap(data, &map);
  size_t at = header.find("palette:");
  if (at == std::string::npos) return nullptr;
  std::istringstream line(header.substr(at + 8, header.find('\n', at) - at - 8));
  GstStructure* st = gst_structure_new("application/x-gst-dvd", "event", G_TYPE_STRING, "dvd-spu-clut-change", nullptr);
  std::string item;
  int n = 0;
  while (n < 16 && std::getline(line, item, ',')) {
    unsigned rgb = 0;
    if (std::sscanf(item.c_str(), " %6x", &rgb) != 1) break;
    double r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    int y = int(std::lround(16 + (65.738 * r + 129.057 * g + 25.064 * b) / 256));
    int cb = int(std::lround(128 + (-37.945 * r - 74.494 * g + 112.439 * b) / 256));
    int cr = int(std::lround(128 + (112.439 * r - 94.154 * g - 18.285 * b) / 256));
    char key[8];
    std::snprintf(key, sizeof key, "clut%02d", n++);
    gst_structure_set(st, key, G_TYPE_INT, (std::clamp(y, 0, 255) << 16) | (std::clamp(cr, 0, 255) << 8) | std::clamp(cb, 0, 255),
                      nullptr);
  }
  if (n != 16) {
    gst_structure_free(st);
    return nullptr;
  }
  // dvdsubdec takes the table from a plain (not sticky) event only.
  return gst_event_new_custom(GST_EVENT_CUSTOM_DOWNSTREAM, st);
}

// Sends the colour table ahead of each subtitle (a few a minute), so that a
// flush or a seek never leaves the decoder with its default table.
GstPadProbeReturn SendPalette(GstPad* pad, GstPadProbeInfo*, gpointer user) {
  gst_pad_push_event(pad, gst_event_ref(static_cast<GstEvent*>(user)));
  return GST_PAD_PROBE_OK;
}

void OnEos(GstAppSink*, gpointer user) {
  Sample s;
  s.eos = true;
  static_cast<Branch*>(user)->feed->Push(std::move(s));
}

GstPadProbeReturn OnEvent(GstPad*, GstPadProbeInfo* info, gpointer user) {
  auto* b = static_cast<Branch*>(user);
  GstEvent* e = GST_PAD_PROBE_INFO_EVENT(info);
  if (GST_EVENT_TYPE(e) == GST_EVENT_FLUSH_START) b->feed->FlushStart();
  if (GST_EVENT_TYPE(e) == GST_EVENT_FLUSH_STOP) b->feed->FlushStop();
  return GST_PAD_PROBE_OK;
}

// The bands' shape depends on the rate, known once the equaliser's caps come.
GstPadProbeReturn OnEqCaps(GstPad*, GstPadProbeInfo* info, gpointer user) {
  GstEvent* e = GST_PAD_PROBE_INFO_EVENT(info);
  if (GST_EVENT_TYPE(e) != GST_EVENT_CAPS) return GST_PAD_PROBE_OK;
  GstCaps* caps = nullptr;
  gst_event_parse_caps(e, &caps);
  int rate = caps && gst_caps_get_size(caps) ? IntField(gst_caps_get_structure(caps, 0), "rate") : 0;
  auto* deq = static_cast<RoleFilter*>(user);
  bool changed = false;
  {
    std::lock_guard<std::mutex> g(deq->eqLock);
    changed = rate > 0 && rate != deq->eqRate;
    if (changed) deq->eqRate = rate;
  }
  if (changed) deq->ApplyEq();
  return GST_PAD_PROBE_OK;
}

GstElement* Make(const char* factory) { return gst_element_factory_make(factory, nullptr); }

bool IsRaw(const std::string& caps) { return caps.size() >= 6 && caps.compare(caps.size() - 6, 6, "/x-raw") == 0; }

// Stops the decoder chain at codecs the root's table does not take; while a
// pipeline is held, notes what each stream carries before it is decoded.
gboolean OnAutoplugContinue(GstElement*, GstPad* pad, GstCaps* caps, gpointer user) {
  auto* impl = static_cast<Pipeline::Impl*>(user);
  if (!caps || gst_caps_get_size(caps) == 0) return TRUE;
  if (gchar* sid = gst_pad_get_stream_id(pad)) {
    std::string id = sid, name = CapsName(caps);
    g_free(sid);
    std::lock_guard<std::mutex> l(impl->m);
    if (impl->holding) {
      if (impl->topId.empty()) {
        impl->topId = id;
        impl->topCaps = name;
      }
      if (std::find(impl->order.begin(), impl->order.end(), id) == impl->order.end()) impl->order.push_back(id);
      if (!IsRaw(name)) {
        auto at = std::find_if(impl->coded.begin(), impl->coded.end(), [&](auto& c) { return c.first == id; });
        if (at == impl->coded.end()) {
          impl->coded.emplace_back(id, gst_caps_ref(caps));
        } else {
          gst_caps_unref(at->second);
          at->second = gst_caps_ref(caps);
        }
      }
    }
  }
  std::string fam = Family(gst_caps_get_structure(caps, 0));
  if (fam.empty() || fam == "pcm") return TRUE;
  return impl->settings.TakesCodec(fam) ? TRUE : FALSE;
}

void LinkToFake(GstElement* pipe, GstPad* pad) {
  GstElement* fake = Make("fakesink");
  g_object_set(fake, "sync", FALSE, "async", FALSE, nullptr);
  gst_bin_add(GST_BIN(pipe), fake);
  gst_element_sync_state_with_parent(fake);
  GstPad* sinkpad = gst_element_get_static_pad(fake, "sink");
  gst_pad_link(pad, sinkpad);
  gst_object_unref(sinkpad);
}

// The branch that renders stream `index`, marked linked; null when none does.
Branch* FindBranch(Pipeline::Impl* impl, int index, bool audio) {
  Branch* b = nullptr;
  for (auto& x : impl->branches)
    if (x->stream == index && !x->linked && x->major == (audio ? MType::Audio : MType::Video)) b = x.get();
  if (b) b->linked = true;
  return b;
}

// A decoded stream's converters, from its queue on, into the renderers' format.
std::vector<GstElement*> MakeConverters(bool audio) {
  std::vector<GstElement*> chain;
  chain.push_back(Make("queue"));
  // A few decoded pictures ahead of the renderer are enough; a second of them is many megabytes.
  if (!audio) g_object_set(chain.back(), "max-size-buffers", 3, "max-size-bytes", 0, "max-size-time", guint64(0), nullptr);
  GstCaps* want;
  if (audio) {
    GstElement* conv = Make("audioconvert");
    g_object_set(conv, "dithering", 0, "noise-shaping", 0, nullptr);
    chain.push_back(conv);
    chain.push_back(Make("audioresample"));
    want = gst_caps_from_string(
        "audio/x-raw,format=S16LE,layout=interleaved,channels=[1,2],rate=[8000,96000]");
  } else {
    chain.push_back(Make("videoconvert"));
    want = gst_caps_from_string("video/x-raw,format=BGRx");
  }
  GstElement* filter = Make("capsfilter");
  g_object_set(filter, "caps", want, nullptr);
  gst_caps_unref(want);
  chain.push_back(filter);
  // Played faster or slower, the sound keeps its pitch; at normal speed it passes untouched.
  if (audio)
    if (GstElement* tempo = Make("scaletempo")) chain.push_back(tempo);
  return chain;
}

// The equaliser of a branch that has one, then the branch's sink.
void AppendSink(std::vector<GstElement*>& chain, Branch* b) {
  if (b->major == MType::Audio && b->deq) {
    GstElement* eq = Make("equalizer-nbands");
    if (eq) {
      g_object_set(eq, "num-bands", 5, nullptr);
      chain.push_back(eq);
      GstPad* eqIn = gst_element_get_static_pad(eq, "sink");
      gst_pad_add_probe(eqIn, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, OnEqCaps, b->deq, nullptr);
      gst_object_unref(eqIn);
      std::lock_guard<std::mutex> g(b->deq->eqLock);
      b->deq->element = eq;
    }
  }
  GstElement* sink = Make("appsink");
  g_object_set(sink, "sync", FALSE, "async", FALSE, "emit-signals", FALSE, "max-buffers", 2, nullptr);
  GstAppSinkCallbacks cb{};
  cb.eos = OnEos;
  cb.new_sample = OnSample;
  gst_app_sink_set_callbacks(GST_APP_SINK(sink), &cb, b, nullptr);
  chain.push_back(sink);
  GstPad* sinkpad = gst_element_get_static_pad(sink, "sink");
  gst_pad_add_probe(sinkpad, GST_PAD_PROBE_TYPE_EVENT_FLUSH, OnEvent, b, nullptr);
  gst_object_unref(sinkpad);
}

// Links `out` to `in` of `e`. The chains are made for the raw caps they take,
// so the links skip GStreamer's caps check (a caps query up through the converters).
bool LinkTo(GstPad* out, GstElement* e) {
  GstPad* in = gst_element_get_static_pad(e, "sink");
  bool ok = in && gst_pad_link_full(out, in, GST_PAD_LINK_CHECK_NOTHING) == GST_PAD_LINK_OK;
  if (in) gst_object_unref(in);
  return ok;
}

// Adds `chain` to the pipeline, linked in a row, and `pad` to its front.
void AddChain(Pipeline::Impl* impl, GstPad* pad, const std::vector<GstElement*>& chain, int index) {
  for (GstElement* e : chain) gst_bin_add(GST_BIN(impl->pipe), e);
  for (size_t i = 0; i + 1 < chain.size(); ++i) {
    GstPad* out = gst_element_get_static_pad(chain[i], "src");
    LinkTo(out, chain[i + 1]);
    gst_object_unref(out);
  }
  for (GstElement* e : chain) gst_element_sync_state_with_parent(e);
  if (!LinkTo(pad, chain.front())) DebugPrintf("[dshow] cannot link stream %d\n", index);
}

void LinkPad(Pipeline::Impl* impl, GstPad* pad, int index);

// Blocks each data flow at the held pad until the first play.
GstPadProbeReturn HoldData(GstPad*, GstPadProbeInfo*, gpointer) { return GST_PAD_PROBE_OK; }

void OnPadAdded(GstElement*, GstPad* pad, gpointer user) {
  auto* impl = static_cast<Pipeline::Impl*>(user);
  {
    std::lock_guard<std::mutex> l(impl->m);
    if (impl->holding) {
      Pipeline::Impl::HeldPad h;
      h.pad = GST_PAD(gst_object_ref(pad));
      // Decoded sound and pictures are converted for the renderers while the graph is built.
      GstCaps* caps = gst_pad_get_current_caps(pad);
      std::string name = CapsName(caps);
      if (caps) gst_caps_unref(caps);
      h.audio = name == "audio/x-raw";
      if (h.audio || name == "video/x-raw") {
        std::vector<GstElement*> chain = MakeConverters(h.audio);
        AddChain(impl, pad, chain, -1);
        h.end = gst_element_get_static_pad(chain.back(), "src");
      } else {
        h.end = GST_PAD(gst_object_ref(pad));
      }
      // Held at its first converted buffer; its events wait on the pad for its sink.
      auto what = h.end == h.pad ? GST_PAD_PROBE_TYPE_BLOCK_DOWNSTREAM
                                 : GstPadProbeType(GST_PAD_PROBE_TYPE_BLOCK | GST_PAD_PROBE_TYPE_BUFFER |
                                                   GST_PAD_PROBE_TYPE_BUFFER_LIST);
      h.probe = gst_pad_add_probe(h.end, what, HoldData, nullptr, nullptr);
      impl->held.push_back(h);
      return;
    }
  }
  GstCaps* caps = gst_pad_get_current_caps(pad);
  if (!caps) caps = gst_pad_query_caps(pad, nullptr);
  std::string name = CapsName(caps);
  if (caps) gst_caps_unref(caps);
  bool audio = name == "audio/x-raw", video = name == "video/x-raw", text = name == "text/x-raw";
  const bool picture = name == "subpicture/x-dvd";
  // Which of the file's streams this pad carries.
  int index = -1;
  gchar* sid = gst_pad_get_stream_id(pad);
  std::lock_guard<std::mutex> l(impl->m);
  bool byPid = false;
  if (sid) {
    for (size_t i = 0; i < impl->media->streams.size(); ++i)
      if (impl->media->streams[i].streamId == sid) index = int(i);
    // A transport stream's streams are known by their packet ids: one of
    // another service is not taken for a stream of the chosen one.
    if (int pid = StreamPid(sid); index < 0 && pid >= 0) {
      for (size_t i = 0; i < impl->media->streams.size(); ++i) {
        int own = StreamPid(impl->media->streams[i].streamId);
        byPid = byPid || own >= 0;
        if (own == pid) index = int(i);
      }
    }
    g_free(sid);
  }
  if (index < 0 && !byPid && (audio || video || text || picture)) {
    for (size_t i = 0; i < impl->media->streams.size(); ++i) {
      auto k = impl->media->streams[i].kind;
      if ((audio && k == StreamInfo::Audio) || (video && k == StreamInfo::Video) ||
          ((text || picture) && k == StreamInfo::Text)) {
        if (std::find(impl->usedStreams.begin(), impl->usedStreams.end(), int(i)) == impl->usedStreams.end()) {
          index = int(i);
          break;
        }
      }
    }
  }
  impl->usedStreams.push_back(index);
  LinkPad(impl, pad, index);
}

// Links a decoded pad carrying stream `index` to its renderer's branch, a
// caption source or a fake sink (under the lock).
void LinkPad(Pipeline::Impl* impl, GstPad* pad, int index) {
  GstCaps* caps = gst_pad_get_current_caps(pad);
  if (!caps) caps = gst_pad_query_caps(pad, nullptr);
  std::string name = CapsName(caps);
  bool audio = name == "audio/x-raw", video = name == "video/x-raw", text = name == "text/x-raw";
  // A DVD subtitle stream, which decodebin leaves coded: decoded here into its pictures.
  const bool picture = name == "subpicture/x-dvd";
  GstEvent* palette = picture ? PaletteEvent(caps) : nullptr;
  bool markup = false;
  if (text && caps && gst_caps_get_size(caps)) {
    const gchar* fmt = gst_structure_get_string(gst_caps_get_structure(caps, 0), "format");
    markup = fmt && std::string(fmt) == "pango-markup";
  }
  if (caps) gst_caps_unref(caps);
  if (picture) {
    TextBranch* t = nullptr;
    for (auto& x : impl->texts)
      if (x->stream == index && !x->linked) t = x.get();
    GstElement* dec = t ? Make("dvdsubdec") : nullptr;
    if (!dec) {
      if (palette) gst_event_unref(palette);
      LinkToFake(impl->pipe, pad);
      return;
    }
    if (palette)
      gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, SendPalette, palette, GDestroyNotify(gst_event_unref));
    t->linked = true;
    // Its coordinates are the movie's pixels (a DVD's 720 x 480 or 576).
    for (const StreamInfo& v : impl->media->streams)
      if (v.kind == StreamInfo::Video && v.width > 0 && v.height > 0) {
        t->frameW = std::min(v.width, 720);
        t->frameH = std::min(v.height, 576);
        break;
      }
    GstElement* filter = Make("capsfilter");
    GstCaps* want = gst_caps_from_string("video/x-raw,format=ARGB");
    g_object_set(filter, "caps", want, nullptr);
    gst_caps_unref(want);
    GstElement* sink = Make("appsink");
    g_object_set(sink, "sync", FALSE, "async", FALSE, "emit-signals", FALSE, nullptr);
    GstAppSinkCallbacks cb{};
    cb.new_sample = OnPicture;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &cb, t, nullptr);
    gst_bin_add_many(GST_BIN(impl->pipe), dec, filter, sink, nullptr);
    gst_element_link_many(dec, filter, sink, nullptr);
    for (GstElement* e : {dec, filter, sink}) gst_element_sync_state_with_parent(e);
    GstPad* sinkpad = gst_element_get_static_pad(dec, "sink");
    if (gst_pad_link(pad, sinkpad) != GST_PAD_LINK_OK) DebugPrintf("[dshow] cannot link subtitle stream %d\n", index);
    gst_object_unref(sinkpad);
    return;
  }
  if (text) {
    TextBranch* t = nullptr;
    for (auto& x : impl->texts)
      if (x->stream == index && !x->linked) t = x.get();
    if (!t) {
      LinkToFake(impl->pipe, pad);
      return;
    }
    t->linked = true;
    t->markup = markup;
    GstElement* sink = Make("appsink");
    // Never holds the demultiplexer back: a cue is taken as it comes.
    g_object_set(sink, "sync", FALSE, "async", FALSE, "emit-signals", FALSE, nullptr);
    GstAppSinkCallbacks cb{};
    cb.new_sample = OnText;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &cb, t, nullptr);
    gst_bin_add(GST_BIN(impl->pipe), sink);
    gst_element_sync_state_with_parent(sink);
    GstPad* sinkpad = gst_element_get_static_pad(sink, "sink");
    if (gst_pad_link(pad, sinkpad) != GST_PAD_LINK_OK) DebugPrintf("[dshow] cannot link text stream %d\n", index);
    gst_object_unref(sinkpad);
    return;
  }
  Branch* b = audio || video ? FindBranch(impl, index, audio) : nullptr;
  if (!b) {
    LinkToFake(impl->pipe, pad);
    return;
  }
  std::vector<GstElement*> chain = MakeConverters(audio);
  AppendSink(chain, b);
  AddChain(impl, pad, chain, index);
  if (b->deq) b->deq->ApplyEq();
}

// A held stream whose converters were made at RenderFile: its branch's sink
// follows them (a fake sink when nothing renders it).
void LinkConverted(Pipeline::Impl* impl, GstPad* end, int index, bool audio) {
  Branch* b = FindBranch(impl, index, audio);
  if (!b) {
    LinkToFake(impl->pipe, end);
    return;
  }
  std::vector<GstElement*> chain;
  AppendSink(chain, b);
  AddChain(impl, end, chain, index);
  if (b->deq) b->deq->ApplyEq();
}

void OnNoMorePads(GstElement*, gpointer user) {
  auto* impl = static_cast<Pipeline::Impl*>(user);
  std::lock_guard<std::mutex> l(impl->m);
  impl->noMorePads = true;
  // A renderer whose stream never came ends at once, whoever waits for the pads.
  for (auto& b : impl->branches)
    if (!b->linked) b->feed->MarkDead();
  impl->cv.notify_all();
}

GstBusSyncReply OnBus(GstBus*, GstMessage* msg, gpointer user) {
  auto* impl = static_cast<Pipeline::Impl*>(user);
  if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_TAG) {
    std::vector<RoleFilter*> parsers;
    {
      std::lock_guard<std::mutex> l(impl->m);
      parsers = impl->padParsers;
    }
    GstTagList* tags = nullptr;
    if (!parsers.empty()) gst_message_parse_tag(msg, &tags);
    if (tags) {
      for (RoleFilter* f : parsers) DeliverPadTags(f, tags);
      gst_tag_list_unref(tags);
    }
  }
  if (gst_is_missing_plugin_message(msg)) {
    std::lock_guard<std::mutex> l(impl->m);
    impl->missingPlugin = true;
  }
  if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) {
    GError* err = nullptr;
    gst_message_parse_error(msg, &err, nullptr);
    DebugPrintf("[dshow] stream error: %s\n", err ? err->message : "?");
    if (err) g_error_free(err);
    // The renderers end; the graph reports the end as it does for a whole file.
    for (auto& b : impl->branches) {
      Sample s;
      s.eos = true;
      b->feed->Push(std::move(s));
    }
    std::lock_guard<std::mutex> l(impl->m);
    impl->noMorePads = true;
    impl->failed = true;
    impl->cv.notify_all();
  }
  return GST_BUS_DROP;
}

StreamInfo::Kind KindOf(const std::string& caps) {
  auto starts = [&](const char* p) { return caps.rfind(p, 0) == 0; };
  if (starts("audio/")) return StreamInfo::Audio;
  if (starts("video/") || starts("image/")) return StreamInfo::Video;
  if (starts("text/") || starts("subpicture/") || starts("subtitle/") || caps == "application/x-ssa" ||
      caps == "application/x-ass" || starts("application/x-subtitle"))
    return StreamInfo::Text;
  return StreamInfo::Other;
}

// Drops a pipeline that did not come ready in time on a thread of its own:
// a reader stuck inside GStreamer keeps only that thread.
void DropAside(std::unique_ptr<Pipeline::Impl> impl) {
  std::thread([dropped = std::move(impl)]() mutable { dropped.reset(); }).detach();
}

// The file's source and decoder in the pipeline, their pads and messages handled
// for impl; the decoder, or null.
GstElement* AddDecoding(Pipeline::Impl* impl, const std::string& location) {
  GstElement* src = Make("filesrc");
  GstElement* dec = Make("decodebin");
  if (!src || !dec) {
    if (src) gst_object_unref(src);
    if (dec) gst_object_unref(dec);
    return nullptr;
  }
  g_object_set(src, "location", location.c_str(), nullptr);
  gst_bin_add_many(GST_BIN(impl->pipe), src, dec, nullptr);
  gst_element_link(src, dec);
  g_signal_connect(dec, "autoplug-continue", G_CALLBACK(OnAutoplugContinue), impl);
  g_signal_connect(dec, "pad-added", G_CALLBACK(OnPadAdded), impl);
  g_signal_connect(dec, "no-more-pads", G_CALLBACK(OnNoMorePads), impl);
  GstBus* bus = gst_element_get_bus(impl->pipe);
  gst_bus_set_sync_handler(bus, OnBus, impl, nullptr);
  gst_object_unref(bus);
  return dec;
}

}  // namespace

HRESULT Prepare(std::shared_ptr<const MediaFile> file, std::shared_ptr<const MediaInfo>* out) {
  EnsureGstreamer();
  auto impl = std::make_unique<Pipeline::Impl>();
  impl->holding = true;
  impl->settings = ReadMediaSettings();
  impl->pipe = gst_pipeline_new(nullptr);
  GstElement* dec = AddDecoding(impl.get(), file->HostName());
  if (!dec) return E_FAIL;
  if (gst_element_set_state(impl->pipe, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) return VFW_E_INVALID_FILE_FORMAT;
  Pipeline::Impl* raw = impl.get();
  {
    std::unique_lock<std::mutex> l(raw->m);
    if (!WaitOnClock(raw->cv, l, kDiscoverySeconds * 1000, [&] { return raw->noMorePads || raw->failed; })) {
      l.unlock();
      DebugPrintf("[dshow] the file did not open within %d s\n", kDiscoverySeconds);
      DropAside(std::move(impl));
      return VFW_E_TIMEOUT;
    }
    if (raw->failed || raw->missingPlugin) {
      HRESULT hr = raw->missingPlugin ? VFW_E_UNSUPPORTED_STREAM : VFW_E_INVALID_FILE_FORMAT;
      l.unlock();
      impl.reset();  // its streams have ended: it goes at once
      return hr;
    }
  }
  auto media = std::make_shared<MediaInfo>();
  media->file = file;
  gint64 length = -1;
  if (gst_element_query_duration(dec, GST_FORMAT_TIME, &length) && length > 0) media->duration = LONGLONG(length / 100);
  if (LONGLONG ps = ProgramStreamLength(*file); ps > 0) media->duration = ps;
  gboolean seekable = FALSE;
  GstQuery* q = gst_query_new_seeking(GST_FORMAT_TIME);
  if (gst_element_query(dec, q)) gst_query_parse_seeking(q, nullptr, &seekable, nullptr, nullptr);
  gst_query_unref(q);
  media->seekable = seekable && !impl->settings.seekRefused;
  std::lock_guard<std::mutex> l(raw->m);
  // The pads in the file's order, each with what it carries before and after decoding.
  struct Found {
    size_t rank;
    Pipeline::Impl::HeldPad* held;
    std::string id;
  };
  std::vector<Found> found;
  for (auto& h : raw->held) {
    gchar* sid = gst_pad_get_stream_id(h.pad);
    std::string id = sid ? sid : "";
    g_free(sid);
    size_t rank = size_t(std::find(raw->order.begin(), raw->order.end(), id) - raw->order.begin());
    found.push_back({rank, &h, id});
  }
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.rank < b.rank; });
  bool contained = false;
  for (const Found& f : found) contained = contained || f.id != raw->topId;
  media->container = IsAsf(*file) ? "video/x-ms-asf" : contained ? raw->topCaps : std::string();
  for (const Found& f : found) {
    GstCaps* decoded = gst_pad_get_current_caps(f.held->pad);
    GstCaps* carried = nullptr;
    for (auto& c : raw->coded)
      if (c.first == f.id) carried = c.second;
    const GstCaps* caps = carried ? carried : decoded;
    StreamInfo s;
    s.streamId = f.id;
    if (caps && gst_caps_get_size(caps)) {
      const GstStructure* st = gst_caps_get_structure(caps, 0);
      s.caps = gst_structure_get_name(st);
      s.kind = KindOf(s.caps);
      // A picture alone, of no length, is no movie.
      if (s.kind == StreamInfo::Video && s.caps.rfind("image/", 0) == 0 && found.size() == 1 && media->duration <= 0)
        s.kind = StreamInfo::Other;
      const GstStructure* d = decoded && gst_caps_get_size(decoded) ? gst_caps_get_structure(decoded, 0) : nullptr;
      auto field = [&](const char* name) {
        int v = IntField(st, name);
        return v > 0 || !d ? v : IntField(d, name);
      };
      if (s.kind == StreamInfo::Video) {
        s.fourcc = VideoFourcc(st);
        s.width = field("width");
        s.height = field("height");
      }
      if (s.kind == StreamInfo::Audio) {
        s.formatTag = AudioTag(st);
        s.channels = field("channels");
        s.rate = field("rate");
      }
      std::string fam = Family(st);
      if (s.kind != StreamInfo::Text) s.decodable = !fam.empty() && raw->settings.TakesCodec(fam);
    }
    if (decoded) gst_caps_unref(decoded);
    if (s.kind == StreamInfo::Other) continue;
    f.held->stream = int(media->streams.size());
    media->streams.push_back(s);
  }
  raw->usedStreams.clear();
  for (auto& h : raw->held) raw->usedStreams.push_back(h.stream);
  media->prepared = std::make_shared<PreparedPlay>();
  media->prepared->impl = std::move(impl);
  *out = media;
  return S_OK;
}

void RoleFilter::ApplyEq() {
  std::lock_guard<std::mutex> g(eqLock);
  if (!element) return;
  auto* eqEl = static_cast<GstElement*>(element);
  // Until the caps say, the common rate; the caps probe applies it again with the true one.
  std::array<EqBand, 5> bands = DesignEqualiser(eq, eqRate > 0 ? eqRate : 44100);
  for (guint i = 0; i < 5; ++i) {
    GObject* band = gst_child_proxy_get_child_by_index(GST_CHILD_PROXY(eqEl), i);
    if (!band) continue;
    g_object_set(band, "freq", bands[i].freq, "bandwidth", bands[i].bandwidth, "gain", bands[i].gain, "type",
                 bands[i].type, nullptr);
    g_object_unref(band);
  }
}

// The camera: v4l2src when the root names a device that is there, else the
// test pattern at the size the camera was given. Its preview pin feeds a
// renderer, or the duplicator whose two outputs feed one renderer each (the
// second display's renderer draws nothing on this unit's one screen).
std::unique_ptr<Pipeline> Pipeline::BuildCamera(Graph& g, std::unique_ptr<Impl>& impl) {
  RoleFilter* cam = nullptr;
  for (Filter* f : g.Filters())
    if (auto* c = AsRole(f, Role::Camera); c && c->PinNamed(u"POut")->Peer()) cam = c;
  if (!cam) return nullptr;
  std::vector<Renderer*> renderers;
  Filter* next = cam->PinNamed(u"POut")->Peer()->Owner();
  if (auto* r = dynamic_cast<Renderer*>(next)) {
    renderers.push_back(r);
  } else if (AsRole(next, Role::Duplicator)) {
    for (const char16_t* out : {u"Out0", u"Out1"}) {
      Pin* p = next->PinNamed(out);
      auto* r = p && p->Peer() ? dynamic_cast<Renderer*>(p->Peer()->Owner()) : nullptr;
      if (!r) continue;
      if (auto* v = dynamic_cast<VideoRenderer*>(r)) v->SetSecondDisplay(std::u16string_view(out) == u"Out1");
      renderers.push_back(r);
    }
  }
  if (renderers.empty()) return nullptr;
  std::string device;
  {
    std::string text, key;
    ReadPlatformFile(PlatformDir("dshow") + "/camera.conf", text, 4096);
    std::istringstream conf(text);
    while (conf >> key)
      if (key == "device") conf >> device;
  }
  CameraSettings cs = CameraSettingsOf(cam);
  // A device of the host, looked at without opening it (an open may wait on a driver).
  struct stat st;
  bool present = !device.empty() && stat(device.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
  // The test pattern is made once in the renderers' format and repeated at the
  // camera's rate, so no frame is made, converted or drawn again.
  std::string rate = "framerate=" + std::to_string(cs.rate) + "/1";
  std::string desc = present ? "v4l2src device=" + device + " ! videoconvert ! videoscale"
                             : "videotestsrc pattern=smpte num-buffers=1 ! video/x-raw,format=BGRx,width=" +
                                   std::to_string(cs.width) + ",height=" + std::to_string(cs.height) + "," + rate +
                                   " ! imagefreeze ! video/x-raw," + rate;
  desc += " ! videoconvert ! video/x-raw,format=BGRx ! tee name=t";
  for (size_t i = 0; i < renderers.size(); ++i)
    desc += " t. ! queue ! appsink name=out" + std::to_string(i) + " sync=false async=false max-buffers=2";
  GError* err = nullptr;
  impl->pipe = gst_parse_launch(desc.c_str(), &err);
  if (err) g_error_free(err);
  if (!impl->pipe) return nullptr;
  for (size_t i = 0; i < renderers.size(); ++i) {
    auto b = std::make_unique<Branch>();
    b->major = MType::Video;
    b->renderer = renderers[i];
    b->linked = true;
    b->still = !present;
    b->device = present;
    b->feed = std::make_shared<Feed>(4);
    std::string name = "out" + std::to_string(i);
    GstElement* sink = gst_bin_get_by_name(GST_BIN(impl->pipe), name.c_str());
    GstAppSinkCallbacks cb{};
    cb.eos = OnEos;
    cb.new_sample = OnSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &cb, b.get(), nullptr);
    gst_object_unref(sink);
    b->renderer->Start(b->feed);
    impl->branches.push_back(std::move(b));
  }
  std::unique_ptr<Pipeline> p(new Pipeline);
  p->m_impl = std::move(impl);
  gst_element_set_state(p->m_impl->pipe, GST_STATE_PLAYING);
  return p;
}

std::unique_ptr<Pipeline> Pipeline::Build(Graph& g, LONGLONG start, double rate, HRESULT* hr) {
  EnsureGstreamer();
  *hr = S_OK;
  auto impl = std::make_unique<Impl>();
  impl->graph = &g;
  impl->settings = ReadMediaSettings();
  RoleFilter* demux = nullptr;
  for (Filter* f : g.Filters()) {
    auto* d = dynamic_cast<RoleFilter*>(f);
    if (!d) continue;
    if (d->GetRole() == Role::PadParser) impl->padParsers.push_back(d);
    if (!d->media) continue;
    // A demultiplexer fed by its input, or a tuner whose audio goes straight on (DAB).
    Pin* in = nullptr;
    if (d->GetRole() == Role::Demux)
      for (auto& p : d->Pins())
        if (p->Dir() == PINDIR_INPUT) {
          in = p.get();
          break;
        }
    if (d->GetRole() == Role::Tuner) in = d->PinNamed(u"AOut");
    if (in && in->Peer()) demux = d;
  }
  if (!demux) return BuildCamera(g, impl);
  // The pipeline RenderFile made, on the first play of its file.
  if (std::unique_ptr<Impl> ready = demux->media->prepared ? demux->media->prepared->Take() : nullptr) {
    std::lock_guard<std::mutex> l(ready->m);
    ready->graph = &g;
    ready->padParsers = std::move(impl->padParsers);
    impl = std::move(ready);
  }
  impl->media = demux->media;
  for (auto& p : demux->Pins()) {
    if (p->Dir() != PINDIR_OUTPUT || !p->Peer()) continue;
    if (p->Type().major == MType::Text) {
      if (auto* src = AsRole(p->Peer()->Owner(), Role::CaptionSource)) {
        auto t = std::make_unique<TextBranch>();
        t->stream = p->Type().stream;
        t->source = src;
        impl->texts.push_back(std::move(t));
      }
      continue;
    }
    auto b = std::make_unique<Branch>();
    b->stream = p->Type().stream;
    b->major = p->Type().major;
    // Follow the chain to its renderer.
    Pin* at = p->Peer();
    for (int hops = 0; at && hops < 16; ++hops) {
      Filter* f = at->Owner();
      if (auto* r = dynamic_cast<Renderer*>(f)) {
        b->renderer = r;
        break;
      }
      if (auto* d = AsRole(f, Role::Deq)) b->deq = d;
      Pin* next = nullptr;
      for (auto& q : f->Pins())
        if (q->Dir() == PINDIR_OUTPUT && q->Peer()) {
          next = q->Peer();
          break;
        }
      at = next;
    }
    if (!b->renderer || (b->major != MType::Audio && b->major != MType::Video)) continue;
    b->feed = std::make_shared<Feed>(b->major == MType::Audio ? 64 : 1);
    impl->branches.push_back(std::move(b));
  }
  if (impl->branches.empty()) return nullptr;
  bool broadcast = false;
  for (Filter* f : g.Filters()) broadcast = broadcast || AsRole(f, Role::Tuner);
  for (auto& b : impl->branches)
    if (auto* a = dynamic_cast<AudioRenderer*>(b->renderer)) a->AnnounceFirstAudio(broadcast);

  // A play from elsewhere drops what comes before its seek's flush (the file's
  // first samples, held or decoded at once), which would sound first.
  if (start > 0 || rate != 1.0)
    for (auto& b : impl->branches) b->feed->ExpectFlush();
  const bool prepared = impl->pipe != nullptr;
  if (!prepared) {
    impl->pipe = gst_pipeline_new(nullptr);
    if (!AddDecoding(impl.get(), impl->media->file->HostName())) {
      *hr = E_FAIL;
      return nullptr;
    }
  }
  // A held pipeline's renderers start once its streams are linked.
  if (!prepared)
    for (auto& b : impl->branches) b->renderer->Start(b->feed);
  for (RoleFilter* pad : impl->padParsers) {
    Pin* out = pad->PinNamed(u"XForm Out");
    auto* r = out && out->Peer() ? dynamic_cast<VideoRenderer*>(out->Peer()->Owner()) : nullptr;
    if (r) {
      // Nothing flows to it through the pipeline: its feed ends at once, and
      // the parser shows each slide on it.
      auto none = std::make_shared<Feed>(1);
      none->MarkDead();
      r->Start(none);
      impl->slideFeeds.push_back(none);
    }
    PreparePad(pad, r, start);
  }
  std::unique_ptr<Pipeline> p(new Pipeline);
  Impl* raw = impl.get();
  p->m_impl = std::move(impl);
  if (prepared) {
    // Each held stream goes to its renderer and on from its first sample.
    std::lock_guard<std::mutex> l(raw->m);
    raw->holding = false;
    for (Impl::HeldPad& h : raw->held) {
      if (h.end != h.pad)
        LinkConverted(raw, h.end, h.stream, h.audio);
      else
        LinkPad(raw, h.pad, h.stream);
      gst_pad_remove_probe(h.end, h.probe);
      gst_object_unref(h.pad);
      gst_object_unref(h.end);
    }
    raw->held.clear();
    for (auto& b : raw->branches)
      if (!b->linked) b->feed->MarkDead();
  }
  // After PLAYING: a renderer's first sample takes the graph's lock, which this play holds.
  const bool playing = gst_element_set_state(raw->pipe, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
  if (prepared)
    for (auto& b : raw->branches) b->renderer->Start(b->feed);
  if (!playing) {
    *hr = E_FAIL;
    return p;
  }
  // A broadcast starts at its beginning, so nothing waits for its streams: the
  // graph's run is made under the graph's lock, on the path of a channel change.
  // A file is sought only once its streams are there.
  if (broadcast && start == 0 && rate == 1.0) return p;
  if (!prepared) {
    std::unique_lock<std::mutex> l(raw->m);
    WaitOnClock(raw->cv, l, 5000, [&] { return raw->noMorePads; });
    for (auto& b : raw->branches)
      if (!b->linked) b->feed->MarkDead();
  }
  if (start > 0 || rate != 1.0) p->Seek(start, rate);
  return p;
}

bool Pipeline::Seek(LONGLONG pos, double rate) {
  if (!m_impl || !m_impl->pipe) return false;
  for (auto& b : m_impl->branches)
    if (b->linked) b->feed->ExpectFlush();
  // The segment carries the rate: video keeps its stream times (the renderers
  // present them faster or slower), the audio's tempo follows it.
  if (gst_element_seek(m_impl->pipe, rate, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                       GST_SEEK_TYPE_SET, gint64(pos) * 100, GST_SEEK_TYPE_NONE, GST_CLOCK_TIME_NONE))
    return true;
  // No flush is coming: the feeds take what flows again.
  for (auto& b : m_impl->branches) b->feed->FlushStop();
  return false;
}

Pipeline::~Pipeline() {
  if (!m_impl) return;
  for (auto& f : m_impl->slideFeeds) f->Close();
  for (auto& b : m_impl->branches) {
    b->feed->Close();
    if (b->deq) {
      std::lock_guard<std::mutex> g(b->deq->eqLock);
      b->deq->element = nullptr;
    }
  }
  // The pipeline goes with its Impl, after the feeds are closed.
}

}  // namespace platform::dshow
