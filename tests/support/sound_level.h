// The level of what a test heard, as sox measures it: the RMS amplitude of raw
// signed 16-bit samples (the null device's recordings).
#pragma once

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "device_test.h"

namespace hutest {

// sox's RMS amplitude (0 to 1) of the samples in `path` at `rate` Hz and
// `channels` channels, over `seconds` from `from` (the whole file when
// `seconds` is below 0); -1 when sox gives none.
inline double SoxRms(const std::string& path, int rate, int channels, double from = 0, double seconds = -1) {
  std::string trim = seconds < 0 ? "" : " trim " + std::to_string(from) + " " + std::to_string(seconds);
  std::string out;
  RunCommand("sox -t raw -r " + std::to_string(rate) + " -e signed -b 16 -c " + std::to_string(channels) + " '" +
                 path + "' -n" + trim + " stat 2>&1",
             &out);
  size_t at = out.find("RMS     amplitude:");
  return at == std::string::npos ? -1 : std::stod(out.substr(at + 18));
}

// The same of `bytes`, written to the host path `path` first (kept there for
// later trims; a stream, as a program's fopen may take device paths).
inline double SoxRmsOf(const std::vector<uint8_t>& bytes, const std::string& path, int rate, int channels) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  out.close();
  if (!out) return -1;
  return SoxRms(path, rate, channels);
}

// An amplitude in decibels of full scale; -200 for silence or no answer.
inline double AmplitudeDb(double rms) { return rms > 0 ? 20 * std::log10(rms) : -200; }

}  // namespace hutest
