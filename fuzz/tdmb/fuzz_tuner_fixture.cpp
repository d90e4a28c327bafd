// The tuner's band fixture from the root: every accepted service has fields
// in their ranges, a label that fits its 20-byte descriptor and programme data within
// its bounds, and the band made of it never holds more services than lines.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tdmb/scripted_tuner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<platform::dshow::TunerService> band;
  std::string error;
  bool ok = platform::dshow::ParseTunerFixture(text, &band, &error);
  if (!ok && error.empty()) std::abort();
  size_t lines = 1;
  for (char c : text) lines += c == '\n';
  if (band.size() > lines) std::abort();
  for (const auto& s : band) {
    if (s.type < 1 || s.type > 3 || s.dataPid < -1 || s.dataPid > 0x1FFE || s.label.empty() || s.label.size() > 20)
      std::abort();
    if (s.padText.size() > 128 || s.slides.size() > 16) std::abort();
    for (char16_t c : s.padText)
      if (c < 0x20 || c == 0x7F || c == 0xFFFD) std::abort();
    for (const auto& slide : s.slides)
      if (slide.empty() || slide.size() > 259 || slide.find(u'\uFFFD') != std::u16string::npos) std::abort();
  }
  size_t services = 0;
  for (const auto& step : BandFromFixture(band).steps) services += step.size();
  if (services != band.size()) std::abort();
  return 0;
}
