// A DAB service's programme data from the root's tuner fixture: its text and
// slides reach the PAD parser's callbacks and the renderer behind it.
#include <array>
#include <cstdlib>
#include <mutex>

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

TEST(TunerFixture, TheProgrammeFieldsAreCheckedToo) {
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
    EXPECT_EQ(ok, *c.error == 0);
    if (!ok) {
      EXPECT_EQ(error, c.error);
      continue;
    }
    ASSERT_EQ(band.size(), 1u);
    EXPECT_EQ(band[0].slides.size(), c.slides);
    if (c.slides) {
      EXPECT_EQ(band[0].padText, u"음악 FM");
      EXPECT_EQ(band[0].slides[1], u"\\b\\c.PNG");
    }
  }
}

std::mutex g_lock;
std::vector<std::u16string> g_texts;
int g_slides = 0;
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
    std::lock_guard<std::mutex> l(g_lock);
    g_texts.clear();
    g_slides = 0;
  }
  void Make(const std::string& relative, const std::string& args) {
    std::string path = HostPath(relative);
    hutest::RunCommand("mkdir -p \"$(dirname '" + path + "')\"");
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
    EXPECT_EQ(platform::dshow::TuneRecording(tuner, u"\\DataStorage\\dab.mp3"), S_OK);
    EXPECT_EQ(platform::dshow::SetPadCallbacks(pad, &OnText, &OnSlide, nullptr), S_OK);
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
    m_release.push_back(mc);
    mc->Run();
    OAFilterState st;
    EXPECT_EQ(mc->GetState(5000, &st), S_OK);
    return mc;
  }
};

// The middle of the renderer's picture (the whole screen) as R, G, B.
std::array<int, 3> Middle() {
  auto plane = platform::gdi::VideoPlane();
  std::lock_guard<std::mutex> l(plane->mutex);
  uint32_t px = plane->pixels[size_t(240) * 800 + 400];
  return {int((px >> 16) & 0xFF), int((px >> 8) & 0xFF), int(px & 0xFF)};
}
bool Near(std::array<int, 3> a, std::array<int, 3> b) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(a[i] - b[i]) > 40) return false;
  return true;
}

TEST_F(DabGraph, TheFixturesTextAndSlidesGoToTheCallbacksAndTheRenderer) {
  Make("DataStorage/dab.mp3", "-f lavfi -i sine=frequency=600:sample_rate=48000 -t 30 -c:a libmp3lame "
                              "-metadata title='From the tags'");
  Make("DataStorage/red.png", "-f lavfi -i color=c=red:size=320x240 -frames:v 1");
  Make("DataStorage/Slides/lime.jpg", "-f lavfi -i color=c=lime:size=320x240 -frames:v 1");
  WriteHostFile("../platform/dshow/tuner.conf",
                "183008 | 0x1005 | 0xb2 | 2 | 1 | 128 | -1 | \\DataStorage\\dab.mp3 | KBS MUSIC | "
                "KBS 음악 FM 뉴스 | \\DataStorage\\red.png;\\DataStorage\\Slides\\lime.jpg;\\DataStorage\\none.jpg\n");
  IMediaControl* mc = Start();
  Advance(100);
  {
    std::lock_guard<std::mutex> l(g_lock);
    EXPECT_EQ(g_texts, std::vector<std::u16string>{u"KBS 음악 FM 뉴스"});  // not the tags' title
    EXPECT_EQ(g_slides, 1);
  }
  EXPECT_TRUE(Near(Middle(), {255, 0, 0}));
  Advance(10000);  // the next slide ten seconds on; the missing one is left out
  EXPECT_EQ(Slides(), 2);
  EXPECT_TRUE(Near(Middle(), {0, 255, 0}));
  Advance(10000);  // and round again
  EXPECT_EQ(Slides(), 3);
  EXPECT_TRUE(Near(Middle(), {255, 0, 0}));
  mc->Stop();
}

TEST_F(DabGraph, AServiceWithoutProgrammeDataKeepsTheTagsOfItsAudio) {
  Make("DataStorage/dab.mp3", "-f lavfi -i sine=frequency=600:sample_rate=48000 -t 5 -c:a libmp3lame "
                              "-metadata title='From the tags'");
  WriteHostFile("../platform/dshow/tuner.conf",
                "183008 | 0x1005 | 0xb2 | 2 | 1 | 128 | -1 | \\DataStorage\\dab.mp3 | KBS MUSIC\n");
  IMediaControl* mc = Start();  // no slides: the renderer does not hold the start
  for (int i = 0; i < 50; ++i) {
    Advance(100);
    std::lock_guard<std::mutex> l(g_lock);
    if (!g_texts.empty()) break;
  }
  {
    // Released before the stop: a text callback still under way needs it to end.
    std::lock_guard<std::mutex> l(g_lock);
    ASSERT_FALSE(g_texts.empty());
    EXPECT_EQ(g_texts[0], u"From the tags");
    EXPECT_EQ(g_slides, 0);
  }
  mc->Stop();
}

}  // namespace
