// The music player window, its graph and the equaliser presets, on real files.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "music_fixture.h"
#include "sound_level.h"

namespace {

using musictest::MusicTest;

template <class T>
T* Ask(IUnknown* u, REFIID iid) {
  void* p = nullptr;
  return u && SUCCEEDED(u->QueryInterface(iid, &p)) ? static_cast<T*>(p) : nullptr;
}

LONG RendererVolume() {
  auto* a = Ask<IBasicAudio>(g_FilterControl.mpGraph, IID_IBasicAudio);
  LONG v = 1;
  if (a) {
    a->get_Volume(&v);
    a->Release();
  }
  return v;
}

// sox's RMS amplitude of what the null device played (16-bit, its own format).
double PlayedRms(const std::string& dir) {
  WAVEFORMATEX f = platform::audio::NullDeviceFormat();
  return hutest::SoxRmsOf(platform::audio::NullDevicePlayed(), dir + "/played.raw", int(f.nSamplesPerSec),
                          int(f.nChannels));
}

TEST(DeqSettings, PresetsAndTheirTraces) {
  struct Case {
    std::vector<UINT> asked;
    BYTE enable;
    ULONG freq0;
    LONG gain0, gain1;
    std::vector<std::string> traces;
  } cases[] = {
      {{5}, 0, 62, 0, 0, {"DEQ[0] : Off"}},
      {{3, 7}, 1, 100, -1, 4, {"DEQ[3] : POP"}},  // the second asks silently for the same record
      {{1}, 1, 100, 6, -4, {"DEQ[1] : ROCK"}},
      {{2}, 1, 80, 2, 2, {"DEQ[2] : Classic"}},
      {{4}, 1, 80, 5, 1, {"DEQ[4] : JAZZ"}},
  };
  for (const Case& c : cases) {
    musictest::g_lines.clear();
    platform::SetDebugHook(musictest::CatchLine);
    CDeqSettings s;
    DEQ_PARAM r{};
    for (UINT i : c.asked) s.GetPreset(&r, i);
    platform::SetDebugHook(nullptr);
    EXPECT_EQ(r.enable, c.enable);
    EXPECT_EQ(r.frequency[0], c.freq0);
    EXPECT_EQ(r.frequency[4], 16000u);
    EXPECT_EQ(r.gain[0], c.gain0);
    EXPECT_EQ(r.gain[1], c.gain1);
    EXPECT_EQ(r.gain[4], 0);
    EXPECT_EQ(musictest::g_lines, c.traces);
  }
  // The user record once a gain is set: the construction values, enable 1.
  CDeqSettings s;
  s.SetUserGain(2, 6);
  DEQ_PARAM r{};
  musictest::g_lines.clear();
  platform::SetDebugHook(musictest::CatchLine);
  s.GetPreset(&r, 5);
  platform::SetDebugHook(nullptr);
  EXPECT_EQ(r.enable, 1);
  EXPECT_EQ(r.gain[2], 6);
  EXPECT_EQ(r.frequency[2], 1000u);
  EXPECT_EQ(musictest::g_lines, std::vector<std::string>{"DEQ:[5] : User EQ"});
  static_assert(sizeof(DEQ_PARAM) == 84 && offsetof(DEQ_PARAM, gain) == 64);
}

TEST_F(MusicTest, TheVolumeFileIsWrittenWhenMissingAndAnUnreadableLineKeepsTheRest) {
  const std::string file = "ResidentFlash/System/MusicVolume.cfg";
  g_FilterControl.Construct();  // no folder: the built-in values stay in memory only
  EXPECT_FALSE(HostExists(file));
  WriteHostFile("ResidentFlash/System/other", "");
  g_FilterControl.Construct();
  ASSERT_TRUE(HostExists(file));
  // Text mode: each "%d\n" line ends in CR LF on the unit.
  EXPECT_EQ(ReadHostFile(file), "-10000\r\n-8978\r\n-7956\r\n-6934\r\n-5512\r\n-4500\r\n-3868\r\n-3200\r\n-2700\r\n-2200\r\n-1800\r\n");
  WriteHostFile(file, "-9000\n-8000\nloud\n-100\n");
  g_FilterControl.Construct();
  EXPECT_EQ(g_MusicVolumeTable[0], -9000);
  EXPECT_EQ(g_MusicVolumeTable[1], -8000);
  for (int i = 2; i <= 10; ++i) EXPECT_EQ(g_MusicVolumeTable[i], musictest::kBuiltInVolumes[i]) << i;
}

TEST_F(MusicTest, AGraphIsBuiltFromTheThreeOwnFiltersInOrderWithTheEqualiserOff) {
  ASSERT_TRUE(g_FilterControl.CreateFilterForPlaying(Put("tone3.wav").c_str()));
  auto names = Names(g_FilterControl.mpGraph);
  ASSERT_GE(names.size(), 3u);
  // Filters enumerate newest first: the three own ones were added first, in this order.
  EXPECT_EQ(std::vector<std::string>(names.end() - 3, names.end()),
            (std::vector<std::string>{"QVX DEQ Filter", "QVX Audio Output Control Filter", "Audio Renderer"}));
  auto deq = Calls("IDEQParam");
  ASSERT_EQ(deq.size(), 1u);
  EXPECT_NE(deq[0].find("enable=0 freq=0,0,0,0,0"), std::string::npos) << deq[0];
  // Teardown names the own three first, then what RenderFile added.
  ClearLines();
  g_FilterControl.DeleteFilters();
  g_FilterControl.DestroyFilterGraph();
  std::vector<std::string> deleted;
  for (auto& l : Lines())
    if (l.rfind("DeleteFilters() - ", 0) == 0) deleted.push_back(l.substr(18));
  ASSERT_EQ(deleted.size(), names.size());
  EXPECT_EQ(std::vector<std::string>(deleted.begin(), deleted.begin() + 3),
            (std::vector<std::string>{"Audio Render Filter", "QVX DEQ Filter", "QVX Audio Output Control Filter"}));
  EXPECT_EQ(std::vector<std::string>(deleted.begin() + 3, deleted.end()),
            std::vector<std::string>(names.begin(), names.end() - 3));
  EXPECT_EQ(g_FilterControl.mpGraph, nullptr);
}

TEST_F(MusicTest, VolumeLevelsMapOntoTheTableAndStopOnlyStopsARunningGraph) {
  ASSERT_TRUE(g_FilterControl.CreateFilterForPlaying(Put("tone3.wav").c_str()));
  const struct {
    int level;
    LONG volume;
  } cases[] = {{10, -1800}, {11, -1800}, {-1, -1800}, {0, -10000}, {4, -5512}};
  for (auto c : cases) {
    EXPECT_TRUE(g_FilterControl.SetVolume(c.level));
    EXPECT_EQ(RendererVolume(), c.volume) << c.level;
  }
  EXPECT_EQ(g_FilterControl.IsSeekable(), 1);
  ClearLines();
  EXPECT_FALSE(g_FilterControl.StopGraph());  // built, never run
  EXPECT_EQ(CountLines("StopGraph(SKIPPED) since it's already stopped"), 1);
  EXPECT_TRUE(g_FilterControl.PauseGraph());
  EXPECT_TRUE(g_FilterControl.StopGraph());
  EXPECT_EQ(CountLines("Succeed to stop Graph"), 1);
  g_FilterControl.DeleteFilters();
  g_FilterControl.DestroyFilterGraph();
  EXPECT_FALSE(g_FilterControl.SetVolume(3));  // no graph
}

TEST_F(MusicTest, ARefusedAsfFilePrintsItsLicenceTextOnceAndLeavesNoGraph) {
  WriteHostFile("../platform/dshow/media.conf", "asf refused\n");
  std::u16string wma = Put("tone.wma");
  EXPECT_FALSE(playertest::PlayOpened(g_MusicPlayCtl, wma));
  EXPECT_EQ(CountLines("Check the ASF License! ASF License Error"), 1);
  EXPECT_EQ(g_FilterControl.mpGraph, nullptr);
  EXPECT_EQ(g_MusicPlayCtl.GetPlayState(), 0);
}

// A graph whose source says it cannot seek is taken down unplayed; what played
// before has been stopped.
TEST_F(MusicTest, AFileWhoseGraphMayNotSeekIsRefusedAndLeavesNoGraph) {
  std::u16string tone = Put("tone3.wav");
  WriteHostFile("../platform/dshow/media.conf", "seek refused\n");
  ASSERT_TRUE(g_FilterControl.CreateFilterForPlaying(tone.c_str()));
  EXPECT_EQ(g_FilterControl.IsSeekable(), 0);
  g_FilterControl.DeleteFilters();
  g_FilterControl.DestroyFilterGraph();

  const struct {
    bool playingBefore;
  } cases[] = {{false}, {true}};
  static int s_started;
  for (auto c : cases) {
    SCOPED_TRACE(c.playingBefore);
    if (c.playingBefore) {
      WriteHostFile("../platform/dshow/media.conf", "");
      ASSERT_TRUE(playertest::PlayOpened(g_MusicPlayCtl, Put("tone20.wav")));
      WriteHostFile("../platform/dshow/media.conf", "seek refused\n");
    }
    s_started = 0;
    g_MusicPlayCtl.SetStartedCallback([] { ++s_started; });
    platform::audio::ClearNullDevice();
    platform::dshow::ClearPrivateCallLog();
    ClearLines();
    EXPECT_FALSE(playertest::PlayOpened(g_MusicPlayCtl, tone));
    EXPECT_EQ(g_MusicPlayCtl.GetPlayState(), 0);
    EXPECT_EQ(g_FilterControl.mpGraph, nullptr);
    EXPECT_EQ(s_started, 0);
    EXPECT_EQ(CountLines("[DestroyFilterGraph]Start"), c.playingBefore ? 2 : 1);
    EXPECT_EQ(Calls("ISeekPermission").size(), 1u);
    EXPECT_FALSE(g_MusicPlayCtl.Seek(1));
    Seconds(2);  // no tick, no sound
    EXPECT_TRUE(platform::audio::NullDevicePlayed().empty());
  }
}

TEST_F(MusicTest, APlayAppliesThePresetTheControlFlagAndTheVolume) {
  g_MusicPlayCtl.SetVolume(4);  // stopped: only stored
  EXPECT_EQ(g_FilterControl.mpGraph, nullptr);
  g_MusicPlayCtl.SetEQ(1);
  platform::dshow::ClearPrivateCallLog();
  int started = 0;
  static int* s_started;
  s_started = &started;
  g_MusicPlayCtl.SetStartedCallback([] { ++*s_started; });
  ASSERT_TRUE(playertest::PlayOpened(g_MusicPlayCtl, Put("tone3.wav")));
  EXPECT_EQ(started, 1);
  EXPECT_EQ(g_MusicPlayCtl.GetPlayState(), 1);
  auto deq = Calls("IDEQ");
  ASSERT_EQ(deq.size(), 3u);
  EXPECT_NE(deq[0].find("enable=0"), std::string::npos);                      // off at build
  EXPECT_NE(deq[1].find("enable=1 freq=100,600,3000,12000,16000"), std::string::npos);  // ROCK at play
  EXPECT_NE(deq[2].find("IDEQControl|4|1"), std::string::npos) << deq[2];
  EXPECT_EQ(RendererVolume(), -5512);
  EXPECT_DOUBLE_EQ(g_MusicPlayCtl.m_dDuration, 3.0);
  // 9 is out of range: 0 stored and Off sent; 6 is stored and the record stays the last one.
  platform::dshow::ClearPrivateCallLog();
  g_MusicPlayCtl.SetEQ(9);
  EXPECT_EQ(g_MusicPlayCtl.GetEQ(), 0);
  g_MusicPlayCtl.SetEQ(6);
  EXPECT_EQ(g_MusicPlayCtl.GetEQ(), 6);
  deq = Calls("IDEQParam");
  ASSERT_EQ(deq.size(), 2u);
  EXPECT_NE(deq[0].find("enable=0 freq=62,250,1000,4000,16000"), std::string::npos);
  EXPECT_EQ(deq[1], deq[0]);
}

TEST_F(MusicTest, PlayStatesAndWhatEachOperationDoesInThem) {
  EXPECT_FALSE(g_MusicPlayCtl.Resume());  // stopped
  EXPECT_TRUE(g_MusicPlayCtl.Pause());
  EXPECT_EQ(g_MusicPlayCtl.GetPlayState(), 0);
  EXPECT_EQ(g_MusicPlayCtl.GetPosition(), 0.0);
  EXPECT_EQ(g_MusicPlayCtl.GetDuration(), 0.0);
  EXPECT_FALSE(g_MusicPlayCtl.Seek(1));
  EXPECT_FALSE(playertest::PlayOpened(g_MusicPlayCtl, u"\\Media\\missing.mp3"));
  ASSERT_TRUE(playertest::PlayOpened(g_MusicPlayCtl, Put("tone20.wav")));
  EXPECT_FALSE(g_MusicPlayCtl.Resume());  // playing
  EXPECT_TRUE(g_MusicPlayCtl.Pause());
  EXPECT_EQ(g_MusicPlayCtl.GetPlayState(), 2);
  EXPECT_TRUE(g_MusicPlayCtl.Pause());
  EXPECT_EQ(g_MusicPlayCtl.GetPlayState(), 2);
  EXPECT_TRUE(g_MusicPlayCtl.Seek(12));
  EXPECT_EQ(g_MusicPlayCtl.GetPlayState(), 2);
  EXPECT_DOUBLE_EQ(g_MusicPlayCtl.GetPosition(), 12.0);
  EXPECT_DOUBLE_EQ(g_MusicPlayCtl.GetDuration(), 20.0);
  EXPECT_TRUE(g_MusicPlayCtl.Resume());
  EXPECT_EQ(g_MusicPlayCtl.GetPlayState(), 1);
  // A missing file leaves the playing one playing.
  EXPECT_FALSE(playertest::PlayOpened(g_MusicPlayCtl, u"\\Media\\missing.mp3"));
  EXPECT_EQ(g_MusicPlayCtl.GetPlayState(), 1);
  ClearLines();
  g_MusicPlayCtl.Stop();
  g_MusicPlayCtl.Stop();
  EXPECT_EQ(CountLines("[DestroyFilterGraph]Start"), 1);
  EXPECT_EQ(g_MusicPlayCtl.GetPlayState(), 0);
}

// Position reports each second, then the end; a VBR MP3 whose headers give
// no length ends too, though its estimated duration is never met exactly.
TEST_F(MusicTest, TheTickReportsWholeSecondsAndEndsTheTrack) {
  struct Case {
    const char* name;
    std::string host;
  } cases[] = {
      {"tone3.wav", dshowtest::Medium("tone3.wav")},
      {"noxing.mp3", MadeBy("noxing.mp3",
                            "ffmpeg -nostdin -loglevel error -f lavfi -i 'anoisesrc=d=4:c=pink:a=0.3' -ac 2 -ar 44100 "
                            "-f wav - | lame --quiet -V 2 -t - OUT")},
  };
  static std::vector<int> s_positions;
  static int s_ends;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s_positions.clear();
    s_ends = 0;
    g_MusicPlayCtl.SetPositionCallback([](int s) { s_positions.push_back(s); });
    g_MusicPlayCtl.SetEndCallback([] {
      ++s_ends;
      g_MusicPlayCtl.Stop();
    });
    ASSERT_TRUE(playertest::PlayOpened(g_MusicPlayCtl, PutHost(c.host, c.name)));
    Seconds(1);
    Seconds(11);
    EXPECT_EQ(s_ends, 1);
    ASSERT_GE(s_positions.size(), 2u);
    EXPECT_EQ(s_positions[0], 1);
    EXPECT_EQ(s_positions[1], 2);
    EXPECT_EQ(g_MusicPlayCtl.GetPlayState(), 0);
  }
}

TEST_F(MusicTest, VolumeLevelsAreHeardBelowTheSourceAndLevelZeroIsSilent) {
  std::u16string tone = Put("tone3.wav");
  const struct {
    int level;
    double dbBelow;  // < 0: silence
  } cases[] = {{10, 18}, {5, 45}, {0, -1}};
  // The source itself, played at full volume by a graph of its own.
  platform::audio::ClearNullDevice();
  {
    IGraphBuilder* g = NewGraph();
    ASSERT_EQ(g->RenderFile(tone.c_str(), nullptr), S_OK);
    auto* mc = Ask<IMediaControl>(g, IID_IMediaControl);
    mc->Run();
    platform::clock::Advance(3500);
    mc->Stop();
    mc->Release();
  }
  const double full = PlayedRms(Root());
  ASSERT_GT(full, 0);
  for (auto c : cases) {
    SCOPED_TRACE(c.level);
    platform::audio::ClearNullDevice();
    g_MusicPlayCtl.SetVolume(c.level);
    ASSERT_TRUE(playertest::PlayOpened(g_MusicPlayCtl, tone));
    platform::clock::Advance(3500);
    // The samples last as long as ffprobe says the file does.
    WAVEFORMATEX f = platform::audio::NullDeviceFormat();
    double seconds = double(platform::audio::NullDevicePlayed().size()) / f.nAvgBytesPerSec;
    EXPECT_NEAR(seconds, std::stod(dshowtest::Probe(dshowtest::Medium("tone3.wav"), "format=duration")), 0.01);
    g_MusicPlayCtl.Stop();
    double rms = PlayedRms(Root());
    if (c.dbBelow < 0)
      EXPECT_EQ(rms, 0.0);
    else
      EXPECT_NEAR(20 * std::log10(full / rms), c.dbBelow, 0.5);
  }
}

// sox's RMS amplitude of `seconds` of what the null device played, from `from`.
double PlayedRmsBetween(const std::string& dir, double from, double seconds) {
  WAVEFORMATEX f = platform::audio::NullDeviceFormat();
  return hutest::SoxRms(dir + "/played.raw", int(f.nSamplesPerSec), int(f.nChannels), from, seconds);
}

// Each preset against Off, heard at the null device over the frequencies of
// every preset's bands: at a band's frequency the preset's gain, between two
// bands a level between theirs, below the first band a shelf's gain (or
// between a peak's and none), and nowhere below the lowest gain asked.
TEST_F(MusicTest, EachPresetFollowsItsGainsAtAndBetweenItsBands) {
  const double hz[12] = {80, 100, 220, 320, 600, 700, 3000, 5000, 12000, 13000, 14000, 16000};
  const double step = 0.5;  // seconds of each tone
  std::string inputs, labels;
  for (int i = 0; i < 12; ++i) {
    inputs += "-f lavfi -i sine=frequency=" + std::to_string(int(hz[i])) + ":sample_rate=44100:duration=0.5 ";
    labels += "[" + std::to_string(i) + ":a]";
  }
  std::u16string file = PutHost(
      dshowtest::Made("steps12.wav", inputs + "-filter_complex '" + labels + "concat=n=12:v=0:a=1' -ac 1 -c:a pcm_s16le"),
      "steps12.wav");
  const struct Preset {
    int index;
    const char* name;
    double freq[5];
    bool lowShelf;
    double gain[5];
  } presets[] = {
      {1, "ROCK", {100, 600, 3000, 12000, 16000}, true, {6, -4, 4, 4, 0}},
      {2, "Classic", {80, 320, 3000, 13000, 16000}, true, {2, 2, -1, -3, 0}},
      {3, "POP", {100, 700, 5000, 14000, 16000}, true, {-1, 4, -1, -2, 0}},
      {4, "JAZZ", {80, 220, 3000, 13000, 16000}, false, {5, 1, 3, 4, 0}},
  };
  auto levels = [&](int preset) {
    platform::audio::ClearNullDevice();
    g_MusicPlayCtl.SetEQ(preset);
    EXPECT_TRUE(playertest::PlayOpened(g_MusicPlayCtl, file));
    platform::clock::Advance(6500);
    g_MusicPlayCtl.Stop();
    PlayedRms(Root());  // writes played.raw
    std::vector<double> rms;
    // The middle of each tone: the filters have settled and the next tone has not begun.
    for (int i = 0; i < 12; ++i) rms.push_back(PlayedRmsBetween(Root(), i * step + 0.15, 0.25));
    return rms;
  };
  std::vector<double> off = levels(0);
  for (double r : off) ASSERT_GT(r, 0);
  std::string table = "Hz";
  for (double h : hz) table += "\t" + std::to_string(int(h));
  for (const Preset& p : presets) {
    SCOPED_TRACE(p.name);
    std::vector<double> on = levels(p.index);
    double lowest = *std::min_element(p.gain, p.gain + 5);
    table += std::string("\n") + p.name;
    for (int i = 0; i < 12; ++i) {
      SCOPED_TRACE(hz[i]);
      double db = 20 * std::log10(on[i] / off[i]);
      char cell[16];
      std::snprintf(cell, sizeof cell, "\t%+.1f", db);
      table += cell;
      double lo, hi;
      int band = 0;
      while (band < 5 && p.freq[band] < hz[i]) ++band;
      if (band < 5 && p.freq[band] == hz[i]) {
        lo = hi = p.gain[band];
      } else if (band == 0) {
        lo = p.lowShelf ? p.gain[0] : std::min(0.0, p.gain[0]);
        hi = p.lowShelf ? p.gain[0] : std::max(0.0, p.gain[0]);
      } else {
        lo = std::min(p.gain[band - 1], p.gain[band]);
        hi = std::max(p.gain[band - 1], p.gain[band]);
      }
      EXPECT_GE(db, lo - 1.5);
      EXPECT_LE(db, hi + 1.5);
      EXPECT_GE(db, lowest - 0.5);
    }
  }
  std::fputs((table + "\n").c_str(), stdout);  // the table, for the reader of the log
}

}  // namespace
