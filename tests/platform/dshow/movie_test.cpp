// The movie graph that RenderFile builds: names, decoders, streams.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "dshow/qvx.h"
#include "kernel/registry.h"
#include "kernel/devroot.h"
#include "media.h"

namespace {

using dshowtest::GraphTest;

// Matches whole names, so "Audio Renderer" is not found in "Audio Renderer 00001".
bool Has(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

TEST_F(GraphTest, RenderFileNamesTheMovieFiltersAsTheDeviceDoes) {
  // A repeated filter name gets a numbered suffix, so the names also count the renderers: two.mkv
  // has two sound streams and must show the plain name and 00001, but not 00002.
  struct Case {
    const char* file;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  } cases[] = {
      {"movie.mp4", {"QVX ZPK Demux Filter", "QVX VPUDec Filter", "QVX Video Renderer", "Audio Renderer"},
       {"QVX NullVideoDec Filter", "Audio Renderer 00001"}},
      {"movie.avi", {"QVX VPUDec Filter", "QVX Video Renderer", "Audio Renderer"}, {"QVX NullVideoDec Filter"}},
      {"movie.ts", {"QVX VPUDec Filter", "QVX Video Renderer", "Audio Renderer"}, {}},
      {"two.mkv", {"QVX Video Renderer", "Audio Renderer", "Audio Renderer 00001"}, {"Audio Renderer 00002"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // A fresh graph for each file keeps names and suffixes from carrying over; the earlier graphs
    // live until TearDown.
    IGraphBuilder* g = NewGraph();
    ASSERT_EQ(g->RenderFile(Put(c.file).c_str(), nullptr), S_OK);
    auto names = Names(g);
    for (auto& n : c.present) EXPECT_TRUE(Has(names, n)) << n;
    for (auto& n : c.absent) EXPECT_FALSE(Has(names, n)) << n;
  }
}

TEST_F(GraphTest, AudioRenderersComeInStreamOrderSoTheFirstMetIsTheHighestStream) {
  IGraphBuilder* g = NewGraph();
  ASSERT_EQ(g->RenderFile(Put("two.mkv").c_str(), nullptr), S_OK);
  auto names = Names(g);
  auto first = std::find(names.begin(), names.end(), "Audio Renderer 00001");
  auto second = std::find(names.begin(), names.end(), "Audio Renderer");
  // The renderer added for the later stream is met earlier in the enumeration. If 00001 were
  // missing, find would give end(), which is less than nothing in the list, and the check would
  // fail too.
  EXPECT_LT(first, second);
}

TEST_F(GraphTest, TheDecoderFollowsTheScalerKeysAndTheRootsDecoderTable) {
  HKEY k;
  // Both keys are left without values; their presence is what this test sets up, and it must come
  // before the file is rendered. Closing the handle leaves the key in place.
  RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Drivers\\BuiltIn\\MSC", 0, nullptr, 0, 0, nullptr, &k, nullptr);
  RegCloseKey(k);
  RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Drivers\\BuiltIn\\VCU", 0, nullptr, 0, 0, nullptr, &k, nullptr);
  RegCloseKey(k);
  IGraphBuilder* g = NewGraph();
  ASSERT_EQ(g->RenderFile(Put("movie.mp4").c_str(), nullptr), S_OK);
  auto names = Names(g);
  EXPECT_TRUE(Has(names, "QVVideoDecoder"));
  EXPECT_FALSE(Has(names, "QVX VPUDec Filter"));

  // A table without H.264: the video goes to the null decoder, the sound plays.
  WriteHostFile("../platform/dshow/media.conf", "decoder aac\ndecoder mp3\n");
  // The second graph renders under the new table, while the first still exists. Its file is
  // already in the root from the Put above.
  IGraphBuilder* g2 = NewGraph();
  // The null decoder takes the video stream, so the result is a full S_OK and not a partial
  // render.
  ASSERT_EQ(g2->RenderFile(u"\\Media\\movie.mp4", nullptr), S_OK);
  names = Names(g2);
  EXPECT_TRUE(Has(names, "QVX NullVideoDec Filter"));
  EXPECT_FALSE(Has(names, "QVX Video Renderer"));
  EXPECT_TRUE(Has(names, "Audio Renderer"));
}

// Every kind the movie list takes, ten seconds of picture and sound made by
// ffmpeg: the graph's length is ffprobe's within half a second, and in the
// whole seconds the player shows it is never short of the ten that play.
struct MovieKind {
  // The extension picks the container unless codecs names one with -f; the file name also becomes
  // the test's name.
  const char* file;
  const char* codecs;
};
const MovieKind kMovieKinds[] = {
    {"ten.avi", "-c:v mpeg4 -vtag DIVX -c:a libmp3lame"},
    {"ten.mpg", "-c:v mpeg2video -c:a mp2 -f vob"},
    {"ten-ac3.mpg", "-c:v mpeg2video -c:a ac3 -f vob"},
    {"ten.mpeg", "-c:v mpeg1video -c:a mp2 -f mpeg"},
    {"ten.mkv", "-c:v libx264 -pix_fmt yuv420p -c:a aac"},
    {"ten.m4v", "-c:v libx264 -pix_fmt yuv420p -c:a aac -f mp4"},
    {"ten.mov", "-c:v libx264 -pix_fmt yuv420p -c:a aac"},
    {"ten.mp4", "-c:v libx264 -pix_fmt yuv420p -c:a aac"},
    {"ten.wmv", "-c:v wmv2 -c:a wmav2"},
    {"ten.asf", "-c:v wmv2 -c:a wmav2"},
    {"ten.flv", "-c:v flv -c:a libmp3lame -ar 44100"},
    {"ten.rm", "-c:v rv20 -c:a ac3"},
    {"ten.rmvb", "-c:v rv10 -c:a ac3 -f rm"},
};

// Joins the graph fixture to a parameter, so that each kind runs as its own test with its own
// root.
class MovieKindTest : public GraphTest, public ::testing::WithParamInterface<MovieKind> {};

TEST_P(MovieKindTest, LengthAgreesWithFfprobe) {
  // The inputs must come before the codec options, and the trailing space keeps the two apart when
  // they are joined.
  const std::string av =
      "-f lavfi -i testsrc=size=320x240:rate=25:duration=10 -f lavfi -i sine=frequency=440:duration=10 ";
  const MovieKind& k = GetParam();
  // These files are not in Medium's table, so Made is called directly and the copy that Put would
  // do is repeated here.
  std::string host = dshowtest::Made(k.file, av + k.codecs);
  hutest::RunCommand("mkdir -p '" + HostPath("Media") + "' && cp '" + host + "' '" + HostPath(std::string("Media/") + k.file) + "'");
  IGraphBuilder* g = NewGraph();
  std::u16string path = u"\\Media\\" + platform::FromUtf8(k.file);
  // A stream the root's decoder table leaves out renders partly: the length is the file's still.
  ASSERT_TRUE(SUCCEEDED(g->RenderFile(path.c_str(), nullptr)));
  IMediaPosition* mp = nullptr;
  ASSERT_EQ(g->QueryInterface(IID_IMediaPosition, reinterpret_cast<void**>(&mp)), S_OK);
  // Stays zero if the call fails, which the comparisons below then catch.
  REFTIME length = 0;
  mp->get_Duration(&length);
  mp->Release();
  std::string probed = dshowtest::Probe(host, "format=duration");
  // std::stod throws on an empty string, so the test stops here with a clear failure instead.
  ASSERT_FALSE(probed.empty());
  double probe = std::stod(probed);
  EXPECT_NEAR(length, probe, 0.5);
  // The cast drops the fraction, so the length must lie from 10 up to just under 11: 9.98 would
  // fail here though it is close to ffprobe's figure.
  EXPECT_EQ(int(length), 10);
  std::printf("%s\tffprobe %.3f\tgraph %.3f\tshown %d\n", k.file, probe, length, int(length));  // for the log's reader
}

INSTANTIATE_TEST_SUITE_P(EveryKind, MovieKindTest, ::testing::ValuesIn(kMovieKinds),
                         [](const ::testing::TestParamInfo<MovieKind>& info) {
                           std::string name;
                           // Test names may hold only letters, digits and underscores, so
                           // "ten-ac3.mpg" becomes "ten_ac3_mpg". The cast keeps isalnum from
                           // getting a negative value.
                           for (const char* c = info.param.file; *c; ++c) name += std::isalnum(uint8_t(*c)) ? *c : '_';
                           return name;
                         });

}  // namespace
