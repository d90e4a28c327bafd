// A file's own subtitle streams drawn by the caption renderers RenderFile adds.
#include <algorithm>
#include <chrono>
#include <thread>

#include "dshow/captions.h"
#include "dshow/qvx_movie.h"
#include "gdi/screen.h"
#include "kernel/clock.h"
#include "media.h"

namespace {

using dshowtest::GraphTest;
using platform::clock::Advance;

template <class T>
T* Ask(IUnknown* u, REFIID iid) {
  void* p = nullptr;
  return u && SUCCEEDED(u->QueryInterface(iid, &p)) ? static_cast<T*>(p) : nullptr;
}

// Every filter of the graph that answers `iid`, as the movie player walks them.
template <class T>
std::vector<T*> All(IGraphBuilder* g, REFIID iid) {
  std::vector<T*> out;
  IEnumFilters* e = nullptr;
  g->EnumFilters(&e);
  IBaseFilter* f;
  while (e->Next(1, &f, nullptr) == S_OK) {
    if (T* t = Ask<T>(f, iid)) out.push_back(t);
    f->Release();
  }
  e->Release();
  return out;
}

int WhiteInCaptionArea() {
  auto plane = platform::gdi::VideoPlane();
  std::lock_guard<std::mutex> l(plane->mutex);
  int n = 0;
  for (int y = 93; y < 333; ++y)
    for (int x = 94; x < 464; ++x) n += (plane->pixels[size_t(y) * 800 + size_t(x)] & 0xFFFFFF) == 0xFFFFFF;
  return n;
}

// The renderers draw on their own threads as the pipeline catches up: wait (in
// real time, generously) for the plane to show what the stream time asks.
bool CaptionShownSoon(bool shown) {
  for (int i = 0; i < 1000; ++i) {
    if ((WhiteInCaptionArea() > 50) == shown) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

class SubtitleGraph : public GraphTest {
 protected:
  // The plane through a window's key-coloured hole at the picture's rectangle.
  static void Shot(const std::string& name) {
    auto layer = platform::gdi::CreateSurface(800, 480);
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 800; ++x)
        layer->pixels[size_t(y) * 800 + size_t(x)] =
            (x >= 94 && x < 464 && y >= 73 && y < 333) ? platform::gdi::PixelFromColor(RGB(16, 0, 16)) : 0x404040;
    auto screen = platform::gdi::ComposeScreen({{RECT{0, 0, 800, 480}, layer}});
    std::string shots = hutest::BinaryDir() + "/tests/dshow-shots";
    hutest::RunCommand("mkdir -p '" + shots + "'");
    EXPECT_TRUE(platform::gdi::WritePng(*screen, shots + "/" + name));
  }
  // RenderFile, the picture at (94, 73, 370×260), and every caption renderer
  // styled as the movie player does: a 40-pixel font, shown, in (94, 93)-(464, 333).
  IGraphBuilder* Build(const char* file) {
    IGraphBuilder* g = NewGraph();
    EXPECT_EQ(g->RenderFile(Put(file).c_str(), nullptr), S_OK);
    for (auto* geo : All<IRendererGeometry>(g, IID_IRendererGeometry)) {
      geo->SetRendererRecord(VREND_SIZE{1, 94, 73, 370, 260, 0, {}});
      geo->Release();
    }
    auto styles = All<ICaptionRendererStyle>(g, IID_ICaptionRendererStyle);
    EXPECT_FALSE(styles.empty());
    for (auto* s : styles) {
      LOGFONTW font{};
      font.lfHeight = 40;
      font.lfWeight = 400;
      font.lfCharSet = 1;
      std::u16string face = u"arial";
      std::copy(face.begin(), face.end(), font.lfFaceName);
      RECT rect{94, 93, 464, 333};
      s->SetCaptionFont(&font);
      s->ShowCaption(1);
      s->SetCaptionRect(&rect);
      s->Release();
    }
    return g;
  }
};

TEST_F(SubtitleGraph, TheChosenSubtitleStreamIsDrawnAtItsTimes) {
  struct Case {
    const char* file;
    LONG streams;
  } cases[] = {{"subs.mkv", 2}, {"subs.mp4", 1}, {"dvdsubs.mkv", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    IGraphBuilder* g = Build(c.file);
    auto subs = All<IEmbeddedSubtitles>(g, IID_IEmbeddedSubtitles);
    ASSERT_EQ(subs.size(), 1u);
    IEmbeddedSubtitles* sub = subs[0];
    m_release.push_back(sub);
    LONG n = 0, cur = -1;
    sub->GetSubtitleCount(&n);
    EXPECT_EQ(n, c.streams);
    std::string probed = dshowtest::Probe(dshowtest::Medium(c.file), "stream=index", "s");
    EXPECT_EQ(n, probed.empty() ? 0 : LONG(std::count(probed.begin(), probed.end(), '\n') + 1));
    sub->GetCurrentSubtitle(&cur);
    EXPECT_EQ(cur, 0);
    EXPECT_EQ(sub->SelectSubtitle(n), E_INVALIDARG);

    IMediaControl* mc = Ask<IMediaControl>(g, IID_IMediaControl);
    m_release.push_back(mc);
    mc->Run();
    Advance(1000);  // the first stream's first cue (0.5-1.5 s)
    EXPECT_TRUE(CaptionShownSoon(true));
    if (n > 1) Shot("movie_subtitle.png");
    if (std::string(c.file) == "dvdsubs.mkv") Shot("movie_dvd_subtitle.png");
    Advance(750);  // 1.75 s: between its cues
    EXPECT_TRUE(CaptionShownSoon(false));
    if (n > 1) {
      // The second stream has a cue just there.
      EXPECT_EQ(sub->SelectSubtitle(1), S_OK);
      Advance(40);
      EXPECT_TRUE(CaptionShownSoon(true));
      EXPECT_EQ(sub->SelectSubtitle(0), S_OK);
      Advance(40);
      EXPECT_TRUE(CaptionShownSoon(false));
    }
    Advance(500);  // 2.3 s: the first stream's second cue
    EXPECT_TRUE(CaptionShownSoon(true));
    // Turned off as the movie player does: the same style with show 0.
    for (auto* s : All<ICaptionRendererStyle>(g, IID_ICaptionRendererStyle)) {
      s->ShowCaption(0);
      s->Release();
    }
    Advance(80);
    EXPECT_TRUE(CaptionShownSoon(false));
    mc->Stop();
  }
}

TEST(EmbeddedCues, MarkupIsDroppedAndEntitiesDecoded) {
  using platform::dshow::EmbeddedCueText;
  struct Case {
    const char* in;
    bool markup;
    std::u16string out;
  } cases[] = {
      {"Hello <i>there</i>", true, u"Hello there"},
      {"Fish &amp; chips &lt;3 &#44032;", true, u"Fish & chips <3 \uAC00"},
      {"a <b>&bogus; b</b>", true, u"a &bogus; b"},
      {" one \r\n\r\n two ", true, u"one\ntwo"},
      {"<i>kept</i> &amp;", false, u"<i>kept</i> &amp;"},
      {"cut <i", true, u"cut"},
  };
  for (const Case& c : cases) EXPECT_EQ(EmbeddedCueText(c.in, c.markup), c.out) << c.in;
}

}  // namespace
