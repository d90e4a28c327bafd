// The probe records of the encoders' corpus (bench/corpus/make-corpus) stay
// field for field those of the stored table, whatever a change does to how
// the probes read. The first files of the corpus are made here (every kind at
// least twice); HU_PROBE_CORPUS_COUNT=200 checks the whole table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "device_test.h"
#include "flat_json.h"

namespace {

using Record = std::map<std::string, std::string>;

Record ParseRecord(const std::string& line) { return hutest::ParseFlatJson(line, true); }

std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

class ProbeCorpusTest : public hutest::DeviceTest {
 protected:
  void SetUp() override {
    hutest::DeviceTest::SetUp();
    for (const char* tool : {"python3", "ffmpeg", "lame", "flac", "oggenc", "sox"})
      if (!hutest::HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
  }
};

TEST_F(ProbeCorpusTest, RecordsEqualTheStoredTable) {
  std::map<std::string, Record> table;
  {
    std::ifstream in(PROBE_CORPUS_TABLE);
    ASSERT_TRUE(in) << PROBE_CORPUS_TABLE;
    std::string line;
    while (std::getline(in, line))
      if (!line.empty()) {
        Record r = ParseRecord(line);
        table[r["path"]] = r;
      }
  }
  ASSERT_GE(table.size(), 200u);

  int count = 52;
  if (const char* env = std::getenv("HU_PROBE_CORPUS_COUNT")) count = std::atoi(env);
  // The corpus is the same for every run of a build: made once, kept, and only read.
  std::string why;
  const std::string dir = hutest::MadeOnce("probe-corpus-" + std::to_string(count),
                                           "python3 '" MAKE_CORPUS "' \"$PWD/corpus\" " + std::to_string(count) + "\n", &why,
                                           {MAKE_CORPUS}) + "/corpus";
  ASSERT_EQ(why, "");
  std::string out;
  ASSERT_EQ(hutest::RunCommand("cd '" + dir + "' && '" MEDIAPROBE_PATH "' *", &out), 0) << out;

  std::istringstream lines(out);
  std::string line;
  int seen = 0;
  while (std::getline(lines, line)) {
    Record got = ParseRecord(line);
    got.erase("bytesRead");  // the one field a change of reading may change
    const std::string name = BaseName(got["path"]);
    got["path"] = name;
    auto want = table.find(name);
    ASSERT_NE(want, table.end()) << name << " is not in the table";
    for (const auto& [key, value] : want->second) EXPECT_EQ(got[key], value) << name << ": " << key;
    EXPECT_EQ(got.size(), want->second.size()) << name;
    ++seen;
  }
  EXPECT_EQ(seen, count);
}

}  // namespace
