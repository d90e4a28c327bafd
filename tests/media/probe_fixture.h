// Helpers for the probe tests: byte builders, probing a buffer or a file made
// by an outside tool, and reading the oracles' answers.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "device_test.h"
#include "media/media_info.h"

namespace probetest {

using Bytes = std::vector<BYTE>;

inline void Be32(Bytes& b, DWORD v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(BYTE(v >> s));
}
inline void Be16(Bytes& b, DWORD v) {
  b.push_back(BYTE(v >> 8));
  b.push_back(BYTE(v));
}
inline void Le32(Bytes& b, DWORD v) {
  for (int s = 0; s < 32; s += 8) b.push_back(BYTE(v >> s));
}
inline void Le16(Bytes& b, DWORD v) {
  b.push_back(BYTE(v));
  b.push_back(BYTE(v >> 8));
}
inline void Le64(Bytes& b, ULONGLONG v) {
  Le32(b, DWORD(v));
  Le32(b, DWORD(v >> 32));
}
inline void Str(Bytes& b, const char* s) { b.insert(b.end(), s, s + std::char_traits<char>::length(s)); }
inline void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// An MP4 box: 32-bit size, type, body.
inline Bytes Box(const char* type, const Bytes& body) {
  Bytes b;
  Be32(b, DWORD(body.size() + 8));
  Str(b, type);
  Append(b, body);
  return b;
}

// Probes a buffer with the whole table of probes.
inline MEDIA_INFO ProbeBytes(const Bytes& data, int* result = nullptr) {
  CMemorySource source(data.data(), data.size());
  CMediaProbe probe;
  int r = probe.Probe(source);
  if (result) *result = r;
  return probe.m_info;
}

inline Bytes ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline MEDIA_INFO ProbeFile(const std::string& path) { return ProbeBytes(ReadFileBytes(path)); }

// An oracle's answer over a file: for a file made once per build (RealFileTest::Make) it is asked
// once and kept beside the file, as the file never changes.
inline std::string OracleAnswer(const std::string& path, const std::string& command) {
  const std::string made = hutest::BinaryDir() + "/tests/made/";
  std::string out;
  if (path.compare(0, made.size(), made) != 0) {
    hutest::RunCommand(command, &out);
    return out;
  }
  const std::string kept = path + ".answer-" + std::to_string(std::hash<std::string>{}(command) % 1000000007);
  std::ifstream in(kept, std::ios::binary);
  if (in) return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (hutest::RunCommand(command, &out) != 0) return out;
  const std::string tmp = kept + "." + std::to_string(getpid());
  std::ofstream(tmp, std::ios::binary) << out;
  std::rename(tmp.c_str(), kept.c_str());
  return out;
}

// Every stream's and the format's entries of one ffprobe run over `path`, kept
// while the file is unchanged: a loaded machine takes seconds over each run.
inline const std::multimap<std::string, std::string>& FfprobeEntries(const std::string& path,
                                                                    const std::string& streams) {
  static std::map<std::string, std::pair<std::string, std::multimap<std::string, std::string>>> cache;
  struct stat st {};
  stat(path.c_str(), &st);
  const std::string stamp = std::to_string(st.st_size) + "." + std::to_string(st.st_mtim.tv_sec) + "." +
                            std::to_string(st.st_mtim.tv_nsec);
  auto& [seen, entries] = cache[path + "\n" + streams];
  if (seen == stamp && !entries.empty()) return entries;
  seen = stamp;
  entries.clear();
  const std::string out = OracleAnswer(path, "ffprobe -v error " + (streams.empty() ? "" : "-select_streams " + streams + " ") +
                                                  "-show_streams -show_format -of default=nw=0 '" + path + "'");
  std::istringstream lines(out);
  std::string section;
  for (std::string line; std::getline(lines, line);) {
    if (line.size() > 2 && line[0] == '[' && line[1] != '/') section = line.substr(1, line.size() - 2);
    else if (size_t eq = line.find('='); eq != std::string::npos && !section.empty())
      entries.emplace(section + "=" + line.substr(0, eq), line.substr(eq + 1));
  }
  return entries;
}

// One value from ffprobe, e.g. ("stream=width", "v:0"): the first stream's that has it.
inline std::string Ffprobe(const std::string& path, const std::string& entry, const std::string& streams = "") {
  std::string key = entry;
  if (key.compare(0, 7, "stream=") == 0) key = "STREAM" + key.substr(6);
  else if (key.compare(0, 7, "format=") == 0) key = "FORMAT" + key.substr(6);
  const auto& entries = FfprobeEntries(path, streams);
  auto it = entries.lower_bound(key);  // equal keys keep the streams' order
  return it == entries.end() || it->first != key ? std::string() : it->second;
}
inline double FfprobeNumber(const std::string& path, const std::string& entry, const std::string& streams = "") {
  return std::atof(Ffprobe(path, entry, streams).c_str());
}

// One value from mediainfo's --Inform template, e.g. ("Audio", "%SamplingRate%").
inline std::string Mediainfo(const std::string& path, const std::string& section, const std::string& field) {
  std::istringstream lines(OracleAnswer(path, "mediainfo --Inform='" + section + ";" + field + "\\n' '" + path + "'"));
  std::string first;
  std::getline(lines, first);
  return first;
}

inline std::u16string Text(const WCHAR* field) { return std::u16string(field); }

}  // namespace probetest

namespace probetest {

// Test media made by ffmpeg once per build and only read; skips when the tools are missing.
class RealFileTest : public hutest::DeviceTest {
 protected:
  void SetUp() override {
    hutest::DeviceTest::SetUp();
    if (!hutest::HaveTool("ffmpeg") || !hutest::HaveTool("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
  }
  // Runs ffmpeg with `args` writing `name` (once per build); returns the host path.
  std::string Make(const std::string& name, const std::string& args) {
    std::string why;
    const std::string made =
        hutest::MadeOnce("ffmpeg-" + name, "ffmpeg -nostdin -v error -y " + args + " '" + name + "' 2>&1\n", &why);
    EXPECT_NE(made, "") << why;
    return made.empty() ? Root() + "/" + name : made + "/" + name;
  }
};

// Inputs for short, small test media.
inline std::string VideoIn(const char* size = "160x120", int rate = 25, int seconds = 1) {
  return "-f lavfi -i testsrc=size=" + std::string(size) + ":rate=" + std::to_string(rate) +
         ":duration=" + std::to_string(seconds) + " ";
}
inline std::string AudioIn(int rate = 44100, int seconds = 1, int channels = 1) {
  return "-f lavfi -i sine=sample_rate=" + std::to_string(rate) + ":duration=" + std::to_string(seconds) +
         (channels == 2 ? " -ac 2 " : " ");
}

}  // namespace probetest
