// The chip maker's private interfaces: the equaliser, the renderer into the
// video plane, stream questions; every call logged.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "audio/waveout.h"
#include "dshow/qvx.h"
#include "gdi/screen.h"
#include "kernel/clock.h"
#include "media.h"

namespace {

using dshowtest::GraphTest;
using platform::clock::Advance;

// Returns a counted pointer that the caller must release, or null when the interface is not
// offered. The cast from void* is unchecked, so iid must be the one that belongs to T.
template <class T>
T* Ask(IUnknown* u, REFIID iid) {
  void* p = nullptr;
  return SUCCEEDED(u->QueryInterface(iid, &p)) ? static_cast<T*>(p) : nullptr;
}

// The reference found belongs to the caller; null means that no filter has that name.
IBaseFilter* Find(IGraphBuilder* g, const char16_t* name) {
  IBaseFilter* f = nullptr;
  g->FindFilterByName(name, &f);
  return f;
}

// The first filter that answers `iid`, as the players look for it.
template <class T>
T* First(IGraphBuilder* g, REFIID iid) {
  IEnumFilters* e = nullptr;
  g->EnumFilters(&e);
  IBaseFilter* f;
  T* got = nullptr;
  // Testing got first matters: once an answer is found, Next is not called again, so no further
  // filter is handed out and left unreleased.
  while (!got && e->Next(1, &f, nullptr) == S_OK) {
    got = Ask<T>(f, iid);
    // Released whether it answered or not, since the interface in got holds its own reference.
    f->Release();
  }
  e->Release();
  return got;
}

// Reads the bytes as 16-bit samples in host order; memcpy avoids an unaligned access. An odd last
// byte is ignored, and an empty buffer gives 0 instead of a division by zero.
double Rms(const std::vector<uint8_t>& b) {
  double sum = 0;
  size_t n = b.size() / 2;
  for (size_t i = 0; i < n; ++i) {
    int16_t v;
    std::memcpy(&v, &b[i * 2], 2);
    sum += double(v) * v;
  }
  return n ? std::sqrt(sum / double(n)) : 0;
}

std::vector<uint8_t> WavData(const std::string& bytes) {
  size_t at = bytes.find("data");
  if (at == std::string::npos) return {};
  // Skips the four letters of the chunk name and its four size bytes, then takes everything to the
  // end, so the data chunk must be the file's last.
  return std::vector<uint8_t>(bytes.begin() + ptrdiff_t(at + 8), bytes.end());
}

class EqualiserTest : public GraphTest {
 protected:
  // Plays the tone through an equaliser set to p and returns the bytes that reached the null
  // device. The flag is set only if the log holds exactly the parameter call and the control call,
  // in that order.
  std::vector<uint8_t> Play(const DEQ_PARAM& p, bool* logged) {
    // The test plays twice, so the sound and calls of the first run must not be counted in the
    // second.
    platform::audio::ClearNullDevice();
    platform::dshow::ClearPrivateCallLog();
    IGraphBuilder* g = NewGraph();
    // The three filters join the graph before RenderFile, so they are already there when it makes
    // its connections.
    g->AddFilter(NewFilter(CLSID_AudioRender), u"Audio Renderer");
    g->AddFilter(NewFilter(CLSID_QVXAudioOutputControl), u"QVX Audio Output Control Filter");
    IBaseFilter* deq = NewFilter(CLSID_QVXDEQ);
    g->AddFilter(deq, u"QVX DEQ Filter");
    EXPECT_EQ(g->RenderFile(Put("tone3.wav").c_str(), nullptr), S_OK);
    IDEQParam* param = Ask<IDEQParam>(deq, IID_IDEQParam);
    IDEQControl* ctl = Ask<IDEQControl>(deq, IID_IDEQControl);
    EXPECT_NE(param, nullptr);
    EXPECT_NE(ctl, nullptr);
    EXPECT_EQ(param->SetDEQParam(p), S_OK);
    EXPECT_EQ(ctl->SetControlFlag(1), S_OK);
    // An unimplemented slot answers E_NOTIMPL; as the log must hold just two entries, this call
    // must not add one.
    EXPECT_EQ(param->Slot3(), E_NOTIMPL);
    param->Release();
    ctl->Release();
    IMediaControl* mc = Ask<IMediaControl>(g, IID_IMediaControl);
    mc->Run();
    // Moves virtual time past the three-second tone, with 200 ms to spare for its end to be
    // played.
    Advance(3200);
    mc->Stop();
    mc->Release();
    auto log = platform::dshow::PrivateCallLog();
    *logged = log.size() == 2 && log[0].rfind("QVX DEQ Filter|IDEQParam|4|enable=", 0) == 0 &&
              log[1] == "QVX DEQ Filter|IDEQControl|4|1";
    return platform::audio::NullDevicePlayed();
  }
};

TEST_F(EqualiserTest, OffLeavesTheSamplesUnchangedAndABandRaisesItsFrequency) {
  DEQ_PARAM off{};
  const ULONG freqs[5] = {62, 250, 1000, 4000, 16000};
  // All bands are filled in even for the disabled case, with gains left at zero, so that boost
  // differs only in the switch and one gain.
  for (int i = 0; i < 5; ++i) {
    off.frequency[i] = freqs[i];
    off.q[i] = 9;
    off.type[i] = 1;
  }
  bool logged = false;
  std::vector<uint8_t> plain = Play(off, &logged);
  EXPECT_TRUE(logged);
  // The file is in the root because Play has put it there, so this read must follow the first run.
  std::vector<uint8_t> file = WavData(ReadHostFile("Media/tone3.wav"));
  ASSERT_EQ(plain.size(), file.size());
  // Compared inside EXPECT_TRUE, so a mismatch does not print the sample data.
  EXPECT_TRUE(plain == file);

  DEQ_PARAM boost = off;
  boost.enable = 1;
  boost.gain[2] = 6;  // the 1000 Hz band
  std::vector<uint8_t> raised = Play(boost, &logged);
  ASSERT_EQ(raised.size(), file.size());
  // Past the filter's settling, the sine stands about 6 dB higher.
  std::vector<uint8_t> a(plain.begin() + 8820, plain.end()), b(raised.begin() + 8820, raised.end());
  // The 8820 bytes left out are 4410 mono samples, a tenth of a second. A gain of 6 dB is about
  // twice the amplitude; the tolerance accepts ratios from roughly 1.78 to 2.24.
  EXPECT_NEAR(20 * std::log10(Rms(b) / Rms(a)), 6.0, 1.0);
}

TEST_F(GraphTest, TheMovieShowsInTheKeyColouredHoleAtTheRenderersRectangle) {
  IGraphBuilder* g = NewGraph();
  ASSERT_EQ(g->RenderFile(Put("movie.mp4").c_str(), nullptr), S_OK);
  IBaseFilter* vr = Find(g, u"QVX Video Renderer");
  ASSERT_NE(vr, nullptr);
  // Hands the reference from Find to the fixture, which releases it in TearDown.
  m_release.push_back(vr);
  IRendererGeometry* geo = Ask<IRendererGeometry>(vr, IID_IRendererGeometry);
  IRendererColorKey* key = Ask<IRendererColorKey>(vr, IID_IRendererColorKey);
  ASSERT_TRUE(geo && key);
  // The leading 1 sets bit 0, which shows the picture. Then come left, top, width and height, so
  // the picture covers x from 94 to 463 and y from 73 to 332, the same bounds as the hole painted
  // below.
  VREND_SIZE size{1, 94, 73, 370, 260, 0, {}};
  EXPECT_EQ(geo->SetRendererRecord(size), S_OK);
  EXPECT_EQ(key->SetColorKey(16, 0, 16), S_OK);
  VREND_SIZE back{};
  geo->GetRendererRecord(&back);
  EXPECT_EQ(back.x, 94);
  EXPECT_EQ(back.height, 260);
  geo->Release();
  key->Release();
  IMediaControl* mc = Ask<IMediaControl>(g, IID_IMediaControl);
  IMediaEventEx* me = Ask<IMediaEventEx>(g, IID_IMediaEventEx);
  m_release.insert(m_release.end(), {mc, me});
  mc->Run();
  // Events are read only after a second of virtual time, so that the first frames have been drawn.
  Advance(1000);
  LONG code;
  LONG_PTR p1, p2;
  std::vector<LONG> codes;
  while (me->GetEvent(&code, &p1, &p2, 0) == S_OK) codes.push_back(code);
  // Stops the test before the two elements below are indexed.
  ASSERT_GE(codes.size(), 2u);
  EXPECT_EQ(codes[0], EC_VIDEOFRAMEREADY);
  EXPECT_EQ(codes[1], 0x8100);
  EXPECT_NE(std::find(codes.begin(), codes.end(), 0x8FFF), codes.end());
  EXPECT_EQ(platform::gdi::GetVideoKeyColor(), RGB(16, 0, 16));

  // A window with a hole in the key colour over the plane.
  auto layer = platform::gdi::CreateSurface(800, 480);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 800; ++x)
      layer->pixels[size_t(y) * 800 + x] =
          (x >= 94 && x < 464 && y >= 73 && y < 333) ? platform::gdi::PixelFromColor(RGB(16, 0, 16)) : 0x404040;
  auto screen = platform::gdi::ComposeScreen({{RECT{0, 0, 800, 480}, layer}});
  auto plane = platform::gdi::VideoPlane();
  // The point (280, 200) lies inside the hole, so the composed screen must show the plane there
  // and not the key colour.
  uint32_t inHole = screen->pixels[size_t(200) * 800 + 280];
  EXPECT_EQ(inHole, plane->pixels[size_t(200) * 800 + 280]);
  // Rules out the built-in test pattern: the pixel has to come from the decoded movie.
  EXPECT_NE(inHole, platform::gdi::TestPatternPixel(280, 200));
  // The point (20, 20) is outside the hole, where the window's own grey must hide the plane.
  EXPECT_EQ(screen->pixels[size_t(20) * 800 + 20], 0x404040u);
  EXPECT_EQ(plane->pixels[size_t(20) * 800 + 20], 0u);  // outside its rectangle the plane is dark
  std::string shots = hutest::BinaryDir() + "/tests/dshow-shots";
  hutest::RunCommand("mkdir -p '" + shots + "'");
  EXPECT_TRUE(platform::gdi::WritePng(*screen, shots + "/movie.png"));

  // Bit 0 clear hides the picture: nothing more is drawn.
  IRendererGeometry* geo2 = Ask<IRendererGeometry>(vr, IID_IRendererGeometry);
  VREND_SIZE hidden{0, 94, 73, 370, 260, 0, {}};
  geo2->SetRendererRecord(hidden);
  geo2->Release();
  mc->Stop();
}

TEST_F(GraphTest, DecodersAndTheDemultiplexerAnswerAsFfprobeSees) {
  struct Case {
    const char* file;
    int audio, video;
    const char* fourcc;  // "" when not asked
    ULONG tag;
  } cases[] = {
      {"movie.avi", 1, 1, "DIVX", 0x55}, {"two.mkv", 2, 1, "H264", 0xFF}, {"movie.ts", 1, 1, "H264", 0xFF},
      {"tone.mp3", 1, 0, "", 0x55},      {"tone.wma", 1, 0, "", 0x161},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    IGraphBuilder* g = NewGraph();
    ASSERT_EQ(g->RenderFile(Put(c.file).c_str(), nullptr), S_OK);
    std::string host = dshowtest::Medium(c.file);
    IAudioStreams* as = First<IAudioStreams>(g, IID_IAudioStreams);
    ASSERT_NE(as, nullptr);
    // Starting from -1 makes a call that writes nothing fail the comparisons.
    LONG n = -1, cur = -1;
    as->GetAudioStreamCount(&n);
    EXPECT_EQ(n, c.audio);
    std::string probeAudio = dshowtest::Probe(host, "stream=index", "a");
    // ffprobe names a stream of a programme twice: count distinct indexes.
    std::set<std::string> indexes;
    // Probe has removed the last newline, so the final index ends at npos, which also ends the
    // loop. An index listed twice enters the set once.
    for (size_t at = 0; at < probeAudio.size();) {
      size_t nl = probeAudio.find('\n', at);
      indexes.insert(probeAudio.substr(at, nl == std::string::npos ? std::string::npos : nl - at));
      at = nl == std::string::npos ? probeAudio.size() : nl + 1;
    }
    EXPECT_EQ(n, LONG(indexes.size()));
    EXPECT_EQ(as->GetCurrentAudioStream(&cur), S_OK);
    as->Release();
    IVideoStreams* vs = First<IVideoStreams>(g, IID_IVideoStreams);
    vs->GetVideoStreamCount(&n);
    EXPECT_EQ(n, c.video);
    vs->Release();
    ISeekPermission* sp = First<ISeekPermission>(g, IID_ISeekPermission);
    LONG seek = 0;
    sp->GetSeekable(&seek);
    if (std::string(c.file) != "movie.ts") EXPECT_EQ(seek, 1);  // a transport stream may say either
    sp->Release();
    // The sound-only files have an empty code and skip the video questions.
    if (*c.fourcc) {
      IVideoInfo* vi = First<IVideoInfo>(g, IID_IVideoInfo);
      ASSERT_NE(vi, nullptr);
      VIDEO_INFO info{};
      vi->GetVideoInfo(&info);
      vi->Release();
      // The code is four characters in memory order without a terminator, so the length is given.
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(&info.fourcc), 4), c.fourcc);
      if (std::string(c.fourcc) == "DIVX") EXPECT_EQ(dshowtest::Probe(host, "stream=codec_tag_string", "v"), "DIVX");
    }
    IAudioInfo* ai = First<IAudioInfo>(g, IID_IAudioInfo);
    ASSERT_NE(ai, nullptr);
    AUDIO_INFO a{};
    ai->GetAudioInfo(&a);
    ai->Release();
    EXPECT_EQ(a.formatTag, c.tag);
  }
}

TEST_F(GraphTest, TheCurrentAudioStreamWithoutADecoderIsNotConnected) {
  // Only H.264 can be decoded under this table, so the AAC sound of movie.mp4 has no decoder. It
  // is written before the graph is made.
  WriteHostFile("../platform/dshow/media.conf", "decoder h264\n");
  IGraphBuilder* g = NewGraph();
  HRESULT hr = g->RenderFile(Put("movie.mp4").c_str(), nullptr);
  // A success code, so the graph remains usable and can be asked about its streams.
  EXPECT_EQ(hr, VFW_S_PARTIAL_RENDER);
  IAudioStreams* as = First<IAudioStreams>(g, IID_IAudioStreams);
  ASSERT_NE(as, nullptr);
  LONG cur = -1;
  // The stream is still known to the demultiplexer, but the missing connection is reported in
  // place of an index.
  EXPECT_EQ(as->GetCurrentAudioStream(&cur), VFW_E_NOT_CONNECTED);
  as->Release();
}

}  // namespace
