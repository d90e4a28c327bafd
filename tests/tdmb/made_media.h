// Recordings made by ffmpeg once per build and shared by the tests that play them.
#pragma once

#include <unistd.h>

#include <string>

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
