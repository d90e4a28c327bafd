// The graph on real files: names and order, connections, control, time and events.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/waveout.h"
#include "com/com.h"
#include "dshow/qvx.h"
#include "kernel/clock.h"
#include "kernel/devroot.h"
#include "media.h"
#include "odd_files.h"
#include "sound_level.h"

namespace {

using dshowtest::GraphTest;
using platform::clock::Advance;

// The pointer returned holds a reference that the caller must release, directly or through
// m_release. It is null when the object lacks the interface.
template <class T>
T* Ask(IUnknown* u, REFIID iid) {
  void* p = nullptr;
  return SUCCEEDED(u->QueryInterface(iid, &p)) ? static_cast<T*>(p) : nullptr;
}

class MusicGraph : public GraphTest {
 protected:
  // The music player's graph: renderer, output control, equaliser, then RenderFile.
  IGraphBuilder* Build(const std::u16string& file, HRESULT* hr) {
    // The three filters go in before RenderFile so that it can route the decoded sound through
    // them. Their order of adding also fixes the order of names the first test expects. The result
    // of RenderFile goes out through hr, for the caller to check.
    IGraphBuilder* g = NewGraph();
    g->AddFilter(NewFilter(CLSID_AudioRender), u"Audio Renderer");
    g->AddFilter(NewFilter(CLSID_QVXAudioOutputControl), u"QVX Audio Output Control Filter");
    g->AddFilter(NewFilter(CLSID_QVXDEQ), u"QVX DEQ Filter");
    *hr = g->RenderFile(file.c_str(), nullptr);
    return g;
  }
};

// Four file types run through the same graph, so the chain after the decoder must not depend on
// the format.
TEST_F(MusicGraph, DecodedAudioRunsThroughTheEqualiserAndOutputControlToTheRenderer) {
  for (const char* name : {"tone.mp3", "tone.m4a", "tone3.wav", "tone.wma"}) {
    SCOPED_TRACE(name);
    HRESULT hr;
    IGraphBuilder* g = Build(Put(name), &hr);
    ASSERT_EQ(hr, S_OK);
    auto links = Links(g);
    auto has = [&](const std::string& l) { return std::find(links.begin(), links.end(), l) != links.end(); };
    EXPECT_TRUE(has("QVX DEQ Filter.XForm Out -> QVX Audio Output Control Filter.XForm In"));
    EXPECT_TRUE(has("QVX Audio Output Control Filter.XForm Out -> Audio Renderer.Audio Input pin (rendered)"));
    EXPECT_TRUE(has("QVX ZPKAudioDec Filter.XForm Out -> QVX DEQ Filter.XForm In"));
    // Newest first: what RenderFile added, then the three own filters in reverse order of adding.
    auto names = Names(g);
    // Stops the test before names.end() - 3 could point in front of the list.
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(names.end() - 3, names.end()),
              (std::vector<std::string>{"QVX DEQ Filter", "QVX Audio Output Control Filter", "Audio Renderer"}));
  }
}

// Here RenderFile starts from an empty graph and has to find every filter itself.
TEST_F(MusicGraph, DurationsAgreeWithFfprobe) {
  for (const char* name : {"tone.mp3", "tone.m4a", "tone3.wav", "tone.wma", "movie.avi", "movie.mp4", "two.mkv"}) {
    SCOPED_TRACE(name);
    IGraphBuilder* g = NewGraph();
    ASSERT_EQ(g->RenderFile(Put(name).c_str(), nullptr), S_OK);
    IMediaSeeking* ms = Ask<IMediaSeeking>(g, IID_IMediaSeeking);
    LONGLONG d = 0;
    ms->GetDuration(&d);
    ms->Release();
    double probe = std::stod(dshowtest::Probe(dshowtest::Medium(name), "format=duration"));
    // Dividing by 1e7 turns 100-nanosecond units into seconds. The 0.06 s of slack allows for
    // small differences in how the two sides measure a file's length.
    EXPECT_NEAR(double(d) / 1e7, probe, 0.06);
  }
}

TEST_F(GraphTest, FiltersEnumerateNewestFirstAndKeepTheCallersNames) {
  IGraphBuilder* g = NewGraph();
  IBaseFilter* a = NewFilter(CLSID_VRenderer);
  IBaseFilter* b = NewFilter(CLSID_QVVideoRenderer);
  IBaseFilter* c = NewFilter(CLSID_QVVideoDuplicator);
  ASSERT_EQ(g->AddFilter(c, u"QVVideoDuplicator"), S_OK);
  ASSERT_EQ(g->AddFilter(b, u"QVX Video Renderer"), S_OK);
  ASSERT_EQ(g->AddFilter(a, u"QVX Video Renderer"), S_OK);  // a taken name stands
  EXPECT_EQ(Names(g), (std::vector<std::string>{"QVX Video Renderer", "QVX Video Renderer", "QVVideoDuplicator"}));
  IBaseFilter* found = nullptr;
  ASSERT_EQ(g->FindFilterByName(u"QVX Video Renderer", &found), S_OK);
  // Two filters share this name. The one added last, a, comes first in the enumeration and so
  // wins.
  EXPECT_EQ(found, a);  // the first in enumeration order
  found->Release();
  EXPECT_EQ(g->FindFilterByName(u"QVX Video", &found), VFW_E_NOT_FOUND);  // exact names only
  // The variable still held a from the search before, so a failed search must set it to null
  // itself.
  EXPECT_EQ(found, nullptr);

  IEnumFilters* e = nullptr;
  ASSERT_EQ(g->EnumFilters(&e), S_OK);
  int count = 0;
  while (e->Skip(1) == S_OK) ++count;
  EXPECT_EQ(count, 3);
  // The Skip loop ran the enumerator to its end, and without the reset Next would find nothing.
  EXPECT_EQ(e->Reset(), S_OK);
  IBaseFilter* got[3] = {};
  ULONG fetched = 0;
  EXPECT_EQ(e->Next(3, got, &fetched), S_OK);
  EXPECT_EQ(fetched, 3u);
  EXPECT_EQ(got[2], c);
  // Next hands out each filter with a reference of its own.
  for (IBaseFilter* f : got) f->Release();
  // A null count pointer is allowed when a single filter is asked for. S_FALSE says fewer came
  // than were asked for.
  EXPECT_EQ(e->Next(1, got, nullptr), S_FALSE);
  e->Release();

  EXPECT_EQ(g->RemoveFilter(b), S_OK);
  EXPECT_EQ(Names(g), (std::vector<std::string>{"QVX Video Renderer", "QVVideoDuplicator"}));
  // A second removal is an error, unlike a second Disconnect of a pin, which gives S_FALSE.
  EXPECT_EQ(g->RemoveFilter(b), VFW_E_NOT_FOUND);
}

TEST_F(GraphTest, ConnectGivesExactlySOkAndDisconnectOfAnUnconnectedPinGivesSFalse) {
  IGraphBuilder* g = NewGraph();
  IBaseFilter* deq = NewFilter(CLSID_QVXDEQ);
  IBaseFilter* ctl = NewFilter(CLSID_QVXAudioOutputControl);
  IBaseFilter* ren = NewFilter(CLSID_AudioRender);
  g->AddFilter(deq, u"QVX DEQ Filter");
  g->AddFilter(ctl, u"QVX Audio Output Control Filter");
  g->AddFilter(ren, u"Audio Renderer");
  IPin *out = nullptr, *in = nullptr, *rin = nullptr;
  ASSERT_EQ(deq->FindPin(u"XForm Out", &out), S_OK);
  ASSERT_EQ(ctl->FindPin(u"XForm In", &in), S_OK);
  ASSERT_EQ(ren->FindPin(u"Audio Input pin (rendered)", &rin), S_OK);
  EXPECT_EQ(g->Disconnect(out), S_FALSE);
  EXPECT_EQ(g->Connect(out, in), S_OK);
  // A pin holds one connection. The refused attempt must also leave the first one standing, which
  // ConnectedTo checks next.
  EXPECT_EQ(g->Connect(out, rin), VFW_E_ALREADY_CONNECTED);
  IPin* peer = nullptr;
  EXPECT_EQ(in->ConnectedTo(&peer), S_OK);
  EXPECT_EQ(peer, out);
  peer->Release();
  EXPECT_EQ(g->Disconnect(out), S_OK);
  // Disconnect frees only the pin it is given, so after out is freed the other end still counts as
  // connected. Each end needs its own call, and only a second call on in gives S_FALSE.
  EXPECT_EQ(g->Disconnect(in), S_OK);
  EXPECT_EQ(g->Disconnect(in), S_FALSE);
  // Works only because both ends were freed above. The null media type leaves the choice of format
  // to the pins.
  EXPECT_EQ(g->ConnectDirect(out, in, nullptr), S_OK);
  // FindPin gave a reference with each pin.
  for (IPin* p : {out, in, rin}) p->Release();
}

TEST_F(GraphTest, AGraphTakenDownAsThePlayersDoEndsAtItsLastRelease) {
  IGraphBuilder* g = NewGraph();
  // This test releases the graph down to zero itself, so the fixture must not release it again at
  // the end.
  m_release.clear();
  ASSERT_EQ(g->RenderFile(Put("tone3.wav").c_str(), nullptr), S_OK);
  IMediaControl* mc = Ask<IMediaControl>(g, IID_IMediaControl);
  mc->Run();
  Advance(500);
  mc->Stop();
  // The control interface shares the graph's reference count: once it is released, the 1 left is
  // g.
  EXPECT_EQ(mc->Release(), 1u);
  // The filters' links to the graph are not counted.
  g->AddRef();
  // Release returns the count after the call, so this pair reads the count without changing it: 1
  // rises to 2 and falls back to 1.
  EXPECT_EQ(g->Release(), 1u);
  EXPECT_EQ(g->Release(), 0u);
}

TEST_F(GraphTest, AClassTheRootMarksAbsentIsNotRegistered) {
  // The list names classes by their CLSID, here that of CLSID_QVXDEQ. It is written before the
  // first attempt to create the class.
  WriteHostFile("../platform/com/absent.txt", "{68FFA979-21CD-45E4-81DA-8440C534DF7C}\n");
  IBaseFilter* f = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_QVXDEQ, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                             reinterpret_cast<void**>(&f)),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(f, nullptr);
  NewFilter(CLSID_QVXAudioOutputControl);  // the others stay
}

// One graph goes through all the failures in turn, so anything an attempt left behind would show
// in the list of names at the end.
TEST_F(GraphTest, ACutOrRefusedFileFailsAndLeavesTheGraphAsItWas) {
  IGraphBuilder* g = NewGraph();
  g->AddFilter(NewFilter(CLSID_AudioRender), u"Audio Renderer");
  // An empty read means the file is not in the media folder yet. Put then places it there, and it
  // is read again.
  std::string whole = ReadHostFile("Media/movie.mp4").empty() ? (Put("movie.mp4"), ReadHostFile("Media/movie.mp4"))
                                                              : ReadHostFile("Media/movie.mp4");
  // The first half of the bytes, so the file begins as a real movie and breaks off inside.
  WriteHostFile("Media/cut.mp4", whole.substr(0, whole.size() / 2));
  HRESULT hr = g->RenderFile(u"\\Media\\cut.mp4", nullptr);
  // Only failure is asked for here, not a certain code. The missing file and the refused licence
  // below do have exact codes.
  EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
  EXPECT_EQ(g->RenderFile(u"\\Media\\none.mp3", nullptr), VFW_E_NOT_FOUND);
  // The name promises an mp3, but no byte of the content supports it, so the extension alone must
  // not be enough.
  WriteHostFile("Media/noise.mp3", std::string(4096, '\x5A'));
  EXPECT_TRUE(FAILED(g->RenderFile(u"\\Media\\noise.mp3", nullptr)));
  // A licence the root refuses.
  WriteHostFile("../platform/dshow/media.conf", "asf refused\n");
  EXPECT_EQ(g->RenderFile(Put("tone.wma").c_str(), nullptr), CLASS_E_NOTLICENSED);
  // Only the renderer added by hand is left: each failed RenderFile has taken out the filters it
  // had added.
  EXPECT_EQ(Names(g), (std::vector<std::string>{"Audio Renderer"}));
}

TEST_F(GraphTest, MediaThatIsNoRegularFileIsRefusedAtOnce) {
  IGraphBuilder* g = NewGraph();
  g->AddFilter(NewFilter(CLSID_AudioRender), u"Audio Renderer");
  Put("tone3.wav");
  // A playable file outside the root. The link to it must be refused for where it leads, not for
  // what it holds.
  WriteHostFile("../outside.wav", ReadHostFile("Media/tone3.wav"));
  const struct {
    hutest::OddKind kind;
    // What exists under the root but is no regular file gives E_ACCESSDENIED. Links that lead out
    // of the root give VFW_E_NOT_FOUND, as if the name did not exist.
    HRESULT hr;
  } cases[] = {
      {hutest::OddKind::FifoNoWriter, E_ACCESSDENIED}, {hutest::OddKind::FifoIdleWriter, E_ACCESSDENIED},
      {hutest::OddKind::Socket, E_ACCESSDENIED},       {hutest::OddKind::Folder, E_ACCESSDENIED},
      {hutest::OddKind::DevZeroLink, VFW_E_NOT_FOUND}, {hutest::OddKind::LinkOutOfRoot, VFW_E_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(hutest::OddName(c.kind));
    auto odd = hutest::MakeOdd(c.kind, HostPath("Media/odd.mp4"), Root() + "/outside.wav");
    ASSERT_TRUE(odd);
    EXPECT_EQ(g->RenderFile(u"\\Media\\odd.mp4", nullptr), c.hr);
    IBaseFilter* src = nullptr;
    // The second way to open a file must give the same answer as RenderFile and hand out no
    // filter.
    EXPECT_EQ(g->AddSourceFilter(u"\\Media\\odd.mp4", nullptr, &src), c.hr);
    EXPECT_EQ(src, nullptr);
    EXPECT_EQ(Names(g), (std::vector<std::string>{"Audio Renderer"}));
  }
}

TEST_F(GraphTest, WhatPlaysIsTheFileRenderFileOpenedWhateverTakesItsNameLater) {
  IGraphBuilder* g = NewGraph();
  ASSERT_EQ(g->RenderFile(Put("tone3.wav").c_str(), nullptr), S_OK);
  // The name now leads to a FIFO that no one writes: a second open by name would wait for ever.
  auto odd = hutest::MakeOdd(hutest::OddKind::FifoNoWriter, HostPath("Media/tone3.wav"), "");
  ASSERT_TRUE(odd);
  IMediaControl* mc = Ask<IMediaControl>(g, IID_IMediaControl);
  m_release.push_back(mc);
  HRESULT run = mc->Run();
  // S_FALSE is a success too: it means the change to running has not finished yet.
  EXPECT_TRUE(run == S_OK || run == S_FALSE);
  Advance(3100);
  // Three seconds of mono 16-bit sound at 44100 Hz: 44100 x 3 x 2 = 264600 bytes. The exact size
  // shows that all of it came from the file opened first.
  EXPECT_EQ(platform::audio::NullDevicePlayed().size(), size_t(44100 * 3 * 2));
  mc->Stop();
}

TEST_F(GraphTest, AThreeSecondFileCompletesOnceAfterThreeSecondsAtItsDuration) {
  IGraphBuilder* g = NewGraph();
  ASSERT_EQ(g->RenderFile(Put("tone3.wav").c_str(), nullptr), S_OK);
  IMediaEventEx* me = Ask<IMediaEventEx>(g, IID_IMediaEventEx);
  IMediaControl* mc = Ask<IMediaControl>(g, IID_IMediaControl);
  IMediaSeeking* ms = Ask<IMediaSeeking>(g, IID_IMediaSeeking);
  IMediaPosition* mp = Ask<IMediaPosition>(g, IID_IMediaPosition);
  m_release.insert(m_release.end(), {me, mc, ms, mp});
  // Just a number to compare with what Posts reports; no such window is created.
  HWND wnd = reinterpret_cast<HWND>(0x1234);
  // The 7 is the caller's own value and comes back as the lParam of each post.
  ASSERT_EQ(me->SetNotifyWindow(OAHWND(wnd), 0x8001, 7), S_OK);
  HRESULT run = mc->Run();
  EXPECT_TRUE(run == S_OK || run == S_FALSE);
  OAFilterState st;
  EXPECT_EQ(mc->GetState(1000, &st), S_OK);
  EXPECT_EQ(st, State_Running);
  LONG code;
  LONG_PTR p1, p2;
  Advance(2950);
  // 50 ms before the end no event may be waiting. With a timeout of 0, an empty queue gives
  // E_ABORT at once.
  EXPECT_EQ(me->GetEvent(&code, &p1, &p2, 0), E_ABORT);
  LONGLONG pos = 0;
  ms->GetCurrentPosition(&pos);
  // Can be compared exactly because the time comes from the platform clock, which the test moves
  // itself: 2950 ms x 10000 = 29500000.
  EXPECT_EQ(pos, 29500000);
  // Brings the clock to 3050 ms, just past the three seconds.
  Advance(100);
  ASSERT_EQ(me->GetEvent(&code, &p1, &p2, 0), S_OK);
  EXPECT_EQ(code, EC_COMPLETE);
  EXPECT_EQ(me->GetEvent(&code, &p1, &p2, 0), E_ABORT);  // once
  LONGLONG dur = 0;
  ms->GetDuration(&dur);
  Advance(500);
  ms->GetCurrentPosition(&pos);
  // The clock now stands at 3550 ms, but the position stops at the duration and does not run on.
  EXPECT_EQ(pos, dur);
  REFTIME secs = 0, len = 0;
  mp->get_CurrentPosition(&secs);
  mp->get_Duration(&len);
  EXPECT_EQ(secs, len);
  auto posts = dshowtest::Posts();
  // The graph posts one message for its one event, and reading the event does not add another.
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].hwnd, wnd);
  EXPECT_EQ(posts[0].msg, 0x8001u);
  EXPECT_EQ(posts[0].l, 7);
  // Everything the null device played is the file's three seconds.
  EXPECT_EQ(platform::audio::NullDevicePlayed().size(), size_t(44100 * 3 * 2));
  mc->Stop();
}

TEST_F(GraphTest, ASeekTakesPositionsInHundredNanosecondsAndSeconds) {
  IGraphBuilder* g = NewGraph();
  ASSERT_EQ(g->RenderFile(Put("tone20.wav").c_str(), nullptr), S_OK);
  IMediaSeeking* ms = Ask<IMediaSeeking>(g, IID_IMediaSeeking);
  IMediaControl* mc = Ask<IMediaControl>(g, IID_IMediaControl);
  IMediaPosition* mp = Ask<IMediaPosition>(g, IID_IMediaPosition);
  m_release.insert(m_release.end(), {ms, mc, mp});
  // While paused the position does not move, so the place sought can be read back exactly.
  mc->Pause();
  // 12.5 s x 1000 ms x 10000 units = 125000000.
  LONGLONG at = LONGLONG(12.5 * 1000.0 * 10000.0);
  ASSERT_EQ(ms->SetPositions(&at, AM_SEEKING_AbsolutePositioning | AM_SEEKING_SeekToKeyFrame | AM_SEEKING_ReturnTime,
                             nullptr, 0),
            S_OK);
  // AM_SEEKING_ReturnTime makes the call write the position reached back into at. Equality shows
  // that it was not moved to another place.
  EXPECT_EQ(at, 125000000);
  LONGLONG pos = 0;
  ms->GetCurrentPosition(&pos);
  EXPECT_EQ(pos, 125000000);
  mc->Run();
  Advance(1000);
  ms->GetCurrentPosition(&pos);
  // One second of running adds 10000000 units to the place sought.
  EXPECT_EQ(pos, 135000000);
  // The same position, now in seconds and set while running. The clock does not move between the
  // two calls, so exactly 2.0 comes back.
  ASSERT_EQ(mp->put_CurrentPosition(2.0), S_OK);
  REFTIME secs = 0;
  mp->get_CurrentPosition(&secs);
  EXPECT_DOUBLE_EQ(secs, 2.0);
  EXPECT_EQ(ms->SetRate(0.0), E_INVALIDARG);
  EXPECT_EQ(ms->SetRate(2.0), S_OK);
  mc->Stop();
}

// The first run plays the pipeline RenderFile made from a place sought before
// it; a run after the stop plays a pipeline of its own from the place sought then.
TEST_F(GraphTest, EachRunPlaysTheFileFromThePlaceSoughtBeforeIt) {
  IGraphBuilder* g = NewGraph();
  ASSERT_EQ(g->RenderFile(Put("tone20.wav").c_str(), nullptr), S_OK);
  IMediaSeeking* ms = Ask<IMediaSeeking>(g, IID_IMediaSeeking);
  IMediaControl* mc = Ask<IMediaControl>(g, IID_IMediaControl);
  m_release.insert(m_release.end(), {ms, mc});
  const double second = 44100 * 2;  // bytes of the mono 16-bit tone
  // The null device keeps the bytes of both runs, so a run's own share is the difference from the
  // total before it.
  size_t before = 0;
  for (double from : {17.0, 18.5}) {
    SCOPED_TRACE(from);
    LONGLONG at = LONGLONG(from * 10000000);
    ASSERT_EQ(ms->SetPositions(&at, AM_SEEKING_AbsolutePositioning, nullptr, 0), S_OK);
    mc->Run();
    // The time left in the file plus 200 ms, so the run reaches the end: 3200 ms from 17.0 and
    // 1700 ms from 18.5.
    Advance(uint64_t((20.0 - from) * 1000) + 200);
    mc->Stop();
    size_t played = platform::audio::NullDevicePlayed().size();
    // From 17.0, three seconds remain: 3 x 88200 = 264600 bytes, give or take 882. A run that
    // started at the beginning of the file would bring far more.
    EXPECT_NEAR(double(played - before), (20.0 - from) * second, 0.01 * second);
    before = played;
  }
}

// Upward crossings of zero per sample of 16-bit mono samples: a sine's frequency over its rate.
double CrossingsPerSample(const std::vector<uint8_t>& bytes) {
  size_t n = bytes.size() / 2, up = 0;
  int16_t prev = 0;
  for (size_t i = 0; i < n; ++i) {
    int16_t v;
    std::memcpy(&v, &bytes[i * 2], 2);
    // The first sample has none before it and cannot count. Zero belongs to the upper side, so a
    // wave that touches zero on its way up is counted once.
    if (i && prev < 0 && v >= 0) ++up;
    prev = v;
  }
  // Without samples the result is 0 instead of a division by zero.
  return n ? double(up) / double(n) : 0.0;
}

TEST_F(GraphTest, ARateOfTwoReachesTheEndInHalfTheTimeAtTheSamePitch) {
  struct Case {
    const char* file;
    double rate;
  } cases[] = {{"tone3.wav", 2.0}, {"movie.mp4", 2.0}, {"tone3.wav", 0.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(c.rate));
    // Sizes and pitch are taken from all the bytes on the device, so the case before must not
    // leave any.
    platform::audio::ClearNullDevice();
    IGraphBuilder* g = NewGraph();
    ASSERT_EQ(g->RenderFile(Put(c.file).c_str(), nullptr), S_OK);
    IMediaEventEx* me = Ask<IMediaEventEx>(g, IID_IMediaEventEx);
    IMediaControl* mc = Ask<IMediaControl>(g, IID_IMediaControl);
    IMediaSeeking* ms = Ask<IMediaSeeking>(g, IID_IMediaSeeking);
    m_release.insert(m_release.end(), {me, mc, ms});
    // The refused zero comes first, and the valid rate set after it must still take effect.
    EXPECT_EQ(ms->SetRate(0.0), E_INVALIDARG);
    EXPECT_EQ(ms->SetRate(c.rate), S_OK);
    double rate = 0;
    ms->GetRate(&rate);
    EXPECT_EQ(rate, c.rate);
    LONGLONG dur = 0;
    ms->GetDuration(&dur);
    // For three seconds at rate 2.0: 30000000 / 10000 / 2 = 1500 ms. At 0.5 it is 6000 ms.
    uint64_t due = uint64_t(double(dur) / 10000.0 / c.rate);  // platform milliseconds to the end
    mc->Run();
    LONG code;
    LONG_PTR p1, p2;
    Advance(due / 2);
    LONGLONG pos = 0;
    ms->GetCurrentPosition(&pos);
    // The tolerance is the stretch of the file that passes in one platform millisecond, enough to
    // cover the rounding of due and its half.
    EXPECT_NEAR(double(pos), double(dur) / 2, 10000.0 * c.rate);  // half way in stream time
    // Stops 100 ms before the end is due.
    Advance(due / 2 - 100);
    // The queue is drained and searched for EC_COMPLETE alone, so other events on the way do no
    // harm.
    bool early = false;
    while (me->GetEvent(&code, &p1, &p2, 0) == S_OK) early = early || code == EC_COMPLETE;
    EXPECT_FALSE(early);
    // Goes to 150 ms past the due time.
    Advance(250);
    bool complete = false;
    while (me->GetEvent(&code, &p1, &p2, 0) == S_OK) complete = complete || code == EC_COMPLETE;
    EXPECT_TRUE(complete);
    ms->GetCurrentPosition(&pos);
    EXPECT_EQ(pos, dur);
    mc->Stop();
    // The pitch check needs a known pure tone, and the expected size needs a known length and
    // format.
    if (std::string(c.file) == "tone3.wav") {
      // The three seconds played in 1/rate of the samples, the 1000 Hz tone still 1000 Hz.
      auto played = platform::audio::NullDevicePlayed();
      EXPECT_NEAR(double(played.size()), 44100 * 3 * 2 / c.rate, 44100 * 2 * 0.1);
      // Playing the samples faster would double the tone to 2000 Hz at rate 2.0, so this tells a
      // change of tempo from a plain change of speed.
      EXPECT_NEAR(CrossingsPerSample(played) * 44100, 1000.0, 30.0);
    }
  }
}

TEST_F(GraphTest, ARateSetWhilePlayingGoesOnFromWherePlaybackStands) {
  IGraphBuilder* g = NewGraph();
  ASSERT_EQ(g->RenderFile(Put("tone3.wav").c_str(), nullptr), S_OK);
  IMediaEventEx* me = Ask<IMediaEventEx>(g, IID_IMediaEventEx);
  IMediaControl* mc = Ask<IMediaControl>(g, IID_IMediaControl);
  IMediaSeeking* ms = Ask<IMediaSeeking>(g, IID_IMediaSeeking);
  m_release.insert(m_release.end(), {me, mc, ms});
  mc->Run();
  Advance(1000);
  ASSERT_EQ(ms->SetRate(2.0), S_OK);
  LONGLONG pos = 0;
  ms->GetCurrentPosition(&pos);
  // The new rate counts only from now on. Applied to the second already played, it would make the
  // position jump to 20000000.
  EXPECT_EQ(pos, 10000000);
  Advance(500);
  ms->GetCurrentPosition(&pos);
  // 500 ms at double rate moves the position on by a whole second.
  EXPECT_EQ(pos, 20000000);
  LONG code;
  LONG_PTR p1, p2;
  EXPECT_EQ(me->GetEvent(&code, &p1, &p2, 0), E_ABORT);
  // The last second needs 500 ms; the other 150 are slack.
  Advance(650);  // the last second of the file took half a second
  ASSERT_EQ(me->GetEvent(&code, &p1, &p2, 0), S_OK);
  EXPECT_EQ(code, EC_COMPLETE);
  mc->Stop();
}

TEST_F(GraphTest, EventsComeOutInOrderOnePostEachAndAnEmptyQueueFailsAtOnce) {
  IGraphBuilder* g = NewGraph();
  IMediaEventEx* me = Ask<IMediaEventEx>(g, IID_IMediaEventEx);
  m_release.push_back(me);
  LONG code;
  LONG_PTR p1, p2;
  EXPECT_EQ(me->GetEvent(&code, &p1, &p2, 0), E_ABORT);
  me->SetNotifyWindow(OAHWND(0x77), 3024, 0);
  platform::dshow::QueueGraphEvent(g, 0x8100, 1, 2);
  platform::dshow::QueueGraphEvent(g, EC_COMPLETE, 3, 4);
  // Only the posting stops. The event queued after this still enters the queue and is read below
  // as the third.
  me->SetNotifyWindow(0, 3024, 0);  // no window: no more posts
  platform::dshow::QueueGraphEvent(g, 0x120, 5, 6);
  // Two events were queued while a window was set, so there are two posts for three events.
  EXPECT_EQ(dshowtest::Posts().size(), 2u);
  for (LONG want : {0x8100, EC_COMPLETE, 0x120}) {
    ASSERT_EQ(me->GetEvent(&code, &p1, &p2, 0), S_OK);
    EXPECT_EQ(code, want);
    EXPECT_EQ(me->FreeEventParams(code, p1, p2), S_OK);
  }
  EXPECT_EQ(me->GetEvent(&code, &p1, &p2, 0), E_ABORT);
}

// sox's RMS amplitude of raw mono 16-bit samples at 44.1 kHz.
double SoxRms(const std::string& dir, const std::vector<uint8_t>& bytes) {
  return hutest::SoxRmsOf(bytes, dir + "/played.raw", 44100, 1);
}

TEST_F(GraphTest, VolumeInHundredthsOfADecibelReachesTheNullDevice) {
  struct Case {
    // Hundredths of a decibel, so -2000 is 20 dB below full: a tenth of the amplitude, since 20 x
    // log10(10) = 20.
    LONG volume;
    double dbBelow;  // below full volume; <0: silence
  } cases[] = {{0, 0}, {-2000, 20}, {-600, 6}, {-10000, -1}};
  // Filled by the case with volume 0. That case must stay first, because the later ones are
  // measured against it.
  double full = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.volume);
    platform::audio::ClearNullDevice();
    IGraphBuilder* g = NewGraph();
    ASSERT_EQ(g->RenderFile(Put("tone3.wav").c_str(), nullptr), S_OK);
    IBasicAudio* ba = Ask<IBasicAudio>(g, IID_IBasicAudio);
    IMediaControl* mc = Ask<IMediaControl>(g, IID_IMediaControl);
    m_release.insert(m_release.end(), {ba, mc});
    ASSERT_EQ(ba->put_Volume(c.volume), S_OK);
    LONG back = 1;
    ba->get_Volume(&back);
    EXPECT_EQ(back, c.volume);
    mc->Run();
    Advance(1000);
    mc->Stop();
    double rms = SoxRms(Root(), platform::audio::NullDevicePlayed());
    ASSERT_GE(rms, 0);
    if (c.volume == 0) full = rms;
    // Silence has its own check because full / rms would divide by zero.
    if (c.dbBelow < 0)
      EXPECT_EQ(rms, 0.0);
    else
      EXPECT_NEAR(20 * std::log10(full / rms), c.dbBelow, 0.05);
  }
  IGraphBuilder* g = NewGraph();
  IBasicAudio* ba = Ask<IBasicAudio>(g, IID_IBasicAudio);
  m_release.push_back(ba);
  // One step below -10000, the lowest volume accepted above. The range is checked even in a graph
  // without a file.
  EXPECT_EQ(ba->put_Volume(-10001), E_INVALIDARG);
}

}  // namespace
