// The movie graph that RenderFile builds: names, decoders, streams.
#include <algorithm>

#include "dshow/qvx.h"
#include "kernel/registry.h"
#include "media.h"

namespace {

using dshowtest::GraphTest;

bool Has(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

TEST_F(GraphTest, RenderFileNamesTheMovieFiltersAsTheDeviceDoes) {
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
  EXPECT_LT(first, second);
}

TEST_F(GraphTest, TheDecoderFollowsTheScalerKeysAndTheRootsDecoderTable) {
  HKEY k;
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
  IGraphBuilder* g2 = NewGraph();
  ASSERT_EQ(g2->RenderFile(u"\\Media\\movie.mp4", nullptr), S_OK);
  names = Names(g2);
  EXPECT_TRUE(Has(names, "QVX NullVideoDec Filter"));
  EXPECT_FALSE(Has(names, "QVX Video Renderer"));
  EXPECT_TRUE(Has(names, "Audio Renderer"));
}

}  // namespace
