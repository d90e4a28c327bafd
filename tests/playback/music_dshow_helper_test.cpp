// The graph toolbox on the platform's filters: adding, pins by name, the
// connect results, the event window and the volume steps.
#include "music_fixture.h"
#include "playback/dshow_helper.h"

namespace {

using musictest::MusicTest;

TEST_F(MusicTest, TheHelperAddsFindsPinsAndConnectsByName) {
  DShowHelper h;
  ASSERT_TRUE(h.CreateGraphBuilder(&h.m_pGraph));
  m_release.push_back(h.m_pGraph);
  IBaseFilter* deq = nullptr;
  IBaseFilter* control = nullptr;
  // AddFilter hands the new filter back through its last argument, which must start null: a
  // non-null one counts as already made, as the second DEQ call below shows.
  ASSERT_TRUE(h.AddFilter(CLSID_QVXDEQ, "QVX DEQ Filter", &deq));
  ASSERT_TRUE(h.AddFilter(CLSID_QVXAudioOutputControl, "Control", &control));
  m_release.insert(m_release.end(), {deq, control});
  // A variable already set: nothing made, nothing added.
  size_t before = Names(h.m_pGraph).size();
  IBaseFilter* kept = deq;
  EXPECT_TRUE(h.AddFilter(CLSID_QVXDEQ, "again", &kept));
  EXPECT_EQ(kept, deq);
  EXPECT_EQ(Names(h.m_pGraph).size(), before);
  // A class the unit lacks: the creation text and false, the graph unchanged.
  WriteHostFile("../platform/com/absent.txt", "{68FFA979-21CD-45E4-81DA-8440C534DF7C}\n");
  IBaseFilter* none = nullptr;
  ClearLines();
  EXPECT_FALSE(h.AddFilter(CLSID_QVXDEQ, "Missing", &none));
  platform::DebugWrite(std::string_view("\n"));  // the text ends no line of its own
  EXPECT_EQ(CountLines("DShowHelper::CreateFilter() Missing creation failed"), 1);
  EXPECT_EQ(Names(h.m_pGraph).size(), before);

  // A pin must match in both name and direction. Letter case is ignored ("xform out" is found), an
  // empty name takes an output pin, and a partial name such as "Out" for "XForm Out" matches only
  // when substring is 1.
  const struct {
    const char* name;
    PIN_DIRECTION dir;
    BYTE substring;
    bool found;
  } pins[] = {{"", PINDIR_OUTPUT, 0, true},        {"xform out", PINDIR_OUTPUT, 0, true},
              {"Out", PINDIR_OUTPUT, 0, false},    {"Out", PINDIR_OUTPUT, 1, true},
              {"XForm Out", PINDIR_INPUT, 0, false}, {"In", PINDIR_INPUT, 1, true}};
  for (auto p : pins) {
    SCOPED_TRACE(p.name);
    // Reset for each row, so that the 0 or 10 checked below comes from this row's search and not
    // from an earlier miss.
    h.m_nError = 0;
    IPin* pin = nullptr;
    EXPECT_EQ(h.FindPin(deq, p.dir, p.name, &pin, p.substring) == 1, p.found);
    EXPECT_EQ(h.m_nError, p.found ? 0 : 10);
    // A pin that was found carries a reference the caller must release; on a miss the pointer is
    // still null.
    if (pin) {
      PIN_DIRECTION d;
      pin->QueryDirection(&d);
      EXPECT_EQ(d, p.dir);
      pin->Release();
    }
  }
  // Unlike FindPin with substring 0, the index lookup accepts the partial name "Out". Indexes
  // start at 0, and -1 means no such pin.
  EXPECT_EQ(h.GetPinIndexByName(deq, PINDIR_OUTPUT, "Out"), 0);
  EXPECT_EQ(h.GetPinIndexByName(deq, PINDIR_OUTPUT, "Nothing"), -1);

  // A pin name the source lacks: false, code 10.
  h.m_nError = 0;
  EXPECT_FALSE(h.ConnectFilters(deq, "Video Out", control, "XForm In", 0));
  EXPECT_EQ(h.m_nError, 10);
  EXPECT_TRUE(h.ConnectFilters(deq, "XForm Out", control, "XForm In", 0));
  // Unconnected pins do not disconnect; connected ones do.
  EXPECT_TRUE(h.DisconnectFilters(deq, "XForm Out", control, "XForm In"));
  EXPECT_FALSE(h.DisconnectFilters(deq, "XForm Out", control, "XForm In"));

  IMediaEventEx* events = nullptr;
  EXPECT_FALSE(h.SetNotifyWindow(reinterpret_cast<HWND>(0x1234), &events, 3024));  // not a window
  ASSERT_TRUE(h.SetNotifyWindow(m_parent, &events, 3024));
  EXPECT_TRUE(h.ClearNotifyWindow(events, 3024));
  // ClearNotifyWindow leaves the caller's reference to the event interface in place, so it is
  // released here.
  events->Release();
}

TEST_F(MusicTest, TheHelperVolumeStepsAndTheirFile) {
  DShowHelper h;
  EXPECT_FALSE(HostExists("ResidentFlash/System/DmbVolume.cfg"));  // no folder: kept in memory
  // Starts at a non-zero value so that the 0 checked below proves the failing call wrote it.
  int level = 5;
  EXPECT_FALSE(h.GetVolumeLevel(&level));
  EXPECT_EQ(level, 0);
  ASSERT_TRUE(h.CreateGraphBuilder(&h.m_pGraph));
  m_release.push_back(h.m_pGraph);
  ASSERT_EQ(h.m_pGraph->RenderFile(Put("tone3.wav").c_str(), nullptr), S_OK);
  IBasicAudio* audio = nullptr;
  ASSERT_EQ(h.m_pGraph->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&audio)), S_OK);
  m_release.push_back(audio);
  // Volumes are in hundredths of a decibel, -10000 being silence. Levels outside 0 to 10 get the
  // top level's -1000, so -1 is loud, not mute.
  const struct {
    int level;
    LONG volume;
  } sets[] = {{11, -1000}, {-1, -1000}, {0, -10000}, {3, -4800}};
  for (auto s : sets) {
    ASSERT_TRUE(h.SetVolumeLevel(s.level));
    LONG v = 0;
    audio->get_Volume(&v);
    EXPECT_EQ(v, s.volume) << s.level;
  }
  // Volumes above the top step's -1000, such as -500 and 0, read back as level 10.
  const struct {
    LONG volume;
    int level;
  } reads[] = {{-4400, 4}, {-4800, 3}, {-10000, 0}, {-1000, 10}, {0, 10}, {-500, 10}};
  for (auto r : reads) {
    audio->put_Volume(r.volume);
    ASSERT_TRUE(h.GetVolumeLevel(&level));
    EXPECT_EQ(level, r.level) << r.volume;
  }
  EXPECT_EQ(h.GetVolumeStepCount(), 11);
  WriteHostFile("ResidentFlash/System/DmbVolume.cfg", "-9000\n-7000\n");
  // Constructing a helper loads the file into the shared table, so the file must be written first.
  // Its two lines replace entries 0 and 1, while entry 2 keeps its built-in -5300.
  DShowHelper again;
  EXPECT_EQ(g_DmbVolumeTable[0], -9000);
  EXPECT_EQ(g_DmbVolumeTable[1], -7000);
  EXPECT_EQ(g_DmbVolumeTable[2], -5300);
}

}  // namespace
