// The five-band equaliser's shape: the device's record (band frequencies,
// gains, type codes) made into the settings of GStreamer's equalizer bands.
#pragma once

#include <array>
#include <cstdint>

namespace platform::dshow {

struct EqRecord {
  bool enable = false;
  uint32_t freq[5] = {62, 250, 1000, 4000, 16000};
  int32_t gain[5] = {};
  uint32_t q[5] = {9, 9, 9, 9, 9};
  uint32_t type[5] = {1, 1, 1, 1, 1};  // 0 low shelf, 1 peak, 2 high shelf
};

// One band of equalizer-nbands: type 0 peak, 1 low shelf, 2 high shelf (its own codes).
struct EqBand {
  double freq = 1000, bandwidth = 1000, gain = 0;
  int type = 0;
};

// The bands for audio at `rate`: each band's filter is set so that the sum of
// all five meets the record's gain at every band frequency, and the bands join
// between them, so the response goes from one band's gain to the next.
std::array<EqBand, 5> DesignEqualiser(const EqRecord& record, int rate);

// What the bands do to a sine of `hz` at `rate`, in dB.
double EqualiserResponse(const std::array<EqBand, 5>& bands, int rate, double hz);

}  // namespace platform::dshow
