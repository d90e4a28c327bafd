// Recordings made by ffmpeg once per build and shared by the tests that play them.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "device_test.h"

// The recording `name` ("-" + args make it; the output is appended); its host path.
inline std::string MadeMedium(const std::string& name, const std::string& args) {
  std::string dir = hutest::BinaryDir() + "/tests/tdmb-media";
  std::string path = dir + "/" + name;
  if (access(path.c_str(), R_OK) == 0) return path;
  hutest::RunCommand("mkdir -p '" + dir + "'");
  // Made beside and renamed, so parallel tests never see half a file.
  std::string tmp = dir + "/." + std::to_string(getpid()) + "." + name;
  hutest::RunCommand("ffmpeg -nostdin -v error -y " + args + " '" + tmp + "' && mv '" + tmp + "' '" + path + "'");
  return path;
}

// The made recording `name` copied to `hostPath` (a file of a test's root); true when
// ffprobe finds every codec of `codecs` in it (its answer kept beside the recording).
inline bool PutMadeMedium(const std::string& name, const std::string& args, const std::string& hostPath,
                          const std::vector<std::string>& codecs) {
  std::string made = MadeMedium(name, args);
  hutest::RunCommand("mkdir -p \"$(dirname '" + hostPath + "')\"");
  if (hutest::RunCommand("cp '" + made + "' '" + hostPath + "'") != 0) return false;
  std::string streams;
  {
    std::ifstream kept(made + ".codecs", std::ios::binary);
    streams.assign(std::istreambuf_iterator<char>(kept), std::istreambuf_iterator<char>());
  }
  if (streams.empty()) {
    hutest::RunCommand("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + made + "'", &streams);
    // Written beside and renamed, as the recording is.
    std::string tmp = made + ".codecs." + std::to_string(getpid());
    std::ofstream(tmp, std::ios::binary) << streams;
    std::rename(tmp.c_str(), (made + ".codecs").c_str());
  }
  for (const std::string& c : codecs)
    if (streams.find(c) == std::string::npos) return false;
  return true;
}
