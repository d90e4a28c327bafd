// The movie player on files made by ffmpeg: what plays, what is refused, the
// graph's events and the callbacks.
#include <mutex>
#include <string_view>

#include "kernel/debug.h"
#include "movie_fixture.h"

namespace {

using movietest::MovieTest;

// A two-second H.264 clip with no sound track, so a build finds a picture stream and nothing to
// feed a sound decoder or renderer.
const char kNoAudio[] = "-f lavfi -i testsrc=size=320x240:rate=25:duration=2 -c:v libx264 -pix_fmt yuv420p -an";

// A refused play must not disturb the movie already running: state and graph pointer are compared
// before and after it, and only Stop() takes the graph down.
TEST_F(MovieTest, AnMp4PlaysAndAMissingFileLeavesItPlaying) {
  // Comes before the play because the start callback must already have been counted once when
  // PlayOpened returns.
  Callbacks();
  std::u16string mp4 = Put("movie.mp4");
  ASSERT_TRUE(playertest::PlayOpened(g_MoviePlayCtl, CString(mp4.c_str())));
  EXPECT_EQ(g_MoviePlayCtl.GetPlayState(), 1);
  EXPECT_EQ(s_started, 1);
  EXPECT_EQ(g_MoviePlayCtl.GetDuration(), 3);
  // A borrowed pointer, kept for comparison only: no reference is added, so it must not be used
  // after Stop().
  IGraphBuilder* graph = g_MovieFilterControl.mpGraph;
  EXPECT_FALSE(playertest::PlayOpened(g_MoviePlayCtl, CString(u"\\Media\\nothing.mp4")));
  EXPECT_EQ(g_MoviePlayCtl.GetPlayState(), 1);
  EXPECT_EQ(g_MovieFilterControl.mpGraph, graph);
  // A second build while the graph exists does nothing.
  EXPECT_EQ(g_MovieFilterControl.CreateFilterForPlaying(mp4.c_str(), RECT{0, 0, 10, 10}, nullptr, 0), -1);
  EXPECT_EQ(g_MovieFilterControl.mpGraph, graph);
  EXPECT_TRUE(g_MoviePlayCtl.Stop());
  EXPECT_EQ(g_MoviePlayCtl.GetPlayState(), 0);
  EXPECT_EQ(g_MovieFilterControl.mpGraph, nullptr);
  // The position has to be readable with no graph, and is then 0.
  EXPECT_EQ(g_MoviePlayCtl.GetPosition(), 0);
}

std::mutex s_linesLock;
std::vector<std::string> s_lines;
// Copies each line into a string, since the view need not stay valid after the call. It takes
// s_linesLock, so no caller may hold that lock while the player can log.
void Hook(std::string_view line) {
  std::lock_guard<std::mutex> l(s_linesLock);
  s_lines.emplace_back(line);
}

// Each refused file must leave state 0, a null graph and a debug line giving the player's message.
TEST_F(MovieTest, RefusedFilesLeaveNoGraph) {
  // The literal is split because a hex escape takes every hex digit after it: joined up, the "f"
  // of "ftyp" would become part of \x18.
  WriteHostFile("Media/cut.mp4", "\x00\x00\x00\x18" "ftypmp42 this is no movie");
  struct Case {
    const char* what;
    std::u16string path;
    // Searched for as a substring, so the bare prefix in the silent case accepts any reason after
    // it.
    const char* text;  // what the player says
  } cases[] = {
      {"DIVX", Put("movie.avi"), "MoviePlayCtl::Play failed: DIVX/RM"},
      {"no audio", PutMade("silent.mp4", kNoAudio), "MoviePlayCtl::Play failed: "},  // no sound decoder or renderer
      {"damaged", u"\\Media\\cut.mp4", "MoviePlayCtl::Play failed: ERROR_FILEPLAY_RENDERFILEFAIL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      // The inner block releases the lock before the play. Hook() takes the same non-recursive
      // mutex, so a line logged on this thread would otherwise deadlock.
      std::lock_guard<std::mutex> l(s_linesLock);
      s_lines.clear();
    }
    platform::SetDebugHook(Hook);
    EXPECT_FALSE(playertest::PlayOpened(g_MoviePlayCtl, CString(c.path.c_str())));
    platform::SetDebugHook(nullptr);
    EXPECT_EQ(g_MoviePlayCtl.GetPlayState(), 0);
    EXPECT_EQ(g_MovieFilterControl.mpGraph, nullptr);
    std::lock_guard<std::mutex> l(s_linesLock);
    EXPECT_NE(std::find_if(s_lines.begin(), s_lines.end(),
                           [&](const std::string& s) { return s.find(c.text) != std::string::npos; }),
              s_lines.end());
  }
}

// Removes one part at a time through the platform's configuration files and checks both levels:
// CreateFilterForPlaying returns a code for the missing part, while the player turns the failure
// into false.
TEST_F(MovieTest, TheBuildResultNamesWhatIsMissing) {
  std::u16string mp4 = Put("movie.mp4");
  // No decoder for the sound: the stream selector reports it unconnected.
  WriteHostFile("../platform/dshow/media.conf", "decoder h264\n");
  EXPECT_EQ(g_MovieFilterControl.CreateFilterForPlaying(mp4.c_str(), RECT{94, 73, 464, 333}, nullptr, 0), -3);
  // A direct build leaves the clean-up to its caller. Filters go first, then the graph; a graph
  // left standing would make the next build return -1 instead of its own result.
  g_MovieFilterControl.DeleteFilters();
  g_MovieFilterControl.DestroyFilterGraph();
  EXPECT_FALSE(playertest::PlayOpened(g_MoviePlayCtl, CString(mp4.c_str())));
  // No decoder for the picture: the null decoder, refused by the player.
  WriteHostFile("../platform/dshow/media.conf", "decoder aac\n");
  EXPECT_FALSE(playertest::PlayOpened(g_MoviePlayCtl, CString(mp4.c_str())));
  // The player cleans up after its own refusal, so the direct build below can start without a
  // teardown here.
  EXPECT_EQ(g_MovieFilterControl.mpGraph, nullptr);
  // No video renderer on the unit: -2.
  WriteHostFile("../platform/dshow/media.conf", "decoder h264\ndecoder aac\n");
  // Both decoders are listed again, which leaves the renderer as the one missing part and -2 as
  // the expected code.
  WriteHostFile("../platform/com/absent.txt", "{7EDAD2AD-E086-447C-B64F-AD59DB6E8621}\n");
  EXPECT_EQ(g_MovieFilterControl.CreateFilterForPlaying(mp4.c_str(), RECT{94, 73, 464, 333}, nullptr, 0), -2);
  g_MovieFilterControl.DeleteFilters();
  g_MovieFilterControl.DestroyFilterGraph();
  EXPECT_FALSE(playertest::PlayOpened(g_MoviePlayCtl, CString(mp4.c_str())));
}

TEST_F(MovieTest, EventsReachTheCallbacksInQueueOrder) {
  Callbacks();
  ASSERT_TRUE(playertest::PlayOpened(g_MoviePlayCtl, CString(Put("movie.mp4").c_str())));
  Run(400);
  EXPECT_EQ(s_firstFrame, 1);
  // Two key-colour events in one message: the last one holds.
  IGraphBuilder* g = g_MovieFilterControl.mpGraph;
  platform::dshow::QueueGraphEvent(g, kEventRedrawChromakey3DMap, 0, 0);
  platform::dshow::QueueGraphEvent(g, kEventRedrawChromakeyDefault, 0, 0);
  platform::dshow::QueueGraphEvent(g, kEventRedrawChromakey3DMap, 0, 0);
  // The events are queued before this pump, so they wait together. The 3D map event comes last and
  // must decide the mode, although the default one was queued in between.
  Pump();
  EXPECT_EQ(g_MovieFilterControl.GetChromakeyMode(), 0);
  EXPECT_EQ(RGB(g_MovieFilterControl.m_nChromakeyR, g_MovieFilterControl.m_nChromakeyG, g_MovieFilterControl.m_nChromakeyB),
            RGB(248, 0, 248));  // no "DWD0:" here
  // With the 400 already run this makes 3600, past the end of the three-second movie, so
  // completion must have been reported.
  Run(3200);
  EXPECT_EQ(s_complete, 1);
  Run(1000);
  // Another second after the end must not report completion again.
  EXPECT_EQ(s_complete, 1);
}

// The first parameter of a caption time event must arrive unchanged as the argument of the
// parser's method 6.
TEST_F(MovieTest, CaptionTimeEventsReachTheParser) {
  std::u16string mp4 = Put("movie.mp4");
  WriteHostFile("Media/movie.srt", "1\r\n00:00:00,000 --> 00:00:02,000\r\nHello\r\n");
  ASSERT_TRUE(playertest::PlayOpened(g_MoviePlayCtl, CString(mp4.c_str())));
  // Cleared after the play, so calls made while the graph was built cannot pass for the event's.
  platform::dshow::ClearPrivateCallLog();
  platform::dshow::QueueGraphEvent(g_MovieFilterControl.mpGraph, kEventCaptionTime, 125000000, 0);
  // Called directly rather than through the message loop, so the queued event is handled before
  // the log is read.
  g_MoviePlayCtl.OnGraphNotify(0, 0);
  // Must stop the test when the log is empty, because front() on an empty vector is undefined.
  ASSERT_FALSE(Args("ICaptionParserSetup|6").empty());
  EXPECT_EQ(Args("ICaptionParserSetup|6").front(), "125000000");
}

TEST_F(MovieTest, TheCaptionBesideTheMovieIsChosenByExtensionOrder) {
  std::u16string mp4 = Put("movie.mp4");
  struct Case {
    const char* what;
    std::vector<std::string> files;
    const char* type;  // "" when none is attached
    const char* source;
  } cases[] = {
      {"smi before srt", {"movie.srt", "movie.smi"}, "0", "movie.smi"},
      {"other case", {"MOVIE.SSA"}, "3", "MOVIE.SSA"},
      {"none", {}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* ext : {"smi", "srt", "sub", "ssa", "SSA"}) std::remove(HostPath(std::string("Media/movie.") + ext).c_str());
    // The name differs in its stem too, so on a case-sensitive host the loop above does not remove
    // it and it would leak into the next case.
    std::remove(HostPath("Media/MOVIE.SSA").c_str());
    for (const auto& f : c.files) WriteHostFile("Media/" + f, "x");
    platform::dshow::ClearPrivateCallLog();
    ASSERT_TRUE(playertest::PlayOpened(g_MoviePlayCtl, CString(mp4.c_str())));
    auto types = Args("ICaptionParserSetup|4");
    if (*c.type) {
      ASSERT_EQ(types.size(), 1u);
      EXPECT_EQ(types[0], c.type);
      EXPECT_EQ(g_MovieFilterControl.m_bExtCaption, 1);
      IBaseFilter* src = g_MovieFilterControl.mpCaptionSource;
      ASSERT_NE(src, nullptr);
      FILTER_INFO fi{};
      src->QueryFilterInfo(&fi);
      // QueryFilterInfo adds a reference to the graph it returns; without this release the graph
      // would outlive Stop().
      if (fi.pGraph) fi.pGraph->Release();
      EXPECT_EQ(platform::ToUtf8(fi.achName), "ASYNC Reader");
    } else {
      EXPECT_TRUE(types.empty());
      EXPECT_EQ(g_MovieFilterControl.m_bExtCaption, 0);
    }
    g_MoviePlayCtl.Stop();
  }
  // A name without "." plays without a caption.
  hutest::RunCommand("cp '" + HostPath("Media/movie.mp4") + "' '" + HostPath("Media/plain") + "'");
  // The caption file does exist, so the empty log below shows that no extension is simply appended
  // to a name that has none.
  WriteHostFile("Media/plain.srt", "x");
  platform::dshow::ClearPrivateCallLog();
  EXPECT_TRUE(playertest::PlayOpened(g_MoviePlayCtl, CString(u"\\Media\\plain")));
  EXPECT_TRUE(Args("ICaptionParserSetup|4").empty());
}

TEST_F(MovieTest, TheCaptionAreaReachesEveryCaptionRenderer) {
  for (int form : {1, 2}) {
    SCOPED_TRACE(form);
    // Set before the play, whose graph gets one caption renderer for form 1 and two for form 2.
    Displays(form);
    WriteHostFile("Media/movie.srt", "1\r\n00:00:00,000 --> 00:00:02,000\r\nHello\r\n");
    ASSERT_TRUE(playertest::PlayOpened(g_MoviePlayCtl, CString(Put("movie.mp4").c_str())));
    platform::dshow::ClearPrivateCallLog();
    g_MovieFilterControl.SetCaptionArea(CAPTION_AREA{1, 94, 93, 370, 240, 40, 0xFFFFFF});
    size_t renderers = form == 2 ? 2 : 1;
    // Comparing whole vectors checks the number of calls as well as their arguments: with form 2
    // each setting must be logged twice.
    EXPECT_EQ(Args("ICaptionRendererStyle|12"), std::vector<std::string>(renderers, "arial,40,400,0,1"));
    EXPECT_EQ(Args("ICaptionRendererStyle|10"), std::vector<std::string>(renderers, "1"));
    // The area gives a corner and a size, the renderer gets edges: 94 + 370 = 464 and 93 + 240 =
    // 333.
    EXPECT_EQ(Args("ICaptionRendererStyle|6"), std::vector<std::string>(renderers, "94,93,464,333"));
    EXPECT_EQ(Args("ICaptionRendererStyle|22"), std::vector<std::string>(renderers, "10"));
    platform::dshow::ClearPrivateCallLog();
    g_MovieFilterControl.SetCaptionArea(CAPTION_AREA{0, 94, 93, 370, 240, 40, 0xFFFFFF});
    EXPECT_EQ(Args("ICaptionRendererStyle|10"), std::vector<std::string>(renderers, "0"));
    // Switching the area off still sends the rectangle; only the argument of method 10 changes to
    // 0.
    EXPECT_EQ(Args("ICaptionRendererStyle|6"), std::vector<std::string>(renderers, "94,93,464,333"));
    g_MoviePlayCtl.Stop();
  }
}

}  // namespace
