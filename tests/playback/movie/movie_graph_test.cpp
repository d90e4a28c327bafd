// The movie graph's renderer, display, speed, position, volume and teardown
// operations, over the three registry forms of the platform.
#include <atomic>
#include <mutex>
#include <string_view>
#include <thread>

#include "movie_fixture.h"

namespace {

using movietest::MovieTest;

// Drives the global filter control, partly through the player and partly directly, and judges it
// by its fields, its return values and the log of private interface calls. Most tests open a
// movie, clear that log so that the calls made while opening do not count, perform one operation
// and then look at what was logged. The last part builds graphs by hand to show how the result
// depends on the name a renderer is held under and on the registry form.
CMovieFilterControl& G() { return g_MovieFilterControl; }

TEST_F(MovieTest, TheRendererSizeIsSentAndKeptOnEveryDisplayForm) {
  // The order matters: Displays writes nothing for form 0 and removes no keys, so the form without
  // a scaler has to come first.
  for (int form : {0, 1, 2}) {
    SCOPED_TRACE(form);
    Displays(form);
    ASSERT_TRUE(playertest::PlayOpened(g_MoviePlayCtl, CString(Put("movie.mp4").c_str())));
    platform::dshow::ClearPrivateCallLog();
    // The rectangle holds edges, while the renderer gets a size: 464 - 94 = 370 wide and 333 - 73
    // = 260 high.
    g_MoviePlayCtl.SetRenderSize(CRect(94, 73, 464, 333));
    auto sent = Args("IRendererGeometry|4");
    // An assertion, because front() must not be called on an empty list.
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front(), "flags=1 x=94 y=73 w=370 h=260");
    const VREND_SIZE& v = G().m_VRendSize;
    EXPECT_EQ((std::vector<LONG>{v.flags, v.x, v.y, v.width, v.height, v.mode}),
              (std::vector<LONG>{1, 94, 73, 370, 260, 0}));
    // Without the video-resource manager the records end LCDC 0 Image 1 and LCDC 0 Image 3.
    EXPECT_EQ(G().m_DispInfo[0].LCDC, 0);
    EXPECT_EQ(G().m_DispInfo[0].Image, 1);
    EXPECT_EQ(G().m_DispInfo[1].Image, 3);
    EXPECT_EQ(G().m_nVRMImage0, -1);
    // One display: the second output is not there.
    if (form != 2) EXPECT_EQ(G().SetRenderDisplay(1, 0, 3), E_FAIL);
    if (form == 2) {
      EXPECT_NE(G().mpVideoDuplicator, nullptr);
      EXPECT_EQ(G().SetRenderDisplay(1, 0, 3), S_OK);
    }
    g_MoviePlayCtl.Stop();
  }
}

TEST_F(MovieTest, KeyColourModes) {
  struct Case {
    int mode;
    COLORREF colour;
  } cases[] = {{1, RGB(16, 0, 16)}, {0, RGB(248, 0, 248)}, {2, RGB(248, 0, 248)}, {1, RGB(16, 0, 16)}};
  // Modes 0 and 2 share one colour. Mode 1 comes twice, so the way back from another mode is
  // checked too.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    G().SetChromakeyMode(c.mode);
    EXPECT_EQ(G().GetChromakeyMode(), c.mode);
    EXPECT_EQ(RGB(G().m_nChromakeyR, G().m_nChromakeyG, G().m_nChromakeyB), c.colour);
  }
  // While a movie plays the player also tells the renderer.
  ASSERT_TRUE(playertest::PlayOpened(g_MoviePlayCtl, CString(Put("movie.mp4").c_str())));
  platform::dshow::ClearPrivateCallLog();
  g_MoviePlayCtl.SetChromakeyMode(0);
  g_MoviePlayCtl.SetChromakeyMode(1);
  EXPECT_EQ(Args("IRendererColorKey|3"), (std::vector<std::string>{"248,0,248", "16,0,16"}));
}

TEST_F(MovieTest, AcquireMovieDisplayTakesTheFirstFreeMoviePath) {
  Displays(1);
  DISP_INFO table[kDispPathCount] = {};
  table[0].Use = table[1].Use = 1;
  ASSERT_TRUE(AccessDispInfoTable(table, 1));
  // Paths 0 and 1 are in use, so 2 is taken and marked as used in the control's own table.
  EXPECT_EQ(G().AcquireMovieDisplay(), 2);
  EXPECT_EQ(G().m_DispInfo[2].Use, 1);
  table[2].Use = table[3].Use = 1;
  ASSERT_TRUE(AccessDispInfoTable(table, 1));
  // With paths 0 to 3 in use the answer falls back to 0, so a 0 does not prove that path 0 was
  // free.
  EXPECT_EQ(G().AcquireMovieDisplay(), 0);
}

TEST_F(MovieTest, TheSpeedTableSetsBackOneStepBeyondItsEnds) {
  struct Case {
    int kind, from;
    bool up;
    int step;
    double rate;
  } cases[] = {{1, 5, true, 5, 4.0}, {0, 3, true, 3, 8.0}, {1, -3, false, -3, 0.2}, {0, 0, true, 1, 2.0}, {1, 0, false, -1, 0.8}};
  // At an end of the table the step stays put: kind 1 remains at 5 going up and at -3 going down,
  // kind 0 at 3. From 0, one step up gives 2.0 for kind 0 and one step down gives 0.8 for kind 1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind * 100 + c.from);
    G().m_nSpeedStep = c.from;
    if (c.up) G().SpeedUp(c.kind);
    else G().SpeedDown(c.kind);
    EXPECT_EQ(G().GetSpeedStep(), c.step);
    EXPECT_DOUBLE_EQ(G().GetSpeedRate(c.kind), c.rate);
  }
  // Both kinds share this one step number, so a step reached with kind 1 can lie outside the range
  // of kind 0.
  G().m_nSpeedStep = 5;
  EXPECT_EQ(G().GetSpeedRate(0), 0.0);  // kind 0 has no step 5
  G().ResetSpeed();
  EXPECT_EQ(G().GetSpeedStep(), 0);
}

TEST_F(MovieTest, PositionVolumeAndTeardown) {
  // Written before the movie is opened and under the same base name, so that the graph gets a
  // caption parser.
  WriteHostFile("Media/movie.srt", "1\r\n00:00:00,000 --> 00:00:02,000\r\nHello\r\n");
  ASSERT_TRUE(playertest::PlayOpened(g_MoviePlayCtl, CString(Put("movie.mp4").c_str())));
  platform::dshow::ClearPrivateCallLog();
  EXPECT_TRUE(G().SetCurrentPosition(1.25));
  // The parser is told the position in units of 100 ns: 1.25 * 10000000 = 12500000.
  EXPECT_EQ(Args("ICaptionParserSetup|6"), std::vector<std::string>{"12500000"});
  // Levels run from 0 to 10. Both values lie beyond that, the second as the largest UINT, and both
  // end at the last table entry, -1000.
  for (UINT level : {11u, UINT(-1)}) {
    EXPECT_TRUE(G().SetVolumeLevel(level));
    IBasicAudio* a = nullptr;
    ASSERT_EQ(G().mpGraph->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&a)), S_OK);
    LONG v = 0;
    a->get_Volume(&v);
    EXPECT_EQ(v, -1000);
    // Moves the volume away, so the second round cannot pass on what the first one left. It also
    // sets the value for the level check below.
    a->put_Volume(-4500);
    a->Release();
  }
  int level = -1;
  EXPECT_TRUE(G().GetVolumeLevel(&level));
  // -4500 lies between entry 3 (-4800) and entry 4 (-4000). The upper entry is the answer,
  // although the lower one is nearer.
  EXPECT_EQ(level, 4);
  // The teardown goes in this order: stop, remove the filters, then drop the graph. The graph must
  // still exist in between for its filters to be counted.
  G().StopGraph();
  G().DeleteFilters();
  IEnumFilters* e = nullptr;
  ASSERT_EQ(G().mpGraph->EnumFilters(&e), S_OK);
  EXPECT_EQ(e->Skip(1), S_FALSE);  // the graph is empty
  e->Release();
  EXPECT_EQ(G().mpCaptionParser, nullptr);
  EXPECT_EQ(G().mpAudioSelFilter, nullptr);
  G().DestroyFilterGraph();
  EXPECT_EQ(G().m_nBuildState, 0);
}

TEST_F(MovieTest, WithoutACaptionASeekTouchesNoCaptionInterface) {
  ASSERT_TRUE(playertest::PlayOpened(g_MoviePlayCtl, CString(Put("movie.mp4").c_str())));
  platform::dshow::ClearPrivateCallLog();
  EXPECT_TRUE(G().SetCurrentPosition(12.5));
  // The seek itself succeeds; only the call to the caption parser is left out.
  EXPECT_TRUE(Calls("ICaptionParserSetup|6").empty());
  double pos = 0;
  EXPECT_TRUE(G().GetCurrentPosition(&pos));
}

TEST_F(MovieTest, ASeekWhilePausedStaysPaused) {
  ASSERT_TRUE(playertest::PlayOpened(g_MoviePlayCtl, CString(Put("movie.mp4").c_str())));
  Run(200);
  g_MoviePlayCtl.Pause();
  EXPECT_TRUE(g_MoviePlayCtl.Resume());
  EXPECT_FALSE(g_MoviePlayCtl.Resume());  // already playing
  g_MoviePlayCtl.Pause();
  // The 70 ms run happens in the platform's time: another thread lets it pass.
  std::atomic<int> done{-1};
  std::thread t([&] { done = g_MoviePlayCtl.Seek(2); });
  // Waits through at most 10 seconds of virtual time. done starts at -1, so either result of Seek
  // ends the loop.
  for (int i = 0; i < 1000 && done < 0; ++i) {
    platform::clock::Advance(10);
    std::this_thread::yield();
  }
  t.join();
  EXPECT_EQ(done, TRUE);
  // 2 is the paused state: Seek runs the graph for a moment and then pauses it again.
  EXPECT_EQ(g_MoviePlayCtl.GetPlayState(), 2);
  EXPECT_EQ(g_MoviePlayCtl.GetPosition(), 2);
}

TEST_F(MovieTest, AMissingVolumeFileIsWrittenWithTheDefaults) {
  // The fixture's set-up already called Construct on a root without this file, which is what wrote
  // it.
  std::string file = ReadHostFile("ResidentFlash/System/MovieVolume.cfg");
  // Text mode: one value a line, CR LF as the unit writes text.
  EXPECT_EQ(file, "-10000\r\n-6200\r\n-5300\r\n-4800\r\n-4000\r\n-3400\r\n-3000\r\n-2500\r\n-2100\r\n-1800\r\n-1000\r\n");
  // Plain LF endings are accepted when reading, though the file is written with CR LF.
  WriteHostFile("ResidentFlash/System/MovieVolume.cfg", "-9000\n-8000\n-7000\n-6000\n-5000\n-4000\n-3000\n-2000\n-1500\n-1000\n-500\n");
  G().Construct();
  // Index 10 is the last of the eleven lines. The fixture puts the default table back before the
  // next test.
  EXPECT_EQ(g_MovieVolumeTable[10], -500);
}

TEST_F(MovieTest, SmallVideoIsAtMost480By272) {
  struct Case {
    const char* name;
    const char* size;
    bool small;
  } cases[] = {{"s272.mp4", "480x272", true}, {"s273.mp4", "480x274", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The larger clip is 274 high, not 273, because H.264 in yuv420p needs even sizes.
    std::u16string p = PutMade(c.name, std::string("-f lavfi -i testsrc=size=") + c.size +
                                           ":rate=25:duration=1 -f lavfi -i sine=duration=1 -c:v libx264 -pix_fmt yuv420p "
                                           "-c:a aac -shortest");
    ASSERT_TRUE(playertest::PlayOpened(g_MoviePlayCtl, CString(p.c_str())));
    Run(200);
    EXPECT_EQ(G().IsSmallVideo(), c.small);
    g_MoviePlayCtl.Stop();
  }
}

}  // namespace

// A graph that holds its renderer only under "QVVideoRenderer", and the decoder
// each registry form expects, over the one-display forms.
class QvRendererOnlyTest : public MovieTest {
 protected:
  // The lock allows debug lines from several threads. The text is copied, since a string_view does
  // not own it.
  static void Hook(std::string_view line) {
    std::lock_guard<std::mutex> l(s_linesLock);
    s_lines.emplace_back(line);
  }
  static bool Said(const std::string& text) {
    std::lock_guard<std::mutex> l(s_linesLock);
    for (const std::string& s : s_lines)
      if (s.find(text) != std::string::npos) return true;
    return false;
  }
  // The graph by hand: the renderer as "QVVideoRenderer" and one video decoder.
  void Build(const CLSID& decoder, const WCHAR* decoderName) {
    // A failed assertion here leaves only Build, not the test that called it.
    ASSERT_TRUE(G().CreateFilterGraph());
    IBaseFilter* r = NewFilter(CLSID_QVVideoRenderer);
    IBaseFilter* d = NewFilter(decoder);
    ASSERT_TRUE(r && d);
    ASSERT_EQ(G().mpGraph->AddFilter(r, u"QVVideoRenderer"), S_OK);
    ASSERT_EQ(G().mpGraph->AddFilter(d, decoderName), S_OK);
  }
  static inline std::mutex s_linesLock;
  static inline std::vector<std::string> s_lines;
};

TEST_F(QvRendererOnlyTest, RendererOperationsByLookupRule) {
  // Form 0 has to run first here too, because the keys of form 1 stay in the registry.
  for (int form : {0, 1}) {
    SCOPED_TRACE(form);
    Displays(form);
    const bool scaler = form != 0;
    Build(CLSID_QVXVPUDec, u"QVX VPUDec Filter");
    {
      // Emptied before the hook is set, so a message from the first form cannot satisfy the
      // second.
      std::lock_guard<std::mutex> l(s_linesLock);
      s_lines.clear();
    }
    platform::SetDebugHook(Hook);
    platform::dshow::ClearPrivateCallLog();
    // Both names: found.
    EXPECT_EQ(G().SetVRendSize(94, 73, 464, 333, 0), 1);
    EXPECT_EQ(Args("IRendererGeometry|4"), std::vector<std::string>{"flags=1 x=94 y=73 w=370 h=260"});
    G().SetRendererChromakeyValue(16, 0, 16);
    EXPECT_EQ(Args("IRendererColorKey|3"), std::vector<std::string>{"16,0,16"});
    // The first name only: not found.
    G().CurrentFrameResize(0, 0, 800, 480);
    EXPECT_TRUE(Calls("IRendererInfo|12").empty());
    EXPECT_TRUE(Said("[MOVIEMANAGER][CMovieFilterControl::CurrentFrameResize] Fail to find Video Render"));
    // True is returned even though no renderer was found, so the debug line is what shows the
    // failed lookup.
    EXPECT_TRUE(G().TvoutDispOnoff(1));
    EXPECT_TRUE(Said("[CMovieFilterControl::TvoutDispOnoff]Fail to find Video Render"));
    // The VIQE of the other renderer.
    RENDERER_INFO_RECORD viqe{};
    G().GetVIQE(&viqe);
    G().SetVIQE(viqe);
    // Reading goes through slot 3 and writing through slot 4 of the alternative interface, once
    // each.
    EXPECT_EQ(Calls("IRendererInfoAlt|3").size(), 1u);
    EXPECT_EQ(Calls("IRendererInfoAlt|4").size(), 1u);
    EXPECT_TRUE(Calls("IRendererInfo|13").empty());
    // One display: the main output reaches the renderer held under this name.
    G().m_DispInfo[G().m_nMainDispIdx].LCDC = 0;
    // The record now holds the same pair that the next call asks for, LCDC 0 and Image 1, and the
    // renderer is still told.
    G().m_DispInfo[G().m_nMainDispIdx].Image = 1;
    EXPECT_EQ(G().SetRenderDisplay(0, 0, 1), S_OK);
    EXPECT_EQ(Args("IOutputDisplay|5"), std::vector<std::string>{"0,1"});
    EXPECT_EQ(G().mpVideoRenderer, nullptr);  // released on every path
    // Which decoder counts depends on the scaler's keys.
    EXPECT_EQ(G().HasVideoDecoder(), !scaler);
    platform::SetDebugHook(nullptr);
    // Teardown: the renderer goes in the general pass.
    G().DeleteFilters();
    EXPECT_TRUE(Names(G().mpGraph).empty());
    // The old graph has to go before Build creates the next one.
    G().DestroyFilterGraph();
    Build(CLSID_QVVideoDecoder, u"QVVideoDecoder");
    EXPECT_EQ(G().HasVideoDecoder(), scaler);
    G().DeleteFilters();
    G().DestroyFilterGraph();
  }
}

// The counterpart to the graph built by hand: the same SetRenderDisplay(0, 0, 1) that succeeds
// there fails on a graph made by opening a file, and no output call reaches the renderer. The
// decoder check shows that the graph was built with its video part, so the failure is not due to
// an empty graph.
TEST_F(MovieTest, TheRenderFileGraphSelectsNoMainOutputOnOneDisplay) {
  for (int form : {0, 1}) {
    SCOPED_TRACE(form);
    Displays(form);
    ASSERT_TRUE(playertest::PlayOpened(g_MoviePlayCtl, CString(Put("movie.mp4").c_str())));
    EXPECT_TRUE(G().HasVideoDecoder());  // the decoder that this form's RenderFile inserts
    platform::dshow::ClearPrivateCallLog();
    EXPECT_TRUE(FAILED(G().SetRenderDisplay(0, 0, 1)));
    EXPECT_TRUE(Calls("IOutputDisplay|5").empty());
    g_MoviePlayCtl.Stop();
  }
}
