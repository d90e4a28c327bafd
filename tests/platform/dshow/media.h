// Test media made by ffmpeg, once per build, copied into each test's root.
#pragma once

#include <string>

#include "device_test.h"
#include "dshow/dshow.h"

namespace dshowtest {

// Host path of a file made by `ffmpegArgs` (its inputs and options; the output
// is appended), kept under the build folder.
std::string Made(const std::string& name, const std::string& ffmpegArgs);
// The named medium of the table in media.cpp.
std::string Medium(const std::string& name);
// ffprobe's answer for one entry ("format=duration", "stream=codec_tag_string").
std::string Probe(const std::string& hostPath, const std::string& entries, const std::string& select = "");

// A graph test: a root, virtual time, the null audio device, recorded posts.
class GraphTest : public hutest::DeviceTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Copies a medium into the root at "Media\<name>"; returns the device path.
  std::u16string Put(const std::string& name);
  IGraphBuilder* NewGraph();
  IBaseFilter* NewFilter(const CLSID& clsid);
  // Names in enumeration order.
  std::vector<std::string> Names(IGraphBuilder* g);
  // "filter.pin -> filter.pin" for every connection, in enumeration order.
  std::vector<std::string> Links(IGraphBuilder* g);
  std::vector<IUnknown*> m_release;
};

struct Post {
  HWND hwnd;
  UINT msg;
  WPARAM w;
  LPARAM l;
};
std::vector<Post> Posts();

}  // namespace dshowtest
