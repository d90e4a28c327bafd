// A DAB service's programme data from the root's tuner fixture: its text and
// slides reach the PAD parser's callbacks and the renderer behind it.
#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>

#include "audio/waveout.h"
#include "dshow/qvx.h"
#include "dshow/tuner.h"
#include "gdi/screen.h"
#include "kernel/clock.h"
#include "kernel/devroot.h"
#include "media.h"

namespace {

using dshowtest::GraphTest;
using platform::clock::Advance;
using platform::dshow::ParseTunerFixture;
using platform::dshow::TunerService;

// Checks how tuner fixture lines are parsed, then runs two filter chains over recordings made with
// ffmpeg. The DAB tests write a fixture line, start the graph and follow text and slides through
// the PAD parser's callbacks, which leave their results in globals guarded by one mutex, and
// through the pixel in the middle of the video plane. The DMB tests build their chain once and
// then retune it through Play, which stops, unlinks, tunes, links and runs in that order. Stream
// time moves by Advance, so each expectation belongs to the sum of the advances since the start.
TEST(TunerFixture, TheProgrammeFieldsAreCheckedToo) {
  // The nine mandatory fields. Each case appends to them, so " | text" makes ten fields and is
  // refused, while a text and a slide list together make the accepted eleven.
  const std::string head = "183008 | 0x1005 | 0xb2 | 2 | 1 | 128 | -1 | \\DataStorage\\dab.mp3 | KBS MUSIC";
  const struct {
    std::string fields;
    const char* error;  // "" when accepted
    size_t slides;
  } cases[] = {
      {"", "", 0},
      {" | 음악 FM | \\a.jpg; \\b\\c.PNG ;\\d.jpeg", "", 3},
      {" | - | -", "", 0},
      {" | text", "line 1: 9 or 11 fields wanted, 10 found", 0},
      {" | " + std::string(129, 'x') + " | -", "line 1: programme text missing, longer than 128 characters or not UTF-8", 0},
      {" | \xff | -", "line 1: programme text missing, longer than 128 characters or not UTF-8", 0},
      {" | a\tb | -", "line 1: programme text holds a control character", 0},
      {" | - | \\a.bmp", "line 1: a slide is a .jpg, .jpeg or .png", 0},
      {" | - | \\a.jpg;;\\b.jpg", "line 1: bad slide path", 0},
      {" | - | " + std::string(260, 'p') + ".jpg", "line 1: bad slide path", 0},
      {" | - | \\a.jpg;\\a.jpg;\\a.jpg;\\a.jpg;\\a.jpg;\\a.jpg;\\a.jpg;\\a.jpg;\\a.jpg;\\a.jpg;\\a.jpg;\\a.jpg;"
       "\\a.jpg;\\a.jpg;\\a.jpg;\\a.jpg;\\a.jpg",
       "line 1: more than 16 slides", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fields);
    std::vector<TunerService> band;
    std::string error;
    bool ok = ParseTunerFixture(head + c.fields + "\n", &band, &error);
    // An empty error string marks a case that must parse, so the expected result is derived from
    // it rather than kept in a field of its own.
    EXPECT_EQ(ok, *c.error == 0);
    if (!ok) {
      EXPECT_EQ(error, c.error);
      continue;
    }
    ASSERT_EQ(band.size(), 1u);
    EXPECT_EQ(band[0].slides.size(), c.slides);
    if (c.slides) {
      EXPECT_EQ(band[0].padText, u"음악 FM");
      // The blanks around this entry in the list are gone, while the upper case of its extension
      // is both accepted and kept.
      EXPECT_EQ(band[0].slides[1], u"\\b\\c.PNG");
    }
  }
}

// Guards the two results below, which the callbacks write and the test body reads. Hold it only
// briefly and not across a call that waits for the graph, since a callback blocked on it cannot
// finish.
std::mutex g_lock;
std::vector<std::u16string> g_texts;
int g_slides = 0;
// The text is copied into a string of its own, so nothing here depends on how long the caller
// keeps the pointer. The first argument is the context, which Build gives as null.
void OnText(void*, const char16_t* t) {
  std::lock_guard<std::mutex> l(g_lock);
  g_texts.push_back(t);
}
void OnSlide(void*) {
  std::lock_guard<std::mutex> l(g_lock);
  ++g_slides;
}
int Slides() {
  std::lock_guard<std::mutex> l(g_lock);
  return g_slides;
}

class DabGraph : public GraphTest {
 protected:
  void SetUp() override {
    GraphTest::SetUp();
    // The results are globals and outlive a test, so they are emptied before each one; otherwise
    // the counts of the test before would be added to this one's.
    std::lock_guard<std::mutex> l(g_lock);
    g_texts.clear();
    g_slides = 0;
  }
  void Make(const std::string& relative, const std::string& args) {
    std::string path = HostPath(relative);
    // ffmpeg does not create folders, so the one for the output, such as DataStorage/Slides, is
    // made first.
    hutest::RunCommand("mkdir -p \"$(dirname '" + path + "')\"");
    // The output path comes last, after the inputs and options in args, as ffmpeg expects. A
    // failed assertion here leaves only this helper; the calling test goes on with the failure
    // recorded.
    ASSERT_EQ(hutest::RunCommand("ffmpeg -nostdin -v error -y " + args + " '" + path + "'"), 0);
  }
  // The DAB chain as the T-DMB player links it: tuner → tee → decoder → audio
  // renderer, and tee → PAD parser → video renderer.
  IGraphBuilder* Build() {
    IGraphBuilder* g = NewGraph();
    IBaseFilter* tuner = NewFilter(CLSID_QVXTDMBTune);
    IBaseFilter* tee = NewFilter(CLSID_InfTee);
    IBaseFilter* dec = NewFilter(CLSID_QVXZPKAudioDec);
    IBaseFilter* ar = NewFilter(CLSID_AudioRender);
    IBaseFilter* pad = NewFilter(CLSID_QVXPADParser);
    IBaseFilter* vr = NewFilter(CLSID_VRenderer);
    const struct {
      IBaseFilter* f;
      const char16_t* name;
    } added[] = {{tuner, u"QVX TDMBTune Filter"}, {ar, u"Audio Renderer"}, {vr, u"QVX Video Renderer"},
                 {dec, u"QVX ZPKAudioDec Filter"}, {tee, u"Infinite Pin Tee"}, {pad, u"QVX PAD Praser"}};
    for (auto& a : added) EXPECT_EQ(g->AddFilter(a.f, a.name), S_OK);
    // The recording is set before any pin is linked. Its path is the one the tests write in their
    // fixture line, and the programme data expected later is that line's.
    EXPECT_EQ(platform::dshow::TuneRecording(tuner, u"\\DataStorage\\dab.mp3"), S_OK);
    EXPECT_EQ(platform::dshow::SetPadCallbacks(pad, &OnText, &OnSlide, nullptr), S_OK);
    // Connects two pins by name. FindPin hands out references, which are dropped after the
    // connection attempt; a pin that was not found stays null and is skipped.
    auto link = [&](IBaseFilter* a, const char16_t* out, IBaseFilter* b, const char16_t* in) {
      IPin *o = nullptr, *i = nullptr;
      a->FindPin(out, &o);
      b->FindPin(in, &i);
      EXPECT_EQ(g->ConnectDirect(o, i, nullptr), S_OK) << platform::ToUtf8(out);
      if (o) o->Release();
      if (i) i->Release();
    };
    link(tuner, u"AOut", tee, u"Input");
    link(tee, u"Output1", dec, u"XForm In");
    link(dec, u"XForm Out", ar, u"Audio Input pin (rendered)");
    link(tee, u"Output2", pad, u"XForm In");
    link(pad, u"XForm Out", vr, u"Input");
    return g;
  }
  // The chain built and running, its start complete.
  IMediaControl* Start() {
    IMediaControl* mc = nullptr;
    Build()->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&mc));
    // The fixture's release list takes over this reference, so callers use the returned pointer
    // without releasing it.
    m_release.push_back(mc);
    mc->Run();
    OAFilterState st;
    // Run may return before the filters have got there. GetState waits up to 5000 ms, and S_OK
    // means the change is complete, whereas a start still under way gives a different success
    // code.
    EXPECT_EQ(mc->GetState(5000, &st), S_OK);
    return mc;
  }
};

// The middle of the renderer's picture (the whole screen) as R, G, B.
std::array<int, 3> Middle() {
  auto plane = platform::gdi::VideoPlane();
  std::lock_guard<std::mutex> l(plane->mutex);
  // The plane is 800 pixels wide, so row 240, column 400 is element 192400. Red is in bits 16 to
  // 23, green in 8 to 15 and blue in 0 to 7.
  uint32_t px = plane->pixels[size_t(240) * 800 + 400];
  return {int((px >> 16) & 0xFF), int((px >> 8) & 0xFF), int(px & 0xFF)};
}
// Compares channel by channel with a tolerance of 40, because JPEG and H.264 do not give back
// exact colours. Against pure red, {215, 40, 0} still passes and {214, 0, 0} does not.
bool Near(std::array<int, 3> a, std::array<int, 3> b) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(a[i] - b[i]) > 40) return false;
  return true;
}

TEST_F(DabGraph, TheFixturesTextAndSlidesGoToTheCallbacksAndTheRenderer) {
  // Thirty seconds of sound outlast the 20.1 seconds this test advances, so the recording does not
  // start again meanwhile. Its title tag differs from the fixture's text to show which of the two
  // is reported.
  Make("DataStorage/dab.mp3", "-f lavfi -i sine=frequency=600:sample_rate=48000 -t 30 -c:a libmp3lame "
                              "-metadata title='From the tags'");
  Make("DataStorage/red.png", "-f lavfi -i color=c=red:size=320x240 -frames:v 1");
  Make("DataStorage/Slides/lime.jpg", "-f lavfi -i color=c=lime:size=320x240 -frames:v 1");
  // The last slide, none.jpg, is listed but never made, so two of the three entries can be shown.
  WriteHostFile("../platform/dshow/tuner.conf",
                "183008 | 0x1005 | 0xb2 | 2 | 1 | 128 | -1 | \\DataStorage\\dab.mp3 | KBS MUSIC | "
                "KBS 음악 FM 뉴스 | \\DataStorage\\red.png;\\DataStorage\\Slides\\lime.jpg;\\DataStorage\\none.jpg\n");
  IMediaControl* mc = Start();
  Advance(100);
  {
    std::lock_guard<std::mutex> l(g_lock);
    // The whole list is compared, so a second report of the same text would fail as well.
    EXPECT_EQ(g_texts, std::vector<std::u16string>{u"KBS 음악 FM 뉴스"});  // not the tags' title
    EXPECT_EQ(g_slides, 1);
  }
  EXPECT_TRUE(Near(Middle(), {255, 0, 0}));
  Advance(10000);  // the next slide ten seconds on; the missing one is left out
  EXPECT_EQ(Slides(), 2);
  EXPECT_TRUE(Near(Middle(), {0, 255, 0}));
  Advance(10000);  // and round again
  // The count goes up on each change of slide, not once per picture: red, lime and red again make
  // three.
  EXPECT_EQ(Slides(), 3);
  EXPECT_TRUE(Near(Middle(), {255, 0, 0}));
  mc->Stop();
}

// The fixture line has only its nine mandatory fields here, so text and picture have to come from
// the tags and the attached cover of the MP3.
TEST_F(DabGraph, AServiceWithoutProgrammeDataShowsTheTitleAndCoverOfItsAudio) {
  Make("DataStorage/cover.png", "-f lavfi -i color=c=blue:size=320x240 -frames:v 1");
  Make("DataStorage/dab.mp3", "-f lavfi -i sine=frequency=600:sample_rate=48000 -i '" + HostPath("DataStorage/cover.png") +
                              "' -map 0 -map 1 -t 5 -c:a libmp3lame -c:v copy -id3v2_version 3 "
                              "-metadata title='From the tags' -metadata:s:v comment='Cover (front)'");
  WriteHostFile("../platform/dshow/tuner.conf",
                "183008 | 0x1005 | 0xb2 | 2 | 1 | 128 | -1 | \\DataStorage\\dab.mp3 | KBS MUSIC\n");
  IMediaControl* mc = Start();  // no slides: the renderer does not hold the start
  // Up to 5 seconds of stream time in steps of 100 ms, ending as soon as both callbacks have
  // fired. The lock is taken after the advance and dropped at the end of each turn, which leaves
  // the callbacks free to run in between.
  for (int i = 0; i < 50; ++i) {
    Advance(100);
    std::lock_guard<std::mutex> l(g_lock);
    if (!g_texts.empty() && g_slides > 0) break;
  }
  {
    // Released before the stop: a text callback still under way needs it to end.
    std::lock_guard<std::mutex> l(g_lock);
    ASSERT_FALSE(g_texts.empty());
    EXPECT_EQ(g_texts[0], u"From the tags");
    EXPECT_EQ(g_slides, 1);
  }
  // The cover drawn on the renderer behind the parser, as a slide is.
  for (int i = 0; i < 50 && !Near(Middle(), {0, 0, 255}); ++i) Advance(100);
  EXPECT_TRUE(Near(Middle(), {0, 0, 255}));
  // Six seconds are more than the five the recording lasts, so its beginning, cover included, is
  // passed again.
  Advance(6000);  // round again: the same cover is not reported twice
  EXPECT_EQ(Slides(), 1);
  EXPECT_TRUE(Near(Middle(), {0, 0, 255}));
  mc->Stop();
}


// The DMB chain as the T-DMB player links it over a tuned broadcast: tuner →
// system parser → decoders → renderers. Each broadcast is a colour (its picture)
// and a tone, made once per build.
class DmbGraph : public GraphTest {
 protected:
  void SetUp() override {
    GraphTest::SetUp();
    // Copies the made recording into this test's own DataStorage, where a test may add or replace
    // files without touching the shared one.
    auto make = [&](const std::string& name, const std::string& args) {
      std::string made = dshowtest::Made(name, args);
      ASSERT_FALSE(made.empty());
      hutest::RunCommand("mkdir -p '" + HostPath("DataStorage") + "' && cp '" + made + "' '" +
                         HostPath("DataStorage/" + name) + "'");
    };
    // At 10 pictures a second, -g 5 puts a key frame at least every half second, so a decoder
    // starting on the stream soon has one to begin with.
    const std::string tv = " -c:v libx264 -pix_fmt yuv420p -g 5 -c:a aac -b:a 64k -f mpegts";
    make("red4.ts", "-f lavfi -i color=c=red:size=160x120:rate=10:duration=4 -f lavfi -i "
                    "sine=frequency=440:sample_rate=48000:duration=4" + tv);
    make("blue2.ts", "-f lavfi -i color=c=blue:size=160x120:rate=10:duration=2 -f lavfi -i "
                     "sine=frequency=440:sample_rate=48000:duration=2" + tv);
    // A recording that carries two pictures and two sounds, for services chosen by packet id.
    make("two-pictures.ts",
         "-f lavfi -i color=c=red:size=160x120:rate=10:duration=2 -f lavfi -i color=c=lime:size=160x120:rate=10:duration=2 "
         "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 -f lavfi -i sine=frequency=880:sample_rate=48000:duration=2 "
         "-map 0 -map 2 -map 1 -map 3" + tv);
  }
  void Build() {
    m_graph = NewGraph();
    m_tuner = NewFilter(CLSID_QVXTDMBTune);
    IBaseFilter* parser = NewFilter(CLSID_QVXDMBSystemParser);
    IBaseFilter* vdec = NewFilter(CLSID_QVXVPUDec);
    IBaseFilter* vr = NewFilter(CLSID_VRenderer);
    IBaseFilter* adec = NewFilter(CLSID_QVXZPKAudioDec);
    IBaseFilter* ar = NewFilter(CLSID_AudioRender);
    for (IBaseFilter* f : {m_tuner, parser, vdec, vr, adec, ar}) EXPECT_EQ(m_graph->AddFilter(f, nullptr), S_OK);
    // Only recorded here; Play makes the connections, in this order. It runs from the tuner
    // towards the renderers, so every filter has its input linked before its output.
    m_links = {{m_tuner, u"TSOut", parser, u"DMB In"},     {parser, u"Video Out", vdec, u"XForm In"},
               {vdec, u"XForm Out", vr, u"Input"},         {parser, u"Audio Out", adec, u"XForm In"},
               {adec, u"XForm Out", ar, u"Audio Input pin (rendered)"}};
    m_graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&m_control));
    m_graph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&m_seeking));
    m_release.push_back(m_control);
    m_release.push_back(m_seeking);
  }
  // Tunes with the chain apart, links it again over the broadcast's streams
  // and runs it, as the player does on each start.
  HRESULT Play(const platform::dshow::TunerBroadcast& b) {
    // Pins cannot be disconnected while their filters run, so the graph is stopped first. On the
    // first call there is nothing to undo, and the results of the disconnects are ignored.
    m_control->Stop();
    for (auto& l : m_links) {
      IPin *o = nullptr, *i = nullptr;
      l.from->FindPin(l.out, &o);
      l.to->FindPin(l.in, &i);
      // Disconnect on the graph breaks one end only, so both pins of a link are given to it.
      m_graph->Disconnect(o);
      m_graph->Disconnect(i);
      o->Release();
      i->Release();
    }
    HRESULT hr = platform::dshow::TuneBroadcast(m_tuner, b);
    // A failed tuning leaves the chain stopped and apart; the next Play starts from that state
    // just as well.
    if (FAILED(hr)) return hr;
    for (auto& l : m_links) {
      IPin *o = nullptr, *i = nullptr;
      l.from->FindPin(l.out, &o);
      l.to->FindPin(l.in, &i);
      HRESULT linked = m_graph->ConnectDirect(o, i, nullptr);
      o->Release();
      i->Release();
      // Both pin references are already released at this point, so leaving early leaks none. Links
      // made before the failing one stay until the next Play takes them apart.
      if (FAILED(linked)) return linked;
    }
    m_control->Run();
    OAFilterState st;
    // The callers compare with S_OK instead of testing for success, because a start that has not
    // finished within 5000 ms is also reported by a success code.
    return m_control->GetState(5000, &st);
  }
  static platform::dshow::TunerBroadcast Of(const char16_t* recording) {
    platform::dshow::TunerBroadcast b;
    b.recording = recording;
    return b;
  }
  // The position in units of 100 nanoseconds, so 10000000 is one second.
  LONGLONG Position() {
    LONGLONG at = -1;
    m_seeking->GetCurrentPosition(&at);
    return at;
  }
  // Takes the waiting events off the queue, with a timeout of 0 so that an empty queue ends the
  // loop at once. Events are consumed: a second call counts only what has arrived since.
  int QueuedCompletions() {
    IMediaEventEx* e = nullptr;
    m_graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&e));
    int n = 0;
    LONG code;
    LONG_PTR p1, p2;
    while (e->GetEvent(&code, &p1, &p2, 0) == S_OK) n += code == EC_COMPLETE;
    e->Release();
    return n;
  }
  // One connection to make, by filter and pin name. The filter pointers are borrowed, and the
  // names are string literals.
  struct Link {
    IBaseFilter* from;
    const char16_t* out;
    IBaseFilter* to;
    const char16_t* in;
  };
  std::vector<Link> m_links;
  IGraphBuilder* m_graph = nullptr;
  IBaseFilter* m_tuner = nullptr;
  IMediaControl* m_control = nullptr;
  IMediaSeeking* m_seeking = nullptr;
};

TEST_F(DmbGraph, EachTunedRecordingStartsAtItsBeginningAndLoopsAtItsEnd) {
  Build();
  ASSERT_EQ(Play(Of(u"\\DataStorage\\red4.ts")), S_OK);
  Advance(500);
  EXPECT_TRUE(Near(Middle(), {255, 0, 0}));
  // Watched past its own end and past the next one's length: it started again.
  Advance(5500);
  EXPECT_TRUE(platform::dshow::TunerHasSignal(m_tuner));
  // After 6 seconds a 4-second recording that began again stands at about 2 seconds; without the
  // loop the position would be past 3.
  EXPECT_LT(Position(), 3 * 10000000LL);
  size_t heard = platform::audio::NullDevicePlayed().size();
  Advance(1000);
  EXPECT_GT(platform::audio::NullDevicePlayed().size(), heard + 48000);  // still sounding (mono, 16 bits)
  EXPECT_TRUE(Near(Middle(), {255, 0, 0}));
  // The next recording, shorter than what was watched, from its own first frame.
  ASSERT_EQ(Play(Of(u"\\DataStorage\\blue2.ts")), S_OK);
  // Seven seconds of the former recording have been watched, so a position below one second shows
  // that the count began anew with this one.
  EXPECT_LT(Position(), 10000000LL);
  Advance(300);
  EXPECT_TRUE(Near(Middle(), {0, 0, 255}));
  Advance(4000);
  EXPECT_TRUE(Near(Middle(), {0, 0, 255}));
  // The 2-second recording has gone round twice by now, and none of these ends may reach the
  // application as EC_COMPLETE.
  EXPECT_EQ(QueuedCompletions(), 0);  // a broadcast never completes
  m_control->Stop();
}

TEST_F(DmbGraph, ARecordingThatDoesNotLoopLosesTheSignalAtItsEnd) {
  Build();
  platform::dshow::TunerBroadcast b = Of(u"\\DataStorage\\blue2.ts");
  b.loops = false;
  ASSERT_EQ(Play(b), S_OK);
  Advance(1000);
  EXPECT_TRUE(platform::dshow::TunerHasSignal(m_tuner));
  // Four seconds in all, twice the length of the recording. The signal is gone, yet the end is
  // still not announced as a completion.
  Advance(3000);
  EXPECT_FALSE(platform::dshow::TunerHasSignal(m_tuner));
  EXPECT_EQ(QueuedCompletions(), 0);
  m_control->Stop();
}

TEST_F(DmbGraph, AMissingUnreadableOrUnsyncedRecordingGivesNoSignal) {
  Build();
  ASSERT_EQ(Play(Of(u"\\DataStorage\\red4.ts")), S_OK);
  // A missing recording replaces the one tuned before: nothing to link, no signal.
  EXPECT_EQ(Play(Of(u"\\DataStorage\\gone.ts")), VFW_E_NOT_FOUND);
  EXPECT_FALSE(platform::dshow::TunerHasSignal(m_tuner));
  IPin* ts = nullptr;
  m_tuner->FindPin(u"TSOut", &ts);
  IEnumMediaTypes* types = nullptr;
  ASSERT_EQ(ts->EnumMediaTypes(&types), S_OK);
  AM_MEDIA_TYPE* mt = nullptr;
  // The output pin still exists but offers no media type, which shows that nothing of red4.ts is
  // left on it.
  EXPECT_NE(types->Next(1, &mt, nullptr), S_OK);
  types->Release();
  ts->Release();
  // Bytes that are no stream at all.
  WriteHostFile("DataStorage/noise.ts", std::string(188 * 50, '\x5a'));
  EXPECT_TRUE(FAILED(Play(Of(u"\\DataStorage\\noise.ts"))));
  EXPECT_FALSE(platform::dshow::TunerHasSignal(m_tuner));
  // A stream that loses its packet sync half-way: it decodes, but the tuner does not lock on it.
  std::ifstream whole(HostPath("DataStorage/red4.ts"), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
  // Rounds down to a packet boundary, so that the byte overwritten is a sync byte: 1000 bytes
  // would give 5 packets, then 2, then offset 376.
  size_t half = bytes.size() / 188 / 2 * 188;
  bytes[half] = 0x00;
  WriteHostFile("DataStorage/unsynced.ts", bytes);
  ASSERT_EQ(Play(Of(u"\\DataStorage\\unsynced.ts")), S_OK);
  Advance(500);
  EXPECT_TRUE(Near(Middle(), {255, 0, 0}));
  EXPECT_FALSE(platform::dshow::TunerHasSignal(m_tuner));
  // The lost lock belongs to that recording alone; tuning a sound one brings the signal back.
  ASSERT_EQ(Play(Of(u"\\DataStorage\\red4.ts")), S_OK);
  EXPECT_TRUE(platform::dshow::TunerHasSignal(m_tuner));
  m_control->Stop();
}

TEST_F(DmbGraph, AServicesStreamsAreChosenByItsPacketIds) {
  Build();
  // ffmpeg numbers the streams from 0x100 in the order they are mapped: red picture, 440 Hz, lime
  // picture, 880 Hz. The second pair therefore selects lime, and an empty list falls to the first
  // picture, red.
  for (const auto& [pids, colour] : std::vector<std::pair<std::vector<int>, std::array<int, 3>>>{
           {{0x102, 0x103}, {0, 255, 0}}, {{0x100, 0x101}, {255, 0, 0}}, {{}, {255, 0, 0}}}) {
    SCOPED_TRACE(pids.empty() ? "no pids" : std::to_string(pids[0]));
    platform::dshow::TunerBroadcast b = Of(u"\\DataStorage\\two-pictures.ts");
    b.pids = pids;
    ASSERT_EQ(Play(b), S_OK);
    Advance(300);
    EXPECT_TRUE(Near(Middle(), colour));
  }
  platform::dshow::TunerBroadcast none = Of(u"\\DataStorage\\two-pictures.ts");
  // No stream of the recording has this id, so Play must fail instead of falling back to the first
  // picture as an empty list does.
  none.pids = {0x1F0};
  EXPECT_EQ(Play(none), VFW_E_UNSUPPORTED_STREAM);
  m_control->Stop();
}

}  // namespace
