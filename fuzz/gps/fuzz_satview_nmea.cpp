// Receiver lines through Satview's sentence parsers, the heading text and the
// sky-chart place: no read or write past a field, a record or the version
// text, whatever the bytes (no window exists, so nothing is drawn).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_common.h"
#include "satview/satview.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  satlinkfuzz::Initialize(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ResetGpsData();
  g_HwType = 0;
  g_ReceiverType = 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    ProcessNmeaSentence(line.c_str());
    start = end + 1;
  }
  if (strnlen(g_szGpsVersion, sizeof g_szGpsVersion) >= sizeof g_szGpsVersion) std::abort();
  char name[32];
  FormatHeading(name, sizeof name);
  double course = std::fmod(g_GpsData.rmc.course, 360.0);
  int heading = std::isfinite(course) ? int(course) : 0;
  for (const GSV_SATELLITE& s : g_GpsData.gsv.sat) {
    int dx, dy;
    SkyOffset(s, heading, &dx, &dy);
  }
  return 0;
}
